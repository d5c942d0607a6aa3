#pragma once

// What differs between Linux and Windows, one small function per concern. The build links one of
// plataforma_posix.cpp and plataforma_windows.cpp; nothing else in the program asks which
// platform it runs on.

#include <QString>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

namespace qvx::plataforma {

// Loading an engine's C library when it is first named. `abreBiblioteca` gives nothing and the
// system's reason in `erro` when it cannot be loaded.
void* abreBiblioteca(const char* nome, QString& erro);
void* simboloDe(void* biblioteca, const char* nome);

// A request to stop from outside (SIGINT, SIGTERM and SIGHUP on Linux; Ctrl+C, Ctrl+Break and the
// console being closed on Windows): once installed, the first request is only remembered, so a
// run can stop after the batch in progress; a second one ends the program at once.
void instalaPedidoDeParada();
// The reason of the request received, as the run reports it ("Interrompida por Ctrl+C"), or empty
// while none came.
QString pedidoDeParada();

// Whether a stream is a terminal that takes a line rewritten in place (carriage return and the
// erase-to-end sequence).
bool ehTerminal(std::FILE* f);
// Writes text to a stream. A console gets characters whatever its code page; a file or a pipe
// gets UTF-8. False when the write failed.
bool escreveTexto(std::FILE* f, const QString& texto);

// A socket the process holds open: its descriptor, and an identity that another socket given the
// same descriptor later does not share.
struct SocketAberto {
    long long descritor;
    unsigned long long identidade;
};
// The process's open stream sockets (TCP, or local), to tell those a library opened during a call
// by comparing before and after. Windows lists none: its sockets are handles, which cannot be told
// from other handles without asking each, and asking a pipe's handle may block.
std::vector<SocketAberto> socketsAbertos();
// Shuts a socket both ways, when its descriptor still holds that same socket: whoever waits on it
// wakes, and every later call on it fails at once. The descriptor stays open for its owner.
void derrubaSocket(const SocketAberto& socket);

// Where the file dialog opens before the operator chose any file: the user's documents on Windows,
// where office files are kept, and the home folder on Linux.
QString pastaDosDocumentos();

// Whether the database (or the folder) can be written by this user, and when not, the sentence
// that tells an administrator what to change: `oQue` is "o arquivo" or "a pasta".
bool pastaGravavel(const QString& pasta);
QString semPermissaoDeGravar(const QString& caminho, const QString& oQue);

// Whether a folder is shared by a group (group-writable and set-group-ID, as the package's data
// folder): a database made there is given to the group too. Windows has no such folders.
bool pastaDeGrupo(const QString& pasta);

// Whether a path lies on another machine (a network share or a mapped drive): SQLite's shared
// memory, and with it its write-ahead log, does not work across machines there.
bool naRede(const QString& caminho);

// The identity of an existing file: two paths name the same file exactly when these agree,
// whatever links or spellings lie between them. `segueLink` false looks at a link itself.
using IdentidadeArquivo = std::pair<unsigned long long, unsigned long long>;
std::optional<IdentidadeArquivo> identidadeDe(const QString& caminho, bool segueLink = true);

// A new file that did not exist (never an existing one, never through a link), readable and
// writable by its owner only, named after `modelo` in the same folder, open for writing. The
// handle is a C runtime file descriptor; -1 and errno when it could not be made.
int criaArquivoNovo(const QString& modelo, QString& caminho);
bool gravaTudo(int fd, const char* dados, qsizetype tamanho);
// Flushes the file's data to the disk and closes it.
bool sincronizaEFecha(int fd);
void fecha(int fd);
bool apaga(const QString& caminho);
// Gives `de` the name `para`. Without `substitui`, a file already at `para` is kept and the call
// fails with errno EEXIST.
bool renomeia(const QString& de, const QString& para, bool substitui);
// The system's text for errno.
QString textoDoErro(int erro);

}  // namespace qvx::plataforma
