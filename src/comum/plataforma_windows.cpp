// Windows: the platform's side of each concern of plataforma.h. Every path goes to the system
// through its wide (UTF-16) functions, so no letter is lost to the ANSI code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// After windows.h:
#include <sddl.h>

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <atomic>
#include <cerrno>
#include <cstring>

#include "comum/plataforma.h"

namespace qvx::plataforma {

namespace {

// A path as the system takes it: backslashes, UTF-16, terminated.
std::wstring nativo(const QString& caminho) {
    return QDir::toNativeSeparators(caminho).toStdWString();
}

}  // namespace

void* abreBiblioteca(const char* nome, QString& erro) {
    HMODULE biblioteca = LoadLibraryExA(nome, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!biblioteca)
        erro = QStringLiteral("%1: erro %2").arg(QLatin1String(nome)).arg(GetLastError());
    return reinterpret_cast<void*>(biblioteca);
}

void* simboloDe(void* biblioteca, const char* nome) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(biblioteca), nome));
}

namespace {

// The console event received first (its number plus one), or 0.
std::atomic<int> g_evento{0};

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI aoControle(DWORD evento) {
    if (evento != CTRL_C_EVENT && evento != CTRL_BREAK_EVENT) return FALSE;
    int nenhum = 0;
    if (g_evento.compare_exchange_strong(nenhum, int(evento) + 1)) return TRUE;
    // A second request: the system's own handler ends the program at once.
    return FALSE;
}

}  // namespace

void instalaPedidoDeParada() { SetConsoleCtrlHandler(aoControle, TRUE); }

QString pedidoDeParada() {
    switch (g_evento.load()) {
        case 0:
            return {};
        case CTRL_C_EVENT + 1:
            return QStringLiteral("Interrompida por Ctrl+C");
        default:
            return QStringLiteral("Interrompida por Ctrl+Break");
    }
}

namespace {

HANDLE consoleDe(std::FILE* f) {
    const auto h = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(f)));
    DWORD modo = 0;
    return h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &modo) ? h : nullptr;
}

}  // namespace

bool ehTerminal(std::FILE* f) {
    HANDLE h = consoleDe(f);
    DWORD modo = 0;
    // The line rewritten in place needs the console to take the erase sequence (Windows 10 on).
    return h && GetConsoleMode(h, &modo) &&
           SetConsoleMode(h, modo | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

bool escreveTexto(std::FILE* f, const QString& texto) {
    if (HANDLE h = consoleDe(f)) {
        // A console shows characters whatever its code page, when they are handed over as such.
        std::fflush(f);
        DWORD escritos = 0;
        return WriteConsoleW(h, texto.utf16(), DWORD(texto.size()), &escritos, nullptr) != 0;
    }
    const QByteArray utf8 = texto.toUtf8();
    return std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), f) ==
               std::size_t(utf8.size()) &&
           std::fflush(f) == 0;
}

bool pastaGravavel(const QString& pasta) {
    // Windows' permissions are lists of rules that only the system reads right: a file made and
    // removed there is the answer.
    QTemporaryFile prova(pasta + QStringLiteral("/qvx-prova-XXXXXX.tmp"));
    return prova.open();
}

QString semPermissaoDeGravar(const QString& caminho, const QString& oQue) {
    wchar_t nome[257] = {};
    DWORD tamanho = 257;
    const QString quem = GetUserNameW(nome, &tamanho) ? QString::fromWCharArray(nome)
                                                      : qEnvironmentVariable("USERNAME");
    const DWORD atributos = GetFileAttributesW(nativo(caminho).c_str());
    const bool marcado =
        atributos != INVALID_FILE_ATTRIBUTES && (atributos & FILE_ATTRIBUTE_READONLY) != 0;
    return QStringLiteral(
               "%1 %2%3 não permite gravação para o usuário %4. O administrador pode dar ao "
               "usuário permissão de modificar o banco de dados e a pasta dele (Propriedades, "
               "Segurança).")
        .arg(oQue, QDir::toNativeSeparators(caminho),
             marcado ? QStringLiteral(" (marcado como somente leitura)") : QString(), quem);
}

bool pastaDeGrupo(const QString& pasta) {
    (void)pasta;
    return false;
}

