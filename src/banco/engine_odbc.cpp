// The only file of the program that names the ODBC API (the driver manager: unixODBC on Linux,
// odbc32 on Windows).

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <utility>

#include "banco/biblioteca.h"
#include "banco/engine.h"
#include "banco/locator.h"
#include "banco/mensagens.h"
#include "banco/odbc_texto.h"
#include "banco/traducao.h"

namespace qvx {

namespace {

// The driver manager is loaded when an ODBC database is first named, as libpq is: the common path
// never maps it.
// clang-format off
#define QVX_FUNCOES_ODBC(X) X(SQLAllocHandle) X(SQLBindParameter) X(SQLColumns) X(SQLDescribeCol) X(SQLDisconnect) X(SQLDriverConnect) X(SQLExecDirect) X(SQLExecute) X(SQLFetch) X(SQLFreeHandle) X(SQLFreeStmt) X(SQLGetData) X(SQLGetDiagRec) X(SQLGetInfo) X(SQLNumResultCols) X(SQLPrepare) X(SQLRowCount) X(SQLSetConnectAttr) X(SQLSetEnvAttr) X(SQLSetStmtAttr) X(SQLStatistics) X(SQLTables)
// clang-format on

QVX_BIBLIOTECA(Odbc, odbc, QVX_FUNCOES_ODBC, odbctexto::kBiblioteca, odbctexto::kAvisoBiblioteca)

namespace ot = odbctexto;

bool ok(SQLRETURN rc) { return rc == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO; }

// The first diagnostic of a handle: its SQLSTATE, the database's own error number, its text.
struct Diagnostico {
    QString estado;
    SQLINTEGER nativo = 0;
    QString texto;
};

Diagnostico diagnostico(SQLSMALLINT tipo, SQLHANDLE h) {
    Diagnostico d;
    ot::Unidade estado[6] = {};
    ot::Unidade texto[1024] = {};
    SQLSMALLINT tamanho = 0;
    if (ok(odbc().SQLGetDiagRec(tipo, h, 1, ot::sql(estado), &d.nativo, ot::sql(texto),
                                SQLSMALLINT(std::size(texto)), &tamanho))) {
        d.estado = ot::paraQString(estado, 5);
        // Drivers prefix their texts with their names in brackets: the database's words remain.
        static const QRegularExpression prefixos(QStringLiteral("^(\\[[^\\]]*\\])+\\s*"));
        d.texto = ot::paraQString(
                      texto, std::clamp<qsizetype>(tamanho, 0, qsizetype(std::size(texto)) - 1))
                      .remove(prefixos);
    }
    return d;
}

// The databases whose batch lock the program knows how to take, by the name the driver gives.
enum class Dialeto { MariaDB, PostgreSQL, SQLite, SQLServer };

std::optional<Dialeto> dialetoDe(const QString& nome) {
    if (nome.contains(u"MariaDB", Qt::CaseInsensitive) ||
        nome.contains(u"MySQL", Qt::CaseInsensitive))
        return Dialeto::MariaDB;
    if (nome.contains(u"PostgreSQL", Qt::CaseInsensitive)) return Dialeto::PostgreSQL;
    if (nome.contains(u"SQLite", Qt::CaseInsensitive)) return Dialeto::SQLite;
    if (nome.contains(u"SQL Server", Qt::CaseInsensitive)) return Dialeto::SQLServer;
    return std::nullopt;
}

// SQL Server's own numbers, which mean other things on MariaDB.
std::optional<TipoErro> tipoNoSqlServer(int nativo) {
    switch (nativo) {
        case 1205:  // chosen as a deadlock's victim
        case 1222:  // LOCK_TIMEOUT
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

// The kind of an error, from its SQLSTATE and, where databases share a generic one (HY000), from
// their own error numbers: MariaDB/MySQL's (also before the database is known), SQL Server's, and
// SQLite's result codes.
TipoErro tipoDe(const Diagnostico& d, std::optional<Dialeto> dialeto) {
    const QString classe = d.estado.left(2);
    if (dialeto == Dialeto::SQLServer) {
        if (const auto tipo = tipoNoSqlServer(d.nativo)) return *tipo;
    } else {
        switch (d.nativo) {
            case 1205:  // lock wait timeout
            case 1213:  // deadlock
                return TipoErro::Bloqueado;
            case 1290:  // the server runs read-only
            case 1792:  // a read-only transaction
                return TipoErro::SomenteLeitura;
            case 1044:
            case 1045:
            case 1142:
            case 1143:
                return TipoErro::Permissao;
            case 1317:
                return TipoErro::Cancelado;
            case 1969:  // max_statement_time
                return TipoErro::TempoEsgotado;
            case 2006:
            case 2013:
                return TipoErro::ConexaoPerdida;
            default:
                break;
        }
    }
    if (d.estado == u"HY008") return TipoErro::Cancelado;
    if (d.estado == u"HYT00" || d.estado == u"HYT01") return TipoErro::TempoEsgotado;
    if (d.estado == u"40001" || d.estado == u"40P01" || d.estado == u"55P03")
        return TipoErro::Bloqueado;
    if (d.estado == u"25006") return TipoErro::SomenteLeitura;
    if (d.estado == u"57014") return TipoErro::Cancelado;
    if (classe == u"08") return TipoErro::ConexaoPerdida;
    if (classe == u"28" || d.estado == u"42501") return TipoErro::Permissao;
    if (classe == u"22" || classe == u"23") return TipoErro::ValorRecusado;
    // SQLite through its driver: SQLITE_BUSY and SQLITE_LOCKED.
    if (d.texto.contains(u"database is locked") || d.texto.contains(u"database table is locked"))
        return TipoErro::Bloqueado;
    return TipoErro::Outro;
}

// The values of a connection string's passwords, braces or not, so that they can be masked
// wherever a text might carry them.
QStringList senhasDaConexao(const QString& texto) {
    QStringList senhas;
    for (const QString& parte : partesDaConexaoOdbc(texto)) {
        if (!ehParteDeSenha(parte)) continue;
        QString valor = parte.section(u'=', 1).trimmed();
        if (valor.startsWith(u'{') && valor.endsWith(u'}')) {
            senhas << valor;
            valor =
                valor.mid(1, valor.size() - 2).replace(QStringLiteral("}}"), QStringLiteral("}"));
        }
        if (!valor.isEmpty()) senhas << valor;
    }
    return senhas;
}

// The session's limits outside a batch, where the database's own default is to wait for another
// program's lock without end (a temporary table made from the employee table while another run
// holds it): MariaDB waits a year, SQL Server for ever. The wait is then as long as a batch's.
QStringList limitesDaSessao(Dialeto dialeto) {
    switch (dialeto) {
        case Dialeto::MariaDB:
            return {QStringLiteral("SET SESSION lock_wait_timeout = %1, innodb_lock_wait_timeout "
                                   "= %1, idle_transaction_timeout = DEFAULT")
                        .arg(kEsperaBloqueioMs / 1000)};
        case Dialeto::SQLServer:
            return {QStringLiteral("SET LOCK_TIMEOUT %1").arg(kEsperaBloqueioMs)};
        case Dialeto::PostgreSQL:
        case Dialeto::SQLite:
            break;
    }
    return {};
}

// A statement handle, freed with its scope.
class Comando final {
  public:
    explicit Comando(SQLHDBC dbc) {
        if (!ok(odbc().SQLAllocHandle(SQL_HANDLE_STMT, dbc, &m_h)))
            throw ErroBanco(QStringLiteral("Memória insuficiente para o banco de dados."));
        // Every answer has the program's own end, as for a server it reaches directly.
        odbc().SQLSetStmtAttr(m_h, SQL_ATTR_QUERY_TIMEOUT,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(kRespostaMaximaMs / 1000)), 0);
    }
    ~Comando() { odbc().SQLFreeHandle(SQL_HANDLE_STMT, m_h); }
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;
    SQLHSTMT h() const { return m_h; }

  private:
    SQLHSTMT m_h = SQL_NULL_HSTMT;
};

// A text column's value, read in pieces of any length.
std::optional<QByteArray> leTexto(SQLHSTMT h, SQLUSMALLINT coluna) {
    ot::Texto dados;
    ot::Unidade pedaco[4096];
    for (;;) {
        SQLLEN tamanho = 0;
        const SQLRETURN rc =
            odbc().SQLGetData(h, coluna, ot::kTipoC, pedaco, sizeof pedaco, &tamanho);
        if (rc == SQL_NO_DATA) break;
        if (!ok(rc)) return std::nullopt;
        if (tamanho == SQL_NULL_DATA) return std::nullopt;
        // Sizes are in bytes; a piece that was cut keeps room for its terminator.
        const qsizetype recebido = (tamanho == SQL_NO_TOTAL || tamanho >= SQLLEN(sizeof pedaco))
                                       ? qsizetype(std::size(pedaco)) - 1
                                       : qsizetype(tamanho) / qsizetype(sizeof(ot::Unidade));
        dados.append(pedaco, std::size_t(recebido));
        if (rc == SQL_SUCCESS) break;
    }
    return ot::paraUtf8(dados.data(), qsizetype(dados.size()));
}

// One connection through the driver manager, with its database's dialect and the texts of its
// errors.
class ConexaoOdbc final {
  public:
    explicit ConexaoOdbc(const QString& texto) : m_senhas(senhasDaConexao(texto)) {
        if (!ok(odbc().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)) ||
            !ok(odbc().SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !ok(odbc().SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)))
            throw ErroBanco(QStringLiteral("Não foi possível preparar a conexão ODBC."),
                            TipoErro::NaoAbre);
        odbc().SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(10),
                                 0);
        // The program's texts are UTF-8: a MariaDB/MySQL driver is told so (others ignore it).
        QString pedido = texto.trimmed();
        if (!pedido.contains(QRegularExpression(QStringLiteral("(^|;)\\s*CHARSET\\s*="),
                                                QRegularExpression::CaseInsensitiveOption))) {
            if (!pedido.endsWith(u';')) pedido += u';';
            pedido += QStringLiteral("CHARSET=utf8mb4");
        }
        ot::Texto conexao = ot::de(pedido);
        const SQLRETURN rc = odbc().SQLDriverConnect(m_dbc, nullptr, ot::sql(conexao), SQL_NTS,
                                                     nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (!ok(rc)) {
            const Diagnostico d = diagnostico(SQL_HANDLE_DBC, m_dbc);
            libera();
            QString frase = QStringLiteral(
                "Não foi possível conectar ao banco de dados pela "
                "conexão ODBC.");
            if (d.estado.startsWith(u"28") || d.nativo == 1045)
                frase = QStringLiteral("O banco de dados recusou o usuário ou a senha.");
            else if (d.estado == u"IM002")
                frase = QStringLiteral("A conexão ODBC não nomeia um driver ou DSN instalado.");
            throw ErroBanco(frase + QStringLiteral(" (") + semSegredos(d.texto, m_senhas) + u')',
                            TipoErro::NaoAbre);
        }
        m_conectada = true;
        const QString nome = info(SQL_DBMS_NAME);
        const std::optional<Dialeto> dialeto = dialetoDe(nome);
        if (!dialeto) {
            libera();
            throw ErroBanco(
                QStringLiteral("O banco de dados %1, da conexão ODBC, não é um dos que o programa "
                               "sabe bloquear durante um lote (MariaDB, MySQL, PostgreSQL, SQLite, "
                               "SQL Server): "
                               "sem o bloqueio, outro programa poderia gravar o mesmo funcionário "
                               "ao mesmo tempo.")
                    .arg(nome),
                TipoErro::NaoAbre);
        }
        m_dialeto = *dialeto;
        m_aspas = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
        if (m_aspas.isEmpty()) m_aspas = QStringLiteral("\"");
        executa(limitesDaSessao(*m_dialeto));
    }

    ~ConexaoOdbc() { libera(); }
    ConexaoOdbc(const ConexaoOdbc&) = delete;
    ConexaoOdbc& operator=(const ConexaoOdbc&) = delete;

    SQLHDBC dbc() const { return m_dbc; }
    Dialeto dialeto() const { return m_dialeto.value_or(Dialeto::SQLite); }

    QString aspas(const QString& nome) const {
        QString s = nome;
        s.replace(m_aspas, m_aspas + m_aspas);
        return m_aspas + s + m_aspas;
    }

    [[noreturn]] void falha(SQLSMALLINT tipo, SQLHANDLE h) const {
        const Diagnostico d = diagnostico(tipo, h);
        throw erroDoMotor(tipoDe(d, m_dialeto), d.texto, m_senhas);
    }

    void confere(SQLRETURN rc, const Comando& c) const {
        if (!ok(rc) && rc != SQL_NO_DATA) falha(SQL_HANDLE_STMT, c.h());
    }

    void executa(const QString& sql) const {
        Comando c(m_dbc);
        ot::Texto texto = ot::de(sql);
        confere(odbc().SQLExecDirect(c.h(), ot::sql(texto), SQL_NTS), c);
    }

    void executa(const QStringList& sqls) const {
        for (const QString& sql : sqls) executa(sql);
    }

    // The first column of a query's first row, as text.
    QString primeiro(const QString& sql, const QStringList& parametros = {}) const {
        Comando c(m_dbc);
        std::vector<ot::Texto> textos;
        std::vector<SQLLEN> tamanhos(std::size_t(parametros.size()));
        for (const QString& p : parametros) textos.push_back(ot::de(p));
        ot::Texto texto = ot::de(sql);
        confere(odbc().SQLPrepare(c.h(), ot::sql(texto), SQL_NTS), c);
        for (std::size_t i = 0; i < textos.size(); ++i) {
            tamanhos[i] = SQLLEN(textos[i].size() * sizeof(ot::Unidade));
            confere(odbc().SQLBindParameter(c.h(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, ot::kTipoC,
                                            ot::kTipoSql,
                                            SQLULEN(std::max<std::size_t>(1, textos[i].size())), 0,
                                            textos[i].data(), tamanhos[i], &tamanhos[i]),
                    c);
        }
        confere(odbc().SQLExecute(c.h()), c);
        if (odbc().SQLFetch(c.h()) != SQL_SUCCESS) return {};
        return QString::fromUtf8(leTexto(c.h(), 1).value_or(QByteArray()));
    }

    const QStringList& senhas() const { return m_senhas; }

  private:
    QString info(SQLUSMALLINT qual) const {
        ot::Unidade texto[256] = {};
        SQLSMALLINT tamanho = 0;
        if (!ok(odbc().SQLGetInfo(m_dbc, qual, texto, SQLSMALLINT(sizeof texto), &tamanho)))
            return {};
        // The size is in bytes.
        return ot::paraQString(texto,
                               std::clamp<qsizetype>(tamanho / qsizetype(sizeof(ot::Unidade)), 0,
                                                     qsizetype(std::size(texto)) - 1));
    }

    void libera() noexcept {
        if (m_dbc != SQL_NULL_HDBC) {
            if (m_conectada) odbc().SQLDisconnect(m_dbc);
            odbc().SQLFreeHandle(SQL_HANDLE_DBC, m_dbc);
            m_dbc = SQL_NULL_HDBC;
        }
        if (m_env != SQL_NULL_HENV) {
            odbc().SQLFreeHandle(SQL_HANDLE_ENV, m_env);
            m_env = SQL_NULL_HENV;
        }
    }

    QStringList m_senhas;
    SQLHENV m_env = SQL_NULL_HENV;
    SQLHDBC m_dbc = SQL_NULL_HDBC;
    bool m_conectada = false;
    std::optional<Dialeto> m_dialeto;  // none until the connection tells it
    QString m_aspas;
};

// A query's rows, read whole when it runs (the program's queries are small lists): the statement is
// done with before the next one, which some drivers need.
class CursorOdbc final : public Cursor {
  public:
    CursorOdbc(std::vector<QString> colunas, std::vector<std::vector<Valor>> linhas)
        : m_linhas(std::move(linhas)) {
        for (std::size_t i = 0; i < colunas.size(); ++i) {
            const QString nome = colunas[i].toCaseFolded();
            if (!m_colunas.contains(nome)) m_colunas.insert(nome, i);
        }
    }

    bool proxima() override { return ++m_linha < qsizetype(m_linhas.size()); }

    Valor valor(const QString& coluna) const override {
        const auto it = m_colunas.constFind(coluna.toCaseFolded());
        if (it == m_colunas.cend()) throw erroColunaInexistente(coluna);
        if (m_linha < 0 || m_linha >= qsizetype(m_linhas.size())) throw erroSemLinhaAtual();
        return m_linhas[std::size_t(m_linha)][*it];
    }

  private:
    std::vector<std::vector<Valor>> m_linhas;
    QHash<QString, std::size_t> m_colunas;
    qsizetype m_linha = -1;
};

Valor valorDoTexto(const QByteArray& t, SQLSMALLINT tipo) {
    switch (tipo) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
        case SQL_BIT: {
            bool lido = false;
            const qlonglong n = t.toLongLong(&lido);
            if (lido) return static_cast<std::int64_t>(n);
            break;
        }
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE: {
            bool lido = false;
            if (!t.contains('.') && !t.contains('e') && !t.contains('E')) {
                const qlonglong n = t.toLongLong(&lido);
                if (lido) return static_cast<std::int64_t>(n);
            }
            const double d = t.toDouble(&lido);
            if (lido) return d;
            break;
        }
        default:
            break;
    }
    return QString::fromUtf8(t);
}

// A statement run whole: its result set read into a cursor (an empty one when it has none).
std::unique_ptr<Cursor> rodaConsulta(const ConexaoOdbc& c, const QString& sql,
                                     const std::vector<Valor>& parametros) {
    Comando cmd(c.dbc());
    ot::Texto texto = ot::de(sql);
    c.confere(odbc().SQLPrepare(cmd.h(), ot::sql(texto), SQL_NTS), cmd);
    std::vector<ot::Texto> textos(parametros.size());
    std::vector<SQLLEN> tamanhos(parametros.size());
    for (std::size_t i = 0; i < parametros.size(); ++i) {
        const Valor& v = parametros[i];
        if (ehNulo(v)) {
            tamanhos[i] = SQL_NULL_DATA;
        } else {
            textos[i] = ot::de(textoDoValor(v));
            tamanhos[i] = SQLLEN(textos[i].size() * sizeof(ot::Unidade));
        }
        c.confere(odbc().SQLBindParameter(
                      cmd.h(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, ot::kTipoC, ot::kTipoSql,
                      SQLULEN(std::max<std::size_t>(1, textos[i].size())), 0, textos[i].data(),
                      SQLLEN(textos[i].size() * sizeof(ot::Unidade)), &tamanhos[i]),
                  cmd);
    }
    c.confere(odbc().SQLExecute(cmd.h()), cmd);
    SQLSMALLINT numero = 0;
    c.confere(odbc().SQLNumResultCols(cmd.h(), &numero), cmd);
    std::vector<QString> colunas;
    std::vector<SQLSMALLINT> tipos;
    for (SQLSMALLINT i = 1; i <= numero; ++i) {
        ot::Unidade nome[256] = {};
        SQLSMALLINT tamanho = 0, tipo = 0, decimais = 0, nulavel = 0;
        SQLULEN largura = 0;
        c.confere(odbc().SQLDescribeCol(cmd.h(), SQLUSMALLINT(i), ot::sql(nome),
                                        SQLSMALLINT(std::size(nome)), &tamanho, &tipo, &largura,
                                        &decimais, &nulavel),
                  cmd);
        colunas.push_back(ot::paraQString(
            nome, std::clamp<qsizetype>(tamanho, 0, qsizetype(std::size(nome)) - 1)));
        tipos.push_back(tipo);
    }
    std::vector<std::vector<Valor>> linhas;
    while (numero > 0) {
        const SQLRETURN rc = odbc().SQLFetch(cmd.h());
        if (rc == SQL_NO_DATA) break;
        c.confere(rc, cmd);
        std::vector<Valor>& linha = linhas.emplace_back();
        for (SQLSMALLINT i = 1; i <= numero; ++i) {
            const std::optional<QByteArray> t = leTexto(cmd.h(), SQLUSMALLINT(i));
            linha.push_back(t ? valorDoTexto(*t, tipos[std::size_t(i - 1)]) : Valor(Nulo{}));
        }
    }
    return std::make_unique<CursorOdbc>(std::move(colunas), std::move(linhas));
}

// A column as the catalog gives it.
struct ColunaOdbc {
    QString nome;
    SQLSMALLINT tipo = 0;
};

// The tables of the database (and views), by the driver's catalog.
QStringList tabelasDoBanco(const ConexaoOdbc& c) {
    Comando cmd(c.dbc());
    ot::Texto todas = ot::de(QStringLiteral("%")), tipos = ot::de(QStringLiteral("TABLE,VIEW"));
    c.confere(odbc().SQLTables(cmd.h(), nullptr, 0, nullptr, 0, ot::sql(todas), SQL_NTS,
                               ot::sql(tipos), SQL_NTS),
              cmd);
    QStringList nomes;
    while (odbc().SQLFetch(cmd.h()) == SQL_SUCCESS)
        if (const auto nome = leTexto(cmd.h(), 3)) nomes << QString::fromUtf8(*nome);
    return nomes;
}

std::vector<ColunaOdbc> colunasDaTabela(const ConexaoOdbc& c, const QString& tabela) {
    Comando cmd(c.dbc());
    ot::Texto nome = ot::de(tabela), todas = ot::de(QStringLiteral("%"));
    c.confere(odbc().SQLColumns(cmd.h(), nullptr, 0, nullptr, 0, ot::sql(nome), SQL_NTS,
                                ot::sql(todas), SQL_NTS),
              cmd);
    std::vector<ColunaOdbc> colunas;
    while (odbc().SQLFetch(cmd.h()) == SQL_SUCCESS) {
        ColunaOdbc col;
        col.nome = QString::fromUtf8(leTexto(cmd.h(), 4).value_or(QByteArray()));
        col.tipo = SQLSMALLINT(leTexto(cmd.h(), 5).value_or(QByteArray("0")).toInt());
        colunas.push_back(col);
    }
    return colunas;
}

// The table named `nome` without regard to case; two spellings are refused as ambiguous.
QString tabelaChamada(const ConexaoOdbc& c, const QString& nome) {
    const QStringList tabelas = tabelasDoBanco(c);
    const QString* achada =
        chamado(std::span<const QString>(tabelas), nome, [](const QString& t) { return t; });
    if (!achada) throw erroTabelaInexistente(nome);
    return *achada;
}

const ColunaOdbc& colunaChamada(const std::vector<ColunaOdbc>& colunas, const QString& nome,
                                const QString& tabela) {
    const ColunaOdbc* achada = chamado(
        std::span(colunas), nome, [](const ColunaOdbc& c) { return c.nome; }, tabela);
    if (!achada) throw erroColunaNaTabela(nome, tabela);
    return *achada;
}

Numerico numericoDe(SQLSMALLINT tipo) {
    switch (tipo) {
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return Numerico::Inteiro;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
        case SQL_REAL:
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return Numerico::Decimal;
        default:
            return Numerico::Nao;
    }
}

bool ehData(SQLSMALLINT tipo) {
    return tipo == SQL_TYPE_DATE || tipo == SQL_TYPE_TIMESTAMP || tipo == SQL_DATE ||
           tipo == SQL_TIMESTAMP;
}

// The text of a cell for a column: numbers as the column's type takes them, and a date written day
// first ("dd/mm/yyyy", as the run writes it) for a date column in the standard form every database
// reads the same way ("yyyy-mm-dd"). Nothing for a Null.
std::optional<std::string_view> textoPara(const Celula& c, SQLSMALLINT tipo, std::string& guarda) {
    if (const std::optional<std::string> numero = convertida(c, numericoDe(tipo))) {
        guarda = *numero;
        return std::string_view(guarda);
    }
    if (c.tipo == Celula::Tipo::Nulo) return std::nullopt;
    guarda.clear();
    if (poeNumero(guarda, c)) return std::string_view(guarda);
    const std::string_view t = c.texto;
    if (ehData(tipo) && t.size() == 10 && t[2] == '/' && t[5] == '/') {
        guarda.assign(t.substr(6, 4));
        guarda += '-';
        guarda.append(t.substr(3, 2));
        guarda += '-';
        guarda.append(t.substr(0, 2));
        return std::string_view(guarda);
    }
    return t;
}

// A copy of a list of values, to tell a list that is the same again.
class Valores final {
  public:
    explicit Valores(std::span<const std::string_view> valores) {
        m_fins.reserve(valores.size());
        for (const std::string_view v : valores) {
            m_bytes.append(v);
            m_fins.push_back(m_bytes.size());
        }
    }
    bool mesmos(std::span<const std::string_view> valores) const {
        if (valores.size() != m_fins.size()) return false;
        std::size_t inicio = 0;
        for (std::size_t i = 0; i < valores.size(); ++i) {
            if (std::string_view(m_bytes).substr(inicio, m_fins[i] - inicio) != valores[i])
                return false;
            inicio = m_fins[i];
        }
        return true;
    }

  private:
    std::string m_bytes;
    std::vector<std::size_t> m_fins;
};

// A prepared INSERT that stores rows a slice at a time, its parameters bound column by column as
// arrays (one round trip for the slice where the driver sends arrays whole).
class Insercao final {
  public:
    Insercao(const ConexaoOdbc& c, const QString& sql, std::vector<SQLSMALLINT> tipos)
        : m_c(c), m_cmd(c.dbc()), m_tipos(std::move(tipos)) {
        ot::Texto texto = ot::de(sql);
        c.confere(odbc().SQLPrepare(m_cmd.h(), ot::sql(texto), SQL_NTS), m_cmd);
        odbc().SQLSetStmtAttr(m_cmd.h(), SQL_ATTR_PARAM_BIND_TYPE,
                              reinterpret_cast<SQLPOINTER>(SQL_PARAM_BIND_BY_COLUMN), 0);
    }

    std::size_t insere(std::span<const Celula> celulas) {
        const std::size_t n = m_tipos.size();
        const std::size_t linhas = celulas.size() / n;
        if (linhas == 0) return 0;
        m_dados.resize(n);
        m_tamanhos.resize(n);
        // Bound afresh each time: the buffers move, and a driver may keep the last binding's sizes.
        odbc().SQLFreeStmt(m_cmd.h(), SQL_RESET_PARAMS);
        std::string guarda;
        ot::Texto convertido;
        for (std::size_t j = 0; j < n; ++j) {
            // Each row's text in a slot as long as the column's longest. The texts are made twice
            // (to measure, then to copy) rather than kept: most are the cells' own bytes, and a
            // kept copy of each cost more than the few conversions made again.
            std::size_t largura = 1;
            for (std::size_t i = 0; i < linhas; ++i)
                if (const auto t = textoPara(celulas[i * n + j], m_tipos[j], guarda))
                    largura = std::max(largura, ot::de(*t, convertido).size());
            ot::Texto& dados = m_dados[j];
            std::vector<SQLLEN>& tamanhos = m_tamanhos[j];
            dados.resize(linhas * largura);
            tamanhos.assign(linhas, SQL_NULL_DATA);
            for (std::size_t i = 0; i < linhas; ++i)
                if (const auto t = textoPara(celulas[i * n + j], m_tipos[j], guarda)) {
                    const ot::Vista u = ot::de(*t, convertido);
                    std::copy(u.begin(), u.end(), dados.begin() + qsizetype(i * largura));
                    tamanhos[i] = SQLLEN(u.size() * sizeof(ot::Unidade));
                }
            m_c.confere(
                odbc().SQLBindParameter(m_cmd.h(), SQLUSMALLINT(j + 1), SQL_PARAM_INPUT, ot::kTipoC,
                                        ot::kTipoSql, SQLULEN(largura), 0, dados.data(),
                                        SQLLEN(largura * sizeof(ot::Unidade)), tamanhos.data()),
                m_cmd);
        }
        odbc().SQLSetStmtAttr(m_cmd.h(), SQL_ATTR_PARAMSET_SIZE,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(linhas)), 0);
        m_c.confere(odbc().SQLExecute(m_cmd.h()), m_cmd);
        SQLLEN contadas = 0;
        m_c.confere(odbc().SQLRowCount(m_cmd.h(), &contadas), m_cmd);
        return contadas < 0 ? linhas : std::size_t(contadas);
    }

  private:
    const ConexaoOdbc& m_c;
    Comando m_cmd;
    std::vector<SQLSMALLINT> m_tipos;
    std::vector<ot::Texto> m_dados;
    std::vector<std::vector<SQLLEN>> m_tamanhos;
};

class TabelaOdbc final : public TabelaDriver {
  public:
    TabelaOdbc(const ConexaoOdbc& c, const QString& tabela, std::span<const QString> colunas,
               std::span<const QString> colunasBusca)
        : m_c(c), m_tabela(tabelaChamada(c, tabela)), m_catalogo(colunasDaTabela(c, m_tabela)) {
        static int serie = 0;
        m_serie = ++serie;
        QStringList nomes;
        std::vector<SQLSMALLINT> tipos;
        for (const QString& nome : colunas) {
            const ColunaOdbc& col = colunaChamada(m_catalogo, nome, m_tabela);
            nomes << c.aspas(col.nome);
            tipos.push_back(col.tipo);
        }
        m_numeroColunas = std::size_t(nomes.size());
        m_insercao = std::make_unique<Insercao>(
            c, sqlInsercao(c.aspas(m_tabela), nomes, [](int) { return QStringLiteral("?"); }),
            tipos);
        m_contaOQueGuarda = !temGatilhos();
        for (const QString& nome : colunasBusca) chave(nome);
    }

