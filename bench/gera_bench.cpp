// gera-bench: the data of the import benchmark.
//   gera-bench banco PASTA FUNCIONARIOS         QVX.mdb with that many employees (indexed)
//   gera-bench servidor URI FUNCIONARIOS        the same tables and rows in an empty database of a
//                                               PostgreSQL server, or of a MariaDB server named by
//                                               an ODBC connection string
//   gera-bench arquivo CAMINHO LINHAS [CSV]     an import file: 70% new employees, 10% repeating an
//                                               existing code, 10% an existing PIS, 10% invalid;
//                                               with CSV, the rows the new lines become, for the
//                                               reference import
//   gera-bench novos CAMINHO LINHAS PRIMEIRO    an import file of new employees only, numbered
//                                               from PRIMEIRO: two files whose ranges overlap
//                                               share those employees line for line (the same
//                                               code, PIS and name)
//   gera-bench escritor BANCO MS PARADA          another program of the installation: a row into
//                                               Cad_Escalas every MS milliseconds through SQLite's
//                                               standard busy timeout (5 s), until the file PARADA
//                                               exists; then prints its writes, failures and
//                                               slowest write
#include <sqlite3.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "banco/locator.h"
#include "comum/text.h"
#include "fixture.h"
#include "registro/funcionario.h"

namespace qvx {
// Makes benchmark rows from a running number alone, so a database and an import file made by
// separate calls agree on codes and PIS without sharing data. main picks the function by the first
// argument. banco and servidor store existing employees 0 to n-1; arquivo computes its repeated
// codes and PIS with the same formulas, so they hit stored rows only if its EXISTENTES is no
// larger than that n. linhaDeBenchmark is declared here because arquivo calls it before its
// definition. escritor shares none of this: it writes to a database that must already hold
// Cad_Escalas.
QByteArray linhaDeBenchmark(const QString& codigo, const QString& pis, qint64 k);
}

namespace {

// New codes start far above the existing ones, which are i + 1, so the two ranges stay apart below
// 50 million existing employees. New codes keep eight digits while k is under 50 million.
constexpr qint64 kCodigoNovo = 50'000'000;
// Both PIS bases have eleven digits; the gap to kPISNovo leaves room for 60 billion existing
// employees before the ranges meet.
constexpr qint64 kPISExistente = 10'000'000'000;
constexpr qint64 kPISNovo = 70'000'000'000;

// i = 0 gives "00000001". servidor builds the same text in SQL, so a change here must be made
// there too.
QString codigoExistente(qint64 i) { return QStringLiteral("%1").arg(i + 1, 8, 10, QChar(u'0')); }
QString pisExistente(qint64 i) { return QString::number(kPISExistente + i); }

int banco(const QString& pasta, qint64 n) {
    const QString caminho = pasta + QStringLiteral("/QVX.mdb");
    qvx::demo::Construtor c(caminho);
    c.empresa("0001", "Empresa de Teste");
    c.parametro("0001", "0001", "Geral");
    c.escala("0001", "0001", "Comercial");
    // One transaction holds the whole load; otherwise SQLite would commit, and sync to disk, once
    // per row.
    c.executa("BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        c.db(),
        "INSERT INTO Cad_Funcionarios (Codigo, Nome, PIS_Func, CodEmpresa, Parametro, "
        "Escala, Admissao, Cidade, FuncionarioAtivo) VALUES "
        "(?, ?, ?, '0001', '0001', '0001', '01/01/2020', 'Campinas', 'S')",
        -1, &st, nullptr);
    for (qint64 i = 0; i < n; ++i) {
        const QByteArray codigo = codigoExistente(i).toUtf8();
        const QByteArray nome = QStringLiteral("Funcionário Existente %1").arg(i).toUtf8();
        const QByteArray pis = pisExistente(i).toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the text: the byte arrays end with each turn of the
        // loop, while the bindings outlive it.
        sqlite3_bind_text(st, 1, codigo.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, nome.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 3, pis.constData(), -1, SQLITE_TRANSIENT);
        // An INSERT gives no rows, so SQLITE_DONE is its success; anything else ends the command
        // before COMMIT.
        if (sqlite3_step(st) != SQLITE_DONE) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(c.db()));
            return 1;
        }
        // The statement must be reset before it can take new values and run again.
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    c.executa("COMMIT");
    qvx::demo::escreveConfiguracao(pasta, pasta);
    return 0;
}

