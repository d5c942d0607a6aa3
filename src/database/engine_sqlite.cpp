// The only file of the program that names the SQLite API.
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringEncoder>
#include <QThread>
#include <deque>
#include <optional>

#include "database/conjunto_textos.h"
#include "database/engine.h"

namespace qvx {

namespace {

// Implements the engine interface on one SQLite connection, which BancoSQLite opens, owns and
// lends to each cursor and table it hands out; these must be destroyed before it. SQL text becomes
// a Comando, values go in through its binding methods, and rows come back one step at a time.
// SQLite failures are turned into ErroBanco with a Portuguese message. An edited table works in
// batches: the first insert or indexed search opens a transaction, later calls share it, and it is
// committed when full, overdue or on grava(). Duplicate searches go to an index where the column
// has one, otherwise to a set held in memory.
constexpr int kEsperaBloqueioMs = 5000;
constexpr qint64 kPausaEntreLotesMs = 5;

// Table and column names cannot be bound as parameters, so they are quoted into the SQL text.
// Inner quotes are doubled: a"b becomes "a""b", which SQLite reads back as one name.
QString aspas(const QString& identificador) {
    QString s = identificador;
    s.replace(u'"', QStringLiteral("\"\""));
    return u'"' + s + u'"';
}

// The engine's message in plain Portuguese words; the engine's own text follows in parentheses so
// that an administrator can look it up. No connection string or password ever reaches here.
QString mensagemDe(int codigo, const QString& doMotor) {
    // An extended code keeps its primary code in the low byte: 517 (SQLITE_BUSY_SNAPSHOT) & 0xFF
    // gives 5, SQLITE_BUSY.
    const int primario = codigo & 0xFF;
    static const QString prefixoTabela = QStringLiteral("no such table: ");
    static const QString prefixoColuna = QStringLiteral("no such column: ");
    static const QString marcaColuna = QStringLiteral(" has no column named ");
    // The texts are tested before the code because a missing table or column is reported only as
    // the generic SQLITE_ERROR, which the switch could not tell apart.
    if (doMotor.startsWith(prefixoTabela))
        return QStringLiteral("A tabela %1 não existe no banco de dados.")
            .arg(doMotor.mid(prefixoTabela.size()));
    if (doMotor.startsWith(prefixoColuna))
        return QStringLiteral("A coluna %1 não existe no banco de dados.")
            .arg(doMotor.mid(prefixoColuna.size()));
    // The engine's text has the form "table T has no column named C". Here k is 7, so mid(6, 1)
    // skips "table " and gives T, and what follows the marker gives C.
    if (const qsizetype k = doMotor.indexOf(marcaColuna); k >= 0)
        return QStringLiteral("A coluna %1 não existe na tabela %2.")
            .arg(doMotor.mid(k + marcaColuna.size()), doMotor.mid(6, k - 6).trimmed());
    QString frase;
    switch (primario) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            frase = QStringLiteral("O banco de dados está bloqueado por outro programa. Tente de novo quando ele for liberado.");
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

// Call it right after the failing call: with a connection, both text and code are read from it and
// describe its latest call, while `codigo` is ignored. Without one, `codigo` supplies both.
[[noreturn]] void falha(sqlite3* db, int codigo) {
    const QString doMotor = db ? QString::fromUtf8(sqlite3_errmsg(db))
                               : QString::fromUtf8(sqlite3_errstr(codigo));
    throw ErroBanco(mensagemDe(db ? sqlite3_extended_errcode(db) : codigo, doMotor));
}

// What a file that should be an SQLite database turned out to be, from its first bytes.
void confereFormato(const QString& caminho) {
    // SQLite does not read the file when it opens it, so the check comes first and can say what
    // the file really is. An empty file is refused here, although SQLite would take it for a new,
    // empty database.
    QFile f(caminho);
    const QString nome = QFileInfo(caminho).fileName();
    if (!f.open(QIODevice::ReadOnly))
        throw ErroBanco(QStringLiteral("Não foi possível ler o arquivo %1 (%2).").arg(nome, f.errorString()));
    const QByteArray inicio = f.read(512);
    // The length is given because the 16-byte signature includes its closing NUL, which a plain C
    // string would leave out.
    if (inicio.startsWith(QByteArrayView("SQLite format 3\0", 16))) return;
    QString achado;
    // Access files carry their 15-character signature after four other bytes. A shorter file gives
    // a shorter slice, which matches neither name.
    const QByteArray assinatura = inicio.mid(4, 15);
    if (inicio.isEmpty()) {
        achado = QStringLiteral("o arquivo está vazio");
    } else if (assinatura == "Standard Jet DB" || assinatura == "Standard ACE DB") {
        achado = QStringLiteral("é um banco de dados do Access (Jet/ACE), que este programa não lê; converta-o para SQLite");
    } else {
        bool texto = true;
        for (char c : inicio) {
            // Without the unsigned cast, accented bytes could be negative where char is signed,
            // fall below 0x20 and make a text file look binary. Bytes from 0x80 up count as text,
            // whatever their encoding.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 && c != '\r' && c != '\n' && c != '\t') texto = false;
        }
        achado = texto ? QStringLiteral("é um arquivo de texto")
                       : QStringLiteral("o conteúdo não é de nenhum formato conhecido");
    }
    throw ErroBanco(QStringLiteral("O arquivo %1 não é um banco de dados SQLite: %2.").arg(nome, achado));
}

// A prepared statement, finalized when it goes out of scope. Owned by its user; the connection is
// shared and outlives it.
class Comando final {
public:
    // Compiles the SQL, so a wrong table or column name already fails here. The persistent flag
    // tells SQLite that the statement will be kept and reused.
    Comando(sqlite3* db, const QString& sql) : m_db(db) {
        const QByteArray utf8 = sql.toUtf8();
        const int rc = sqlite3_prepare_v3(db, utf8.constData(), int(utf8.size()),
                                          SQLITE_PREPARE_PERSISTENT, &m_stmt, nullptr);
        if (rc != SQLITE_OK) {
            // The destructor does not run for an object whose constructor throws, so the statement
            // is released here.
            sqlite3_finalize(m_stmt);
            falha(db, rc);
        }
    }
    ~Comando() { sqlite3_finalize(m_stmt); }
    // A copy would finalize the same statement twice.
    Comando(const Comando&) = delete;
    Comando& operator=(const Comando&) = delete;

    // Binds one value; `indice` counts from 1, as SQLite does. The statement must be new or reset,
    // since SQLite refuses to bind on one that is in the middle of a run.
    void liga(int indice, const Valor& v) {
        int rc = SQLITE_OK;
        if (ehNulo(v)) {
            rc = sqlite3_bind_null(m_stmt, indice);
        } else if (const auto* s = std::get_if<QString>(&v)) {
            const QByteArray utf8 = s->toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because `utf8` is gone at
            // the end of this branch.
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
        // SQLITE_STATIC makes SQLite keep only the pointer: changing or resizing the buffer before
        // the reset would change or lose the bound text.
        const int rc = sqlite3_bind_text64(m_stmt, indice, utf8.data(), sqlite3_uint64(utf8.size()),
                                           SQLITE_STATIC, SQLITE_UTF8);
        if (rc != SQLITE_OK) falha(m_db, rc);
    }

    // Binds a whole row. Its texts are encoded into `buffer`, which must outlive the step: one
    // buffer reused row after row costs no allocation, where a copy per text would cost two.
    void ligaLinha(std::span<const Valor> valores, std::string& buffer) {
        // One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair is two units and four
        // bytes). "São" reserves 9 bytes and uses 4.
        std::size_t maximo = 0;
        for (const Valor& v : valores)
            if (const auto* s = std::get_if<QString>(&v)) maximo += std::size_t(s->size()) * 3;
        // The full size is taken before the first text is bound. Growing the buffer later could
        // move it and leave the texts already bound pointing at freed memory.
        buffer.resize(maximo);
        char* p = buffer.data();
        for (std::size_t i = 0; i < valores.size(); ++i) {
            if (const auto* s = std::get_if<QString>(&valores[i])) {
                char* inicio = p;
                // Each text starts where the previous one ended, so the row's texts lie packed in
                // the buffer without overlapping.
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
        // The reset leaves the statement ready to run again after a failure, and SQLite keeps the
        // step's error on the connection for falha() to read.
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

// The type is that of the value stored in this row, not the one declared for the column, so one
// column may give a number in one row and text in the next. The result is a copy and outlives the
// next step.
Valor valorDaColuna(sqlite3_stmt* st, int i) {
    switch (sqlite3_column_type(st, i)) {
        case SQLITE_NULL:
            return Nulo{};
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(st, i));
        case SQLITE_FLOAT:
            return sqlite3_column_double(st, i);
        default: {
            // The text is asked for before its length: the first call may convert the value to
            // UTF-8, and the second then measures the converted form. Blobs also come this way and
            // are decoded as UTF-8.
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
            return QString::fromUtf8(p, sqlite3_column_bytes(st, i));
        }
    }
}

// Runs one statement lazily: the constructor only prepares and binds, and each proxima() fetches
// one row. A cursor dropped or kept before its last row holds its read transaction until it is
// destroyed.
class CursorSQLite final : public Cursor {
public:
    CursorSQLite(sqlite3* db, const QString& sql, const std::vector<Valor>& parametros)
        : m_cmd(db, sql) {
        for (std::size_t i = 0; i < parametros.size(); ++i) m_cmd.liga(int(i) + 1, parametros[i]);
        const int n = sqlite3_column_count(m_cmd.stmt());
        for (int i = 0; i < n; ++i) {
            const QString nome = QString::fromUtf8(sqlite3_column_name(m_cmd.stmt(), i)).toCaseFolded();
            // When a query returns two columns of the same name, as a join can, the first one
            // answers for that name.
            if (!m_colunas.contains(nome)) m_colunas.insert(nome, i);
        }
    }

    bool proxima() override {
        m_temLinha = m_cmd.passo();
        return m_temLinha;
    }

    // Works only between a proxima() that returned true and the next call. The name is checked
    // before the row, so a misspelt column is reported as such even when there is no row.
    Valor valor(const QString& coluna) const override {
        const auto it = m_colunas.constFind(coluna.toCaseFolded());
        if (it == m_colunas.cend())
            throw ErroBanco(QStringLiteral("A coluna %1 não existe no banco de dados.").arg(coluna));
        if (!m_temLinha) throw ErroBanco(QStringLiteral("Não há linha atual para ler."));
        return valorDaColuna(m_cmd.stmt(), *it);
    }

private:
    Comando m_cmd;
    QHash<QString, int> m_colunas;
    bool m_temLinha = false;
};

// Adds rows and searches for duplicates inside timed transactions. The table and column names are
// copied, and the insert is prepared on construction, so a wrong name fails when the table is
// opened rather than at the first row.
class TabelaEdicaoSQLite final : public TabelaEdicao {
public:
    TabelaEdicaoSQLite(sqlite3* db, const QString& tabela, std::span<const QString> colunas,
                       std::span<const QString> colunasBusca, bool somenteBusca)
        : m_db(db), m_tabela(tabela), m_colunas(colunas.begin(), colunas.end()),
          m_colunasBusca(colunasBusca.begin(), colunasBusca.end()),
          m_insercao(db, sqlInsercao(tabela, colunas)), m_somenteBusca(somenteBusca) {}

    // Calls sqlite3_exec directly and ignores its result, because executa() could throw and an
    // exception leaving a destructor ends the program.
    ~TabelaEdicaoSQLite() override {
        // Rows the caller did not store (an error stopped it before grava()) are dropped whole,
        // never half-written.
        if (m_emTransacao) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    }

    // Encodes the text once, then asks either the memory set or the indexed query, whichever
    // buscaDe() prepared for the column. Only the query opens a batch; a search in memory needs no
    // lock.
    bool existe(const QString& coluna, const QString& valor) override {
        Busca& b = buscaDe(coluna);
        m_bufferBusca.resize(std::size_t(valor.size()) * 3);
        char* fim = m_utf8.appendToBuffer(m_bufferBusca.data(), valor);
        const std::string_view texto(m_bufferBusca.data(), std::size_t(fim - m_bufferBusca.data()));
        bool achou;
        if (b.memoria) {
            achou = b.memoria->contem(texto);
        } else {
            abreLote();
            b.comando->ligaTexto(1, texto);
            achou = b.comando->passo();
            // Without the reset, a statement stopped on a found row would refuse the next binding
            // and go on reading past the commit. It also ends SQLite's use of m_bufferBusca before
            // the next search rewrites it.
            b.comando->reinicia();
        }
        // A long stretch of duplicates adds no row, so adiciona() would never get to end the
        // batch. Checking the time here keeps the lock from being held through it. The commit also
        // stores rows still pending.
        if (m_emTransacao && loteVencido()) grava();
        return achou;
    }

    void adiciona(std::span<const Valor> valores) override {
        // SQLite leaves a parameter that is not bound again with its previous value, so a shorter
        // row would silently repeat part of the one before.
        if (valores.size() != m_colunas.size())
            throw ErroBanco(QStringLiteral("Quantidade de valores diferente da de colunas."));
        if (m_somenteBusca) throw ErroBanco(QStringLiteral("Tabela aberta somente para busca."));
        abreLote();
        m_insercao.ligaLinha(valores, m_bufferLinha);
        // A refused row throws here, before it is counted or enters the memory sets. After a
        // constraint failure the batch's earlier rows remain and can still be stored by grava().
        m_insercao.passo();
        m_insercao.reinicia();
        ++m_pendentes;
        // Keep the in-memory searches in step with the table.
        for (auto& busca : m_buscas) {
            // An indexed search already sees the new row, since a connection reads its own
            // uncommitted changes; only the memory sets must be told. A column the insert does not
            // fill has no value to add.
            if (!busca.memoria || !busca.indiceInsercao) continue;
            const Valor& v = valores[*busca.indiceInsercao];
            // Null is left out, as when the set was first loaded, because an SQL equality never
            // matches it.
            if (ehNulo(v)) continue;
            const QByteArray utf8 = textoDoValor(v).toUtf8();
            busca.memoria->insere(std::string_view(utf8.constData(), utf8.size()));
        }
        // Whichever limit comes first ends the batch: 20000 rows in 100 ms end it by count, 300
        // slow rows by passing 250 ms.
        if (m_pendentes >= kLoteMaximo || loteVencido()) grava();
    }

    // Returns only what this call commits, not what adiciona() or existe() committed on their own.
    // If 20005 rows are added within the time limit, the batch at 20000 is stored along the way,
    // the final call returns 5 and gravadas() gives 20005.
    qsizetype grava() override {
        if (!m_emTransacao) return 0;
        executa(m_db, "COMMIT");
        // The state changes only after the commit succeeds. If it throws, the batch still counts
        // as open, so grava() can be tried again or the destructor rolls it back.
        m_emTransacao = false;
        m_fimLote.start();
        const qsizetype n = m_pendentes;
        m_pendentes = 0;
        m_gravadas += n;
        return n;
    }

    qsizetype pendentes() const override { return m_pendentes; }
    qsizetype gravadas() const override { return m_gravadas; }

private:
    // Does nothing inside an open batch, so callers need not check first. A new batch started 2 ms
    // after the last commit sleeps for the remaining 3 ms. In a search-only table the plain BEGIN
    // takes no write lock.
    void abreLote() {
        if (m_emTransacao) return;
        // A short pause after a batch lets another program that waits for the lock take it, rather
        // than the run taking it back at once, batch after batch.
        if (m_fimLote.isValid() && !m_fimLote.hasExpired(kPausaEntreLotesMs))
            QThread::msleep(kPausaEntreLotesMs - m_fimLote.elapsed());
        // IMMEDIATE takes the write lock now, waiting for it within the busy timeout; a deferred
        // transaction that reads first and writes later could not wait for it.
        executa(m_db, m_somenteBusca ? "BEGIN" : "BEGIN IMMEDIATE");
        // Set only once BEGIN has worked: if the wait for the lock times out, there is no
        // transaction to commit or roll back.
        m_emTransacao = true;
        m_inicioLote.start();
    }

    // Means something only while a batch is open, because the timer keeps running after the
    // commit. That is why existe() tests m_emTransacao first, while adiciona() has just opened the
    // batch.
    bool loteVencido() const { return m_inicioLote.hasExpired(kDuracaoLoteMs); }

    // How one column is searched: buscaDe() fills either `comando` or `memoria`, not both.
    struct Busca {
        QString nome;
        std::unique_ptr<Comando> comando;          // when an index serves the column
        std::unique_ptr<ConjuntoTextos> memoria;   // otherwise: the column read once
        std::optional<std::size_t> indiceInsercao;  // where added rows carry this column
    };

    // For table T with columns A and B it gives INSERT INTO "T" ("A","B") VALUES (?,?). All parts
    // are put in by one arg() call, so a %2 inside a name stays as it is.
    static QString sqlInsercao(const QString& tabela, std::span<const QString> colunas) {
        QStringList nomes, marcas;
        for (const auto& c : colunas) {
            nomes << aspas(c);
            marcas << QStringLiteral("?");
        }
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(aspas(tabela), nomes.join(u','), marcas.join(u','));
    }

    bool temIndice(const QString& coluna) {
        Comando lista(m_db, QStringLiteral("SELECT name FROM pragma_index_list(?)"));
        lista.liga(1, m_tabela);
        while (lista.passo()) {
            const QString indice = QString::fromUtf8(
                reinterpret_cast<const char*>(sqlite3_column_text(lista.stmt(), 0)));
            // Only an index's first column serves a search on that column alone: an index on (A,
            // B) helps find A but not B.
            Comando info(m_db, QStringLiteral("SELECT name FROM pragma_index_info(?) WHERE seqno = 0"));
            info.liga(1, indice);
            if (info.passo()) {
                const QString primeira = QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(info.stmt(), 0)));
                if (primeira.compare(coluna, Qt::CaseInsensitive) == 0) return true;
            }
        }
        return false;
    }

    Busca* buscaPronta(const QString& coluna) {
        // A run searches the same two columns line after line: compare names before folding case.
        for (Busca& b : m_buscas)
            if (b.nome == coluna) return &b;
        for (Busca& b : m_buscas)
            if (b.nome.compare(coluna, Qt::CaseInsensitive) == 0) return &b;
        return nullptr;
    }

    // Returns the ready search or prepares it. With A and B named at opening, the first search of
    // A prepares both, and the first search of B finds its own ready.
    Busca& buscaDe(const QString& coluna) {
        if (Busca* b = buscaPronta(coluna)) return *b;
        // Prepare every column the caller said it would search, so that the columns without an
        // index are read together, in one pass over the table.
        QStringList preparar{coluna};
        // Names are compared without case, so a column listed twice, or already prepared, does not
        // get a second search.
        for (const QString& c : m_colunasBusca)
            if (!buscaPronta(c) && !preparar.contains(c, Qt::CaseInsensitive)) preparar << c;
        // These pointers stay valid while more searches are added, because appending to a deque
        // does not move its elements.
        std::vector<Busca*> semIndice;
        for (const QString& c : preparar) {
            Busca& b = m_buscas.emplace_back();
            b.nome = c;
            for (std::size_t i = 0; i < m_colunas.size(); ++i)
                if (m_colunas[i].compare(c, Qt::CaseInsensitive) == 0) b.indiceInsercao = i;
            if (temIndice(c)) {
                // LIMIT 1 stops at the first match, since only the existence of a row matters.
                b.comando = std::make_unique<Comando>(
                    m_db, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1").arg(aspas(m_tabela), aspas(c)));
            } else {
                // Without an index each search would read the whole table: read it once instead.
                b.memoria = std::make_unique<ConjuntoTextos>();
                semIndice.push_back(&b);
            }
        }
        if (!semIndice.empty()) {
            Comando conta(m_db, QStringLiteral("SELECT count(*) FROM %1").arg(aspas(m_tabela)));
            if (conta.passo()) {
                // The count includes rows where the column is null, which are not inserted, so it
                // may exceed the texts a set receives.
                const auto linhas = std::size_t(sqlite3_column_int64(conta.stmt(), 0));
                for (Busca* b : semIndice) b->memoria->reserva(linhas);
            }
            QStringList nomes;
            for (const Busca* b : semIndice) nomes << aspas(b->nome);
            // Columns are selected in the order of `semIndice`, so result column i belongs to
            // semIndice[i].
            Comando todos(m_db, QStringLiteral("SELECT %1 FROM %2").arg(nomes.join(u','), aspas(m_tabela)));
            while (todos.passo()) {
                for (int i = 0; i < int(semIndice.size()); ++i) {
                    if (sqlite3_column_type(todos.stmt(), i) == SQLITE_NULL) continue;
                    // SQLite turns a number into text here, so 123 is found by searching "123".
                    // The pointer holds only until the next step.
                    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(todos.stmt(), i));
                    semIndice[i]->memoria->insere(std::string_view(p, sqlite3_column_bytes(todos.stmt(), i)));
                }
            }
        }
        // Not null: `coluna` is the first name in `preparar`, so the loop above has added it.
        return *buscaPronta(coluna);
    }

    sqlite3* m_db;
    QString m_tabela;
    std::vector<QString> m_colunas;
    std::vector<QString> m_colunasBusca;
    Comando m_insercao;
    // Holds the texts bound to the insert. The search has a buffer of its own, so encoding one
    // never disturbs what the other statement points to.
    std::string m_bufferLinha;
    std::deque<Busca> m_buscas;  // stable addresses: callers hold a reference while searching
    std::string m_bufferBusca;
    QStringEncoder m_utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
    bool m_somenteBusca;
    bool m_emTransacao = false;
    QElapsedTimer m_inicioLote;
    QElapsedTimer m_fimLote;
    // Rows of the open batch only; a successful commit moves them to m_gravadas.
    qsizetype m_pendentes = 0;
    qsizetype m_gravadas = 0;
};

// Owns the connection. Its tables share that connection, and SQLite does not nest BEGIN, so only
// one of them may have a batch open at a time.
class BancoSQLite final : public Banco {
public:
    explicit BancoSQLite(const QString& caminho) {
        confereFormato(caminho);
        const QByteArray utf8 = caminho.toUtf8();
        // Without the create flag a missing file is an error. SQLite may still fall back to
        // read-only when the system denies writing, which is why that is tested further down.
        const int rc = sqlite3_open_v2(utf8.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            // The message is copied before the close because its text belongs to the handle. A
            // failed open usually still leaves a handle to close; it is null when memory ran out,
            // and closing null does nothing.
            const QString msg = mensagemDe(rc, QString::fromUtf8(m_db ? sqlite3_errmsg(m_db) : sqlite3_errstr(rc)));
            sqlite3_close(m_db);
            throw ErroBanco(msg);
        }
        sqlite3_extended_result_codes(m_db, 1);
        // Without it, a locked database fails at once. The 5000 ms cover many batches of another
        // run, each about 250 ms with a 5 ms pause after it.
        sqlite3_busy_timeout(m_db, kEsperaBloqueioMs);
        // A page cache that holds the employee indexes of a large installation: without it every
        // search of a run reads its index pages from the operating system again.
        sqlite3_exec(m_db, "PRAGMA cache_size = -16384", nullptr, nullptr, nullptr);
        try {
            // Reading the schema proves the file is a sound database before anyone relies on it.
            executa(m_db, "SELECT count(*) FROM sqlite_master");
            if (sqlite3_db_readonly(m_db, "main") == 1)
                throw ErroBanco(QStringLiteral("O banco de dados não pode ser alterado (somente leitura). Verifique as permissões do arquivo %1.")
                                    .arg(QFileInfo(caminho).fileName()));
        } catch (...) {
            // The destructor does not run when the constructor throws, so the connection is closed
            // here before the error goes on.
            sqlite3_close(m_db);
            throw;
        }
    }
    // sqlite3_close refuses a connection that still has statements, so cursors and tables must be
    // gone by now.
    ~BancoSQLite() override { sqlite3_close(m_db); }

    std::unique_ptr<Cursor> leTabela(const QString& tabela) override {
        return std::make_unique<CursorSQLite>(m_db, QStringLiteral("SELECT * FROM %1").arg(aspas(tabela)),
                                              std::vector<Valor>{});
    }

    std::unique_ptr<Cursor> consulta(const QString& sql, const std::vector<Valor>& parametros) override {
        return std::make_unique<CursorSQLite>(m_db, sql, parametros);
    }

    std::unique_ptr<TabelaEdicao> abreParaEdicao(const QString& tabela,
                                                 std::span<const QString> colunas,
                                                 std::span<const QString> colunasBusca,
                                                 bool somenteBusca) override {
        return std::make_unique<TabelaEdicaoSQLite>(m_db, tabela, colunas, colunasBusca, somenteBusca);
    }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace

std::unique_ptr<Banco> abreSQLite(const QString& caminho, const QString& senha) {
    (void)senha;
    return std::make_unique<BancoSQLite>(caminho);
}

}  // namespace qvx
