/*
 * Runs the database layer against real files in temporary folders: cursors, batches, existence
 * lookups, lock waits and the refusal of unusable files, plus the choice of dialect by product
 * name, which needs no file. A builder prepares the tables and seeds rows, and the engine then
 * opens the same path. Writing follows one order: open the table for editing, start the batch,
 * insert, confirm. Rows left unconfirmed when the table goes away are lost.
 */
#include <sqlite3.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "apoio.h"
#include "banco/dialetos.h"
#include "banco/engine.h"
#include "banco/locator.h"
#include "fixture.h"

namespace qvx {
namespace {

// Gives each test its own folder and database. Members are destroyed in reverse order, so the
// builder goes before the folder that contains its file.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override {
        caminho = dir.path() + "/QVX.mdb";
        construtor = std::make_unique<demo::Construtor>(caminho);
    }
    QTemporaryDir dir;
    QString caminho;
    // Held by pointer so that a test can end the builder early, as the read-only test does.
    std::unique_ptr<demo::Construtor> construtor;
};

// Values are matched to these columns by position, so each row inserted with this list carries
// four values in this order.
const std::array<QString, 4> kColunas{"Codigo", "RG", "Salario", "Telefone"};

TEST_F(EngineTest, TextNumberAndNullRoundTrip) {
    {
        auto banco = abreSQLite(caminho, "KtoWv");
        auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
        const std::array<Valor, 4> valores{Valor("00000001"), Valor(std::int64_t(121231231)),
                                           Valor(123.456), Valor(Nulo{})};
        tabela->iniciaLote();
        EXPECT_EQ(tabela->insere(valores, QDeadlineTimer::Forever).gravadas, 1);
        tabela->confirmaLote();
        EXPECT_EQ(tabela->gravadas(), 1);
    }
    // Read through a new connection after the writing one is gone, so the values must come from
    // the file.
    auto banco = abreSQLite(caminho, "KtoWv");
    auto cursor = banco->leTabela("Cad_Funcionarios");
    ASSERT_TRUE(cursor->proxima());
    // Written as "Codigo" and asked for as "codigo": column names match whatever their case.
    EXPECT_EQ(cursor->valor("codigo"), Valor("00000001"));
    // A whole number reaches a text column as its plain decimal text.
    EXPECT_EQ(cursor->valor("RG"), Valor("121231231"));
    EXPECT_EQ(cursor->valor("Salario"), Valor("123.456"));
    // Null stays null and does not turn into empty text.
    EXPECT_TRUE(ehNulo(cursor->valor("Telefone")));
    EXPECT_FALSE(cursor->proxima());
    EXPECT_THROW(cursor->valor("Inexistente"), ErroBanco);
}

TEST_F(EngineTest, EmptyTableHasNoFirstRow) {
    auto banco = abreSQLite(caminho, {});
    EXPECT_FALSE(banco->leTabela("Cad_Empresas")->proxima());
}

TEST_F(EngineTest, QueryParametersAreBoundNotSpliced) {
    construtor->parametro("0001", "0001", "Geral");
    construtor->parametro("x' OR '1'='1", "0002", "Injetado");
    auto banco = abreSQLite(caminho, {});
    // Pasted between quotes, this value would make the condition CodEmpresa = 'x' OR '1'='1',
    // which matches both rows. Bound as a parameter, it equals only the code of the second.
    auto cursor = banco->consulta("SELECT * FROM Cad_Parametros WHERE CodEmpresa = ?",
                                  {Valor("x' OR '1'='1")});
    ASSERT_TRUE(cursor->proxima());
    EXPECT_EQ(cursor->valor("Codigo"), Valor("0002"));
    EXPECT_FALSE(cursor->proxima());
}

// The parameter tells the builder whether to create indexes; the answers must be the same either
// way.
class BuscaTest : public ::testing::TestWithParam<bool> {};

