// The only file of the program that names the PostgreSQL client library (libpq).
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "banco/biblioteca.h"
#include "banco/dialetos.h"
#include "banco/engine.h"
#include "banco/mensagens.h"
#include "banco/traducao.h"

namespace qvx {

namespace {

// libpq is loaded when a server is first named, not when the program starts: the SQLite path, the
// common one, then never maps it nor the libraries it brings (TLS, Kerberos, LDAP, SASL), which
// cost more than half of the batch program's start.
// clang-format off
#define QVX_FUNCOES_LIBPQ(X) X(PQclear) X(PQcmdStatus) X(PQcmdTuples) X(PQconnectdbParams) X(PQconninfoFree) X(PQconninfoParse) X(PQconsumeInput) X(PQdb) X(PQerrorMessage) X(PQfinish) X(PQflush) X(PQfname) X(PQfreemem) X(PQftype) X(PQgetResult) X(PQgetisnull) X(PQgetlength) X(PQgetvalue) X(PQisBusy) X(PQnfields) X(PQntuples) X(PQpass) X(PQputCopyData) X(PQputCopyEnd) X(PQresultErrorField) X(PQresultStatus) X(PQsendQuery) X(PQsendQueryParams) X(PQsetErrorVerbosity) X(PQsetNoticeProcessor) X(PQsetnonblocking) X(PQsocket) X(PQstatus) X(PQtransactionStatus)
// clang-format on

QVX_BIBLIOTECA(LibPQ, pq, QVX_FUNCOES_LIBPQ, "libpq.so.5",
               "A biblioteca de acesso ao PostgreSQL (libpq5) não pôde ser carregada (%1). Instale "
               "o pacote libpq5.")

}  // namespace

namespace {

// Type identifiers fixed by the server's own catalog.
enum : Oid {
    kOidBool = 16,
    kOidInt8 = 20,
    kOidInt2 = 21,
    kOidInt4 = 23,
    kOidOid = 26,
    kOidFloat4 = 700,
    kOidFloat8 = 701,
    kOidNumeric = 1700,
};

QString aspas(const QString& identificador) {
    QString s = identificador;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

struct LiberaResultado {
    void operator()(PGresult* r) const { pq().PQclear(r); }
};
using Resultado = std::unique_ptr<PGresult, LiberaResultado>;

struct FechaConexao {
    void operator()(PGconn* c) const { pq().PQfinish(c); }
};

// The password part of a connection URI (user info or the "password" parameter), so that it can be
// masked wherever a text might carry it.
QStringList senhasDoEndereco(const QString& uri) {
    QStringList senhas;
    const QUrl url(uri);
    if (!url.password().isEmpty()) senhas << url.password() << url.password(QUrl::FullyEncoded);
    const QUrlQuery q(url);
    for (const auto& [chave, valor] : q.queryItems(QUrl::FullyDecoded))
        if (chave == u"password" && !valor.isEmpty()) senhas << valor;
    for (const auto& [chave, valor] : q.queryItems(QUrl::FullyEncoded))
        if (chave == u"password" && !valor.isEmpty()) senhas << valor;
    return senhas;
}

// libpq's texts end with a line break and may span lines: one line, without the password, and
// without the value a type refused (the server quotes it at the end: a CPF, a name).
QString umaLinha(const char* texto, const QStringList& senhas) {
    static const QRegularExpression valorNoFim(QStringLiteral(":\\s*\"[^\"]*\"\\s*$"));
    QString t = QString::fromUtf8(texto ? texto : "");
    t.remove(valorNoFim);
    return semSegredos(t, senhas);
}

// A PostgreSQL array literal of texts, for binding a whole batch as one parameter.
void poeNoArray(std::string& destino, std::string_view bytes) {
    destino += destino.empty() ? "{\"" : ",\"";
    for (char c : bytes) {
        if (c == '"' || c == '\\') destino += '\\';
        destino += c;
    }
    destino += '"';
}

// One connection to the server, with the texts of its errors.
class Conexao final {
  public:
    explicit Conexao(const QString& uri) : m_senhas(senhasDoEndereco(uri)) {
        const QByteArray utf8 = uri.toUtf8();
        char* erro = nullptr;
        PQconninfoOption* opcoes = pq().PQconninfoParse(utf8.constData(), &erro);
        if (!opcoes) {
            const QString motivo = umaLinha(erro, m_senhas);
            pq().PQfreemem(erro);
            throw ErroBanco(
                QStringLiteral("O endereço do servidor PostgreSQL é inválido (%1).").arg(motivo));
        }
        // The address's own settings, then what the program needs whatever the address says (its
        // texts in UTF-8) and what it only suggests (a time limit to connect, its name in the
        // server's list of sessions, how long a silent connection is kept).
        std::vector<std::pair<QByteArray, QByteArray>> pares;
        // A connection whose peer stops answering (a network gone silent) is given up by TCP
        // keepalives and a limit on unacknowledged data, unless the address sets its own.
        const std::pair<QByteArray, QByteArray> sugeridos[] = {
            {"connect_timeout", "10"},
            {"application_name", "importador-quorvix"},
            {"keepalives", "1"},
            {"keepalives_idle", "10"},
            {"keepalives_interval", "5"},
            {"keepalives_count", "3"},
            {"tcp_user_timeout", QByteArray::number(kSilencioMaximoMs)},
        };
        QSet<QByteArray> dados;
        for (PQconninfoOption* o = opcoes; o->keyword; ++o) {
            if (!o->val) continue;
            const QByteArray chave(o->keyword);
            if (chave == "client_encoding") continue;
            dados.insert(chave);
            pares.emplace_back(chave, QByteArray(o->val));
        }
        pq().PQconninfoFree(opcoes);
        pares.emplace_back("client_encoding", "UTF8");
        for (const auto& [chave, valor] : sugeridos)
            if (!dados.contains(chave)) pares.emplace_back(chave, valor);
        std::vector<const char*> chaves, valores;
        for (const auto& [c, v] : pares) {
            chaves.push_back(c.constData());
            valores.push_back(v.constData());
        }
        chaves.push_back(nullptr);
        valores.push_back(nullptr);
        m_conn.reset(pq().PQconnectdbParams(chaves.data(), valores.data(), 0));
        if (!m_conn) throw ErroBanco(QStringLiteral("Memória insuficiente para conectar."));
        if (const char* senha = pq().PQpass(conn()); senha && *senha)
            m_senhas << QString::fromUtf8(senha);
        if (pq().PQstatus(conn()) != CONNECTION_OK) {
            const QString texto = umaLinha(pq().PQerrorMessage(conn()), m_senhas);
            const QString banco = QString::fromUtf8(pq().PQdb(conn()));
            QString frase;
            if (texto.contains(u"password authentication failed") ||
                texto.contains(u"no password supplied"))
                frase = QStringLiteral("O servidor PostgreSQL recusou o usuário ou a senha.");
            else if (texto.contains(u"database \"") && texto.contains(u"does not exist"))
                frase = QStringLiteral("O banco de dados %1 não existe no servidor PostgreSQL.")
                            .arg(banco);
            else
                frase = QStringLiteral("Não foi possível conectar ao servidor PostgreSQL.");
            throw ErroBanco(frase, texto, TipoErro::Outro);
        }
        // An error's text without its detail and context lines: those quote rows (a COPY's line,
        // with a name, a PIS and a CPF), and the operator's notice and the report must not.
        pq().PQsetErrorVerbosity(conn(), PQERRORS_TERSE);
        // The server's notices are not the operator's business; libpq would print them.
        pq().PQsetNoticeProcessor(
            conn(), [](void*, const char*) {}, nullptr);
        // Nothing is set for the session: every batch and every reading query sets what it relies
        // on inside its own transaction.
        // Without blocking, so that every wait for the server has an end of the program's own.
        if (pq().PQsetnonblocking(conn(), 1) != 0)
            throw ErroBanco(
                QStringLiteral("Não foi possível preparar a conexão com o servidor "
                               "PostgreSQL."));
    }

    PGconn* conn() const { return m_conn.get(); }

    [[noreturn]] void falha(const PGresult* r) const {
        const char* estado = r ? pq().PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* primaria = r ? pq().PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        // A connection libpq gave up, or an error the server did not send (no SQLSTATE, libpq's
        // own), is the server gone: a lost connection.
        const bool perdida = !estado || pq().PQstatus(conn()) == CONNECTION_BAD;
        const QString texto =
            umaLinha(primaria && !perdida ? primaria : pq().PQerrorMessage(conn()), m_senhas);
        TipoErro tipo =
            perdida ? TipoErro::ConexaoPerdida : tipoDoEstado(QString::fromLatin1(estado));
        // Both a statement timeout and an administrator's cancel are 57014; only the text differs.
        if (tipo == TipoErro::Cancelado && texto.contains(u"timeout"))
            tipo = TipoErro::TempoEsgotado;
        throw erroDoMotor(tipo, texto);
    }

    // Fails unless the result is one of those expected.
    Resultado confere(Resultado r, ExecStatusType esperado) const {
        const ExecStatusType s = r ? pq().PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (s != esperado && !(esperado == PGRES_TUPLES_OK && s == PGRES_COMMAND_OK))
            falha(r.get());
        return r;
    }

    Resultado executa(const QString& sql) const {
        return confere(pede(sql.toUtf8().constData()), PGRES_COMMAND_OK);
    }

    // Parameters go as text of no declared type: the server takes each as the type its place asks
    // for, as it would a literal.
    Resultado consulta(const QString& sql, const std::vector<QByteArray>& textos,
                       const std::vector<bool>& nulos) const {
        // Without parameters, the text may hold several statements (a schema, say).
        if (textos.empty()) return confere(pede(sql.toUtf8().constData()), PGRES_TUPLES_OK);
        std::vector<const char*> valores(textos.size());
        for (std::size_t i = 0; i < textos.size(); ++i)
            valores[i] = nulos[i] ? nullptr : textos[i].constData();
        if (m_caida) return confere(Resultado(), PGRES_TUPLES_OK);
        const QDeadlineTimer prazo(kRespostaMaximaMs);
        const bool enviada =
            envia(pq().PQsendQueryParams(conn(), sql.toUtf8().constData(), int(valores.size()),
                                         nullptr, valores.data(), nullptr, nullptr, 0),
                  prazo);
        return confere(enviada ? resultado(prazo) : Resultado(), PGRES_TUPLES_OK);
    }

    // A statement (or several), answered as PQexec answers it: its last result, or the one that
    // opens a COPY. Null when it could not be sent (the connection is gone).
    Resultado pede(const char* sql,
                   QDeadlineTimer prazo = QDeadlineTimer(kRespostaMaximaMs)) const {
        if (!manda(sql, prazo)) return nullptr;
        return resultado(prazo);
    }

    // A statement sent, its answer left to resultado; false when it could not be sent.
    bool manda(const char* sql, const QDeadlineTimer& prazo) const {
        return !m_caida && envia(pq().PQsendQuery(conn(), sql), prazo);
    }

    // Part of a COPY's data, handed to libpq, which sends it as its buffer fills; false when the
    // connection failed.
    bool copia(std::string_view dados, const QDeadlineTimer& prazo) const {
        int k = 0;
        while ((k = pq().PQputCopyData(conn(), dados.data(), int(dados.size()))) == 0)
            espera(POLLOUT, prazo);
        return k > 0;
    }

    // The end of a COPY's data, sent with whatever of it is still in libpq's buffer.
    bool terminaCopia(const QDeadlineTimer& prazo) const {
        int k = 0;
        while ((k = pq().PQputCopyEnd(conn(), nullptr)) == 0) espera(POLLOUT, prazo);
        return k > 0 && envia(1, prazo);
    }

    // The results of what was sent, up to the last (or a COPY's start), waiting until `prazo`.
    Resultado resultado(const QDeadlineTimer& prazo) const {
        Resultado ultimo;
        for (;;) {
            while (pq().PQisBusy(conn()) && !m_caida) {
                espera(POLLIN, prazo);
                if (!pq().PQconsumeInput(conn())) break;
            }
            PGresult* r = pq().PQgetResult(conn());
            if (!r) break;
            ultimo.reset(r);
            const ExecStatusType s = pq().PQresultStatus(r);
            if (s == PGRES_COPY_IN || s == PGRES_COPY_OUT || s == PGRES_COPY_BOTH ||
                pq().PQstatus(conn()) == CONNECTION_BAD)
                break;
        }
        return ultimo;
    }

    Resultado consulta(const QString& sql, std::initializer_list<QByteArray> parametros) const {
        return consulta(sql, std::vector<QByteArray>(parametros),
                        std::vector<bool>(parametros.size(), false));
    }

    const QStringList& senhas() const { return m_senhas; }

  private:
    // What was queued, sent (`enfileirado`: libpq's answer to queueing it), waiting until `prazo`.
    bool envia(int enfileirado, const QDeadlineTimer& prazo) const {
        if (!enfileirado) return false;
        for (;;) {
            const int f = pq().PQflush(conn());
            if (f <= 0) return f == 0;
            // The server may be sending while it is sent to: what it sends is read meanwhile.
            if (espera(POLLOUT | POLLIN, prazo) & POLLIN) pq().PQconsumeInput(conn());
        }
    }

    // Waits for the socket until `prazo`. A server that stops answering while the connection stays
    // up (a network that drops what it carries, a proxy that stalls, a standby that never
    // confirms a commit) would otherwise keep the program waiting with no end: the connection is
    // then closed, as lost.
    short espera(short eventos, const QDeadlineTimer& prazo) const {
        pollfd p{pq().PQsocket(conn()), eventos, 0};
        for (;;) {
            const qint64 resta = prazo.remainingTime();
            if (resta == 0) semResposta();
            p.revents = 0;
            const int n = ::poll(&p, 1, int(std::min<qint64>(resta, INT_MAX)));
            if (n > 0) return p.revents;
            // A signal only interrupts the wait; anything else libpq will find and tell.
            if (n < 0 && errno != EINTR) return eventos;
        }
    }

    [[noreturn]] void semResposta() const {
        m_caida = true;
        // libpq finds the socket closed and fails every later call at once.
        ::shutdown(pq().PQsocket(conn()), SHUT_RDWR);
        throw erroDoMotor(TipoErro::ConexaoPerdida,
                          QStringLiteral("o servidor PostgreSQL não respondeu em %1 segundos")
                              .arg(kRespostaMaximaMs / 1000));
    }

    QStringList m_senhas;
    std::unique_ptr<PGconn, FechaConexao> m_conn;
    mutable bool m_caida = false;
};

// A transaction of the program, begun with what it relies on (the database's row).
QString comecaTransacao(bool escrita, const QString& tabela, qint64 esperaMs) {
    return dialetoPostgres().comeca(escrita, tabela, esperaMs).join(QStringLiteral("; "));
}

QString textoDe(const PGresult* r, int linha, int coluna) {
    return QString::fromUtf8(pq().PQgetvalue(r, linha, coluna), pq().PQgetlength(r, linha, coluna));
}

Valor valorDe(const PGresult* r, int linha, int coluna) {
    if (pq().PQgetisnull(r, linha, coluna)) return Nulo{};
    const char* p = pq().PQgetvalue(r, linha, coluna);
    switch (pq().PQftype(r, coluna)) {
        case kOidBool:
            return std::int64_t{*p == 't' ? 1 : 0};
        case kOidInt2:
        case kOidInt4:
        case kOidInt8:
        case kOidOid:
            return static_cast<std::int64_t>(std::strtoll(p, nullptr, 10));
        case kOidFloat4:
        case kOidFloat8:
            return QByteArray(p).toDouble();
        case kOidNumeric: {
            bool ok = false;
            const QByteArray t(p);
            if (!t.contains('.') && !t.contains('e') && !t.contains('N') && !t.contains('I')) {
                const qlonglong n = t.toLongLong(&ok);
                if (ok) return static_cast<std::int64_t>(n);
            }
            const double d = t.toDouble(&ok);
            if (ok) return d;
            return textoDe(r, linha, coluna);
        }
        default:
            return textoDe(r, linha, coluna);
    }
}

class CursorPostgres final : public Cursor {
  public:
    explicit CursorPostgres(Resultado r) : m_r(std::move(r)) {
        for (int i = 0; i < pq().PQnfields(m_r.get()); ++i) {
            const QString nome = QString::fromUtf8(pq().PQfname(m_r.get(), i)).toCaseFolded();
            if (!m_colunas.contains(nome)) m_colunas.insert(nome, i);
        }
    }

    bool proxima() override { return ++m_linha < pq().PQntuples(m_r.get()); }

    Valor valor(const QString& coluna) const override {
        const auto it = m_colunas.constFind(coluna.toCaseFolded());
        if (it == m_colunas.cend()) throw erroColunaInexistente(coluna);
        if (m_linha < 0 || m_linha >= pq().PQntuples(m_r.get())) throw erroSemLinhaAtual();
        return valorDe(m_r.get(), m_linha, *it);
    }

  private:
    Resultado m_r;
    QHash<QString, int> m_colunas;
    int m_linha = -1;
};

// A table found in the catalog without regard to letter case. Two visible tables whose names differ
// only in case are refused: the program's names carry no case, so either could be meant.
struct TabelaCatalogo {
    QByteArray oid;
    QString esquema;   // its schema's name
    QString nome;      // as the catalog spells it
    QString completo;  // schema and name, quoted
    bool aceitaCopia = true;
    // No trigger or rule may drop, move or delete a row once the server counted it stored.
    bool contaOQueGuarda = true;
};

Numerico numericoDe(QString tipoBase) {
    // quote_ident quotes a type whose name is a keyword ("numeric").
    tipoBase.remove(u'"');
    if (tipoBase == u"pg_catalog.int2" || tipoBase == u"pg_catalog.int4" ||
        tipoBase == u"pg_catalog.int8")
        return Numerico::Inteiro;
    if (tipoBase == u"pg_catalog.numeric" || tipoBase == u"pg_catalog.float4" ||
        tipoBase == u"pg_catalog.float8")
        return Numerico::Decimal;
    return Numerico::Nao;
}

struct ColunaCatalogo {
    QString nome;
    int numero = 0;
    // The base type's qualified name, to convert a text to it with no length limit: a cast to
    // "character" would cut a text to one letter, where "pg_catalog"."bpchar" keeps it whole.
    QString tipoBase;
    Numerico numerico = Numerico::Nao;
    // The column's collation, qualified and quoted; empty for a type that has none.
    QString colacao;
    // Two values are equal in the column exactly when their bytes are: a text type (not the
    // blank-padded one, whose trailing spaces do not count) under a deterministic collation.
    bool igualPorBytes = false;
};

TabelaCatalogo achaTabela(const Conexao& c, const QString& tabela) {
    // COPY ignores rules, and a view or foreign table takes no COPY: those get plain INSERTs.
    const Resultado r = c.consulta(
        QStringLiteral(
            "SELECT c.oid, n.nspname, c.relname, c.relkind IN ('r', 'p') AND NOT c.relhasrules, "
            "c.relkind IN ('r', 'p') "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'f') AND pg_table_is_visible(c.oid) "
            "AND lower(c.relname) = lower($1) ORDER BY c.relname LIMIT 2"),
        {tabela.toUtf8()});
    if (pq().PQntuples(r.get()) == 0) throw erroTabelaInexistente(tabela);
    if (pq().PQntuples(r.get()) > 1)
        throw erroNomeAmbiguo(textoDe(r.get(), 0, 2), textoDe(r.get(), 1, 2));
    TabelaCatalogo t;
    t.oid = QByteArray(pq().PQgetvalue(r.get(), 0, 0));
    t.esquema = textoDe(r.get(), 0, 1);
    t.nome = textoDe(r.get(), 0, 2);
    t.completo = aspas(t.esquema) + u'.' + aspas(t.nome);
    t.aceitaCopia = *pq().PQgetvalue(r.get(), 0, 3) == 't';
    // A view or a foreign table may do anything with a row; a table, what its triggers and rules
    // (its partitions' too) do.
    t.contaOQueGuarda = *pq().PQgetvalue(r.get(), 0, 4) == 't';
    if (t.contaOQueGuarda) {
        const Resultado g = c.consulta(
            QString::fromLatin1(dialetoPostgres().sqlGatilhos).replace(u'?', QStringLiteral("$1")),
            {t.completo.toUtf8()});
        t.contaOQueGuarda = textoDe(g.get(), 0, 0) == u"0";
    }
    return t;
}

std::vector<ColunaCatalogo> colunasDe(const Conexao& c, const TabelaCatalogo& t) {
    const Resultado r = c.consulta(
        QStringLiteral(
            "SELECT a.attname, a.attnum, "
            "quote_ident(bn.nspname) || '.' || quote_ident(b.typname), "
            "CASE WHEN co.oid IS NOT NULL "
            "THEN quote_ident(cn.nspname) || '.' || quote_ident(co.collname) END, "
            "b.oid IN ('pg_catalog.text'::regtype, 'pg_catalog.varchar'::regtype) "
            "AND coalesce(co.collisdeterministic, false) "
            "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "JOIN pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
            "JOIN pg_namespace bn ON bn.oid = b.typnamespace "
            "LEFT JOIN pg_collation co ON co.oid = a.attcollation "
            "LEFT JOIN pg_namespace cn ON cn.oid = co.collnamespace "
            "WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {t.oid});
    std::vector<ColunaCatalogo> colunas;
    for (int i = 0; i < pq().PQntuples(r.get()); ++i) {
        ColunaCatalogo col;
        col.nome = textoDe(r.get(), i, 0);
        col.numero = std::atoi(pq().PQgetvalue(r.get(), i, 1));
        col.tipoBase = textoDe(r.get(), i, 2);
        col.numerico = numericoDe(col.tipoBase);
        if (!pq().PQgetisnull(r.get(), i, 3)) col.colacao = textoDe(r.get(), i, 3);
        col.igualPorBytes = *pq().PQgetvalue(r.get(), i, 4) == 't';
        colunas.push_back(col);
    }
    return colunas;
}

// The column named `nome` without regard to case; two of them differing only in case are refused.
const ColunaCatalogo& colunaChamada(const std::vector<ColunaCatalogo>& colunas, const QString& nome,
                                    const TabelaCatalogo& t) {
    const ColunaCatalogo* achada = chamado(
        std::span(colunas), nome, [](const ColunaCatalogo& c) { return c.nome; }, t.nome);
    if (!achada) throw erroColunaNaTabela(nome, t.nome);
    return *achada;
}

// A COPY's rows go to libpq this many at a time.
constexpr std::size_t kLinhasPorPedaco = 64;

// A cell in COPY's text format, appended to `destino`.
void poeNaCopia(std::string& destino, const Celula& c, Numerico numerico) {
    if (numerico != Numerico::Nao)
        if (const std::optional<std::string> numero = convertida(c, numerico)) {
            destino += *numero;
            return;
        }
    if (c.tipo == Celula::Tipo::Nulo) {
        destino += "\\N";
        return;
    }
    if (poeNumero(destino, c)) return;
    // Runs of plain bytes go whole; only COPY's four special bytes are escaped.
    const std::string_view t = c.texto;
    std::size_t inicio = 0;
    for (std::size_t k = 0; k < t.size(); ++k) {
        const char ch = t[k];
        if (ch != '\\' && ch != '\t' && ch != '\n' && ch != '\r') continue;
        destino.append(t.substr(inicio, k - inicio));
        destino += '\\';
        destino += ch == '\t' ? 't' : ch == '\n' ? 'n' : ch == '\r' ? 'r' : '\\';
        inicio = k + 1;
    }
    destino.append(t.substr(inicio));
}

// The value's text for a parameter (Null apart).
QByteArray textoParametro(const Valor& v) {
    if (const auto* s = std::get_if<QString>(&v)) return s->toUtf8();
    if (const auto* n = std::get_if<std::int64_t>(&v)) return QByteArray::number(qlonglong(*n));
    if (const auto* d = std::get_if<double>(&v)) return QByteArray::number(*d, 'g', 17);
    return {};
}

QByteArray textoParametro(const Celula& c, Numerico numerico) {
    if (const std::optional<std::string> numero = convertida(c, numerico))
        return QByteArray::fromStdString(*numero);
    switch (c.tipo) {
        case Celula::Tipo::Texto:
            return QByteArray(c.texto.data(), qsizetype(c.texto.size()));
        case Celula::Tipo::Inteiro:
            return QByteArray::number(qlonglong(c.inteiro));
        case Celula::Tipo::Real:
            return QByteArray::number(c.real, 'g', 17);
        case Celula::Tipo::Nulo:
            break;
    }
    return {};
}

// A batch's values as one array parameter.
QByteArray arrayDe(std::span<const std::string_view> valores, std::string& buffer) {
    buffer.clear();
    for (std::string_view v : valores) poeNoArray(buffer, v);
    buffer += buffer.empty() ? "{}" : "}";
    return QByteArray::fromStdString(buffer);
}

class TabelaPostgres final : public TabelaDriver {
  public:
    TabelaPostgres(Conexao& c, const QString& tabela, std::span<const QString> colunas,
                   std::span<const QString> colunasBusca)
        : m_c(c), m_tabela(achaTabela(c, tabela)) {
        confereOrigem();
        recusaSegurancaPorLinha();
        m_catalogo = colunasDe(c, m_tabela);
        QStringList nomes;
        for (const QString& nome : colunas) {
            const ColunaCatalogo& coluna = colunaChamada(m_catalogo, nome, m_tabela);
            nomes << aspas(coluna.nome);
            m_numericos.push_back(coluna.numerico);
        }
        m_numeroColunas = std::size_t(nomes.size());
        m_sqlCopia =
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_tabela.completo, nomes.join(u','));
        m_sqlInsercao = sqlInsercao(m_tabela.completo, nomes,
                                    [](int n) { return QStringLiteral("$%1").arg(n); });
        for (const QString& nome : colunasBusca) chave(nome);
    }

    ~TabelaPostgres() override { desfaz(); }

    // Storing needs SELECT and INSERT on the table, and the batch's lock (SHARE ROW EXCLUSIVE) one
    // of UPDATE, DELETE or TRUNCATE: what the role lacks is told by name before the first batch,
    // rather than as the server's refusal of a lock.
    void conferePrivilegios() {
        const Resultado r = m_c.consulta(
            QStringLiteral("SELECT concat_ws(', ', "
                           "CASE WHEN NOT has_table_privilege($1::regclass, 'SELECT') "
                           "THEN 'SELECT' END, "
                           "CASE WHEN NOT has_table_privilege($1::regclass, 'INSERT') "
                           "THEN 'INSERT' END, "
                           "CASE WHEN NOT has_table_privilege($1::regclass, 'UPDATE, DELETE, "
                           "TRUNCATE') THEN 'UPDATE' END), current_user"),
            {m_tabela.completo.toUtf8()});
        const QString faltam = textoDe(r.get(), 0, 0);
        if (faltam.isEmpty()) {
            m_privilegiosConferidos = true;
            return;
        }
        throw ErroBanco(
            QStringLiteral("O usuário %1 não tem na tabela %2 o privilégio %3. Importar exige "
                           "SELECT, INSERT e UPDATE (o UPDATE pelo bloqueio que impede outro "
                           "programa de gravar os mesmos funcionários durante um lote); o "
                           "administrador pode conceder: GRANT SELECT, INSERT, UPDATE ON %2 TO %1.")
                .arg(textoDe(r.get(), 0, 1), m_tabela.completo, faltam),
            TipoErro::Permissao);
    }

    // A search that cannot see every employee cannot keep one from being stored twice: a table
    // under row security for this role is refused before anything is read or stored.
    void recusaSegurancaPorLinha() {
        const Resultado r =
            m_c.consulta(QStringLiteral("SELECT row_security_active($1::regclass), current_user"),
                         {m_tabela.completo.toUtf8()});
        if (textoDe(r.get(), 0, 0) != u"t") return;
        throw ErroBanco(
            QStringLiteral(
                "A tabela %1 tem segurança por linha (row level security) para o "
                "usuário %2: o programa não vê todos os funcionários e não pode garantir "
                "que nenhum seja gravado duas vezes. O administrador pode dar ao usuário "
                "o atributo BYPASSRLS ou importar com outro usuário.")
                .arg(m_tabela.completo, textoDe(r.get(), 0, 1)),
            TipoErro::Permissao);
    }

    // A view is followed to the table whose rows it shows, and refused where it may hide some of
    // them: a search through it would not see a registered employee, who would be stored again.
    void confereOrigem() {
        const Dialeto& d = dialetoPostgres();
        QString sql = QString::fromLatin1(d.sqlVista);
        for (int n = 1, i = 0; (i = int(sql.indexOf(u'?', i))) >= 0; ++n)
            sql.replace(i, 1, QStringLiteral("$%1").arg(n));
        NomeDeTabela atual{m_tabela.esquema, m_tabela.nome};
        // Views never read each other in a circle: a chain this long is a definition misread.
        constexpr int kMaisVistas = 16;
        for (int vistas = 0; vistas < kMaisVistas; ++vistas) {
            const Resultado r = m_c.consulta(sql, {atual.esquema.toUtf8(), atual.nome.toUtf8()});
            if (pq().PQntuples(r.get()) == 0) return;
            QStringList linha;
            for (int j = 0; j < pq().PQnfields(r.get()); ++j) linha << textoDe(r.get(), 0, j);
            const QString nome =
                atual.esquema == m_tabela.esquema ? atual.nome : atual.esquema + u'.' + atual.nome;
            const std::optional<NomeDeTabela> lida = d.tabelaDaVista(linha);
            if (!lida) throw erroVistaQueEsconde(m_tabela.nome, nome);
            atual = *lida;
        }
        throw erroOrigemDesconhecida(m_tabela.nome, atual.nome);
    }

    std::size_t chave(const QString& coluna) override {
        for (std::size_t i = 0; i < m_chaves.size(); ++i)
            if (m_chaves[i].pedida == coluna) return i;
        const ColunaCatalogo& col = colunaChamada(m_catalogo, coluna, m_tabela);
        Chave& k = m_chaves.emplace_back();
        k.pedida = coluna;
        k.numero = col.numero;
        k.igualPorBytes = col.igualPorBytes;
        // The type's and collation's names come from the server's catalog, quoted by the server.
        const QString valor = QStringLiteral("u.v::%1").arg(col.tipoBase);
        const QString comparado = col.colacao.isEmpty()
                                      ? valor
                                      : QStringLiteral("(%1 COLLATE %2)").arg(valor, col.colacao);
        k.sqlBusca = QStringLiteral(
                         "SELECT u.i FROM unnest($1::text[]) WITH ORDINALITY AS u(v, i) "
                         "WHERE EXISTS (SELECT 1 FROM %1 t WHERE t.%2 = %3)")
                         .arg(m_tabela.completo, aspas(col.nome), valor);
        // Grouped as the column groups: its type, and its collation, deterministic or not.
        k.sqlClasses = QStringLiteral(
                           "SELECT u.i, min(u.i) OVER (PARTITION BY %1) "
                           "FROM unnest($1::text[]) WITH ORDINALITY AS u(v, i)")
                           .arg(comparado);
        return m_chaves.size() - 1;
    }

    void comeca(bool escrita, QDeadlineTimer espera) override {
        if (m_emTransacao) return;
        if (escrita && !m_privilegiosConferidos) conferePrivilegios();
        // SHARE ROW EXCLUSIVE lets everyone read, and lets no one else add, change or remove rows
        // (another run takes the same lock) until the batch commits. A dry run stores nothing and
        // takes no lock, but waits for another program's no longer than a batch would.
        const qint64 resta = espera.remainingTime();
        const QString sql =
            comecaTransacao(escrita, m_tabela.completo, resta < 0 ? 0 : std::max<qint64>(1, resta));
        m_emTransacao = true;
        m_pontoPendente = false;
        m_pontoFeito = false;
        try {
            m_c.executa(sql);
        } catch (...) {
            desfaz();
            throw;
        }
    }

    void confirma(QDeadlineTimer) override {
        if (!m_emTransacao) return;
        Resultado r = m_c.pede("COMMIT");
        const bool ok = r && pq().PQresultStatus(r.get()) == PGRES_COMMAND_OK &&
                        std::string_view(pq().PQcmdStatus(r.get())) == "COMMIT";
        if (ok) {
            m_emTransacao = false;
            return;
        }
        // Whatever the answer, the transaction is over; a connection that broke on the way is left
        // to be made again.
        desfaz();
        if (r && pq().PQresultStatus(r.get()) == PGRES_COMMAND_OK)
            throw ErroBanco(QStringLiteral(
                "O servidor desfez o lote depois de um erro; nada dele foi gravado."));
        m_c.falha(r.get());
    }

    void desfaz() noexcept override {
        if (!m_emTransacao) return;
        // Nothing to tell when it fails: a transaction the server cannot roll back is gone anyway.
        try {
            if (pq().PQtransactionStatus(m_c.conn()) != PQTRANS_IDLE) m_c.pede("ROLLBACK");
        } catch (const ErroBanco&) {
            // A server that did not answer: the connection is closed, and the transaction with it.
        }
        m_emTransacao = false;
    }

    // The point is made with the next statement, in the same round trip.
    void marcaPonto() override { m_pontoPendente = true; }

    void voltaAoPonto() override {
        if (m_pontoPendente || !m_pontoFeito) return;  // nothing was sent since
        m_c.executa(QString::fromLatin1(dialetoPostgres().voltaAoPonto));
    }

    std::vector<char> existem(std::size_t chave,
                              std::span<const std::string_view> valores) override {
        const Chave& k = m_chaves.at(chave);
        std::vector<char> achados(valores.size(), 0);
        if (valores.empty()) return achados;
        // One round trip for the whole batch, compared by the server in the column's own type and
        // collation, through its index where there is one. A text the type cannot take makes the
        // search fail, as its row would.
        const Resultado r = m_c.consulta(k.sqlBusca, {arrayDe(valores, m_array)});
        for (int i = 0; i < pq().PQntuples(r.get()); ++i) {
            const long long j = std::strtoll(pq().PQgetvalue(r.get(), i, 0), nullptr, 10);
            if (j >= 1 && std::size_t(j) <= valores.size()) achados[std::size_t(j) - 1] = 1;
        }
        return achados;
    }

    std::vector<std::uint32_t> classes(std::size_t chave,
                                       std::span<const std::string_view> valores) override {
        const Chave& k = m_chaves.at(chave);
        std::vector<std::uint32_t> primeiro(valores.size(), 0);
        const Resultado r = m_c.consulta(k.sqlClasses, {arrayDe(valores, m_array)});
        for (int i = 0; i < pq().PQntuples(r.get()); ++i) {
            const long long j = std::strtoll(pq().PQgetvalue(r.get(), i, 0), nullptr, 10);
            const long long p = std::strtoll(pq().PQgetvalue(r.get(), i, 1), nullptr, 10);
            if (j >= 1 && std::size_t(j) <= valores.size() && p >= 1)
                primeiro[std::size_t(j) - 1] = std::uint32_t(p - 1);
        }
        return primeiro;
    }

    std::size_t insere(std::span<const Celula> celulas) override {
        const std::size_t n = m_numeroColunas;
        const std::size_t total = celulas.size() / n;
        if (total == 0) return 0;
        if (!m_tabela.aceitaCopia) {
            if (m_pontoPendente) m_c.executa(ponto());
            return umaAUma(celulas, total);
        }
        const QString sql =
            m_pontoPendente ? ponto() + QStringLiteral("; ") + m_sqlCopia : m_sqlCopia;
        return porCopia(sql, celulas, total);
    }

    // A COPY is a round trip and a savepoint: it carries as many rows as a slice may hold.
    std::size_t maiorFatia() const override { return kMaiorFatia; }
    // Another program's commits do not change how a batch is answered, and the server queues the
    // programs waiting for the table's lock: the one waiting gets it at the commit.
    bool outroGravou() override { return false; }
    // The server's rule for its text types under a deterministic collation.
    bool igualPorBytes(std::size_t chave) const override {
        return m_chaves.at(chave).igualPorBytes;
    }
    const Dialeto& dialeto() const override { return dialetoPostgres(); }
    bool contaOQueGuarda() const override { return m_tabela.contaOQueGuarda; }

    bool buscaPorIndice(std::size_t chave) override {
        const Chave& k = m_chaves.at(chave);
        const Resultado r = m_c.consulta(
            QStringLiteral(
                "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                "AND a.attnum = i.indkey[0] "
                "WHERE i.indrelid = $1 AND i.indkey[0] = $2 AND i.indisvalid "
                "AND i.indpred IS NULL AND i.indcollation[0] = a.attcollation"),
            {m_tabela.oid, QByteArray::number(k.numero)});
        return pq().PQntuples(r.get()) > 0;
    }

  private:
    // The whole COPY, data and answer, under one limit. The statement goes first, and the rows
    // are written while the server starts it, in pieces that the server takes in while the next
    // are written.
    std::size_t porCopia(const QString& sql, std::span<const Celula> celulas, std::size_t total) {
        const QDeadlineTimer prazo(kRespostaMaximaMs);
        Resultado r;
        if (m_c.manda(sql.toUtf8().constData(), prazo)) {
            bool enviado = true, emCopia = false;
            for (std::size_t i = 0; i < total && enviado;) {
                i = pedacoDaCopia(celulas, i, std::min(total, i + kLinhasPorPedaco));
                if (!emCopia) {
                    r = m_c.resultado(prazo);
                    if (!r || pq().PQresultStatus(r.get()) != PGRES_COPY_IN) m_c.falha(r.get());
                    emCopia = true;
                }
                enviado = m_c.copia(m_buffer, prazo);
            }
            enviado = enviado && m_c.terminaCopia(prazo);
            r = m_c.resultado(prazo);
            if (enviado && r && pq().PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                return std::size_t(std::strtoull(pq().PQcmdTuples(r.get()), nullptr, 10));
        }
        m_c.falha(r.get());
    }

    // Rows [de, ate) in COPY's text format, into m_buffer; gives `ate`.
    std::size_t pedacoDaCopia(std::span<const Celula> celulas, std::size_t de, std::size_t ate) {
        const std::size_t n = m_numeroColunas;
        m_buffer.clear();
        for (std::size_t i = de; i < ate; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                if (j > 0) m_buffer += '\t';
                poeNaCopia(m_buffer, celulas[i * n + j], m_numericos[j]);
            }
            m_buffer += '\n';
        }
        return ate;
    }

    struct Chave {
        QString pedida;
        int numero = 0;
        bool igualPorBytes = false;
        QString sqlBusca, sqlClasses;
    };

    // The point to come back to, made now; the server keeps one, the latest.
    QString ponto() {
        const bool feito = std::exchange(m_pontoFeito, true);
        m_pontoPendente = false;
        const Dialeto& d = dialetoPostgres();
        const QString marca = QString::fromLatin1(d.marcaPonto);
        return feito ? QString::fromLatin1(d.soltaPonto) + QStringLiteral("; ") + marca : marca;
    }

    // One INSERT a row, for a table whose rules COPY would bypass (or a view).
    std::size_t umaAUma(std::span<const Celula> celulas, std::size_t total) {
        const std::size_t n = m_numeroColunas;
        std::vector<QByteArray> textos(n);
        std::vector<bool> nulos(n);
        std::size_t gravadas = 0;
        for (std::size_t i = 0; i < total; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                nulos[j] = celulas[i * n + j].tipo == Celula::Tipo::Nulo;
                textos[j] = textoParametro(celulas[i * n + j], m_numericos[j]);
            }
            const Resultado r = m_c.consulta(m_sqlInsercao, textos, nulos);
            gravadas += std::size_t(std::strtoll(pq().PQcmdTuples(r.get()), nullptr, 10));
        }
        return gravadas;
    }

    Conexao& m_c;
    TabelaCatalogo m_tabela;
    std::vector<ColunaCatalogo> m_catalogo;
    std::vector<Numerico> m_numericos;  // of the columns every row fills
    std::size_t m_numeroColunas = 0;
    QString m_sqlCopia, m_sqlInsercao;
    std::vector<Chave> m_chaves;
    std::string m_array, m_buffer;
    bool m_emTransacao = false;
    bool m_privilegiosConferidos = false;
    bool m_pontoPendente = false;
    bool m_pontoFeito = false;
};

// Each name of a query that is a table or one of its columns is quoted as the catalog spells it
// (the tables may have been created quoted, in mixed case, or unquoted, in lower case), and each
// `?` becomes the server's `$n`.
QString paraOServidor(const QString& sql, const Conexao& c) {
    const Traducao t(sql);
    const QStringList procurados = t.nomes();
    if (procurados.isEmpty()) return sql;
    std::string nomes;
    for (const QString& nome : procurados) {
        const QByteArray bytes = nome.toUtf8();
        poeNoArray(nomes, std::string_view(bytes.constData(), std::size_t(bytes.size())));
    }
    nomes += '}';
    // Every table the query names, with its columns, in one round trip.
    const Resultado r = c.consulta(
        QStringLiteral(
            "SELECT c.relname, a.attname FROM pg_class c "
            "LEFT JOIN pg_attribute a ON a.attrelid = c.oid AND a.attnum > 0 "
            "AND NOT a.attisdropped "
            "WHERE c.relkind IN ('r', 'p', 'v', 'f', 'm') AND pg_table_is_visible(c.oid) "
            "AND lower(c.relname) = ANY($1::text[])"),
        {QByteArray::fromStdString(nomes)});
    NomesDoCatalogo catalogo;
    for (int i = 0; i < pq().PQntuples(r.get()); ++i)
        catalogo.poe(textoDe(r.get(), i, 0),
                     pq().PQgetisnull(r.get(), i, 1) ? QString() : textoDe(r.get(), i, 1));
    return t.monta([&](const QString& nome) { return catalogo.escrito(nome, aspas); },
                   [](int n) { return QStringLiteral("$%1").arg(n); });
}

class BancoPostgres final : public Banco {
  public:
    explicit BancoPostgres(const QString& uri) : m_c(uri) {}