    ~TabelaOdbc() override {
        desfaz();
        for (const Chave& k : m_chaves) {
            try {
                m_c.executa(QStringLiteral("DROP TABLE %1").arg(k.temporaria));
            } catch (const ErroBanco&) {
                // The connection's temporary tables go with it anyway.
            }
        }
    }

    std::size_t chave(const QString& coluna) override {
        for (std::size_t i = 0; i < m_chaves.size(); ++i)
            if (m_chaves[i].pedida == coluna) return i;
        const ColunaOdbc& col = colunaChamada(m_catalogo, coluna, m_tabela);
        Chave& k = m_chaves.emplace_back();
        k.pedida = coluna;
        k.coluna = col.nome;
        // SQL Server's temporary tables are those whose names begin with '#'.
        k.temporaria = QStringLiteral("%1qvx_chaves_%2_%3")
                           .arg(m_c.dialeto() == Dialeto::SQLServer ? "#" : "")
                           .arg(m_serie)
                           .arg(m_chaves.size());
        // The batch's values go into a temporary table whose value column is made from the key
        // column itself: the database then compares them in the column's own type and collation.
        const QString selecao = QStringLiteral("AS SELECT 0 AS i, %1 AS v FROM %2 WHERE 1 = 0")
                                    .arg(m_c.aspas(col.nome), m_c.aspas(m_tabela));
        if (m_c.dialeto() == Dialeto::SQLServer) {
            m_c.executa(QStringLiteral("SELECT 0 AS i, %1 AS v INTO %2 FROM %3 WHERE 1 = 0")
                            .arg(m_c.aspas(col.nome), k.temporaria, m_c.aspas(m_tabela)));
        } else if (m_c.dialeto() != Dialeto::MariaDB) {
            m_c.executa(QStringLiteral("CREATE TEMP TABLE %1 %2").arg(k.temporaria, selecao));
        } else {
            // In memory, where the column's type allows it (not a TEXT or a BLOB): a batch's keys
            // go in and out of it without the transactional engine's cost. Its rows are as wide
            // as the column may be (about 1 KB for 255 characters), and a batch may bring two
            // values a line: the table's limit, fixed when it is made, is raised to hold them.
            // A hash index on the values (in the column's collation) lets a table without an
            // index of its own be read once and each of its rows be looked up here.
            try {
                m_c.executa(QStringLiteral("SET SESSION max_heap_table_size = %1")
                                .arg(qint64{64} * 1024 * 1024));
                m_c.executa(QStringLiteral(
                                "CREATE TEMPORARY TABLE %1 (INDEX USING HASH (v)) ENGINE=MEMORY %2")
                                .arg(k.temporaria, selecao));
                k.temporariaComIndice = true;
            } catch (const ErroBanco&) {
                m_c.executa(
                    QStringLiteral("CREATE TEMPORARY TABLE %1 %2").arg(k.temporaria, selecao));
            }
        }
        k.carga = std::make_unique<Insercao>(
            m_c,
            sqlInsercao(k.temporaria, {QStringLiteral("i"), QStringLiteral("v")},
                        [](int) { return QStringLiteral("?"); }),
            std::vector<SQLSMALLINT>{SQL_INTEGER, col.tipo});
        // IN, not EXISTS: without an index on the column the database still reads the table once
        // (MariaDB materializes it), where a probe per value would read it once per value.
        k.porIndice = temIndice(col.nome);
        k.sqlBusca = QStringLiteral("SELECT i FROM %1 WHERE v IN (SELECT %3 FROM %2)")
                         .arg(k.temporaria, m_c.aspas(m_tabela), m_c.aspas(col.nome));
        if (m_c.dialeto() == Dialeto::MariaDB && !k.porIndice && k.temporariaComIndice) {
            // Without an index, the table read once, each of its rows looked up among the batch's
            // values; the planner would rather copy the table's column into a temporary table of
            // its own, ten times slower for keys as wide as these.
            k.sqlBusca = QStringLiteral("SELECT %1.i FROM %2 STRAIGHT_JOIN %1 ON %1.v = %2.%3")
                             .arg(k.temporaria, m_c.aspas(m_tabela), m_c.aspas(col.nome));
        }
        if (m_c.dialeto() == Dialeto::MariaDB) {
            // With an index, one probe per value. MariaDB/MySQL's planner may instead copy the
            // whole index into a temporary table at every batch (it does when its statistics lag
            // behind a growing table), which makes a long run's batches slower and slower. Each
            // search sets the session's choice of plans for itself: the driver returns no rows
            // for a SET STATEMENT ... FOR SELECT.
            k.sqlPlano = k.porIndice ? QStringLiteral(
                                           "SET SESSION optimizer_switch = "
                                           "'semijoin=off,materialization=off'")
                                     : QStringLiteral("SET SESSION optimizer_switch = DEFAULT");
        }
        // Only the values equal to an earlier one come back: a batch has few, and every row read
        // costs the driver a call per column.
        k.sqlClasses = QStringLiteral(
                           "SELECT i, m FROM (SELECT i, MIN(i) OVER (PARTITION BY v) AS m "
                           "FROM %1) AS classes WHERE m <> i")
                           .arg(k.temporaria);
        return m_chaves.size() - 1;
    }