TEST_P(BuscaTest, RowAddedIsFoundAtOnceAndByTheNextRun) {
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/QVX.mdb";
    demo::Construtor c(caminho, GetParam());
    c.funcionario("00000001", "12345678900", "Ana");
    const std::array<Valor, 4> novo{Valor("00000002"), Valor(Nulo{}), Valor(Nulo{}), Valor(Nulo{})};
    using V = std::vector<char>;
    {
        auto banco = abreSQLite(caminho, {});
        auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
        tabela->iniciaLote();
        const std::array<QString, 4> codigos{"00000002", "00000001", "1", "00000001"};
        // Exact texts, in the order asked, a value asked twice answered twice.
        EXPECT_EQ(tabela->existem("Codigo", codigos), (V{0, 1, 0, 1}));
        EXPECT_EQ(tabela->existem("PIS_Func", std::array<QString, 1>{"12345678900"}), V{1});
        tabela->insere(novo, QDeadlineTimer::Forever);
        // The new row is inserted but not yet confirmed, and the lookup must already count it. "1"
        // stays absent because codes are compared as text, so it does not equal "00000001".
        EXPECT_EQ(tabela->existem("Codigo", codigos), (V{1, 1, 0, 1}));
        // A column the new row leaves empty.
        EXPECT_EQ(tabela->existem("PIS_Func", std::array<QString, 1>{"00000002"}), V{0});
        tabela->confirmaLote();
    }
    auto banco = abreSQLite(caminho, {});
    // A new connection and table object, with no memory of the earlier insert, must find the
    // confirmed row in the file.
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
    tabela->iniciaLote();
    EXPECT_EQ(tabela->existem("Codigo", std::array<QString, 1>{"00000002"}), V{1});
}

// Codes that are not short strings of digits, registered and added: each is found by its exact
// bytes only, with or without an index.
TEST_P(BuscaTest, TextsOfEveryShapeAreFoundByTheirExactBytes) {
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/QVX.mdb";
    demo::Construtor c(caminho, GetParam());
    for (const char* codigo : {"A1", "123456789012345678", "0", "Ção 7"})
        c.funcionario(codigo, "12345678900", "Ana");
    const std::array<Valor, 4> novo{Valor("b2"), Valor(Nulo{}), Valor(Nulo{}), Valor(Nulo{})};
    // Registered codes sit beside near misses: another case, one digit fewer (17 against 18), an
    // extra zero, a missing accent and the empty text. A comparison by number or without regard to
    // case would answer 1 where 0 is expected.
    const std::array<QString, 11> codigos{
        "A1", "a1", "123456789012345678", "12345678901234567", "0", "00", "", "Ção 7", "Cao 7",
        "b2", "B2"};
    using V = std::vector<char>;
    auto banco = abreSQLite(caminho, {});
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
    tabela->iniciaLote();
    EXPECT_EQ(tabela->existem("Codigo", codigos), (V{1, 0, 1, 0, 1, 0, 0, 1, 0, 0, 0}));
    tabela->insere(novo, QDeadlineTimer::Forever);
    // Only the tenth answer changes: "b2" now exists, while "B2" still does not.
    EXPECT_EQ(tabela->existem("Codigo", codigos), (V{1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0}));
    tabela->confirmaLote();
}

INSTANTIATE_TEST_SUITE_P(Engine, BuscaTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Indexed" : "WithoutIndexes";
});

TEST_F(EngineTest, UnstoredRowsAreDroppedWhole) {
    {
        auto banco = abreSQLite(caminho, {});
        auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
        const std::array<Valor, 4> v{Valor("1"), Valor(Nulo{}), Valor(Nulo{}), Valor(Nulo{})};
        tabela->iniciaLote();
        tabela->insere(v, QDeadlineTimer::Forever);
        // The row is counted as pending, and the scope then ends without confirmaLote, so the
        // count read afterwards from the file must be 0.
        EXPECT_EQ(tabela->pendentes(), 1);
    }
    EXPECT_EQ(demo::consultaTexto(caminho, "SELECT count(*) FROM Cad_Funcionarios"), "0");
}

