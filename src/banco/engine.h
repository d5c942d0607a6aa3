#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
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

// What one call of TabelaEdicao::insere did.
struct Gravacao {
    qsizetype gravadas = 0;   // rows stored, from the first given
    bool descartada = false;  // the row after them was dropped by the database without an error
};

// A table open for finding rows and adding new ones, a batch at a time. A batch is one write
// transaction: iniciaLote() takes the database's write lock, every search then sees the rows
// committed by anyone before the lock was taken and the rows this table stored since, and
// confirmaLote() commits and releases the lock. A line's searches and its row therefore never fall
// into different transactions, and no other program can add the same employee in between.
class TabelaEdicao {
  public:
    virtual ~TabelaEdicao() = default;
    // Takes the write lock (a read snapshot only, when opened just to search). Waits for another
    // program's lock at most kEsperaBloqueioMs for the whole batch, commit included.
    virtual void iniciaLote() = 0;
    // For each of `valores`, whether some row holds it in `coluna`, compared as the database
    // compares that column (its type and collation), with or without an index. One call answers a
    // whole batch; the answer is 0 or 1 per value, in the order given.
    virtual std::vector<char> existem(const QString& coluna, std::span<const QString> valores) = 0;
    // A key equal for two values exactly when the database holds them equal in `coluna`, so that a
    // caller can tell duplicates among lines it has not stored yet. For a text column compared as
    // exact texts, the value itself.
    virtual QString formaComparada(const QString& coluna, const QString& valor) = 0;
    // Stores rows in order; `linhas` holds them one after the other, each with the columns named
    // when the table was opened. Never replaces or ignores a row through a conflict clause of the
    // table: a row it cannot store raises ErroBanco, and the rows before it stay in the batch.
    // Stops early after a row the database dropped silently (a trigger that ignores it), or between
    // rows once `prazo` has expired.
    virtual Gravacao insere(std::span<const Valor> linhas, QDeadlineTimer prazo) = 0;
    // Commits the batch. Does nothing when none is open.
    virtual void confirmaLote() = 0;
    // Drops the rows of the open batch, if any. Also what happens to a batch never confirmed.
    virtual void desfazLote() = 0;
    // Whether the searches of `coluna` go to an index of the table itself; otherwise the engine
    // answers them its own way at the same cost (for diagnostics and tests).
    virtual bool buscaPorIndice(const QString& coluna) = 0;
    // Rows stored in the open batch, not yet committed.
    virtual qsizetype pendentes() const = 0;
    // Rows committed since the table was opened.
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

// Connects to a PostgreSQL server by a libpq connection URI ("postgresql://..."). The password
// comes from the URI or from libpq's own sources (~/.pgpass, PGPASSFILE, PGPASSWORD); no error
// text ever carries it.
std::unique_ptr<Banco> abrePostgres(const QString& uri);

// Another program's lock is waited for at most this long, in total, for one operation (a batch,
// commit included, or one query); then the operation ends with an error.
inline constexpr int kEsperaBloqueioMs = 5000;

// After a batch the lock is left free at least this long, so that a program waiting for it gets it
// rather than the run taking it back at once.
inline constexpr qint64 kPausaEntreLotesMs = 5;

// How long is still to wait of a pause of `pausaMs` when `decorridoMs` have passed: never negative,
// never more than the pause, whatever the clock said.
constexpr qint64 restanteDaPausa(qint64 pausaMs, qint64 decorridoMs) {
    return decorridoMs < 0 ? pausaMs : decorridoMs >= pausaMs ? 0 : pausaMs - decorridoMs;
}

}  // namespace qvx