    void comeca(bool escrita, QDeadlineTimer espera) override {
        if (m_emTransacao) return;
        const qint64 resta = std::max<qint64>(1, espera.remainingTime());
        const QString tabela = m_c.aspas(m_tabela);
        QStringList sql;
        switch (m_c.dialeto()) {
            case Dialeto::MariaDB: {
                // LOCK TABLES ... WRITE inside a transaction opened by autocommit off, as the
                // server's documentation asks for transactional tables: no other session writes
                // (or reads) the table until UNLOCK TABLES after the commit. A client gone silent
                // is disconnected by the server after 30 s idle in the transaction.
                const qint64 segundos = std::max<qint64>(1, (resta + 999) / 1000);
                sql << QStringLiteral(
                           "SET SESSION lock_wait_timeout = %1, innodb_lock_wait_timeout = %1, "
                           "idle_transaction_timeout = %2")
                           .arg(segundos)
                           .arg(kSilencioMaximoMs / 1000);
                if (escrita)
                    sql << QStringLiteral("SET autocommit = 0")
                        << QStringLiteral("LOCK TABLES %1 WRITE").arg(tabela);
                else
                    sql << QStringLiteral("START TRANSACTION READ ONLY");
                break;
            }
            case Dialeto::PostgreSQL:
                sql << (escrita ? QStringLiteral("BEGIN") : QStringLiteral("BEGIN READ ONLY"))
                    << QStringLiteral("SET LOCAL lock_timeout = %1").arg(resta)
                    << QStringLiteral("SET LOCAL idle_in_transaction_session_timeout = %1")
                           .arg(kSilencioMaximoMs)
                    << QStringLiteral("SET LOCAL statement_timeout = %1").arg(kSilencioMaximoMs);
                if (escrita)
                    sql << QStringLiteral("SET CONSTRAINTS ALL IMMEDIATE")
                        << QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(tabela);
                break;
            case Dialeto::SQLite:
                sql << QStringLiteral("PRAGMA busy_timeout = %1").arg(resta)
                    << (escrita ? QStringLiteral("BEGIN IMMEDIATE") : QStringLiteral("BEGIN"));
                break;
            case Dialeto::SQLServer:
                sql << QStringLiteral("SET LOCK_TIMEOUT %1").arg(resta)
                    << QStringLiteral("BEGIN TRANSACTION");
                break;
        }
        m_emTransacao = true;
        m_escrita = escrita;
        try {
            m_c.executa(sql);
            if (m_c.dialeto() == Dialeto::SQLServer && escrita) {
                // A shared lock on the table to the transaction's end keeps every other writer
                // out and lets readers in; the program's own rows then need it raised (to SIX),
                // which two runs holding it would deadlock on. The runs therefore first queue on
                // an application lock of the table's own, which only they take.
                travaDosProgramas(resta);
                m_c.executa(QStringLiteral("SELECT TOP (1) 1 FROM %1 WITH (TABLOCK, HOLDLOCK)")
                                .arg(tabela));
            }
        } catch (...) {
            desfaz();
            throw;
        }
    }

