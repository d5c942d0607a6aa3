// Faults the program must survive with nothing lost and every failure told: locks held by other
// programs, a killed process, a full disk, unreadable files and hostile input.
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <QUrl>
#include <QUrlQuery>
#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>

#include "banco/engine.h"
#include "banco/locator.h"
#include "instalacao.h"
#include "proxy.h"

namespace qvx {
namespace {

// The batch program beside the tests, or, when the tests run as an ordinary user from a copy
// (usuario-comum.sh), the copy QVX_LOTE names.
QString programaLote() { return qEnvironmentVariable("QVX_LOTE", QStringLiteral(QVX_LOTE)); }

using teste::arquivoGrande;
using teste::comUsuario;
using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::nomeNoMotor;
using teste::NoMotor;
using teste::nosMotores;
using teste::OperadorGravador;
using teste::TesteNosMotores;
using D = ResultadoImportacao::Desfecho;

QStringList argumentosLote(const Instalacao& inst, const QString& arquivo) {
    return {"--arquivo", arquivo,    "--empresa", "0001",    "--parametro",
            "0001",      "--escala", "0001",      "--banco", inst.banco};
}

// Another program's connection that holds the database's write lock until released. It asks for
// the lock every half millisecond, as an eager program would, for at most ten seconds.
class Bloqueio final {
  public:
    explicit Bloqueio(const QString& banco) {
        sqlite3_open(banco.toUtf8().constData(), &m_db);
        QElapsedTimer t;
        t.start();
        while (!(m_ok = sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) ==
                        SQLITE_OK) &&
               !t.hasExpired(10000))
            usleep(500);
    }
    ~Bloqueio() {
        libera();
        sqlite3_close(m_db);
    }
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
        EXPECT_TRUE(op.avisos[0].texto.contains("bloqueado por outro programa"))
            << op.avisos[0].texto.toStdString();
        EXPECT_TRUE(op.avisos[0].texto.endsWith("\rErros: 0\rCorretos: 0"));
    }
    EXPECT_EQ(inst.funcionarios(), 0);
    EXPECT_EQ(inst.importa(arquivo, op).resumo.Corretos, 20);
}

TEST(Falhas, DatabaseLockedInTheMiddleOfARunKeepsWhatWasStored) {
    Instalacao inst;
    const QString arquivo = inst.arquivo(arquivoGrande(300000));
    QProcess lote;
    lote.start(programaLote(), argumentosLote(inst, arquivo));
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

class MorteTest : public TesteNosMotores<Motor> {};

// A program killed inside a run leaves committed batches only (their size is the machine's: a
// slow one cuts them by time), and holds nothing: a server frees the table's lock with the dead
// connection.
TEST_P(MorteTest, KilledProcessLeavesASoundDatabaseAndARerunCompletesIt) {
    Instalacao inst(GetParam());
    constexpr int kLinhas = 100000;
    const QString arquivo = inst.arquivo(arquivoGrande(kLinhas) + "\r\n" + linhaValida("1", "9"));
    QProcess lote;
    lote.start(programaLote(), argumentosLote(inst, arquivo));
    ASSERT_TRUE(esperaLinhas(inst, 1));
    lote.kill();  // SIGKILL
    ASSERT_TRUE(lote.waitForFinished(10000));
    const int guardadas = inst.funcionarios();
    EXPECT_LT(guardadas, kLinhas) << "the run ended before it could be killed";
    if (GetParam() == Motor::SQLite) {
        EXPECT_EQ(inst.consulta("PRAGMA integrity_check"), "ok");
    }
    // No partial row: every stored row has its last column filled.
    EXPECT_EQ(inst.consulta("SELECT count(*) FROM Cad_Funcionarios WHERE StatusEnvioREP IS NULL"),
              "0");

    lote.start(programaLote(), argumentosLote(inst, arquivo));
    // Generous: the sanitizer build runs this on a busy machine many times slower.
    ASSERT_TRUE(lote.waitForFinished(300000));
    EXPECT_EQ(lote.exitCode(), 0) << lote.readAllStandardError().toStdString();
    // Exactly what one uninterrupted run gives: every code once.
    EXPECT_EQ(inst.funcionarios(), kLinhas);
    EXPECT_EQ(inst.consulta("SELECT count(DISTINCT Codigo) FROM Cad_Funcionarios"),
              QString::number(kLinhas));
}

INSTANTIATE_TEST_SUITE_P(Falhas, MorteTest,
                         ::testing::Values(Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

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
    EXPECT_TRUE(op.avisos[0].texto.contains("O disco do banco de dados está cheio."))
        << op.avisos[0].texto.toStdString();
    const QString banco = ponto + "/QVX.mdb";
    EXPECT_EQ(demo::consultaTexto(banco, "PRAGMA integrity_check"), "ok");
    const int guardadas =
        demo::consultaTexto(banco, "SELECT count(*) FROM Cad_Funcionarios").toInt();
    EXPECT_TRUE(op.avisos[0].texto.endsWith(QStringLiteral("Corretos: %1").arg(guardadas)))
        << op.avisos[0].texto.toStdString() << " / " << guardadas;
    umount2(ponto.toUtf8().constData(), MNT_DETACH);
}

// A database the user may read but not write: what only reads (a dry run, the companies, a
// company's lists) works; an import is refused at opening, saying what the administrator must do.
TEST(Falhas, ReadOnlyDatabaseServesReadingAndRefusesImporting) {
    Instalacao inst;
    inst.construtor.reset();
    const QString arquivo = inst.arquivo(linhaValida("1", "1"));
    bool imutavel = false;
    if (geteuid() == 0) {
        // Root ignores permissions; an immutable file is refused even to root.
        imutavel = QProcess::execute("chattr", {"+i", inst.banco}) == 0;
        if (!imutavel) GTEST_SKIP() << "no way to make a file read-only for root here";
    } else {
        QFile::setPermissions(inst.banco, QFile::ReadOwner);
    }
    OperadorGravador op;
    OpcoesImportacao simulacao;
    simulacao.simular = true;
    const auto simulada = inst.importa(arquivo, op, simulacao);
    QProcess empresas, listas;
    empresas.start(programaLote(), {"--empresas", "--banco", inst.banco});
    listas.start(programaLote(), {"--listas", "0001", "--banco", inst.banco});
    empresas.waitForFinished(20000);
    listas.waitForFinished(20000);
    const auto importada = inst.importa(arquivo, op);
    if (imutavel) QProcess::execute("chattr", {"-i", inst.banco});

    EXPECT_EQ(simulada.desfecho, D::Concluida);
    EXPECT_EQ(simulada.resumo.Corretos, 1);
    EXPECT_EQ(empresas.exitCode(), 0) << empresas.readAllStandardError().toStdString();
    EXPECT_TRUE(empresas.readAllStandardOutput().startsWith("0001  -  "));
    EXPECT_EQ(listas.exitCode(), 0) << listas.readAllStandardError().toStdString();
    EXPECT_TRUE(listas.readAllStandardOutput().startsWith("Parâmetros:\n"));
    EXPECT_EQ(importada.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 2u);
    const QString aviso = op.avisos[1].texto;
    EXPECT_TRUE(aviso.contains("somente leitura")) << aviso.toStdString();
    if (!imutavel) {
        EXPECT_TRUE(aviso.contains("adduser")) << aviso.toStdString();
    }
    EXPECT_EQ(inst.funcionarios(), 0);
}

TEST(Falhas, ImportFileThatFailsToReadIsToldAsAnError) {
    Instalacao inst;
    OperadorGravador op;
    // A regular file whose every read fails: the kernel refuses to read this one at offset 0.
    const auto r = inst.importa(QStringLiteral("/proc/self/mem"), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.startsWith(
        "A importação foi interrompida por um erro:\rFalha ao ler o arquivo"))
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

// Another connection, as the time-and-attendance system would open one; it never waits for a lock.
class OutroEscritor final {
  public:
    explicit OutroEscritor(const QString& banco) {
        if (ehServidor(banco)) {
            m_servidor = AbreBanco(banco);
            m_odbc = ehConexaoOdbc(banco);
        } else {
            sqlite3_open(banco.toUtf8().constData(), &m_db);
        }
    }
    ~OutroEscritor() { sqlite3_close(m_db); }
    // Whether the statements ran; false when a lock stopped them.
    bool executa(const char* sql) {
        if (!m_servidor) return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
        try {
            // A statement alone runs in a transaction of its own with its own lock wait, as a
            // pooler may give each statement another server connection; one that opens or ends a
            // transaction of the test's is sent as it is.
            const QString texto = QString::fromUtf8(sql);
            if (m_odbc) {
                // MariaDB: a statement a call, each with its own lock wait.
                for (const QString& parte : texto.split(u';', Qt::SkipEmptyParts)) {
                    const QString comando = parte.trimmed();
                    const bool proprio = comando.startsWith("BEGIN") ||
                                         comando.startsWith("ROLLBACK") ||
                                         comando.contains("LOCK TABLES");
                    // The driver leaves a SET STATEMENT ... FOR SELECT's rows unread, and
                    // fails at the connection's next call: a read has its wait set apart.
                    if (!proprio && comando.startsWith("SELECT"))
                        m_servidor->consulta(
                            "SET SESSION lock_wait_timeout = 1, "
                            "innodb_lock_wait_timeout = 1",
                            {});
                    m_servidor->consulta(proprio || comando.startsWith("SELECT")
                                             ? comando
                                             : "SET STATEMENT lock_wait_timeout = 1, "
                                               "innodb_lock_wait_timeout = 1 FOR " +
                                                   comando,
                                         {});
                }
                return true;
            }
            const bool proprio = texto.startsWith("BEGIN") || texto.startsWith("ROLLBACK");
            m_servidor->consulta(
                proprio ? texto : "BEGIN; SET LOCAL lock_timeout = 1; " + texto + "; COMMIT", {});
            return true;
        } catch (const ErroBanco& e) {
            EXPECT_TRUE(e.mensagem().contains("bloqueado por outro programa"))
                << e.mensagem().toStdString();
            m_servidor->consulta("ROLLBACK", {});
            return false;
        }
    }

  private:
    sqlite3* m_db = nullptr;
    std::unique_ptr<Banco> m_servidor;
    bool m_odbc = false;
};

struct CasoEscritor {
    const char* nome;
    bool indices;
    bool porOdbc = false;  // SQLite and PostgreSQL through their ODBC drivers
};

class OutroEscritorTest : public TesteNosMotores<NoMotor<CasoEscritor>> {
  protected:
    Instalacao instalacao() const {
        return Instalacao(motor(), demo::Esquema{GetParam().caso.indices, false, {}});
    }
};

// The lines wait for their batch with no lock held, so another program writes then, and its rows
// count against the batch; once the batch is decided nobody can write until it is stored.
TEST_P(OutroEscritorTest, WritesBetweenBatchesWinAndNoneSlipsBetweenDecidingAndStoring) {
    Instalacao inst = instalacao();
    QByteArray dados;
    for (int i = 1; i <= 6; ++i)
        dados += linhaValida(QString::number(i), QString::number(100 + i)) + "\r\n";
    OutroEscritor outro(inst.banco);
    int lotes = 0;
    std::optional<bool> entreLotes, duranteLote;
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 2;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa == EtapaLote::Lida && ++lotes == 2)
            entreLotes = outro.executa(
                "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000004', "
                "'99999999999', 'Outro');"
                "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000090', "
                "'00000000105', 'Outro')");
        if (etapa == EtapaLote::Decidida && lotes == 2)
            duranteLote = outro.executa(
                "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000003', "
                "'88888888888', 'Outro')");
    };
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(entreLotes, true);
    EXPECT_EQ(duranteLote, false);
    EXPECT_EQ(r.resumo.Corretos, 4);  // line 4's code and line 5's PIS were taken meanwhile
    EXPECT_EQ(r.resumo.Erros, 2);
    EXPECT_EQ(inst.consulta("SELECT count(*) - count(DISTINCT Codigo) FROM Cad_Funcionarios"), "0");
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios WHERE Codigo = '00000004'"),
              "Outro");
}

