// Bytes of an import file -> each line in its encoding -> records -> acceptability -> search keys
// -> employee row.
#include <QBuffer>
#include <QDate>
#include <cstdint>
#include <vector>

#include "comum/text.h"
#include "registro/funcionario.h"

// Checks the fast UTF-8 path against the plain text path on arbitrary bytes, trapping at the first
// difference. Each line goes both ways: CorteUtf8 gives cells and search keys, while cortaLinha
// gives a record from which MontaFuncionario, motivoDeRecusa and the key functions give the
// reference. Refused lines are compared too, up to their reason; only acceptable ones reach the
// keys.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* dados, std::size_t tamanho) {
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char*>(dados), qsizetype(tamanho));
    buffer.open(QIODevice::ReadOnly);
    // Each line is read in its encoding, told from the bytes as a run does.
    qvx::LeitorLinhas leitor(buffer, qvx::kTamanhoLinha, qvx::LeitorLinhas::CadaLinha{});
    const qvx::DadosPadrao padrao{"0001  -  Empresa", "0002 - P", "0003 - E", true, false, true};
    // A fixed date, the same one given to MontaFuncionario, lets a failing input fail again on any
    // day.
    qvx::CorteUtf8 corte(padrao, QDate(2026, 12, 13));
    std::vector<qvx::Celula> celulas;
    QByteArray linha;
    while (leitor.proxima(linha)) {
        if (linha.size() > qvx::kTamanhoLinha) __builtin_trap();
        const qvx::RegistroImportacao r = qvx::cortaLinha(linha);
        // The row cut straight into UTF-8 is the row the texts give, byte for byte.
        celulas.clear();
        corte.linha(linha, celulas);
        const auto referencia = qvx::MontaFuncionario(r, padrao, QDate(2026, 12, 13));
        // The type is compared before the value, so a number written as text also traps.
        for (std::size_t i = 0; i < qvx::kNumeroColunas; ++i) {
            const qvx::Valor& v = referencia.valores[i];
            const qvx::Celula& c = celulas[i];
            if (const auto* t = std::get_if<QString>(&v)) {
                if (c.tipo != qvx::Celula::Tipo::Texto || c.texto != t->toStdString())
                    __builtin_trap();
            } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
                if (c.tipo != qvx::Celula::Tipo::Inteiro || c.inteiro != *n) __builtin_trap();
            } else if (const auto* d = std::get_if<double>(&v)) {
                // Exact equality, with no tolerance between the two paths.
                if (c.tipo != qvx::Celula::Tipo::Real || c.real != *d) __builtin_trap();
            } else if (c.tipo != qvx::Celula::Tipo::Nulo) {
                __builtin_trap();
            }
        }
        const qvx::ChavesUtf8 chaves = corte.chaves(linha);
        // Compared before the acceptability test, so that refused lines are covered.
        if (chaves.motivo != qvx::motivoDeRecusa(r)) __builtin_trap();
        for (const QString& campo : r.campos)
            if (campo.startsWith(u' ') || campo.endsWith(u' ')) __builtin_trap();
        if (!qvx::EhAceitavel(r)) continue;
        const auto codigo = qvx::ChaveCodigo(r);
        const auto pis = qvx::ChavePIS(r);
        // pisOnze is the search key; pisLido is the field as read.
        if (chaves.codigo != codigo.valor.toStdString() ||
            chaves.pisOnze != pis.valor.toStdString() ||
            chaves.pisLido != r[qvx::PIS].toStdString())
            __builtin_trap();
        // Minimum lengths only: longer keys are allowed.
        if (codigo.valor.size() < 8 || pis.valor.size() < 11) __builtin_trap();
        const auto valores = qvx::MontaFuncionario(r, padrao, QDate(2026, 12, 13));
        // Always dd/mm/yyyy.
        if (std::get<QString>(valores[qvx::Coluna::Admissao]).size() != 10) __builtin_trap();
    }
    return 0;
}