    void confirma(QDeadlineTimer) override {
        if (!m_emTransacao) return;
        try {
            m_c.executa(QStringLiteral("COMMIT"));
        } catch (...) {
            desfaz();
            throw;
        }
        termina();
    }

    void desfaz() noexcept override {
        if (!m_emTransacao) return;
        try {
            m_c.executa(QStringLiteral("ROLLBACK"));
        } catch (const ErroBanco&) {
            // A transaction the database cannot roll back is gone with its connection.
        }
        termina();
    }

    void marcaPonto() override {
        m_c.executa(m_c.dialeto() == Dialeto::SQLServer
                        ? QStringLiteral("SAVE TRANSACTION qvx_ponto")
                        : QString::fromLatin1(kMarcaPonto));
    }

    void voltaAoPonto() override {
        esqueceCargas();
        m_c.executa(m_c.dialeto() == Dialeto::SQLServer
                        ? QStringLiteral("ROLLBACK TRANSACTION qvx_ponto")
                        : QString::fromLatin1(kVoltaAoPonto));
    }

    std::vector<char> existem(std::size_t chave,
                              std::span<const std::string_view> valores) override {
        std::vector<char> achados(valores.size(), 0);
        if (valores.empty()) return achados;
        const Chave& k = carrega(chave, valores);
        if (!k.sqlPlano.isEmpty()) m_c.executa(k.sqlPlano);
        for (const auto& linha : linhasDe(k.sqlBusca)) {
            const long long j = linha.at(0).toLongLong();
            if (j >= 1 && std::size_t(j) <= valores.size()) achados[std::size_t(j) - 1] = 1;
        }
        return achados;
    }

