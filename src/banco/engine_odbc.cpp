// The only file of the program that names the ODBC API (the driver manager: unixODBC on Linux,
// odbc32 on Windows).

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "banco/biblioteca.h"
#include "banco/conexao.h"
#include "banco/dialetos.h"
#include "banco/engine.h"
#include "banco/mensagens.h"
#include "banco/odbc_texto.h"
#include "banco/traducao.h"
#include "banco/vigia.h"
#include "comum/plataforma.h"

namespace qvx {

namespace {

// The driver manager is loaded when an ODBC database is first named, as libpq is: the common path
// never maps it.
// clang-format off
#define QVX_FUNCOES_ODBC(X) X(SQLAllocHandle) X(SQLBindParameter) X(SQLColumns) X(SQLDescribeCol) X(SQLDisconnect) X(SQLDriverConnect) X(SQLExecDirect) X(SQLExecute) X(SQLFetch) X(SQLFreeHandle) X(SQLFreeStmt) X(SQLGetConnectAttr) X(SQLGetData) X(SQLGetDiagRec) X(SQLGetInfo) X(SQLMoreResults) X(SQLNumResultCols) X(SQLPrepare) X(SQLRowCount) X(SQLSetConnectAttr) X(SQLSetEnvAttr) X(SQLSetStmtAttr) X(SQLStatistics) X(SQLTables)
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

Diagnostico diagnostico(SQLSMALLINT tipo, SQLHANDLE h, SQLSMALLINT registro = 1) {
    Diagnostico d;
    ot::Unidade estado[6] = {};
    ot::Unidade texto[1024] = {};
    SQLSMALLINT tamanho = 0;
    if (ok(odbc().SQLGetDiagRec(tipo, h, registro, ot::sql(estado), &d.nativo, ot::sql(texto),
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

// A connection refused because its database file is not there (a file database's driver told not
// to create it), by the database's own number, whichever it is: none is known yet.
bool arquivoQueFalta(const Diagnostico& d) {
    const auto dialeto = dialetos();
    return std::any_of(dialeto.begin(), dialeto.end(), [&](const Dialeto* x) {
        return x->tipoProprio && x->tipoProprio(d.nativo, d.texto) == TipoErro::NaoAbre;
    });
}

// A user or password refused, by a database's own number: the database is not known yet.
bool senhaRecusada(const Diagnostico& d) {
    const auto dialeto = dialetos();
    return std::any_of(dialeto.begin(), dialeto.end(), [&](const Dialeto* x) {
        return x->senhaRecusada != 0 && x->senhaRecusada == d.nativo;
    });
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

// A server is given this long to take a connection, as the native PostgreSQL engine gives it.
constexpr int kConexaoMaximaMs = 10000;

class ConexaoOdbc;

// A statement handle of a connection, freed with its scope.
class Comando final {
  public:
    explicit Comando(const ConexaoOdbc& c);
    ~Comando();
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;
    SQLHSTMT h() const { return m_h; }

  private:
    const ConexaoOdbc& m_c;
    SQLHSTMT m_h = SQL_NULL_HSTMT;
};

// The catalog argument of the catalog's calls: the connection's database, or none.
struct Catalogo {
    explicit Catalogo(const QString& nome) : texto(ot::de(nome)), vazio(nome.isEmpty()) {}
    ot::Sql* sql() { return vazio ? nullptr : ot::sql(texto); }
    SQLSMALLINT tamanho() const { return vazio ? 0 : SQLSMALLINT(SQL_NTS); }
    ot::Texto texto;
    bool vazio;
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
// errors. Every call that may wait for the server has the program's own bound, kept from another
// thread whatever the driver's options do: a driver may wait without end for an answer that will
// not come (MariaDB's on a listener that never answers, psqlODBC where the network acknowledges
// what it does not carry). At the bound the connection's own sockets are shut, which ends the
// driver's wait with an error, and the connection is lost. A cancel (SQLCancel) would not do:
// drivers send it through a new connection, over the same network, and it would wait as long.
class ConexaoOdbc final {
  public:
    explicit ConexaoOdbc(const QString& texto)
        : m_senhas(senhasDaConexao(texto)), m_vigia([this] { derrubaSockets(); }) {
        if (!ok(odbc().SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_env)) ||
            !ok(odbc().SQLSetEnvAttr(m_env, SQL_ATTR_ODBC_VERSION,
                                     reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)) ||
            !ok(odbc().SQLAllocHandle(SQL_HANDLE_DBC, m_env, &m_dbc)))
            throw ErroBanco(QStringLiteral("Não foi possível preparar a conexão ODBC."),
                            TipoErro::NaoAbre);
        odbc().SQLSetConnectAttr(m_dbc, SQL_ATTR_LOGIN_TIMEOUT,
                                 reinterpret_cast<SQLPOINTER>(SQLULEN(kConexaoMaximaMs / 1000)), 0);
        // Each database's driver reads the parts its row asks for (the texts' character set, the
        // answer bound, not creating a missing file) and ignores the others'.
        ot::Texto conexao = ot::de(conexaoParaOdbc(texto.trimmed()));
        const SQLRETURN rc = conecta(conexao);
        if (m_caida) {
            m_conectada = ok(rc);  // an answer that came as the sockets were shut
            libera();
            throw ErroBanco(
                QStringLiteral("Não foi possível conectar ao banco de dados pela "
                               "conexão ODBC. (o servidor não respondeu em %1 segundos)")
                    .arg(kConexaoMaximaMs / 1000),
                TipoErro::NaoAbre);
        }
        if (!ok(rc)) {
            const Diagnostico d = diagnostico(SQL_HANDLE_DBC, m_dbc);
            libera();
            QString frase = QStringLiteral(
                "Não foi possível conectar ao banco de dados pela "
                "conexão ODBC.");
            // A missing file is the run's foreseen ending, as where the program looks for it.
            TipoErro tipo = TipoErro::NaoAbre;
            if (d.estado.startsWith(u"28") || senhaRecusada(d))
                frase = QStringLiteral("O banco de dados recusou o usuário ou a senha.");
            else if (d.estado == u"IM002")
                frase = QStringLiteral("A conexão ODBC não nomeia um driver ou DSN instalado.");
            else if (arquivoQueFalta(d)) {
                frase = QStringLiteral("Banco de dados não encontrado.");
                tipo = TipoErro::Inexistente;
            }
            throw ErroBanco(frase, semSegredos(d.texto, m_senhas), tipo);
        }
        m_conectada = true;
        // The destructor does not run for a constructor that raised.
        try {
            m_dialeto = &exigeDialeto(info(SQL_DBMS_NAME));
            m_aspas = info(SQL_IDENTIFIER_QUOTE_CHAR).trimmed();
            if (m_aspas.isEmpty()) m_aspas = QStringLiteral("\"");
            m_catalogo = catalogoAtual();
            SQLUINTEGER contagem = 0;
            m_contaPorLinha = ok(chama(odbc().SQLGetInfo, m_dbc, SQL_PARAM_ARRAY_ROW_COUNTS,
                                       &contagem, SQLSMALLINT(sizeof contagem), nullptr)) &&
                              contagem == SQL_PARC_BATCH;
            if (m_dialeto->limitesDaSessao) executa(m_dialeto->limitesDaSessao());
        } catch (const ErroBanco&) {
            libera();
            throw;
        }
    }

    ~ConexaoOdbc() { libera(); }
    ConexaoOdbc(const ConexaoOdbc&) = delete;
    ConexaoOdbc& operator=(const ConexaoOdbc&) = delete;

    SQLHDBC dbc() const { return m_dbc; }
    const Dialeto& dialeto() const { return *m_dialeto; }
    // The database the connection names, for the catalog's calls: only its tables count (empty:
    // the driver's own, where it has no catalogs).
    const QString& catalogo() const { return m_catalogo; }

    QString aspas(const QString& nome) const {
        QString s = nome;
        s.replace(m_aspas, m_aspas + m_aspas);
        return m_aspas + s + m_aspas;
    }

    [[noreturn]] void falha(SQLSMALLINT tipo, SQLHANDLE h,
                            std::optional<TipoErro> senaoHouver = std::nullopt) const {
        const Diagnostico d = diagnostico(tipo, h);
        TipoErro kind = tipoDoErro(m_dialeto, d.estado, d.nativo, d.texto);
        if (kind == TipoErro::Outro && senaoHouver) kind = *senaoHouver;
        throw erroDoMotor(kind, d.texto, m_senhas);
    }

    // A statement that succeeded with warnings: a warning that is a refused value is an error.
    void recusaPorAviso(const Comando& c) const {
        for (SQLSMALLINT registro = 1;; ++registro) {
            const Diagnostico d = diagnostico(SQL_HANDLE_STMT, c.h(), registro);
            if (d.estado.isEmpty()) return;
            if (tipoDoErro(m_dialeto, d.estado, d.nativo, d.texto) == TipoErro::ValorRecusado)
                throw erroDoMotor(TipoErro::ValorRecusado, d.texto, m_senhas);
        }
    }

    // Whether the driver counts the rows of an array one result each (SQL_PARC_BATCH) rather
    // than in one total.
    bool contaPorLinha() const { return m_contaPorLinha; }

    void confere(SQLRETURN rc, const Comando& c) const {
        if (!ok(rc) && rc != SQL_NO_DATA) falha(SQL_HANDLE_STMT, c.h());
    }

    void executa(const QString& sql) const {
        Comando c(*this);
        ot::Texto texto = ot::de(sql);
        confere(chama(odbc().SQLExecDirect, c.h(), ot::sql(texto), SQL_NTS), c);
    }

    void executa(const QStringList& sqls) const {
        for (const QString& sql : sqls) executa(sql);
    }

    // The first column of a query's first row, as text.
    QString primeiro(const QString& sql, const QStringList& parametros = {}) const {
        Comando c(*this);
        std::vector<ot::Texto> textos;
        std::vector<SQLLEN> tamanhos(std::size_t(parametros.size()));
        for (const QString& p : parametros) textos.push_back(ot::de(p));
        ot::Texto texto = ot::de(sql);
        confere(chama(odbc().SQLPrepare, c.h(), ot::sql(texto), SQL_NTS), c);
        for (std::size_t i = 0; i < textos.size(); ++i) {
            tamanhos[i] = SQLLEN(textos[i].size() * sizeof(ot::Unidade));
            confere(odbc().SQLBindParameter(c.h(), SQLUSMALLINT(i + 1), SQL_PARAM_INPUT, ot::kTipoC,
                                            ot::kTipoSql,
                                            SQLULEN(std::max<std::size_t>(1, textos[i].size())), 0,
                                            textos[i].data(), tamanhos[i], &tamanhos[i]),
                    c);
        }
        confere(chama(odbc().SQLExecute, c.h()), c);
        if (chama(odbc().SQLFetch, c.h()) != SQL_SUCCESS) return {};
        return QString::fromUtf8(leTexto(c.h(), 1).value_or(QByteArray()));
    }

    const QStringList& senhas() const { return m_senhas; }

    // A call of the driver that may wait for the server, within the connection's bound. Once a
    // call went unanswered the connection is lost: that call, and every later one without reaching
    // the driver, raises ErroBanco (ConexaoPerdida).
    template <typename F, typename... A>
    SQLRETURN chama(F funcao, A&&... argumentos) const {
        SQLRETURN rc = SQL_ERROR;
        if (!m_caida) {
            const Vigia::Turno turno = m_vigia.vigia(std::chrono::milliseconds(kRespostaMaximaMs));
            rc = funcao(std::forward<A>(argumentos)...);
        }
        if (m_caida)
            throw erroDoMotor(TipoErro::ConexaoPerdida,
                              QStringLiteral("o servidor %1 não respondeu em %2 segundos")
                                  .arg(QString::fromLatin1(m_dialeto ? m_dialeto->nome : "ODBC"))
                                  .arg(kRespostaMaximaMs / 1000),
                              m_senhas);
        return rc;
    }

    // A call that must not raise (freeing a statement, ending the connection), within the same
    // bound: on a lost connection the driver finds its sockets shut and returns at once.
    template <typename F, typename... A>
    void chamaSemFalha(F funcao, A&&... argumentos) const noexcept {
        const Vigia::Turno turno = m_vigia.vigia(std::chrono::milliseconds(kRespostaMaximaMs));
        funcao(std::forward<A>(argumentos)...);
    }

  private:
    // The connection made, within kConexaoMaximaMs whatever the driver does with its login
    // timeout. The sockets the process gained meanwhile are the connection's: the program's ODBC
    // connections are made one at a time, and the window's thread waits for this one.
    SQLRETURN conecta(ot::Texto& conexao) {
        static std::mutex umaDeCadaVez;
        const std::lock_guard<std::mutex> trava(umaDeCadaVez);
        m_antes = plataforma::socketsAbertos();
        m_conectando = true;
        SQLRETURN rc = SQL_ERROR;
        {
            const Vigia::Turno turno = m_vigia.vigia(std::chrono::milliseconds(kConexaoMaximaMs));
            rc = odbc().SQLDriverConnect(m_dbc, nullptr, ot::sql(conexao), SQL_NTS, nullptr, 0,
                                         nullptr, SQL_DRIVER_NOPROMPT);
        }
        m_sockets = novosSockets();
        m_conectando = false;
        return rc;
    }

    // The sockets open now that were not before the connection was made.
    std::vector<plataforma::SocketAberto> novosSockets() const {
        std::vector<plataforma::SocketAberto> novos;
        for (const plataforma::SocketAberto& s : plataforma::socketsAbertos())
            if (std::none_of(m_antes.begin(), m_antes.end(),
                             [&](const plataforma::SocketAberto& a) {
                                 return a.descritor == s.descritor && a.identidade == s.identidade;
                             }))
                novos.push_back(s);
        return novos;
    }

    // On the watcher's thread, while a call waits past its bound. A connection without sockets of
    // its own (a file database, or a platform that cannot list them) is left to its driver.
    void derrubaSockets() noexcept {
        const std::vector<plataforma::SocketAberto> sockets =
            m_conectando ? novosSockets() : m_sockets;
        for (const plataforma::SocketAberto& s : sockets) plataforma::derrubaSocket(s);
        if (!sockets.empty()) m_caida = true;
    }

    QString info(SQLUSMALLINT qual) const {
        ot::Unidade texto[256] = {};
        SQLSMALLINT tamanho = 0;
        if (!ok(chama(odbc().SQLGetInfo, m_dbc, qual, texto, SQLSMALLINT(sizeof texto), &tamanho)))
            return {};
        // The size is in bytes.
        return ot::paraQString(texto,
                               std::clamp<qsizetype>(tamanho / qsizetype(sizeof(ot::Unidade)), 0,
                                                     qsizetype(std::size(texto)) - 1));
    }

    QString catalogoAtual() const {
        ot::Unidade texto[256] = {};
        SQLINTEGER tamanho = 0;
        if (!ok(chama(odbc().SQLGetConnectAttr, m_dbc, SQL_ATTR_CURRENT_CATALOG, texto,
                      SQLINTEGER(sizeof texto), &tamanho)))
            return {};
        return ot::paraQString(texto,
                               std::clamp<qsizetype>(tamanho / qsizetype(sizeof(ot::Unidade)), 0,
                                                     qsizetype(std::size(texto)) - 1));
    }

    void libera() noexcept {
        if (m_dbc != SQL_NULL_HDBC) {
            if (m_conectada) chamaSemFalha(odbc().SQLDisconnect, m_dbc);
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
    const Dialeto* m_dialeto = nullptr;  // none until the connection tells it
    QString m_aspas;
    QString m_catalogo;
    bool m_contaPorLinha = false;
    // The connection's sockets, and while it is being made those the process held before; read
    // by the watcher while a call is watched, written while none is.
    std::vector<plataforma::SocketAberto> m_sockets, m_antes;
    bool m_conectando = false;
    std::atomic<bool> m_caida{false};  // a call went unanswered: its sockets were shut
    mutable Vigia m_vigia;             // last: its thread ends before what it reads goes
};

Comando::Comando(const ConexaoOdbc& c) : m_c(c) {
    if (!ok(odbc().SQLAllocHandle(SQL_HANDLE_STMT, c.dbc(), &m_h)))
        throw ErroBanco(QStringLiteral("Memória insuficiente para o banco de dados."));
    // The server's own end for a statement, where the driver passes it on; the program's own is
    // the connection's.
    odbc().SQLSetStmtAttr(m_h, SQL_ATTR_QUERY_TIMEOUT,
                          reinterpret_cast<SQLPOINTER>(SQLULEN(kRespostaMaximaMs / 1000)), 0);
}

Comando::~Comando() { m_c.chamaSemFalha(odbc().SQLFreeHandle, SQL_HANDLE_STMT, m_h); }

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

    // The current row's values in the query's order, as text (a Null as empty).
    QStringList textos() const {
        QStringList t;
        if (m_linha < 0 || m_linha >= qsizetype(m_linhas.size())) throw erroSemLinhaAtual();
        for (const Valor& v : m_linhas[std::size_t(m_linha)]) t << textoOuVazio(v);
        return t;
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
    Comando cmd(c);
    ot::Texto texto = ot::de(sql);
    c.confere(c.chama(odbc().SQLPrepare, cmd.h(), ot::sql(texto), SQL_NTS), cmd);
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
    c.confere(c.chama(odbc().SQLExecute, cmd.h()), cmd);
    SQLSMALLINT numero = 0;
    c.confere(c.chama(odbc().SQLNumResultCols, cmd.h(), &numero), cmd);
    std::vector<QString> colunas;
    std::vector<SQLSMALLINT> tipos;
    for (SQLSMALLINT i = 1; i <= numero; ++i) {
        ot::Unidade nome[256] = {};
        SQLSMALLINT tamanho = 0, tipo = 0, decimais = 0, nulavel = 0;
        SQLULEN largura = 0;
        c.confere(
            c.chama(odbc().SQLDescribeCol, cmd.h(), SQLUSMALLINT(i), ot::sql(nome),
                    SQLSMALLINT(std::size(nome)), &tamanho, &tipo, &largura, &decimais, &nulavel),
            cmd);
        colunas.push_back(ot::paraQString(
            nome, std::clamp<qsizetype>(tamanho, 0, qsizetype(std::size(nome)) - 1)));
        tipos.push_back(tipo);
    }
    std::vector<std::vector<Valor>> linhas;
    while (numero > 0) {
        const SQLRETURN rc = c.chama(odbc().SQLFetch, cmd.h());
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
    Comando cmd(c);
    ot::Texto todas = ot::de(QStringLiteral("%")), tipos = ot::de(QStringLiteral("TABLE,VIEW"));
    Catalogo catalogo(c.catalogo());
    c.confere(c.chama(odbc().SQLTables, cmd.h(), catalogo.sql(), catalogo.tamanho(), nullptr, 0,
                      ot::sql(todas), SQL_NTS, ot::sql(tipos), SQL_NTS),
              cmd);
    QStringList nomes;
    while (c.chama(odbc().SQLFetch, cmd.h()) == SQL_SUCCESS)
        if (const auto nome = leTexto(cmd.h(), 3)) nomes << QString::fromUtf8(*nome);
    return nomes;
}

std::vector<ColunaOdbc> colunasDaTabela(const ConexaoOdbc& c, const QString& tabela) {
    Comando cmd(c);
    ot::Texto nome = ot::de(tabela), todas = ot::de(QStringLiteral("%"));
    Catalogo catalogo(c.catalogo());
    c.confere(c.chama(odbc().SQLColumns, cmd.h(), catalogo.sql(), catalogo.tamanho(), nullptr, 0,
                      ot::sql(nome), SQL_NTS, ot::sql(todas), SQL_NTS),
              cmd);
    std::vector<ColunaOdbc> colunas;
    while (c.chama(odbc().SQLFetch, cmd.h()) == SQL_SUCCESS) {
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
        : m_c(c), m_cmd(c), m_tipos(std::move(tipos)) {
        ot::Texto texto = ot::de(sql);
        c.confere(c.chama(odbc().SQLPrepare, m_cmd.h(), ot::sql(texto), SQL_NTS), m_cmd);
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
            // Each row's text in a slot as long as the column's longest. A text is made once: a
            // cell's own bytes, where the driver takes them as they are, are copied straight from
            // the cell; a number, a date or a converted text is kept from the measuring pass.
            std::size_t largura = 1;
            m_convertidos.clear();
            m_pedacos.assign(linhas, Pedaco{});
            for (std::size_t i = 0; i < linhas; ++i) {
                const auto t = textoPara(celulas[i * n + j], m_tipos[j], guarda);
                if (!t) continue;
                const ot::Vista u = ot::de(*t, convertido);
                Pedaco& p = m_pedacos[i];
                p.tamanho = u.size();
                if (t->data() == guarda.data() || u.data() == convertido.data()) {
                    p.inicio = m_convertidos.size();
                    m_convertidos.append(u);
                } else {
                    p.celula = u.data();
                }
                largura = std::max(largura, u.size());
            }
            ot::Texto& dados = m_dados[j];
            std::vector<SQLLEN>& tamanhos = m_tamanhos[j];
            dados.resize(linhas * largura);
            tamanhos.assign(linhas, SQL_NULL_DATA);
            for (std::size_t i = 0; i < linhas; ++i) {
                const Pedaco& p = m_pedacos[i];
                if (p.tamanho == Pedaco::kNulo) continue;
                const ot::Unidade* origem = p.celula ? p.celula : m_convertidos.data() + p.inicio;
                std::copy(origem, origem + p.tamanho, dados.begin() + qsizetype(i * largura));
                tamanhos[i] = SQLLEN(p.tamanho * sizeof(ot::Unidade));
            }
            m_c.confere(
                odbc().SQLBindParameter(m_cmd.h(), SQLUSMALLINT(j + 1), SQL_PARAM_INPUT, ot::kTipoC,
                                        ot::kTipoSql, SQLULEN(largura), 0, dados.data(),
                                        SQLLEN(largura * sizeof(ot::Unidade)), tamanhos.data()),
                m_cmd);
        }
        odbc().SQLSetStmtAttr(m_cmd.h(), SQL_ATTR_PARAMSET_SIZE,
                              reinterpret_cast<SQLPOINTER>(SQLULEN(linhas)), 0);
        m_estados.assign(linhas, SQL_PARAM_UNUSED);
        odbc().SQLSetStmtAttr(m_cmd.h(), SQL_ATTR_PARAM_STATUS_PTR, m_estados.data(), 0);
        const SQLRETURN rc = m_c.chama(odbc().SQLExecute, m_cmd.h());
        m_c.confere(rc, m_cmd);
        // A row the database refused may come back as a warning (MariaDB's "Data truncated",
        // SQLSTATE 01000) or only in the row's status, with the others stored: it is refused all
        // the same, whatever the count says, and the batch comes back to its point.
        if (rc == SQL_SUCCESS_WITH_INFO) m_c.recusaPorAviso(m_cmd);
        for (const SQLUSMALLINT estado : m_estados)
            if (estado == SQL_PARAM_ERROR)
                m_c.falha(SQL_HANDLE_STMT, m_cmd.h(), TipoErro::ValorRecusado);
        return contadas(linhas);
    }

  private:
    // The rows the database says the execution stored. A driver that counts each row of an array
    // apart (psqlODBC runs one INSERT a row) gives them one result at a time.
    std::size_t contadas(std::size_t linhas) {
        SQLLEN contadas = 0;
        m_c.confere(odbc().SQLRowCount(m_cmd.h(), &contadas), m_cmd);
        if (contadas < 0) return linhas;
        if (linhas > 1 && m_c.contaPorLinha()) {
            for (;;) {
                const SQLRETURN rc = m_c.chama(odbc().SQLMoreResults, m_cmd.h());
                if (rc == SQL_NO_DATA) break;
                m_c.confere(rc, m_cmd);
                SQLLEN mais = 0;
                m_c.confere(odbc().SQLRowCount(m_cmd.h(), &mais), m_cmd);
                if (mais > 0) contadas += mais;
            }
        }
        return std::size_t(contadas);
    }

    // Where a row's text for one column is: the cell's own bytes, or a place in m_convertidos.
    struct Pedaco {
        static constexpr std::size_t kNulo = std::size_t(-1);
        const ot::Unidade* celula = nullptr;
        std::size_t inicio = 0;
        std::size_t tamanho = kNulo;
    };

    const ConexaoOdbc& m_c;
    Comando m_cmd;
    std::vector<SQLSMALLINT> m_tipos;
    std::vector<Pedaco> m_pedacos;
    ot::Texto m_convertidos;
    std::vector<ot::Texto> m_dados;
    std::vector<std::vector<SQLLEN>> m_tamanhos;
    std::vector<SQLUSMALLINT> m_estados;
};

class TabelaOdbc final : public TabelaDriver {
  public:
    // `somenteBusca`: opened to search only (a dry run), so that a user who may only read can.
    TabelaOdbc(const ConexaoOdbc& c, const QString& tabela, std::span<const QString> colunas,
               std::span<const QString> colunasBusca, bool somenteBusca)
        : m_c(c),
          m_tabela(tabelaChamada(c, tabela)),
          m_catalogo(colunasDaTabela(c, m_tabela)),
          m_somenteBusca(somenteBusca) {
        static int serie = 0;
        m_serie = ++serie;
        // Before the INSERT is prepared: a view it cannot go through is told by what it is.
        confereOrigem();
        QStringList nomes;
        std::vector<SQLSMALLINT> tipos;
        for (const QString& nome : colunas) {
            const ColunaOdbc& col = colunaChamada(m_catalogo, nome, m_tabela);
            nomes << c.aspas(col.nome);
            tipos.push_back(col.tipo);
        }
        m_numeroColunas = std::size_t(nomes.size());
        // A server may check the privilege when the statement is prepared.
        if (!somenteBusca) {
            try {
                m_insercao = std::make_unique<Insercao>(
                    c,
                    sqlInsercao(c.aspas(m_tabela), nomes, [](int) { return QStringLiteral("?"); }),
                    tipos);
            } catch (const ErroBanco& e) {
                throw comPrivilegio(e);
            }
        }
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
        k.tipo = col.tipo;
        const Dialeto& d = m_c.dialeto();
        k.temporaria = QStringLiteral("%1qvx_chaves_%2_%3")
                           .arg(QLatin1String(d.prefixoTemporaria))
                           .arg(m_serie)
                           .arg(m_chaves.size());
        // The batch's values go into a temporary table whose value column is made from the key
        // column itself: the database then compares them in the column's own type and collation.
        // The next way is tried only when a way is not the database's (an engine it lacks): a
        // lock, a lost connection or a permission ends the opening at once.
        const QList<QStringList> formas =
            d.criaTemporaria(k.temporaria, m_c.aspas(col.nome), m_c.aspas(m_tabela));
        for (qsizetype f = 0; f < formas.size(); ++f) {
            try {
                m_c.executa(formas[f]);
                k.temporariaComIndice = f == 0 && formas.size() > 1;
                break;
            } catch (const ErroBanco& e) {
                if (e.tipo() == TipoErro::Permissao && d.faltaTemporaria)
                    throw e.comAcrescimo(d.faltaTemporaria(e.mensagem(), m_somenteBusca));
                if (f + 1 == formas.size() || e.tipo() != TipoErro::Outro) throw;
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
        if (d.buscaSemIndice && !k.porIndice && k.temporariaComIndice)
            k.sqlBusca = d.buscaSemIndice(k.temporaria, m_c.aspas(m_tabela), m_c.aspas(col.nome));
        if (d.planoDaBusca) k.sqlPlano = d.planoDaBusca(k.porIndice);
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
        m_emTransacao = true;
        m_escrita = escrita;
        try {
            m_c.executa(m_c.dialeto().comeca(escrita, m_c.aspas(m_tabela), resta));
            if (escrita && m_c.dialeto().bloqueio) bloqueia(espera);
        } catch (const ErroBanco& e) {
            desfaz();
            throw comPrivilegio(e);
        }
    }

    // The batch's write lock, where the database takes it apart: asked without waiting, again and
    // again until `espera` ends, so that no request of ours stands queued in front of the other
    // programs' reads, and a writer that waits gets in between two runs. A database that has no
    // such form (MySQL) refuses it otherwise than as a lock held: its waiting form is used from
    // then on.
    void bloqueia(QDeadlineTimer espera) {
        const Dialeto& d = m_c.dialeto();
        const QString tabela = m_c.aspas(m_tabela);
        auto pausa = std::chrono::milliseconds(5);
        while (!m_bloqueioQueEspera) {
            try {
                m_c.executa(d.bloqueio(tabela, true));
                return;
            } catch (const ErroBanco& e) {
                if (e.tipo() != TipoErro::Bloqueado) {
                    m_bloqueioQueEspera = true;
                    break;
                }
                if (espera.hasExpired()) throw;
            }
            std::this_thread::sleep_for(std::min<std::chrono::milliseconds>(
                pausa, std::chrono::milliseconds(std::max<qint64>(1, espera.remainingTime()))));
            pausa = std::min(pausa * 2, std::chrono::milliseconds(50));
        }
        m_c.executa(d.bloqueio(tabela, false));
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

    void marcaPonto() override { m_c.executa(QString::fromLatin1(m_c.dialeto().marcaPonto)); }

    void voltaAoPonto() override {
        esqueceCargas();
        m_c.executa(QString::fromLatin1(m_c.dialeto().voltaAoPonto));
    }

    std::vector<char> existem(std::size_t chave,
                              std::span<const std::string_view> valores) override {
        std::vector<char> achados(valores.size(), 0);
        if (valores.empty()) return achados;
        const Chave& k = carrega(chave, valores);
        if (!k.sqlPlano.isEmpty() && k.sqlPlano != m_planoAtual) {
            m_c.executa(k.sqlPlano);
            m_planoAtual = k.sqlPlano;
        }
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
        if (!m_insercao)
            throw erroDoMotor(TipoErro::SomenteLeitura, QStringLiteral("aberta só para busca"));
        const std::size_t contadas = m_insercao->insere(celulas);
        recusaValorMudado();
        return contadas;
    }

    bool buscaPorIndice(std::size_t chave) override { return m_chaves.at(chave).porIndice; }

    // A slice is one execution of the INSERT with arrays: a round trip and a savepoint for as many
    // rows as a slice may hold.
    std::size_t maiorFatia() const override { return kMaiorFatia; }
    bool igualPorBytes(std::size_t) const override { return false; }
    bool digitosPorBytes(std::size_t chave) const override {
        if (!m_c.dialeto().digitosPorBytes) return false;
        switch (m_chaves.at(chave).tipo) {
            case SQL_CHAR:
            case SQL_VARCHAR:
            case SQL_LONGVARCHAR:
            case SQL_WCHAR:
            case SQL_WVARCHAR:
            case SQL_WLONGVARCHAR:
                return true;
            default:
                return false;  // a number column holds "0123" and "123" equal
        }
    }
    bool contaOQueGuarda() const override { return m_contaOQueGuarda; }
    const Dialeto& dialeto() const override { return m_c.dialeto(); }
    bool outroGravou() override { return false; }

  private:
    // A permission the database refused, with what an administrator grants where the database's
    // row says it.
    ErroBanco comPrivilegio(const ErroBanco& e) const {
        if (e.tipo() != TipoErro::Permissao || !m_c.dialeto().faltaPrivilegio) return e;
        return e.comAcrescimo(m_c.dialeto().faltaPrivilegio(e.mensagem(), m_tabela));
    }

    // Whether an index of the table begins with the column: a search can then probe it.
    bool temIndice(const QString& nomeDaColuna) const {
        Comando cmd(m_c);
        ot::Texto tabela = ot::de(m_tabela);
        Catalogo catalogo(m_c.catalogo());
        m_c.confere(m_c.chama(odbc().SQLStatistics, cmd.h(), catalogo.sql(), catalogo.tamanho(),
                              nullptr, 0, ot::sql(tabela), SQL_NTS, SQL_INDEX_ALL, SQL_QUICK),
                    cmd);
        bool achou = false;
        while (m_c.chama(odbc().SQLFetch, cmd.h()) == SQL_SUCCESS) {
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
        SQLSMALLINT tipo = 0;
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
        Comando cmd(m_c);
        ot::Texto texto = ot::de(sql);
        m_c.confere(m_c.chama(odbc().SQLExecDirect, cmd.h(), ot::sql(texto), SQL_NTS), cmd);
        SQLSMALLINT colunas = 0;
        m_c.confere(m_c.chama(odbc().SQLNumResultCols, cmd.h(), &colunas), cmd);
        std::vector<std::vector<QByteArray>> linhas;
        for (;;) {
            const SQLRETURN rc = m_c.chama(odbc().SQLFetch, cmd.h());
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
        const Dialeto& d = m_c.dialeto();
        return m_c.primeiro(QString::fromLatin1(d.sqlGatilhos),
                            {d.gatilhosPeloNomeCitado ? m_c.aspas(m_tabela) : m_tabela}) != u"0";
    }

    // The first row of a query about a table (its schema and name), all its columns; nothing when
    // it has none.
    std::optional<QStringList> primeiraLinha(const char* sql, const NomeDeTabela& t) const {
        const std::unique_ptr<Cursor> cursor =
            rodaConsulta(m_c, QString::fromLatin1(sql), {Valor(t.esquema), Valor(t.nome)});
        if (!cursor->proxima()) return std::nullopt;
        return static_cast<const CursorOdbc&>(*cursor).textos();
    }

    // A table of another schema than the connection's, named with it.
    QString nomeParaMostrar(const NomeDeTabela& t) const {
        if (t.esquema.isEmpty() || t.esquema.compare(m_c.catalogo(), Qt::CaseInsensitive) == 0)
            return t.nome;
        return t.esquema + u'.' + t.nome;
    }

    // Where the rows go, read before anything is stored. A view is followed to the table whose
    // rows it shows, and refused where it may hide some of them: a search through it would not
    // see a registered employee, who would be stored again. What cannot be told (a definition the
    // user may not read, a table the user cannot see) is refused too.
    void confereOrigem() const {
        const Dialeto& d = m_c.dialeto();
        NomeDeTabela atual{QString(), m_tabela};
        // Views never read each other in a circle: a chain this long is a definition misread.
        constexpr int kMaisVistas = 16;
        for (int vistas = 0; vistas < kMaisVistas; ++vistas) {
            const std::optional<QStringList> vista =
                d.sqlVista ? primeiraLinha(d.sqlVista, atual) : std::nullopt;
            if (!vista) {
                recusaSemTransacao(atual, vistas > 0);
                return;
            }
            if (vista->value(0).isEmpty())
                throw erroVistaIlegivel(m_tabela, nomeParaMostrar(atual),
                                        QString::fromLatin1(d.privilegioDaVista));
            const std::optional<NomeDeTabela> lida = d.tabelaDaVista(*vista);
            if (!lida) throw erroVistaQueEsconde(m_tabela, nomeParaMostrar(atual));
            atual = *lida;
        }
        throw erroOrigemDesconhecida(m_tabela, nomeParaMostrar(atual));
    }

    // A table whose engine cannot roll back would keep half of a batch that failed: refused. The
    // table a view shows must be seen to be known; the employee table itself always is.
    void recusaSemTransacao(const NomeDeTabela& t, bool deUmaVista) const {
        const char* sql = m_c.dialeto().sqlMotor;
        if (!sql) return;
        const std::unique_ptr<Cursor> cursor =
            rodaConsulta(m_c, QString::fromLatin1(sql), {Valor(t.esquema), Valor(t.nome)});
        if (!cursor->proxima()) {
            if (deUmaVista) throw erroOrigemDesconhecida(m_tabela, nomeParaMostrar(t));
            return;
        }
        if (textoOuVazio(cursor->valor(QStringLiteral("desfaz"))) == u"YES") return;
        throw erroSemTransacao(m_tabela, deUmaVista ? nomeParaMostrar(t) : QString(),
                               textoOuVazio(cursor->valor(QStringLiteral("motor"))),
                               QString::fromLatin1(m_c.dialeto().converteMotor));
    }

    // A value the database changed to store it is refused as a value it refused, where its
    // driver does not tell the warning: the batch comes back to its point and stores the rows
    // before it again.
    void recusaValorMudado() const {
        const Dialeto& d = m_c.dialeto();
        if (!d.sqlAvisos) return;
        for (const auto& aviso : linhasDe(QString::fromLatin1(d.sqlAvisos)))
            if (aviso.size() >= 3 &&
                d.avisoMudouValor(QString::fromUtf8(aviso[0]), aviso[1].toInt()))
                throw erroDoMotor(TipoErro::ValorRecusado, QString::fromUtf8(aviso[2]),
                                  m_c.senhas());
    }

    void termina() noexcept {
        m_emTransacao = false;
        esqueceCargas();
        try {
            if (m_c.dialeto().depois) m_c.executa(m_c.dialeto().depois(m_escrita));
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
    QString m_planoAtual;  // the session's plan setting, as last set
    int m_serie = 0;
    bool m_contaOQueGuarda = true;
    bool m_emTransacao = false;
    bool m_escrita = false;
    bool m_bloqueioQueEspera = false;  // the database has no form of its lock that does not wait
    bool m_somenteBusca = false;
};

class BancoOdbc final : public Banco {
  public:
    BancoOdbc(const QString& conexao, bool somenteLeitura)
        : m_c(conexao), m_somenteLeitura(somenteLeitura) {}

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
        return std::make_unique<TabelaOdbc>(m_c, tabela, colunas, colunasBusca, m_somenteLeitura);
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
    bool m_somenteLeitura;
};

}  // namespace

std::unique_ptr<Banco> abreOdbc(const QString& conexao, bool somenteLeitura) {
    return std::make_unique<BancoOdbc>(conexao, somenteLeitura);
}

}  // namespace qvx
