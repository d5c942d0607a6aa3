#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace qvx {

// Numbers written by the Brazilian regional rules: decimal comma, group point.

// A number read by the regional rules: an optional sign, the digits before the decimal comma
// (group points removed) and the digits after it.
struct NumeroRegional {
    bool negativo = false;
    QString inteiros;
    QString decimais;
};

// Reads `texto` as a regional number: spaces at either end, one sign in front or behind, digits
// with group points anywhere before the decimal comma, at most one decimal comma, and at least one
// digit. Nothing else (no exponent, currency symbol, parentheses or hexadecimal prefix).
std::optional<NumeroRegional> leNumeroRegional(const QString& texto);

bool ehNumerico(QStringView texto);

// `texto` read by the regional rules, rounded to a whole number (a half away from zero), written
// with at least `digitos` digits, zeros on the left, a minus sign in front of them when negative.
// A text that is not a regional number is given back unchanged.
QString escritoComDigitos(const QString& texto, int digitos);

// `texto` read by the regional rules, written as a database reads a number: an optional minus
// sign, the digits, and a decimal point before the decimals. Nothing when it is not a regional
// number.
std::optional<QString> comPontoDecimal(const QString& texto);

}  // namespace qvx
