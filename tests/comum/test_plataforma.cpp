// The platform's answers that the report and the database's opening rely on, on each platform.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>

#include "apoio.h"
#include "comum/plataforma.h"

namespace qvx {
namespace {

// Two paths name the same file exactly when their identities agree: a file is itself by any
// spelling of its path, and two files of one folder are never taken for one (Windows' C runtime
// gives every file the inode 0, which would make every report path "the database").
TEST(Plataforma, FileIdentityTellsFilesApart) {
    QTemporaryDir dir;
    teste::gravaArquivo(dir.path() + "/a.txt", "a");
    teste::gravaArquivo(dir.path() + "/b.txt", "b");
    const auto a = plataforma::identidadeDe(dir.path() + "/a.txt");
    ASSERT_TRUE(a);
    EXPECT_EQ(a, plataforma::identidadeDe(dir.path() + "/./a.txt"));
    EXPECT_EQ(a, plataforma::identidadeDe(QDir::toNativeSeparators(dir.path() + "/a.txt")));
    EXPECT_NE(a, plataforma::identidadeDe(dir.path() + "/b.txt"));
    EXPECT_FALSE(plataforma::identidadeDe(dir.path() + "/nada.txt"));
}

// A local folder is not on the network; on Windows a share named by its server is, whatever its
// spelling, and the database's write-ahead log is refused there.
TEST(Plataforma, NetworkPaths) {
    QTemporaryDir dir;
    EXPECT_FALSE(plataforma::naRede(dir.path() + "/QVX.mdb"));
#ifdef _WIN32
    EXPECT_TRUE(plataforma::naRede(QStringLiteral("\\\\servidor\\quorvix\\QVX.mdb")));
    EXPECT_TRUE(plataforma::naRede(QStringLiteral("//servidor/quorvix/QVX.mdb")));
    EXPECT_TRUE(plataforma::naRede(QStringLiteral("\\\\?\\UNC\\servidor\\quorvix\\QVX.mdb")));
#endif
}

// The report's file: new, never an existing one; renamed without replacing unless asked.
TEST(Plataforma, NewFileAndRenameThatKeepsAnExistingOne) {
    QTemporaryDir dir;
    QString temporario;
    const int fd = plataforma::criaArquivoNovo(dir.path() + "/.relatorio.csv", temporario);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(temporario.startsWith(dir.path() + "/.relatorio.csv."));
    ASSERT_TRUE(plataforma::gravaTudo(fd, "linha\n", 6));
    ASSERT_TRUE(plataforma::sincronizaEFecha(fd));
    teste::gravaArquivo(dir.path() + "/relatorio.csv", "de outra pessoa");
    EXPECT_FALSE(plataforma::renomeia(temporario, dir.path() + "/relatorio.csv", false));
    EXPECT_EQ(errno, EEXIST);
    QFile outro(dir.path() + "/relatorio.csv");
    ASSERT_TRUE(outro.open(QIODevice::ReadOnly));
    EXPECT_EQ(outro.readAll(), "de outra pessoa");
    outro.close();
    EXPECT_TRUE(plataforma::renomeia(temporario, dir.path() + "/relatorio.csv", true));
    ASSERT_TRUE(outro.open(QIODevice::ReadOnly));
    EXPECT_EQ(outro.readAll(), "linha\n");
}

}  // namespace
}  // namespace qvx
