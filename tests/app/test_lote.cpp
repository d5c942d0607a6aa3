/*
 * Runs the batch importer as a child process and judges it from outside, by its exit status, its
 * two output streams and what the database holds afterwards. Most tests build an Instalacao, write
 * an import file into it, turn both into command-line arguments and pass them to lote(), which
 * returns an Execucao. The table-driven tests keep functions in their case structs, because paths
 * exist only once the installation does; those functions may also alter the database or write
 * files, so they must run before the program starts. Two helpers read the program's own help text,
 * so that the statuses seen can be checked against what it documents. Tests that need a terminal,
 * a signal or the demo maker start a QProcess themselves.
 */
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#ifndef _WIN32
#include <csignal>
#endif

#include "banco/locator.h"
#include "instalacao.h"

namespace qvx {
namespace {

using teste::arquivoGrande;
using teste::comUsuario;
using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;
using teste::Motor;
using teste::TesteNosMotores;

// One finished run. `saida` is the exit status, or -1 when the program was ended abnormally, a
// value that no case expects. `out` stays empty when standard output was sent to a file.
struct Execucao {
    int saida;
    QString out, err;
};

// `ambiente`: variables set for the program; `entrada`: its standard input (closed when empty).
Execucao lote(const QStringList& args, const QString& programa = QStringLiteral(QVX_LOTE),
              const QString& saidaEm = {}, const QStringList& ambiente = {},
              const QByteArray& entrada = {}) {
    QProcess p;
    // The redirection and the environment must be set before start(), since the child takes both
    // when it is created.
    if (!saidaEm.isEmpty()) p.setStandardOutputFile(saidaEm);
    if (!ambiente.isEmpty()) {
        // setProcessEnvironment replaces the child's whole environment, so the test's variables
        // are added to a copy of the present one; otherwise the program would lose PATH, HOME and
        // the rest.
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The name ends at the first '=', and what follows is kept whole. A PostgreSQL address put
        // in QVX_BANCO has further '=' signs in its query, and they stay in the value.
        for (const QString& v : ambiente) e.insert(v.section(u'=', 0, 0), v.section(u'=', 1));
        p.setProcessEnvironment(e);
    }
    p.start(programa, args);
    p.write(entrada);
    // Closing the channel gives the program end of input after `entrada`. Without it a run with
    // `--banco -` could go on waiting for more.
    p.closeWriteChannel();
    p.waitForFinished(60000);
    // Windows' C runtime ends a line of text output with CR LF: the words are what is compared.
    auto texto = [](const QByteArray& bytes) {
        // Pairs of CR LF alone are changed; a CR on its own stays and would make an exact
        // comparison fail.
        return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    };
    // A signal or crash has no meaningful exit code, so it is turned into -1 instead of being
    // taken for one of the program's statuses.
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            texto(p.readAllStandardOutput()), texto(p.readAllStandardError())};
}

// A copy of the batch program in a folder of its own, so that the QVX.ini beside it is the test's.
QString programaEm(const QString& pasta) {
    // mkpath also succeeds when the folder is already there, so a caller may have put files in it
    // beforehand.
    QDir().mkpath(pasta);
    // Taking the name from QVX_LOTE keeps whatever suffix the platform gives to executables.
    const QString destino = pasta + u'/' + QFileInfo(QStringLiteral(QVX_LOTE)).fileName();
    // QFile::copy does not overwrite an existing file, so each caller passes a folder that has no
    // program in it yet. The permissions are copied too, which lets the copy be run.
    QFile::copy(QStringLiteral(QVX_LOTE), destino);
    return destino;
}

// The marker for a file that cannot be opened makes it differ from an empty one, so a file deleted
// by the program is noticed when the content before and after is compared.
QByteArray conteudo(const QString& caminho) {
    QFile f(caminho);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

// Parameter set 0002 differs from schedule 0001, so a test that reads both columns back can tell
// whether they were swapped. The database comes last before `extra`: with no extras, LeitorTest
// replaces last() to change the connection.
QStringList argumentosDeImportacao(const Instalacao& inst, const QString& arquivo,
                                   const QStringList& extra) {
    return QStringList{"--arquivo", arquivo,    "--empresa", "0001",    "--parametro",
                       "0002",      "--escala", "0001",      "--banco", inst.banco} +
           extra;
}

// googletest builds a new fixture object for each test, so the tests below do not see one
// another's rows or files.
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
    // The base may skip the test when it prepares the engine. GTEST_SKIP returns from the base's
    // function alone, so the result has to be looked at here before an installation is made for an
    // engine that may not be available.
    void SetUp() override {
        TesteNosMotores<Motor>::SetUp();
        if (!IsSkipped()) m_inst = std::make_unique<Instalacao>(motor());
    }
    QStringList importa(const QString& arquivo, QStringList extra = {}) {
        return argumentosDeImportacao(*m_inst, arquivo, extra);
    }
    // A pointer, because the installation needs the test's parameter and must not be made for a
    // skipped test. It is null then, but googletest does not run the body after a skip in SetUp.
    std::unique_ptr<Instalacao> m_inst;
};

// Runs each TEST_P of this fixture once for each engine, including those defined further down.
INSTANTIATE_TEST_SUITE_P(Lote, LoteNosMotoresTest,
                         ::testing::Values(Motor::SQLite, Motor::PostgreSQL, Motor::MariaDB),
                         teste::nomeDoMotorNoTeste);

// The two lines share matrícula 1 and differ in PIS (1 and 2), so the first is imported and the
// second is refused for its matrícula.
TEST_P(LoteNosMotoresTest, CompletedRunPrintsTheTalliesAndExitsZero) {
    Instalacao& inst = *m_inst;
    const auto e =
        lote(importa(inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"))));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    EXPECT_EQ(e.err, QStringLiteral("1 já cadastrado (matrícula)\n"))
        << "nothing but the notices and the counts by reason reaches a pipe";
    // MariaDB reads || as OR, and concatenates with CONCAT.
    const QString colunas =
        QStringLiteral("Parametro, Escala, Auto_Intervalo, Intervalo_Flex, Folga_Feriados");
    // The five columns come back as one string: parameter set 0002, schedule 0001, then N, N and
    // S, the values stored when no check box option is given. For the other two engines each comma
    // is replaced by " ||", giving "Parametro || Escala || ...".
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
    // linhaValida gives Windows-1252 bytes, which are converted to UTF-8 here. The second name
    // starts as "x" and is swapped for UTF-8 bytes after the conversion, as its characters have no
    // place in Windows-1252. The literal is split before "c" because a hex escape takes in as many
    // hex digits as follow it, and c is one.
    const QByteArray linhas =
        QString::fromLatin1(linhaValida("1", "1", QStringLiteral("João"))).toUtf8() + "\r\n" +
        QString::fromLatin1(linhaValida("2", "2", "x"))
            .toUtf8()
            .replace("x",
                     "\xC4\x90\xE1\xBB\xA9"
                     "c");
    // The three bytes put in front are the UTF-8 byte order mark, which is why the notice expected
    // below says "UTF-8 com BOM".
    const auto e = lote(importa(inst.arquivo("\xEF\xBB\xBF" + linhas), {"--relatorio", relatorio}));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    // The order counts: first the refused lines by reason, then the notice about the encoding.
    EXPECT_EQ(e.err, QStringLiteral("1 linha inválida: caractere que não existe no Windows-1252\n"
                                    "O arquivo de importação foi lido como UTF-8 com BOM.\n"));
    // Reading the name back shows that the accented letter was stored as one character and not as
    // the two bytes it takes in UTF-8.
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("João"));
    EXPECT_TRUE(QString::fromUtf8(conteudo(relatorio))
                    .contains("2;Caractere que não existe no Windows-1252;"))
        << conteudo(relatorio).toStdString();
}

// A file put together from two sources: each line is read in its own encoding, and the program
// says, once, that the file mixes them.
TEST_F(LoteTest, MixedFileIsToldWithTheCountOfEachEncoding) {
    // fromLatin1 is enough for these names: their accented letters have the same codes in Latin-1
    // and Windows-1252. The two differ in the range 0x80 to 0x9F, which must not be used here.
    auto emUtf8 = [](const QByteArray& windows1252) {
        return QString::fromLatin1(windows1252).toUtf8();
    };
    // The first two lines are converted and the third is left in Windows-1252. The accents matter:
    // a line of plain ASCII has the same bytes in both encodings and would show nothing about how
    // it was read.
    const QByteArray linhas = emUtf8(linhaValida("1", "1", QStringLiteral("João"))) + "\r\n" +
                              emUtf8(linhaValida("2", "2", QStringLiteral("Conceição"))) + "\r\n" +
                              linhaValida("3", "3", QStringLiteral("Estêvão")) + "\r\n";
    const auto e = lote(importa(inst.arquivo(linhas)));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 0\nCorretos: 3\n"));
    EXPECT_EQ(e.err, QStringLiteral("O arquivo de importação mistura codificações: 2 linhas lidas "
                                    "como UTF-8 e 1 como Windows-1252.\n"));
    // The inner query sorts by code, so the names come back in the order of the file's lines: 1,
    // 2, 3. All three must be right, whichever encoding each line had.
    EXPECT_EQ(inst.consulta("SELECT group_concat(Nome, ',') FROM (SELECT Nome FROM "
                            "Cad_Funcionarios ORDER BY Codigo)"),
              QStringLiteral("João,Conceição,Estêvão"));
}

// With the three options the flags become S, S, N, the opposite of the N, N, S stored without
// them, so an option that had no effect would show.
TEST_F(LoteTest, CheckBoxOptions) {
    lote(importa(inst.arquivo(linhaValida("1", "1")),
                 {"--intervalo-pre", "--intervalo-flex", "--sem-folga-feriados"}));
    EXPECT_EQ(
        inst.consulta(
            "SELECT Auto_Intervalo || Intervalo_Flex || Folga_Feriados FROM Cad_Funcionarios"),
        QStringLiteral("SSN"));
}

// `argumentos` receives the installation because the paths are not known when the table is built,
// and it may prepare the database or files as well. `trechoErro` is a piece of standard error in
// UTF-8, not the whole of it.
struct CasoSaida {
    const char* nome;
    std::function<QStringList(Instalacao&)> argumentos;
    int saida;
    const char* trechoErro;
};
class SaidaTest : public ::testing::TestWithParam<CasoSaida> {};

// The last check goes with each failure: whatever stopped the run, no employee may have been
// stored.
TEST_P(SaidaTest, ExitStatusAndMessage) {
    Instalacao inst;
    const auto e = lote(GetParam().argumentos(inst));
    EXPECT_EQ(e.saida, GetParam().saida) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains(QString::fromUtf8(GetParam().trechoErro))) << e.err.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

// The database is the last argument. NotADatabase relies on that to put another path in its place,
// and tests append further options after it.
QStringList comum(Instalacao& i, const QString& arquivo, const QString& empresa = "0001",
                  const QString& escala = "0001") {
    return {"--arquivo", arquivo,    "--empresa", empresa,   "--parametro",
            "0001",      "--escala", escala,      "--banco", i.banco};
}

// Status 2 stands for a wrong command line, found before any work is done, and 3 for an error met
// while working with the database. The final function turns `nome` into the test's name, so names
// must be unique and made of letters and digits.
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
                      // `--banco` stands last, with nothing after it to take as its value.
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
                      // Everything an import needs but the schedule is given, so the message has
                      // one option to name.
                      return QStringList{"--arquivo",   "a",    "--empresa", "0001",
                                         "--parametro", "0001", "--banco",   i.banco};
                  },
                  2, "importador-lote: falta a opção --escala\n"},
        CasoSaida{"EngineErrorInterrupts",
                  [](Instalacao& i) {
                      // Renaming the column leaves a database that opens normally but cannot take
                      // the import, which makes the engine's error come up during the run and not
                      // on opening it.
                      i.construtor->executa(
                          "ALTER TABLE Cad_Funcionarios RENAME COLUMN Escala TO EscalaX");
                      return comum(i, i.arquivo(linhaValida("1", "1")));
                  },
                  3, "A importação foi interrompida por um erro:\nA coluna Escala não existe"},
        CasoSaida{"NotADatabase",
                  [](Instalacao& i) {
                      // A text file under a database's name: it exists, so the run gets past the
                      // notice of a database not found and fails when the content is read.
                      teste::gravaArquivo(i.pasta + "/texto.mdb", "não sou um banco");
                      auto a = comum(i, i.arquivo("x"));
                      a.last() = i.pasta + "/texto.mdb";
                      return a;
                  },
                  3, "não é um banco de dados SQLite"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The window's notices, in the window's order, each alone on standard error with exit status 1;
// a notice that a file was not found is followed by the path looked for, absolute, on a line of
// its own.
struct CasoAviso {
    const char* nome;
    std::function<QStringList(Instalacao&)> argumentos;
    const char* aviso;
    // A null pointer means that the notice is expected alone, with no "Procurado em" line.
    const char* procurado = nullptr;  // under the installation's folder ("" for the folder)
};
class AvisoTest : public ::testing::TestWithParam<CasoAviso> {};

// Here the streams are compared whole, unlike in SaidaTest: one word more on standard error, or
// anything on standard output, fails the test.
TEST_P(AvisoTest, SameNoticeAsTheWindow) {
    Instalacao inst;
    // The copy is made before `argumentos` is called, so a case can still write a QVX.ini beside
    // it, as SettingsNameAFolderWithoutTheDatabase does.
    const QString programa = programaEm(inst.pasta + "/programa");
    const auto e = lote(GetParam().argumentos(inst), programa);
    EXPECT_EQ(e.saida, 1);
    QString esperado = QString::fromUtf8(GetParam().aviso) + u'\n';
    // The expected path is brought to the form the program prints: cleanPath drops a trailing
    // slash, as when the folder itself is looked for, and toNativeSeparators gives backslashes on
    // Windows.
    if (GetParam().procurado)
        esperado += QStringLiteral("Procurado em: %1\n")
                        .arg(QDir::toNativeSeparators(QDir::cleanPath(
                            inst.pasta + u'/' + QString::fromUtf8(GetParam().procurado))));
    EXPECT_EQ(e.err, esperado);
    EXPECT_EQ(e.out, QString());
    EXPECT_EQ(inst.funcionarios(), 0);
}

// Like comum() but without a database, so that a case can leave it to QVX.ini or add its own
// `--banco`.
QStringList pedido(const QString& arquivo, const QString& empresa = "0001",
                   const QString& parametro = "0001", const QString& escala = "0001") {
    return {"--arquivo",   arquivo,   "--empresa", empresa,
            "--parametro", parametro, "--escala",  escala};
}

// Several cases hold more than one mistake, to fix which notice comes first. The order they show
// is: settings file or database, blank path, import file not found, blank fields, then codes not
// registered. Changing the order of the program's checks breaks these cases even if each notice is
// still right.
INSTANTIATE_TEST_SUITE_P(
    Lote, AvisoTest,
    ::testing::Values(
        // The program's folder has no QVX.ini: that is all there is to say.
        CasoAviso{"NoSettingsFileAndEmptyPath", [](Instalacao&) { return pedido("", " "); },
                  "Arquivo QVX.ini não encontrado", "programa/QVX.ini"},
        CasoAviso{"DatabaseOptionNamesNoFile",
                  [](Instalacao& i) {
                      return pedido(i.arquivo("x")) + QStringList{"--banco", i.pasta + "/nada.db"};
                  },
                  "Banco de dados não encontrado", "nada.db"},
        CasoAviso{"DatabaseOptionNamesAFolder",
                  [](Instalacao& i) {
                      // The path exists but is a folder, so testing for mere existence would not
                      // be enough to give this notice.
                      return pedido(i.arquivo("x")) + QStringList{"--banco", i.pasta};
                  },
                  "Banco de dados não encontrado", ""},
        CasoAviso{"SettingsNameAFolderWithoutTheDatabase",
                  [](Instalacao& i) {
                      QDir().mkpath(i.pasta + "/programa");
                      // The settings file holds a folder, and the path reported is that folder
                      // with QVX.mdb added. The folder "vazia" is not created, so there is nothing
                      // to find.
                      teste::gravaArquivo(i.pasta + "/programa/QVX.ini",
                                          (i.pasta + "/vazia\r\n").toUtf8());
                      return pedido(i.arquivo("x"));
                  },
                  "Banco de dados não encontrado", "vazia/QVX.mdb"},
        CasoAviso{"CompanyListFromNoFile",
                  [](Instalacao& i) {
                      return QStringList{"--empresas", "--banco", i.pasta + "/nada.db"};
                  },
                  "Banco de dados não encontrado", "nada.db"},
        CasoAviso{"EmptyPath",
                  [](Instalacao& i) {
                      // The company is blank as well, yet the notice is about the path, which is
                      // checked first.
                      return pedido("", " ") + QStringList{"--banco", i.banco};
                  },
                  "Selecione o arquivo de importação"},
        CasoAviso{"MissingFileBeforeABlankCompany",
                  [](Instalacao& i) {
                      // The file does not exist and the company is blank: the file's notice wins.
                      return pedido(i.pasta + "/nada.txt", " ") + QStringList{"--banco", i.banco};
                  },
                  "Arquivo de importação não encontrado", "nada.txt"},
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
                      // Company 0077 does not exist and the schedule is blank: all fields are
                      // checked for being filled in before any code is looked up in the database.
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
                      // The company exists and the schedule does not, so the notice has to name
                      // both codes, as schedules belong to a company.
                      return pedido(i.arquivo("x"), "0001", "0001", "0009") +
                             QStringList{"--banco", i.banco};
                  },
                  "Escala 0009 não cadastrada para a empresa 0001."}),
    [](const auto& info) { return std::string(info.param.nome); });

