// Any bytes as the settings file: LocalizaBanco must give one of its three outcomes.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>

#include "banco/locator.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    static QTemporaryDir pasta;
    // Runs once per process: the folder and an empty QVX.mdb are kept between inputs, and only the
    // settings file changes.
    static const bool preparada = [] {
        QDir(pasta.path()).mkpath(QStringLiteral("banco"));
        QFile f(pasta.path() + QStringLiteral("/banco/QVX.mdb"));
        return f.open(QIODevice::WriteOnly);
    }();
    (void)preparada;
    {
        // The inner block closes the file, which flushes the bytes before LocalizaBanco reads
        // them.
        QFile ini(pasta.path() + QStringLiteral("/QVX.ini"));
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate)) return 0;
        ini.write(reinterpret_cast<const char*>(dados), qint64(tamanho));
    }
    const qvx::Localizacao l = qvx::LocalizaBanco(pasta.path());
    // An outcome of found must name a file that exists.
    if (l.desfecho == qvx::Localizacao::Desfecho::Encontrado && !QFile::exists(l.caminhoBanco))
        __builtin_trap();
    return 0;
}
