// Linux (and any POSIX system): the platform's side of each concern of plataforma.h.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "comum/plataforma.h"

namespace qvx::plataforma {

void* abreBiblioteca(const char* nome, QString& erro) {
    // RTLD_NOW resolves the library's functions while it loads, so a missing dependency fails
    // here, with a reason to show, and not in the middle of a later call. RTLD_LOCAL keeps its
    // symbols from satisfying libraries loaded afterwards.
    void* biblioteca = dlopen(nome, RTLD_NOW | RTLD_LOCAL);
    // `erro` is written only on failure; a caller tells the outcome by the null pointer.
    if (!biblioteca) erro = QString::fromLocal8Bit(dlerror());
    return biblioteca;
}

void* simboloDe(void* biblioteca, const char* nome) { return dlsym(biblioteca, nome); }

namespace {

// Written inside a signal handler, where little is allowed: a volatile sig_atomic_t can be stored
// there without a lock or a torn value. Signal numbers are positive, so 0 can mean that none came.
volatile std::sig_atomic_t g_sinal = 0;

extern "C" void aoReceberSinal(int sinal) { g_sinal = sinal; }

}  // namespace

void instalaPedidoDeParada() {
    // The handler is reset by the first signal, so a second one ends the program at once.
    struct sigaction acao {};
    acao.sa_handler = aoReceberSinal;
    sigemptyset(&acao.sa_mask);
    // SA_RESTART lets a system call that the signal interrupts resume where the system allows it,
    // so the work in progress does not fail with EINTR.
    acao.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaction(sinal, &acao, nullptr);
}

QString pedidoDeParada() {
    // Read once, so that the case chosen and the number in the default text come from the same
    // signal.
    const int sinal = g_sinal;
    switch (sinal) {
        case 0:
            return {};
        // SIGINT is what a terminal sends for Ctrl+C: named as the person did it, as on Windows.
        case SIGINT:
            return QStringLiteral("Interrompida por Ctrl+C");
        case SIGTERM:
            return QStringLiteral("Interrompida pelo sinal SIGTERM (pedido de término)");
        case SIGHUP:
            return QStringLiteral("Interrompida pelo sinal SIGHUP (o terminal foi fechado)");
        default:
            return QStringLiteral("Interrompida pelo sinal %1").arg(sinal);
    }
}

bool ehTerminal(std::FILE* f) { return isatty(fileno(f)) == 1; }

bool escreveTexto(std::FILE* f, const QString& texto) {
    const QByteArray utf8 = texto.toUtf8();
    // fwrite may only fill the stream's buffer: a full disk or a broken pipe can show first at the
    // flush, so both must succeed.
    return std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), f) ==
               std::size_t(utf8.size()) &&
           std::fflush(f) == 0;
}