// Between batches another program writes to another table, then changes registered rows' keys in
// place to keys that later lines carry (the table's size and its values' lengths unchanged): the
// first costs nothing, the second is seen, with or without an index.
TEST_P(OutroEscritorTest, ChangedKeysAndOtherTablesBetweenBatchesAreSeen) {
    Instalacao inst = instalacao();
    OutroEscritor outro(inst.banco);
    ASSERT_TRUE(
        outro.executa("INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000050', "
                      "'00000000150', 'Outro');"
                      "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000051', "
                      "'00000000151', 'Outro')"));
    QByteArray dados;
    for (int i = 1; i <= 8; ++i)
        dados += linhaValida(QString::number(i), QString::number(100 + i)) + "\r\n";
    int lotes = 0;
    std::vector<bool> escreveu;
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 2;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa != EtapaLote::Lida) return;
        ++lotes;
        if (lotes == 2)
            escreveu.push_back(outro.executa(
                "INSERT INTO Cad_Escalas (CodEmpresa, Codigo, Descricao) VALUES ('0001', '0099', "
                "'Outra')"));
        if (lotes == 3)
            escreveu.push_back(outro.executa(
                "UPDATE Cad_Funcionarios SET PIS_Func = '00000000107' WHERE Codigo = '00000050';"
                "UPDATE Cad_Funcionarios SET Codigo = '00000008' WHERE Codigo = '00000051'"));
    };
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(escreveu, (std::vector<bool>{true, true}));
    EXPECT_EQ(r.resumo.Corretos, 6);  // line 7's PIS and line 8's code were taken meanwhile
    EXPECT_EQ(r.resumo.Erros, 2);
    EXPECT_EQ(inst.consulta("SELECT count(*) - count(DISTINCT Codigo) FROM Cad_Funcionarios"), "0");
    EXPECT_EQ(inst.consulta("SELECT count(*) - count(DISTINCT PIS_Func) FROM Cad_Funcionarios"),
              "0");
}

// A program that writes the usual way, through SQLite's standard busy timeout, a row every 200 ms
// while a run holds the lock batch after batch: none of its writes fails, and none waits anywhere
// near the timeout, its first one included (the run does not know it is there yet).
TEST_P(OutroEscritorTest, ProgramWithTheStandardBusyTimeoutGetsInEveryTime) {
    if (motor() != Motor::SQLite) GTEST_SKIP() << "the server queues whoever waits for its lock";
    Instalacao inst = instalacao();
    const QString arquivo = inst.arquivo(arquivoGrande(300));
    std::atomic<bool> fim = false;
    qint64 escritas = 0, falhas = 0, maior = 0;
    std::thread escritor([&, banco = inst.banco.toUtf8()] {
        sqlite3* db = nullptr;
        sqlite3_open(banco.constData(), &db);
        sqlite3_busy_timeout(db, 5000);
        while (!fim) {
            QElapsedTimer t;
            t.start();
            const int rc = sqlite3_exec(db,
                                        "INSERT INTO Cad_Escalas (CodEmpresa, Codigo, Descricao) "
                                        "VALUES ('0001', 'B', 'batida')",
                                        nullptr, nullptr, nullptr);
            maior = std::max(maior, t.elapsed());
            ++(rc == SQLITE_OK ? escritas : falhas);
            QThread::msleep(200);
        }
        sqlite3_close(db);
    });
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 20;
    // Each batch holds the lock a while, as a large one on a slow disk does.
    opcoes.aoChegar = [](EtapaLote etapa) {
        if (etapa == EtapaLote::Decidida) QThread::msleep(120);
    };
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    fim = true;
    escritor.join();
    EXPECT_EQ(r.resumo.Corretos, 300);
    EXPECT_EQ(falhas, 0);
    EXPECT_GE(escritas, 5);
    // About a second at most by the pauses' design; the margin is for a busy test machine.
    EXPECT_LT(maior, 1500);
}

