// The only file of the program that names the SQLite API.
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <deque>
#include <iterator>
#include <optional>

#include "banco/engine.h"

namespace qvx {

namespace {

QString aspas(const QString& identificador) {
    QString s = identificador;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// The engine's message in plain Portuguese words; the engine's own text follows in parentheses so
// that an administrator can look it up. No connection string or password ever reaches here.
QString mensagemDe(int codigo, const QString& doMotor) {
    const int primario = codigo & 0xFF;
    static const QString prefixoTabela = QStringLiteral("no such table: ");
    static const QString prefixoColuna = QStringLiteral("no such column: ");
    static const QString marcaColuna = QStringLiteral(" has no column named ");
    if (doMotor.startsWith(prefixoTabela))
        return QStringLiteral("A tabela %1 não existe no banco de dados.")
            .arg(doMotor.mid(prefixoTabela.size()));
    if (doMotor.startsWith(prefixoColuna))
        return QStringLiteral("A coluna %1 não existe no banco de dados.")
            .arg(doMotor.mid(prefixoColuna.size()));
    if (const qsizetype k = doMotor.indexOf(marcaColuna); k >= 0)
        return QStringLiteral("A coluna %1 não existe na tabela %2.")
            .arg(doMotor.mid(k + marcaColuna.size()), doMotor.mid(6, k - 6).trimmed());
    QString frase;
    switch (primario) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            frase = QStringLiteral(
                "O banco de dados está bloqueado por outro programa. Tente de novo quando ele for "
                "liberado.");
            break;
        case SQLITE_READONLY:
            frase = QStringLiteral("O banco de dados não pode ser alterado (somente leitura).");
            break;
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            frase = QStringLiteral("O banco de dados está danificado.");
            break;
        case SQLITE_FULL:
            frase = QStringLiteral("O disco está cheio.");
            break;
        case SQLITE_IOERR:
            frase = QStringLiteral("Erro de leitura ou gravação no disco.");
            break;
        case SQLITE_PERM:
        case SQLITE_AUTH:
            frase = QStringLiteral("Sem permissão de acesso ao banco de dados.");
            break;
        case SQLITE_CANTOPEN:
            frase = QStringLiteral("Não foi possível abrir o banco de dados.");
            break;
        case SQLITE_CONSTRAINT:
        case SQLITE_MISMATCH:
        case SQLITE_TOOBIG:
            frase = QStringLiteral("O banco de dados recusou um valor.");
            break;
        default:
            frase = QStringLiteral("Erro no banco de dados.");
    }
    return frase + QStringLiteral(" (") + doMotor + u')';
}

[[noreturn]] void falha(sqlite3* db, int codigo) {
    const QString doMotor =
        db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(codigo));
    throw ErroBanco(mensagemDe(db ? sqlite3_extended_errcode(db) : codigo, doMotor));
}

// What a file that should be an SQLite database turned out to be, from its first bytes.
void confereFormato(const QString& caminho) {
    QFile f(caminho);
    const QString nome = QFileInfo(caminho).fileName();
    if (!f.open(QIODevice::ReadOnly))
        throw ErroBanco(
            QStringLiteral("Não foi possível ler o arquivo %1 (%2).").arg(nome, f.errorString()));
    const QByteArray inicio = f.read(512);
    if (inicio.startsWith(QByteArrayView("SQLite format 3\0", 16))) return;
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

    // Binds a whole row. Its texts are encoded into `buffer`, which must outlive the step: one
    // buffer reused row after row costs no allocation, where a copy per text would cost two.
    void ligaLinha(std::span<const Valor> valores, std::string& buffer) {
        std::size_t maximo = 0;
        for (const Valor& v : valores)
            if (const auto* s = std::get_if<QString>(&v)) maximo += std::size_t(s->size()) * 3;
        buffer.resize(maximo);
        char* p = buffer.data();
        for (std::size_t i = 0; i < valores.size(); ++i) {
            if (const auto* s = std::get_if<QString>(&valores[i])) {
                char* inicio = p;
                p = m_utf8.appendToBuffer(p, *s);
                ligaTexto(int(i) + 1, std::string_view(inicio, std::size_t(p - inicio)));
            } else {
                liga(int(i) + 1, valores[i]);
            }
        }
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
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

void executa(sqlite3* db, const char* sql) {
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) falha(db, rc);
}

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
        if (it == m_colunas.cend())
            throw ErroBanco(
                QStringLiteral("A coluna %1 não existe no banco de dados.").arg(coluna));
        if (!m_temLinha) throw ErroBanco(QStringLiteral("Não há linha atual para ler."));
        return valorDaColuna(m_cmd.stmt(), *it);
    }

