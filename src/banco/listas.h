#pragma once

#include <QString>
#include <QStringList>

#include "banco/engine.h"
#include "comum/entradas.h"

namespace qvx {

// Orders entries as a sorted Windows list box does: alphabetical without regard to case, accented
// letters beside their plain ones, a space before digits and digits before letters. Entries that
// compare equal keep their order.
void ordenaComoLista(QStringList& entradas);

// The parameter-set and schedule lists of the company whose list entry is `entradaEmpresa`: its
// first four characters are the company code, always bound as a parameter. Throws ErroBanco.
ParametrosEscalas CarregaParametrosEscalas(Banco& banco, const QString& entradaEmpresa);

}  // namespace qvx