bool naRede(const QString& caminho) {
    QString n = QDir::toNativeSeparators(QFileInfo(caminho).absoluteFilePath());
    if (n.startsWith(u"\\\\?\\UNC\\", Qt::CaseInsensitive)) return true;
    if (n.startsWith(u"\\\\?\\")) n = n.mid(4);
    if (n.startsWith(u"\\\\")) return true;
    if (n.size() < 2 || n[1] != u':') return false;
    const std::wstring raiz = n.left(2).toStdWString() + L"\\";
    return GetDriveTypeW(raiz.c_str()) == DRIVE_REMOTE;
}

std::optional<IdentidadeArquivo> identidadeDe(const QString& caminho, bool segueLink) {
    const DWORD marcas =
        FILE_FLAG_BACKUP_SEMANTICS | (segueLink ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    HANDLE h = CreateFileW(nativo(caminho).c_str(), 0,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, marcas, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::nullopt;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool ok = GetFileInformationByHandle(h, &info) != 0;
    CloseHandle(h);
    if (!ok) return std::nullopt;
    return IdentidadeArquivo(
        info.dwVolumeSerialNumber,
        (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
}

int criaArquivoNovo(const QString& modelo, QString& caminho) {
    // Only its owner (and the system) may open it: the file's own access list, not inherited from
    // the folder.
    PSECURITY_DESCRIPTOR descritor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
            L"D:P(A;;FA;;;OW)(A;;FA;;;SY)", SDDL_REVISION_1, &descritor, nullptr)) {
        errno = ENOMEM;
        return -1;
    }
    SECURITY_ATTRIBUTES seguranca{sizeof(SECURITY_ATTRIBUTES), descritor, FALSE};
    static const char letras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    int fd = -1;
    errno = EEXIST;
    for (int tentativa = 0; tentativa < 100 && fd < 0 && errno == EEXIST; ++tentativa) {
        QString nome = modelo + u'.';
        for (int i = 0; i < 6; ++i)
            nome += QLatin1Char(letras[QRandomGenerator::global()->bounded(36)]);
        // CREATE_NEW: never an existing file, never through a link.
        HANDLE h = CreateFileW(nativo(nome).c_str(), GENERIC_WRITE, 0, &seguranca, CREATE_NEW,
                               FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD erro = GetLastError();
            errno = erro == ERROR_FILE_EXISTS || erro == ERROR_ALREADY_EXISTS ? EEXIST
                    : erro == ERROR_ACCESS_DENIED                             ? EACCES
                                                                              : EIO;
            continue;
        }
        fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
        if (fd < 0) {
            CloseHandle(h);
            DeleteFileW(nativo(nome).c_str());
            errno = EIO;
        } else {
            caminho = nome;
        }
    }
    LocalFree(descritor);
    return fd;
}

bool gravaTudo(int fd, const char* dados, qsizetype tamanho) {
    qsizetype feito = 0;
    while (feito < tamanho) {
        const int n =
            _write(fd, dados + feito, unsigned(std::min<qsizetype>(tamanho - feito, 1 << 30)));
        if (n < 0) return false;
        feito += n;
    }
    return true;
}

bool sincronizaEFecha(int fd) {
    if (_commit(fd) != 0) {
        const int erro = errno;
        _close(fd);
        errno = erro;
        return false;
    }
    return _close(fd) == 0;
}

void fecha(int fd) { _close(fd); }

bool apaga(const QString& caminho) { return _wunlink(nativo(caminho).c_str()) == 0; }

bool renomeia(const QString& de, const QString& para, bool substitui) {
    if (MoveFileExW(nativo(de).c_str(), nativo(para).c_str(),
                    MOVEFILE_WRITE_THROUGH | (substitui ? MOVEFILE_REPLACE_EXISTING : 0)))
        return true;
    switch (GetLastError()) {
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_ACCESS_DENIED:
            errno = EACCES;
            break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            errno = ENOSPC;
            break;
        default:
            errno = EIO;
            break;
    }
    return false;
}

QString textoDoErro(int erro) { return QString::fromLocal8Bit(std::strerror(erro)); }

std::vector<SocketAberto> socketsAbertos() {
    // Listing the process's handles is possible, but telling a socket among them means asking
    // each, and a question to a synchronous pipe's handle waits for the pipe's pending read: a
    // watched call then ends only by its driver's own limits.
    return {};
}

void derrubaSocket(const SocketAberto& socket) { (void)socket; }

QString pastaDosDocumentos() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

}  // namespace qvx::plataforma
