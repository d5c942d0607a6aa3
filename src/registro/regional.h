#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace qvx {

// Brazilian regional rules: decimal comma, group point, dates day first.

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

// The number formed by the leading characters of `texto`, with "." as the decimal point whatever
// the regional rules: an optional sign, digits, one point and more digits; spaces, tabs and line
// feeds between them are skipped, and reading stops at any other character. No leading number
// gives 0.
double valorDoTexto(const QString& texto);

// `texto` read by the regional rules, rounded to a whole number (a half away from zero), written
// with at least `digitos` digits, zeros on the left, a minus sign in front of them when negative.
// A text that is not a regional number is given back unchanged.
QString escritoComDigitos(const QString& texto, int digitos);

// The admission date as the text dd/mm/yyyy: rebuilt from the field as its first two characters,
// its characters 3 and 4 and its last four, read day first, else month first, else today.
QString dataAdmissao(const QString& campo, const QDate& hoje);

// The date read from its three parts as dataAdmissao cuts them (the first two day and month, or
// month and day; the year with two digits or four): day first, else month first; nothing when
// neither is a date.
std::optional<QDate> dataDasPartes(int primeira, int segunda, int ano);

// A date as dataAdmissao writes it, dd/mm/yyyy, in ASCII.
std::array<char, 10> dataEmTexto(const QDate& d);

}  // namespace qvx
