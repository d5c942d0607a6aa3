#pragma once

#include <QString>
#include <array>
#include <optional>
#include <vector>

#include "comum/valor.h"
#include "registro/funcionario.h"

namespace qvx {

// A batch whose commit lost its connection before the answer came may be stored or not. Once the
// connection is gone its lock is gone too, and another program may store the same codes: a row
// with a line's code is the batch's own only when it also holds the line's name and PIS.
inline constexpr std::array<Coluna, 3> kColunasDaLinhaIncerta{Coluna::Codigo, Coluna::Nome,
                                                              Coluna::PIS_Func};

// A line of that batch: the values its row was given in kColunasDaLinhaIncerta, in that order.
using LinhaIncerta = std::array<Valor, kColunasDaLinhaIncerta.size()>;

// How many of the lines the employee table holds as rows of their own, asked through a new
// connection to `banco` and compared by the database in each column's own type and collation;
// nothing when the database cannot be asked.
std::optional<qsizetype> guardadasDoLote(const QString& banco,
                                         const std::vector<LinhaIncerta>& linhas);

}  // namespace qvx
