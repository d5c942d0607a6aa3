// The only file of the program that names the PostgreSQL client library (libpq).
#include <libpq-fe.h>

#include <QElapsedTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QStringEncoder>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "banco/engine.h"

namespace qvx {

namespace {

// Type identifiers fixed by the server's own catalog.
enum : Oid {
    kOidBool = 16,
    kOidName = 19,
    kOidInt8 = 20,
    kOidInt2 = 21,
    kOidInt4 = 23,
    kOidText = 25,
    kOidOid = 26,
    kOidFloat4 = 700,
    kOidFloat8 = 701,
    kOidBpchar = 1042,
    kOidVarchar = 1043,
    kOidNumeric = 1700,
};

QString aspas(const QString& identificador) {
    QString s = identificador;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

struct LiberaResultado {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Resultado = std::unique_ptr<PGresult, LiberaResultado>;

struct FechaConexao {
    void operator()(PGconn* c) const { PQfinish(c); }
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

// libpq's texts end with a line break and may span lines: one line, without the password.
QString umaLinha(const char* texto, const QStringList& senhas) {
    QString s = QString::fromUtf8(texto ? texto : "").trimmed();
    s.replace(QRegularExpression(QStringLiteral("\\s*\\n\\s*")), QStringLiteral(" "));
    for (const QString& senha : senhas) s.replace(senha, QStringLiteral("***"));
    return s;
}

// The server's error in plain Portuguese words, from its error class; the server's own text
// follows in parentheses so that an administrator can look it up.
QString fraseDoEstado(const QString& estado) {
    const QString classe = estado.left(2);
    if (estado == u"55P03" || estado == u"40P01" || estado == u"40001")
        return QStringLiteral(
            "O banco de dados está bloqueado por outro programa. Tente de novo quando ele for "
            "liberado.");
    if (estado == u"25006")
        return QStringLiteral("O banco de dados não pode ser alterado (somente leitura).");
    if (estado == u"53100") return QStringLiteral("O disco do servidor está cheio.");
    if (classe == u"28" || estado == u"42501")
        return QStringLiteral("Sem permissão de acesso ao banco de dados.");
    if (classe == u"22" || classe == u"23")
        return QStringLiteral("O banco de dados recusou um valor.");
    if (classe == u"57")
        return QStringLiteral("O servidor PostgreSQL foi desligado ou reiniciado.");
    if (classe == u"08") return QStringLiteral("A conexão com o servidor PostgreSQL foi perdida.");
    return QStringLiteral("Erro no banco de dados.");
}

// How the server compares a key column, so that lines of one batch can be compared among
// themselves as the server would compare them, without asking it line by line.
enum class Comparacao {
    Exata,        // text, varchar, name: the same characters
    SemBrancos,   // character(n): trailing spaces do not count
    SemCaixa,     // citext: letter case does not count
    Inteira,      // smallint, integer, bigint
    Decimal,      // numeric: 1.50 equals 1.5
    Real,         // real, double precision
    PeloServidor  // anything else: the server's own text of the converted value
};

Comparacao comparacaoDo(Oid tipoBase, const QString& nomeTipo) {
    switch (tipoBase) {
        case kOidText:
        case kOidVarchar:
        case kOidName:
            return Comparacao::Exata;
        case kOidBpchar:
            return Comparacao::SemBrancos;
        case kOidInt2:
        case kOidInt4:
        case kOidInt8:
            return Comparacao::Inteira;
        case kOidNumeric:
            return Comparacao::Decimal;
        case kOidFloat4:
        case kOidFloat8:
            return Comparacao::Real;
        default:
            return nomeTipo == u"citext" ? Comparacao::SemCaixa : Comparacao::PeloServidor;
    }
}

// A whole number as the server reads it (blanks around it, a sign, digits), in one form; nothing
// when the text is not one.
std::optional<QString> inteiroCanonico(QStringView t) {
    t = t.trimmed();
    bool negativo = false;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negativo = t[0] == u'-';
        t = t.mid(1);
    }
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9') return std::nullopt;
    qsizetype zeros = 0;
    while (zeros + 1 < t.size() && t[zeros] == u'0') ++zeros;
    const QStringView digitos = t.mid(zeros);
    if (digitos == u"0") return QStringLiteral("0");
    return (negativo ? QStringLiteral("-") : QString()) + digitos.toString();
}

// A decimal number as the server reads it, in one form whatever its zeros: digits and a power of
// ten. Nothing when the text is not one.
std::optional<QString> decimalCanonico(QStringView t) {
    t = t.trimmed();
    if (t.compare(u"NaN", Qt::CaseInsensitive) == 0) return QStringLiteral("NaN");
    bool negativo = false;
    if (!t.isEmpty() && (t[0] == u'+' || t[0] == u'-')) {
        negativo = t[0] == u'-';
        t = t.mid(1);
    }
    QString digitos;
    qint64 expoente = 0;
    bool ponto = false, algum = false;
    qsizetype i = 0;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c >= u'0' && c <= u'9') {
            algum = true;
            if (digitos.isEmpty() && c == u'0') {
                if (ponto) --expoente;
                continue;
            }
            digitos += c;
            if (ponto) --expoente;
        } else if (c == u'.' && !ponto) {
            ponto = true;
        } else {
            break;
        }
    }
    if (!algum) return std::nullopt;
    if (i < t.size()) {
        if (t[i] != u'e' && t[i] != u'E') return std::nullopt;
        bool ok = false;
        const qint64 e = t.mid(i + 1).toLongLong(&ok);
        if (!ok) return std::nullopt;
        expoente += e;
    }
    while (digitos.endsWith(u'0')) {
        digitos.chop(1);
        ++expoente;
    }
    if (digitos.isEmpty()) return QStringLiteral("0");
    return (negativo ? QStringLiteral("-") : QString()) + digitos + u'e' +
           QString::number(expoente);
}

// The forms of one batch's values, by the column's comparison; texts the column type cannot take
// keep a form of their own (the row will be refused when stored).
QString formaLocal(Comparacao c, const QString& valor) {
    switch (c) {
        case Comparacao::Exata:
        case Comparacao::PeloServidor:
            return u't' + valor;
        case Comparacao::SemBrancos: {
            qsizetype fim = valor.size();
            while (fim > 0 && valor[fim - 1] == u' ') --fim;
            return u't' + valor.left(fim);
        }
        case Comparacao::SemCaixa:
            return u't' + valor.toLower();
        case Comparacao::Inteira:
            if (const auto n = inteiroCanonico(valor)) return u'n' + *n;
            return u't' + valor;
        case Comparacao::Decimal:
            if (const auto n = decimalCanonico(valor)) return u'n' + *n;
            return u't' + valor;
        case Comparacao::Real: {
            bool ok = false;
            const double d = valor.trimmed().toDouble(&ok);
            if (!ok) return u't' + valor;
            if (std::isnan(d)) return QStringLiteral("nNaN");
            return u'n' + QString::number(d == 0 ? 0.0 : d, 'g', 17);
        }
    }
    return u't' + valor;
}

// A PostgreSQL array literal of texts, for binding a whole batch as one parameter.
void poeNoArray(std::string& destino, const QString& valor, QStringEncoder& utf8) {
    destino += destino.empty() ? "{\"" : ",\"";
    const QByteArray bytes = utf8.encode(valor);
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
        PQconninfoOption* opcoes = PQconninfoParse(utf8.constData(), &erro);
        if (!opcoes) {
            const QString motivo = umaLinha(erro, m_senhas);
            PQfreemem(erro);
            throw ErroBanco(
                QStringLiteral("O endereço do servidor PostgreSQL é inválido (%1).").arg(motivo));
        }
        // The address's own settings, then what the program needs whatever the address says (its
        // texts in UTF-8) and what it only suggests (a time limit to connect, its name in the
        // server's list of sessions).
        std::vector<std::pair<QByteArray, QByteArray>> pares;
        bool temPrazo = false, temNome = false;
        for (PQconninfoOption* o = opcoes; o->keyword; ++o) {
            if (!o->val) continue;
            const QByteArray chave(o->keyword);
            if (chave == "client_encoding") continue;
            temPrazo = temPrazo || chave == "connect_timeout";
            temNome = temNome || chave == "application_name";
            pares.emplace_back(chave, QByteArray(o->val));
        }
        PQconninfoFree(opcoes);
        pares.emplace_back("client_encoding", "UTF8");
        if (!temPrazo) pares.emplace_back("connect_timeout", "10");
        if (!temNome) pares.emplace_back("application_name", "importador-quorvix");
        std::vector<const char*> chaves, valores;
        for (const auto& [c, v] : pares) {
            chaves.push_back(c.constData());
            valores.push_back(v.constData());
        }
        chaves.push_back(nullptr);
        valores.push_back(nullptr);
        m_conn.reset(PQconnectdbParams(chaves.data(), valores.data(), 0));
        if (!m_conn) throw ErroBanco(QStringLiteral("Memória insuficiente para conectar."));
        if (const char* senha = PQpass(conn()); senha && *senha)
            m_senhas << QString::fromUtf8(senha);
        if (PQstatus(conn()) != CONNECTION_OK) {
            const QString texto = umaLinha(PQerrorMessage(conn()), m_senhas);
            const QString banco = QString::fromUtf8(PQdb(conn()));
            QString frase;
            if (texto.contains(u"password authentication failed") ||
                texto.contains(u"no password supplied"))
                frase = QStringLiteral("O servidor PostgreSQL recusou o usuário ou a senha.");
            else if (texto.contains(u"database \"") && texto.contains(u"does not exist"))
                frase = QStringLiteral("O banco de dados %1 não existe no servidor PostgreSQL.")
                            .arg(banco);
            else
                frase = QStringLiteral("Não foi possível conectar ao servidor PostgreSQL.");
            throw ErroBanco(frase + QStringLiteral(" (") + texto + u')');
        }
        // The server's notices are not the operator's business; libpq would print them.
        PQsetNoticeProcessor(
            conn(), [](void*, const char*) {}, nullptr);
        // Dates are read day first ("dd/mm/yyyy"), and another program's lock is waited for
        // as long as everywhere else in the program.
        executa(QStringLiteral("SET DateStyle = 'ISO, DMY'; SET lock_timeout = %1")
                    .arg(kEsperaBloqueioMs));
    }

