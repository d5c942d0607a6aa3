/*
 * Runs the batch import program as a separate process and judges it from outside: exit status,
 * both output streams, the report file and the rows left in the database. A test builds a
 * throwaway installation, gets an argument list from one of the helpers and hands it to lote().
 * The parameterised suites hold their situations as functions of the installation, so that files
 * and tables are made inside the running test. Tests in which the settings file matters start a
 * copy of the program from a folder of their own, since the program looks for QVX.ini beside
 * itself.
 */
#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::TesteNosMotores;

struct Execucao {
    // The exit status, or -1 when the process crashed. The tests expect 0 to 3, so a crash cannot
    // pass for one of the program's own answers.
    int saida;
    // `out` stays empty when standard output was sent to a file.
    QString out, err;
};

// `saidaEm` sends standard output to that path in place of the pipe, which lets a test give the
// program an output that fails.
Execucao lote(const QStringList& args, const QString& programa = QStringLiteral(QVX_LOTE),
              const QString& saidaEm = {}) {
    QProcess p;
    // The redirection takes effect when the process starts, so it has to be set before start().
    if (!saidaEm.isEmpty()) p.setStandardOutputFile(saidaEm);
    p.start(programa, args);
    // Blocks without an event loop, for up to 60 s where Qt's default is 30 s, and goes on
    // collecting both streams meanwhile, so a long output does not stall the child on a full pipe.
    p.waitForFinished(60000);
    // Windows' C runtime ends a line of text output with CR LF: the words are what is compared.
    auto texto = [](const QByteArray& bytes) {
        return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            texto(p.readAllStandardOutput()), texto(p.readAllStandardError())};
}

// A copy of the batch program in a folder of its own, so that the QVX.ini beside it is the test's.
QString programaEm(const QString& pasta) {
    // Creates missing parent folders too, and succeeds when the folder already exists.
    QDir().mkpath(pasta);
    const QString destino = pasta + u'/' + QFileInfo(QStringLiteral(QVX_LOTE)).fileName();
    // The copy keeps the permissions of the source, so it can be run. An existing destination is
    // not overwritten: copy() fails and leaves the old file there.
    QFile::copy(QStringLiteral(QVX_LOTE), destino);
    return destino;
}

// A file that cannot be opened gives a marker text in place of no bytes, so a comparison of before
// and after tells a deleted file from an empty one.
QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Parameter set 0002 and schedule 0001 differ on purpose: were the program to swap them, the
// stored row would show it. `extra` goes last, after the value of --banco.
QStringList argumentosDeImportacao(const Instalacao& inst, const QString& arquivo,
                                   const QStringList& extra) {
    return QStringList{"--arquivo", arquivo,    "--empresa", "0001",    "--parametro",
                       "0002",      "--escala", "0001",      "--banco", inst.banco} +
           extra;
}

// Each test gets its own fixture object from gtest, hence a new folder and a new SQLite database
// that no other test has touched.
class LoteTest : public ::testing::Test {
  protected:
    QStringList importa(const QString& arquivo, QStringList extra = {}) {
        return argumentosDeImportacao(inst, arquivo, extra);
    }
    Instalacao inst;
};

// What the batch program does the same whatever the engine.
class LoteNosMotoresTest : public TesteNosMotores<Motor> {
  protected:
    void SetUp() override {
        // GTEST_SKIP in the base only returns from the base's SetUp. Without the check below, the
        // installation would still be built and would throw for a server that was not started.
        TesteNosMotores<Motor>::SetUp();
        if (!IsSkipped()) m_inst = std::make_unique<Instalacao>(motor());
    }
    QStringList importa(const QString& arquivo, QStringList extra = {}) {
        return argumentosDeImportacao(*m_inst, arquivo, extra);
    }
    // Held by pointer because it can be built only in SetUp, once it is known that the engine's
    // server is there; it stays null in a skipped test.
    std::unique_ptr<Instalacao> m_inst;
};

