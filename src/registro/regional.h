#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <array>
#include <optional>

#include "comum/numero.h"

namespace qvx {

// Brazilian regional rules: decimal comma, group point (comum/numero.h), dates day first.

// The number formed by the leading characters of `texto`, with "." as the decimal point whatever
// the regional rules: an optional sign, digits, one point and more digits; spaces, tabs and line
// feeds between them are skipped, and reading stops at any other character. No leading number
// gives 0.
double valorDoTexto(const QString& texto);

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
