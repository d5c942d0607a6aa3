/*
 * Reads numbers written with a decimal comma and rewrites them as text, without passing through a
 * binary number, so length and precision are not limited. `varreNumero` is the one place that
 * decides what a number is; `leNumeroRegional` collects the digits it hands out and `ehNumerico`
 * keeps only its verdict. The two writing functions start from the collected digits, except for a
 * shortcut in `escritoComDigitos` for plain digits.
 */
#include "comum/numero.h"

#include <algorithm>

namespace qvx {

namespace {

// ASCII digits only, as the carry in `escritoComDigitos` counts on; `QChar::isDigit` would let
// other scripts' digits in.
bool ehDigito(QChar c) { return c >= u'0' && c <= u'9'; }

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
        // Only one sign is taken off: in "+5-" the last one reaches the loop below and the text is
        // refused.
        ++i;
    } else if (texto[fim - 1] == u'+' || texto[fim - 1] == u'-') {
        negativo = texto[fim - 1] == u'-';
        --fim;
    }
    bool virgula = false, algum = false;
    for (; i < fim; ++i) {
        const QChar c = texto[i];
        if (ehDigito(c)) {
            // Digits are handed over before the verdict is known, so a caller must discard them
            // when the result is false.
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

QString escritoComDigitos(const QString& texto, int digitos) {
    // Codes and PIS numbers are nearly always plain digits: write them without reading them as a
    // regional number first.
    if (!texto.isEmpty() && std::all_of(texto.cbegin(), texto.cend(), ehDigito)) {
        QStringView significativos(texto);
        // The last zero stays, so "000" with two digits gives "00" and "007" with five gives
        // "00007".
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
    // The first decimal alone settles the rounding. "99,5" turns both nines to zero, runs out of
    // digits and gets a 1 in front: "100".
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
    // Tested after rounding and removing zeros, so "-0,4" gives no minus sign.
    const bool negativo = n->negativo && inteiro != u"0";
    if (inteiro.size() < digitos) inteiro.prepend(QString(digitos - inteiro.size(), u'0'));
    return negativo ? u'-' + inteiro : inteiro;
}

std::optional<QString> comPontoDecimal(const QString& texto) {
    const auto n = leNumeroRegional(texto);
    if (!n) return std::nullopt;
    QString r = n->negativo ? QStringLiteral("-") : QString();
    // ",5" becomes "0.5", and "1.234,50-" becomes "-1234.50" with its last zero kept.
    r += n->inteiros.isEmpty() ? QStringLiteral("0") : n->inteiros;
    if (!n->decimais.isEmpty()) r += u'.' + n->decimais;
    return r;
}

}  // namespace qvx
