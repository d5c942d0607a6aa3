#pragma once

#include <QString>
#include <QStringList>

#include "comum/erro.h"

namespace qvx {

// The operator's sentences for the database's failures, written once for every engine. A driver
// says what kind of failure its library reported and gives the library's own text; the sentence
// comes from the kind, and the engine's text follows in parentheses so that an administrator can
// look it up (the error keeps it apart too: ErroBanco::detalhe). Every secret in `segredos` (a
// password, a connection string's) is masked there.
ErroBanco erroDoMotor(TipoErro tipo, const QString& doMotor, const QStringList& segredos = {});

// The engine's text without the values of a row it quotes: the lines after the first that carry a
// row (a detail, a context) and a value it refused. A notice and a report never show a person's
// data.
QString semValores(QString texto);

// The engine's text of one line, with each of `segredos` masked.
QString semSegredos(QString texto, const QStringList& segredos);

ErroBanco erroTabelaInexistente(const QString& tabela);
ErroBanco erroColunaInexistente(const QString& coluna);
ErroBanco erroColunaNaTabela(const QString& coluna, const QString& tabela);
// Two tables, or two columns of `tabela`, whose names differ only in letter case: the program
// finds names without regard to case, so it cannot tell which one is meant.
ErroBanco erroNomeAmbiguo(const QString& nome, const QString& outro, const QString& tabela = {});
// The employee table `tabela`, or the table `origem` whose rows it shows (a view's), is kept by a
// storage engine (`motor`) that cannot roll a transaction back: a batch that failed would stay half
// stored. `converte`: the statement that converts a table, `%1`, to one that can (empty: none).
ErroBanco erroSemTransacao(const QString& tabela, const QString& origem, const QString& motor,
                           const QString& converte);
// The employee table `tabela` is a view that may hide rows of what it reads, or reads the view
// `vista` that may: a search through it would not see every registered employee.
ErroBanco erroVistaQueEsconde(const QString& tabela, const QString& vista);
// ... or one whose definition (the view `vista`'s) the user may not read, which the privilege
// `privilegio` allows (empty where none does).
ErroBanco erroVistaIlegivel(const QString& tabela, const QString& vista, const QString& privilegio);
// ... or one that reads `origem`, which the user cannot see in the catalog.
ErroBanco erroOrigemDesconhecida(const QString& tabela, const QString& origem);
// Reading a column of a query before its first row or after its last.
ErroBanco erroSemLinhaAtual();

}  // namespace qvx
