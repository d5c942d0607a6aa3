#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "lote_saida.h"

namespace qvx::lote {

// What the command line asks for: one import, the companies, or one company's lists.
struct Argumentos {
    bool importa = false, empresas = false, listas = false;
    QString arquivo, empresa, parametro, escala, relatorio, codigoListas;
    std::optional<QString> banco;  // --banco, standard input's line for "-", or QVX_BANCO
    bool intervaloPre = false, intervaloFlex = false, folgaFeriados = true, simular = false;
    bool substituirRelatorio = false;
};

struct Leitura {
    std::optional<Argumentos> argumentos;
    int saida = Concluida;  // when there are no arguments to run: help, version or a usage error
};

// `args` as the program received them, its own name first. Help, the version and usage errors are
// written here, and leave no arguments to run.
Leitura leArgumentos(const QStringList& args);

}  // namespace qvx::lote
