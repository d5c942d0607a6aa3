#include "banco/dialetos.h"

#include <QRegularExpression>
#include <algorithm>
#include <iterator>

#include "banco/conexao.h"
#include "banco/engine.h"

namespace qvx {

namespace {

qint64 segundos(qint64 ms) { return std::max<qint64>(1, (ms + 999) / 1000); }

// ---- MariaDB and MySQL

constexpr const char* kNomesMariaDB[] = {"MariaDB", "MySQL"};
// The program's texts are UTF-8, whatever the string declares: a text sent in one character set
// and declared in another is stored garbled. A client whose network goes silent gives up after
// the answer bound, as a client of the other servers does.
constexpr const char* kImpostaMariaDB[] = {"CHARSET=utf8mb4"};
const QString kSugeridaTempo = QString::number(kRespostaMaximaMs / 1000);
const QByteArray kLeituraMariaDB = ("READ_TIMEOUT=" + kSugeridaTempo).toLatin1();
const QByteArray kEscritaMariaDB = ("WRITE_TIMEOUT=" + kSugeridaTempo).toLatin1();
const char* const kSugeridaMariaDB[] = {kLeituraMariaDB.constData(), kEscritaMariaDB.constData()};

QStringList comecaMariaDB(bool escrita, const QString& /*tabela*/, qint64 esperaMs) {
    // LOCK TABLES ... WRITE inside a transaction opened by autocommit off, as the server's
    // documentation asks for transactional tables: no other session writes (or reads) the table
    // until UNLOCK TABLES after the commit. A client gone silent is disconnected by the server
    // after kSilencioMaximoMs idle in the transaction. Without a strict mode (the default of older
    // servers, or a server's or a connection string's choice) the server stores a value the
    // column cannot take changed, with no more than a warning: cut to the column's length, brought
    // into its range, its letters replaced by '?'. The batch's own mode, whatever the session's,
    // makes each of those the refusal of its row, for the key tables as for the employee table;
    // the modes it had stay.
    QStringList sql{QStringLiteral("SET SESSION lock_wait_timeout = %1, innodb_lock_wait_timeout "
                                   "= %1, idle_transaction_timeout = %2, sql_mode = "
                                   "CONCAT(@@sql_mode, ',STRICT_ALL_TABLES')")
                        .arg(esperaMs > 0 ? segundos(esperaMs) : 31536000)
                        .arg(kSilencioMaximoMs / 1000)};
    if (escrita)
        sql << QStringLiteral("SET autocommit = 0");  // then bloqueioMariaDB
    else
        sql << QStringLiteral("START TRANSACTION READ ONLY");
    return sql;
}

QString bloqueioMariaDB(const QString& tabela, bool semEspera) {
    // A LOCK TABLES that waits stands in the queue of the table's metadata locks, and every read of
    // the table another program starts meanwhile waits behind it.
    return QStringLiteral("LOCK TABLES %1 WRITE%2")
        .arg(tabela, semEspera ? QStringLiteral(" NOWAIT") : QString());
}

QStringList limitesMariaDB() {
    // The default is to wait a year for another program's lock. The driver sends and reads texts
    // in the character set the connection string declares (kImpostaMariaDB), and is not told when
    // a statement changes the session's (an INITSTMT of "SET NAMES latin1"): every accented letter
    // would then be stored, and read, twice encoded. The session is set back to the driver's.
    return {QStringLiteral("SET SESSION character_set_client = utf8mb4, character_set_connection "
                           "= utf8mb4, character_set_results = utf8mb4, lock_wait_timeout = %1, "
                           "innodb_lock_wait_timeout = %1, idle_transaction_timeout = DEFAULT")
                .arg(kEsperaBloqueioMs / 1000)};
}

QStringList depoisMariaDB(bool escrita) {
    QStringList sql;
    if (escrita) sql << QStringLiteral("UNLOCK TABLES") << QStringLiteral("SET autocommit = 1");
    return sql << limitesMariaDB();
}

QList<QStringList> temporariaMariaDB(const QString& nome, const QString& coluna,
                                     const QString& tabela) {
    const QString selecao =
        QStringLiteral("AS SELECT 0 AS i, %1 AS v FROM %2 WHERE 1 = 0").arg(coluna, tabela);
    // In memory, where the column's type allows it (not a TEXT or a BLOB): a batch's keys go in and
    // out of it without the transactional engine's cost. Its rows are as wide as the column may be
    // (about 1 KB for 255 characters), and a batch may bring two values a line: the table's limit,
    // fixed when it is made, is raised to hold them. A hash index on the values (in the column's
    // collation) lets a table without an index of its own be read once and each of its rows be
    // looked up here.
    return {{QStringLiteral("SET SESSION max_heap_table_size = %1").arg(qint64{64} * 1024 * 1024),
             QStringLiteral("CREATE TEMPORARY TABLE %1 (INDEX USING HASH (v)) ENGINE=MEMORY %2")
                 .arg(nome, selecao)},
            {QStringLiteral("CREATE TEMPORARY TABLE %1 %2").arg(nome, selecao)}};
}

QString buscaSemIndiceMariaDB(const QString& temporaria, const QString& tabela,
                              const QString& coluna) {
    // The table read once, each of its rows looked up among the batch's values; the planner would
    // rather copy the table's column into a temporary table of its own, ten times slower for keys
    // as wide as these.
    return QStringLiteral("SELECT %1.i FROM %2 STRAIGHT_JOIN %1 ON %1.v = %2.%3")
        .arg(temporaria, tabela, coluna);
}

QString planoMariaDB(bool porIndice) {
    // With an index, one probe per value. The planner may instead copy the whole index into a
    // temporary table at every batch (it does when its statistics lag behind a growing table),
    // which makes a long run's batches slower and slower. The driver returns no rows for a
    // SET STATEMENT ... FOR SELECT, so the session's choice is set before each search.
    return porIndice
               ? QStringLiteral("SET SESSION optimizer_switch = 'semijoin=off,materialization=off'")
               : QStringLiteral("SET SESSION optimizer_switch = DEFAULT");
}

std::optional<TipoErro> tipoMariaDB(int numero, const QString&) {
    switch (numero) {
        case 1205:  // lock wait timeout
        case 1213:  // deadlock
            return TipoErro::Bloqueado;
        case 1290:  // the server runs read-only
        case 1792:  // a read-only transaction
            return TipoErro::SomenteLeitura;
        case 1044:  // a database denied (LOCK TABLES among them)
        case 1045:
        case 1142:  // a command denied on a table
        case 1143:  // ... on a column
            return TipoErro::Permissao;
        case 1048:  // a Null into a NOT NULL column
        case 1062:  // a duplicate key
        case 1264:  // out of range
        case 1265:  // data truncated
        case 1292:  // an incorrect date
        case 1366:  // an incorrect number or text
        case 1406:  // too long
            return TipoErro::ValorRecusado;
        case 1317:
            return TipoErro::Cancelado;
        case 1969:  // max_statement_time
            return TipoErro::TempoEsgotado;
        case 2006:
        case 2013:
            return TipoErro::ConexaoPerdida;
        default:
            return std::nullopt;
    }
}

// The server keeps a view's definition in a form of its own, every name quoted and qualified:
// "select `banco`.`t`.`c` AS `c`,... from `banco`.`t`", a column read through the table's alias
// (or a view's name) qualified by it alone, the alias after the table, and whatever else the view
// does (where, join, group by, limit, distinct, a computed column) in its own words. Only a
// definition made of nothing but one table's columns is a view whose rows are the table's, every
// one; anything else, however harmless, is taken for one that may hide rows.
std::optional<NomeDeTabela> tabelaDaVistaMariaDB(const QStringList& linha) {
    static const QString nome = QStringLiteral("`(?:[^`]|``)+`");
    static const QString coluna = QStringLiteral("(?:%1\\.)?%1\\.%1 AS %1").arg(nome);
    static const QRegularExpression definicao(
        QStringLiteral("^select %1(?:,%1)* from (%2)\\.(%2)(?: %2)?$").arg(coluna, nome));
    const QRegularExpressionMatch m = definicao.match(linha.value(0));
    if (!m.hasMatch()) return std::nullopt;
    auto semAspas = [](const QString& citado) {
        return citado.mid(1, citado.size() - 2).replace(QStringLiteral("``"), QStringLiteral("`"));
    };
    return NomeDeTabela{semAspas(m.captured(1)), semAspas(m.captured(2))};
}

// A note is a value rounded to the column's decimals, as every database rounds it; a warning of a
// refused value's number is a value the server changed to store it.
bool avisoMudouValorMariaDB(const QString& nivel, int numero) {
    return nivel.compare(u"Note", Qt::CaseInsensitive) != 0 &&
           tipoMariaDB(numero, {}) == TipoErro::ValorRecusado;
}

QString privilegioMariaDB(const QString& texto, const QString& tabela) {
    // The texts name the user as a GRANT does ('qvx'@'localhost'), and the command denied; the
    // batch's lock is LOCK TABLES, granted on the database, which the text then names.
    static const QRegularExpression usuario(QStringLiteral("user ('[^']*'@'[^']*')"));
    static const QRegularExpression comando(QStringLiteral("(\\w+) command denied"));
    static const QRegularExpression banco(
        QStringLiteral("(?:to database '([^']*)'|for table `((?:[^`]|``)*)`\\.)"));
    const QRegularExpressionMatch u = usuario.match(texto), c = comando.match(texto),
                                  b = banco.match(texto);
    return QStringLiteral(
               "O usuário %1 não tem na tabela %2 o privilégio %3. Importar exige SELECT, INSERT e "
               "LOCK TABLES (o LOCK TABLES pelo bloqueio que impede outro programa de gravar os "
               "mesmos funcionários durante um lote); o administrador pode conceder: "
               "GRANT SELECT, INSERT, LOCK TABLES ON %4.* TO %1.")
        .arg(u.hasMatch() ? u.captured(1) : QStringLiteral("da conexão"), tabela,
             c.hasMatch() ? c.captured(1).toUpper() : QStringLiteral("LOCK TABLES"),
             b.hasMatch() ? b.captured(1) + b.captured(2) : QStringLiteral("<banco>"));
}

QString temporariaNegadaMariaDB(const QString& texto, bool soLeitura) {
    // The text names the user as a GRANT does, and the database.
    static const QRegularExpression usuario(QStringLiteral("user ('[^']*'@'[^']*')"));
    static const QRegularExpression banco(QStringLiteral("to database '([^']*)'"));
    const QRegularExpressionMatch u = usuario.match(texto), b = banco.match(texto);
    return QStringLiteral(
               "O usuário %1 não tem o privilégio CREATE TEMPORARY TABLES no banco %2: as chaves "
               "de cada lote vão para uma tabela temporária, para que o servidor as compare no "
               "tipo e na ordenação da própria coluna. %3; o administrador pode conceder: GRANT "
               "CREATE TEMPORARY TABLES ON %2.* TO %1.")
        .arg(u.hasMatch() ? u.captured(1) : QStringLiteral("da conexão"),
             b.hasMatch() ? b.captured(1) : QStringLiteral("<banco>"),
             soLeitura ? QStringLiteral("Uma simulação (--simular) só lê, e exige SELECT e CREATE "
                                        "TEMPORARY TABLES")
                       : QStringLiteral("Importar exige SELECT, INSERT, LOCK TABLES e CREATE "
                                        "TEMPORARY TABLES"));
}

// ---- PostgreSQL

constexpr const char* kNomesPostgres[] = {"PostgreSQL"};
// Its ODBC driver's TCP keepalives, and libpq's limit on unacknowledged data, as the native driver
// sets them: a connection whose peer stopped answering is given up.
const QByteArray kTcpPostgres =
    QStringLiteral("pqopt={tcp_user_timeout=%1}").arg(kSilencioMaximoMs).toLatin1();
const char* const kSugeridaPostgres[] = {"KeepaliveTime=10", "KeepaliveInterval=5",
                                         kTcpPostgres.constData()};

QStringList comecaPostgres(bool escrita, const QString& tabela, qint64 esperaMs) {
    // Set inside the transaction and never for the session: a pooler may hand the connection to
    // another client after it. Dates read day first; the transaction ended by the server, with any
    // lock it holds, once the client goes silent: waiting for its next statement, inside one (a
    // COPY whose data stopped coming), or on a TCP connection whose peer stopped answering.
    QStringList sql{
        escrita ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"),
        QStringLiteral("SET LOCAL lock_timeout = %1").arg(esperaMs),
        QStringLiteral("SET LOCAL DateStyle = 'ISO, DMY'"),
        QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = %1").arg(kSilencioMaximoMs),
        QStringLiteral("SET LOCAL statement_timeout = %1").arg(kSilencioMaximoMs),
        QStringLiteral("SET LOCAL tcp_user_timeout = %1").arg(kSilencioMaximoMs),
        QStringLiteral("SET LOCAL tcp_keepalives_idle = 10"),
        QStringLiteral("SET LOCAL tcp_keepalives_interval = 5"),
        QStringLiteral("SET LOCAL tcp_keepalives_count = 3")};
    if (escrita)
        // SHARE ROW EXCLUSIVE lets everyone read, and lets no one else add, change or remove rows
        // (another run takes the same lock) until the batch commits. A deferred constraint is
        // checked as each row is stored, not at the commit: a row it refuses is then refused
        // alone, and the rows before it stay in the batch.
        sql << QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE")
            << QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(tabela);
    return sql;
}

// The server says whether the view takes an INSERT by itself (no distinct, grouping, limit, set
// operation, aggregate or join: one relation in its FROM), that it has no rule of its own, and
// which one relation it reads; a condition, a FROM ONLY that leaves a table's children out, or a
// sample is then told by its own word in the server's rendering of the definition, which writes
// keywords in capitals and quotes any name that has them.
std::optional<NomeDeTabela> tabelaDaVistaPostgres(const QStringList& linha) {
    static const QRegularExpression filtro(QStringLiteral("\\b(WHERE|ONLY|TABLESAMPLE)\\b"));
    if (linha.size() < 4 || linha[1] != u"S" || linha[3].isEmpty() ||
        filtro.match(linha[0]).hasMatch())
        return std::nullopt;
    return NomeDeTabela{linha[2], linha[3]};
}

QString temporariaNegadaPostgres(const QString& texto, bool soLeitura) {
    // The text names the database ("... temporary tables in database \"qvx\""), not the role.
    static const QRegularExpression banco(QStringLiteral("database \"((?:[^\"]|\"\")*)\""));
    const QRegularExpressionMatch b = banco.match(texto);
    return QStringLiteral(
               "O usuário da conexão não tem o privilégio TEMPORARY no banco %1: as chaves de cada "
               "lote vão para uma tabela temporária, para que o servidor as compare no tipo e na "
               "ordenação da própria coluna. %2; o administrador pode conceder: GRANT TEMPORARY ON "
               "DATABASE %1 TO <usuário>.")
        .arg(b.hasMatch() ? b.captured(1) : QStringLiteral("<banco>"),
             soLeitura ? QStringLiteral("Uma simulação (--simular) só lê, e exige SELECT e "
                                        "TEMPORARY")
                       : QStringLiteral("Importar pela conexão ODBC exige também TEMPORARY"));
}

QList<QStringList> temporariaComum(const QString& nome, const QString& coluna,
                                   const QString& tabela) {
    return {{QStringLiteral("CREATE TEMP TABLE %1 AS SELECT 0 AS i, %2 AS v FROM %3 WHERE 1 = 0")
                 .arg(nome, coluna, tabela)}};
}

// ---- SQLite

constexpr const char* kNomesSQLite[] = {"SQLite"};
// Its ODBC driver would create a missing file: a database that is not there is told as such.
constexpr const char* kSugeridaSQLite[] = {"NoCreat=1"};

QStringList comecaSQLite(bool escrita, const QString&, qint64 esperaMs) {
    return {QStringLiteral("PRAGMA busy_timeout = %1").arg(esperaMs),
            QString::fromLatin1(escrita ? dialetoSQLite().transacaoEscrita
                                        : dialetoSQLite().transacaoLeitura)};
}

// SQLite queues nobody: a program waiting for the lock sleeps and tries again. Under the standard
// busy timeout (sqlite3_busy_timeout) its sleeps grow from 1 ms to 100 ms, so the lock must stay
// free as long as the sleep it is in after waiting that long, and a little more.
qint64 folgaSQLite(qint64 bloqueouMs) {
    static constexpr qint64 kPassosMs[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr qint64 kMargemMs = 3;
    qint64 dormido = 0;
    for (const qint64 passo : kPassosMs) {
        if (bloqueouMs < dormido + passo) return passo + kMargemMs;
        dormido += passo;
    }
    return kPassosMs[std::size(kPassosMs) - 1] + kMargemMs;
}

// SQLite's primary result codes (its ODBC driver gives them as the native error).
std::optional<TipoErro> tipoSQLite(int numero, const QString& texto) {
    switch (numero & 0xFF) {
        case 5:  // SQLITE_BUSY
        case 6:  // SQLITE_LOCKED
            return TipoErro::Bloqueado;
        case 8:  // SQLITE_READONLY
            return TipoErro::SomenteLeitura;
        case 11:  // SQLITE_CORRUPT
        case 26:  // SQLITE_NOTADB
            return TipoErro::Danificado;
        case 13:  // SQLITE_FULL
            return TipoErro::SemEspaco;
        case 10:  // SQLITE_IOERR
            return TipoErro::Disco;
        case 3:   // SQLITE_PERM
        case 23:  // SQLITE_AUTH
            return TipoErro::Permissao;
        case 14:  // SQLITE_CANTOPEN
            return TipoErro::NaoAbre;
        case 19:  // SQLITE_CONSTRAINT
        case 20:  // SQLITE_MISMATCH
        case 18:  // SQLITE_TOOBIG
            return TipoErro::ValorRecusado;
        case 9:  // SQLITE_INTERRUPT
            return TipoErro::Cancelado;
        default:
            break;
    }
    // A driver that gives no number still gives SQLite's words.
    if (texto.contains(u"database is locked") || texto.contains(u"database table is locked"))
        return TipoErro::Bloqueado;
    return std::nullopt;
}

// ---- SQL Server

constexpr const char* kNomesSqlServer[] = {"SQL Server"};

QStringList comecaSqlServer(bool escrita, const QString& tabela, qint64 esperaMs) {
    QStringList sql{QStringLiteral("SET LOCK_TIMEOUT %1").arg(esperaMs > 0 ? esperaMs : -1),
                    QStringLiteral("BEGIN TRANSACTION")};
    if (!escrita) return sql;
    // A shared lock on the table to the transaction's end keeps every other writer out and lets
    // readers in; the program's own rows then need it raised (to SIX), which two runs holding it
    // would deadlock on. The runs therefore first queue on an application lock of the table's own,
    // which only they take; it tells a lock it did not get by its result, raised here as an error
    // of the program's own number.
    QString recurso = QStringLiteral("qvx importacao ") + tabela.left(200);
    recurso.replace(u'\'', QStringLiteral("''"));
    sql << QStringLiteral(
               "DECLARE @r int; EXEC @r = sp_getapplock @Resource = N'%1', @LockMode = "
               "'Exclusive', @LockOwner = 'Transaction', @LockTimeout = %2; "
               "IF @r < 0 THROW 50000, 'outra importação grava na tabela', 1")
               .arg(recurso)
               .arg(esperaMs > 0 ? esperaMs : -1)
        << QStringLiteral("SELECT TOP (1) 1 FROM %1 WITH (TABLOCK, HOLDLOCK)").arg(tabela);
    return sql;
}

QStringList limitesSqlServer() {
    // The default is to wait for ever.
    return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(kEsperaBloqueioMs)};
}

QStringList depoisSqlServer(bool) { return limitesSqlServer(); }

QList<QStringList> temporariaSqlServer(const QString& nome, const QString& coluna,
                                       const QString& tabela) {
    return {{QStringLiteral("SELECT 0 AS i, %1 AS v INTO %2 FROM %3 WHERE 1 = 0")
                 .arg(coluna, nome, tabela)}};
}

std::optional<TipoErro> tipoSqlServer(int numero, const QString&) {
    switch (numero) {
        case 1205:   // chosen as a deadlock's victim
        case 1222:   // LOCK_TIMEOUT
        case 50000:  // the program's own: the application lock not granted
            return TipoErro::Bloqueado;
        case 3906:  // a read-only database
            return TipoErro::SomenteLeitura;
        case 229:  // a permission denied on an object
        case 230:  // ... on a column
        case 262:  // ... in the database
            return TipoErro::Permissao;
        default:
            return std::nullopt;
    }
}

const Dialeto kMariaDB{
    .nome = "MariaDB",
    .nomesDoProduto = kNomesMariaDB,
    .conexaoImposta = kImpostaMariaDB,
    .conexaoSugerida = kSugeridaMariaDB,
    .comeca = comecaMariaDB,
    .bloqueio = bloqueioMariaDB,
    .depois = depoisMariaDB,
    .limitesDaSessao = limitesMariaDB,
    .criaTemporaria = temporariaMariaDB,
    .buscaSemIndice = buscaSemIndiceMariaDB,
    .planoDaBusca = planoMariaDB,
    .sqlGatilhos =
        "SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE EVENT_OBJECT_SCHEMA = "
        "DATABASE() AND EVENT_OBJECT_TABLE = ?",
    // A table whose engine has no transactions (MyISAM, Aria, MEMORY, MERGE) keeps half a batch
    // that failed, whatever its kind: a system-versioned table is one too.
    .sqlMotor =
        "SELECT COALESCE(t.ENGINE, '') AS motor, COALESCE(e.TRANSACTIONS, 'NO') AS desfaz "
        "FROM information_schema.TABLES t LEFT JOIN information_schema.ENGINES e ON "
        "e.ENGINE = t.ENGINE WHERE t.TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) "
        "AND t.TABLE_NAME = ? AND t.TABLE_TYPE <> 'VIEW'",
    .sqlVista =
        "SELECT VIEW_DEFINITION AS definicao FROM information_schema.VIEWS WHERE "
        "TABLE_SCHEMA = COALESCE(NULLIF(?, ''), DATABASE()) AND TABLE_NAME = ?",
    .tabelaDaVista = tabelaDaVistaMariaDB,
    .privilegioDaVista = "SHOW VIEW",
    // Its ODBC driver returns plain success for an INSERT the server warned about.
    .sqlAvisos = "SHOW WARNINGS",
    .avisoMudouValor = avisoMudouValorMariaDB,
    // Its collations weigh each digit apart, and pad only with spaces.
    .digitosPorBytes = true,
    .tipoProprio = tipoMariaDB,
    .faltaPrivilegio = privilegioMariaDB,
    .faltaTemporaria = temporariaNegadaMariaDB,
    // Access denied for a user; through ODBC its SQLSTATE is the general 28000 or HY000.
    .senhaRecusada = 1045,
    .converteMotor = "ALTER TABLE %1 ENGINE=InnoDB",
};

const Dialeto kPostgres{
    .nome = "PostgreSQL",
    .nomesDoProduto = kNomesPostgres,
    .conexaoSugerida = kSugeridaPostgres,
    .comeca = comecaPostgres,
    .soltaPonto = "RELEASE SAVEPOINT qvx_ponto",
    .criaTemporaria = temporariaComum,
    .sqlGatilhos =
        "SELECT COUNT(*) FROM pg_class c WHERE c.oid = CAST(? AS regclass) AND (c.relhasrules OR "
        "EXISTS (SELECT 1 FROM pg_trigger g WHERE (g.tgrelid = c.oid OR g.tgrelid IN (SELECT "
        "relid FROM pg_partition_tree(c.oid))) AND NOT g.tgisinternal))",
    .gatilhosPeloNomeCitado = true,
    // The one relation a view reads is the one its rule depends on; a view is taken on its own
    // schema's name, or as the search path finds it.
    .sqlVista =
        "SELECT pg_get_viewdef(c.oid) AS definicao, CASE WHEN (pg_relation_is_updatable(c.oid, "
        "false) & 8) = 8 AND b.oid IS NOT NULL AND NOT EXISTS (SELECT 1 FROM pg_rewrite r WHERE "
        "r.ev_class = c.oid AND r.rulename <> '_RETURN') THEN 'S' ELSE 'N' END AS simples, "
        "COALESCE(bn.nspname, '') AS esquema, COALESCE(b.relname, '') AS nome "
        "FROM (SELECT CAST(? AS text) AS e, CAST(? AS text) AS t) p "
        "JOIN pg_class c ON c.relname = p.t AND c.relkind = 'v' "
        "JOIN pg_namespace n ON n.oid = c.relnamespace "
        "LEFT JOIN pg_class b ON b.oid = (SELECT CASE WHEN count(DISTINCT d.refobjid) = 1 THEN "
        "max(d.refobjid) END FROM pg_rewrite r JOIN pg_depend d ON d.classid = "
        "'pg_rewrite'::regclass AND d.objid = r.oid AND d.refclassid = 'pg_class'::regclass AND "
        "d.refobjid <> c.oid WHERE r.ev_class = c.oid) "
        "LEFT JOIN pg_namespace bn ON bn.oid = b.relnamespace "
        "WHERE CASE WHEN p.e = '' THEN pg_table_is_visible(c.oid) ELSE n.nspname = p.e END",
    .tabelaDaVista = tabelaDaVistaPostgres,
    // Its texts end at no NUL: it refuses one ("invalid byte sequence ... 0x00").
    .guardaCaractereNulo = false,
    // An ICU collation may read digits as numbers ("0123" equal to "123").
    .digitosPorBytes = false,
    .faltaTemporaria = temporariaNegadaPostgres,
};

const Dialeto kSQLite{
    .nome = "SQLite",
    .nomesDoProduto = kNomesSQLite,
    .conexaoSugerida = kSugeridaSQLite,
    .comeca = comecaSQLite,
    .soltaPonto = "RELEASE SAVEPOINT qvx_ponto",
    .criaTemporaria = temporariaComum,
    .sqlGatilhos =
        "SELECT COUNT(*) FROM (SELECT tbl_name FROM sqlite_master WHERE type = "
        "'trigger' UNION ALL SELECT tbl_name FROM sqlite_temp_master WHERE type = "
        "'trigger') WHERE tbl_name = ? COLLATE NOCASE",
    // A view takes no row without an INSTEAD OF trigger, which may do anything with it: no
    // sqlVista.
    // A declared type of its own may give a column number affinity under a text type's name.
    .digitosPorBytes = false,
    .folgaParaQuemEspera = folgaSQLite,
    .tipoProprio = tipoSQLite,
    // IMMEDIATE takes the write lock at once: the batch's searches then see every row committed by
    // anyone, and nobody can add one until the batch commits.
    .transacaoEscrita = "BEGIN IMMEDIATE",
    .transacaoLeitura = "BEGIN",
};

const Dialeto kSqlServer{
    .nome = "SQL Server",
    .nomesDoProduto = kNomesSqlServer,
    .comeca = comecaSqlServer,
    .depois = depoisSqlServer,
    .limitesDaSessao = limitesSqlServer,
    .marcaPonto = "SAVE TRANSACTION qvx_ponto",
    .voltaAoPonto = "ROLLBACK TRANSACTION qvx_ponto",
    // Its temporary tables are those whose names begin with '#'.
    .prefixoTemporaria = "#",
    .criaTemporaria = temporariaSqlServer,
    .sqlGatilhos = "SELECT COUNT(*) FROM sys.triggers WHERE parent_id = OBJECT_ID(?)",
    .gatilhosPeloNomeCitado = true,
    // Not tested here: asked, as every collation is.
    .digitosPorBytes = false,
    .tipoProprio = tipoSqlServer,
};

const Dialeto* const kDialetos[] = {&kMariaDB, &kPostgres, &kSQLite, &kSqlServer};

}  // namespace

const Dialeto& dialetoMariaDB() { return kMariaDB; }
const Dialeto& dialetoPostgres() { return kPostgres; }
const Dialeto& dialetoSQLite() { return kSQLite; }
const Dialeto& dialetoSqlServer() { return kSqlServer; }

std::span<const Dialeto* const> dialetos() { return kDialetos; }

const Dialeto* dialetoDoProduto(const QString& nomeDoProduto) {
    for (const Dialeto* d : kDialetos)
        for (const char* nome : d->nomesDoProduto)
            if (nomeDoProduto.contains(QLatin1String(nome), Qt::CaseInsensitive)) return d;
    return nullptr;
}

const Dialeto& exigeDialeto(const QString& nomeDoProduto) {
    if (const Dialeto* d = dialetoDoProduto(nomeDoProduto)) return *d;
    QStringList conhecidos;
    for (const Dialeto* d : kDialetos)
        for (const char* nome : d->nomesDoProduto) conhecidos << QString::fromLatin1(nome);
    throw ErroBanco(
        QStringLiteral("O banco de dados %1, da conexão ODBC, não é um dos que o programa sabe "
                       "bloquear durante um lote (%2): sem o bloqueio, outro programa poderia "
                       "gravar o mesmo funcionário ao mesmo tempo.")
            .arg(nomeDoProduto.isEmpty() ? QStringLiteral("sem nome") : nomeDoProduto,
                 conhecidos.join(QStringLiteral(", "))),
        TipoErro::NaoAbre);
}

QString conexaoParaOdbc(const QString& conexao) {
    QStringList impostas, sugeridas;
    for (const Dialeto* d : kDialetos) {
        for (const char* p : d->conexaoImposta) impostas << QString::fromLatin1(p);
        for (const char* p : d->conexaoSugerida) sugeridas << QString::fromLatin1(p);
    }
    return comPalavras(conexao, impostas, sugeridas);
}

TipoErro tipoDoEstado(const QString& estado) {
    const QString classe = estado.left(2);
    if (estado == u"55P03" || estado == u"40P01" || estado == u"40001") return TipoErro::Bloqueado;
    if (estado == u"25006") return TipoErro::SomenteLeitura;
    if (estado == u"53100") return TipoErro::SemEspaco;
    if (estado == u"HY008" || estado == u"57014") return TipoErro::Cancelado;
    if (estado == u"HYT00" || estado == u"HYT01") return TipoErro::TempoEsgotado;
    if (classe == u"28" || estado == u"42501") return TipoErro::Permissao;
    if (classe == u"22" || classe == u"23") return TipoErro::ValorRecusado;
    // The server shut down or restarted (57P01...), or the connection broke.
    if (classe == u"57" || classe == u"08") return TipoErro::ConexaoPerdida;
    return TipoErro::Outro;
}

TipoErro tipoDoErro(const Dialeto* dialeto, const QString& estado, int numero,
                    const QString& texto) {
    if (dialeto)
        if (dialeto->tipoProprio)
            if (const auto tipo = dialeto->tipoProprio(numero, texto)) return *tipo;
    return tipoDoEstado(estado);
}

}  // namespace qvx