// Batch program runs started at once, each on its file: what they report as imported, added up.
// On a busy machine a run may give up after its wait for the others' lock, with the locked notice
// and the counts of what it stored; at most all but one do.
qint64 corretosDeLotesAoMesmoTempo(const Instalacao& inst, const QStringList& arquivos) {
    std::vector<std::unique_ptr<QProcess>> lotes;
    for (const QString& arquivo : arquivos) {
        lotes.push_back(std::make_unique<QProcess>());
        lotes.back()->start(programaLote(), argumentosLote(inst, arquivo));
    }
    qint64 corretos = 0;
    qsizetype desistiram = 0;
    for (auto& lote : lotes) {
        EXPECT_TRUE(lote->waitForFinished(600000));
        const QString saida = QString::fromUtf8(lote->readAllStandardOutput());
        const QString erro = QString::fromUtf8(lote->readAllStandardError());
        const QString contas = lote->exitCode() == 0 ? saida : erro;
        if (lote->exitCode() != 0) {
            EXPECT_TRUE(erro.contains("bloqueado por outro programa")) << erro.toStdString();
            ++desistiram;
        }
        const qsizetype k = contas.indexOf("Corretos: ");
        EXPECT_GE(k, 0) << contas.toStdString();
        if (k >= 0) corretos += contas.mid(k + 10).section(u'\n', 0, 0).trimmed().toLongLong();
    }
    EXPECT_LT(desistiram, arquivos.size());
    return corretos;
}

void esperaCadaUmUmaVez(const Instalacao& inst) {
    for (const char* coluna : {"Codigo", "PIS_Func"})
        EXPECT_EQ(inst.consulta(QStringLiteral("SELECT count(DISTINCT %1) FROM Cad_Funcionarios")
                                    .arg(QLatin1String(coluna))),
                  QString::number(inst.funcionarios()))
            << coluna;
}

// Several batch runs of the same file at once: every employee is stored once, and what the runs
// report as imported adds up to what the table holds; running the file again adds the rest.
TEST_P(OutroEscritorTest, RunsAtOnceStoreEveryEmployeeOnce) {
    Instalacao inst = instalacao();
    constexpr int kLinhas = 40000;
    const QString arquivo = inst.arquivo(arquivoGrande(kLinhas));
    const qint64 corretos = corretosDeLotesAoMesmoTempo(inst, {arquivo, arquivo, arquivo});
    EXPECT_EQ(inst.funcionarios(), corretos);
    esperaCadaUmUmaVez(inst);
    OperadorGravador op;
    const auto resto = inst.importa(arquivo, op);
    EXPECT_EQ(resto.desfecho, D::Concluida);
    EXPECT_EQ(resto.resumo.Corretos, kLinhas - corretos);
    EXPECT_EQ(inst.funcionarios(), kLinhas);
}

// Two runs at once into a table that already holds employees, half of the second file being the
// first's and a quarter of the first already registered. Without an index, every batch's search
// meets the rows the other run committed since its last one.
TEST_P(OutroEscritorTest, OverlappingRunsIntoAFilledTableStoreEveryEmployeeOnce) {
    Instalacao inst = instalacao();
    OperadorGravador op;
    ASSERT_EQ(inst.importa(inst.arquivo(arquivoGrande(10000), "antes.txt"), op).resumo.Corretos,
              10000);
    const QStringList arquivos{inst.arquivo(arquivoGrande(20000, 5001), "a.txt"),
                               inst.arquivo(arquivoGrande(20000, 15001), "b.txt")};
    const qint64 corretos = corretosDeLotesAoMesmoTempo(inst, arquivos);
    EXPECT_EQ(inst.funcionarios(), 10000 + corretos);
    esperaCadaUmUmaVez(inst);
    for (const QString& arquivo : arquivos)
        EXPECT_EQ(inst.importa(arquivo, op).desfecho, D::Concluida);
    EXPECT_EQ(inst.funcionarios(), 35000);
    esperaCadaUmUmaVez(inst);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, OutroEscritorTest,
    ::testing::ValuesIn(nosMotores<CasoEscritor>({{"Indexed", true}, {"WithoutIndexes", false}},
                                                 [](Motor, const CasoEscritor&) { return true; })),
    [](const auto& info) { return nomeNoMotor(info); });

// Another program changes the employee table's schema once the run's first batch is stored: the
// run goes on by the new schema, with or without an index, and the line whose code the change
// registered is refused.
struct CasoEsquema {
    const char* nome;
    bool indices;
    QString (*sql)();
};

// When line 120 is stored, a trigger registers line 220's code.
QString gatilhoQueCadastra() {
    return QStringLiteral(
        "CREATE TRIGGER outro_cadastro AFTER INSERT ON Cad_Funcionarios "
        "WHEN NEW.Codigo = '00000120' BEGIN "
        "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('00000220', "
        "'99999999999', 'Gatilho'); END");
}

// The table rebuilt with an INTEGER code and no index, and line 230's code registered as a number.
QString codigoInteiro() {
    QStringList colunas;
    for (const QString& c : kColunasFuncionario)
        colunas << c + (c == QLatin1String("Codigo") ? QStringLiteral(" INTEGER")
                                                     : QStringLiteral(" TEXT"));
    const QString nomes = QStringList(kColunasFuncionario.begin(), kColunasFuncionario.end())
                              .join(QStringLiteral(", "));
    return QStringLiteral(
               "BEGIN; ALTER TABLE Cad_Funcionarios RENAME TO velha; "
               "CREATE TABLE Cad_Funcionarios (%1); "
               "INSERT INTO Cad_Funcionarios (%2) SELECT %2 FROM velha; DROP TABLE velha; "
               "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES (230, "
               "'99999999998', 'Outro'); COMMIT")
        .arg(colunas.join(QStringLiteral(", ")), nomes);
}

class MudancaDeEsquemaTest : public ::testing::TestWithParam<CasoEsquema> {};

TEST_P(MudancaDeEsquemaTest, RunFollowsTheNewSchemaAndRefusesTheCodeItRegistered) {
    Instalacao inst(GetParam().indices);
    OutroEscritor outro(inst.banco);
    std::optional<bool> mudou;
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 50;
    opcoes.aoConfirmarLote = [&](const Andamento&) {
        if (!mudou) mudou = outro.executa(GetParam().sql().toUtf8().constData());
    };
    std::vector<std::pair<qint64, Motivo>> recusas;
    opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(n, m);
    };
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(arquivoGrande(400)), op, opcoes);
    EXPECT_EQ(mudou, true);
    EXPECT_EQ(r.resumo.Erros, 1);
    EXPECT_EQ(r.resumo.Corretos, 399);
    ASSERT_EQ(recusas.size(), 1u);
    EXPECT_EQ(recusas[0].second, Motivo::MatriculaJaCadastrada);
    EXPECT_EQ(inst.funcionarios(), 400);
    EXPECT_EQ(inst.consulta("SELECT count(DISTINCT CAST(Codigo AS INTEGER)) FROM Cad_Funcionarios"),
              "400");
}

