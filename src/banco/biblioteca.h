#pragma once

#include <QString>

#include "comum/erro.h"
#include "comum/plataforma.h"

// An engine's C library is opened the first time that engine is named, not when the program
// starts: the common path (SQLite) then never maps it, nor the libraries it brings.
//
// QVX_BIBLIOTECA(Tipo, acesso, LISTA, arquivo, aviso) declares a struct `Tipo` with a pointer for
// each function LISTA names (an X macro of the library's own declarations), and a function
// `const Tipo& acesso()` that opens `arquivo` once, for the rest of the program, and gives them.
// When the library or one of the functions is missing it raises ErroBanco (NaoAbre): `aviso`, a
// sentence with %1 for what was missing.
namespace qvx {
// A function of an open library, by its name; null when it has none, its name then noted in
// `falta` (the first missing one).
inline void* simboloOuFalta(void* biblioteca, const char* nome, QString& falta) {
    void* simbolo = plataforma::simboloDe(biblioteca, nome);
    if (!simbolo && falta.isEmpty()) falta = QString::fromLatin1(nome);
    return simbolo;
}
}  // namespace qvx

// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name types, functions and members.
#define QVX_PONTEIRO_DE_BIBLIOTECA(f) decltype(&::f) f = nullptr;
// The symbol's name is taken after expansion: where the system's headers map a function to its
// wide form (SQLConnect to SQLConnectW), that is the one loaded.
#define QVX_NOME_DE_SIMBOLO(f) #f
#define QVX_CARREGA_DE_BIBLIOTECA(f)              \
    funcoes.f = reinterpret_cast<decltype(&::f)>( \
        qvx::simboloOuFalta(biblioteca, QVX_NOME_DE_SIMBOLO(f), falta));
#define QVX_BIBLIOTECA(Tipo, acesso, LISTA, arquivo, aviso)                          \
    struct Tipo {                                                                    \
        LISTA(QVX_PONTEIRO_DE_BIBLIOTECA)                                            \
    };                                                                               \
    const Tipo& acesso() {                                                           \
        static Tipo funcoes;                                                         \
        static const QString falta = [] {                                            \
            QString falta;                                                           \
            void* biblioteca = plataforma::abreBiblioteca(arquivo, falta);           \
            if (!biblioteca) return falta;                                           \
            LISTA(QVX_CARREGA_DE_BIBLIOTECA)                                         \
            return falta;                                                            \
        }();                                                                         \
        if (!falta.isEmpty())                                                        \
            throw ErroBanco(QString::fromUtf8(aviso).arg(falta), TipoErro::NaoAbre); \
        return funcoes;                                                              \
    }
// NOLINTEND(bugprone-macro-parentheses)
