#pragma once

#include <QString>
#include <memory>
#include <span>
#include <vector>

#include "comum/erro.h"
#include "comum/valor.h"

namespace qvx {

// The small engine interface the program needs, free of any engine's own types, so that another
// engine (a server database, an ODBC source) can stand behind it. Every failure raises ErroBanco.

// Forward reading of a table or a query.
class Cursor {
public:
    virtual ~Cursor() = default;
    // Moves to the next row (the first, on the first call); false when there is none.
    virtual bool proxima() = 0;
    // The current row's value of a column, found by name without regard to letter case.
    virtual Valor valor(const QString& coluna) const = 0;
};

// A table open for finding rows and adding new ones. Rows added are found by later searches at
// once; they reach the disk in short batches (see kLoteMaximo), and always by the time grava()
// returns. While a batch is open the table holds the database's write lock, so other programs
// wait at most one batch.
class TabelaEdicao {
public:
    virtual ~TabelaEdicao() = default;
    // Whether some row has `valor` in `coluna`, compared as exact texts.
    virtual bool existe(const QString& coluna, const QString& valor) = 0;
    // Adds a row; `valores` follow the columns named when the table was opened.
    virtual void adiciona(std::span<const Valor> valores) = 0;
    // Stores every row added so far. Returns how many rows this call stored.
    virtual qsizetype grava() = 0;
    // Rows added but not yet stored.
    virtual qsizetype pendentes() const = 0;
    // Rows stored since the table was opened.
    virtual qsizetype gravadas() const = 0;
};

class Banco {
public:
    virtual ~Banco() = default;
    virtual std::unique_ptr<Cursor> leTabela(const QString& tabela) = 0;
    // A query whose `?` marks take `parametros` in order; values are always bound, never spliced.
    virtual std::unique_ptr<Cursor> consulta(const QString& sql,
                                             const std::vector<Valor>& parametros) = 0;
    // `colunas`: those every added row fills. `colunasBusca`: those the caller will search, so an
    // engine can prepare them together. `somenteBusca`: the caller will only search (a dry run),
    // so no write lock is taken.
    virtual std::unique_ptr<TabelaEdicao> abreParaEdicao(const QString& tabela,
                                                         std::span<const QString> colunas,
                                                         std::span<const QString> colunasBusca = {},
                                                         bool somenteBusca = false) = 0;
};

// Opens an existing SQLite database file for shared reading and writing. It never creates the
// file or any table. SQLite has no password of its own: `senha` is accepted so callers treat every
// engine alike, and is neither stored nor shown; the file is protected by its permissions.
std::unique_ptr<Banco> abreSQLite(const QString& caminho, const QString& senha);

// A batch of a TabelaEdicao is committed after this many rows or this long, whichever comes first:
// a crash loses at most that much work, and another program waits at most that long for the lock.
// Searches run inside the batch too, so that a run does not take and drop a lock for every line.
inline constexpr qsizetype kLoteMaximo = 20000;
inline constexpr int kDuracaoLoteMs = 250;

}  // namespace qvx