// A database file that a connection string names and its driver does not find ends the program
// as a missing QVX.mdb does: the same notice, alone, and exit status 1; no file is made.
TEST(Lote, MissingFileThroughAnOdbcDriverIsTheMissingDatabaseNotice) {
    // The place where Debian and its relatives put the driver on x86-64 Linux. Elsewhere the test
    // is skipped, not failed.
    const QString driver = QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc/libsqlite3odbc.so");
    if (!QFileInfo::exists(driver)) GTEST_SKIP() << "no ODBC driver for SQLite";
    Instalacao inst;
    const QString faltando = inst.pasta + "/nada.mdb";
    const QString conexao = QStringLiteral("DRIVER=%1;Database=%2").arg(driver, faltando);
    // Both ways into the database are tried, an import and the list of companies, since each opens
    // it for its own purpose.
    for (const QStringList& args :
         {pedido(inst.arquivo(linhaValida("1", "1"))) + QStringList{"--banco", conexao},
          QStringList{"--empresas", "--banco", conexao}}) {
        const auto e = lote(args);
        EXPECT_EQ(e.saida, 1) << e.err.toStdString();
        // The comparison is exact: for a file named inside a connection string no "Procurado em"
        // line follows the notice, as it does for a plain path.
        EXPECT_EQ(e.err, QStringLiteral("Banco de dados não encontrado\n"));
        EXPECT_EQ(e.out, QString());
    }
    // SQLite by default creates a file that it is asked to open and does not find. An empty
    // database left here would turn the next run's notice into some other error.
    EXPECT_FALSE(QFileInfo::exists(faltando));
}

