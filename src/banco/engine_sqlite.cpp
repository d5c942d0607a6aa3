// The only file of the program that names the SQLite API.
#include <sqlite3.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_set>

#include "banco/chave_compacta.h"
#include "banco/dialetos.h"
#include "banco/engine.h"
#include "banco/mensagens.h"
#include "comum/plataforma.h"

namespace qvx {

namespace {

QString aspas(const QString& identificador) {
    QString s = identificador;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// The kind of an SQLite result code, for the batch machine and the operator's sentence. A missing
// table or column gets a sentence of its own, naming it.
ErroBanco erroDe(int codigo, const QString& doMotor) {
    static const QString prefixoTabela = QStringLiteral("no such table: ");
    static const QString prefixoColuna = QStringLiteral("no such column: ");
    static const QString marcaColuna = QStringLiteral(" has no column named ");
    if (doMotor.startsWith(prefixoTabela))
        return erroTabelaInexistente(doMotor.mid(prefixoTabela.size()));
    if (doMotor.startsWith(prefixoColuna))
        return erroColunaInexistente(doMotor.mid(prefixoColuna.size()));
    if (const qsizetype k = doMotor.indexOf(marcaColuna); k >= 0)
        return erroColunaNaTabela(doMotor.mid(k + marcaColuna.size()),
                                  doMotor.mid(6, k - 6).trimmed());
    const TipoErro tipo = dialetoSQLite().tipoProprio(codigo, doMotor).value_or(TipoErro::Outro);
    return erroDoMotor(tipo, doMotor);
}

[[noreturn]] void falha(sqlite3* db, int codigo) {
    const QString doMotor =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(codigo));
    throw erroDe(db ? sqlite3_extended_errcode(db) : codigo, doMotor);
}

// What a file that should be an SQLite database turned out to be, from its first bytes. Gives
// whether the database keeps a write-ahead log (the header's read and write versions are 2).
bool confereFormato(const QString& caminho) {
    QFile f(caminho);
    const QString nome = QFileInfo(caminho).fileName();
    if (!f.open(QIODevice::ReadOnly))
        throw ErroBanco(
            QStringLiteral("Não foi possível ler o arquivo %1 (%2).").arg(nome, f.errorString()));
    const QByteArray inicio = f.read(512);
    if (inicio.startsWith(QByteArrayView("SQLite format 3\0", 16)))
        return inicio.size() > 19 && (inicio[18] == 2 || inicio[19] == 2);
    QString achado;
    const QByteArray assinatura = inicio.mid(4, 15);
    if (inicio.isEmpty()) {
        achado = QStringLiteral("o arquivo está vazio");
    } else if (assinatura == "Standard Jet DB" || assinatura == "Standard ACE DB") {
        achado = QStringLiteral(
            "é um banco de dados do Access (Jet/ACE), que este programa não lê; converta-o para "
            "SQLite");
    } else {
        bool texto = true;
        for (char c : inicio) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 && c != '\r' && c != '\n' && c != '\t') texto = false;
        }
        achado = texto ? QStringLiteral("é um arquivo de texto")
                       : QStringLiteral("o conteúdo não é de nenhum formato conhecido");
    }
    throw ErroBanco(
        QStringLiteral("O arquivo %1 não é um banco de dados SQLite: %2.").arg(nome, achado));
}

// A prepared statement, finalized when it goes out of scope. Owned by its user; the connection is
// shared and outlives it.
class Comando final {
  public:
    Comando(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_finalize(m_stmt);
            falha(db, rc);
        }
    }
    ~Comando() { sqlite3_finalize(m_stmt); }
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    void liga(int indice, const Valor& v) {
        int rc = SQLITE_OK;
        if (ehNulo(v)) {
            rc = sqlite3_bind_null(m_stmt, indice);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            rc = sqlite3_bind_text64(m_stmt, indice, utf8.constData(), sqlite3_uint64(utf8.size()),
                                     SQLITE_TRANSIENT, SQLITE_UTF8);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            rc = sqlite3_bind_int64(m_stmt, indice, *n);
        } else {
            rc = sqlite3_bind_double(m_stmt, indice, std::get<double>(v));
        }
        if (rc != SQLITE_OK) falha(m_db, rc);
    }

    // Binds text the caller keeps alive until the statement has been stepped and reset.
    void ligaTexto(int indice, std::string_view utf8) {
        const int rc = sqlite3_bind_text64(m_stmt, indice, utf8.data(), sqlite3_uint64(utf8.size()),
                                           SQLITE_STATIC, SQLITE_UTF8);
        if (rc != SQLITE_OK) falha(m_db, rc);
    }

    // Binds a cell whose bytes the caller keeps alive until the step: no copy.
    void liga(int indice, const Celula& c) {
        int rc = SQLITE_OK;
        switch (c.tipo) {
            case Celula::Tipo::Nulo:
                rc = sqlite3_bind_null(m_stmt, indice);
                break;
            case Celula::Tipo::Texto:
                rc =
                    sqlite3_bind_text64(m_stmt, indice, c.texto.data(),
                                        sqlite3_uint64(c.texto.size()), SQLITE_STATIC, SQLITE_UTF8);
                break;
            case Celula::Tipo::Inteiro:
                rc = sqlite3_bind_int64(m_stmt, indice, c.inteiro);
                break;
            case Celula::Tipo::Real:
                rc = sqlite3_bind_double(m_stmt, indice, c.real);
                break;
        }
        if (rc != SQLITE_OK) falha(m_db, rc);
    }

    // One step: true when a row is there, false when done.
    bool passo() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        sqlite3_reset(m_stmt);
        falha(m_db, rc);
    }

    // Ready for the next run. Every caller binds all parameters again, so bindings are not cleared.
    void reinicia() { sqlite3_reset(m_stmt); }

    sqlite3_stmt* stmt() const { return m_stmt; }

  private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

void executa(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) falha(db, rc);
}

void executa(sqlite3* db, const QString& sql) { executa(db, sql.toUtf8().constData()); }