// Rowids another system gave far apart (10,000 employees up to 16,000,000) cost the copy of the
// keys no more memory than dense ones: a run without indexes fits in a limit of address space
// that a copy sized by the largest rowid (256 MB) would not.
TEST(Falhas, SparseRowidsCostTheKeyCopyNoMemory) {
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
    GTEST_SKIP() << "the address sanitizer reserves far more address space than any limit";
#endif
#endif
    Instalacao inst(false);
    OutroEscritor outro(inst.banco);
    ASSERT_TRUE(outro.executa(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000) "
        "INSERT INTO Cad_Funcionarios (Id, Codigo, PIS_Func, Nome) "
        "SELECT i * 1600, printf('%08d', 900000 + i), printf('%011d', 900000 + i), 'Outro' FROM "
        "n"));
    const QString arquivo = inst.arquivo(arquivoGrande(100));
    QProcess lote;
    lote.start(QStringLiteral("/bin/sh"),
               QStringList{"-c", "ulimit -v 250000 && exec \"$0\" \"$@\"", programaLote()} +
                   argumentosLote(inst, arquivo));
    ASSERT_TRUE(lote.waitForFinished(60000));
    EXPECT_EQ(lote.exitCode(), 0) << lote.readAllStandardError().toStdString();
    EXPECT_TRUE(lote.readAllStandardOutput().contains("Corretos: 100"));
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, MudancaDeEsquemaTest,
    ::testing::Values(CasoEsquema{"TriggerIndexed", true, gatilhoQueCadastra},
                      CasoEsquema{"TriggerWithoutIndexes", false, gatilhoQueCadastra},
                      CasoEsquema{"IntegerCodeIndexed", true, codigoInteiro},
                      CasoEsquema{"IntegerCodeWithoutIndexes", false, codigoInteiro}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoEspera {
    const char* nome;
    Motor motor;
    const char* bloqueio;  // what the other program holds while the run tries
    // What a second program begins 3 s later, before the first lets its lock go, so that the
    // batch meets a lock a second time and no machine's speed lets it slip between the two.
    const char* depois = nullptr;
    const char* solta = "ROLLBACK";  // what lets the lock go at the end
};
class EsperaTest : public TesteNosMotores<NoMotor<CasoEspera>> {};

// However many times a batch meets the lock (at BEGIN, at COMMIT, again when keeping what it
// stored), it waits for it once, five seconds in all.
TEST_P(EsperaTest, LockIsWaitedForOnceThenTold) {
    Instalacao inst(motor());
    OutroEscritor outro(inst.banco);
    ASSERT_TRUE(outro.executa(GetParam().caso.bloqueio));
    std::thread depois;
    std::optional<OutroEscritor> segundo;
    if (const char* sql = GetParam().caso.depois) {
        segundo.emplace(inst.banco);
        depois = std::thread([&outro, &segundo, sql] {
            QThread::msleep(3000);
            segundo->executa(sql);
            outro.executa("ROLLBACK");
        });
    }
    OperadorGravador op;
    QElapsedTimer relogio;
    relogio.start();
    const auto r = inst.importa(inst.arquivo(arquivoGrande(50)), op);
    const qint64 decorrido = relogio.elapsed();
    if (depois.joinable()) depois.join();
    outro.executa(GetParam().caso.solta);
    if (segundo) segundo->executa("ROLLBACK");
    EXPECT_EQ(r.desfecho, D::Interrompida);
    // Five seconds in all, however the wait was split.
    EXPECT_GE(decorrido, 4800);
    EXPECT_LT(decorrido, 7500);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("bloqueado por outro programa"))
        << op.avisos[0].texto.toStdString();
    // A batch that could not be committed is not counted.
    EXPECT_TRUE(op.avisos[0].texto.endsWith("\rCorretos: 0")) << op.avisos[0].texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, EsperaTest,
    ::testing::ValuesIn(nosMotores<CasoEspera>(
        {// A reader keeps its shared lock: the batch gets the write lock but cannot commit.
         CasoEspera{"LongReader", Motor::SQLite, "BEGIN; SELECT count(*) FROM Cad_Funcionarios"},
         CasoEspera{"ExclusiveLock", Motor::SQLite, "BEGIN EXCLUSIVE"},
         // Met twice: another writer for 3 s, then a reader that keeps the commit waiting.
         CasoEspera{"WriterThenAReader", Motor::SQLite, "BEGIN IMMEDIATE",
                    "BEGIN; SELECT count(*) FROM Cad_Funcionarios"},
         // The time-and-attendance system in the middle of changing an employee.
         CasoEspera{"OpenWriter", Motor::PostgreSQL,
                    "BEGIN; UPDATE Cad_Funcionarios SET Nome = Nome WHERE Codigo = 'x'"},
         CasoEspera{"ExclusiveLock", Motor::PostgreSQL,
                    "BEGIN; LOCK TABLE Cad_Funcionarios IN ACCESS EXCLUSIVE MODE"},
         CasoEspera{"OpenWriter", Motor::MariaDB,
                    "BEGIN; UPDATE Cad_Funcionarios SET Nome = Nome WHERE Codigo = 'x'"},
         // Another program's own batch lock: met when the run opens the table and again at its
         // first batch, and waited for once.
         CasoEspera{"LockTables", Motor::MariaDB, "LOCK TABLES Cad_Funcionarios WRITE", nullptr,
                    "UNLOCK TABLES"}},
        [](Motor m, const CasoEspera& c) { return m == c.motor; })),
    [](const auto& info) { return nomeNoMotor(info); });

struct CasoLeitor {
    const char* nome;
    Motor motor;
    const char* bloqueio;  // what the other program holds, which keeps the run's lock waiting
    const char* solta;
};
class LeitorTest : public TesteNosMotores<NoMotor<CasoLeitor>> {};

// A run that waits for its lock keeps no other program's read of the table waiting behind it, for
// the whole of its wait.
TEST_P(LeitorTest, ReaderIsNotHeldBehindARunThatWaits) {
    Instalacao inst(motor());
    OutroEscritor dono(inst.banco);
    ASSERT_TRUE(dono.executa(GetParam().caso.bloqueio));
    OutroEscritor leitor(inst.banco);
    QProcess lote;
    lote.start(programaLote(), argumentosLote(inst, inst.arquivo(arquivoGrande(50))));
    ASSERT_TRUE(lote.waitForStarted());
    qint64 maisLonga = 0;
    int leituras = 0;
    bool leu = true;
    while (leu && !lote.waitForFinished(100)) {
        QElapsedTimer relogio;
        relogio.start();
        leu = leitor.executa("SELECT Nome FROM Cad_Funcionarios WHERE Codigo = '1'");
        maisLonga = std::max(maisLonga, relogio.elapsed());
        ++leituras;
    }
    ASSERT_TRUE(lote.state() == QProcess::NotRunning || lote.waitForFinished(60000));
    dono.executa(GetParam().caso.solta);
    EXPECT_TRUE(leu);
    EXPECT_GT(leituras, 10) << "the run did not wait for the lock";
    EXPECT_LT(maisLonga, 1500) << "a read waited behind the run";
    const QString erro = QString::fromUtf8(lote.readAllStandardError());
    EXPECT_EQ(lote.exitCode(), 3) << erro.toStdString();
    EXPECT_TRUE(erro.contains("bloqueado por outro programa")) << erro.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, LeitorTest,
    ::testing::ValuesIn(nosMotores<CasoLeitor>(
        {CasoLeitor{"ReadingTransaction", Motor::MariaDB,
                    "BEGIN; SELECT count(*) FROM Cad_Funcionarios", "ROLLBACK"},
         CasoLeitor{"ReadLock", Motor::MariaDB, "LOCK TABLES Cad_Funcionarios READ",
                    "UNLOCK TABLES"},
         CasoLeitor{"ShareLock", Motor::PostgreSQL,
                    "BEGIN; LOCK TABLE Cad_Funcionarios IN SHARE MODE", "ROLLBACK"}},
        [](Motor m, const CasoLeitor& c) { return m == c.motor; })),
    [](const auto& info) { return nomeNoMotor(info); });

