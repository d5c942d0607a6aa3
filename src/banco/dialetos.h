#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <span>

#include "comum/erro.h"

namespace qvx {

// A table by its schema (empty: the connection's own) and its plain name.
struct NomeDeTabela {
    QString esquema, nome;
};

// What each database does its own way, one row per database, read by its native driver and by the
// ODBC driver alike: a promise about a database is written once, and a database the ODBC driver
// reaches is a new row, not new code. Every statement takes the table and column names already
// quoted the database's way. A row names only the facts it has: every other is its default below,
// the standard's words or null, which always means that the database needs nothing there.
struct Dialeto {
    // The name the program gives it, in its notices.
    const char* nome = "";
    // Words of the name it gives itself (ODBC's SQL_DBMS_NAME) that tell it, any letter case.
    std::span<const char* const> nomesDoProduto = {};

    // Connection-string parts its ODBC driver reads: those the program always sets, in place of
    // the string's own (the texts' character set), and those it sets unless the string does. A
    // driver ignores another's keywords, so every row's go into every ODBC connection string.
    std::span<const char* const> conexaoImposta = {};
    std::span<const char* const> conexaoSugerida = {};

    // The statements that begin a batch's transaction: with `escrita`, taking the table's write
    // lock the database's own way, so that no other writer adds a row until the transaction ends
    // while readers keep reading; otherwise a read snapshot. Another program's lock is waited for
    // `esperaMs` at most (0: no limit), and a client silent for kSilencioMaximoMs, waiting or in
    // the middle of a statement, is dropped by the server with its lock.
    QStringList (*comeca)(bool escrita, const QString& tabela, qint64 esperaMs) = nullptr;
    // Where the write lock is taken after `comeca` (null: `comeca` takes it): the statement that
    // takes it, waiting for another program's lock, or, `semEspera`, failing at once as
    // TipoErro::Bloqueado when another holds one (a database without that form refuses it
    // otherwise). The driver asks without waiting again and again within the wait: a request that
    // waits makes the database queue other programs' reads of the table behind it.
    QString (*bloqueio)(const QString& tabela, bool semEspera) = nullptr;
    // After the transaction ended (committed or rolled back): what gives back the session as it
    // was outside a batch (a lock held to the session, its limits); null where nothing does.
    QStringList (*depois)(bool escrita) = nullptr;
    // What the session must be outside a batch, run once connected (after whatever the connection
    // string runs itself) and after each batch: its limits, where the database's own default is to
    // wait for another program's lock without end, and the texts' character set, where a statement
    // of the connection string's may have changed it under the driver. Null where it needs none.
    QStringList (*limitesDaSessao)() = nullptr;

    // The batch's point to come back to when a row is refused, coming back to it, and letting go of
    // it before the next is made (null where making it again replaces it).
    const char* marcaPonto = "SAVEPOINT qvx_ponto";
    const char* voltaAoPonto = "ROLLBACK TO SAVEPOINT qvx_ponto";
    const char* soltaPonto = nullptr;

    // A temporary table of a batch's keys (a number i and a value v whose type and collation are
    // the key column's), made from an empty selection of the column: its name's prefix, and the
    // ways of making it, each a list of statements, tried in order until one succeeds; the first
    // gives a table indexed on v.
    const char* prefixoTemporaria = "";
    QList<QStringList> (*criaTemporaria)(const QString& nome, const QString& coluna,
                                         const QString& tabela) = nullptr;
    // The search of the values of such a table that some row of the table holds, where the table
    // has no index on the column but the temporary one has (empty: the common IN form serves).
    QString (*buscaSemIndice)(const QString& temporaria, const QString& tabela,
                              const QString& coluna) = nullptr;
    // A statement run before each search, given whether the column has an index (empty: none).
    QString (*planoDaBusca)(bool porIndice) = nullptr;