Valor valorDaColuna(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            return Nulo{};
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, i);
        default: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        }
    }
}

class CursorSQLite final : public Cursor {
  public:
    CursorSQLite(sqlite3* db, const QString& sql, const std::vector<Valor>& parametros)
        : m_cmd(db, sql) {
        for (std::size_t i = 0; i < parametros.size(); ++i) m_cmd.liga(int(i) + 1, parametros[i]);
        const int n = sqlite3_column_count(m_cmd.stmt());
        for (int i = 0; i < n; ++i) {
            const QString nome =
                QString::fromUtf8(sqlite3_column_name(m_cmd.stmt(), i)).toCaseFolded();
            if (!m_colunas.contains(nome)) m_colunas.insert(nome, i);
        }
    }

    bool proxima() override {
        m_temLinha = m_cmd.passo();
        return m_temLinha;
    }

    Valor valor(const QString& coluna) const override {
        const auto it = m_colunas.constFind(coluna.toCaseFolded());
        if (it == m_colunas.cend()) throw erroColunaInexistente(coluna);
        if (!m_temLinha) throw erroSemLinhaAtual();
        return valorDaColuna(m_cmd.stmt(), *it);
    }

  private:
    Comando m_cmd;
    QHash<QString, int> m_colunas;
    bool m_temLinha = false;
};

// How long a connection waits for another program's lock. Inside a batch the limit is the batch
// machine's, for the whole batch; a statement outside one gets the same limit for itself.
struct Espera {
    QDeadlineTimer prazo;
    bool emOperacao = false;
};

int aoEsperarBloqueio(void* dados, int tentativas) {
    auto* espera = static_cast<Espera*>(dados);
    if (!espera->emOperacao && tentativas == 0) espera->prazo.setRemainingTime(kEsperaBloqueioMs);
    const qint64 resta = espera->prazo.remainingTime();
    if (resta == 0) return 0;
    // Short steps: a run leaves the lock free for only a few milliseconds between its batches, and
    // a program that slept longer than that would miss it, batch after batch.
    static constexpr int kPassosMs[] = {1, 2, 3, 4};
    const int passo = tentativas < int(std::size(kPassosMs)) ? kPassosMs[tentativas] : 5;
    sqlite3_sleep(int(resta < 0 ? passo : std::min<qint64>(passo, resta)));
    return 1;
}

// qvx_marca(x): an aggregate that sums, wrapping, a keyed 64-bit hash of every value (its kind and
// bytes). Two columns holding the same values, in any order, give the same sum; any other content
// gives another but for a chance of one in 2^64, which a key drawn at random per connection keeps
// out of reach of anyone choosing values.
std::uint64_t misturaBits(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xbf58476d1ce4e5b9ULL;
    x ^= x >> 27;
    x *= 0x94d049bb133111ebULL;
    return x ^ (x >> 31);
}

std::uint64_t marcaDosBytes(std::uint64_t chave, int tipo, const unsigned char* p, std::size_t n) {
    std::uint64_t h = misturaBits(chave ^ std::uint64_t(tipo));
    for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ULL;
    return misturaBits(h ^ std::uint64_t(n));
}

// One value's share of qvx_marca.
std::uint64_t marcaDoValor(std::uint64_t chave, sqlite3_value* v) {
    const int tipo = sqlite3_value_type(v);
    if (tipo == SQLITE_INTEGER)
        return misturaBits(misturaBits(chave ^ std::uint64_t(tipo)) ^
                           std::uint64_t(sqlite3_value_int64(v)));
    if (tipo == SQLITE_FLOAT) {
        const double d = sqlite3_value_double(v);
        std::uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        return misturaBits(misturaBits(chave ^ std::uint64_t(tipo)) ^ bits);
    }
    if (tipo == SQLITE_NULL) return misturaBits(chave ^ std::uint64_t(tipo));
    const auto* p = static_cast<const unsigned char*>(tipo == SQLITE_BLOB ? sqlite3_value_blob(v)
                                                                          : sqlite3_value_text(v));
    return marcaDosBytes(chave, tipo, p, std::size_t(sqlite3_value_bytes(v)));
}

std::uint64_t marcaDoTexto(std::uint64_t chave, std::string_view texto) {
    return marcaDosBytes(chave, SQLITE_TEXT, reinterpret_cast<const unsigned char*>(texto.data()),
                         texto.size());
}

void marcaPasso(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* soma = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, sizeof(std::uint64_t)));
    if (!soma) return;
    *soma += marcaDoValor(*static_cast<const std::uint64_t*>(sqlite3_user_data(ctx)), argv[0]);
}

void marcaFim(sqlite3_context* ctx) {
    auto* soma = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, 0));
    sqlite3_result_int64(ctx, soma ? sqlite3_int64(*soma) : 0);
}

// The type a copy of a column needs to convert and compare values as the column does: its
// affinity, from the declared type by SQLite's own rules. Used only to declare that copy; the
// comparing is SQLite's.
const char* tipoDaCopia(const QString& declarado) {
    const QString t = declarado.toUpper();
    if (t.contains(u"INT")) return "INTEGER";
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT")) return "TEXT";
    if (t.contains(u"BLOB") || t.trimmed().isEmpty()) return "BLOB";
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB")) return "REAL";
    return "NUMERIC";
}

// A text as a JSON string, for handing SQLite a batch's values in one parameter.
void poeNoJson(std::string& destino, std::string_view texto) {
    static constexpr char kHex[] = "0123456789abcdef";
    destino += '"';
    for (const char ch : texto) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '"' || ch == '\\') {
            destino += '\\';
            destino += ch;
        } else if (u < 0x20) {
            destino += "\\u00";
            destino += kHex[u >> 4];
            destino += kHex[u & 0xF];
        } else {
            destino += ch;
        }
    }
    destino += '"';
}

