// Any DV, read as Windows-1252 and as UTF-8: decoding never fails, and the scrambler's output
// always decodes back to the name it was given.
#include <cstdint>

#include "banco/empresas.h"
#include "comum/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    (void)qvx::DecodificaNomeEmpresa(qvx::decodificaWindows1252(bytes));
    (void)qvx::DecodificaNomeEmpresa(QString::fromUtf8(bytes));
    QString nome = qvx::decodificaWindows1252(bytes);
    nome = qvx::RetiraZerosDireita(nome);
    try {
        const QString dv = qvx::embaralhaNomeEmpresa(nome, 40);
        if (qvx::DecodificaNomeEmpresa(dv) != nome) __builtin_trap();
    } catch (const std::invalid_argument&) {
        // A character near the top of the code page cannot be shifted: refused, as it should be.
    }
    return 0;
}
