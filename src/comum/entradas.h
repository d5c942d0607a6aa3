#pragma once

#include <QString>
#include <QStringList>

namespace qvx {

// The entries of the three lists of the window (companies, parameter sets, schedules) are a
// four-character code, a separator and a description; the run and the list queries take the code
// back from the entry's text.

// What stands between an entry's code and its description: the companies', and the parameter
// sets' and schedules'.
inline constexpr char16_t kSeparadorEmpresa[] = u"  -  ";
inline constexpr char16_t kSeparadorLista[] = u" - ";

// The entry that heads a list and must be replaced by a real choice.
inline constexpr char16_t kEntradaEmBranco[] = u" ";

// Whether a list's chosen entry is no choice at all: empty, or the blank entry.
inline bool entradaVazia(const QString& entrada) {
    return entrada.isEmpty() || entrada == kEntradaEmBranco;
}

// The first four characters of a list entry: the code the lists put in front of every entry.
inline QString codigoDoItem(const QString& entrada) { return entrada.left(4); }

// One drop-down list's entries in display order, and the entry selected.
struct ListaOpcoes {
    QStringList entradas;
    qsizetype selecionada = -1;

    QString textoSelecionado() const {
        return selecionada >= 0 && selecionada < entradas.size() ? entradas[selecionada]
                                                                 : QString();
    }
};

// The two lists a company's choice fills.
struct ParametrosEscalas {
    ListaOpcoes parametros;
    ListaOpcoes escalas;
};

// The one entry of a list whose table holds nothing for the company.
inline constexpr char kEntradaSemCadastro[] = "0001 - Nenhum Cadastro";

}  // namespace qvx
