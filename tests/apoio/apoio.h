#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <initializer_list>
#include <ostream>
#include <string_view>
#include <utility>

#include "comum/text.h"
#include "comum/valor.h"
#include "registro/layout.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qvx {
inline void PrintTo(const Valor& v, std::ostream* os) {
    if (ehNulo(v))
        *os << "Null";
    else if (std::holds_alternative<QString>(v))
        *os << '"' << std::get<QString>(v).toStdString() << '"';
    else
        *os << textoDoValor(v).toStdString();
}
inline void PrintTo(Codificacao c, std::ostream* os) { *os << nomeDaCodificacao(c).toStdString(); }
inline void PrintTo(const Leituras& l, std::ostream* os) {
    *os << "{windows1252 " << l.windows1252 << ", utf8 " << l.utf8 << ", utf16 " << l.utf16
        << ", nenhuma " << l.nenhuma << '}';
}
}  // namespace qvx

namespace qvx {
namespace {
// Rows of a table of cases print as their name, in test names and failure messages alike.
template <typename T>
requires requires(const T& t) { std::string_view(t.nome); }
void PrintTo(const T& caso, std::ostream* os) { *os << caso.nome; }
}  // namespace
}  // namespace qvx

namespace qvx::teste {

// One import line built by the filling rules: each given field put at its position, text fields
// filled with spaces; fields not named are left blank. Texts go out in Windows-1252.
inline QByteArray linhaImportacao(std::initializer_list<std::pair<Campo, QString>> campos) {
    QByteArray linha(kTamanhoLinha, ' ');
    for (const auto& [campo, texto] : campos) {
        const auto& c = kLayout[campo];
        const QByteArray bytes = codificaWindows1252(texto).value().left(c.largura);
        linha.replace(c.inicio - 1, bytes.size(), bytes);
    }
    return linha;
}

inline void gravaArquivo(const QString& caminho, const QByteArray& conteudo) {
    QFile f(caminho);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << caminho.toStdString();
    f.write(conteudo);
}

}  // namespace qvx::teste
