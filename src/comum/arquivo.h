#pragma once

#include <QString>
#include <optional>

namespace qvx {

// The existence test of the program: a regular file that is not hidden, its own name compared
// without regard to letter case as Windows does; wildcards are never expanded. Gives the path of
// the file found (with the letter case it really has), or nothing.
std::optional<QString> arquivoExistente(const QString& caminho);

}  // namespace qvx