TEST(Lote, HelpAndVersion) {
    const auto ajuda = lote({"--help"});
    EXPECT_EQ(ajuda.saida, 0);
    // Besides the options, the list has words that show the help covers the kinds of address and
    // the ways to give a password.
    for (const char* opcao : {"--arquivo",
                              "--empresa",
                              "--parametro",
                              "--escala",
                              "--intervalo-pre",
                              "--intervalo-flex",
                              "--sem-folga-feriados",
                              "--banco",
                              "--relatorio",
                              "--substituir-relatorio",
                              "--simular",
                              "--empresas",
                              "--listas",
                              "--help",
                              "--version",
                              "postgresql://",
                              "cadeia de conexão ODBC",
                              "--banco -",
                              "QVX_BANCO",
                              "PGPASSWORD"})
        EXPECT_TRUE(ajuda.out.contains(QString::fromUtf8(opcao))) << opcao;
    const auto versao = lote({"--version"});
    EXPECT_EQ(versao.saida, 0);
    // QVX_VERSAO must be a string literal, because it is joined to its neighbours by the compiler.
    EXPECT_EQ(versao.out, QStringLiteral("importador-lote " QVX_VERSAO "\n"));
}

// What --help says exit status `saida` means: its line under "Saída", with the lines that go on
// from it.
QString sentidoDaSaida(const QString& ajuda, int saida) {
    // Takes what follows the heading. If the heading is not there the text is empty, no line
    // matches and the result is empty, which fails the callers' contains().
    const QStringList linhas = ajuda.section(QStringLiteral("\nSaída ("), 1).split(u'\n');
    // Two spaces, the digit and two spaces: five characters, the same width as the indent of the
    // lines that go on from it.
    const QString marca = QStringLiteral("  %1  ").arg(saida);
    QStringList sentido;
    for (const QString& l : linhas) {
        // For status 1, the line starting with "  1  " opens the meaning, lines indented by five
        // spaces are added to it, and the next line with less indent, such as "  2  ...", ends it.
        // The order of the branches keeps continuation lines of earlier statuses out, as nothing
        // is collected until the marker is found.
        if (sentido.isEmpty() && l.startsWith(marca))
            sentido << l.mid(marca.size());
        else if (!sentido.isEmpty() && l.startsWith(QStringLiteral("     ")))
            sentido << l.trimmed();
        else if (!sentido.isEmpty())
            break;
    }
    // Joining with one space undoes the help's line wrapping, so a phrase that is broken over two
    // lines can still be found.
    return sentido.join(u' ');
}

// A run in each situation ends with the exit status that --help gives for that situation.
struct CasoSaidaNaAjuda {
    const char* nome;
    std::function<QStringList(Instalacao&)> argumentos;
    const char* sentido;  // words of the help's line for the status the run ended with
};
class SaidaNaAjudaTest : public ::testing::TestWithParam<CasoSaidaNaAjuda> {};

// The phrase is looked for under the status that the run really ended with. The cases therefore
// hold no numbers, and either a changed status or a changed help text makes the two disagree.
TEST_P(SaidaNaAjudaTest, HelpTellsWhatTheStatusMeans) {
    Instalacao inst;
    const auto e = lote(GetParam().argumentos(inst));
    const QString sentido = sentidoDaSaida(lote({"--help"}).out, e.saida);
    EXPECT_TRUE(sentido.contains(QString::fromUtf8(GetParam().sentido)))
        << "status " << e.saida << ": " << sentido.toStdString() << "\n"
        << e.err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Lote, SaidaNaAjudaTest,
    ::testing::Values(
        CasoSaidaNaAjuda{"Completed",
                         [](Instalacao& i) { return comum(i, i.arquivo(linhaValida("1", "1"))); },
                         "concluída: o arquivo foi lido até o fim"},
        CasoSaidaNaAjuda{"ListShown",
                         [](Instalacao& i) {
                             return QStringList{"--empresas", "--banco", i.banco};
                         },
                         "a lista foi mostrada"},
        CasoSaidaNaAjuda{"ImportFileNotFound",
                         [](Instalacao& i) { return comum(i, i.pasta + "/nada.txt"); },
                         "aviso antes de ler o arquivo (arquivo ou banco de dados não encontrado"},
        CasoSaidaNaAjuda{"ReportRefused",
                         [](Instalacao& i) {
                             // The database itself is given as the report's path, which the
                             // program refuses before importing the valid line.
                             return comum(i, i.arquivo(linhaValida("1", "1"))) +
                                    QStringList{"--relatorio", i.banco};
                         },
                         "relatório recusado): nada foi gravado"},
        CasoSaidaNaAjuda{"UnknownOption", [](Instalacao&) { return QStringList{"--xyz"}; },
                         "uso errado"},
        CasoSaidaNaAjuda{"EngineError",
                         [](Instalacao& i) {
                             i.construtor->executa(
                                 "ALTER TABLE Cad_Funcionarios RENAME COLUMN Escala TO EscalaX");
                             return comum(i, i.arquivo(linhaValida("1", "1")));
                         },
                         "interrompida por um erro (do banco de dados"}),
    [](const auto& info) { return std::string(info.param.nome); });

// How a run ends on standard error: the lines not imported counted by reason (those already
// registered told apart from invalid lines), also after an error; the engine's own text on a line
// of its own after the sentence; a dry run saying that nothing was stored.
struct CasoFim {
    // `prepara` runs before the import file is written and the program started. `funcionarios`
    // counts the whole table, so it includes rows that `prepara` put there.
    const char* nome;
    std::function<void(Instalacao&)> prepara;
    QList<QByteArray> linhas;  // of the import file
    QStringList extra;
    int saida;
    const char* out;
    const char* err;
    int funcionarios;  // in the table at the end
};
class FimTest : public ::testing::TestWithParam<CasoFim> {};