    PGconn* conn() const { return m_conn.get(); }

    [[noreturn]] void falha(const PGresult* r) const {
        const char* estado = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const char* primaria = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        // A connection libpq gave up, or an error the server did not send (no SQLSTATE, libpq's
        // own), is the server gone: a lost connection.
        const bool perdida = !estado || PQstatus(conn()) == CONNECTION_BAD;
        const QString texto =
            umaLinha(primaria && !perdida ? primaria : PQerrorMessage(conn()), m_senhas);
        throw ErroBanco(
            fraseDoEstado(perdida ? QStringLiteral("08000") : QString::fromLatin1(estado)) +
            QStringLiteral(" (") + texto + u')');
    }

    // Fails unless the result is one of those expected.
    Resultado confere(PGresult* bruto, ExecStatusType esperado) const {
        Resultado r(bruto);
        const ExecStatusType s = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (s != esperado && !(esperado == PGRES_TUPLES_OK && s == PGRES_COMMAND_OK))
            falha(r.get());
        return r;
    }

    Resultado executa(const QString& sql) const {
        return confere(PQexec(conn(), sql.toUtf8().constData()), PGRES_COMMAND_OK);
    }

    // Parameters go as text of no declared type: the server takes each as the type its place asks
    // for, as it would a literal.
    Resultado consulta(const QString& sql, const std::vector<QByteArray>& textos,
                       const std::vector<bool>& nulos) const {
        // Without parameters, the text may hold several statements (a schema, say).
        if (textos.empty())
            return confere(PQexec(conn(), sql.toUtf8().constData()), PGRES_TUPLES_OK);
        std::vector<const char*> valores(textos.size());
        for (std::size_t i = 0; i < textos.size(); ++i)
            valores[i] = nulos[i] ? nullptr : textos[i].constData();
        return confere(PQexecParams(conn(), sql.toUtf8().constData(), int(valores.size()), nullptr,
                                    valores.data(), nullptr, nullptr, 0),
                       PGRES_TUPLES_OK);
    }