// The texts a key column holds, where no index serves its search and its equality is its bytes'
// (TEXT affinity, BINARY collation, a UTF-8 database): one pass over the table fills it, far
// cheaper than a temporary copy with an index of its own. Short strings of digits (codes and PIS
// numbers, nearly every value) are kept as sorted compact numbers, eight bytes each; any other text
// as itself.
class TextosDaColuna final {
  public:
    void limpa() {
        m_compactos = {};
        m_acrescentados = {};
        m_ordenadosAte = 0;
        m_outros.clear();
        m_ordenado = false;
    }
    void reserva(std::size_t n) { m_compactos.reserve(n); }
    void poe(std::string_view texto) {
        if (const std::optional<std::uint64_t> c = chaveCompacta(texto)) {
            // Once sorted, the run's own rows go beside the table's, sorted before the next
            // search: inserting into the sorted list would move it whole for every row.
            if (m_ordenado) {
                m_acrescentados.push_back(*c);
            } else {
                m_compactos.push_back(*c);
            }
        } else {
            m_outros.emplace(texto);
        }
    }
    void ordena() {
        if (!m_ordenado) {
            std::sort(m_compactos.begin(), m_compactos.end());
            m_compactos.erase(std::unique(m_compactos.begin(), m_compactos.end()),
                              m_compactos.end());
            m_ordenado = true;
        }
        // Only the rows added since the last search are sorted, then merged with the others: a
        // batch searches once a slice.
        const auto meio = m_acrescentados.begin() + std::ptrdiff_t(m_ordenadosAte);
        std::sort(meio, m_acrescentados.end());
        std::inplace_merge(m_acrescentados.begin(), meio, m_acrescentados.end());
        m_ordenadosAte = m_acrescentados.size();
    }
    // After ordena().
    bool tem(std::string_view texto) const {
        if (const std::optional<std::uint64_t> c = chaveCompacta(texto))
            return std::binary_search(m_compactos.begin(), m_compactos.end(), *c) ||
                   std::binary_search(m_acrescentados.begin(), m_acrescentados.end(), *c);
        return m_outros.contains(std::string(texto));
    }

  private:
    std::vector<std::uint64_t> m_compactos, m_acrescentados;
    std::unordered_set<std::string> m_outros;
    std::size_t m_ordenadosAte = 0;  // m_acrescentados is sorted up to here
    bool m_ordenado = false;
};

// qvx_colhe(textos, x): qvx_marca(x), and every text value put into `textos` (a TextosDaColuna
// bound as a pointer), in the same pass over the table.
void colhePasso(sqlite3_context* ctx, int, sqlite3_value** argv) {
    auto* soma = static_cast<std::uint64_t*>(sqlite3_aggregate_context(ctx, sizeof(std::uint64_t)));
    auto* textos = static_cast<TextosDaColuna*>(sqlite3_value_pointer(argv[0], "qvx_textos"));
    if (!soma || !textos) {
        sqlite3_result_error_nomem(ctx);
        return;
    }
    sqlite3_value* v = argv[1];
    *soma += marcaDoValor(*static_cast<const std::uint64_t*>(sqlite3_user_data(ctx)), v);
    if (sqlite3_value_type(v) != SQLITE_TEXT) return;
    try {
        textos->poe(std::string_view(reinterpret_cast<const char*>(sqlite3_value_text(v)),
                                     std::size_t(sqlite3_value_bytes(v))));
    } catch (const std::bad_alloc&) {
        sqlite3_result_error_nomem(ctx);
    }
}

class TabelaSQLite final : public TabelaDriver {
  public:
    TabelaSQLite(sqlite3* db, Espera& espera, std::uint64_t chaveMarca, const QString& tabela,
                 std::span<const QString> colunas, std::span<const QString> colunasBusca)
        : m_db(db),
          m_espera(espera),
          m_chaveMarca(chaveMarca),
          m_tabela(tabela),
          m_colunasBusca(colunasBusca.begin(), colunasBusca.end()),
          m_insercao(db, sqlInsercao(tabela, colunas)),
          m_versaoDados(db, QStringLiteral("PRAGMA data_version")),
          m_numeroColunas(colunas.size()) {
        Comando codificacao(db, QStringLiteral("PRAGMA encoding"));
        m_utf8 = codificacao.passo() && std::string_view(reinterpret_cast<const char*>(
                                            sqlite3_column_text(codificacao.stmt(), 0))) == "UTF-8";
        m_versaoEsquema = versaoDoEsquema();
        for (const QString& c : m_colunasBusca) chave(c);
        m_temGatilhos = temGatilhos();
        m_rowid = nomeDoRowid();
    }

    ~TabelaSQLite() override {
        desfaz();
        // The temporary tables are this connection's own; leave nothing behind for the next run.
        m_insereCopia.reset();
        m_marcaTabela.reset();
        m_marcaCopia.reset();
        for (Chave& c : m_chaves) {
            c.busca.reset();
            c.poeClasse.reset();
            c.primeiroIgual.reset();
        }
        sqlite3_exec(m_db, "DROP TABLE IF EXISTS temp.qvx_chaves", nullptr, nullptr, nullptr);
        for (const Chave& c : m_chaves)
            sqlite3_exec(m_db, ("DROP TABLE IF EXISTS temp." + c.tabelaClasses).constData(),
                         nullptr, nullptr, nullptr);
    }

    std::size_t chave(const QString& coluna) override {
        // A run searches the same two columns batch after batch: compare names before folding case.
        for (std::size_t i = 0; i < m_chaves.size(); ++i)
            if (m_chaves[i].nome == coluna) return i;
        for (std::size_t i = 0; i < m_chaves.size(); ++i)
            if (m_chaves[i].nome.compare(coluna, Qt::CaseInsensitive) == 0) return i;
        const std::size_t indice = m_chaves.size();
        Chave& c = m_chaves.emplace_back();
        c.nome = coluna;
        c.tabelaClasses = "qvx_classes_" + QByteArray::number(qulonglong(indice));
        conheceChave(c);
        for (std::size_t i = 0; i < m_colunasInsercao.size(); ++i)
            if (m_colunasInsercao[i].compare(coluna, Qt::CaseInsensitive) == 0)
                c.indiceInsercao = i;
        // The columns the caller said it would search are prepared with the first, so that those
        // without an index are copied together, in one pass over the table.
        for (const QString& outra : m_colunasBusca)
            if (outra.compare(coluna, Qt::CaseInsensitive) != 0) chave(outra);
        return indice;
    }