// Both streams are compared in full, so the order of the reasons, the singular and plural forms
// and the absence of other text are all fixed by the cases.
TEST_P(FimTest, StandardErrorAtTheEnd) {
    const CasoFim& caso = GetParam();
    Instalacao inst;
    caso.prepara(inst);
    // The lines are joined by CR LF with none after the last, so the file does not end in an extra
    // blank line that would be counted as an error.
    const auto e = lote(comum(inst, inst.arquivo(caso.linhas.join("\r\n"))) + caso.extra);
    EXPECT_EQ(e.saida, caso.saida) << e.err.toStdString();
    EXPECT_EQ(e.out, QString::fromUtf8(caso.out));
    EXPECT_EQ(e.err, QString::fromUtf8(caso.err));
    EXPECT_EQ(inst.funcionarios(), caso.funcionarios);
}

// A function that does nothing is needed because the test calls `prepara` without asking, and
// calling an empty std::function throws std::bad_function_call.
void semPreparo(Instalacao&) {}
// Repeated codes and a PIS: 1 is imported, the other lines are already registered.
const QList<QByteArray> kRepetidas{linhaValida("1", "1"), linhaValida("1", "2"),
                                   linhaValida("1", "3"), linhaValida("2", "1")};

INSTANTIATE_TEST_SUITE_P(
    Lote, FimTest,
    ::testing::Values(
        CasoFim{"AlreadyRegisteredToldApartFromInvalidLines",
                [](Instalacao& i) {
                    i.construtor->funcionario("00000099", "99", "Registrado");
                    i.construtor->funcionario("00000098", "12345678901", "Registrada");
                },
                {linhaValida("99", "7"), linhaValida("5", "12345678901"),
                 linhaImportacao({{Matricula, "X1"}, {Nome, "Bia"}, {PIS, "2"}}),
                 linhaValida("6", "6", ""), linhaValida("7", "ab"), linhaValida("8", "c"),
                 linhaValida("9", "9")},
                {},
                0,
                "Fim do Processo\nErros: 6\nCorretos: 1\n",
                "1 já cadastrado (matrícula)\n1 já cadastrado (PIS)\n"
                "1 linha inválida: matrícula não numérica\n1 linha inválida: nome em branco\n"
                "2 linhas inválidas: PIS não numérico\n",
                3},
        CasoFim{"RepeatedInTheFileAreAlreadyRegistered",
                semPreparo,
                kRepetidas,
                {},
                0,
                "Fim do Processo\nErros: 3\nCorretos: 1\n",
                "2 já cadastrados (matrícula)\n1 já cadastrado (PIS)\n",
                1},
        CasoFim{"DryRunSaysNothingWasStored",
                semPreparo,
                kRepetidas,
                {"--simular"},
                0,
                "Fim do Processo\nErros: 3\nCorretos: 1\n",
                "2 já cadastrados (matrícula)\n1 já cadastrado (PIS)\n"
                "Simulação: nada foi gravado no banco de dados.\n",
                0},
        CasoFim{"DryRunEndedByAnError",
                [](Instalacao& i) {
                    // The error comes before any line is counted, so both counts are 0. They go to
                    // standard error, and standard output stays empty because "Fim do Processo" is
                    // for completed runs.
                    i.construtor->executa(
                        "ALTER TABLE Cad_Funcionarios RENAME COLUMN Escala TO EscalaX");
                },
                kRepetidas,
                {"--simular"},
                3,
                "",
                "A importação foi interrompida por um erro:\nA coluna Escala não existe na tabela "
                "Cad_Funcionarios.\nErros: 0\nCorretos: 0\nSimulação: nada foi gravado no banco "
                "de dados.\n",
                0},
        // A rule of another program's drops the second line's row without an error.
        CasoFim{"DroppedByTheDatabase",
                [](Instalacao& i) {
                    // RAISE(IGNORE) gives up the insert without reporting an error, so the
                    // engine's success is no proof that a row exists. Codes 1 and 3 are stored and
                    // code 2 has to be counted as an error under a reason of its own.
                    i.construtor->executa(
                        "CREATE TRIGGER descarta BEFORE INSERT ON Cad_Funcionarios WHEN "
                        "NEW.Codigo = '00000002' BEGIN SELECT RAISE(IGNORE); END");
                },
                {linhaValida("1", "1"), linhaValida("2", "2"), linhaValida("3", "3")},
                {},
                0,
                "Fim do Processo\nErros: 1\nCorretos: 2\n",
                "1 não gravado: o banco de dados o descartou sem dar erro\n",
                2},
        // Another program's rule refuses the fourth line's row: the batch stores what came before
        // it, and the counts by reason are those stored.
        CasoFim{"EngineTextOnALineOfItsOwnAndTheCountsSoFar",
                [](Instalacao& i) {
                    i.construtor->executa(
                        "CREATE TRIGGER recusa BEFORE INSERT ON Cad_Funcionarios WHEN NEW.Codigo "
                        "= '00000004' BEGIN SELECT RAISE(ABORT, 'recusado pela regra'); END");
                },
                {linhaValida("1", "1"), linhaImportacao({{Matricula, "X"}, {Nome, "Bia"}}),
                 linhaValida("1", "2"), linhaValida("4", "4"), linhaValida("5", "5")},
                {},
                3,
                "",
                "A importação foi interrompida por um erro:\nO banco de dados recusou um valor.\n"
                "Detalhe do banco de dados: recusado pela regra\nErros: 2\nCorretos: 1\n"
                "1 já cadastrado (matrícula)\n1 linha inválida: matrícula não numérica\n",
                1}),
    [](const auto& info) { return std::string(info.param.nome); });

#ifndef _WIN32
// Ctrl+C in a terminal (the SIGINT it sends the program) stops the run once its batch is stored:
// the notice names Ctrl+C, the counts by reason of what was done follow, and the exit status is
// the one --help gives for it.
TEST_F(LoteTest, CtrlCIsNamedAndTheCountsByReasonFollow) {
    // Large enough for the run to be still at work when the signal arrives; the check on
    // `guardados` fails if it was not.
    constexpr int kLinhas = 300000;
    // The two invalid lines stand at the very start so that they fall in the first batch, which
    // makes the number of errors known wherever the run is stopped.
    const QString arquivo = inst.arquivo(
        linhaImportacao({{Matricula, "X1"}, {Nome, "Ana"}}) + "\r\n" +
        linhaImportacao({{Matricula, "X2"}, {Nome, "Bia"}}) + "\r\n" + arquivoGrande(kLinhas, 3));
    // lote() waits for the program to end, so the process is handled here to have its id while it
    // runs.
    QProcess p;
    p.start(QStringLiteral(QVX_LOTE), importa(arquivo));
    // Once the first batch is committed, which holds the two invalid lines.
    QElapsedTimer relogio;
    // The table is polled every 5 ms for at most 20 seconds. Rows become visible to this other
    // connection when the batch is committed, which is the moment waited for.
    relogio.start();
    while (inst.funcionarios() == 0 && !relogio.hasExpired(20000)) QThread::msleep(5);
    // Without a stored row the counts expected below would not hold, so the test stops here before
    // sending the signal.
    ASSERT_GT(inst.funcionarios(), 0);
    ::kill(pid_t(p.processId()), SIGINT);
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString erro = QString::fromUtf8(p.readAllStandardError());
    const int guardados = inst.funcionarios();
    EXPECT_LT(guardados, kLinhas) << "the run ended before the signal";
    // SIGINT's default action would kill the process, which Qt reports as a crash. A normal exit
    // shows that the program catches the signal and ends by itself.
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    // "Corretos" is compared with the rows really in the table: a batch counted but not stored, or
    // stored but not counted, makes the two differ.
    EXPECT_EQ(erro, QStringLiteral("A importação foi parada antes do fim:\nInterrompida por "
                                   "Ctrl+C\nErros: 2\nCorretos: %1\n2 linhas inválidas: "
                                   "matrícula não numérica\n")
                        .arg(guardados));
    EXPECT_TRUE(sentidoDaSaida(lote({"--help"}).out, p.exitCode()).contains("parada por Ctrl+C"))
        << p.exitCode();
}
#endif

