// Bytes of an import file -> lines -> records -> acceptability -> search keys -> employee row.
#include <QBuffer>
#include <QDate>
#include <cstdint>

#include "comum/text.h"
#include "registro/funcionario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    buffer.open(QIODevice::ReadOnly);
    qvx::LeitorLinhas leitor(buffer, qvx::kTamanhoLinha);
    const qvx::DadosPadrao padrao{"0001  -  Empresa", "0002 - P", "0003 - E", true, false, true};
    QByteArray linha;
    while (leitor.proxima(linha)) {
        if (linha.size() > qvx::kTamanhoLinha) __builtin_trap();
        const qvx::RegistroImportacao r = qvx::cortaLinha(linha);
        for (const QString& campo : r.campos)
            if (campo.startsWith(u' ') || campo.endsWith(u' ')) __builtin_trap();
        if (!qvx::EhAceitavel(r)) continue;
        const auto codigo = qvx::ChaveCodigo(r);
        const auto pis = qvx::ChavePIS(r);
        if (codigo.valor.size() < 8 || pis.valor.size() < 11) __builtin_trap();
        const auto valores = qvx::MontaFuncionario(r, padrao, QDate(2026, 12, 13));
        // Always dd/mm/yyyy.
        if (std::get<QString>(valores[qvx::Coluna::Admissao]).size() != 10) __builtin_trap();
    }
    return 0;
}
