#pragma once

#include <dlfcn.h>

#include <QString>

#include "comum/erro.h"

// An engine's C library is opened the first time that engine is named, not when the program
// starts: the common path (SQLite) then never maps it, nor the libraries it brings.
//
// QVX_BIBLIOTECA(Tipo, acesso, LISTA, arquivo, aviso) declares a struct `Tipo` with a pointer for
// each function LISTA names (an X macro of the library's own declarations), and a function
// `const Tipo& acesso()` that opens `arquivo` once, for the rest of the program, and gives them.
// When the library or one of the functions is missing it raises ErroBanco (NaoAbre): `aviso`, a
// sentence with %1 for what was missing.
// NOLINTBEGIN(bugprone-macro-parentheses): the arguments name types, functions and members.
#define QVX_PONTEIRO_DE_BIBLIOTECA(f) decltype(&::f) f = nullptr;
#define QVX_CARREGA_DE_BIBLIOTECA(f)                                     \
    funcoes.f = reinterpret_cast<decltype(&::f)>(dlsym(biblioteca, #f)); \
    if (!funcoes.f) return QStringLiteral(#f);
#define QVX_BIBLIOTECA(Tipo, acesso, LISTA, arquivo, aviso)                       \
    struct Tipo {                                                                 \
        LISTA(QVX_PONTEIRO_DE_BIBLIOTECA)                                         \
    };                                                                            \
    const Tipo& acesso() {                                                        \
        static Tipo funcoes;                                                      \
        static const QString falta = [] {                                         \
            void* biblioteca = dlopen(arquivo, RTLD_NOW | RTLD_LOCAL);            \
            if (!biblioteca) return QString::fromLocal8Bit(dlerror());            \
            LISTA(QVX_CARREGA_DE_BIBLIOTECA)                                      \
            return QString();                                                     \
        }();                                                                      \
        if (!falta.isEmpty())                                                     \
            throw ErroBanco(QStringLiteral(aviso).arg(falta), TipoErro::NaoAbre); \
        return funcoes;                                                           \
    }
// NOLINTEND(bugprone-macro-parentheses)
