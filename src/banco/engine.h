#pragma once

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "banco/conversao.h"
#include "banco/dialetos.h"
#include "comum/erro.h"
#include "comum/valor.h"

namespace qvx {

// The engine interface the program needs, free of any engine's own types. Below it, three drivers
// (SQLite through its C API, PostgreSQL through libpq, and ODBC for any database whose facts have a
// row in dialetos.cpp) do only what differs per database; above them, one batch machine
// (TabelaEdicao) holds every rule about batches, waits, counts and what the operator is told, so
// that a promise is written once and holds for every engine. Every failure raises ErroBanco with
// its kind.

// Forward reading of a table or a query.
class Cursor {
  public:
    virtual ~Cursor() = default;
    // Moves to the next row (the first, on the first call); false when there is none.
    virtual bool proxima() = 0;
    // The current row's value of a column, found by name without regard to letter case.
    virtual Valor valor(const QString& coluna) const = 0;
};

// Another program's lock is waited for at most this long, in total, for one operation (a batch,
// commit included, or one query); then the operation ends with an error.
inline constexpr int kEsperaBloqueioMs = 5000;

// A client that goes silent inside a batch (a network that drops, a suspended machine) must not
// keep the table locked: a server ends a batch whose client it has not heard from for this long,
// whether it waits for the next statement or is in the middle of one.
inline constexpr int kSilencioMaximoMs = 30000;

// The program waits for a server's answer at most this long: what the server itself allows a
// statement (kSilencioMaximoMs), and time for the answer to travel. A server that has not answered
// by then is taken as gone, and the batch as lost.
inline constexpr int kRespostaMaximaMs = kSilencioMaximoMs + 15000;

// After a batch the lock is left free at least this long, so that a program waiting for it gets it
// rather than the run taking it back at once.
inline constexpr qint64 kPausaEntreLotesMs = 2;

// A database that does not queue the programs waiting for its lock leaves each to try again after
// a sleep of its own. So that every one of them gets in within a second: this long after the last
// pause that let any of them in, the next pause lasts as long as the longest such sleep; and while
// another program is seen writing, every pause lasts as long as the sleep of a program that began
// waiting when the batch began.
inline constexpr qint64 kSemFolgaMs = 800;
inline constexpr qint64 kVistoGravandoMs = 2000;

// Rows go to the driver in slices; the batch's time is looked at between slices, and a refused or
// dropped row costs storing at most one slice again. A batch's first slice is small, so that a slow
// database is noticed soon, and each next one twice as large, up to the driver's largest
// (TabelaDriver::maiorFatia): kLinhasPorFatia where a row is a statement of its own, up to
// kMaiorFatia where a statement's cost (a server's round trip, a savepoint) must be spread over
// many rows.
inline constexpr std::size_t kPrimeiraFatia = 16;
inline constexpr std::size_t kLinhasPorFatia = 256;
inline constexpr std::size_t kMaiorFatia = 1024;

// What a driver does for one table open for batches. The batch machine calls it in this order in
// each batch: comeca; then marcaPonto, existem, classes, insere and voltaAoPonto as it needs; then
// confirma or desfaz.
class TabelaDriver {
  public:
    virtual ~TabelaDriver() = default;
    // The handle of a column the caller searches, found without regard to letter case.
    virtual std::size_t chave(const QString& coluna) = 0;
    // Begins a transaction. `escrita`: takes the batch's write lock the database's own way, so that
    // no other writer adds a row to the table until the transaction ends, while readers keep
    // reading; another program's lock is waited for until `espera` at most. Otherwise a read
    // snapshot. When it raises, no transaction is open.
    virtual void comeca(bool escrita, QDeadlineTimer espera) = 0;
    // Commits, waiting for another program's lock until `espera` at most. Succeed or fail, no
    // transaction is open afterwards: a commit that failed was rolled back.
    virtual void confirma(QDeadlineTimer espera) = 0;
    // Rolls the transaction back, if one is open. Never raises.
    virtual void desfaz() noexcept = 0;
    // A point inside the transaction to come back to, in place of the previous one.
    virtual void marcaPonto() = 0;
    // Undoes everything since the point; raises when the transaction cannot go on.
    virtual void voltaAoPonto() = 0;
    // For each value (UTF-8), whether some row holds it in the key column, compared by the
    // database in the column's own type and collation, with or without an index. The rows this
    // transaction stored count too. One call answers a whole batch.
    virtual std::vector<char> existem(std::size_t chave,
                                      std::span<const std::string_view> valores) = 0;
    // For each of `valores` (distinct bytes), the place of the first of them that the database
    // holds equal to it in the key column, by the column's own type and collation: one statement
    // for the whole list.
    virtual std::vector<std::uint32_t> classes(std::size_t chave,
                                               std::span<const std::string_view> valores) = 0;
    // Whether two values are equal in the key column exactly when their bytes are, by the
    // database's own rule for the column's type and collation (then classes need not ask it).
    virtual bool igualPorBytes(std::size_t chave) const = 0;
    // Whether values made of ASCII digits alone are equal in the key column exactly when their
    // bytes are (codes and PIS numbers then need not be grouped by the database).
    virtual bool digitosPorBytes(std::size_t chave) const { return igualPorBytes(chave); }
    // Stores rows, their cells one after the other in the columns given at opening, and gives how
    // many rows the database says it stored. Never through a conflict clause that would replace or
    // ignore a row. A refused row raises; the caller then comes back to its point.
    virtual std::size_t insere(std::span<const Celula> celulas) = 0;
    // Whether the key column's searches go to an index of the table itself (for diagnostics).
    virtual bool buscaPorIndice(std::size_t chave) = 0;
    // Whether the rows insere counts are the rows the table holds when the batch ends. Not so
    // where a trigger or a rule of the table may drop, move or delete a row after it was counted:
    // the caller then asks the table which of its rows it holds before the batch commits.
    virtual bool contaOQueGuarda() const = 0;
    // The largest slice of rows insere is given (at most kMaiorFatia).
    virtual std::size_t maiorFatia() const { return kLinhasPorFatia; }
    // How many lines one decision should weigh at most. Where a search costs a statement (a
    // server's round trip), a whole batch at once; where it costs a probe per value, a slice, so
    // that a batch its time cuts short leaves at most one slice searched and not stored.
    virtual std::size_t linhasPorDecisao() const { return std::size_t(-1); }
    // The database's row of facts (whether a text may hold a NUL, how long the lock must stay free
    // for a program that waits for it), which the batch machine reads as it stands.
    virtual const Dialeto& dialeto() const = 0;
    // Whether another program committed to the database between the previous batch and this one
    // (asked after comeca).
    virtual bool outroGravou() = 0;
};

// What one call of TabelaEdicao::insere did.
struct Gravacao {
    qsizetype gravadas = 0;   // rows stored, from the first given
    bool descartada = false;  // the row after them was dropped by the database without an error
};

// A table open for finding rows and adding new ones, a batch at a time: the batch machine, the same
// over every driver. A batch is one write transaction: iniciaLote() takes the table's write lock,
// every search then sees the rows committed by anyone before the lock was taken and the rows this
// batch stored, and confirmaLote() commits and releases the lock. A line's searches and its row
// therefore never fall into different transactions, and no other program can add the same
// employee in between.
//
// Lifetimes: a TabelaEdicao must not outlive the Banco that opened it. A batch never confirmed is
// rolled back. A failed confirmaLote leaves no batch open and nothing of that batch stored:
// pendentes() is 0 and gravadas() counts only the batches committed before.
class TabelaEdicao final {
  public:
    TabelaEdicao(std::unique_ptr<TabelaDriver> driver, std::size_t numeroColunas,
                 bool somenteBusca);
    ~TabelaEdicao();
    TabelaEdicao(const TabelaEdicao&) = delete;
    TabelaEdicao& operator=(const TabelaEdicao&) = delete;

