#include <QDir>
#include <QTemporaryDir>

#include "apoio.h"
#include "banco/locator.h"

namespace qvx {
namespace {

using Desfecho = Localizacao::Desfecho;

struct CasoLocalizacao {
    const char* nome;
    // Prepares the program's folder `p`; the database folder is `p`/banco.
    std::function<void(const QString& p)> prepara;
    Desfecho desfecho;
    const char* arquivoEsperado;  // relative to `p`, when found
};

class LocalizaBancoTest : public ::testing::TestWithParam<CasoLocalizacao> {};

void ini(const QString& p, const QByteArray& conteudo) {
    teste::gravaArquivo(p + "/QVX.ini", conteudo);
}
void banco(const QString& p, const QString& nome = "QVX.mdb") {
    QDir(p).mkpath("banco");
    teste::gravaArquivo(p + "/banco/" + nome, "x");
}

TEST_P(LocalizaBancoTest, Outcome) {
    QTemporaryDir dir;
    const QString p = dir.path();
    GetParam().prepara(p);
    const Localizacao l = LocalizaBanco(p);
    EXPECT_EQ(l.desfecho, GetParam().desfecho);
    if (GetParam().desfecho == Desfecho::Encontrado) {
        EXPECT_EQ(l.caminhoBanco, p + '/' + GetParam().arquivoEsperado);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locator, LocalizaBancoTest,
    ::testing::Values(
        CasoLocalizacao{"NoSettingsFile", [](const QString& p) { banco(p); },
                        Desfecho::SemConfiguracao, ""},
        CasoLocalizacao{"SettingsPointingNowhere",
                        [](const QString& p) { ini(p, (p + "/nada").toUtf8()); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"EmptySettingsFile", [](const QString& p) { ini(p, ""); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"EmptyFirstLine",
                        [](const QString& p) { ini(p, "\r\n" + (p + "/banco").toUtf8()); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"FurtherLinesIgnored",
                        [](const QString& p) {
                            banco(p);
                            ini(p, (p + "/banco\r\n[outra]\r\nx=1\r\n").toUtf8());
                        },
                        Desfecho::Encontrado, "banco/QVX.mdb"},
        CasoLocalizacao{"LfLineEnd",
                        [](const QString& p) {
                            banco(p);
                            ini(p, (p + "/banco\nlixo").toUtf8());
                        },
                        Desfecho::Encontrado, "banco/QVX.mdb"},
        CasoLocalizacao{"NotTrimmed",
                        [](const QString& p) {
                            banco(p);
                            ini(p, (p + "/banco \r\n").toUtf8());
                        },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"FolderOfThatName",
                        [](const QString& p) {
                            QDir(p).mkpath("banco/QVX.mdb");
                            ini(p, (p + "/banco").toUtf8());
                        },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"DifferentLetterCase",
                        [](const QString& p) {
                            banco(p, "qvx.MDB");
                            ini(p, (p + "/banco").toUtf8());
                        },
                        Desfecho::Encontrado, "banco/qvx.MDB"},
        CasoLocalizacao{"SettingsFileInOtherCase",
                        [](const QString& p) {
                            banco(p);
                            teste::gravaArquivo(p + "/qvx.INI", (p + "/banco").toUtf8());
                        },
                        Desfecho::Encontrado, "banco/QVX.mdb"},
        CasoLocalizacao{"OnlySpaces", [](const QString& p) { ini(p, "   \r\n"); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"PathWithAQuote",
                        [](const QString& p) {
                            QDir(p).mkpath("d'avila");
                            teste::gravaArquivo(p + "/d'avila/QVX.mdb", "x");
                            ini(p, (p + "/d'avila").toUtf8());
                        },
                        Desfecho::Encontrado, "d'avila/QVX.mdb"},
        CasoLocalizacao{"VeryLongLine", [](const QString& p) { ini(p, QByteArray(200000, 'a')); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"BinaryGarbage",
                        [](const QString& p) { ini(p, QByteArray("\0\x81\xff/\x1a", 5)); },
                        Desfecho::SemBanco, ""},
        CasoLocalizacao{"FolderIsAFolderOfSettings",
                        [](const QString& p) { QDir(p).mkpath("QVX.ini"); },
                        Desfecho::SemConfiguracao, ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(ArquivoExistente, HiddenFilesAndWildcardsCountAsAbsent) {
    QTemporaryDir dir;
    const QString p = dir.path();
    teste::gravaArquivo(p + "/.oculto.txt", "x");
    teste::gravaArquivo(p + "/dados.txt", "x");
    EXPECT_FALSE(arquivoExistente(p + "/.oculto.txt"));
    EXPECT_FALSE(arquivoExistente(p + "/*.txt"));
    EXPECT_FALSE(arquivoExistente(p + "/dado?.txt"));
    EXPECT_FALSE(arquivoExistente(""));
    EXPECT_EQ(arquivoExistente(p + "/DADOS.TXT"), p + "/dados.txt");
}

TEST(SenhaDoBanco, DefaultsToTheInstallationsPasswordAndFollowsTheSetting) {
    qunsetenv("QVX_DB_PASSWORD");
    EXPECT_EQ(senhaDoBanco(), QStringLiteral("KtoWv"));
    qputenv("QVX_DB_PASSWORD", "outra");
    EXPECT_EQ(senhaDoBanco(), QStringLiteral("outra"));
    qunsetenv("QVX_DB_PASSWORD");
}

// A server's address on the first line of QVX.ini names the database as it stands: no file is
// looked for.
TEST(Locator, ServerAddressInTheSettingsFileIsTheDatabase) {
    QTemporaryDir dir;
    for (const QByteArray& uri : {QByteArray("postgresql://operador@servidor/quorvix"),
                                  QByteArray("postgres:///quorvix?host=/run/postgresql")}) {
        ini(dir.path(), uri + "\r\n" + (dir.path() + "/banco").toUtf8());
        const Localizacao l = LocalizaBanco(dir.path());
        EXPECT_EQ(l.desfecho, Desfecho::Encontrado) << uri.toStdString();
        EXPECT_EQ(l.caminhoBanco, QString::fromUtf8(uri));
    }
    // libpq knows the schemes in lower case only: anything else is a folder's name, and there is
    // no such folder.
    ini(dir.path(), "POSTGRESQL://servidor:5433/quorvix\r\n");
    EXPECT_EQ(LocalizaBanco(dir.path()).desfecho, Desfecho::SemBanco);
    // An ODBC connection string, in any letter case.
    for (const char* conexao :
         {"DSN=quorvix", "driver={MariaDB};server=db", "FileDsn=/etc/q.dsn"}) {
        ini(dir.path(), QByteArray(conexao) + "\r\n");
        const Localizacao l = LocalizaBanco(dir.path());
        EXPECT_EQ(l.desfecho, Desfecho::Encontrado) << conexao;
        EXPECT_EQ(l.caminhoBanco, QString::fromUtf8(conexao));
    }
}

struct CasoNome {
    const char* nome;
    const char* banco;
    const char* mostrado;
};

class NomeParaMostrarTest : public ::testing::TestWithParam<CasoNome> {};

TEST_P(NomeParaMostrarTest, PasswordNeverShows) {
    EXPECT_EQ(nomeParaMostrar(QString::fromUtf8(GetParam().banco)),
              QString::fromUtf8(GetParam().mostrado));
}

INSTANTIATE_TEST_SUITE_P(
    Locator, NomeParaMostrarTest,
    ::testing::Values(
        CasoNome{"File", "/dados/QVX.mdb", "/dados/QVX.mdb"},
        CasoNome{"NoPassword", "postgresql://operador@servidor/quorvix",
                 "postgresql://operador@servidor/quorvix"},
        CasoNome{"PasswordInUserInfo", "postgresql://operador:s3nh%40@servidor:5433/quorvix",
                 "postgresql://operador@servidor:5433/quorvix"},
        CasoNome{"PasswordParameter",
                 "postgres:///quorvix?host=/run/postgresql&password=s3nha&sslmode=disable",
                 "postgres:///quorvix?host=/run/postgresql&sslmode=disable"},
        CasoNome{"OdbcPassword", "DRIVER={MariaDB};SERVER=db;UID=operador;PWD=s3nha;DATABASE=q",
                 "DRIVER={MariaDB};SERVER=db;UID=operador;DATABASE=q"},
        CasoNome{"OdbcPasswordInBraces", "dsn=quorvix;pwd={a;b}}c} ;uid=operador",
                 "dsn=quorvix;uid=operador"},
        CasoNome{"OdbcPasswordLast", "FILEDSN=/etc/q.dsn;Pwd=s3nha", "FILEDSN=/etc/q.dsn"},
        CasoNome{"OdbcPasswordKeyword", "DRIVER={MariaDB};UID=operador;Password=s3nha;SERVER=db",
                 "DRIVER={MariaDB};UID=operador;SERVER=db"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