    Resultado consulta(const QString& sql, std::initializer_list<QByteArray> parametros) const {
        return consulta(sql, std::vector<QByteArray>(parametros),
                        std::vector<bool>(parametros.size(), false));
    }

    const QStringList& senhas() const { return m_senhas; }

  private:
    QStringList m_senhas;
    std::unique_ptr<PGconn, FechaConexao> m_conn;
};

QString textoDe(const PGresult* r, int linha, int coluna) {
    return QString::fromUtf8(PQgetvalue(r, linha, coluna), PQgetlength(r, linha, coluna));
}

Valor valorDe(const PGresult* r, int linha, int coluna) {
    if (PQgetisnull(r, linha, coluna)) return Nulo{};
    const char* p = PQgetvalue(r, linha, coluna);
    switch (PQftype(r, coluna)) {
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
        for (int i = 0; i < PQnfields(m_r.get()); ++i) {
            const QString nome = QString::fromUtf8(PQfname(m_r.get(), i)).toCaseFolded();
            if (!m_colunas.contains(nome)) m_colunas.insert(nome, i);
        }
    }

    bool proxima() override { return ++m_linha < PQntuples(m_r.get()); }

    Valor valor(const QString& coluna) const override {
        const auto it = m_colunas.constFind(coluna.toCaseFolded());
        if (it == m_colunas.cend())
            throw ErroBanco(
                QStringLiteral("A coluna %1 não existe no banco de dados.").arg(coluna));
        if (m_linha < 0 || m_linha >= PQntuples(m_r.get()))
            throw ErroBanco(QStringLiteral("Não há linha atual para ler."));
        return valorDe(m_r.get(), m_linha, *it);
    }

  private:
    Resultado m_r;
    QHash<QString, int> m_colunas;
    int m_linha = -1;
};

// A table found in the catalog without regard to letter case: the one spelled exactly as asked
// first, then the one an unquoted name would mean (lower case), then any other.
struct TabelaCatalogo {
    QByteArray oid;
    QString nome;      // as the catalog spells it
    QString completo;  // schema and name, quoted
    bool aceitaCopia = true;
};

struct ColunaCatalogo {
    QString nome;
    int numero = 0;
    Comparacao comparacao = Comparacao::Exata;
    // The base type's qualified name, to convert a text to it with no length limit: a cast to
    // "character" would cut a text to one letter, where "pg_catalog"."bpchar" keeps it whole.
    QString tipoBase;
};

TabelaCatalogo achaTabela(const Conexao& c, const QString& tabela) {
    // COPY ignores rules, and a view or foreign table takes no COPY: those get plain INSERTs.
    const Resultado r = c.consulta(
        QStringLiteral(
            "SELECT c.oid, n.nspname, c.relname, c.relkind IN ('r', 'p') AND NOT c.relhasrules "
            "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
            "WHERE c.relkind IN ('r', 'p', 'v', 'f') AND pg_table_is_visible(c.oid) "
            "AND lower(c.relname) = lower($1) "
            "ORDER BY c.relname = $1 DESC, c.relname = lower($1) DESC, c.relname LIMIT 1"),
        {tabela.toUtf8()});
    if (PQntuples(r.get()) == 0)
        throw ErroBanco(QStringLiteral("A tabela %1 não existe no banco de dados.").arg(tabela));
    TabelaCatalogo t;
    t.oid = QByteArray(PQgetvalue(r.get(), 0, 0));
    t.nome = textoDe(r.get(), 0, 2);
    t.completo = aspas(textoDe(r.get(), 0, 1)) + u'.' + aspas(t.nome);
    t.aceitaCopia = *PQgetvalue(r.get(), 0, 3) == 't';
    return t;
}

std::vector<ColunaCatalogo> colunasDe(const Conexao& c, const TabelaCatalogo& t) {
    const Resultado r = c.consulta(
        QStringLiteral(
            "SELECT a.attname, a.attnum, b.oid, b.typname, "
            "quote_ident(bn.nspname) || '.' || quote_ident(b.typname), "
            "coalesce(co.collisdeterministic, true) "
            "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
            "JOIN pg_type b ON b.oid = CASE WHEN t.typtype = 'd' THEN t.typbasetype ELSE t.oid END "
            "JOIN pg_namespace bn ON bn.oid = b.typnamespace "
            "LEFT JOIN pg_collation co ON co.oid = a.attcollation "
            "WHERE a.attrelid = $1 AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum"),
        {t.oid});
    std::vector<ColunaCatalogo> colunas;
    for (int i = 0; i < PQntuples(r.get()); ++i) {
        ColunaCatalogo col;
        col.nome = textoDe(r.get(), i, 0);
        col.numero = std::atoi(PQgetvalue(r.get(), i, 1));
        col.comparacao = comparacaoDo(Oid(std::strtoul(PQgetvalue(r.get(), i, 2), nullptr, 10)),
                                      textoDe(r.get(), i, 3));
        col.tipoBase = textoDe(r.get(), i, 4);
        // A collation that holds different texts equal (case-insensitive ICU, say): only the
        // server can tell which.
        if (*PQgetvalue(r.get(), i, 5) != 't') col.comparacao = Comparacao::PeloServidor;
        colunas.push_back(col);
    }
    return colunas;
}

// The column named `nome` without regard to case, preferring the exact spelling, then the lower
// case an unquoted name would mean.
const ColunaCatalogo& colunaChamada(const std::vector<ColunaCatalogo>& colunas, const QString& nome,
                                    const TabelaCatalogo& t) {
    const ColunaCatalogo* achada = nullptr;
    int nota = -1;
    for (const ColunaCatalogo& c : colunas) {
        if (c.nome.compare(nome, Qt::CaseInsensitive) != 0) continue;
        const int esta = c.nome == nome ? 2 : c.nome == nome.toLower() ? 1 : 0;
        if (esta > nota) {
            achada = &c;
            nota = esta;
        }
    }
    if (!achada)
        throw ErroBanco(QStringLiteral("A coluna %1 não existe na tabela %2.").arg(nome, t.nome));
    return *achada;
}

// A value in COPY's text format, appended to `destino`.
void poeNaCopia(std::string& destino, const Valor& v, QStringEncoder& utf8, QByteArray& tmp) {
    if (ehNulo(v)) {
        destino += "\\N";
        return;
    }
    if (const auto* n = std::get_if<std::int64_t>(&v)) {
        destino += std::to_string(*n);
        return;
    }
    if (const auto* d = std::get_if<double>(&v)) {
        destino += QByteArray::number(*d, 'g', 17).toStdString();
        return;
    }
    tmp = utf8.encode(std::get<QString>(v));
    for (char c : tmp) {
        switch (c) {
            case '\\':
                destino += "\\\\";
                break;
            case '\t':
                destino += "\\t";
                break;
            case '\n':
                destino += "\\n";
                break;
            case '\r':
                destino += "\\r";
                break;
            default:
                destino += c;
        }
    }
}

// The value's text for a parameter (Null apart).
QByteArray textoParametro(const Valor& v) {
    if (const auto* s = std::get_if<QString>(&v)) return s->toUtf8();
    if (const auto* n = std::get_if<std::int64_t>(&v)) return QByteArray::number(qlonglong(*n));
    if (const auto* d = std::get_if<double>(&v)) return QByteArray::number(*d, 'g', 17);
    return {};
}

class TabelaEdicaoPostgres final : public TabelaEdicao {
  public:
    TabelaEdicaoPostgres(Conexao& c, const QString& tabela, std::span<const QString> colunas,
                         std::span<const QString> colunasBusca, bool somenteBusca)
        : m_c(c), m_tabela(achaTabela(c, tabela)), m_somenteBusca(somenteBusca) {
        m_catalogo = colunasDe(c, m_tabela);
        QStringList nomes, marcas;
        for (const QString& nome : colunas) {
            nomes << aspas(colunaChamada(m_catalogo, nome, m_tabela).nome);
            marcas << QStringLiteral("$%1").arg(marcas.size() + 1);
        }
        m_numeroColunas = std::size_t(nomes.size());
        m_sqlCopia =
            QStringLiteral("COPY %1 (%2) FROM STDIN").arg(m_tabela.completo, nomes.join(u','));
        m_sqlInsercao = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(m_tabela.completo, nomes.join(u','), marcas.join(u','));
        for (const QString& nome : colunasBusca) chaveDe(nome);
    }