    // After a pause since the last batch (see kSemFolgaMs), takes the write lock (a read
    // snapshot only, when opened just to search). Another program's lock is waited for at most
    // kEsperaBloqueioMs for the whole batch, commit included.
    void iniciaLote();
    // For each value, whether some row holds it in `coluna`, compared as the database compares
    // that column; the answer is 0 or 1 per value, in the order given.
    std::vector<char> existem(const QString& coluna, std::span<const std::string_view> valores);
    std::vector<char> existem(const QString& coluna, std::span<const QString> valores);
    // For each value, a number that two values share exactly when the database holds them equal in
    // `coluna` (its type and collation), so that a caller can tell duplicates among lines it has
    // not stored yet. One statement per call, whatever the collation.
    std::vector<std::uint32_t> classes(const QString& coluna,
                                       std::span<const std::string_view> valores);
    // Stores rows in order, the columns named when the table was opened. A row the database
    // refuses raises ErroBanco, and the rows before it stay in the batch. Stops early after a row
    // the database dropped silently (a trigger that ignores it), or between slices of rows once
    // `prazo` has expired.
    Gravacao insere(std::span<const Celula> linhas, QDeadlineTimer prazo);
    Gravacao insere(std::span<const Valor> linhas, QDeadlineTimer prazo);
    // Commits the batch. Does nothing when none is open; raises when the batch was lost to an
    // error, so that it never passes for stored.
    void confirmaLote();
    // Drops the rows of the open batch, if any.
    void desfazLote();
    bool buscaPorIndice(const QString& coluna);
    bool guardaCaractereNulo() const { return m_driver->dialeto().guardaCaractereNulo; }
    bool contaOQueGuarda() const { return m_driver->contaOQueGuarda(); }
    // The most rows one call of insere is worth giving at once.
    std::size_t maiorFatia() const { return std::min(m_driver->maiorFatia(), kMaiorFatia); }
    std::size_t linhasPorDecisao() const { return m_driver->linhasPorDecisao(); }
    // Rows stored in the open batch, not yet committed.
    qsizetype pendentes() const { return m_pendentes; }
    // Rows committed since the table was opened.
    qsizetype gravadas() const { return m_gravadas; }
    // Rows of the last batch whose commit lost its connection before the answer came: stored or
    // not, nobody knows here (0 when the last commit's outcome is known).
    qsizetype incertas() const { return m_incertas; }