    std::vector<std::uint32_t> classes(std::size_t chave,
                                       std::span<const std::string_view> valores) override {
        std::vector<std::uint32_t> primeiro(valores.size());
        std::iota(primeiro.begin(), primeiro.end(), 0U);
        if (valores.empty()) return primeiro;
        const Chave& k = carrega(chave, valores);
        for (const auto& linha : linhasDe(k.sqlClasses)) {
            const long long j = linha.at(0).toLongLong(), p = linha.at(1).toLongLong();
            if (j >= 1 && std::size_t(j) <= valores.size() && p >= 1)
                primeiro[std::size_t(j) - 1] = std::uint32_t(p - 1);
        }
        return primeiro;
    }

    std::size_t insere(std::span<const Celula> celulas) override {
        return m_insercao->insere(celulas);
    }

    bool buscaPorIndice(std::size_t chave) override { return m_chaves.at(chave).porIndice; }

    // A slice is one execution of the INSERT with arrays: a round trip and a savepoint for as many
    // rows as a slice may hold.
    std::size_t maiorFatia() const override { return kMaiorFatia; }
    bool igualPorBytes(std::size_t) const override { return false; }
    bool contaOQueGuarda() const override { return m_contaOQueGuarda; }
    // PostgreSQL's texts cannot hold a NUL; MariaDB's and SQLite's can.
    bool guardaCaractereNulo() const override { return m_c.dialeto() != Dialeto::PostgreSQL; }
    bool outroGravou() override { return false; }
    // MariaDB and PostgreSQL queue the programs waiting for a lock; SQLite's waiting programs sleep
    // and try again, at most 100 ms at a time under its standard busy handler.
    qint64 folgaParaQuemEspera(qint64 bloqueouMs) const override {
        return m_c.dialeto() == Dialeto::SQLite ? std::min<qint64>(bloqueouMs, 100) + 3 : 0;
    }