INSTANTIATE_TEST_SUITE_P(Lote, LoteNosMotoresTest,
                         ::testing::Values(Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

TEST_P(LoteNosMotoresTest, CompletedRunPrintsTheTalliesAndExitsZero) {
    Instalacao& inst = *m_inst;
    // Both lines have code 1 with different PIS numbers: the first is stored and the second
    // refused as a repeated code. A refused line is a tally, not a failure, so the status is still
    // 0.
    const auto e =
        lote(importa(inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"))));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    EXPECT_EQ(e.err, QString()) << "nothing but the notices reaches a pipe";
    // MariaDB reads || as OR, and concatenates with CONCAT.
    const QString colunas =
        QStringLiteral("Parametro, Escala, Auto_Intervalo, Intervalo_Flex, Folga_Feriados");
    // Outside MariaDB each comma becomes " ||", turning the list into "Parametro || Escala ||
    // ...". The expected text reads as set 0002, schedule 0001, then N, N, S: the three check
    // boxes as they stand when no option changes them.
    EXPECT_EQ(inst.consulta(QStringLiteral("SELECT %1 FROM Cad_Funcionarios")
                                .arg(motor() == Motor::MariaDB
                                         ? QStringLiteral("CONCAT(%1)").arg(colunas)
                                         : QString(colunas).replace(u',', QStringLiteral(" ||")))),
              QStringLiteral("00020001NNS"));
}

// A file in UTF-8 is read as characters, its name stored as written, and the program says which
// encoding it read; the report gives a line refused for a character its own reason.
TEST_F(LoteTest, Utf8FileIsNamedAndItsForeignCharacterRefused) {
    const QString relatorio = inst.pasta + "/relatorio.csv";
    // linhaValida gives Windows-1252 bytes; going through characters turns them into UTF-8, where
    // "João" takes five bytes for four characters. The second name's "x" is replaced by two
    // characters that Windows-1252 lacks and a "c". That "c" is a literal of its own because
    // "\xA9c" would be read as one longer hexadecimal escape.
    const QByteArray linhas =
        QString::fromLatin1(linhaValida("1", "1", QStringLiteral("João"))).toUtf8() + "\r\n" +
        QString::fromLatin1(linhaValida("2", "2", "x"))
            .toUtf8()
            .replace("x",
                     "\xC4\x90\xE1\xBB\xA9"
                     "c");
    const auto e = lote(importa(inst.arquivo("\xEF\xBB\xBF" + linhas), {"--relatorio", relatorio}));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    // The notice about the encoding goes to standard error, so standard output keeps the same
    // three lines as in any completed run.
    EXPECT_EQ(e.err, QStringLiteral("O arquivo de importação foi lido como UTF-8 com BOM.\n"));
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("João"));
    EXPECT_TRUE(QString::fromUtf8(conteudo(relatorio))
                    .contains("2;Caractere que não existe no Windows-1252;"))
        << conteudo(relatorio).toStdString();
}

TEST_F(LoteTest, CheckBoxOptions) {
    // Each option flips one flag from its default: the two intervals from N to S and the holidays
    // from S to N, so NNS becomes SSN.
    lote(importa(inst.arquivo(linhaValida("1", "1")),
                 {"--intervalo-pre", "--intervalo-flex", "--sem-folga-feriados"}));
    EXPECT_EQ(
        inst.consulta(
            "SELECT Auto_Intervalo || Intervalo_Flex || Folga_Feriados FROM Cad_Funcionarios"),
        QStringLiteral("SSN"));
}

struct CasoSaida {
    const char* nome;
    // A function rather than a ready list: the cases are registered before any test runs, when the
    // installation's paths do not exist yet.
    std::function<QStringList(Instalacao&)> argumentos;
    int saida;
    const char* trechoErro;
};
// In these cases status 2 answers a command line that cannot be understood and status 3 an error
// of the database engine.
class SaidaTest : public ::testing::TestWithParam<CasoSaida> {};

TEST_P(SaidaTest, ExitStatusAndMessage) {
    Instalacao inst;
    const auto e = lote(GetParam().argumentos(inst));
    EXPECT_EQ(e.saida, GetParam().saida) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains(QString::fromUtf8(GetParam().trechoErro))) << e.err.toStdString();
    // Holds for the engine error too: count(*) names no column, so it still works on the table
    // whose column was renamed.
    EXPECT_EQ(inst.funcionarios(), 0);
}

// The value of --banco must stay the last element: the NotADatabase case replaces it through
// last().
QStringList comum(Instalacao& i, const QString& arquivo, const QString& empresa = "0001",
                  const QString& escala = "0001") {
    return {"--arquivo", arquivo,    "--empresa", empresa,   "--parametro",
            "0001",      "--escala", escala,      "--banco", i.banco};
}

INSTANTIATE_TEST_SUITE_P(
    Lote, SaidaTest,
    ::testing::Values(
        CasoSaida{"NoArguments", [](Instalacao&) { return QStringList{}; }, 2,
                  "importador-lote: escolha uma importação (--arquivo ...), --empresas ou "
                  "--listas\nUse --help"},
        CasoSaida{"UnknownOption", [](Instalacao&) { return QStringList{"--xyz"}; }, 2,
                  "importador-lote: opção desconhecida: --xyz\nUse --help para ver as opções.\n"},
        CasoSaida{"MissingValue",
                  [](Instalacao&) {
                      // --banco ends the command line, so there is nothing after it to take as its
                      // value.
                      return QStringList{"--empresas", "--banco"};
                  },
                  2, "importador-lote: falta o valor de --banco\n"},
        CasoSaida{"UnexpectedArgument",
                  [](Instalacao&) {
                      return QStringList{"--empresas", "a.txt"};
                  },
                  2, "importador-lote: argumento inesperado: a.txt\n"},
        CasoSaida{"MissingSchedule",
                  [](Instalacao& i) {
                      // Everything but the schedule is given. The missing option is reported
                      // although "a" names no file made by the test, so the options are checked
                      // before the file.
                      return QStringList{"--arquivo",   "a",    "--empresa", "0001",
                                         "--parametro", "0001", "--banco",   i.banco};
                  },
                  2, "importador-lote: falta a opção --escala\n"},
        CasoSaida{"EngineErrorInterrupts",
                  [](Instalacao& i) {
                      // The column is renamed after the table was built, so the import meets a
                      // table without Escala and has to name the missing column in its message.
                      i.construtor->executa(
                          "ALTER TABLE Cad_Funcionarios RENAME COLUMN Escala TO EscalaX");
                      return comum(i, i.arquivo(linhaValida("1", "1")));
                  },
                  3, "A importação foi interrompida por um erro:\nA coluna Escala não existe"},
        CasoSaida{"NotADatabase",
                  [](Instalacao& i) {
                      // The file exists, so the run gets past the "not found" notice and fails
                      // when the engine tries to read it as a database.
                      teste::gravaArquivo(i.pasta + "/texto.mdb", "não sou um banco");
                      auto a = comum(i, i.arquivo("x"));
                      a.last() = i.pasta + "/texto.mdb";
                      return a;
                  },
                  3, "não é um banco de dados SQLite"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The window's notices, in the window's order, each alone on standard error with exit status 1.
struct CasoAviso {
    const char* nome;
    std::function<QStringList(Instalacao&)> argumentos;
    const char* aviso;
};
class AvisoTest : public ::testing::TestWithParam<CasoAviso> {};

TEST_P(AvisoTest, SameNoticeAsTheWindow) {
    Instalacao inst;
    // The copy runs from a folder without QVX.ini, so the database can come only from --banco. Run
    // from its build folder, the program might find settings left there.
    const auto e = lote(GetParam().argumentos(inst), programaEm(inst.pasta + "/programa"));
    EXPECT_EQ(e.saida, 1);
    // The whole stream is compared, not a fragment as in SaidaTest: a second notice or an extra
    // word fails the test.
    EXPECT_EQ(e.err, QString::fromUtf8(GetParam().aviso) + u'\n');
    EXPECT_EQ(e.out, QString());
    EXPECT_EQ(inst.funcionarios(), 0);
}

// Unlike comum(), leaves --banco out, so a case can add a good path, a bad one or none. The
// defaults name records that exist in the installation, and a case overrides just what it wants
// wrong.
QStringList pedido(const QString& arquivo, const QString& empresa = "0001",
                   const QString& parametro = "0001", const QString& escala = "0001") {
    return {"--arquivo",   arquivo,   "--empresa", empresa,
            "--parametro", parametro, "--escala",  escala};
}

INSTANTIATE_TEST_SUITE_P(
    Lote, AvisoTest,
    ::testing::Values(
        // The program's folder has no QVX.ini: that is all there is to say.
        CasoAviso{"NoSettingsFileAndEmptyPath", [](Instalacao&) { return pedido("", " "); },
                  "Arquivo QVX.ini não encontrado"},
        CasoAviso{"DatabaseOptionNamesNoFile",
                  [](Instalacao& i) {
                      // nada.db is never created. The path is refused instead of becoming a new
                      // empty database.
                      return pedido(i.arquivo("x")) + QStringList{"--banco", i.pasta + "/nada.db"};
                  },
                  "Banco de dados não encontrado"},
        CasoAviso{"DatabaseOptionNamesAFolder",
                  [](Instalacao& i) {
                      // A folder exists at this path, so testing for existence alone would let it
                      // through.
                      return pedido(i.arquivo("x")) + QStringList{"--banco", i.pasta};
                  },
                  "Banco de dados não encontrado"},
        CasoAviso{"EmptyPath",
                  [](Instalacao& i) {
                      // Path and company are both blank, and the notice is about the path: it
                      // comes first.
                      return pedido("", " ") + QStringList{"--banco", i.banco};
                  },
                  "Selecione o arquivo de importação"},
        CasoAviso{"MissingFileBeforeABlankCompany",
                  [](Instalacao& i) {
                      // Two things are wrong here as well, and the missing file is told before the
                      // blank company.
                      return pedido(i.pasta + "/nada.txt", " ") + QStringList{"--banco", i.banco};
                  },
                  "Arquivo de importação não encontrado"},
        CasoAviso{"BlankCompany",
                  [](Instalacao& i) {
                      return pedido(i.arquivo("x"), " ") + QStringList{"--banco", i.banco};
                  },
                  "Preenchimento Obrigatório"},
        CasoAviso{"EmptyParameterSet",
                  [](Instalacao& i) {
                      return pedido(i.arquivo("x"), "0001", "") + QStringList{"--banco", i.banco};
                  },
                  "Preenchimento Obrigatório"},
        CasoAviso{"BlankScheduleBeforeAnUnknownCompany",
                  [](Instalacao& i) {
                      // Company 0077 is not registered, but the blank schedule is told first: the
                      // fields are checked for being filled before the codes are looked up in the
                      // database.
                      return pedido(i.arquivo("x"), "0077", "0001", " ") +
                             QStringList{"--banco", i.banco};
                  },
                  "Preenchimento Obrigatório"},
        CasoAviso{"UnknownCompany",
                  [](Instalacao& i) {
                      return pedido(i.arquivo("x"), "0077") + QStringList{"--banco", i.banco};
                  },
                  "Empresa 0077 não cadastrada."},
        CasoAviso{"UnknownSchedule",
                  [](Instalacao& i) {
                      // The company exists and has schedules 0001 and 0002, so 0009 fails on the
                      // lookup within that company.
                      return pedido(i.arquivo("x"), "0001", "0001", "0009") +
                             QStringList{"--banco", i.banco};
                  },
                  "Escala 0009 não cadastrada para a empresa 0001."}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Lote, HelpAndVersion) {
    const auto ajuda = lote({"--help"});
    EXPECT_EQ(ajuda.saida, 0);
    for (const char* opcao :
         {"--arquivo", "--empresa", "--parametro", "--escala", "--intervalo-pre",
          "--intervalo-flex", "--sem-folga-feriados", "--banco", "--relatorio",
          "--substituir-relatorio", "--simular", "--empresas", "--listas", "--help", "--version",
          "postgresql://", "cadeia de conexão ODBC", "Saída: 0 concluída"})
        EXPECT_TRUE(ajuda.out.contains(QString::fromUtf8(opcao))) << opcao;
    const auto versao = lote({"--version"});
    EXPECT_EQ(versao.saida, 0);
    // QVX_VERSAO is joined to the text by literal concatenation, so the build has to define it as
    // a quoted string.
    EXPECT_EQ(versao.out, QStringLiteral("importador-lote " QVX_VERSAO "\n"));
}

TEST_F(LoteTest, FailedWriteOfStandardOutputIsAnError) {
    // Writes to /dev/full fail with "no space left", as on a full disk. Buffered output may fail
    // only when flushed, so the program has to check the flush as well to end with 3.
    const auto e =
        lote(importa(inst.arquivo(linhaValida("1", "1"))), QStringLiteral(QVX_LOTE), "/dev/full");
    EXPECT_EQ(e.saida, 3);
    EXPECT_TRUE(e.err.contains("Falha ao escrever na saída padrão.")) << e.err.toStdString();
    EXPECT_EQ(
        lote({"--empresas", "--banco", inst.banco}, QStringLiteral(QVX_LOTE), "/dev/full").saida,
        3);
}

TEST_F(LoteTest, ShortCompanyCodeAndLineBreaksInTheList) {
    inst.construtor->empresa("12", "Curta");
    // The code holds a real line break, which the list must print as a space or one company would
    // take two lines. The row gives no name, so nothing follows the dash. The expected order is
    // that of insertion: by code, this row would not come last.
    inst.construtor->executa("INSERT INTO Cad_Empresas (CodEmpresa, DV) VALUES ('00\n9', NULL)");
    EXPECT_EQ(
        lote({"--empresas", "--banco", inst.banco}).out,
        QStringLiteral("0001  -  Empresa Um\n0002  -  Empresa Dois\n12  -  Curta\n00 9  -  \n"));
    const auto e =
        lote(QStringList{"--arquivo", inst.arquivo(linhaValida("1", "1")), "--empresa", "12",
                         "--parametro", "0001", "--escala", "0001", "--banco", inst.banco});
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    // The two-character code given on the command line finds the company, and is stored in the
    // employee's row padded with spaces to four.
    EXPECT_EQ(inst.consulta("SELECT CodEmpresa FROM Cad_Funcionarios"), QStringLiteral("12  "));
}

// QVX.ini names a folder with accents, saved as Windows-1252 (as the installations' editors do) or
// as UTF-8 (as a Linux editor does); both are found.
class ConfiguracaoTest : public ::testing::TestWithParam<bool> {};

TEST_P(ConfiguracaoTest, AccentedFolderIsFoundInEitherEncoding) {
    QTemporaryDir dir;
    const QString pastaBanco = dir.path() + QStringLiteral("/Pasta São João");
    QDir().mkpath(pastaBanco);
    {
        // The inner block destroys the builder, and with it its hold on the database, before the
        // program opens the same file.
        demo::Construtor c(pastaBanco + "/QVX.mdb");
        c.empresa("0001", "Empresa Um");
    }
    const QString programa = programaEm(dir.path() + "/programa");
    // The parameter true means UTF-8. For "ã" that is two bytes against one in Windows-1252, so
    // the same path is written with different bytes.
    const QByteArray linha =
        GetParam() ? pastaBanco.toUtf8() : codificaWindows1252(pastaBanco).value();
    // The settings file holds the folder, not the file: the program itself finds QVX.mdb in it.
    teste::gravaArquivo(dir.path() + "/programa/QVX.ini", linha + "\r\n");
    const auto e = lote({"--empresas"}, programa);
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("0001  -  Empresa Um\n"));
}

INSTANTIATE_TEST_SUITE_P(Lote, ConfiguracaoTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Utf8" : "Windows1252"; });

TEST(Lote, DemoInstallationInAnAccentedFolderIsFound) {
    QTemporaryDir dir;
    const QString pasta = dir.path() + QStringLiteral("/joão/importador");
    const QString programa = programaEm(pasta);
    // The demo program fills the folder that already holds the copy of the batch program. An
    // assertion, because without the installation the rest would check nothing.
    ASSERT_EQ(QProcess::execute(QStringLiteral(QVX_BANCO_DEMO), {pasta}), 0);
    const auto e = lote({"--empresas"}, programa);
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_TRUE(e.out.startsWith(QStringLiteral("0001  -  Metalúrgica São João Ltda\n")))
        << e.out.toStdString();
}

// A report path that names another file: that file is left byte for byte as it was.
struct CasoRelatorio {
    const char* nome;
    // Makes the situation; gives the report path and the file that must stay untouched.
    std::function<std::pair<QString, QString>(Instalacao&, const QString& arquivo)> prepara;
    // Adds --substituir-relatorio, the permission to replace an existing file. Most refusals below
    // are tested with it on, to show that it does not extend to the database, the import file or a
    // folder.
    bool substitui;
    int saida;
    const char* trecho;
};
class RelatorioTest : public ::testing::TestWithParam<CasoRelatorio> {};

TEST_P(RelatorioTest, NeverHarmsAnotherFile) {
    Instalacao inst;
    // A row from before the run: it shows that the database still reads correctly afterwards, and
    // makes 1 the count of a run that imported nothing.
    inst.construtor->funcionario("00000099", "99", "Registrado");
    // The second line repeats code 1, so a run that succeeds has exactly one line to report.
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"));
    // Runs once the import file exists, as some cases use that file as the report or as the one to
    // protect.
    const auto [relatorio, protegido] = GetParam().prepara(inst, arquivo);
    // Read after the case has made its files and before the program starts, so the later
    // comparison covers the run alone.
    const QByteArray antes = conteudo(protegido);
    QStringList args{"--arquivo", arquivo, "--empresa", "0001",     "--parametro", "0001",
                     "--escala",  "0001",  "--banco",   inst.banco, "--relatorio", relatorio};
    if (GetParam().substitui) args << "--substituir-relatorio";
    const auto e = lote(args);
    EXPECT_EQ(e.saida, GetParam().saida) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains(QString::fromUtf8(GetParam().trecho))) << e.err.toStdString();
    EXPECT_EQ(conteudo(protegido), antes);
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios WHERE Codigo = '00000099'"),
              "Registrado");
    if (GetParam().saida == 0) {
        EXPECT_EQ(
            conteudo(relatorio),
            QByteArray("Linha;Motivo;Matricula;Nome;PIS\n2;Matrícula já cadastrada;1;Fulano;2\n"));
        // Names and PIS numbers: for its owner only. (On Windows that is the file's access list,
        // which Qt's permissions do not read.)
#ifndef _WIN32
        const auto permissoes = QFileInfo(relatorio).permissions();
        EXPECT_TRUE(permissoes.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_FALSE(permissoes &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
#endif
    } else {
        // The one row is the employee registered above: the report path is refused before any line
        // is stored.
        EXPECT_EQ(inst.funcionarios(), 1) << "nothing is imported when the report is refused";
    }
    // No temporary report left behind.
    EXPECT_EQ(QDir(inst.pasta).entryList(QDir::Hidden | QDir::Files).filter(".relatorio").size(),
              0);
}

// The report path is a link to a file of someone else's.
std::pair<QString, QString> linkParaArquivoAlheio(Instalacao& i, const QString&) {
    teste::gravaArquivo(i.pasta + "/alheio.txt", "dados de outra pessoa");
    // Used with and without permission to replace. Without it, the link counts as an existing file
    // and is refused; with it, the link itself gives way to the report and the file it points to
    // keeps its bytes.
    QFile::link(i.pasta + "/alheio.txt", i.pasta + "/relatorio.csv");
    return {i.pasta + "/relatorio.csv", i.pasta + "/alheio.txt"};
}

INSTANTIATE_TEST_SUITE_P(
    Lote, RelatorioTest,
    ::testing::Values(
        CasoRelatorio{"TheDatabase",
                      [](Instalacao& i, const QString&) {
                          return std::pair{i.banco, i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"TheDatabaseByAnotherName",
                      [](Instalacao& i, const QString&) {
                          QFile::link(i.banco, i.pasta + "/atalho.db");
                          // Reaches the database through a symbolic link and a path with "..", so
                          // comparing path texts would not recognise it: the program has to
                          // resolve both to the same file.
                          return std::pair{
                              i.pasta + "/../" + QFileInfo(i.pasta).fileName() + "/atalho.db",
                              i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"ItsJournal",
                      [](Instalacao& i, const QString&) {
                          // SQLite keeps its rollback journal under this name and reads it back
                          // when it opens the database, so a report written there could be taken
                          // for a journal. The name is refused even when no such file exists.
                          return std::pair{i.banco + "-journal", i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"ItsWriteAheadLog",
                      [](Instalacao& i, const QString&) {
                          // In write-ahead mode SQLite keeps committed pages in this file until a
                          // checkpoint, so it counts as part of the database.
                          return std::pair{i.banco + "-wal", i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"ItsSharedMemoryIndex",
                      [](Instalacao& i, const QString&) {
                          return std::pair{i.banco + "-shm", i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"TheImportFile",
                      [](Instalacao&, const QString& a) {
                          return std::pair{a, a};
                      },
                      true, 1, "é o arquivo de importação"},
        CasoRelatorio{"AnExistingFile",
                      [](Instalacao& i, const QString&) {
                          teste::gravaArquivo(i.pasta + "/relatorio.csv", "dados de outra pessoa");
                          return std::pair{i.pasta + "/relatorio.csv", i.pasta + "/relatorio.csv"};
                      },
                      false, 1, "já existe. Use --substituir-relatorio"},
        CasoRelatorio{"AnExistingFileReplacedWhenAsked",
                      [](Instalacao& i, const QString& a) {
                          teste::gravaArquivo(i.pasta + "/relatorio.csv", "antigo");
                          // Here the report is meant to change, so the file to protect is the
                          // import file.
                          return std::pair{i.pasta + "/relatorio.csv", a};
                      },
                      true, 0, ""},
        CasoRelatorio{"ASymlinkToAnotherFile", linkParaArquivoAlheio, false, 1, "já existe"},
        CasoRelatorio{"ASymlinkReplacedNotFollowed", linkParaArquivoAlheio, true, 0, ""},
        CasoRelatorio{"AFolder",
                      [](Instalacao& i, const QString& a) {
                          // Permission to replace covers files: a folder at the path is refused
                          // even with it.
                          QDir().mkpath(i.pasta + "/pasta");
                          return std::pair{i.pasta + "/pasta", a};
                      },
                      true, 1, "é uma pasta"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(LoteTest, ReportFieldsThatASpreadsheetWouldRunStayText) {
    const QString relatorio = inst.pasta + "/r.csv";
    // The fields begin with =, @, - and +, the characters that make a spreadsheet take a cell for
    // a formula. The second line has no PIS, and its "+1" passes as a numeric code, so its reason
    // is the PIS.
    const QString arq = inst.arquivo(
        linhaImportacao({{Matricula, "=1+2"}, {Nome, "@SOMA(A1)"}, {PIS, "-5"}}) + "\r\n" +
        linhaImportacao({{Matricula, "+1"}, {Nome, "=HYPERLINK(\"x\";\"y\")"}}));
    lote(importa(arq, {"--relatorio", relatorio}));
    // Such a field gets an apostrophe in front. In the last one it goes inside the quotes, which
    // are there because the field holds semicolons and quotation marks: the prefix is added first,
    // then the quoting.
    EXPECT_EQ(QString::fromUtf8(conteudo(relatorio)),
              QStringLiteral("Linha;Motivo;Matricula;Nome;PIS\n"
                             "1;Matrícula não numérica;'=1+2;'@SOMA(A1);'-5\n"
                             "2;PIS não numérico;'+1;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";\n"));
}

TEST_F(LoteTest, ProgressLineOnlyOnATerminal) {
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    const QString arq = inst.arquivo(linhaValida("1", "1"));
    // script hands this line to a shell, and nothing is quoted, so no argument may contain a space
    // or a character special to the shell.
    const QString comando = (QStringList{QStringLiteral(QVX_LOTE)} + importa(arq)).join(u' ');
    QProcess p;
    // Runs the command on a pseudo-terminal and copies what it shows to standard output; -q drops
    // script's own messages and /dev/null takes the transcript.
    p.start("script", {"-qec", comando, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString tela = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(tela.contains("1 linhas lidas, 1 importadas, 0 recusadas")) << tela.toStdString();
    // A carriage return followed by the terminal's "erase to end of line" sequence.
    EXPECT_TRUE(tela.contains("\r\x1b[K")) << "the line is erased at the end";
}

TEST_F(LoteTest, ReportListsEveryLineNotImported) {
    const QString relatorio = inst.pasta + "/relatorio.csv";
    const QString arq =
        inst.arquivo(linhaValida("1", "1", "Ana; \"Nena\"") + "\r\n" +
                     linhaImportacao({{Matricula, "X1"}, {Nome, "Bia"}, {PIS, "2"}}) + "\r\n" +
                     linhaValida("3", "", "Caio") + "\r\n" + linhaValida("1", "4") + "\r\n" +
                     linhaValida("5", "1", "Duda") + "\r\n" + "\r\n");
    const auto e = lote(importa(arq, {"--relatorio", relatorio}));
    EXPECT_EQ(e.saida, 0);
    QFile f(relatorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The numbers are positions in the file, counting imported lines too, so the list starts at 2.
    // The empty line is reported with blank fields, and the line break that ends it does not count
    // as a seventh line.
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("Linha;Motivo;Matricula;Nome;PIS\n"
                             "2;Matrícula não numérica;X1;Bia;2\n"
                             "3;PIS não numérico;3;Caio;\n"
                             "4;Matrícula já cadastrada;1;Fulano;4\n"
                             "5;PIS já cadastrado;5;Duda;1\n"
                             "6;Matrícula não numérica;;;\n"));
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("Ana; \"Nena\""));
}

TEST_F(LoteTest, ReportQuotesFieldsThatNeedIt) {
    const QString relatorio = inst.pasta + "/r.csv";
    const QString arq = inst.arquivo(linhaImportacao({{Matricula, "A"}, {Nome, "Ana; \"Nena\""}}));
    lote(importa(arq, {"--relatorio", relatorio}));
    QFile f(relatorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The quotation marks inside the field are doubled and the field is enclosed in a pair of its
    // own. The semicolon at the end is followed by the empty PIS.
    EXPECT_TRUE(QString::fromUtf8(f.readAll())
                    .endsWith("1;Matrícula não numérica;A;\"Ana; \"\"Nena\"\"\";\n"));
}

TEST_P(LoteNosMotoresTest, DryRunStoresNothing) {
    Instalacao& inst = *m_inst;
    // The second line is identical to the first and still counts as an error, so a dry run checks
    // against the lines before it as a real one would. The lines are separated by a bare LF and
    // the last has no line break.
    const auto e = lote(
        importa(inst.arquivo(linhaValida("1", "1") + "\n" + linhaValida("1", "1")), {"--simular"}));
    EXPECT_EQ(e.saida, 0);
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    EXPECT_EQ(inst.funcionarios(), 0);
}

TEST_P(LoteNosMotoresTest, CompaniesAndLists) {
    Instalacao& inst = *m_inst;
    EXPECT_EQ(lote({"--empresas", "--banco", inst.banco}).out,
              QStringLiteral("0001  -  Empresa Um\n0002  -  Empresa Dois\n"));
    EXPECT_EQ(lote({"--listas", "0001", "--banco", inst.banco}).out,
              QStringLiteral("Parâmetros:\n0001 - Geral\n0002 - Noturno\n\nEscalas:\n0001 - "
                             "Comercial\n0002 - Turno\n"));
    // Company 0002 has neither list, and each shows a placeholder entry in place of an empty
    // section.
    EXPECT_EQ(lote({"--listas", "0002", "--banco", inst.banco}).out,
              QStringLiteral(
                  "Parâmetros:\n0001 - Nenhum Cadastro\n\nEscalas:\n0001 - Nenhum Cadastro\n"));
}

// A server that cannot be reached ends the program as any engine error does, and the password of
// its address shows nowhere.
TEST(Lote, UnreachableServerIsToldWithoutItsPassword) {
    QTemporaryDir dir;
    // The host is a folder that does not exist inside an empty temporary one, so the connection
    // fails at once on this machine, without any network.
    const QString uri = QStringLiteral("postgresql://operador:segredo-123@/qvx?host=%1/nada&port=5")
                            .arg(dir.path());
    // Both ways into the database are tried. x.txt is not created, yet the expected answer is the
    // connection error with status 3: the database is reached for before the import file is looked
    // at.
    for (const QStringList& args :
         {QStringList{"--empresas", "--banco", uri},
          QStringList{"--arquivo", dir.path() + "/x.txt", "--empresa", "0001", "--parametro",
                      "0001", "--escala", "0001", "--banco", uri}}) {
        const auto e = lote(args);
        EXPECT_EQ(e.saida, 3) << e.err.toStdString();
#ifdef _WIN32
        // Windows has no native PostgreSQL engine: the address is refused with the way there.
        EXPECT_TRUE(e.err.contains("driver ODBC do PostgreSQL")) << e.err.toStdString();
#else
        EXPECT_TRUE(e.err.contains("Não foi possível conectar ao servidor PostgreSQL"))
            << e.err.toStdString();
#endif
        // Both streams are searched, and for part of the password only, so a partly masked one
        // would be caught too.
        EXPECT_FALSE((e.err + e.out).contains("segredo")) << e.err.toStdString();
    }
}

}  // namespace
}  // namespace qvx
