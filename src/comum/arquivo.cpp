#include "comum/arquivo.h"

#include <QDir>
#include <QFileInfo>

namespace qvx {

namespace {

bool serve(const QFileInfo& fi) { return fi.isFile() && !fi.isHidden(); }

}  // namespace

std::optional<QString> arquivoExistente(const QString& caminho) {
    if (caminho.isEmpty()) return std::nullopt;
    const QFileInfo fi(caminho);
    const QString nome = fi.fileName();
    const QDir pasta = fi.dir();
    if (fi.exists()) {
        if (!serve(fi)) return std::nullopt;
        // A file system that ignores case itself (Windows') finds the file by any spelling: the
        // name it really has is the one the folder lists.
        if (pasta.entryList(QDir::Files | QDir::Hidden | QDir::System).contains(nome))
            return fi.absoluteFilePath();
    }
    if (nome.isEmpty() || !pasta.exists()) return std::nullopt;
    // Only the file's own name is compared without regard to case; listing the folder by hand
    // keeps wildcards in `nome` literal.
    for (const QFileInfo& outro : pasta.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (outro.fileName().compare(nome, Qt::CaseInsensitive) == 0 && serve(outro))
            return outro.absoluteFilePath();
    }
    return std::nullopt;
}

}  // namespace qvx