  private:
    Comando m_cmd;
    QHash<QString, int> m_colunas;
    bool m_temLinha = false;
};

// How long a connection waits for another program's lock. Inside an operation (a batch, from its
// BEGIN to its COMMIT) the wait is counted from the operation's start, so that a lock met twice (at
// BEGIN and again at COMMIT, or a retry after an error) never adds up to more than the limit.
struct Espera {
    QDeadlineTimer prazo;
    bool emOperacao = false;

    void iniciaOperacao() {
        prazo.setRemainingTime(kEsperaBloqueioMs);
        emOperacao = true;
    }
    void terminaOperacao() { emOperacao = false; }
};

int aoEsperarBloqueio(void* dados, int tentativas) {
    auto* espera = static_cast<Espera*>(dados);
    if (!espera->emOperacao && tentativas == 0) espera->prazo.setRemainingTime(kEsperaBloqueioMs);
    const qint64 resta = espera->prazo.remainingTime();
    if (resta <= 0) return 0;
    // Short steps: a run leaves the lock free for only a few milliseconds between its batches, and
    // a program that slept longer than that would miss it, batch after batch.
    static constexpr int kPassosMs[] = {1, 2, 3, 4};
    const int passo = tentativas < int(std::size(kPassosMs)) ? kPassosMs[tentativas] : 5;
    sqlite3_sleep(int(std::min<qint64>(passo, resta)));
    return 1;
}

// How SQLite compares values of a column: its affinity (from the declared type, by SQLite's own
// rules) and its collation.
enum class Afinidade { Texto, Nenhuma, Numerica, Inteira, Real };

Afinidade afinidadeDe(const QString& declarado) {
    const QString t = declarado.toUpper();
    if (t.contains(u"INT")) return Afinidade::Inteira;
    if (t.contains(u"CHAR") || t.contains(u"CLOB") || t.contains(u"TEXT")) return Afinidade::Texto;
    if (t.contains(u"BLOB") || t.trimmed().isEmpty()) return Afinidade::Nenhuma;
    if (t.contains(u"REAL") || t.contains(u"FLOA") || t.contains(u"DOUB")) return Afinidade::Real;
    return Afinidade::Numerica;
}

const char* tipoDe(Afinidade a) {
    switch (a) {
        case Afinidade::Texto:
            return "TEXT";
        case Afinidade::Nenhuma:
            return "BLOB";
        case Afinidade::Numerica:
            return "NUMERIC";
        case Afinidade::Inteira:
            return "INTEGER";
        case Afinidade::Real:
            return "REAL";
    }
    return "BLOB";
}

// A text as the collation sees it: NOCASE folds ASCII letters only, RTRIM ignores trailing spaces.
QString colacionado(QString texto, const QString& colacao) {
    if (colacao.compare(u"NOCASE", Qt::CaseInsensitive) == 0) {
        for (QChar& c : texto)
            if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() - u'A' + u'a');
    } else if (colacao.compare(u"RTRIM", Qt::CaseInsensitive) == 0) {
        while (texto.endsWith(u' ')) texto.chop(1);
    }
    return texto;
}

class TabelaEdicaoSQLite final : public TabelaEdicao {
  public:
    TabelaEdicaoSQLite(sqlite3* db, Espera& espera, const QString& tabela,
                       std::span<const QString> colunas, std::span<const QString> colunasBusca,
                       bool somenteBusca)
        : m_db(db),
          m_espera(espera),
          m_tabela(tabela),
          m_colunas(colunas.begin(), colunas.end()),
          m_colunasBusca(colunasBusca.begin(), colunasBusca.end()),
          m_insercao(db, sqlInsercao(tabela, colunas)),
          m_versaoDados(db, QStringLiteral("PRAGMA data_version")),
          m_somenteBusca(somenteBusca) {}