    // A query, its one parameter the table's name (quoted when `gatilhosPeloNomeCitado`), that
    // counts the triggers and rules that could drop, move or delete a stored row: the table's own,
    // its partitions' and a session's temporary ones.
    const char* sqlGatilhos = nullptr;
    bool gatilhosPeloNomeCitado = false;
    // A query, its parameters a table's schema (empty: the connection's own) and plain name, that
    // gives, for a table of any kind but a view, its storage engine (`motor`) and whether that
    // engine rolls a transaction back (`desfaz`, 'YES' when it does); no row for a view or a table
    // the user cannot see. Null where every table rolls back.
    const char* sqlMotor = nullptr;
    // A query, its parameters a table's schema (empty: the connection's own, or the search path's)
    // and plain name, that gives one row when that is a view: its definition first (empty where the
    // user may not read it), then whatever `tabelaDaVista` reads. Null where a view takes no rows
    // without a trigger of its own.
    const char* sqlVista = nullptr;
    // From that row: the one table (or view) the view reads, when the view only picks or renames
    // its columns, so that its rows are that table's, every one; nothing when it may hide some (a
    // condition, a join, a grouping, a limit) or that cannot be told.
    std::optional<NomeDeTabela> (*tabelaDaVista)(const QStringList& linha) = nullptr;
    // The privilege that lets a user read a view's definition (null where every user may).
    const char* privilegioDaVista = nullptr;
    // Where the ODBC driver returns plain success for a statement the database warned about: a
    // statement that lists the last one's warnings (level, number, text a row), and whether a
    // warning of that level and number means a value was changed to be stored (cut to the column's
    // length, brought into its range, its letters replaced); null where the driver reports them.
    const char* sqlAvisos = nullptr;
    bool (*avisoMudouValor)(const QString& nivel, int numero) = nullptr;

    // Whether a text may hold the NUL character.
    bool guardaCaractereNulo = true;
    // Whether, in a column of a text type under any collation it has, two texts of ASCII digits
    // alone are equal exactly when their bytes are (no collation of its own reads digits as
    // numbers): a batch's codes and PIS numbers can then be grouped without asking it.
    bool digitosPorBytes = false;
    // How long the lock must stay free after a batch that held it `bloqueouMs`, for a program that
    // began waiting for it when the batch began to take it; null where the database queues them.
    qint64 (*folgaParaQuemEspera)(qint64 bloqueouMs) = nullptr;
    // The kind of an error by the database's own number (or, lacking one, its text), where that
    // says more than the standard SQLSTATE; nothing otherwise (null where its numbers never do).
    std::optional<TipoErro> (*tipoProprio)(int numero, const QString& texto) = nullptr;
    // What an administrator must grant, said after a permission error at the start of a batch
    // whose text is `texto` (null where the error says it already).
    QString (*faltaPrivilegio)(const QString& texto, const QString& tabela) = nullptr;
    // What an administrator must grant, said after a permission error making a batch's temporary
    // key table whose text is `texto`; `soLeitura`: for a run that only reads (a dry run), which
    // makes them too (null where making one needs no privilege of its own).
    QString (*faltaTemporaria)(const QString& texto, bool soLeitura) = nullptr;
    // The database's own number for a user or password it refused, where it sends no SQLSTATE of
    // class 28 for it (0: none).
    int senhaRecusada = 0;
    // How an administrator converts a table, `%1`, to a storage engine that rolls back (null where
    // every table does).
    const char* converteMotor = nullptr;
    // The words that begin a batch's transaction, writing (the write lock) and only reading, where
    // no more than them is needed (null: `comeca` alone says it).
    const char* transacaoEscrita = nullptr;
    const char* transacaoLeitura = nullptr;

    // How long the lock must stay free after a batch that held it `bloqueouMs` (above).
    qint64 folga(qint64 bloqueouMs) const {
        return folgaParaQuemEspera ? folgaParaQuemEspera(bloqueouMs) : 0;
    }
};

const Dialeto& dialetoMariaDB();
const Dialeto& dialetoPostgres();
const Dialeto& dialetoSQLite();
const Dialeto& dialetoSqlServer();

// Every row.
std::span<const Dialeto* const> dialetos();

// The row of a database by the name it gives itself; nothing for one the program does not know.
const Dialeto* dialetoDoProduto(const QString& nomeDoProduto);

// The row of a database reached through ODBC; a database the program does not know how to lock
// during a batch is refused (ErroBanco, NaoAbre), naming it and those it knows.
const Dialeto& exigeDialeto(const QString& nomeDoProduto);

// Every row's ODBC connection-string parts, for a string whose database is not known yet.
QString conexaoParaOdbc(const QString& conexao);

// The kind of an error from its standard SQLSTATE, for a database that sends one.
TipoErro tipoDoEstado(const QString& estado);

// The kind of an error of a database: its own number first, then the SQLSTATE.
TipoErro tipoDoErro(const Dialeto* dialeto, const QString& estado, int numero,
                    const QString& texto);

}  // namespace qvx