// Each request to stop, and how the notice names it: Ctrl+C (what a terminal sends as SIGINT) as
// the person did it, the others by the signal and what it means.
struct CasoSinal {
    int sinal;
    const char* motivo;
};
class SinalTest : public ::testing::TestWithParam<CasoSinal> {};

TEST_P(SinalTest, SignalEndsTheRunAfterItsBatchWithTheCountsAndARerunAddsTheRest) {
    Instalacao inst;
    constexpr int kLinhas = 300000;
    const QString arquivo = inst.arquivo(arquivoGrande(kLinhas));
    QProcess lote;
    lote.start(programaLote(), argumentosLote(inst, arquivo));
    ASSERT_TRUE(esperaLinhas(inst, 1));
    ::kill(pid_t(lote.processId()), GetParam().sinal);
    ASSERT_TRUE(lote.waitForFinished(30000));
    const QString erro = QString::fromUtf8(lote.readAllStandardError());
    EXPECT_EQ(lote.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lote.exitCode(), 3) << erro.toStdString();
    EXPECT_TRUE(erro.startsWith(QStringLiteral("A importação foi parada antes do fim:\n%1\n")
                                    .arg(QString::fromUtf8(GetParam().motivo))))
        << erro.toStdString();
    const int guardadas = inst.funcionarios();
    EXPECT_LT(guardadas, kLinhas) << "the run ended before the signal";
    EXPECT_TRUE(erro.contains(QStringLiteral("Corretos: %1\n").arg(guardadas)))
        << erro.toStdString();
    OperadorGravador op;
    EXPECT_EQ(inst.importa(arquivo, op).resumo.Corretos, kLinhas - guardadas);
    EXPECT_EQ(inst.funcionarios(), kLinhas);
}

// The first signal asks the run to stop after its batch; a second one ends the program at once,
// here while it waits for a lock that another program holds.
TEST(Falhas, SecondSignalEndsTheProgramAtOnce) {
    Instalacao inst;
    const QString arquivo = inst.arquivo(arquivoGrande(100));
    Bloqueio bloqueio(inst.banco);
    ASSERT_TRUE(bloqueio.ok());
    QProcess lote;
    lote.start(programaLote(), argumentosLote(inst, arquivo));
    ASSERT_TRUE(lote.waitForStarted());
    QThread::msleep(700);
    QElapsedTimer relogio;
    relogio.start();
    ::kill(pid_t(lote.processId()), SIGTERM);
    QThread::msleep(100);
    ::kill(pid_t(lote.processId()), SIGTERM);
    ASSERT_TRUE(lote.waitForFinished(15000));
    EXPECT_EQ(lote.exitStatus(), QProcess::CrashExit);
    EXPECT_LT(relogio.elapsed(), 2000);
    EXPECT_EQ(inst.funcionarios(), 0);
}

// The operator's machine stops talking in the middle of a batch (suspended, its network gone) after
// a first batch was committed: the server ends the batch and its lock by itself, the other programs
// go on writing, the run ends with the interrupted notice counting the first batch, and running the
// file again adds the rest.
TEST(Falhas, SilentClientInsideABatchLosesItsLockOnTheServer) {
    Instalacao inst(Motor::PostgreSQL);
    OutroEscritor outro(inst.banco);
    const QString arquivo = inst.arquivo(arquivoGrande(12));
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 5;
    int lotes = 0;
    qint64 entrou = -1;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa != EtapaLote::Decidida || ++lotes != 2) return;
        QElapsedTimer silencio;
        silencio.start();
        while (!silencio.hasExpired(40000)) {
            if (outro.executa("INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES "
                              "('O1', 'O1', 'Outro')")) {
                entrou = silencio.elapsed();
                break;
            }
            QThread::msleep(500);
        }
    };
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    EXPECT_GE(entrou, 29000);
    EXPECT_LT(entrou, 35000);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 5);
    EXPECT_EQ(inst.funcionarios(), 6);
    OperadorGravador op2;
    EXPECT_EQ(inst.importa(arquivo, op2).resumo.Corretos, 7);
    EXPECT_EQ(inst.funcionarios(), 13);
}

// The network between the operator's machine and the server goes silent in the middle of a batch,
// the connection staying up at both ends (a proxy that stalls): the server ends the batch and frees
// the table by itself, the program stops waiting for an answer that will never come and ends with
// the interrupted notice, both within a minute; running the file again adds exactly the rest.
class RedeTest : public TesteNosMotores<Motor> {
  protected:
    // The test server of the engine, behind the proxy.
    std::string servidor() const {
        return (motor() == Motor::MariaDB ? *teste::mariadbDeTeste() : *teste::servidorDeTeste())
            .toStdString();
    }
};

TEST_P(RedeTest, NetworkThatGoesSilentInsideABatchEndsTheRunAndFreesTheTable) {
    Instalacao inst(motor());
    teste::ProxySilencioso proxy(QString::fromStdString(servidor()));
    OutroEscritor outro(inst.banco);
    const QString arquivo = inst.arquivo(arquivoGrande(12));
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = proxy.endereco(inst.banco);
    opcoes.linhasPorLote = 5;
    int lotes = 0;
    QElapsedTimer silencio;
    std::atomic<qint64> entrou{-1};
    std::thread vigia;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa != EtapaLote::Decidida || ++lotes != 2) return;
        proxy.silencio = true;
        silencio.start();
        vigia = std::thread([&] {
            while (!silencio.hasExpired(70000)) {
                if (outro.executa("INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES "
                                  "('O1', 'O1', 'Outro')")) {
                    entrou = silencio.elapsed();
                    return;
                }
                QThread::msleep(500);
            }
        });
    };
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    const qint64 terminou = silencio.elapsed();
    if (vigia.joinable()) vigia.join();
    EXPECT_GE(entrou, 0);
    EXPECT_LT(entrou, 60000);
    EXPECT_GE(terminou, 44000);
    EXPECT_LT(terminou, 60000);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 5);
    ASSERT_FALSE(op.avisos.empty());
    EXPECT_TRUE(
        op.avisos.back().texto.contains("A conexão com o servidor do banco de dados foi perdida."))
        << op.avisos.back().texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), 6);
    OperadorGravador op2;
    EXPECT_EQ(inst.importa(arquivo, op2).resumo.Corretos, 7);
    EXPECT_EQ(inst.funcionarios(), 13);
}