  private:
    // Whether an index of the table begins with the column: a search can then probe it.
    bool temIndice(const QString& nomeDaColuna) const {
        Comando cmd(m_c.dbc());
        ot::Texto tabela = ot::de(m_tabela);
        m_c.confere(odbc().SQLStatistics(cmd.h(), nullptr, 0, nullptr, 0, ot::sql(tabela), SQL_NTS,
                                         SQL_INDEX_ALL, SQL_QUICK),
                    cmd);
        bool achou = false;
        while (odbc().SQLFetch(cmd.h()) == SQL_SUCCESS) {
            const auto posicao = leTexto(cmd.h(), 8);
            const auto coluna = leTexto(cmd.h(), 9);
            if (posicao && coluna && posicao->toInt() == 1 &&
                QString::fromUtf8(*coluna).compare(nomeDaColuna, Qt::CaseInsensitive) == 0)
                achou = true;
        }
        return achou;
    }

    struct Chave {
        QString pedida, coluna, temporaria, sqlBusca, sqlClasses, sqlPlano;
        bool porIndice = false, temporariaComIndice = false;
        std::unique_ptr<Insercao> carga;
        std::optional<Valores> carregados;
    };

    // The batch's values into the key's temporary table. A batch asks twice about the same values
    // (whether they are stored, then which are equal), and the second time finds them there.
    const Chave& carrega(std::size_t chave, std::span<const std::string_view> valores) {
        Chave& k = m_chaves.at(chave);
        if (k.carregados && k.carregados->mesmos(valores)) return k;
        k.carregados.reset();
        m_c.executa(QStringLiteral("DELETE FROM %1").arg(k.temporaria));
        std::vector<Celula> celulas;
        celulas.reserve(valores.size() * 2);
        for (std::size_t i = 0; i < valores.size(); ++i) {
            celulas.push_back(Celula::deInteiro(std::int64_t(i + 1)));
            celulas.push_back(Celula::deTexto(valores[i]));
        }
        k.carga->insere(celulas);
        k.carregados.emplace(valores);
        return k;
    }

