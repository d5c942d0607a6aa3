// Faults the program must survive with nothing lost and every failure told: locks held by other
// programs, a killed process, a full disk, unreadable files and hostile input.
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>

#include "database/engine.h"
#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::OperadorGravador;
using D = ResultadoImportacao::Desfecho;

QByteArray arquivoGrande(int linhas, int primeiro = 1) {
    QByteArray dados;
    dados.reserve(qsizetype(linhas) * 364);
    for (int i = primeiro; i < primeiro + linhas; ++i)
        dados += linhaValida(QString::number(i), QString::number(100000 + i)) + "\r\n";
    return dados;
}

QStringList argumentosLote(const Instalacao& inst, const QString& arquivo) {
    return {"--arquivo", arquivo, "--empresa", "0001", "--parametro", "0001", "--escala", "0001",
            "--banco", inst.banco};
}

// Another program's connection that holds the database's write lock until released. It asks for
// the lock every half millisecond, as an eager program would, for at most ten seconds.
class Bloqueio final {
public:
    explicit Bloqueio(const QString& banco) {
        sqlite3_open(banco.toUtf8().constData(), &m_db);
        QElapsedTimer t;
        t.start();
        while (!(m_ok = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) &&
               !t.hasExpired(10000))
            usleep(500);
    }
    ~Bloqueio() { libera(); sqlite3_close(m_db); }
    bool ok() const { return m_ok; }
    void libera() {
        if (m_ok) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        m_ok = false;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

// Waits until the table has rows, as seen by another connection.
bool esperaLinhas(const Instalacao& inst, int minimo, int limiteMs = 20000) {
    QElapsedTimer t;
    t.start();
    while (!t.hasExpired(limiteMs)) {
        if (inst.consulta("SELECT count(*) FROM Cad_Funcionarios").toInt() >= minimo) return true;
        QThread::msleep(5);
    }
    return false;
}

TEST(Falhas, DatabaseLockedWhenTheRunStartsWaitsThenTellsAndTheNextRunAddsAll) {
    Instalacao inst;
    const QString arquivo = inst.arquivo(arquivoGrande(20));
    OperadorGravador op;
    {
        Bloqueio outro(inst.banco);
        ASSERT_TRUE(outro.ok());
        const auto r = inst.importa(arquivo, op);
        EXPECT_EQ(r.desfecho, D::Interrompida);
        ASSERT_EQ(op.avisos.size(), 1u);
        EXPECT_TRUE(op.avisos[0].texto.contains("bloqueado por outro programa")) << op.avisos[0].texto.toStdString();
        EXPECT_TRUE(op.avisos[0].texto.endsWith("\rErros: 0\rCorretos: 0"));
    }
    EXPECT_EQ(inst.funcionarios(), 0);
    EXPECT_EQ(inst.importa(arquivo, op).resumo.Corretos, 20);
}

TEST(Falhas, DatabaseLockedInTheMiddleOfARunKeepsWhatWasStored) {
    Instalacao inst;
    const QString arquivo = inst.arquivo(arquivoGrande(300000));
    QProcess lote;
    lote.start(QStringLiteral(QVX_LOTE), argumentosLote(inst, arquivo));
    ASSERT_TRUE(esperaLinhas(inst, 1));
    {
        Bloqueio outro(inst.banco);  // waits for the batch under way, then holds the lock
        ASSERT_TRUE(outro.ok());
        ASSERT_TRUE(lote.waitForFinished(30000));
    }
    const QString erro = QString::fromUtf8(lote.readAllStandardError());
    EXPECT_EQ(lote.exitCode(), 3) << erro.toStdString();
    EXPECT_TRUE(erro.contains("bloqueado por outro programa")) << erro.toStdString();
    const int guardadas = inst.funcionarios();
    EXPECT_GT(guardadas, 0);
    EXPECT_LT(guardadas, 300000);
    // The notice's count is what the table holds.
    EXPECT_TRUE(erro.contains(QStringLiteral("Corretos: %1").arg(guardadas))) << erro.toStdString();
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op);
    EXPECT_EQ(r.resumo.Corretos, 300000 - guardadas);
    EXPECT_EQ(inst.funcionarios(), 300000);
}

TEST(Falhas, KilledProcessLeavesASoundDatabaseAndARerunCompletesIt) {
    Instalacao inst;
    const QString arquivo = inst.arquivo(arquivoGrande(300000) + "\r\n" + linhaValida("1", "9"));
    QProcess lote;
    lote.start(QStringLiteral(QVX_LOTE), argumentosLote(inst, arquivo));
    ASSERT_TRUE(esperaLinhas(inst, 1));
    lote.kill();  // SIGKILL
    ASSERT_TRUE(lote.waitForFinished(10000));
    const int guardadas = inst.funcionarios();
    EXPECT_LT(guardadas, 300000) << "the run ended before it could be killed";
    EXPECT_EQ(inst.consulta("PRAGMA integrity_check"), "ok");
    // No partial row: every stored row has its last column filled.
    EXPECT_EQ(inst.consulta("SELECT count(*) FROM Cad_Funcionarios WHERE StatusEnvioREP IS NULL"), "0");

    lote.start(QStringLiteral(QVX_LOTE), argumentosLote(inst, arquivo));
    ASSERT_TRUE(lote.waitForFinished(60000));
    EXPECT_EQ(lote.exitCode(), 0) << lote.readAllStandardError().toStdString();
    // Exactly what one uninterrupted run gives: every code once.
    EXPECT_EQ(inst.funcionarios(), 300000);
    EXPECT_EQ(inst.consulta("SELECT count(DISTINCT Codigo) FROM Cad_Funcionarios"), "300000");
}

TEST(Falhas, FullDiskIsToldAndNothingIsHalfWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    QTemporaryDir dir;
    const QString ponto = dir.path() + "/disco";
    QDir().mkpath(ponto);
    if (mount("tmpfs", ponto.toUtf8().constData(), "tmpfs", 0, "size=600k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
    {
        demo::Construtor c(ponto + "/QVX.mdb");
        c.empresa("0001", "Empresa");
    }
    demo::escreveConfiguracao(dir.path(), ponto);
    teste::gravaArquivo(dir.path() + "/imp.txt", arquivoGrande(5000));
    OperadorGravador op;
    const auto r = ImportaArquivo({dir.path() + "/imp.txt", DadosPadrao{"0001", "0001", "0001"}},
                                  dir.path(), QDate(2026, 12, 13), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("disco está cheio")) << op.avisos[0].texto.toStdString();
    const QString banco = ponto + "/QVX.mdb";
    EXPECT_EQ(demo::consultaTexto(banco, "PRAGMA integrity_check"), "ok");
    const int guardadas = demo::consultaTexto(banco, "SELECT count(*) FROM Cad_Funcionarios").toInt();
    EXPECT_TRUE(op.avisos[0].texto.endsWith(QStringLiteral("Corretos: %1").arg(guardadas)))
        << op.avisos[0].texto.toStdString() << " / " << guardadas;
    umount2(ponto.toUtf8().constData(), MNT_DETACH);
}

TEST(Falhas, ReadOnlyDatabaseIsRefusedAtOpening) {
    Instalacao inst;
    inst.construtor.reset();
    bool imutavel = false;
    if (geteuid() == 0) {
        // Root ignores permissions; an immutable file is refused even to root.
        imutavel = QProcess::execute("chattr", {"+i", inst.banco}) == 0;
        if (!imutavel) GTEST_SKIP() << "no way to make a file read-only for root here";
    } else {
        QFile::setPermissions(inst.banco, QFile::ReadOwner);
    }
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    if (imutavel) QProcess::execute("chattr", {"-i", inst.banco});
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("somente leitura")) << op.avisos[0].texto.toStdString();
}

TEST(Falhas, ImportFileThatFailsToReadIsToldAsAnError) {
    Instalacao inst;
    OperadorGravador op;
    // A regular file whose every read fails: the kernel refuses to read this one at offset 0.
    const auto r = inst.importa(QStringLiteral("/proc/self/mem"), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.startsWith("A importação foi interrompida por um erro:\rFalha ao ler o arquivo"))
        << op.avisos[0].texto.toStdString();
}

TEST(Falhas, ImportFileWithoutReadPermission) {
    if (geteuid() == 0) GTEST_SKIP() << "root reads any file: permissions cannot be tested as root";
    Instalacao inst;
    const QString arquivo = inst.arquivo(linhaValida("1", "1"));
    QFile::setPermissions(arquivo, QFile::WriteOwner);
    OperadorGravador op;
    EXPECT_EQ(inst.importa(arquivo, op).desfecho, D::Interrompida);
    EXPECT_TRUE(op.avisos.at(0).texto.contains("Não foi possível abrir o arquivo de importação"));
}

struct CasoEntrada {
    const char* nome;
    std::function<QByteArray()> conteudo;
    qint64 linhas;
};
class EntradaRuimTest : public ::testing::TestWithParam<CasoEntrada> {};

TEST_P(EntradaRuimTest, EveryLineCountsOnceAndNothingCrashes) {
    Instalacao inst;
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(GetParam().conteudo()), op);
    EXPECT_EQ(r.desfecho, D::Concluida);
    EXPECT_EQ(r.resumo.Corretos + r.resumo.Erros, GetParam().linhas);
    EXPECT_EQ(inst.funcionarios(), r.resumo.Corretos);
}

QByteArray todosOsBytes() {
    QByteArray b;
    for (int rodada = 0; rodada < 64; ++rodada)
        for (int v = 0; v < 256; ++v) b.append(char((v * 31 + rodada * 7) % 256));
    return b;
}

QByteArray todosOsComprimentos() {
    const QByteArray cheia = linhaImportacao({{Matricula, "1"}, {Nome, "Ana"}, {PIS, "1"}}) + QByteArray(38, 'x');
    QByteArray dados;
    for (int n = 0; n <= 400; ++n) dados += cheia.left(n) + "\r\n";
    return dados;
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, EntradaRuimTest,
    ::testing::Values(
        CasoEntrada{"BytesOfEveryValue", todosOsBytes,
                    qint64(todosOsBytes().count('\n') + todosOsBytes().count('\r') -
                           todosOsBytes().count("\r\n") + (todosOsBytes().endsWith('\r') || todosOsBytes().endsWith('\n') ? 0 : 1))},
        CasoEntrada{"NulBytes", [] { return QByteArray(5000, '\0') + "\r\n" + QByteArray(10, '\0'); }, 2},
        CasoEntrada{"AMillionEmptyLines", [] { return QByteArray(2000000, '\n'); }, 2000000},
        CasoEntrada{"EveryLengthFrom0To400", todosOsComprimentos, 401},
        CasoEntrada{"OneLongLineAndAShortOne",
                    [] { return linhaValida("1", "1") + QByteArray(5 * 1024 * 1024, 'z') + "\n" + linhaValida("2", "2"); },
                    2}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Falhas, Utf8FileArrivesAsItsBytesDecodedFromWindows1252) {
    Instalacao inst;
    OperadorGravador op;
    QByteArray linha = linhaImportacao({{Matricula, "1"}, {PIS, "1"}});
    linha.replace(8, 5, QByteArray("Jo\xC3\xA3o"));  // "João" in UTF-8: five bytes
    inst.importa(inst.arquivo(linha), op);
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("JoÃ£o"));
}

}  // namespace
}  // namespace qvx