TEST_F(LoteTest, FailedWriteOfStandardOutputIsAnError) {
    // On Linux /dev/full accepts being opened and refuses each write as if the disk were full. The
    // tallies are then lost, and a script must not get status 0 for a result that it cannot read.
    const auto e =
        lote(importa(inst.arquivo(linhaValida("1", "1"))), QStringLiteral(QVX_LOTE), "/dev/full");
    EXPECT_EQ(e.saida, 3);
    EXPECT_TRUE(e.err.contains("Falha ao escrever na saída padrão.")) << e.err.toStdString();
    // The same holds for a list, which reaches standard output by way of another command.
    EXPECT_EQ(
        lote({"--empresas", "--banco", inst.banco}, QStringLiteral(QVX_LOTE), "/dev/full").saida,
        3);
}

TEST_F(LoteTest, ShortCompanyCodeAndLineBreaksInTheList) {
    inst.construtor->empresa("12", "Curta");
    // The C++ escape puts a real line break inside the code, and the columns not named, the name
    // among them, are left without a value. The list must still give this company a single line:
    // the break is shown as a space and nothing follows the dash.
    inst.construtor->executa("INSERT INTO Cad_Empresas (CodEmpresa, DV) VALUES ('00\n9', NULL)");
    // By code the last company would come first, since a line break sorts before 0. The list
    // expected here keeps the order in which the companies were added.
    EXPECT_EQ(
        lote({"--empresas", "--banco", inst.banco}).out,
        QStringLiteral("0001  -  Empresa Um\n0002  -  Empresa Dois\n12  -  Curta\n00 9  -  \n"));
    const auto e =
        lote(QStringList{"--arquivo", inst.arquivo(linhaValida("1", "1")), "--empresa", "12",
                         "--parametro", "0001", "--escala", "0001", "--banco", inst.banco});
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    // The code typed as "12" is stored filled with spaces to four characters.
    EXPECT_EQ(inst.consulta("SELECT CodEmpresa FROM Cad_Funcionarios"), QStringLiteral("12  "));
}

// QVX.ini names a folder with accents, saved as Windows-1252 (as the installations' editors do) or
// as UTF-8 (as a Linux editor does); both are found.
class ConfiguracaoTest : public ::testing::TestWithParam<bool> {};

// The parameter chooses the encoding of QVX.ini: true for UTF-8, false for Windows-1252. No
// `--banco` is given, so the folder is reached through that file.
TEST_P(ConfiguracaoTest, AccentedFolderIsFoundInEitherEncoding) {
    QTemporaryDir dir;
    const QString pastaBanco = dir.path() + QStringLiteral("/Pasta São João");
    QDir().mkpath(pastaBanco);
    {
        // The block ends the builder's life before the program runs, so the two do not hold the
        // database at the same time.
        demo::Construtor c(pastaBanco + "/QVX.mdb");
        c.empresa("0001", "Empresa Um");
    }
    const QString programa = programaEm(dir.path() + "/programa");
    // value() throws if the path has a character that Windows-1252 lacks, so the temporary
    // folder's own path must be expressible in it as well.
    const QByteArray linha =
        GetParam() ? pastaBanco.toUtf8() : codificaWindows1252(pastaBanco).value();
    teste::gravaArquivo(dir.path() + "/programa/QVX.ini", linha + "\r\n");
    const auto e = lote({"--empresas"}, programa);
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("0001  -  Empresa Um\n"));
}

INSTANTIATE_TEST_SUITE_P(Lote, ConfiguracaoTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Utf8" : "Windows1252"; });

TEST(Lote, DemoInstallationInAnAccentedFolderIsFound) {
    QTemporaryDir dir;
    // Here the accent is in the path of the program itself, not in a path read from a file.
    const QString pasta = dir.path() + QStringLiteral("/joão/importador");
    const QString programa = programaEm(pasta);
    // The demo maker fills the same folder that holds the copied program. If it fails there is
    // nothing to list, so the test stops.
    ASSERT_EQ(QProcess::execute(QStringLiteral(QVX_BANCO_DEMO), {pasta}), 0);
    const auto e = lote({"--empresas"}, programa);
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    // The first company is enough to tell that the demo's database was the one opened.
    EXPECT_TRUE(e.out.startsWith(QStringLiteral("0001  -  Metalúrgica São João Ltda\n")))
        << e.out.toStdString();
}

// Asked for its usage, the demo maker answers on standard output and succeeds; a wrong call is a
// usage error on standard error.
TEST(Lote, DemoMakerAnswersItsUsage) {
    for (const bool pedido : {true, false}) {
        QProcess demo;
        // `pedido` is the loop's flag and hides the function of that name: true asks for the
        // usage, false makes a wrong call.
        demo.start(QStringLiteral(QVX_BANCO_DEMO),
                   pedido ? QStringList{"--help"} : QStringList{"--opcao-que-nao-existe"});
        ASSERT_TRUE(demo.waitForFinished(30000));
        const QByteArray saida = demo.readAllStandardOutput(), erro = demo.readAllStandardError();
        EXPECT_EQ(demo.exitCode(), pedido ? 0 : 2);
        EXPECT_TRUE((pedido ? saida : erro).startsWith("uso: banco-demo PASTA")) << pedido;
        // The usage must go to one stream and leave the other empty, so that a script can tell an
        // answer from a complaint.
        EXPECT_TRUE((pedido ? erro : saida).isEmpty()) << pedido;
    }
}

// A report path that names another file: that file is left byte for byte as it was.
struct CasoRelatorio {
    const char* nome;
    // Makes the situation; gives the report path and the file that must stay untouched.
    std::function<std::pair<QString, QString>(Instalacao&, const QString& arquivo)> prepara;
    // Adds `--substituir-relatorio`, the permission to replace a report that already exists.
    bool substitui;
    int saida;
    const char* trecho;
};
class RelatorioTest : public ::testing::TestWithParam<CasoRelatorio> {};

// Each case is checked on three sides: the status and message, the bytes of the protected file,
// and an employee registered beforehand, who must still be readable in the database.
TEST_P(RelatorioTest, NeverHarmsAnotherFile) {
    Instalacao inst;
    inst.construtor->funcionario("00000099", "99", "Registrado");
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"));
    // `prepara` creates the files and links. The protected file must be read after this and before
    // the run, or the comparison would start from the wrong content.
    const auto [relatorio, protegido] = GetParam().prepara(inst, arquivo);
    const QByteArray antes = conteudo(protegido);
    QStringList args{"--arquivo", arquivo, "--empresa", "0001",     "--parametro", "0001",
                     "--escala",  "0001",  "--banco",   inst.banco, "--relatorio", relatorio};
    if (GetParam().substitui) args << "--substituir-relatorio";
    const auto e = lote(args);
    EXPECT_EQ(e.saida, GetParam().saida) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains(QString::fromUtf8(GetParam().trecho))) << e.err.toStdString();
    EXPECT_EQ(conteudo(protegido), antes);
    // Besides the comparison of bytes, this asks the database for a known row, which also covers
    // the cases whose protected file is some other one.
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios WHERE Codigo = '00000099'"),
              "Registrado");
    // The report can be read when the run completed; after a refusal its path may name the
    // database, a folder or someone else's file.
    if (GetParam().saida == 0) {
        EXPECT_EQ(conteudo(relatorio), QByteArray("\xEF\xBB\xBF"
                                                  "Linha;Motivo;Matricula;Nome;PIS\r\n"
                                                  "2;Matrícula já cadastrada;1;Fulano;2\r\n"));
        // Names and PIS numbers: for its owner only. (On Windows that is the file's access list,
        // which Qt's permissions do not read.)
#ifndef _WIN32
        const auto permissoes = QFileInfo(relatorio).permissions();
        // Both halves are needed: the owner can read and write, and no right is given to the group
        // or to others.
        EXPECT_TRUE(permissoes.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        EXPECT_FALSE(permissoes &
                     (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther));
#endif
    } else {
        // The one row is the employee registered at the start. The file has a valid line, so a
        // second row would mean that the import began before the report's path was checked.
        EXPECT_EQ(inst.funcionarios(), 1) << "nothing is imported when the report is refused";
    }
    // No temporary report left behind.
    EXPECT_EQ(QDir(inst.pasta).entryList(QDir::Hidden | QDir::Files).filter(".relatorio").size(),
              0);
}