    void comeca(bool escrita, QDeadlineTimer espera) override {
        if (m_emTransacao) return;
        m_espera.prazo = espera;
        m_espera.emOperacao = true;
        try {
            const Dialeto& d = dialetoSQLite();
            executa(m_db, escrita ? d.transacaoEscrita : d.transacaoLeitura);
        } catch (...) {
            m_espera.emOperacao = false;
            throw;
        }
        m_emTransacao = true;
        m_pontoMarcado = false;
        try {
            // Another program wrote since the last batch: the copy of the keys may no longer
            // hold what the table holds.
            m_versaoDados.passo();
            const qint64 versao = sqlite3_column_int64(m_versaoDados.stmt(), 0);
            m_versaoDados.reinicia();
            const bool primeiro = m_versaoLida < 0;
            m_outroGravou = !primeiro && versao != m_versaoLida;
            m_versaoLida = versao;
            if (primeiro || m_outroGravou) outroMudou();
        } catch (...) {
            desfaz();
            throw;
        }
    }

    void confirma(QDeadlineTimer espera) override {
        if (!m_emTransacao) return;
        m_espera.prazo = espera;
        const int rc = sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) {
            const ErroBanco erro =
                erroDe(sqlite3_extended_errcode(m_db), QString::fromUtf8(sqlite3_errmsg(m_db)));
            // A commit that could not finish leaves the transaction open: it is rolled back, so
            // that nothing of the batch is half there.
            desfaz();
            throw erro;
        }
        m_emTransacao = false;
        m_espera.emOperacao = false;
    }

    void desfaz() noexcept override {
        if (!m_emTransacao) return;
        if (!sqlite3_get_autocommit(m_db))
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_emTransacao = false;
        m_espera.emOperacao = false;
        esqueceTemporarias();
    }

    void marcaPonto() override {
        const Dialeto& d = dialetoSQLite();
        if (m_pontoMarcado) executa(m_db, d.soltaPonto);
        executa(m_db, d.marcaPonto);
        m_pontoMarcado = true;
    }

    void voltaAoPonto() override {
        // SQLite may have rolled the whole transaction back by itself (a full disk, say).
        if (sqlite3_get_autocommit(m_db))
            throw erroDoMotor(TipoErro::Outro, QStringLiteral("transaction rolled back"));
        executa(m_db, dialetoSQLite().voltaAoPonto);
        esqueceTemporarias();
    }

    std::vector<char> existem(std::size_t chave,
                              std::span<const std::string_view> valores) override {
        Chave& c = m_chaves.at(chave);
        if (c.temporaria && std::exchange(m_aConferir, false))
            m_copiaAtualizada = m_copiaAtualizada && absorveNovas();
        if (c.temporaria && !m_copiaAtualizada) copiaChaves();
        std::vector<char> achados(valores.size(), 0);
        if (c.temporaria && m_naMemoria) {
            c.textos.ordena();
            for (std::size_t i = 0; i < valores.size(); ++i)
                achados[i] = c.textos.tem(valores[i]) ? 1 : 0;
            return achados;
        }
        for (std::size_t i = 0; i < valores.size(); ++i) {
            c.busca->ligaTexto(1, valores[i]);
            achados[i] = c.busca->passo() ? 1 : 0;
            c.busca->reinicia();
        }
        return achados;
    }

    std::vector<std::uint32_t> classes(std::size_t chave,
                                       std::span<const std::string_view> valores) override {
        Chave& c = m_chaves.at(chave);
        // A scratch table keyed by a column of the key column's type and collation: SQLite converts
        // and compares the batch's values there exactly as it does in the table. The values go in
        // one statement (a JSON array), each with its place; one equal to an earlier one is not
        // stored, and only then are the values looked up again, to find the earlier one.
        if (!c.poeClasse) {
            const QString tabela = QString::fromUtf8(c.tabelaClasses);
            executa(m_db, QStringLiteral("CREATE TEMP TABLE IF NOT EXISTS %1 "
                                         "(v %2 COLLATE %3 PRIMARY KEY, i INTEGER) WITHOUT ROWID")
                              .arg(tabela, QString::fromUtf8(c.tipo), aspas(c.colacao)));
            c.poeClasse = std::make_unique<Comando>(
                m_db, QStringLiteral("INSERT OR IGNORE INTO temp.%1 (v, i) "
                                     "SELECT value, key FROM json_each(?)")
                          .arg(tabela));
            c.primeiroIgual = std::make_unique<Comando>(
                m_db, QStringLiteral("SELECT i FROM temp.%1 WHERE v = ?").arg(tabela));
        }
        executa(m_db, ("DELETE FROM temp." + c.tabelaClasses).constData());
        m_json.assign(1, '[');
        for (std::size_t i = 0; i < valores.size(); ++i) {
            if (i > 0) m_json += ',';
            poeNoJson(m_json, valores[i]);
        }
        m_json += ']';
        c.poeClasse->ligaTexto(1, m_json);
        c.poeClasse->passo();
        c.poeClasse->reinicia();
        std::vector<std::uint32_t> primeiro(valores.size());
        for (std::size_t i = 0; i < primeiro.size(); ++i) primeiro[i] = std::uint32_t(i);
        if (std::size_t(sqlite3_changes(m_db)) == valores.size()) return primeiro;
        // Some value was held equal to an earlier one: which, each value's own search tells.
        for (std::size_t i = 0; i < valores.size(); ++i) {
            c.primeiroIgual->ligaTexto(1, valores[i]);
            if (c.primeiroIgual->passo())
                primeiro[i] = std::uint32_t(sqlite3_column_int64(c.primeiroIgual->stmt(), 0));
            c.primeiroIgual->reinicia();
        }
        return primeiro;
    }

    std::size_t insere(std::span<const Celula> celulas) override {
        const std::size_t n = m_numeroColunas;
        std::size_t gravadas = 0;
        for (std::size_t i = 0; i * n < celulas.size(); ++i) {
            const auto linha = celulas.subspan(i * n, n);
            for (std::size_t j = 0; j < n; ++j) m_insercao.liga(int(j) + 1, linha[j]);
            m_insercao.passo();
            m_insercao.reinicia();
            // A trigger that ignores the row stores nothing, and says nothing.
            if (sqlite3_changes(m_db) != 1) continue;
            ++gravadas;
            if (m_copiaAtualizada) acrescentaNaCopia(linha);
        }
        return gravadas;
    }

    bool buscaPorIndice(std::size_t chave) override { return !m_chaves.at(chave).temporaria; }

    // A column's affinity may make "01" and "1" one number, and its collation may hold other
    // bytes equal: but text under BINARY in a UTF-8 database is equal exactly when its bytes are.
    bool igualPorBytes(std::size_t chave) const override {
        const Chave& c = m_chaves.at(chave);
        return m_utf8 && std::strcmp(c.tipo, "TEXT") == 0 &&
               c.colacao.compare(QStringLiteral("BINARY"), Qt::CaseInsensitive) == 0;
    }
    bool contaOQueGuarda() const override { return !m_temGatilhos; }
    std::size_t linhasPorDecisao() const override { return kMaiorFatia; }
    bool outroGravou() override { return m_outroGravou; }

    const Dialeto& dialeto() const override { return dialetoSQLite(); }

  private:
    // A row just stored, into the copy of the keys that is kept up to date.
    void acrescentaNaCopia(std::span<const Celula> linha) {
        if (m_temGatilhos) {
            // A trigger may change what the table holds beyond the row: the copy in memory reads
            // what was added and checks the rest before the next search; a temporary copy is
            // taken again.
            if (m_naMemoria && m_rowid)
                m_aConferir = true;
            else
                m_copiaAtualizada = false;
        } else if (m_naMemoria) {
            // A row a trigger's change is still to be read with goes in with it.
            if (!m_aConferir) acrescentaNaMemoria(linha);
        } else if (m_insereCopia) {
            for (const Chave& c : m_chaves)
                if (c.temporaria)
                    m_insereCopia->liga(c.colunaCopia + 1,
                                        c.indiceInsercao ? linha[*c.indiceInsercao] : Celula{});
            m_insereCopia->passo();
            m_insereCopia->reinicia();
        }
    }

    // A column the caller searches, and how this driver answers for it.
    struct Chave {
        QString nome;
        std::optional<std::size_t> indiceInsercao;  // where added rows carry this column
        const char* tipo = "TEXT";
        QString colacao;
        std::unique_ptr<Comando> busca;
        // Where no index serves the search: a temporary copy of the column's values, with the
        // column's type and collation and an index of its own, so that it compares exactly as the
        // table does at the cost of one pass over the table.
        bool temporaria = false;
        int colunaCopia = 0;  // its column in the copy
        QByteArray tabelaClasses;
        std::unique_ptr<Comando> poeClasse, primeiroIgual;
        TextosDaColuna textos;  // in place of the copy, where its equality is the bytes'
    };

    // The temporary tables may have gone back with the transaction: made again when next needed.
    void esqueceTemporarias() noexcept {
        m_copiaAtualizada = false;
        m_aConferir = false;
        for (Chave& c : m_chaves) {
            c.poeClasse.reset();
            c.primeiroIgual.reset();
        }
    }

    QString sqlInsercao(const QString& tabela, std::span<const QString> colunas) {
        QStringList nomes, marcas;
        for (const auto& c : colunas) {
            m_colunasInsercao.push_back(c);
            nomes << aspas(c);
            marcas << QStringLiteral("?");
        }
        // OR ABORT overrides any conflict clause of the table: a REPLACE there would delete a
        // registered employee, an IGNORE would drop the row while the run counted it.
        return QStringLiteral("INSERT OR ABORT INTO %1 (%2) VALUES (%3)")
            .arg(aspas(tabela), nomes.join(u','), marcas.join(u','));
    }

    // Whether SQLite's planner answers the search through an index (or the primary key). A partial
    // index, or one with another collation than the column's, cannot serve it.
    bool planoUsaIndice(const QString& sql) {
        Comando plano(m_db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
        bool indice = false, varre = false;
        while (plano.passo()) {
            const QString detalhe = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(plano.stmt(), 3)));
            if (detalhe.startsWith(u"SCAN")) varre = true;
            if (detalhe.startsWith(u"SEARCH") && detalhe.contains(u" USING ")) indice = true;
        }
        return indice && !varre;
    }

    // (Re)builds the copy of the key columns that no index serves: in memory where every one of
    // them is equal by its bytes, otherwise a temporary table, one column of it each, with the
    // column's type and collation and an index of its own. Inside the batch's transaction, so it
    // holds exactly the rows committed before the lock was taken.
    void copiaChaves() {
        QStringList marcasTabela{QStringLiteral("count(*)")};
        m_naMemoria = true;
        for (std::size_t k = 0; k < m_chaves.size(); ++k)
            if (m_chaves[k].temporaria) {
                marcasTabela << QStringLiteral("qvx_marca(%1)").arg(aspas(m_chaves[k].nome));
                m_naMemoria = m_naMemoria && igualPorBytes(k);
            }
        m_marcaTabela = std::make_unique<Comando>(
            m_db,
            QStringLiteral("SELECT %1 FROM %2").arg(marcasTabela.join(u','), aspas(m_tabela)));
        if (m_naMemoria) {
            colheNaMemoria();
            return;
        }
        QStringList definicoes, origens, marcas, indices;
        for (Chave& c : m_chaves) {
            if (!c.temporaria) continue;
            const QString nome = QStringLiteral("c%1").arg(c.colunaCopia);
            definicoes << QStringLiteral("%1 %2 COLLATE %3")
                              .arg(nome, QString::fromUtf8(c.tipo), aspas(c.colacao));
            origens << aspas(c.nome);
            marcas << QStringLiteral("?%1").arg(c.colunaCopia + 1);
            indices
                << QStringLiteral("CREATE INDEX temp.qvx_chaves_%1 ON qvx_chaves (%1)").arg(nome);
        }
        for (Chave& c : m_chaves)
            if (c.temporaria) c.busca.reset();
        m_insereCopia.reset();
        m_marcaCopia.reset();
        executa(m_db, "DROP TABLE IF EXISTS temp.qvx_chaves");
        executa(m_db,
                QStringLiteral("CREATE TEMP TABLE qvx_chaves (%1)").arg(definicoes.join(u',')));
        executa(m_db, QStringLiteral("INSERT INTO temp.qvx_chaves SELECT %1 FROM %2")
                          .arg(origens.join(u','), aspas(m_tabela)));
        for (const QString& indice : indices) executa(m_db, indice);
        for (Chave& c : m_chaves) {
            if (!c.temporaria) continue;
            c.busca = std::make_unique<Comando>(
                m_db, QStringLiteral("SELECT 1 FROM temp.qvx_chaves WHERE c%1 = ? LIMIT 1")
                          .arg(c.colunaCopia));
        }
        m_insereCopia = std::make_unique<Comando>(
            m_db, QStringLiteral("INSERT INTO temp.qvx_chaves VALUES (%1)").arg(marcas.join(u',')));
        QStringList marcasCopia{QStringLiteral("count(*)")};
        for (const Chave& c : m_chaves)
            if (c.temporaria) marcasCopia << QStringLiteral("qvx_marca(c%1)").arg(c.colunaCopia);
        m_marcaCopia = std::make_unique<Comando>(
            m_db, QStringLiteral("SELECT %1 FROM temp.qvx_chaves").arg(marcasCopia.join(u',')));
        m_copiaAtualizada = true;
    }

    // The key columns no index serves, read into memory in one pass over the table, with the
    // count and each column's qvx_marca of what was read.
    void colheNaMemoria() {
        QStringList colhe{QStringLiteral("count(*)")};
        std::vector<TextosDaColuna*> textos;
        for (Chave& c : m_chaves)
            if (c.temporaria) {
                c.textos.limpa();
                textos.push_back(&c.textos);
                colhe << QStringLiteral("qvx_colhe(?%1, %2)").arg(textos.size()).arg(aspas(c.nome));
            }
        // The largest rowid, so that rows added later can be read alone: a walk down the rowid's
        // tree, in the same transaction as the pass.
        m_maiorRowid = 0;
        if (m_rowid) {
            Comando maior(m_db,
                          QStringLiteral("SELECT max(%1) FROM %2").arg(*m_rowid, aspas(m_tabela)));
            if (maior.passo()) m_maiorRowid = sqlite3_column_int64(maior.stmt(), 0);
        }
        if (const qint64 n = linhasPrevistas(); n > 0)
            for (TextosDaColuna* t : textos) t->reserva(std::size_t(n));
        Comando varre(m_db,
                      QStringLiteral("SELECT %1 FROM %2").arg(colhe.join(u','), aspas(m_tabela)));
        for (std::size_t k = 0; k < textos.size(); ++k)
            sqlite3_bind_pointer(varre.stmt(), int(k) + 1, textos[k], "qvx_textos", nullptr);
        m_marcaMemoria = marcas(varre);
        if (!m_marcaMemoria.empty()) m_linhasDaCopia = m_marcaMemoria[0];
        for (TextosDaColuna* t : textos) t->ordena();
        m_copiaAtualizada = true;
    }

    // Room for every row at once: growing the lists as they fill needs up to twice their memory
    // for a while. A copy taken again reserves from the count of the last one. The first reserves
    // from the largest rowid, which is the count where rowids are dense, but for at most
    // kLinhasSemContar rows: rowids another system gave may be far apart, and Windows commits what
    // is reserved; beyond that the lists grow with the rows read. Counting them first would read
    // a table without indexes whole once more.
    qint64 linhasPrevistas() {
        constexpr qint64 kLinhasSemContar = qint64(1) << 20;  // 8 MB a column
        if (m_linhasDaCopia >= 0)
            return std::min(m_linhasDaCopia + m_linhasDaCopia / 8, qint64(1) << 24);
        return std::min(m_maiorRowid, kLinhasSemContar);
    }

    // The copy in memory holds the keys of every row up to m_maiorRowid (and the rows this run
    // added), and the table may have changed since: another program committed, or a trigger of
    // the table wrote. The rows after m_maiorRowid are read into it, a short walk of the rowid's
    // own tree: another run's rows, and a trigger's, are such rows. The whole table's count and
    // marks then tell whether that was all; when not, the copy is taken again whole. False then.
    bool absorveNovas() {
        std::vector<TextosDaColuna*> textos;
        if (!m_colheNovas) {
            QStringList colhe{QStringLiteral("count(*)")};
            for (Chave& c : m_chaves)
                if (c.temporaria)
                    colhe << QStringLiteral("qvx_colhe(?%1, %2)")
                                 .arg(colhe.size())
                                 .arg(aspas(c.nome));
            colhe << QStringLiteral("max(%1)").arg(*m_rowid);
            m_colheNovas = std::make_unique<Comando>(
                m_db, QStringLiteral("SELECT %1 FROM %2 WHERE %3 > ?%4")
                          .arg(colhe.join(u','), aspas(m_tabela), *m_rowid)
                          .arg(colhe.size() - 1));
        }
        int k = 1;
        for (Chave& c : m_chaves)
            if (c.temporaria)
                sqlite3_bind_pointer(m_colheNovas->stmt(), k++, &c.textos, "qvx_textos", nullptr);
        sqlite3_bind_int64(m_colheNovas->stmt(), k, m_maiorRowid);
        const std::vector<qint64> novas = marcas(*m_colheNovas);
        if (novas.size() != m_marcaMemoria.size() + 1) return false;
        for (std::size_t i = 0; i < m_marcaMemoria.size(); ++i) {
            // The sums wrap, as qvx_marca's do.
            const std::uint64_t soma = std::uint64_t(m_marcaMemoria[i]) + std::uint64_t(novas[i]);
            m_marcaMemoria[i] = qint64(soma);
        }
        if (novas[0] > 0) m_maiorRowid = std::max<qint64>(m_maiorRowid, novas.back());
        return marcas(*m_marcaTabela) == m_marcaMemoria;
    }

    // Another program committed since the last batch, to this table or to any other of the file.
    // A change of the schema (a trigger, an index, a column's type or collation) undoes what was
    // decided from it at opening; otherwise the copy is taken again only when the table's key
    // columns no longer hold what it holds.
    void outroMudou() {
        if (const qint64 esquema = versaoDoEsquema(); esquema != m_versaoEsquema) {
            m_versaoEsquema = esquema;
            reconheceEsquema();
            return;
        }
        if (!m_copiaAtualizada) return;
        if (m_naMemoria && m_rowid)
            m_aConferir = true;  // before the first search, which may never come
        else
            m_copiaAtualizada = copiaConfere();
    }

    // What this driver decided from the schema, decided again; the copy is taken anew.
    void reconheceEsquema() {
        m_temGatilhos = temGatilhos();
        m_rowid = nomeDoRowid();
        m_colunasCopia = 0;
        m_insereCopia.reset();
        m_marcaTabela.reset();
        m_marcaCopia.reset();
        m_colheNovas.reset();
        esqueceTemporarias();
        for (Chave& c : m_chaves) {
            c.busca.reset();
            c.temporaria = false;
            // The scratch table of a batch's values has the column's type and collation.
            executa(m_db, ("DROP TABLE IF EXISTS temp." + c.tabelaClasses).constData());
            conheceChave(c);
        }
    }

    // How the search of a key column is answered: its type and collation, read from the
    // database, and whether an index serves it.
    void conheceChave(Chave& c) {
        const QByteArray tabela = m_tabela.toUtf8(), nome = c.nome.toUtf8();
        const char* declarado = nullptr;
        const char* colacao = nullptr;
        const int rc =
            sqlite3_table_column_metadata(m_db, nullptr, tabela.constData(), nome.constData(),
                                          &declarado, &colacao, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) falha(m_db, rc);
        c.tipo = tipoDaCopia(QString::fromUtf8(declarado ? declarado : ""));
        c.colacao = QString::fromUtf8(colacao ? colacao : "BINARY");
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                                .arg(aspas(m_tabela), aspas(c.nome));
        if (planoUsaIndice(sql)) {
            c.busca = std::make_unique<Comando>(m_db, sql);
        } else {
            c.temporaria = true;
            c.colunaCopia = m_colunasCopia++;
            m_copiaAtualizada = false;
        }
    }

    qint64 versaoDoEsquema() {
        Comando versao(m_db, QStringLiteral("PRAGMA schema_version"));
        return versao.passo() ? sqlite3_column_int64(versao.stmt(), 0) : 0;
    }

    bool temGatilhos() {
        Comando gatilhos(m_db, QString::fromLatin1(dialetoSQLite().sqlGatilhos));
        gatilhos.liga(1, Valor(m_tabela));
        return gatilhos.passo() && sqlite3_column_int64(gatilhos.stmt(), 0) > 0;
    }

    // A name that reaches the table's rowid where no column of its own takes it; nothing for a
    // table without one (WITHOUT ROWID).
    std::optional<QString> nomeDoRowid() {
        QStringList colunas;
        Comando info(m_db, QStringLiteral("SELECT name FROM pragma_table_info(?)"));
        info.liga(1, Valor(m_tabela));
        while (info.passo())
            colunas << QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(info.stmt(), 0)));
        for (const char* nome : {"rowid", "_rowid_", "oid"}) {
            if (colunas.contains(QLatin1String(nome), Qt::CaseInsensitive)) continue;
            const QByteArray sql =
                QStringLiteral("SELECT %1 FROM %2 LIMIT 0").arg(nome, aspas(m_tabela)).toUtf8();
            sqlite3_stmt* st = nullptr;
            const int rc = sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr);
            sqlite3_finalize(st);
            if (rc == SQLITE_OK) return QString::fromLatin1(nome);
            return std::nullopt;
        }
        return std::nullopt;
    }

    // A row this run stored, into the key columns read into memory and their marks.
    void acrescentaNaMemoria(std::span<const Celula> linha) {
        // Read with the copy already: a later look at the rows after it must not count it again.
        m_maiorRowid = std::max<qint64>(m_maiorRowid, sqlite3_last_insert_rowid(m_db));
        ++m_marcaMemoria.at(0);
        std::size_t k = 1;
        for (Chave& c : m_chaves) {
            if (!c.temporaria) continue;
            // A number, or a column's default, becomes the row's text by SQLite's own rules: the
            // table is read again rather than guessed.
            const Celula* celula = c.indiceInsercao ? &linha[*c.indiceInsercao] : nullptr;
            if (!celula ||
                (celula->tipo != Celula::Tipo::Texto && celula->tipo != Celula::Tipo::Nulo)) {
                m_copiaAtualizada = false;
                return;
            }
            std::uint64_t marcaDaCelula = misturaBits(m_chaveMarca ^ std::uint64_t(SQLITE_NULL));
            if (celula->tipo == Celula::Tipo::Texto) {
                c.textos.poe(celula->texto);
                marcaDaCelula = marcaDoTexto(m_chaveMarca, celula->texto);
            }
            // The sums wrap, as qvx_marca's do.
            qint64& marca = m_marcaMemoria.at(k++);
            const std::uint64_t soma = std::uint64_t(marca) + marcaDaCelula;
            marca = qint64(soma);
        }
    }

    // A statement's first row, its columns as integers.
    static std::vector<qint64> marcas(Comando& c) {
        std::vector<qint64> v;
        if (c.passo())
            for (int i = 0; i < sqlite3_column_count(c.stmt()); ++i)
                v.push_back(sqlite3_column_int64(c.stmt(), i));
        c.reinicia();
        return v;
    }

    // Whether the table's key columns hold the same values as the copy: the count and each
    // column's qvx_marca, in one pass over each, far cheaper than copying the columns again.
    bool copiaConfere() {
        return marcas(*m_marcaTabela) == (m_naMemoria ? m_marcaMemoria : marcas(*m_marcaCopia));
    }

    sqlite3* m_db;
    Espera& m_espera;
    std::uint64_t m_chaveMarca;
    QString m_tabela;
    std::vector<QString> m_colunasBusca;
    std::vector<QString> m_colunasInsercao;
    Comando m_insercao;
    Comando m_versaoDados;
    std::size_t m_numeroColunas;
    std::deque<Chave> m_chaves;  // stable addresses: a key is held by reference while used
    int m_colunasCopia = 0;
    bool m_copiaAtualizada = false;
    bool m_naMemoria = false;  // the copy is each key's TextosDaColuna, not a temporary table
    std::vector<qint64> m_marcaMemoria;
    bool m_utf8 = false;
    bool m_temGatilhos = false;
    qint64 m_versaoEsquema = 0;
    std::optional<QString> m_rowid;  // how the table's rowid is named, where it has one
    qint64 m_maiorRowid = 0;         // the copy in memory holds every row up to it
    qint64 m_linhasDaCopia = -1;     // the rows the last copy in memory read
    bool m_aConferir = false;        // the table may have changed since the copy was read
    std::unique_ptr<Comando> m_insereCopia, m_marcaTabela, m_marcaCopia, m_colheNovas;
    std::string m_json;
    bool m_emTransacao = false;
    bool m_pontoMarcado = false;
    qint64 m_versaoLida = -1;
    bool m_outroGravou = false;
};