    ~TabelaEdicaoPostgres() override { desfazLote(); }

    void iniciaLote() override {
        if (m_emTransacao) return;
        if (m_fimLote.isValid())
            QThread::msleep(static_cast<unsigned long>(
                restanteDaPausa(kPausaEntreLotesMs, m_fimLote.elapsed())));
        // SHARE ROW EXCLUSIVE lets everyone read, and lets no one else add, change or remove rows
        // (another run takes the same lock) until the batch commits: the batch's searches and its
        // rows see one table. A dry run stores nothing and takes no lock.
        const QString sql = m_somenteBusca
                                ? QStringLiteral("BEGIN READ ONLY")
                                : QStringLiteral("BEGIN; LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE")
                                      .arg(m_tabela.completo);
        m_emTransacao = true;
        m_pontoSalvo = false;
        m_perdido = false;
        for (Chave& k : m_chaves) k.formas.clear();  // only a batch's lines are compared
        noLote([&] { return m_c.executa(sql); });
    }

    std::vector<char> existem(const QString& coluna, std::span<const QString> valores) override {
        exigeLote();
        const Chave& k = chaveDe(coluna);
        std::vector<char> achados(valores.size(), 0);
        if (valores.empty()) return achados;
        // One round trip for the whole batch, compared by the server in the column's own type and
        // collation, through its index where there is one. A text the type cannot take makes the
        // search fail, as its row would. Each text goes once, in order, so that the index is
        // walked forward.
        std::vector<std::size_t> ordem(valores.size());
        for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
        std::sort(ordem.begin(), ordem.end(),
                  [&](std::size_t a, std::size_t b) { return valores[a] < valores[b]; });
        std::vector<std::size_t> enviado(valores.size());  // its place in the array, from 1
        std::size_t n = 0;
        m_array.clear();
        for (std::size_t p = 0; p < ordem.size(); ++p) {
            const std::size_t i = ordem[p];
            if (p == 0 || valores[i] != valores[ordem[p - 1]]) {
                poeNoArray(m_array, valores[i], m_utf8);
                ++n;
            }
            enviado[i] = n;
        }
        m_array += '}';
        const Resultado r =
            noLote([&] { return m_c.consulta(k.sqlBusca, {QByteArray::fromStdString(m_array)}); });
        std::vector<char> naTabela(n + 1, 0);
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            const long long j = std::strtoll(PQgetvalue(r.get(), i, 0), nullptr, 10);
            if (j >= 1 && std::size_t(j) <= n) naTabela[std::size_t(j)] = 1;
        }
        for (std::size_t i = 0; i < valores.size(); ++i) achados[i] = naTabela[enviado[i]];
        return achados;
    }

