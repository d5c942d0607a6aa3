#pragma once

#include <QString>
#include <QStringList>

#include "banco/engine.h"

namespace qvx {

// One drop-down list's entries in display order, and the entry selected.
struct ListaOpcoes {
    QStringList entradas;
    qsizetype selecionada = -1;

    QString textoSelecionado() const {
        return selecionada >= 0 && selecionada < entradas.size() ? entradas[selecionada]
                                                                 : QString();
    }
};

struct ParametrosEscalas {
    ListaOpcoes parametros;
    ListaOpcoes escalas;
};

inline constexpr char kEntradaSemCadastro[] = "0001 - Nenhum Cadastro";

// Orders entries as a sorted Windows list box does: alphabetical without regard to case, accented
// letters beside their plain ones, a space before digits and digits before letters. Entries that
// compare equal keep their order.
void ordenaComoLista(QStringList& entradas);

// The parameter-set and schedule lists of the company whose list entry is `entradaEmpresa`: its
// first four characters are the company code, always bound as a parameter. Throws ErroBanco.
ParametrosEscalas CarregaParametrosEscalas(Banco& banco, const QString& entradaEmpresa);

}  // namespace qvx