// The report path is a link to a file of someone else's.
std::pair<QString, QString> linkParaArquivoAlheio(Instalacao& i, const QString&) {
    teste::gravaArquivo(i.pasta + "/alheio.txt", "dados de outra pessoa");
    // Two cases share this link. Without permission to replace, it counts as an existing file.
    // With it, the link itself gives way to the report, and the file that it pointed to keeps its
    // content.
    QFile::link(i.pasta + "/alheio.txt", i.pasta + "/relatorio.csv");
    return {i.pasta + "/relatorio.csv", i.pasta + "/alheio.txt"};
}

// The refusals for the database and its companion files, the import file and the folder are all
// run with `--substituir-relatorio`, so they cannot come from the rule about existing files: no
// option lets the report take those places.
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
                          // The path goes up with ".." and back down, then through a link, so its
                          // text has little in common with the database's. Comparing the strings
                          // would not find that both are one file.
                          return std::pair{
                              i.pasta + "/../" + QFileInfo(i.pasta).fileName() + "/atalho.db",
                              i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"ItsJournal",
                      [](Instalacao& i, const QString&) {
                          // SQLite builds the names of its companion files by adding -journal,
                          // -wal or -shm to the database's path. A report under such a name would
                          // be taken for the engine's own data, so the names are refused even when
                          // no such file exists at the time.
                          return std::pair{i.banco + "-journal", i.banco};
                      },
                      true, 1, "é o banco de dados"},
        CasoRelatorio{"ItsWriteAheadLog",
                      [](Instalacao& i, const QString&) {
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
                          // The old report is meant to change here, so the file watched is the
                          // import file.
                          return std::pair{i.pasta + "/relatorio.csv", a};
                      },
                      true, 0, ""},
        CasoRelatorio{"ASymlinkToAnotherFile", linkParaArquivoAlheio, false, 1, "já existe"},
        CasoRelatorio{"ASymlinkReplacedNotFollowed", linkParaArquivoAlheio, true, 0, ""},
        CasoRelatorio{"AFolder",
                      [](Instalacao& i, const QString& a) {
                          QDir().mkpath(i.pasta + "/pasta");
                          return std::pair{i.pasta + "/pasta", a};
                      },
                      true, 1, "é uma pasta"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(LoteTest, ReportFieldsThatASpreadsheetWouldRunStayText) {
    const QString relatorio = inst.pasta + "/r.csv";
    // The fields begin with =, @, - and +, the signs by which a spreadsheet recognises a formula.
    const QString arq = inst.arquivo(
        linhaImportacao({{Matricula, "=1+2"}, {Nome, "@SOMA(A1)"}, {PIS, "-5"}}) + "\r\n" +
        linhaImportacao({{Matricula, "+1"}, {Nome, "=HYPERLINK(\"x\";\"y\")"}}));
    lote(importa(arq, {"--relatorio", relatorio}));
    // An apostrophe goes before each such field, and the CSV quoting comes after it, so in the
    // last name the apostrophe is inside the quotes. The second line is refused for its PIS, which
    // shows that "+1" passes as a numeric matrícula and still gets the apostrophe.
    EXPECT_EQ(conteudo(relatorio),
              QByteArray("\xEF\xBB\xBF"
                         "Linha;Motivo;Matricula;Nome;PIS\r\n"
                         "1;Matrícula não numérica;'=1+2;'@SOMA(A1);'-5\r\n"
                         "2;PIS não numérico;'+1;\"'=HYPERLINK(\"\"x\"\";\"\"y\"\")\";\r\n"));
}

// The progress line on a terminal: its counts grouped by thousands for the eye, the final notice's
// plain, as scripts read them.
struct CasoProgresso {
    // `linhas` is the size of the generated file, all of whose lines are importable, so the same
    // number is expected in both texts: "1.000" while running and "1000" at the end.
    const char* nome;
    int linhas;
    QStringList extra;
    const char* andamento;  // what the progress line shows
    const char* fim;        // the final notice's counts, on the same terminal
};
class ProgressoTest : public ::testing::TestWithParam<CasoProgresso> {};

TEST_P(ProgressoTest, ProgressLineOnlyOnATerminal) {
    // script(1) runs a command on a pseudo-terminal. A QProcess alone gives the program pipes, on
    // which it shows no progress line.
    if (QStandardPaths::findExecutable("script").isEmpty())
        GTEST_SKIP() << "no script(1) to give the run a terminal";
    Instalacao inst;
    const QString arq = inst.arquivo(arquivoGrande(GetParam().linhas));
    // script passes the command to a shell as one string, and nothing is quoted here, so no
    // argument may contain a space or a character that the shell interprets.
    const QString comando =
        (QStringList{QStringLiteral(QVX_LOTE)} + comum(inst, arq) + GetParam().extra).join(u' ');
    QProcess p;
    // -q drops script's own messages, -e hands on the command's exit status and -c gives the
    // command. The transcript goes to /dev/null, because the output is read from the pipe.
    p.start("script", {"-qec", comando, "/dev/null"});
    ASSERT_TRUE(p.waitForFinished(60000));
    // On a terminal both of the program's streams arrive together, and each line feed becomes CR
    // LF, which is why the final counts are expected with "\r\n" and lote()'s conversion is not
    // used.
    const QString tela = QString::fromUtf8(p.readAllStandardOutput());
    EXPECT_TRUE(tela.contains(QString::fromUtf8(GetParam().andamento))) << tela.toStdString();
    // Carriage return and then the escape sequence that erases to the end of the line. Without it
    // the final notice would be written over the remains of a longer progress line.
    EXPECT_TRUE(tela.contains("\r\x1b[K")) << "the line is erased at the end";
    EXPECT_TRUE(tela.contains(QString::fromUtf8(GetParam().fim))) << tela.toStdString();
}

// A dry run decides its lines in one batch, whatever the time it takes: its one progress line
// shows them all.
INSTANTIATE_TEST_SUITE_P(
    Lote, ProgressoTest,
    ::testing::Values(CasoProgresso{"OneLine",
                                    1,
                                    {},
                                    "1 linhas lidas, 1 importadas, 0 recusadas",
                                    "Erros: 0\r\nCorretos: 1\r\n"},
                      CasoProgresso{"ThousandsGrouped",
                                    1000,
                                    {"--simular"},
                                    "1.000 linhas lidas, 1.000 importadas, 0 recusadas",
                                    "Erros: 0\r\nCorretos: 1000\r\n"}),
    [](const auto& info) { return std::string(info.param.nome); });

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
    // The report's numbers are those of the lines in the file, counted from 1 and including the
    // imported ones, so a user can go straight to the line. The comparison is of bytes and so
    // covers the byte order mark and the CR LF endings.
    EXPECT_EQ(f.readAll(), QByteArray("\xEF\xBB\xBF"
                                      "Linha;Motivo;Matricula;Nome;PIS\r\n"
                                      "2;Matrícula não numérica;X1;Bia;2\r\n"
                                      "3;PIS não numérico;3;Caio;\r\n"
                                      "4;Matrícula já cadastrada;1;Fulano;4\r\n"
                                      "5;PIS já cadastrado;5;Duda;1\r\n"
                                      "6;Matrícula não numérica;;;\r\n"));
    // The semicolon and quotes are stored as they came; quoting belongs to the report and must not
    // reach the database.
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("Ana; \"Nena\""));
}