class BancoSQLite final : public Banco {
  public:
    BancoSQLite(const QString& caminho, bool somenteLeitura) {
        // The write-ahead log keeps its index in memory shared by the programs that use the
        // database, which programs on other machines cannot share: on a network folder two
        // desks would each trust their own and corrupt the file. Such a database is refused; its
        // mode is the installation's to change, not this program's.
        if (confereFormato(caminho) && plataforma::naRede(caminho))
            throw ErroBanco(
                QStringLiteral("O banco de dados %1 está numa pasta de rede e usa o registro "
                               "antecipado (WAL) do SQLite, que só é seguro com todos os programas "
                               "na mesma máquina. O administrador pode voltar o banco ao diário "
                               "comum (PRAGMA journal_mode=DELETE) ou colocá-lo numa pasta local.")
                    .arg(QFileInfo(caminho).fileName()),
                TipoErro::NaoAbre);
        const QByteArray utf8 = caminho.toUtf8();
        // One connection is only ever used by one thread at a time: SQLite's own lock on every
        // call would be paid for nothing.
        const int rc = sqlite3_open_v2(
            utf8.constData(), &m_db,
            (somenteLeitura ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX,
            nullptr);
        if (rc != SQLITE_OK) {
            const ErroBanco erro =
                erroDe(rc, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
            sqlite3_close(m_db);
            throw erro;
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, aoEsperarBloqueio, &m_espera);
        m_chaveMarca = QRandomGenerator::system()->generate64();
        sqlite3_create_function_v2(m_db, "qvx_marca", 1,
                                   SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY,
                                   &m_chaveMarca, nullptr, marcaPasso, marcaFim, nullptr);
        sqlite3_create_function_v2(m_db, "qvx_colhe", 2, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   &m_chaveMarca, nullptr, colhePasso, marcaFim, nullptr);
        try {
            // Reading the schema proves the file is a sound database before anyone relies on it.
            executa(m_db, "SELECT count(*) FROM sqlite_master");
            if (somenteLeitura) return;
            if (sqlite3_db_readonly(m_db, "main") == 1)
                throw ErroBanco(QStringLiteral("O banco de dados não pode ser alterado (somente "
                                               "leitura): %1")
                                    .arg(plataforma::semPermissaoDeGravar(
                                        caminho, QStringLiteral("o arquivo"))),
                                TipoErro::SomenteLeitura);
            // Every write creates a journal beside the file first: a folder that refuses it would
            // let the database open and then fail at the first row.
            const QString pasta = QFileInfo(caminho).absolutePath();
            if (!plataforma::pastaGravavel(pasta))
                throw ErroBanco(
                    QStringLiteral("O banco de dados não pode ser alterado: toda gravação cria um "
                                   "arquivo de controle ao lado do banco, e %1")
                        .arg(plataforma::semPermissaoDeGravar(pasta, QStringLiteral("a pasta"))),
                    TipoErro::SomenteLeitura);
        } catch (...) {
            sqlite3_close(m_db);
            throw;
        }
    }
    // A cursor may outlive the database it came from: the connection then closes when the cursor's
    // statement is finalized.
    ~BancoSQLite() override { sqlite3_close_v2(m_db); }

    std::unique_ptr<Cursor> leTabela(const QString& tabela) override {
        return std::make_unique<CursorSQLite>(
            m_db, QStringLiteral("SELECT * FROM %1").arg(aspas(tabela)), std::vector<Valor>{});
    }

    std::unique_ptr<Cursor> consulta(const QString& sql,
                                     const std::vector<Valor>& parametros) override {
        return std::make_unique<CursorSQLite>(m_db, sql, parametros);
    }

    std::unique_ptr<TabelaDriver> abreTabela(const QString& tabela,
                                             std::span<const QString> colunas,
                                             std::span<const QString> colunasBusca) override {
        return std::make_unique<TabelaSQLite>(m_db, m_espera, m_chaveMarca, tabela, colunas,
                                              colunasBusca);
    }

  private:
    sqlite3* m_db = nullptr;
    Espera m_espera;
    std::uint64_t m_chaveMarca = 0;
};

}  // namespace

std::unique_ptr<Banco> abreSQLite(const QString& caminho, const QString& senha,
                                  bool somenteLeitura) {
    (void)senha;
    return std::make_unique<BancoSQLite>(caminho, somenteLeitura);
}

}  // namespace qvx