    std::unique_ptr<Cursor> leTabela(const QString& tabela) override {
        const TabelaCatalogo t = achaTabela(m_c, tabela);
        return std::make_unique<CursorPostgres>(lendo(
            [&] { return m_c.consulta(QStringLiteral("SELECT * FROM %1").arg(t.completo), {}); }));
    }

    std::unique_ptr<Cursor> consulta(const QString& sql,
                                     const std::vector<Valor>& parametros) override {
        std::vector<QByteArray> textos;
        std::vector<bool> nulos;
        for (const Valor& v : parametros) {
            textos.push_back(textoParametro(v));
            nulos.push_back(ehNulo(v));
        }
        // In a transaction that failed, only its end can run: nothing to look up for it.
        const QString traduzida =
            pq().PQtransactionStatus(m_c.conn()) == PQTRANS_INERROR ? sql : paraOServidor(sql, m_c);
        auto pergunta = [&] { return m_c.consulta(traduzida, textos, nulos); };
        // The program's reading queries (the lists, the companies); anything else is sent as it is.
        const bool leitura = sql.trimmed().startsWith(u"SELECT", Qt::CaseInsensitive);
        return std::make_unique<CursorPostgres>(leitura ? lendo(pergunta) : pergunta());
    }

    std::unique_ptr<TabelaDriver> abreTabela(const QString& tabela,
                                             std::span<const QString> colunas,
                                             std::span<const QString> colunasBusca) override {
        return std::make_unique<TabelaPostgres>(m_c, tabela, colunas, colunasBusca);
    }

  private:
    // A query outside a batch runs in a read-only transaction of its own that carries what it
    // relies on (the lock wait, the date style, a limit for a silent client), so that nothing
    // stays on the connection: a pooler may hand it to another client next. Inside a batch the
    // batch's own settings hold.
    template <typename F>
    Resultado lendo(F&& pergunta) {
        if (pq().PQtransactionStatus(m_c.conn()) != PQTRANS_IDLE) return pergunta();
        m_c.executa(comecaTransacao(false, {}, kEsperaBloqueioMs));
        try {
            Resultado r = pergunta();
            m_c.executa(QStringLiteral("COMMIT"));
            return r;
        } catch (...) {
            try {
                m_c.pede("ROLLBACK");
            } catch (const ErroBanco&) {
                // No answer: the connection is closed, and the transaction with it.
            }
            throw;
        }
    }

    Conexao m_c;
};

}  // namespace

std::unique_ptr<Banco> abrePostgres(const QString& uri) {
    return std::make_unique<BancoPostgres>(uri);
}

}  // namespace qvx