    QString formaComparada(const QString& coluna, const QString& valor) override {
        Chave& k = chaveDe(coluna);
        if (k.comparacao != Comparacao::PeloServidor) return formaLocal(k.comparacao, valor);
        // A type this program does not know: the server's own text of the converted value, asked
        // once per value. A value the type cannot take keeps its own text.
        if (const auto it = k.formas.constFind(valor); it != k.formas.cend()) return *it;
        QString forma = u't' + valor;
        if (PQtransactionStatus(m_c.conn()) == PQTRANS_INTRANS) {
            noLote([&] { return m_c.executa(QStringLiteral("SAVEPOINT qvx_forma")); });
            try {
                const Resultado r = m_c.consulta(
                    QStringLiteral("SELECT $1::%1::text").arg(k.tipoBase), {valor.toUtf8()});
                forma = u'n' + textoDe(r.get(), 0, 0);
            } catch (const ErroBanco&) {
                noLote(
                    [&] { return m_c.executa(QStringLiteral("ROLLBACK TO SAVEPOINT qvx_forma")); });
            }
            noLote([&] { return m_c.executa(QStringLiteral("RELEASE SAVEPOINT qvx_forma")); });
        }
        k.formas.insert(valor, forma);
        return forma;
    }

    Gravacao insere(std::span<const Valor> linhas, QDeadlineTimer prazo) override {
        (void)prazo;  // a call's rows go in one COPY, which takes milliseconds
        if (m_somenteBusca) throw ErroBanco(QStringLiteral("Tabela aberta somente para busca."));
        exigeLote();
        const std::size_t n = m_numeroColunas;
        if (n == 0 || linhas.size() % n != 0)
            throw ErroBanco(QStringLiteral("Quantidade de valores diferente da de colunas."));
        const std::size_t total = linhas.size() / n;
        if (total == 0) return {};
        // Every call starts from a savepoint: a row the server refuses, or a row a trigger drops,
        // takes back only this call's rows, which are then stored again up to that row.
        noLote([&] {
            return m_c.executa(
                m_pontoSalvo ? QStringLiteral("RELEASE SAVEPOINT qvx_lote; SAVEPOINT qvx_lote")
                             : QStringLiteral("SAVEPOINT qvx_lote"));
        });
        m_pontoSalvo = true;
        if (m_tabela.aceitaCopia) {
            const Copia copia = enviaCopia(linhas, total);
            if (copia.erro) recusaDesde(linhas, copia.linhaDoErro.value_or(1) - 1, *copia.erro);
            if (copia.gravadas == total) {
                m_pendentes += qsizetype(total);
                return {qsizetype(total), false};
            }
            // Fewer rows than sent, and no error: a trigger dropped some. Row by row, to know
            // which.
            voltaAoPonto();
        }
        const Gravacao g = umaAUma(linhas, total);
        m_pendentes += g.gravadas;
        return g;
    }

