#pragma once

#include <QString>
#include <cstdio>

namespace qvx::lote {

// The batch program's exit status.
enum Saida { Concluida = 0, AvisoEncerrou = 1, UsoErrado = 2, ErroExecucao = 3 };

// Writes a text and a line break (a notice's CRs become line breaks too): in UTF-8 to a file or a
// pipe, as characters to a Windows console.
void escreve(std::FILE* f, const QString& texto);

// Whether a write to standard output failed: the tallies did not reach whoever reads them.
bool saidaFalhou();

}  // namespace qvx::lote