TEST_F(LoteTest, ReportQuotesFieldsThatNeedIt) {
    const QString relatorio = inst.pasta + "/r.csv";
    const QString arq = inst.arquivo(linhaImportacao({{Matricula, "A"}, {Nome, "Ana; \"Nena\""}}));
    lote(importa(arq, {"--relatorio", relatorio}));
    QFile f(relatorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The name holds the separator and quotes, so it is wrapped in quotes and each inner one is
    // doubled. Fields that need no quoting, like the matrícula A, stay bare.
    EXPECT_TRUE(QString::fromUtf8(f.readAll())
                    .endsWith("1;Matrícula não numérica;A;\"Ana; \"\"Nena\"\"\";\r\n"));
}

TEST_P(LoteNosMotoresTest, DryRunStoresNothing) {
    Instalacao& inst = *m_inst;
    // The same line twice: the second counts as already registered although the first was not
    // stored, so a dry run has to take into account the lines it has accepted so far. The lines
    // are parted by a bare LF here, which must work like CR LF.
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
    // The company's code follows `--listas` as its value, and both lists belong to that company.
    EXPECT_EQ(lote({"--listas", "0001", "--banco", inst.banco}).out,
              QStringLiteral("Parâmetros:\n0001 - Geral\n0002 - Noturno\n\nEscalas:\n0001 - "
                             "Comercial\n0002 - Turno\n"));
    // A company with no entries gets a line saying so in each list, and the command does not fail.
    EXPECT_EQ(lote({"--listas", "0002", "--banco", inst.banco}).out,
              QStringLiteral(
                  "Parâmetros:\n0001 - Nenhum Cadastro\n\nEscalas:\n0001 - Nenhum Cadastro\n"));
}

// A server that cannot be reached ends the program as any engine error does, and the password of
// its address shows nowhere.
TEST(Lote, UnreachableServerIsToldWithoutItsPassword) {
    QTemporaryDir dir;
    // libpq takes a host that begins with a slash as the folder of a Unix socket. The folder
    // "nada" does not exist, so the connection fails at once, with no network and no wait for a
    // timeout.
    const QString uri = QStringLiteral("postgresql://operador:segredo-123@/qvx?host=%1/nada&port=5")
                            .arg(dir.path());
    // The import file does not exist either, yet the import ends with status 3 and not with the
    // notice about the file: the connection is tried first.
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
        // The sentence, then libpq's own text on a line of its own.
        EXPECT_TRUE(e.err.contains(
            QRegularExpression(QStringLiteral("^Não foi possível conectar ao servidor "
                                              "PostgreSQL\\.\nDetalhe do banco de dados: \\S"),
                               QRegularExpression::MultilineOption)))
            << e.err.toStdString();
#endif
        // Looking for the first part of the password also catches one that is shown cut short or
        // partly masked.
        EXPECT_FALSE((e.err + e.out).contains("segredo")) << e.err.toStdString();
    }
}

// The connection given where no other user of the machine sees it (the environment, standard
// input), or on the command line, which every user's ps shows: that works still, and the program
// says, once, how to keep a password out of it. The password itself shows nowhere.
struct CasoConexao {
    const char* nome;
    Motor motor;
    // The arguments, the environment and standard input that give the installation's database
    // (its address with a password where the case needs one).
    std::function<QStringList(const QString&banco)> argumentos, ambiente;
    // What is written to the program's standard input. Like the two functions above it takes the
    // address as an argument, because that is known only after the installation is made.
    std::function<QByteArray(const QString& banco)> entrada;
    bool comSenha;  // the address given carries the password "segredo-9"
    int saida;
    bool conselho;  // standard error says how to keep the password off the command line
};
class ConexaoTest : public TesteNosMotores<CasoConexao> {};

// A PostgreSQL address with a password: the test server lets its user in by the socket, and
// libpq sends the password only when the server asks for it.
QString comSenha(const QString& uri) {
    // The password is added as one more query item, so what the address already has in its query,
    // such as host or port, is kept: "...?host=X" becomes "...?host=X&password=segredo-9".
    QUrl url(uri);
    QUrlQuery q(url);
    q.addQueryItem(QStringLiteral("password"), QStringLiteral("segredo-9"));
    url.setQuery(q);
    return url.toString();
}

TEST_P(ConexaoTest, ConnectionAsGivenAndThePasswordKeptOutOfSight) {
    const CasoConexao& caso = GetParam();
    // Made before the address is known, as each installation has its own. The password is added to
    // that address when the case asks for it, and the functions in the case decide by which way it
    // reaches the program.
    Instalacao inst(caso.motor);
    const QString banco = caso.comSenha ? comSenha(inst.banco) : inst.banco;
    // A program with no QVX.ini beside it: the database is the one given, or none.
    const auto e =
        lote(QStringList{"--empresas"} + caso.argumentos(banco),
             programaEm(inst.pasta + "/programa"), {}, caso.ambiente(banco), caso.entrada(banco));
    EXPECT_EQ(e.saida, caso.saida) << e.err.toStdString();
    if (caso.saida == 0) {
        EXPECT_EQ(e.out, QStringLiteral("0001  -  Empresa Um\n0002  -  Empresa Dois\n"));
    }
    // Written out in full, because the message must name all the other ways: the variable,
    // standard input and the files that the engines' clients read.
    const QString conselho = QStringLiteral(
        "A senha dada em --banco fica à vista de todos os usuários desta máquina (no ps). Para "
        "evitá-lo, dê a conexão pela variável QVX_BANCO ou pela entrada padrão (--banco -), ou "
        "deixe a senha no ~/.pgpass (PostgreSQL) ou no DSN do ~/.odbc.ini (ODBC).\n");
    // Counting, instead of just looking for the text, also fails when the advice is given twice,
    // and when it appears in a case where no password was on the command line.
    EXPECT_EQ(e.err.count(conselho), caso.conselho ? 1 : 0) << e.err.toStdString();
    // Checked in each case, including those that fail, where an engine's error might repeat the
    // connection string.
    EXPECT_FALSE((e.out + e.err).contains("segredo-9")) << e.err.toStdString();
}

// Serves for the arguments as well as for the environment, since both are functions from the
// address to a list.
QStringList nenhum(const QString&) { return {}; }
QByteArray nada(const QString&) { return {}; }
QStringList naOpcao(const QString& banco) { return {"--banco", banco}; }
// With "-" the address is not on the command line; the program reads it from standard input, where
// linhaDe() puts it followed by a line feed.
QStringList naEntrada(const QString&) { return {"--banco", "-"}; }
QByteArray linhaDe(const QString& banco) { return banco.toUtf8() + "\n"; }
// lote() splits this at the first '=', so an address that has more of them arrives whole.
QStringList naVariavel(const QString& banco) { return {"QVX_BANCO=" + banco}; }

// OptionBeforeTheEnvironment gives a good file in the option and a path that does not exist in the
// variable, so its success shows that the option wins. NothingOnStandardInput closes the input
// with no address in it, which is an error of usage, status 2, and not a database that was not
// found.
INSTANTIATE_TEST_SUITE_P(
    Lote, ConexaoTest,
    ::testing::Values(
        CasoConexao{"FileInTheEnvironment", Motor::SQLite, nenhum, naVariavel, nada, false, 0,
                    false},
        CasoConexao{"ServerWithPasswordInTheEnvironment", Motor::PostgreSQL, nenhum, naVariavel,
                    nada, true, 0, false},
        CasoConexao{"ServerWithPasswordOnStandardInput", Motor::PostgreSQL, naEntrada, nenhum,
                    linhaDe, true, 0, false},
        CasoConexao{"OdbcOnStandardInputEndedByCrLf", Motor::MariaDB, naEntrada, nenhum,
                    [](const QString& b) { return b.toUtf8() + "\r\n"; }, false, 0, false},
        CasoConexao{"OptionBeforeTheEnvironment", Motor::SQLite, naOpcao,
                    [](const QString&) { return QStringList{"QVX_BANCO=/nada/QVX.mdb"}; }, nada,
                    false, 0, false},
        CasoConexao{"ServerWithPasswordOnTheCommandLine", Motor::PostgreSQL, naOpcao, nenhum, nada,
                    true, 0, true},
        CasoConexao{
            "OdbcPasswordOnTheCommandLine", Motor::MariaDB,
            [](const QString& b) {
                // The ODBC string has an empty password, which is filled in here. The login then
                // fails, hence status 3, and the advice must be given all the same, since the
                // password was exposed whether or not it was accepted. The replacement depends on
                // the text "PWD=;" being in the string.
                return QStringList{"--banco", QString(b).replace("PWD=;", "PWD=segredo-9;")};
            },
            nenhum, nada, false, 3, true},
        CasoConexao{"ServerWithoutPasswordOnTheCommandLine", Motor::PostgreSQL, naOpcao, nenhum,
                    nada, false, 0, false},
        CasoConexao{"NothingOnStandardInput", Motor::SQLite, naEntrada, nenhum, nada, false, 2,
                    false}),
    [](const auto& info) { return std::string(info.param.nome); });