// The network breaks while the server commits a batch: the server stored it, the answer never
// came. The notice counts what the table holds, the batch included, and running the file again
// adds exactly the rest.
TEST_P(RedeTest, CommitWhoseAnswerIsLostIsCountedAsTheTableHoldsIt) {
    Instalacao inst(motor());
    teste::ProxySilencioso proxy(QString::fromStdString(servidor()));
    const QString arquivo = inst.arquivo(arquivoGrande(12));
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = proxy.endereco(inst.banco);
    opcoes.linhasPorLote = 5;
    int lotes = 0;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa == EtapaLote::Decidida && ++lotes == 2) proxy.cortaAposCommit = true;
    };
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.contains("A conexão com o servidor do banco de dados foi perdida."))
        << aviso.toStdString();
    EXPECT_EQ(inst.funcionarios(), 10);
    EXPECT_EQ(r.resumo.Corretos, 10) << aviso.toStdString();
    EXPECT_TRUE(aviso.endsWith("\rCorretos: 10")) << aviso.toStdString();
    OperadorGravador op2;
    EXPECT_EQ(inst.importa(arquivo, op2).resumo.Corretos, 2);
    EXPECT_EQ(inst.funcionarios(), 12);
}

INSTANTIATE_TEST_SUITE_P(Falhas, RedeTest, ::testing::Values(Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// Through ODBC the driver's own limits cannot be relied on (MariaDB's driver waits without end for
// a listener that accepts and never answers, its READ_TIMEOUT notwithstanding; psqlODBC's for any
// answer, its keepalives never firing where the network acknowledges what it does not carry):
// every call to the server ends within the program's own bound, and a connection that did not
// answer is taken as lost. The proxy goes silent at a chosen statement of a run of 5-line batches,
// the statement itself never reaching the server (or, `depois`, at the one after it). The run ends
// within its stated bound with its notice, counting what the table holds; the server has freed
// the table by then; running the file again adds exactly the rest.
struct CasoSilencio {
    const char* nome;
    const char* gatilho;  // the statement the proxy goes silent at; null: before the connection
    int vez;              // at its n-th occurrence in the run
    bool depois;
    qint64 limiteMs;    // the program's stated bound, from the silence
    int guardadas;      // rows the batches before the silence committed
    const char* aviso;  // what the notice says
};

constexpr const char* kPerdida = "A conexão com o servidor do banco de dados foi perdida.";

class SilencioOdbcTest : public TesteNosMotores<NoMotor<CasoSilencio>> {};

TEST_P(SilencioOdbcTest, CallThatGetsNoAnswerEndsTheRunWithinItsBound) {
    const CasoSilencio& caso = GetParam().caso;
    Instalacao inst(motor());
    const std::optional<QString> odbc = inst.porOdbc();
    if (!odbc) GTEST_SKIP() << "the engine's ODBC driver is not installed";
    teste::ProxySilencioso proxy(*odbc);
    if (caso.gatilho)
        proxy.silenciaEm(caso.gatilho, caso.vez, caso.depois);
    else
        proxy.silencio = true;
    const QString arquivo = inst.arquivo(arquivoGrande(12));
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = proxy.endereco(*odbc);
    opcoes.linhasPorLote = 5;
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    const qint64 esperou = proxy.emSilencioMs();
    RecordProperty("esperaMs", int(esperou));
    EXPECT_GE(esperou, 0) << "the proxy never went silent";
    EXPECT_LT(esperou, caso.limiteMs);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains(QString::fromUtf8(caso.aviso)))
        << op.avisos[0].texto.toStdString();
    EXPECT_EQ(inst.funcionarios(), caso.guardadas);
    EXPECT_EQ(r.resumo.Corretos, caso.guardadas) << op.avisos[0].texto.toStdString();
    // The table is free: another program writes at once.
    OutroEscritor outro(inst.banco);
    EXPECT_TRUE(outro.executa(
        "INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('O1', 'O1', 'Outro')"));
    OperadorGravador op2;
    EXPECT_EQ(inst.importaPorOdbc(arquivo, op2).resumo.Corretos, 12 - caso.guardadas);
    EXPECT_EQ(inst.funcionarios(), 13);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, SilencioOdbcTest,
    ::testing::ValuesIn(nosMotores<CasoSilencio>(
        {// The connection itself: a listener that accepts and never answers.
         CasoSilencio{"ListenerThatNeverAnswers", nullptr, 0, false, 20000, 0,
                      "Não foi possível conectar ao banco de dados"},
         // The second batch holds the table's lock, and its next statement goes unanswered.
         CasoSilencio{"AfterTheLock", "LOCK TABLE", 2, true, 60000, 5, kPerdida},
         CasoSilencio{"AtASavepoint", "SAVEPOINT qvx_ponto", 2, false, 60000, 5, kPerdida},
         // The second batch's commit never reaches the server; nor, then, can the program ask
         // whether it did, and the notice says so.
         CasoSilencio{"AtTheCommit", "COMMIT", 2, false, 60000, 5,
                      "Não foi possível saber se as 5 linhas do último lote foram gravadas"}},
        [](Motor m, const CasoSilencio&) { return m != Motor::SQLite; })),
    [](const auto& info) { return nomeNoMotor(info); });

// The batch program, its server gone silent once the batch holds the table's lock: it ends within
// the same bound, with the lost connection told and the status of an interrupted run.
class SilencioOdbcNoLoteTest : public TesteNosMotores<Motor> {};

TEST_P(SilencioOdbcNoLoteTest, BatchProgramEndsWithTheInterruptedStatus) {
    Instalacao inst(motor());
    const std::optional<QString> odbc = inst.porOdbc();
    if (!odbc) GTEST_SKIP() << "the engine's ODBC driver is not installed";
    teste::ProxySilencioso proxy(*odbc);
    proxy.silenciaEm("LOCK TABLE", 1, true);
    const QString arquivo = inst.arquivo(arquivoGrande(12));
    QStringList argumentos = argumentosLote(inst, arquivo);
    argumentos.last() = proxy.endereco(*odbc);
    QProcess lote;
    lote.start(programaLote(), argumentos);
    ASSERT_TRUE(lote.waitForFinished(120000));
    const qint64 esperou = proxy.emSilencioMs();
    RecordProperty("esperaMs", int(esperou));
    const QString erro = QString::fromUtf8(lote.readAllStandardError());
    EXPECT_GE(esperou, 0) << "the proxy never went silent";
    EXPECT_LT(esperou, 60000);
    EXPECT_EQ(lote.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(lote.exitCode(), 3) << erro.toStdString();
    EXPECT_TRUE(erro.contains(QString::fromUtf8(kPerdida))) << erro.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
    OperadorGravador op;
    EXPECT_EQ(inst.importaPorOdbc(arquivo, op).resumo.Corretos, 12);
}

INSTANTIATE_TEST_SUITE_P(Falhas, SilencioOdbcNoLoteTest,
                         ::testing::Values(Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// An administrator stops the run's work on the server: cancelling the statement that waits for the
// table's lock, or ending the session in the middle of a COPY. Each is told in its own sentence,
// the notice carries nothing of the rows being stored, the first batch stays, and running the file
// again adds exactly the rest.
struct CasoAdministrador {
    const char* nome;
    const char* funcao;    // what the administrator runs on the run's session
    const char* sessao;    // how the run's session is told apart, while it waits or stores
    bool bloqueia;         // another session holds the table's lock during the second batch
    const char* sentenca;  // what the notice says
};

class AdministradorTest : public ::testing::TestWithParam<CasoAdministrador> {};

TEST_P(AdministradorTest, StopIsToldInItsOwnWordsWithoutTheRowsData) {
    const CasoAdministrador& caso = GetParam();
    Instalacao inst(Motor::PostgreSQL);
    // Rows stored slowly, so that a COPY is under way when the administrator acts.
    inst.construtor->executa(
        "CREATE FUNCTION devagar() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "PERFORM pg_sleep(0.05); RETURN NEW; END $$; "
        "CREATE TRIGGER devagar BEFORE INSERT ON Cad_Funcionarios "
        "FOR EACH ROW EXECUTE FUNCTION devagar()");
    const auto admin = AbreBanco(inst.banco);
    const auto dono = AbreBanco(inst.banco);
    const QString arquivo = inst.arquivo(arquivoGrande(40));
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 5;
    int lotes = 0;
    std::atomic<bool> agiu{false};
    std::thread administrador;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa != EtapaLote::Lida || ++lotes != 2) return;
        if (caso.bloqueia)
            dono->consulta("BEGIN; LOCK TABLE Cad_Funcionarios IN SHARE ROW EXCLUSIVE MODE", {});
        administrador = std::thread([&] {
            QElapsedTimer t;
            t.start();
            const QString sql =
                QStringLiteral(
                    "SELECT count(*) AS n FROM (SELECT %1(pid) FROM "
                    "pg_stat_activity WHERE datname = current_database() AND "
                    "pid <> pg_backend_pid() AND %2) s")
                    .arg(QString::fromUtf8(caso.funcao), QString::fromUtf8(caso.sessao));
            while (!agiu && !t.hasExpired(10000)) {
                auto c = admin->consulta("WITH x AS (" + sql + ") SELECT n FROM x", {});
                agiu = c->proxima() && textoDoValor(c->valor("n")) != "0";
                QThread::msleep(20);
            }
        });
    };
    OperadorGravador op;
    const auto r = inst.importa(arquivo, op, opcoes);
    if (administrador.joinable()) administrador.join();
    if (caso.bloqueia) dono->consulta("ROLLBACK", {});
    EXPECT_TRUE(agiu);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 5);
    ASSERT_FALSE(op.avisos.empty());
    const QString aviso = op.avisos.back().texto;
    EXPECT_TRUE(aviso.contains(QString::fromUtf8(caso.sentenca))) << aviso.toStdString();
    EXPECT_FALSE(aviso.contains("Fulano") || aviso.contains("1000")) << aviso.toStdString();
    const qint64 antes = inst.funcionarios();
    EXPECT_EQ(antes, 5);
    OperadorGravador op2;
    EXPECT_EQ(inst.importa(arquivo, op2).resumo.Corretos, 40 - antes);
    EXPECT_EQ(inst.funcionarios(), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, AdministradorTest,
    ::testing::Values(
        CasoAdministrador{"CancelWhileWaitingForTheLock", "pg_cancel_backend",
                          "wait_event_type = 'Lock'", true,
                          "Um administrador do servidor do banco de dados cancelou a operação."},
        CasoAdministrador{"SessionEndedDuringACopy", "pg_terminate_backend",
                          "query LIKE '%COPY%' AND state = 'active'", false,
                          "A conexão com o servidor do banco de dados foi perdida."}),
    [](const auto& info) { return std::string(info.param.nome); });

// A connection pooler may hand the program's connection to another client between two
// transactions: a batch and a list's query leave none of their settings on it, yet each has them.
TEST(Falhas, NoSettingOfABatchOrAQueryStaysOnTheConnection) {
    Instalacao inst(Motor::PostgreSQL);
    const auto banco = AbreBanco(inst.banco);
    // WITH, not SELECT: sent as it is, outside any transaction of the program's.
    auto mudados = [&] {
        auto c = banco->consulta(
            "WITH s AS (SELECT name, setting, reset_val FROM pg_settings) "
            "SELECT coalesce(string_agg(name, ','), '') AS nomes FROM s "
            "WHERE setting IS DISTINCT FROM reset_val AND name IN ('lock_timeout', 'DateStyle', "
            "'statement_timeout', 'idle_in_transaction_session_timeout', 'tcp_user_timeout')",
            {});
        EXPECT_TRUE(c->proxima());
        return textoDoValor(c->valor("nomes"));
    };
    EXPECT_EQ(mudados(), "");
    auto lista = banco->consulta("SELECT current_setting('lock_timeout') AS espera", {});
    ASSERT_TRUE(lista->proxima());
    EXPECT_EQ(textoDoValor(lista->valor("espera")), "5s");
    EXPECT_EQ(mudados(), "");
    const QString colunas[] = {QStringLiteral("Codigo")};
    auto tabela = banco->abreParaEdicao("Cad_Funcionarios", colunas, colunas);
    tabela->iniciaLote();
    auto noLote = banco->consulta("SHOW idle_in_transaction_session_timeout", {});
    ASSERT_TRUE(noLote->proxima());
    EXPECT_EQ(textoDoValor(noLote->valor("idle_in_transaction_session_timeout")), "30s");
    tabela->confirmaLote();
    EXPECT_EQ(mudados(), "");
}

// A login role of the test server, made with the statements given (%1 is its name), and the
// installation's address as that role; dropped at the end.
class PapelDeTeste final {
  public:
    PapelDeTeste(const Instalacao& inst, const std::vector<const char*>& comandos)
        : nome(QStringLiteral("qvx_papel_%1").arg(QCoreApplication::applicationPid())),
          m_admin(AbreBanco(inst.banco)) {
        m_admin->consulta(QStringLiteral("CREATE ROLE %1 LOGIN").arg(nome), {});
        for (const char* sql : comandos) {
            const QString texto = QString::fromUtf8(sql);
            m_admin->consulta(texto.contains(u"%1") ? texto.arg(nome) : texto, {});
        }
        uri = comUsuario(inst.banco, nome);
    }
    ~PapelDeTeste() {
        m_admin->consulta(QStringLiteral("DROP OWNED BY %1").arg(nome), {});
        m_admin->consulta(QStringLiteral("DROP ROLE %1").arg(nome), {});
    }
    PapelDeTeste(const PapelDeTeste&) = delete;
    PapelDeTeste& operator=(const PapelDeTeste&) = delete;

    QString nome, uri;

  private:
    std::unique_ptr<Banco> m_admin;
};

struct CasoPapel {
    const char* nome;
    std::vector<const char*> comandos;
    const char* aviso;  // what the notice must say
};
class PapelTest : public ::testing::TestWithParam<CasoPapel> {};

// A role that cannot see every employee, or that lacks a privilege the run needs: the run is
// refused before anything is stored, the notice naming the role and what is wrong, rather than
// storing a second time an employee a policy hides, or failing at the batch's lock.
TEST_P(PapelTest, RunIsRefusedBeforeAnythingIsStored) {
    Instalacao inst(Motor::PostgreSQL);
    const PapelDeTeste papel(inst, GetParam().comandos);
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = papel.uri;
    OperadorGravador op;
    const auto r = inst.importa(
        inst.arquivo(linhaValida("1", "101") + "\r\n" + linhaValida("2", "102") + "\r\n"), op,
        opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    const QString& aviso = op.avisos[0].texto;
    EXPECT_TRUE(aviso.contains(QString::fromUtf8(GetParam().aviso))) << aviso.toStdString();
    EXPECT_TRUE(aviso.contains(papel.nome)) << aviso.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, PapelTest,
    ::testing::Values(
        CasoPapel{"RowSecurity",
                  {"GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO %1",
                   "ALTER TABLE Cad_Funcionarios ENABLE ROW LEVEL SECURITY",
                   "CREATE POLICY visiveis ON Cad_Funcionarios TO %1 "
                   "USING (Codigo <> '00000001') WITH CHECK (true)"},
                  "segurança por linha"},
        CasoPapel{"NoUpdateForTheLock",
                  {"GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1",
                   "GRANT INSERT ON Cad_Funcionarios TO %1"},
                  "o privilégio UPDATE"},
        CasoPapel{"NoInsert",
                  {"GRANT SELECT, UPDATE ON ALL TABLES IN SCHEMA public TO %1"},
                  "o privilégio INSERT"}),
    [](const auto& info) { return std::string(info.param.nome); });

class NuloTest : public TesteNosMotores<NoMotor<CasoEscritor>> {};

// A NUL in a text of the row: SQLite stores it, a server cannot, and there the line is an error of
// its own while the rest of the file goes in. A NUL where a date or a number is read reaches no
// column and stops nothing.
TEST_P(NuloTest, NulCharacterIsALineErrorWhereTheDatabaseCannotStoreIt) {
    Instalacao inst(motor(), demo::Esquema{GetParam().caso.indices, false, {}});
    QByteArray naData = linhaValida("3", "103");
    naData.replace(kLayout[Admissao].inicio - 1, 8,
                   QByteArray("01\0"
                              "12020",
                              8));
    const QByteArray dados =
        linhaValida("1", "101") + "\r\n" +
        linhaValida("2", "102", QStringLiteral("Ana") + QChar(0) + QStringLiteral("Maria")) +
        "\r\n" + naData + "\r\n";
    std::vector<std::pair<qint64, Motivo>> recusas;
    OpcoesImportacao opcoes;
    opcoes.aoRecusar = [&](qint64 linha, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(linha, m);
    };
    if (GetParam().caso.porOdbc) {
        if (!inst.porOdbc()) GTEST_SKIP() << "no ODBC driver";
        opcoes.caminhoBanco = inst.porOdbc();
    }
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Concluida);
    if (motor() != Motor::PostgreSQL) {  // SQLite's and MariaDB's texts hold a NUL
        EXPECT_EQ(r.resumo.Corretos, 3);
        EXPECT_TRUE(recusas.empty());
    } else {
        EXPECT_EQ(r.resumo.Corretos, 2);
        EXPECT_EQ(recusas, (std::vector<std::pair<qint64, Motivo>>{{2, Motivo::CaractereNulo}}));
    }
    EXPECT_EQ(inst.funcionarios(), r.resumo.Corretos);
    // What was stored is the name whole, NUL and all.
    if (r.resumo.Corretos == 3) {
        EXPECT_EQ(inst.consulta("SELECT hex(Nome) FROM Cad_Funcionarios WHERE Codigo = "
                                "'00000002'"),
                  "416E61004D61726961");
    }
}

INSTANTIATE_TEST_SUITE_P(Falhas, NuloTest,
                         ::testing::ValuesIn(nosMotores<CasoEscritor>(
                             {{"Indexed", true}, {"IndexedOverOdbc", true, true}},
                             [](Motor m, const CasoEscritor& c) {
                                 return !c.porOdbc || m != Motor::MariaDB;
                             })),
                         [](const auto& info) { return nomeNoMotor(info); });

// A program that asks for the lock while a batch holds it gets it in the pause after that batch,
// before the run takes it back: it polls as eagerly as the run's own waits do.
TEST(Falhas, PauseBetweenBatchesLetsAWaitingProgramIn) {
    Instalacao inst;
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 10;
    int lote = 0;
    std::vector<std::thread> outros;
    opcoes.aoChegar = [&](EtapaLote etapa) {
        if (etapa != EtapaLote::Decidida) return;
        if (++lote < 2 || lote > 4) return;
        const QByteArray codigo = "W" + QByteArray::number(lote);
        outros.emplace_back([banco = inst.banco.toUtf8(), codigo] {
            sqlite3* db = nullptr;
            sqlite3_open(banco.constData(), &db);
            QElapsedTimer t;
            t.start();
            while (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK &&
                   !t.hasExpired(10000))
                usleep(500);
            sqlite3_exec(db,
                         ("INSERT INTO Cad_Funcionarios (Codigo, PIS_Func, Nome) VALUES ('" +
                          codigo + "', '" + codigo + "', 'Outro'); COMMIT")
                             .constData(),
                         nullptr, nullptr, nullptr);
            sqlite3_close(db);
        });
        QThread::msleep(20);  // it is asking for the lock now
    };
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(arquivoGrande(60)), op, opcoes);
    for (std::thread& t : outros) t.join();
    EXPECT_EQ(r.resumo.Corretos, 60);
    int entraram = 0;
    for (int k = 2; k <= 4; ++k)
        entraram +=
            inst.consulta(QStringLiteral("SELECT count(*) FROM Cad_Funcionarios WHERE Codigo NOT "
                                         "LIKE 'W%' AND Id < (SELECT Id FROM Cad_Funcionarios "
                                         "WHERE Codigo = 'W%1')")
                              .arg(k)) == QString::number(10 * k);
    EXPECT_GE(entraram, 2)
        << "of 3 programs, that many got in right after the batch they waited on";
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, SinalTest,
    ::testing::Values(CasoSinal{SIGTERM, "Interrompida pelo sinal SIGTERM (pedido de término)"},
                      CasoSinal{SIGINT, "Interrompida por Ctrl+C"},
                      CasoSinal{SIGHUP, "Interrompida pelo sinal SIGHUP (o terminal foi fechado)"}),
    [](const auto& info) { return std::string("SIG") + sigabbrev_np(info.param.sinal); });

TEST(Falhas, FolderWhereNoJournalCanBeCreatedIsRefusedAtOpening) {
    Instalacao inst;
    inst.construtor.reset();
    bool imutavel = false;
    if (geteuid() == 0) {
        imutavel = QProcess::execute("chattr", {"+i", inst.pasta}) == 0;
        if (!imutavel) GTEST_SKIP() << "no way to make a folder read-only for root here";
    } else {
        QFile::setPermissions(inst.pasta, QFile::ReadOwner | QFile::ExeOwner);
    }
    OperadorGravador op;
    const auto r =
        ImportaArquivo(inst.pedido(inst.pasta + "/imp.txt"), inst.pasta, QDate(2026, 12, 13), op);
    if (imutavel) QProcess::execute("chattr", {"-i", inst.pasta});
    QFile::setPermissions(inst.pasta, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_TRUE(op.avisos[0].texto.contains("arquivo de controle ao lado do banco"))
        << op.avisos[0].texto.toStdString();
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
    const QByteArray cheia =
        linhaImportacao({{Matricula, "1"}, {Nome, "Ana"}, {PIS, "1"}}) + QByteArray(38, 'x');
    QByteArray dados;
    for (int n = 0; n <= 400; ++n) dados += cheia.left(n) + "\r\n";
    return dados;
}

INSTANTIATE_TEST_SUITE_P(
    Falhas, EntradaRuimTest,
    ::testing::Values(
        CasoEntrada{
            "BytesOfEveryValue", todosOsBytes,
            qint64(todosOsBytes().count('\n') + todosOsBytes().count('\r') -
                   todosOsBytes().count("\r\n") +
                   (todosOsBytes().endsWith('\r') || todosOsBytes().endsWith('\n') ? 0 : 1))},
        CasoEntrada{"NulBytes",
                    [] { return QByteArray(5000, '\0') + "\r\n" + QByteArray(10, '\0'); }, 2},
        CasoEntrada{"AMillionEmptyLines", [] { return QByteArray(2000000, '\n'); }, 2000000},
        CasoEntrada{"EveryLengthFrom0To400", todosOsComprimentos, 401},
        CasoEntrada{"OneLongLineAndAShortOne",
                    [] {
                        return linhaValida("1", "1") + QByteArray(5 * 1024 * 1024, 'z') + "\n" +
                               linhaValida("2", "2");
                    },
                    2}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
