// The platform's answers that the report and the database's opening rely on, on each platform.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>

#include "apoio.h"
#include "comum/plataforma.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
// A connection's sockets are those that appeared while it was made, and only they are shut: the
// program's other sockets, and a socket that was given a shut one's descriptor later, keep
// working. One shut wakes whoever waits on it.
TEST(Plataforma, OnlyTheSocketsFoundAreShut) {
    auto par = [] {
        int fds[2] = {-1, -1};
        EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        return std::pair(fds[0], fds[1]);
    };
    auto acordado = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLIN | POLLHUP));
    };
    const auto outro = par();
    const auto antes = plataforma::socketsAbertos();
    const auto conexao = par();
    std::vector<plataforma::SocketAberto> novos;
    for (const auto& s : plataforma::socketsAbertos())
        if (std::none_of(antes.begin(), antes.end(), [&](const auto& a) {
                return a.descritor == s.descritor && a.identidade == s.identidade;
            }))
            novos.push_back(s);
    ASSERT_EQ(novos.size(), 2u);
    for (const auto& s : novos)
        EXPECT_TRUE(s.descritor == conexao.first || s.descritor == conexao.second);
    const auto primeiro = novos[0].descritor == conexao.first ? novos[0] : novos[1];
    const auto segundo = novos[0].descritor == conexao.first ? novos[1] : novos[0];
    plataforma::derrubaSocket(primeiro);
    EXPECT_TRUE(acordado(conexao.first));
    EXPECT_FALSE(acordado(outro.first));
    // The second one's descriptor, closed, is given to another socket.
    const auto depois = par();
    ASSERT_EQ(::dup2(depois.first, int(segundo.descritor)), int(segundo.descritor));
    plataforma::derrubaSocket(segundo);
    EXPECT_FALSE(acordado(int(segundo.descritor)));
    EXPECT_EQ(::write(depois.second, "x", 1), 1);
    char lido = 0;
    EXPECT_EQ(::read(int(segundo.descritor), &lido, 1), 1);
    for (const int fd :
         {outro.first, outro.second, conexao.first, conexao.second, depois.first, depois.second})
        ::close(fd);
}
#endif

}  // namespace
}  // namespace qvx