  private:
    void exigeLote() const;
    void perdeLote() noexcept;
    qint64 pausa();
    void soltaBloqueio() noexcept;
    template <typename F>
    auto noLote(F&& f);
    bool volta() noexcept;
    std::size_t guardaFatia(std::span<const Celula> linhas, std::size_t quantas, bool& descartada);
    std::size_t umaAUma(std::span<const Celula> linhas, std::size_t quantas, bool& descartada);

    std::unique_ptr<TabelaDriver> m_driver;
    std::size_t m_numeroColunas;
    bool m_somenteBusca;
    bool m_emLote = false;
    bool m_perdido = false;
    QDeadlineTimer m_espera;
    QElapsedTimer m_fimLote;
    QElapsedTimer m_bloqueio;    // since the batch took the lock
    QElapsedTimer m_outroVisto;  // since another program was last seen writing
    QElapsedTimer m_folga;       // since the last pause that let any waiting program in
    qint64 m_ultimoBloqueioMs = 0;
    std::size_t m_fatia = kPrimeiraFatia;
    qsizetype m_pendentes = 0;
    qsizetype m_gravadas = 0;
    qsizetype m_incertas = 0;
    Utf8 m_utf8;
};

class Banco {
  public:
    virtual ~Banco() = default;
    virtual std::unique_ptr<Cursor> leTabela(const QString& tabela) = 0;
    // A query whose `?` marks take `parametros` in order; values are always bound, never spliced.
    virtual std::unique_ptr<Cursor> consulta(const QString& sql,
                                             const std::vector<Valor>& parametros) = 0;
    // The driver's side of a table open for batches. `colunas`: those every added row fills.
    // `colunasBusca`: those the caller will search, so that the driver can prepare them together.
    virtual std::unique_ptr<TabelaDriver> abreTabela(const QString& tabela,
                                                     std::span<const QString> colunas,
                                                     std::span<const QString> colunasBusca) = 0;

    // The table under the batch machine. `somenteBusca`: the caller will only search (a dry run),
    // so no write lock is taken.
    std::unique_ptr<TabelaEdicao> abreParaEdicao(const QString& tabela,
                                                 std::span<const QString> colunas,
                                                 std::span<const QString> colunasBusca = {},
                                                 bool somenteBusca = false);
};

// Opens an existing SQLite database file for shared reading and writing, or, with `somenteLeitura`,
// for reading only (a user who may read it but not write it). It never creates the file or any
// table. SQLite has no password of its own: `senha` is accepted so callers treat every engine
// alike, and is neither stored nor shown; the file is protected by its permissions.
std::unique_ptr<Banco> abreSQLite(const QString& caminho, const QString& senha,
                                  bool somenteLeitura = false);

// Connects to a PostgreSQL server by a libpq connection URI ("postgresql://..."). The password
// comes from the URI or from libpq's own sources (~/.pgpass, PGPASSFILE, PGPASSWORD); no error
// text ever carries it.
std::unique_ptr<Banco> abrePostgres(const QString& uri);

// Connects through the ODBC driver manager by a connection string ("DRIVER=...;...", "DSN=..." or
// "FILEDSN=..."), to a database whose batch lock the program knows how to take (a row of
// dialetos.cpp: MariaDB, MySQL, PostgreSQL, SQLite, SQL Server); any other, Access among them, is
// refused at opening. The password comes from the string (PWD) or
// the DSN's settings; no error text ever carries it. `somenteLeitura`: the caller only reads (the
// lists, a dry run), so its tables are opened to search only, with no statement that stores.
std::unique_ptr<Banco> abreOdbc(const QString& conexao, bool somenteLeitura = false);

// How long is still to wait of a pause of `pausaMs` when `decorridoMs` have passed: never negative,
// never more than the pause, whatever the clock said.
constexpr qint64 restanteDaPausa(qint64 pausaMs, qint64 decorridoMs) {
    return decorridoMs < 0 ? pausaMs : decorridoMs >= pausaMs ? 0 : pausaMs - decorridoMs;
}

}  // namespace qvx