    void confirmaLote() override {
        if (!m_emTransacao) {
            if (std::exchange(m_perdido, false))
                throw ErroBanco(QStringLiteral("O lote foi desfeito depois de um erro."));
            return;
        }
        Resultado r(PQexec(m_c.conn(), "COMMIT"));
        const bool ok = r && PQresultStatus(r.get()) == PGRES_COMMAND_OK &&
                        std::string_view(PQcmdStatus(r.get())) == "COMMIT";
        m_emTransacao = false;
        m_fimLote.start();
        const qsizetype pendentes = std::exchange(m_pendentes, 0);
        if (!ok) {
            if (r && PQresultStatus(r.get()) == PGRES_COMMAND_OK)
                throw ErroBanco(
                    QStringLiteral("O servidor desfez o lote depois de um erro; nada dele foi "
                                   "gravado."));
            m_c.falha(r.get());
        }
        m_gravadas += pendentes;
    }

    void desfazLote() override {
        if (!m_emTransacao) return;
        // Nothing to tell when it fails: a transaction the server cannot roll back is gone anyway.
        PQclear(PQexec(m_c.conn(), "ROLLBACK"));
        m_emTransacao = false;
        m_fimLote.start();
        m_pendentes = 0;
    }

    bool buscaPorIndice(const QString& coluna) override {
        const Chave& k = chaveDe(coluna);
        const Resultado r = m_c.consulta(
            QStringLiteral(
                "SELECT 1 FROM pg_index i JOIN pg_attribute a ON a.attrelid = i.indrelid "
                "AND a.attnum = i.indkey[0] "
                "WHERE i.indrelid = $1 AND i.indkey[0] = $2 AND i.indisvalid "
                "AND i.indpred IS NULL AND i.indcollation[0] = a.attcollation"),
            {m_tabela.oid, QByteArray::number(k.numero)});
        return PQntuples(r.get()) > 0;
    }

    qsizetype pendentes() const override { return m_pendentes; }
    qsizetype gravadas() const override { return m_gravadas; }

  private:
    struct Chave {
        QString pedida;
        int numero = 0;
        Comparacao comparacao = Comparacao::Exata;
        QString tipoBase;
        QString sqlBusca;
        QHash<QString, QString> formas;
    };

    struct Copia {
        std::size_t gravadas = 0;
        std::optional<QString> erro;
        std::optional<std::size_t> linhaDoErro;  // from 1, when the server said
    };

    void exigeLote() const {
        if (!m_emTransacao) throw ErroBanco(QStringLiteral("Nenhum lote aberto."));
    }

    // A failed statement leaves the server's transaction unusable: the batch is lost with it, and
    // confirming it then fails rather than pass for stored.
    template <typename F>
    Resultado noLote(F&& f) {
        try {
            return f();
        } catch (...) {
            perdeLote();
            throw;
        }
    }

    void perdeLote() {
        desfazLote();
        m_perdido = true;
    }

    Chave& chaveDe(const QString& coluna) {
        for (Chave& k : m_chaves)
            if (k.pedida == coluna) return k;
        const ColunaCatalogo& col = colunaChamada(m_catalogo, coluna, m_tabela);
        Chave& k = m_chaves.emplace_back();
        k.pedida = coluna;
        k.numero = col.numero;
        k.comparacao = col.comparacao;
        k.tipoBase = col.tipoBase;
        // The type's name comes from the server's catalog, quoted by the server itself.
        k.sqlBusca = QStringLiteral(
                         "SELECT u.i FROM unnest($1::text[]) WITH ORDINALITY AS u(v, i) "
                         "WHERE EXISTS (SELECT 1 FROM %1 t WHERE t.%2 = u.v::%3)")
                         .arg(m_tabela.completo, aspas(col.nome), col.tipoBase);
        return k;
    }