// The same employees as `banco`, made by the server itself; the indexes come after the rows, as a
// restore would make them.
int servidor(const QString& uri, qint64 n) {
    try {
        qvx::demo::Construtor c(uri, qvx::demo::Esquema{false, false, {}});
        c.empresa("0001", "Empresa de Teste");
        c.parametro("0001", "0001", "Geral");
        c.escala("0001", "0001", "Comercial");
        // Sequence tables include both ends, hence n - 1: with n = 1000, seq runs from 0 to 999,
        // giving codes 00000001 to 00001000 and PIS 10000000000 to 10000000999.
        if (qvx::ehConexaoOdbc(uri)) {
            // MariaDB, through the ODBC engine: its sequence tables give the rows.
            c.executa(QStringLiteral(
                          "INSERT INTO Cad_Funcionarios (Codigo, Nome, PIS_Func, CodEmpresa, "
                          "Parametro, Escala, Admissao, Cidade, FuncionarioAtivo) "
                          "SELECT LPAD(seq + 1, 8, '0'), CONCAT('Funcionário Existente ', seq), "
                          "CAST(%1 + seq AS CHAR), '0001', '0001', '0001', '01/01/2020', "
                          "'Campinas', 'S' FROM seq_0_to_%2")
                          .arg(kPISExistente)
                          .arg(n - 1));
            c.executa(
                QStringLiteral("CREATE INDEX IX_Funcionarios_Codigo ON Cad_Funcionarios (Codigo)"));
            c.executa(
                QStringLiteral("CREATE INDEX IX_Funcionarios_PIS ON Cad_Funcionarios (PIS_Func)"));
            // Rows loaded in bulk need fresh statistics for the optimizer to judge the new indexes
            // by.
            c.executa(QStringLiteral("ANALYZE TABLE Cad_Funcionarios"));
            return 0;
        }
        // PostgreSQL gets the load, the indexes and the statistics as one text of several
        // statements. generate_series also includes both ends.
        c.executa(
            QStringLiteral("INSERT INTO Cad_Funcionarios (Codigo, Nome, PIS_Func, CodEmpresa, "
                           "Parametro, Escala, Admissao, Cidade, FuncionarioAtivo) "
                           "SELECT lpad((g + 1)::text, 8, '0'), 'Funcionário Existente ' || g, "
                           "(%1 + g)::text, '0001', '0001', '0001', '01/01/2020', 'Campinas', 'S' "
                           "FROM generate_series(0, %2) AS g; "
                           "CREATE INDEX IX_Funcionarios_Codigo ON Cad_Funcionarios (Codigo); "
                           "CREATE INDEX IX_Funcionarios_PIS ON Cad_Funcionarios (PIS_Func); "
                           "ANALYZE Cad_Funcionarios")
                .arg(kPISExistente)
                .arg(n - 1));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}

// Null becomes an empty field. Text with a comma or a quote is quoted and its quotes doubled: a
// "b" becomes "a ""b""". The address made by linhaDeBenchmark has commas, so this case is common.
QString csv(const qvx::Valor& v) {
    if (qvx::ehNulo(v)) return {};
    QString s = qvx::textoDoValor(v);
    if (s.contains(u',') || s.contains(u'"'))
        s = u'"' + s.replace(u'"', QStringLiteral("\"\"")) + u'"';
    return s;
}

// Line k depends on k and, for repeats, on existentes, never on earlier lines. With soNovos,
// existentes serves only the check below. Returns 2 for a bad count, 1 when a file cannot be
// opened.
int arquivo(const QString& caminho, qint64 linhas, const QString& caminhoCsv, qint64 existentes,
            qint64 primeiro = 0, bool soNovos = false) {
    // Some lines repeat a code or a PIS of the existing employees: there must be one at least.
    if (existentes < 1) {
        std::fprintf(stderr, "gera-bench arquivo: EXISTENTES deve ser ao menos 1\n");
        return 2;
    }
    QFile f(caminho);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 1;
    QFile saidaCsv(caminhoCsv);
    // Without a CSV path saidaCsv stays closed, and isOpen() in the loop then skips the rows.
    if (!caminhoCsv.isEmpty() && !saidaCsv.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // Names the company, parameter set and schedule that banco and servidor create.
    const qvx::DadosPadrao padrao{
        "0001  -  Empresa de Teste", "0001 - Geral", "0001 - Comercial", false, false, true};
    // Taken once, so a run that crosses midnight still gives one date to every row.
    const QDate hoje = QDate::currentDate();
    QByteArray bloco;
    for (qint64 k = primeiro; k < primeiro + linhas; ++k) {
        QString codigo = QStringLiteral("%1").arg(kCodigoNovo + k, 8, 10, QChar(u'0'));
        QString pis = QString::number(kPISNovo + k);
        // The last digit of k sets the kind of line: 0 to 6 new, 7 a stored code, 8 a stored PIS,
        // 9 invalid. soNovos forces the first kind.
        switch (soNovos ? 0 : k % 10) {
            case 7:
                // The multiplier scatters the repeats over the table instead of taking neighbours:
                // with 1,000,000 existing, k = 7 gives index 55433, code "00055434". The PIS stays
                // new, so only the code collides.
                codigo = codigoExistente((k * 7919) % existentes);
                break;
            case 8:
                pis = pisExistente((k * 104729) % existentes);
                break;
            case 9:
                // k = 9 gives "ABC00009": the usual eight characters, but not a number.
                codigo = QStringLiteral("ABC%1").arg(k % 100000, 5, 10, QChar(u'0'));
                break;
            default:
                break;
        }
        const QByteArray linha = qvx::linhaDeBenchmark(codigo, pis, k);
        bloco += linha;
        bloco += "\r\n";
        // Must match the switch above: repeated and invalid lines get no CSV row. The row is cut
        // from the finished line, so it shows the fields after encoding and trimming to width.
        if ((soNovos || k % 10 < 7) && saidaCsv.isOpen()) {
            const auto valores = qvx::MontaFuncionario(qvx::cortaLinha(linha), padrao, hoje);
            QStringList campos;
            for (const auto& v : valores.valores) campos << csv(v);
            saidaCsv.write(campos.join(u',').toUtf8() + '\n');
        }
        // Writes in blocks of about 1 MiB: at 364 bytes a line with its line break, every 2881
        // lines.
        if (bloco.size() > (1 << 20)) {
            f.write(bloco);
            bloco.clear();
        }
    }
    // The remainder, which for a small file is everything.
    f.write(bloco);
    return 0;
}

}  // namespace

namespace qvx {
// One full 362-byte line, every field filled as the file's producer fills it.
QByteArray linhaDeBenchmark(const QString& codigo, const QString& pis, qint64 k) {
    static constexpr const char* kCidades[] = {"São Paulo", "Campinas", "Ribeirão Preto",
                                               "Jundiaí"};
    // The order must follow kLayout, since the loop below pairs the two by index. The remainders
    // keep numbers within their widths, and days stop at 28 so that any month is valid: k = 30
    // gives "03072005".
    const QString campos[kNumeroCampos] = {
        codigo,
        QStringLiteral("Funcionário Importado Número %1").arg(k),
        pis,
        QStringLiteral("%1").arg(k % 50 + 1, 10, 10, QChar(u'0')),
        QStringLiteral("%1").arg(k % 20 + 1, 4, 10, QChar(u'0')),
        QStringLiteral("%1%2%3")
            .arg(k % 28 + 1, 2, 10, QChar(u'0'))
            .arg(k % 12 + 1, 2, 10, QChar(u'0'))
            .arg(2000 + k % 25),
        QStringLiteral("119%1").arg(k % 100000000, 8, 10, QChar(u'0')),
        QStringLiteral("%1").arg(k % 1000000000, 10, 10, QChar(u'0')),
        QStringLiteral("%1").arg(k % 100000000000LL, 11, 10, QChar(u'0')),
        QStringLiteral("Rua das Acácias, %1, apto %2").arg(k % 2000).arg(k % 300),
        QString::fromUtf8(kCidades[k % 4]),
        QStringLiteral("Jardim Paulista"),
        QStringLiteral("13%1-%2")
            .arg(k % 1000, 3, 10, QChar(u'0'))
            .arg(k % 1000, 3, 10, QChar(u'0')),
        QStringLiteral("%1,00").arg(1500 + k % 5000),
        QStringLiteral("%1").arg(k % 10000000, 7, 10, QChar(u'0')),
        QStringLiteral("%1").arg(k % 10000, 4, 10, QChar(u'0')),
    };
    // Starting from spaces pads short fields on the right.
    QByteArray linha(kTamanhoLinha, ' ');
    for (std::size_t i = 0; i < kNumeroCampos; ++i) {
        // Encoded before it is cut, because widths count bytes; the cut keeps a long text out of
        // the next field.
        const QByteArray b = codificaWindows1252(campos[i]).value_or("?").left(kLayout[i].largura);
        // inicio counts from 1. Replacing equal lengths keeps the line's size.
        linha.replace(kLayout[i].inicio - 1, b.size(), b);
    }
    return linha;
}
}  // namespace qvx

namespace {

int escritor(const QString& caminho, int intervaloMs, const QString& parada) {
    sqlite3* db = nullptr;
    // Without the create flag, a mistyped path fails instead of making an empty database.
    if (sqlite3_open_v2(caminho.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) !=
        SQLITE_OK) {
        std::fprintf(stderr, "escritor: %s\n", sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO Cad_Escalas (CodEmpresa, Codigo, Descricao, TipoEscala) "
                       "VALUES ('9999', ?, 'batida', 'X')",
                       -1, &st, nullptr);
    qint64 escritas = 0, falhas = 0, maior = 0;
    // Looked at once per round, so stopping can wait for a write and its pause.
    while (!QFile::exists(parada)) {
        QElapsedTimer t;
        t.start();
        // The attempt number, from 0; a failed attempt leaves a gap in the codes.
        sqlite3_bind_int64(st, 1, escritas + falhas);
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        // Includes time spent waiting for a lock, and counts failed attempts too.
        maior = std::max(maior, t.elapsed());
        if (rc == SQLITE_DONE)
            ++escritas;
        else
            ++falhas;
        // Sleeps what is left of the interval: 70 ms after a 30 ms write at MS = 100. A slower
        // write gives 0; a negative value would turn into a huge unsigned sleep.
        QThread::msleep(static_cast<unsigned long>(std::max<qint64>(0, intervaloMs - t.elapsed())));
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    std::printf("escritas %lld falhas %lld maior_espera_ms %lld\n",
                static_cast<long long>(escritas), static_cast<long long>(falhas),
                static_cast<long long>(maior));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() >= 4 && a[1] == u"banco") return banco(a[2], a[3].toLongLong());
    if (a.size() >= 4 && a[1] == u"servidor") return servidor(a[2], a[3].toLongLong());
    // EXISTENTES defaults to a million; give it when the database holds fewer.
    if (a.size() >= 4 && a[1] == u"arquivo")
        return arquivo(a[2], a[3].toLongLong(), a.size() > 4 ? a[4] : QString(),
                       a.size() > 5 ? a[5].toLongLong() : 1'000'000);
    if (a.size() >= 5 && a[1] == u"novos")
        return arquivo(a[2], a[3].toLongLong(), QString(), 1, a[4].toLongLong(), true);
    if (a.size() >= 5 && a[1] == u"escritor") return escritor(a[2], a[3].toInt(), a[4]);
    std::fprintf(stderr,
                 "uso: gera-bench banco PASTA N | servidor URI N | "
                 "arquivo CAMINHO LINHAS [CSV [EXISTENTES]] | novos CAMINHO LINHAS PRIMEIRO | "
                 "escritor BANCO MS PARADA\n");
    return 2;
}