    // What the temporary tables hold is forgotten where a rollback may have taken it back.
    void esqueceCargas() noexcept {
        for (Chave& k : m_chaves) k.carregados.reset();
    }

    std::vector<std::vector<QByteArray>> linhasDe(const QString& sql) const {
        Comando cmd(m_c.dbc());
        ot::Texto texto = ot::de(sql);
        m_c.confere(odbc().SQLExecDirect(cmd.h(), ot::sql(texto), SQL_NTS), cmd);
        SQLSMALLINT colunas = 0;
        m_c.confere(odbc().SQLNumResultCols(cmd.h(), &colunas), cmd);
        std::vector<std::vector<QByteArray>> linhas;
        for (;;) {
            const SQLRETURN rc = odbc().SQLFetch(cmd.h());
            if (rc == SQL_NO_DATA) break;
            m_c.confere(rc, cmd);
            auto& linha = linhas.emplace_back();
            for (SQLSMALLINT j = 1; j <= colunas; ++j)
                linha.push_back(leTexto(cmd.h(), SQLUSMALLINT(j)).value_or(QByteArray()));
        }
        return linhas;
    }

    // Whether the table has a trigger or a rule of its own that could take a stored row away.
    bool temGatilhos() const {
        switch (m_c.dialeto()) {
            case Dialeto::MariaDB:
                return m_c.primeiro(
                           QStringLiteral("SELECT COUNT(*) FROM information_schema.TRIGGERS "
                                          "WHERE EVENT_OBJECT_SCHEMA = DATABASE() AND "
                                          "EVENT_OBJECT_TABLE = ?"),
                           {m_tabela}) != u"0";
            case Dialeto::PostgreSQL:
                return m_c.primeiro(QStringLiteral("SELECT COUNT(*) FROM pg_class c WHERE c.oid = "
                                                   "CAST(? AS regclass) AND (c.relhasrules OR "
                                                   "EXISTS (SELECT 1 FROM pg_trigger g WHERE "
                                                   "g.tgrelid = c.oid AND NOT g.tgisinternal))"),
                                    {m_c.aspas(m_tabela)}) != u"0";
            case Dialeto::SQLite:
                return m_c.primeiro(
                           QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = "
                                          "'trigger' AND tbl_name = ? COLLATE NOCASE"),
                           {m_tabela}) != u"0";
            case Dialeto::SQLServer:
                return m_c.primeiro(QStringLiteral("SELECT COUNT(*) FROM sys.triggers WHERE "
                                                   "parent_id = OBJECT_ID(?)"),
                                    {m_c.aspas(m_tabela)}) != u"0";
        }
        return true;
    }