    ~TabelaEdicaoSQLite() override {
        // Rows the caller did not confirm (an error stopped it first) are dropped whole, never
        // half-written.
        desfazLote();
        // The temporary key copies are this connection's own; leave nothing behind for the next
        // run.
        sqlite3_exec(m_db, "DROP TABLE IF EXISTS temp.qvx_chaves", nullptr, nullptr, nullptr);
        for (const Chave& c : m_chaves)
            if (c.forma)
                sqlite3_exec(m_db, ("DROP TABLE IF EXISTS temp." + c.tabelaForma).constData(),
                             nullptr, nullptr, nullptr);
    }

    void iniciaLote() override {
        if (m_emTransacao) return;
        // A short pause after a batch lets another program that waits for the lock take it, rather
        // than the run taking it back at once, batch after batch.
        if (m_fimLote.isValid())
            QThread::msleep(static_cast<unsigned long>(
                restanteDaPausa(kPausaEntreLotesMs, m_fimLote.elapsed())));
        m_espera.iniciaOperacao();
        try {
            // IMMEDIATE takes the write lock now: the batch's searches then see every row committed
            // by anyone, and nobody can add one until the batch commits.
            executa(m_db, m_somenteBusca ? "BEGIN" : "BEGIN IMMEDIATE");
        } catch (...) {
            m_espera.terminaOperacao();
            throw;
        }
        m_emTransacao = true;
        try {
            // Another program wrote since the key copies were taken: take them again.
            m_versaoDados.passo();
            const qint64 versao = sqlite3_column_int64(m_versaoDados.stmt(), 0);
            m_versaoDados.reinicia();
            if (versao != m_versaoLida) m_copiaAtualizada = false;
            m_versaoLida = versao;
        } catch (...) {
            desfazLote();
            throw;
        }
    }

    std::vector<char> existem(const QString& coluna, std::span<const QString> valores) override {
        exigeLote();
        Chave& c = chaveDe(coluna);
        if (c.temporaria && !m_copiaAtualizada) copiaChaves();
        std::vector<char> achados(valores.size(), 0);
        // Every value encoded once into one buffer; probed in byte order, which walks the index
        // forward instead of jumping about it.
        m_textos.clear();
        std::vector<std::pair<std::size_t, std::size_t>> posicoes(valores.size());
        for (std::size_t i = 0; i < valores.size(); ++i) {
            const std::size_t inicio = m_textos.size();
            m_textos.resize(inicio + std::size_t(valores[i].size()) * 3);
            char* fim = m_utf8.appendToBuffer(m_textos.data() + inicio, valores[i]);
            m_textos.resize(std::size_t(fim - m_textos.data()));
            posicoes[i] = {inicio, m_textos.size() - inicio};
        }
        auto texto = [&](std::size_t i) {
            return std::string_view(m_textos.data() + posicoes[i].first, posicoes[i].second);
        };
        std::vector<std::size_t> ordem(valores.size());
        for (std::size_t i = 0; i < ordem.size(); ++i) ordem[i] = i;
        std::sort(ordem.begin(), ordem.end(),
                  [&](std::size_t a, std::size_t b) { return texto(a) < texto(b); });
        for (std::size_t k = 0; k < ordem.size(); ++k) {
            const std::size_t i = ordem[k];
            if (k > 0 && texto(ordem[k - 1]) == texto(i)) {
                achados[i] = achados[ordem[k - 1]];
                continue;
            }
            c.busca->ligaTexto(1, texto(i));
            achados[i] = c.busca->passo() ? 1 : 0;
            c.busca->reinicia();
        }
        return achados;
    }