    void voltaAoPonto() {
        noLote([&] { return m_c.executa(QStringLiteral("ROLLBACK TO SAVEPOINT qvx_lote")); });
    }

    // A row of this call was refused: the call's rows are taken back, those before the refused one
    // are stored again (the server took them a moment ago), and the refusal is told.
    [[noreturn]] void recusaDesde(std::span<const Valor> linhas, std::size_t antes,
                                  const QString& mensagem) {
        if (PQstatus(m_c.conn()) == CONNECTION_BAD) {
            perdeLote();
            throw ErroBanco(mensagem);
        }
        voltaAoPonto();
        if (antes > 0) {
            if (m_tabela.aceitaCopia) {
                const Copia c = enviaCopia(linhas, antes);
                if (c.erro || c.gravadas != antes) {
                    voltaAoPonto();
                    throw ErroBanco(mensagem);
                }
            } else {
                umaAUma(linhas.first(antes * m_numeroColunas), antes);
            }
            m_pendentes += qsizetype(antes);
        }
        throw ErroBanco(mensagem);
    }

    // Sends rows with COPY. On an error the transaction waits to be taken back to the savepoint.
    Copia enviaCopia(std::span<const Valor> linhas, std::size_t quantas) {
        Copia c;
        const std::size_t n = m_numeroColunas;
        m_buffer.clear();
        for (std::size_t i = 0; i < quantas; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                if (j > 0) m_buffer += '\t';
                poeNaCopia(m_buffer, linhas[i * n + j], m_utf8, m_tmp);
            }
            m_buffer += '\n';
        }
        PGconn* conn = m_c.conn();
        Resultado r(PQexec(conn, m_sqlCopia.toUtf8().constData()));
        if (r && PQresultStatus(r.get()) == PGRES_COPY_IN) {
            const bool enviado = PQputCopyData(conn, m_buffer.data(), int(m_buffer.size())) == 1 &&
                                 PQputCopyEnd(conn, nullptr) == 1;
            r.reset(PQgetResult(conn));
            // Whatever follows the COPY's own result is drained, so the connection is ready again.
            while (PGresult* mais = PQgetResult(conn)) PQclear(mais);
            if (enviado && r && PQresultStatus(r.get()) == PGRES_COMMAND_OK) {
                c.gravadas = std::size_t(std::strtoull(PQcmdTuples(r.get()), nullptr, 10));
                return c;
            }
        }
        try {
            m_c.falha(r.get());
        } catch (const ErroBanco& e) {
            c.erro = e.mensagem();
        }
        const char* contexto = r ? PQresultErrorField(r.get(), PG_DIAG_CONTEXT) : nullptr;
        static const QRegularExpression linha(QStringLiteral("line (\\d+)"));
        if (const auto m = linha.match(QString::fromUtf8(contexto ? contexto : "")); m.hasMatch())
            c.linhaDoErro = m.captured(1).toULongLong();
        return c;
    }

    // One INSERT a row: slow, for the rare tables where COPY would not tell which row was dropped
    // or would bypass the table's rules. Stops after a row the server dropped.
    Gravacao umaAUma(std::span<const Valor> linhas, std::size_t total) {
        Gravacao g;
        const std::size_t n = m_numeroColunas;
        std::vector<QByteArray> textos(n);
        std::vector<bool> nulos(n);
        for (std::size_t i = 0; i < total; ++i) {
            for (std::size_t j = 0; j < n; ++j) {
                nulos[j] = ehNulo(linhas[i * n + j]);
                textos[j] = textoParametro(linhas[i * n + j]);
            }
            Resultado r;
            try {
                r = m_c.consulta(m_sqlInsercao, textos, nulos);
            } catch (const ErroBanco& e) {
                recusaDesde(linhas, i, e.mensagem());
            }
            if (std::strtoll(PQcmdTuples(r.get()), nullptr, 10) != 1) {
                g.descartada = true;
                break;
            }
            ++g.gravadas;
        }
        return g;
    }

    Conexao& m_c;
    TabelaCatalogo m_tabela;
    std::vector<ColunaCatalogo> m_catalogo;
    std::size_t m_numeroColunas = 0;
    QString m_sqlCopia, m_sqlInsercao;
    std::deque<Chave> m_chaves;  // stable addresses: callers hold a reference while searching
    std::string m_array, m_buffer;
    QByteArray m_tmp;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool m_somenteBusca;
    bool m_emTransacao = false;
    bool m_pontoSalvo = false;
    bool m_perdido = false;
    QElapsedTimer m_fimLote;
    qsizetype m_pendentes = 0;
    qsizetype m_gravadas = 0;
};

