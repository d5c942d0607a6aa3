/*
 * Reads the number and date fields of the import by fixed rules, whatever the locale of the
 * machine. Input that cannot be read raises no error: a number becomes 0 and a date becomes the
 * day passed in. dataAdmissao splits a text into parts, dataDasPartes makes the date and
 * dataEmTexto writes it; the byte path calls the last two directly.
 */
#include "registro/regional.h"

#include <QStringView>
#include <algorithm>
#include <array>
#include <cstdint>

namespace qvx {

namespace {

// ASCII only, unlike QChar::isDigit, because the callers subtract u'0'.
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
    // Blanks are skipped wherever they stand, and the first character that does not fit ends the
    // number: "1 234" gives 1234, "1000,00" gives 1000.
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
    // A lone sign or point is no number.
    if (!temDigito) return 0.0;
    if (numero.endsWith('.')) numero.chop(1);
    return numero.toDouble();
}

// Always DD/MM/YYYY with zeros on the left; meant for years 0 to 9999, as only four digits are
// written.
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
    // Day first, then month first: 5 and 3 are 5 March, while 12 and 31 can only be 31 December.
    QDate d(a, segunda, primeira);
    if (!d.isValid()) d = QDate(a, primeira, segunda);
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString dataAdmissao(const QString& campo, const QDate& hoje) {
    if (campo.isEmpty()) return dataTexto(hoje);
    const QStringView s(campo);
    const auto primeira = parteData(s.left(2));
    // With one or two characters there is no second part, so the result is `hoje`.
    const auto segunda = parteData(s.size() > 2 ? s.mid(2, 2) : QStringView());
    const auto ano = parteData(s.right(4));
    if (primeira && segunda && ano)
        if (const auto d = dataDasPartes(*primeira, *segunda, *ano)) return dataTexto(*d);
    return dataTexto(hoje);
}

}  // namespace qvx
