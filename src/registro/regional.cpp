#include "registro/regional.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>

namespace qvx {

namespace {

bool ehDigito(QChar c) { return c >= u'0' && c <= u'9'; }

QString dataTexto(const QDate& d) {
    const std::array<char, 10> ascii = dataEmTexto(d);
    return QString::fromLatin1(ascii.data(), qsizetype(ascii.size()));
}

// A part of the rebuilt date: one or more ASCII digits and nothing else.
std::optional<int> parteData(QStringView s) {
    if (s.isEmpty()) return std::nullopt;
    int n = 0;
    for (QChar c : s) {
        if (!ehDigito(c)) return std::nullopt;
        n = n * 10 + (c.unicode() - u'0');
    }
    return n;
}

// Years below 100 follow the two-digit window of the regional settings: 00-29 are 2000-2029,
// 30-99 are 1930-1999, whether written with two digits or with leading zeros.
int anoCompleto(int ano) {
    if (ano >= 100) return ano;
    return ano < 30 ? 2000 + ano : 1900 + ano;
}

}  // namespace

namespace {

// Walks `texto` as a regional number, handing every digit to `digito` (with whether it comes after
// the decimal comma). False when the text is not a regional number.
template <typename F>
bool varreNumero(QStringView texto, bool& negativo, F&& digito) {
    qsizetype i = 0, fim = texto.size();
    while (i < fim && texto[i] == u' ') ++i;
    while (fim > i && texto[fim - 1] == u' ') --fim;
    if (i == fim) return false;
    negativo = false;
    if (texto[i] == u'+' || texto[i] == u'-') {
        negativo = texto[i] == u'-';
        ++i;
    } else if (texto[fim - 1] == u'+' || texto[fim - 1] == u'-') {
        negativo = texto[fim - 1] == u'-';
        --fim;
    }
    bool virgula = false, algum = false;
    for (; i < fim; ++i) {
        const QChar c = texto[i];
        if (ehDigito(c)) {
            digito(c, virgula);
            algum = true;
        } else if (c == u',' && !virgula) {
            virgula = true;
        } else if (c != u'.' || virgula) {
            return false;
        }
    }
    return algum;
}

}  // namespace

std::optional<NumeroRegional> leNumeroRegional(const QString& texto) {
    NumeroRegional n;
    const bool ok = varreNumero(texto, n.negativo, [&](QChar c, bool decimal) {
        (decimal ? n.decimais : n.inteiros).append(c);
    });
    if (!ok) return std::nullopt;
    return n;
}

bool ehNumerico(QStringView texto) {
    bool negativo;
    return varreNumero(texto, negativo, [](QChar, bool) {});
}

double valorDoTexto(const QString& texto) {
    // Most fields are plain digits: read them without building a text first. Fifteen digits
    // always fit a double exactly.
    if (!texto.isEmpty() && texto.size() <= 15) {
        std::int64_t n = 0;
        bool digitos = true;
        for (QChar c : texto) {
            if (!ehDigito(c)) {
                digitos = false;
                break;
            }
            n = n * 10 + (c.unicode() - u'0');
        }
        if (digitos) return double(n);
    }
    QByteArray numero;
    bool ponto = false, temDigito = false;
    for (QChar c : texto) {
        if (c == u' ' || c == u'\t' || c == u'\n') continue;
        if (ehDigito(c)) {
            numero.append(char(c.unicode()));
            temDigito = true;
        } else if (c == u'.' && !ponto) {
            numero.append('.');
            ponto = true;
        } else if ((c == u'-' || c == u'+') && numero.isEmpty()) {
            numero.append(char(c.unicode()));
        } else {
            break;
        }
    }
    if (!temDigito) return 0.0;
    if (numero.endsWith('.')) numero.chop(1);
    return numero.toDouble();
}

QString escritoComDigitos(const QString& texto, int digitos) {
    // Codes and PIS numbers are nearly always plain digits: write them without reading them as a
    // regional number first.
    if (!texto.isEmpty() && std::all_of(texto.cbegin(), texto.cend(), ehDigito)) {
        QStringView significativos(texto);
        while (significativos.size() > 1 && significativos.front() == u'0')
            significativos = significativos.sliced(1);
        if (significativos.size() >= digitos) return significativos.toString();
        QString r(digitos - significativos.size(), u'0');
        r += significativos;
        return r;
    }
    const auto n = leNumeroRegional(texto);
    if (!n) return texto;
    QString inteiro = n->inteiros;
    if (!n->decimais.isEmpty() && n->decimais[0] >= u'5') {
        // Add one to the decimal digits, carrying from the right.
        qsizetype k = inteiro.size() - 1;
        while (k >= 0 && inteiro[k] == u'9') inteiro[k--] = u'0';
        if (k >= 0)
            inteiro[k] = QChar(inteiro[k].unicode() + 1);
        else
            inteiro.prepend(u'1');
    }
    qsizetype zeros = 0;
    while (zeros < inteiro.size() - 1 && inteiro[zeros] == u'0') ++zeros;
    inteiro.remove(0, zeros);
    if (inteiro.isEmpty()) inteiro = QStringLiteral("0");
    const bool negativo = n->negativo && inteiro != u"0";
    if (inteiro.size() < digitos) inteiro.prepend(QString(digitos - inteiro.size(), u'0'));
    return negativo ? u'-' + inteiro : inteiro;
}

std::array<char, 10> dataEmTexto(const QDate& d) {
    int ano = 0, mes = 0, dia = 0;
    d.getDate(&ano, &mes, &dia);
    return {char('0' + dia / 10),        char('0' + dia % 10),       '/',
            char('0' + mes / 10),        char('0' + mes % 10),       '/',
            char('0' + ano / 1000 % 10), char('0' + ano / 100 % 10), char('0' + ano / 10 % 10),
            char('0' + ano % 10)};
}

std::optional<QDate> dataDasPartes(int primeira, int segunda, int ano) {
    const int a = anoCompleto(ano);
    QDate d(a, segunda, primeira);
    if (!d.isValid()) d = QDate(a, primeira, segunda);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString dataAdmissao(const QString& campo, const QDate& hoje) {
    if (campo.isEmpty()) return dataTexto(hoje);
    const QStringView s(campo);
    const auto primeira = parteData(s.left(2));
    const auto segunda = parteData(s.size() > 2 ? s.mid(2, 2) : QStringView());
    const auto ano = parteData(s.right(4));
    if (primeira && segunda && ano)
        if (const auto d = dataDasPartes(*primeira, *segunda, *ano)) return dataTexto(*d);
    return dataTexto(hoje);
}

}  // namespace qvx