bool pastaGravavel(const QString& pasta) {
    // Making a file in a folder takes both write and search permission. AT_EACCESS tests the
    // effective user, the one the system checks when a file is opened.
    return faccessat(AT_FDCWD, QFile::encodeName(pasta).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

QString semPermissaoDeGravar(const QString& caminho, const QString& oQue) {
    struct stat st {};
    const QByteArray nativo = QFile::encodeName(caminho);
    // getpwuid may reuse its storage, so the name is copied into `quem` before the owner is looked
    // up by the same function.
    const passwd* usuario = getpwuid(geteuid());
    const QString quem =
        usuario ? QString::fromLocal8Bit(usuario->pw_name) : QString::number(geteuid());
    if (::stat(nativo.constData(), &st) != 0)
        return QStringLiteral("%1 %2 não permite gravação para o usuário %3.")
            .arg(oQue, caminho, quem);
    const passwd* dono = getpwuid(st.st_uid);
    const group* grupo = getgrgid(st.st_gid);
    const QString nomeDono =
        dono ? QString::fromLocal8Bit(dono->pw_name) : QString::number(st.st_uid);
    const QString nomeGrupo =
        grupo ? QString::fromLocal8Bit(grupo->gr_name) : QString::number(st.st_gid);
    // The mask drops the file type bits and keeps the permissions, in octal: 0664 gives "664",
    // padded to "0664", while 02775 gives "2775".
    return QStringLiteral(
               "%1 %2 (dono %3, grupo %4, modo %5) não permite gravação para o usuário %6. O "
               "administrador pode incluir o usuário no grupo %4 (adduser %6 %4) e dar ao grupo "
               "permissão de gravação no banco e na pasta dele.")
        .arg(oQue, caminho, nomeDono, nomeGrupo,
             QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'), quem);
}

// On a set-group-ID folder new files take the folder's group, not their creator's; a folder that
// cannot be examined counts as not shared.
bool pastaDeGrupo(const QString& pasta) {
    struct stat st {};
    return ::stat(QFile::encodeName(pasta).constData(), &st) == 0 && (st.st_mode & S_ISGID) &&
           (st.st_mode & S_IWGRP);
}

bool naRede(const QString& caminho) {
    struct statfs fs {};
    // A path that cannot be examined, such as one that does not exist yet, counts as local.
    if (::statfs(QFile::encodeName(caminho).constData(), &fs) != 0) return false;
    // Where f_type is a signed 32-bit number, 0xFF534D42 arrives negative; the cast makes it match
    // its case.
    switch (static_cast<unsigned long>(fs.f_type)) {
        case 0x6969UL:      // NFS
        case 0x517BUL:      // SMB
        case 0xFF534D42UL:  // CIFS
        case 0xFE534D42UL:  // SMB2
            return true;
        default:
            return false;
    }
}

std::optional<IdentidadeArquivo> identidadeDe(const QString& caminho, bool segueLink) {
    struct stat st {};
    const QByteArray nativo = QFile::encodeName(caminho);
    // For a link whose target is gone, stat fails and gives nothing, while lstat still identifies
    // the link.
    if ((segueLink ? ::stat(nativo.constData(), &st) : ::lstat(nativo.constData(), &st)) != 0)
        return std::nullopt;
    // An inode number is unique only within its device, so both are needed.
    return IdentidadeArquivo(st.st_dev, st.st_ino);
}

int criaArquivoNovo(const QString& modelo, QString& caminho) {
    // mkstemp overwrites the six X in this buffer: "dados.db" becomes something like
    // "dados.db.a1B2c3".
    QByteArray nome = QFile::encodeName(modelo + QStringLiteral(".XXXXXX"));
    // mkstemp creates a new file (never an existing one, never through a link), mode 0600.
    const int fd = ::mkstemp(nome.data());
    if (fd >= 0) caminho = QFile::decodeName(nome);
    return fd;
}

bool gravaTudo(int fd, const char* dados, qsizetype tamanho) {
    qsizetype feito = 0;
    while (feito < tamanho) {
        // A write may take less than asked: if 4096 of 10000 bytes go, the next round asks for
        // 5904 from offset 4096.
        const ssize_t n = ::write(fd, dados + feito, std::size_t(tamanho - feito));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        feito += n;
    }
    return true;
}

bool sincronizaEFecha(int fd) {
    if (::fsync(fd) != 0) {
        // close may change errno, and the caller needs the reason fsync gave.
        const int erro = errno;
        ::close(fd);
        errno = erro;
        return false;
    }
    return ::close(fd) == 0;
}

void fecha(int fd) { ::close(fd); }

bool apaga(const QString& caminho) { return ::unlink(QFile::encodeName(caminho).constData()) == 0; }

bool renomeia(const QString& de, const QString& para, bool substitui) {
    const QByteArray a = QFile::encodeName(de), b = QFile::encodeName(para);
    if (substitui) return ::rename(a.constData(), b.constData()) == 0;
    // The system tests for the name and renames in one step, so no other program can create `para`
    // in between.
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Only these two errors mean that the flag is unsupported; others, EEXIST among them, go to
    // the caller as they are.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the no-replace rename: a hard link is refused just the same when the
    // name is taken.
    if (::link(a.constData(), b.constData()) != 0) return false;
    ::unlink(a.constData());
    return true;
}

QString textoDoErro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

std::vector<SocketAberto> socketsAbertos() {
    std::vector<SocketAberto> sockets;
    DIR* pasta = ::opendir("/proc/self/fd");
    if (!pasta) return sockets;
    while (const dirent* e = ::readdir(pasta)) {
        char* fim = nullptr;
        const long fd = std::strtol(e->d_name, &fim, 10);
        // Skips "." and "..", which are not numbers, and the descriptor opened for this very
        // listing.
        if (fim == e->d_name || *fim != '\0' || fd == ::dirfd(pasta)) continue;
        struct stat st {};
        int tipo = 0;
        socklen_t tamanho = sizeof tipo;
        // SO_TYPE leaves out datagram sockets, and the inode number becomes the identity that
        // derrubaSocket compares.
        if (::fstat(int(fd), &st) == 0 && S_ISSOCK(st.st_mode) &&
            ::getsockopt(int(fd), SOL_SOCKET, SO_TYPE, &tipo, &tamanho) == 0 && tipo == SOCK_STREAM)
            sockets.push_back({fd, st.st_ino});
    }
    ::closedir(pasta);
    return sockets;
}

void derrubaSocket(const SocketAberto& socket) {
    // The descriptor may have been closed and given to another file since the socket was found.
    struct stat st {};
    if (::fstat(int(socket.descritor), &st) == 0 && S_ISSOCK(st.st_mode) &&
        st.st_ino == socket.identidade)
        ::shutdown(int(socket.descritor), SHUT_RDWR);
}

QString pastaDosDocumentos() { return QDir::homePath(); }

}  // namespace qvx::plataforma