    // SQL Server: the application lock that queues the program's runs on one table, held to the
    // transaction's end. sp_getapplock tells a lock it did not get by its result, not by an error.
    void travaDosProgramas(qint64 esperaMs) const {
        const QString resultado = m_c.primeiro(
            QStringLiteral(
                "SET NOCOUNT ON; DECLARE @r int; EXEC @r = sp_getapplock @Resource = ?, "
                "@LockMode = 'Exclusive', @LockOwner = 'Transaction', @LockTimeout = %1; "
                "SET NOCOUNT OFF; SELECT @r")
                .arg(esperaMs),
            {QStringLiteral("qvx importacao ") + m_tabela.left(200)});
        // 0 or 1: granted; -1: the wait ran out; -2: cancelled; -3: a deadlock's victim; -999: a
        // wrong call. No answer at all is no lock either.
        bool numero = false;
        const int r = resultado.toInt(&numero);
        if (!numero || r == -999)
            throw ErroBanco(
                QStringLiteral("O banco de dados não concedeu o bloqueio do lote "
                               "(sp_getapplock: %1).")
                    .arg(resultado.isEmpty() ? QStringLiteral("sem resposta") : resultado));
        if (r < 0)
            throw erroDoMotor(TipoErro::Bloqueado,
                              QStringLiteral("outra importação grava na tabela %1").arg(m_tabela));
    }

    void termina() noexcept {
        m_emTransacao = false;
        esqueceCargas();
        try {
            if (m_escrita && m_c.dialeto() == Dialeto::MariaDB)
                m_c.executa(
                    {QStringLiteral("UNLOCK TABLES"), QStringLiteral("SET autocommit = 1")});
            m_c.executa(limitesDaSessao(m_c.dialeto()));
        } catch (const ErroBanco&) {
            // A connection that broke takes its locks and settings with it.
        }
    }

    const ConexaoOdbc& m_c;
    QString m_tabela;
    std::vector<ColunaOdbc> m_catalogo;
    std::size_t m_numeroColunas = 0;
    std::unique_ptr<Insercao> m_insercao;
    std::vector<Chave> m_chaves;
    int m_serie = 0;
    bool m_contaOQueGuarda = true;
    bool m_emTransacao = false;
    bool m_escrita = false;
};

class BancoOdbc final : public Banco {
  public:
    explicit BancoOdbc(const QString& conexao) : m_c(conexao) {}

    std::unique_ptr<Cursor> leTabela(const QString& tabela) override {
        return rodaConsulta(
            m_c, QStringLiteral("SELECT * FROM %1").arg(m_c.aspas(tabelaChamada(m_c, tabela))), {});
    }

    std::unique_ptr<Cursor> consulta(const QString& sql,
                                     const std::vector<Valor>& parametros) override {
        return rodaConsulta(m_c, traduz(sql), parametros);
    }

    std::unique_ptr<TabelaDriver> abreTabela(const QString& tabela,
                                             std::span<const QString> colunas,
                                             std::span<const QString> colunasBusca) override {
        return std::make_unique<TabelaOdbc>(m_c, tabela, colunas, colunasBusca);
    }

  private:
    // The query's names as the catalog spells them, quoted the database's way.
    QString traduz(const QString& sql) const {
        const Traducao t(sql);
        const QStringList palavras = t.nomes();
        if (palavras.isEmpty()) return sql;
        NomesDoCatalogo catalogo;
        const QStringList tabelas = tabelasDoBanco(m_c);
        for (const QString& tabela : tabelas) {
            if (!palavras.contains(tabela.toLower())) continue;
            catalogo.poe(tabela, QString());
            for (const ColunaOdbc& c : colunasDaTabela(m_c, tabela)) catalogo.poe(tabela, c.nome);
        }
        return t.monta(
            [&](const QString& nome) {
                return catalogo.escrito(nome, [&](const QString& n) { return m_c.aspas(n); });
            },
            [](int) { return QStringLiteral("?"); });
    }

    ConexaoOdbc m_c;
};

}  // namespace

std::unique_ptr<Banco> abreOdbc(const QString& conexao) {
    return std::make_unique<BancoOdbc>(conexao);
}

}  // namespace qvx