    QString formaComparada(const QString& coluna, const QString& valor) override {
        Chave& c = chaveDe(coluna);
        if (c.afinidade == Afinidade::Texto || c.afinidade == Afinidade::Nenhuma)
            return c.colacao.compare(u"BINARY", Qt::CaseInsensitive) == 0
                       ? valor
                       : colacionado(valor, c.colacao);
        // A numeric column turns a text that reads as a number into that number, by SQLite's own
        // rules: let SQLite do it, on a one-row copy of the column's type.
        if (!c.forma) {
            const QByteArray t = "temp." + c.tabelaForma;
            executa(m_db, ("CREATE TEMP TABLE IF NOT EXISTS " + c.tabelaForma + " (v " +
                           tipoDe(c.afinidade) + ")")
                              .constData());
            c.forma = std::make_unique<Comando>(
                m_db, QString::fromUtf8("INSERT OR REPLACE INTO " + t +
                                        " (rowid, v) VALUES (1, ?) RETURNING typeof(v), v"));
        }
        c.forma->liga(1, valor);
        // Numbers and texts never compare equal: each kind gets its own mark.
        QString forma;
        if (c.forma->passo()) {
            sqlite3_stmt* st = c.forma->stmt();
            switch (sqlite3_column_type(st, 1)) {
                case SQLITE_INTEGER:
                    forma = u'n' + QString::number(sqlite3_column_int64(st, 1));
                    break;
                case SQLITE_FLOAT: {
                    const double d = sqlite3_column_double(st, 1);
                    // SQLite holds 2 and 2.0 equal: give a whole number one form either way.
                    if (std::trunc(d) == d && std::fabs(d) < 9.0e18)
                        forma = u'n' + QString::number(static_cast<qint64>(d));
                    else
                        forma = u'n' + QString::number(d, 'g', 17);
                    break;
                }
                default: {
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
                    forma = u't' + colacionado(QString::fromUtf8(p, sqlite3_column_bytes(st, 1)),
                                               c.colacao);
                }
            }
        }
        while (c.forma->passo()) {
        }
        c.forma->reinicia();
        return forma;
    }

    Gravacao insere(std::span<const Valor> linhas, QDeadlineTimer prazo) override {
        if (m_somenteBusca) throw ErroBanco(QStringLiteral("Tabela aberta somente para busca."));
        exigeLote();
        const std::size_t n = m_colunas.size();
        if (n == 0 || linhas.size() % n != 0)
            throw ErroBanco(QStringLiteral("Quantidade de valores diferente da de colunas."));
        Gravacao g;
        for (std::size_t i = 0; i * n < linhas.size(); ++i) {
            // The clock is read between rows, every few rows: a read per row costs more than the
            // few rows it could save.
            if (i % 16 == 0 && i > 0 && prazo.hasExpired()) break;
            const auto linha = linhas.subspan(i * n, n);
            m_insercao.ligaLinha(linha, m_bufferLinha);
            m_insercao.passo();
            m_insercao.reinicia();
            if (sqlite3_changes(m_db) != 1) {
                g.descartada = true;
                break;
            }
            ++g.gravadas;
            ++m_pendentes;
            if (m_copiaAtualizada && m_insereCopia) {
                for (const Chave& c : m_chaves)
                    if (c.temporaria)
                        m_insereCopia->liga(c.colunaCopia + 1, c.indiceInsercao
                                                                   ? linha[*c.indiceInsercao]
                                                                   : Valor(Nulo{}));
                m_insereCopia->passo();
                m_insereCopia->reinicia();
            }
        }
        return g;
    }

    void confirmaLote() override {
        if (!m_emTransacao) return;
        executa(m_db, "COMMIT");
        m_emTransacao = false;
        m_espera.terminaOperacao();
        m_fimLote.start();
        m_gravadas += m_pendentes;
        m_pendentes = 0;
    }

    void desfazLote() override {
        if (!m_emTransacao) return;
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_emTransacao = false;
        m_espera.terminaOperacao();
        m_fimLote.start();
        m_pendentes = 0;
        // The key copies went back with the batch.
        m_copiaAtualizada = false;
    }