TEST_F(EngineTest, MissingTableAndColumnAreNamed) {
    auto banco = abreSQLite(caminho, {});
    try {
        // The missing table is reported on opening the cursor, before any row is asked for.
        banco->leTabela("Cad_Nada");
        FAIL();
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.mensagem(), QStringLiteral("A tabela Cad_Nada não existe no banco de dados."));
    }
    const std::array<QString, 1> colunas{"ColunaNova"};
    try {
        // Here the table exists and only the column is missing; the check comes at opening, before
        // a batch starts.
        banco->abreParaEdicao("Cad_Funcionarios", colunas);
        FAIL();
    } catch (const ErroBanco& e) {
        EXPECT_EQ(e.mensagem(),
                  QStringLiteral("A coluna ColunaNova não existe na tabela Cad_Funcionarios."));
    }
}

TEST_F(EngineTest, LockHeldByAnotherProgramEndsInAnErrorAfterAWait) {
    auto banco = abreSQLite(caminho, {});
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", kColunas);
    sqlite3* outro = nullptr;
    ASSERT_EQ(sqlite3_open(caminho.toUtf8().constData(), &outro), SQLITE_OK);
    // BEGIN IMMEDIATE takes SQLite's write lock at once, without writing anything, so this second
    // connection stands for another program in the middle of a write.
    ASSERT_EQ(sqlite3_exec(outro, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::array<Valor, 4> v{Valor("1"), Valor(Nulo{}), Valor(Nulo{}), Valor(Nulo{})};
    QElapsedTimer relogio;
    relogio.start();
    try {
        tabela->iniciaLote();
        // ADD_FAILURE lets the test continue, so the other connection is still rolled back and
        // closed below.
        ADD_FAILURE() << "the batch went through a held lock";
    } catch (const ErroBanco& e) {
        EXPECT_TRUE(e.mensagem().contains("bloqueado")) << e.what();
        EXPECT_FALSE(e.mensagem().contains("KtoWv"));
    }
    // The promised wait: neither given up at once nor waited twice.
    EXPECT_GE(relogio.elapsed(), 4900);
    // Waiting twice the shortest accepted time would take 9800 ms, well past this limit.
    EXPECT_LT(relogio.elapsed(), 7000);
    sqlite3_exec(outro, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(outro);
    // The same table object is used again: a failed start must leave it able to begin a batch once
    // the lock is gone.
    tabela->iniciaLote();
    tabela->insere(v, QDeadlineTimer::Forever);
    tabela->confirmaLote();
    EXPECT_EQ(tabela->gravadas(), 1);
}

// Times are in milliseconds: decorrido is the time since the last batch, restante the pause still
// due.
struct CasoPausa {
    const char* nome;
    qint64 decorrido, restante;
};
class PausaTest : public ::testing::TestWithParam<CasoPausa> {};

// The clock may move between two readings: the pause never becomes negative (a wait of 2^64 ms
// once it is made unsigned) nor longer than itself.
TEST_P(PausaTest, RemainingPauseStaysWithinTheWholePause) {
    EXPECT_EQ(restanteDaPausa(kPausaEntreLotesMs, GetParam().decorrido), GetParam().restante);
}

// One millisecond past the end would give -1 and is held at 0; a clock that went back 3 would give
// the pause plus 3 and is held at the whole pause.
INSTANTIATE_TEST_SUITE_P(Engine, PausaTest,
                         ::testing::Values(CasoPausa{"JustEnded", 0, kPausaEntreLotesMs},
                                           CasoPausa{"PartlyPassed", 1, kPausaEntreLotesMs - 1},
                                           CasoPausa{"ExactlyPassed", kPausaEntreLotesMs, 0},
                                           CasoPausa{"TickedPastIt", kPausaEntreLotesMs + 1, 0},
                                           CasoPausa{"LongAgo", 1000000, 0},
                                           CasoPausa{"ClockWentBack", -3, kPausaEntreLotesMs}),
                         [](const auto& info) { return std::string(info.param.nome); });

TEST_F(EngineTest, ReadOnlyFileIsRefusedAtOpening) {
    // The builder is ended first, so it no longer holds the file when the permissions change.
    construtor.reset();
    QFile::setPermissions(caminho, QFile::ReadOwner);
    // Tries the permissions before relying on them: if the file still opens for writing, the
    // refusal cannot be provoked and the test is skipped.
    if (QFile f(caminho); f.open(QIODevice::ReadWrite))
        GTEST_SKIP() << "root writes to any file: permissions cannot be tested as root";
    EXPECT_THROW(abreSQLite(caminho, {}), ErroBanco);
}

// Only a fragment of the message is compared, so the wording around it may change. The contents
// are a byte array because some of them include zero bytes.
struct CasoFormato {
    const char* nome;
    QByteArray conteudo;
    const char* trecho;
};
class FormatoTest : public ::testing::TestWithParam<CasoFormato> {};

TEST_P(FormatoTest, NamesWhatWasFound) {
    QTemporaryDir dir;
    const QString caminho = dir.path() + "/QVX.mdb";
    teste::gravaArquivo(caminho, GetParam().conteudo);
    try {
        abreSQLite(caminho, {});
        FAIL() << "opened";
    } catch (const ErroBanco& e) {
        EXPECT_TRUE(e.mensagem().contains(QString::fromUtf8(GetParam().trecho))) << e.what();
    }
}

// The bytes come from a fixed formula, starting 13, 151, 38, so a failure can be repeated with the
// same contents.
QByteArray bytesAleatorios() {
    QByteArray b;
    for (int i = 0; i < 4096; ++i) b.append(char((i * 7919 + 13) % 251));
    return b;
}

QByteArray sqliteTruncado() {
    // The 16 counts the zero that ends SQLite's signature. With 84 more bytes the file is as long
    // as the 100-byte SQLite header, so it is recognised by its start but has no usable content
    // after it.
    QByteArray b("SQLite format 3\0", 16);
    b.append(QByteArray(84, '\x01'));
    return b;
}

// The explicit length 20 is needed because the text begins with a zero byte: without it the array
// would end there and be empty.
INSTANTIATE_TEST_SUITE_P(
    Engine, FormatoTest,
    ::testing::Values(CasoFormato{"AccessJet",
                                  QByteArray("\0\1\0\0Standard Jet DB\0", 20) +
                                      QByteArray(2000, '\0'),
                                  "banco de dados do Access"},
                      CasoFormato{"TextFile", "[Banco]\r\nCaminho=C:\\QVX\r\n", "arquivo de texto"},
                      CasoFormato{"RandomBytes", bytesAleatorios(), "nenhum formato conhecido"},
                      CasoFormato{"EmptyFile", "", "vazio"},
                      CasoFormato{"DamagedSQLite", sqliteTruncado(), "danificado"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx

namespace qvx {
namespace {

// Through ODBC, a database is used only where the program knows how to take its batch lock: one it
// does not know is refused by name, and those it knows are told apart by the names their drivers
// give.
TEST(Dialetos, DatabaseOfUnknownNameIsRefusedAndKnownOnesAreFound) {
    for (const char* desconhecido : {"Oracle", "DB2/LINUXX8664", "ACCESS", ""}) {
        // The lookup answers null for an unknown name, while exigeDialeto turns the same case into
        // an error, so callers of the latter get a reference without checking.
        EXPECT_EQ(dialetoDoProduto(QLatin1String(desconhecido)), nullptr) << desconhecido;
        try {
            exigeDialeto(QLatin1String(desconhecido));
            ADD_FAILURE() << "accepted " << desconhecido;
        } catch (const ErroBanco& e) {
            EXPECT_EQ(e.tipo(), TipoErro::NaoAbre);
            EXPECT_TRUE(e.mensagem().contains("não é um dos que o programa sabe bloquear"))
                << e.mensagem().toStdString();
        }
    }
    // Addresses are compared, so each name must lead to the one shared dialect object and not to
    // an equal copy. MariaDB and MySQL share theirs.
    EXPECT_EQ(&exigeDialeto("MariaDB"), &dialetoMariaDB());
    EXPECT_EQ(&exigeDialeto("MySQL"), &dialetoMariaDB());
    EXPECT_EQ(&exigeDialeto("PostgreSQL"), &dialetoPostgres());
    EXPECT_EQ(&exigeDialeto("SQLite"), &dialetoSQLite());
    EXPECT_EQ(&exigeDialeto("Microsoft SQL Server"), &dialetoSqlServer());
}

}  // namespace
}  // namespace qvx