// The program's queries are written as for any engine: unquoted names in the spelling of the
// installation's tables, and `?` marks. Here each name that is a table or one of its columns is
// quoted as the catalog spells it (the tables may have been created quoted, in mixed case, or
// unquoted, in lower case), and each `?` becomes the server's `$n`. Literals and quoted names stay
// as written.
class Traducao final {
  public:
    explicit Traducao(const QString& sql) : m_sql(sql) {
        for (qsizetype i = 0; i < sql.size();) {
            const QChar c = sql[i];
            if (c == u'\'' || c == u'"') {
                qsizetype j = i + 1;
                while (j < sql.size()) {
                    if (sql[j] == c) {
                        if (j + 1 < sql.size() && sql[j + 1] == c) {
                            j += 2;
                            continue;
                        }
                        break;
                    }
                    ++j;
                }
                m_pedacos.push_back({Tipo::Literal, sql.mid(i, j + 1 - i)});
                i = j + 1;
            } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
                qsizetype j = sql.indexOf(u'\n', i);
                if (j < 0) j = sql.size();
                m_pedacos.push_back({Tipo::Literal, sql.mid(i, j - i)});
                i = j;
            } else if (c == u'?') {
                m_pedacos.push_back({Tipo::Marca, QStringLiteral("$%1").arg(++m_marcas)});
                ++i;
            } else if (c.isLetter() || c == u'_') {
                qsizetype j = i + 1;
                while (j < sql.size() &&
                       (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$'))
                    ++j;
                m_pedacos.push_back({Tipo::Nome, sql.mid(i, j - i)});
                i = j;
            } else {
                qsizetype j = i + 1;
                while (j < sql.size() && !sql[j].isLetter() && sql[j] != u'_' && sql[j] != u'\'' &&
                       sql[j] != u'"' && sql[j] != u'?' && sql[j] != u'-')
                    ++j;
                m_pedacos.push_back({Tipo::Literal, sql.mid(i, j - i)});
                i = j;
            }
        }
    }

    QString paraOServidor(const Conexao& c) const {
        std::string nomes;
        QStringEncoder utf8(QStringEncoder::Utf8);
        QSet<QString> vistos;
        for (const Pedaco& p : m_pedacos)
            if (p.tipo == Tipo::Nome && !vistos.contains(p.texto.toLower())) {
                vistos.insert(p.texto.toLower());
                poeNoArray(nomes, p.texto.toLower(), utf8);
            }
        if (vistos.isEmpty()) return m_sql;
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
        QHash<QString, QString> tabelas, colunas;
        auto guarda = [](QHash<QString, QString>& h, const QString& nome) {
            const QString chave = nome.toLower();
            // Two names differing only in case: the lower-case one is what an unquoted name means.
            if (!h.contains(chave) || nome == chave) h.insert(chave, nome);
        };
        for (int i = 0; i < PQntuples(r.get()); ++i) {
            guarda(tabelas, textoDe(r.get(), i, 0));
            if (!PQgetisnull(r.get(), i, 1)) guarda(colunas, textoDe(r.get(), i, 1));
        }
        QString sql;
        for (const Pedaco& p : m_pedacos) {
            if (p.tipo != Tipo::Nome) {
                sql += p.texto;
                continue;
            }
            const QString chave = p.texto.toLower();
            if (const auto t = tabelas.constFind(chave); t != tabelas.cend())
                sql += aspas(*t);
            else if (const auto col = colunas.constFind(chave); col != colunas.cend())
                sql += aspas(*col);
            else
                sql += p.texto;
        }
        return sql;
    }

  private:
    enum class Tipo { Literal, Nome, Marca };
    struct Pedaco {
        Tipo tipo;
        QString texto;
    };
    QString m_sql;
    std::vector<Pedaco> m_pedacos;
    int m_marcas = 0;
};

class BancoPostgres final : public Banco {
  public:
    explicit BancoPostgres(const QString& uri) : m_c(uri) {}

    std::unique_ptr<Cursor> leTabela(const QString& tabela) override {
        const TabelaCatalogo t = achaTabela(m_c, tabela);
        return std::make_unique<CursorPostgres>(
            m_c.consulta(QStringLiteral("SELECT * FROM %1").arg(t.completo), {}));
    }

    std::unique_ptr<Cursor> consulta(const QString& sql,
                                     const std::vector<Valor>& parametros) override {
        std::vector<QByteArray> textos;
        std::vector<bool> nulos;
        for (const Valor& v : parametros) {
            textos.push_back(textoParametro(v));
            nulos.push_back(ehNulo(v));
        }
        return std::make_unique<CursorPostgres>(
            m_c.consulta(Traducao(sql).paraOServidor(m_c), textos, nulos));
    }

    std::unique_ptr<TabelaEdicao> abreParaEdicao(const QString& tabela,
                                                 std::span<const QString> colunas,
                                                 std::span<const QString> colunasBusca,
                                                 bool somenteBusca) override {
        return std::make_unique<TabelaEdicaoPostgres>(m_c, tabela, colunas, colunasBusca,
                                                      somenteBusca);
    }

  private:
    Conexao m_c;
};

}  // namespace

std::unique_ptr<Banco> abrePostgres(const QString& uri) {
    return std::make_unique<BancoPostgres>(uri);
}

}  // namespace qvx