// A user who may only read the database: a dry run reads and counts, and stores nothing. Where the
// database asks a privilege of its own even for that (MariaDB, for the temporary tables a batch's
// keys are compared in), and where an import lacks one, the notice names it with the GRANT that
// gives it.
struct CasoLeitor {
    const char* nome;
    Motor motor;
    // Reaches the same PostgreSQL database through its ODBC driver instead of the native
    // connection.
    bool porOdbc;
    std::vector<const char*> concede;  // as the administrator: %1 the user, %2 the database
    // True adds `--simular`; false tries a real import with the grants of the case.
    bool simula;
    int saida;
    const char* trecho;  // what standard output (status 0) or standard error says
};
class LeitorTest : public TesteNosMotores<CasoLeitor> {};

// A login of the test server made for the test, with the grants given; dropped at the end.
class Leitor final {
  public:
    // Creates the login through an administrator's connection, gives it the grants and leaves in
    // `banco` the address that the program is to use. A login belongs to the server and not to the
    // installation's database, so the process id in its name keeps test processes that run at the
    // same time apart.
    Leitor(const Instalacao& inst, Motor motor, const std::vector<const char*>& concede)
        : m_motor(motor),
          m_nome(QStringLiteral("qvx_leitor_%1").arg(QCoreApplication::applicationPid())) {
        if (motor == Motor::MariaDB) {
            // The administrator's connection is a separate one here, since the installation's own
            // address logs in as the ordinary user "qvx".
            m_admin = AbreBanco(*teste::mariadbDeTeste());
            m_usuario = QStringLiteral("'%1'@'localhost'").arg(m_nome);
            // Takes everything after "DATABASE=", so that key must be the last in the connection
            // string; otherwise the GRANT would receive the rest of the string along with the
            // name.
            const QString base = inst.banco.section(QStringLiteral("DATABASE="), 1);
            // A process that was killed leaves its login behind, and ids are used again, so a
            // login of the same name is removed before CREATE USER can fail on it.
            administra(QStringLiteral("DROP USER IF EXISTS %1").arg(m_usuario));
            administra(QStringLiteral("CREATE USER %1").arg(m_usuario));
            for (const char* sql : concede) administra(QString::fromUtf8(sql).arg(m_usuario, base));
            // Changes the user and nothing else. The login is created without a password, so the
            // string's other settings still serve.
            banco = QString(inst.banco)
                        .replace(QStringLiteral("UID=qvx;"), QStringLiteral("UID=%1;").arg(m_nome));
        } else {
            // For PostgreSQL the installation's own connection may create roles, so it serves as
            // the administrator's too.
            m_admin = AbreBanco(inst.banco);
            m_usuario = m_nome;
            administra(QStringLiteral("CREATE ROLE %1 LOGIN").arg(m_nome));
            for (const char* sql : concede) administra(QString::fromUtf8(sql).arg(m_nome));
            banco = comUsuario(inst.banco, m_nome);
        }
    }
    // The administrator's connection is still open here, since members are destroyed after the
    // destructor's body has run.
    ~Leitor() {
        if (m_motor == Motor::MariaDB) {
            administra(QStringLiteral("DROP USER %1").arg(m_usuario));
        } else {
            // PostgreSQL refuses to drop a role that still holds privileges. DROP OWNED takes them
            // back in the database it is connected to, so it has to come first.
            administra(QStringLiteral("DROP OWNED BY %1").arg(m_nome));
            administra(QStringLiteral("DROP ROLE %1").arg(m_nome));
        }
    }
    // A copy would drop the same login a second time when destroyed.
    Leitor(const Leitor&) = delete;
    Leitor& operator=(const Leitor&) = delete;

    QString banco;  // the installation's database as this user

  private:
    void administra(const QString& sql) { m_admin->consulta(sql, {}); }
    Motor m_motor;
    QString m_nome, m_usuario;
    std::unique_ptr<Banco> m_admin;
};

TEST_P(LeitorTest, DryRunOnlyReadsAndAMissingPrivilegeIsNamedWithItsGrant) {
    const CasoLeitor& caso = GetParam();
    Instalacao inst(caso.motor);
    std::optional<QString> banco;
    {
        // The inner block makes the login go away while the installation and its database still
        // exist, which the DROP statements need. It must outlive the run of lote(), so that call
        // is inside the block too.
        const Leitor leitor(inst, caso.motor, caso.concede);
        banco = leitor.banco;
        if (caso.porOdbc) {
            banco = inst.porOdbc();
            // The skip returns from the test, and the login is still dropped by its destructor.
            if (!banco) GTEST_SKIP() << "no ODBC driver for PostgreSQL";
            // The ODBC string names the administrator, so the user is exchanged for the new role,
            // whose name is read from the "user" item of the native address.
            banco->replace(
                QStringLiteral("UID=postgres"),
                QStringLiteral("UID=") +
                    QUrlQuery(QUrl(leitor.banco)).queryItemValue(QStringLiteral("user")));
        }
        QStringList args = argumentosDeImportacao(
            inst, inst.arquivo(linhaValida("1", "1") + "\n" + linhaValida("1", "2")), {});
        // No extras were passed, so the last argument is the value of `--banco`. It is replaced
        // before `--simular` is added, after which last() would be something else.
        args.last() = *banco;
        if (caso.simula) args << "--simular";
        const auto e = lote(args);
        EXPECT_EQ(e.saida, caso.saida) << e.err.toStdString();
        // A completed run is judged by its tallies on standard output: 1 correct, and 1 error for
        // the repeated matrícula. A refused one is judged by the notice on standard error.
        EXPECT_TRUE((caso.saida == 0 ? e.out : e.err).contains(QString::fromUtf8(caso.trecho)))
            << e.out.toStdString() << e.err.toStdString();
    }
    // Counted through the installation's own connection and not the restricted login's: a dry run
    // and a refused import must both leave the table empty.
    EXPECT_EQ(inst.funcionarios(), 0);
}

// The two MariaDB dry runs differ by one grant: with CREATE TEMPORARY TABLES the run ends with 0,
// without it with 3 and the GRANT to ask for. The expected texts stop at "qvx_", the start of the
// database's name, so the remainder of the name is not compared.
INSTANTIATE_TEST_SUITE_P(
    Lote, LeitorTest,
    ::testing::Values(
        CasoLeitor{"PostgreSQLSelectOnly",
                   Motor::PostgreSQL,
                   false,
                   {"GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1"},
                   true,
                   0,
                   "Fim do Processo\nErros: 1\nCorretos: 1\n"},
        CasoLeitor{"PostgreSQLSelectOnlyOverOdbc",
                   Motor::PostgreSQL,
                   true,
                   {"GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1"},
                   true,
                   0,
                   "Fim do Processo\nErros: 1\nCorretos: 1\n"},
        CasoLeitor{"MariaDBSelectAndTemporaryTables",
                   Motor::MariaDB,
                   false,
                   {"GRANT SELECT, CREATE TEMPORARY TABLES ON %2.* TO %1"},
                   true,
                   0,
                   "Fim do Processo\nErros: 1\nCorretos: 1\n"},
        CasoLeitor{"MariaDBSelectOnly",
                   Motor::MariaDB,
                   false,
                   {"GRANT SELECT ON %2.* TO %1"},
                   true,
                   3,
                   "Uma simulação (--simular) só lê, e exige SELECT e CREATE TEMPORARY TABLES; o "
                   "administrador pode conceder: GRANT CREATE TEMPORARY TABLES ON qvx_"},
        CasoLeitor{"MariaDBImportWithoutTemporaryTables",
                   Motor::MariaDB,
                   false,
                   {"GRANT SELECT, INSERT, LOCK TABLES ON %2.* TO %1"},
                   false,
                   3,
                   "Importar exige SELECT, INSERT, LOCK TABLES e CREATE TEMPORARY TABLES; o "
                   "administrador pode conceder: GRANT CREATE TEMPORARY TABLES ON qvx_"},
        CasoLeitor{"MariaDBImportWithoutInsert",
                   Motor::MariaDB,
                   false,
                   {"GRANT SELECT, CREATE TEMPORARY TABLES, LOCK TABLES ON %2.* TO %1"},
                   false,
                   3,
                   "o privilégio INSERT. Importar exige SELECT, INSERT e LOCK TABLES (o LOCK "
                   "TABLES pelo bloqueio que impede outro programa de gravar os mesmos "
                   "funcionários durante um lote); o administrador pode conceder: GRANT SELECT, "
                   "INSERT, LOCK TABLES ON qvx_"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