    bool buscaPorIndice(const QString& coluna) override { return !chaveDe(coluna).temporaria; }
    qsizetype pendentes() const override { return m_pendentes; }
    qsizetype gravadas() const override { return m_gravadas; }

  private:
    // A column the caller searches, and how this engine answers for it.
    struct Chave {
        QString nome;
        std::optional<std::size_t> indiceInsercao;  // where added rows carry this column
        Afinidade afinidade = Afinidade::Texto;
        QString colacao;
        std::unique_ptr<Comando> busca;
        // Where no index serves the search: a temporary copy of the column's values, with the
        // column's type and collation and an index of its own, so that it compares exactly as the
        // table does at the cost of one pass over the table.
        bool temporaria = false;
        int colunaCopia = 0;  // its column in the copy
        QByteArray tabelaForma;
        std::unique_ptr<Comando> forma;
    };

    void exigeLote() const {
        if (!m_emTransacao) throw ErroBanco(QStringLiteral("Nenhum lote aberto."));
    }

    static QString sqlInsercao(const QString& tabela, std::span<const QString> colunas) {
        QStringList nomes, marcas;
        for (const auto& c : colunas) {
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

    Chave& chaveDe(const QString& coluna) {
        // A run searches the same two columns batch after batch: compare names before folding case.
        for (Chave& c : m_chaves)
            if (c.nome == coluna) return c;
        for (Chave& c : m_chaves)
            if (c.nome.compare(coluna, Qt::CaseInsensitive) == 0) return c;
        Chave& c = m_chaves.emplace_back();
        c.nome = coluna;
        for (std::size_t i = 0; i < m_colunas.size(); ++i)
            if (m_colunas[i].compare(coluna, Qt::CaseInsensitive) == 0) c.indiceInsercao = i;
        const QByteArray tabela = m_tabela.toUtf8(), nome = coluna.toUtf8();
        const char* declarado = nullptr;
        const char* colacao = nullptr;
        const int rc =
            sqlite3_table_column_metadata(m_db, nullptr, tabela.constData(), nome.constData(),
                                          &declarado, &colacao, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) falha(m_db, rc);
        c.afinidade = afinidadeDe(QString::fromUtf8(declarado ? declarado : ""));
        c.colacao = QString::fromUtf8(colacao ? colacao : "BINARY");
        const QString sql = QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                                .arg(aspas(m_tabela), aspas(coluna));
        if (planoUsaIndice(sql)) {
            c.busca = std::make_unique<Comando>(m_db, sql);
        } else {
            c.temporaria = true;
            c.colunaCopia = m_colunasCopia++;
            m_copiaAtualizada = false;
        }
        c.tabelaForma = "qvx_forma_" + QByteArray::number(qulonglong(m_chaves.size()));
        // The columns the caller said it would search are prepared with the first, so that those
        // without an index are copied together, in one pass over the table.
        for (const QString& outra : m_colunasBusca)
            if (outra.compare(coluna, Qt::CaseInsensitive) != 0) chaveDe(outra);
        return c;
    }

    // (Re)builds the temporary copy of the key columns that no index serves, one column of the
    // copy each, with the column's type and collation and an index of its own. Inside the batch's
    // transaction, so it holds exactly the rows committed before the lock was taken.
    void copiaChaves() {
        QStringList definicoes, origens, marcas, indices;
        for (Chave& c : m_chaves) {
            if (!c.temporaria) continue;
            const QString nome = QStringLiteral("c%1").arg(c.colunaCopia);
            definicoes << QStringLiteral("%1 %2 COLLATE %3")
                              .arg(nome, QString::fromUtf8(tipoDe(c.afinidade)), aspas(c.colacao));
            origens << aspas(c.nome);
            marcas << QStringLiteral("?%1").arg(c.colunaCopia + 1);
            indices
                << QStringLiteral("CREATE INDEX temp.qvx_chaves_%1 ON qvx_chaves (%1)").arg(nome);
        }
        for (Chave& c : m_chaves)
            if (c.temporaria) c.busca.reset();
        m_insereCopia.reset();
        executa(m_db, "DROP TABLE IF EXISTS temp.qvx_chaves");
        executa(m_db, QStringLiteral("CREATE TEMP TABLE qvx_chaves (%1)")
                          .arg(definicoes.join(u','))
                          .toUtf8()
                          .constData());
        executa(m_db, QStringLiteral("INSERT INTO temp.qvx_chaves SELECT %1 FROM %2")
                          .arg(origens.join(u','), aspas(m_tabela))
                          .toUtf8()
                          .constData());
        for (const QString& indice : indices) executa(m_db, indice.toUtf8().constData());
        for (Chave& c : m_chaves) {
            if (!c.temporaria) continue;
            c.busca = std::make_unique<Comando>(
                m_db, QStringLiteral("SELECT 1 FROM temp.qvx_chaves WHERE c%1 = ? LIMIT 1")
                          .arg(c.colunaCopia));
        }
        m_insereCopia = std::make_unique<Comando>(
            m_db, QStringLiteral("INSERT INTO temp.qvx_chaves VALUES (%1)").arg(marcas.join(u',')));
        m_copiaAtualizada = true;
    }

    sqlite3* m_db;
    Espera& m_espera;
    QString m_tabela;
    std::vector<QString> m_colunas;
    std::vector<QString> m_colunasBusca;
    Comando m_insercao;
    Comando m_versaoDados;
    std::string m_bufferLinha;
    std::string m_textos;
    std::deque<Chave> m_chaves;  // stable addresses: callers hold a reference while searching
    int m_colunasCopia = 0;
    bool m_copiaAtualizada = false;
    std::unique_ptr<Comando> m_insereCopia;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool m_somenteBusca;
    bool m_emTransacao = false;
    qint64 m_versaoLida = -1;
    QElapsedTimer m_fimLote;
    qsizetype m_pendentes = 0;
    qsizetype m_gravadas = 0;
};

class BancoSQLite final : public Banco {
  public:
    explicit BancoSQLite(const QString& caminho) {
        confereFormato(caminho);
        const QByteArray utf8 = caminho.toUtf8();
        const int rc = sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const QString msg =
                mensagemDe(rc, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
            sqlite3_close(m_db);
            throw ErroBanco(msg);
        }
        sqlite3_extended_result_codes(m_db, 1);
        sqlite3_busy_handler(m_db, aoEsperarBloqueio, &m_espera);
        try {
            // Reading the schema proves the file is a sound database before anyone relies on it.
            executa(m_db, "SELECT count(*) FROM sqlite_master");
            if (sqlite3_db_readonly(m_db, "main") == 1)
                throw ErroBanco(QStringLiteral("O banco de dados não pode ser alterado (somente "
                                               "leitura). Verifique as permissões do arquivo %1.")
                                    .arg(QFileInfo(caminho).fileName()));
            // Every write creates a journal beside the file first: a folder that refuses it would
            // let the database open and then fail at the first row.
            const QByteArray pasta = QFileInfo(caminho).absolutePath().toUtf8();
            if (faccessat(AT_FDCWD, pasta.constData(), W_OK | X_OK, AT_EACCESS) != 0)
                throw ErroBanco(
                    QStringLiteral(
                        "O banco de dados não pode ser alterado: a pasta %1 não permite criar "
                        "arquivos, e toda gravação precisa criar um arquivo de controle ao lado "
                        "do banco. Verifique as permissões da pasta.")
                        .arg(QFileInfo(caminho).absolutePath()));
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

    std::unique_ptr<TabelaEdicao> abreParaEdicao(const QString& tabela,
                                                 std::span<const QString> colunas,
                                                 std::span<const QString> colunasBusca,
                                                 bool somenteBusca) override {
        return std::make_unique<TabelaEdicaoSQLite>(m_db, m_espera, tabela, colunas, colunasBusca,
                                                    somenteBusca);
    }

  private:
    sqlite3* m_db = nullptr;
    Espera m_espera;
};

}  // namespace

std::unique_ptr<Banco> abreSQLite(const QString& caminho, const QString& senha) {
    (void)senha;
    return std::make_unique<BancoSQLite>(caminho);
}

}  // namespace qvx
