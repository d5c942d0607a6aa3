#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <map>

#include "registro/funcionario.h"

namespace qvx::lote {

// The batch program's exit status.
enum Saida { Concluida = 0, AvisoEncerrou = 1, UsoErrado = 2, ErroExecucao = 3 };

// Writes a text and a line break (a notice's CRs become line breaks too): in UTF-8 to a file or a
// pipe, as characters to a Windows console.
void escreve(std::FILE* f, const QString& texto);

// Whether a write to standard output failed: the tallies did not reach whoever reads them.
bool saidaFalhou();

// A count as a person in Brazil reads it, its thousands grouped (1.000.000): for the progress
// line only. The final notice's counts stay plain digits, which scripts read.
QString comMilhares(qint64 n);

// The lines not imported, one line per reason that has any, in words ("500 já cadastrados
// (matrícula)", "3 linhas inválidas: PIS não numérico"): the lines already registered first, then
// the invalid ones, then those the database dropped. The counts are plain digits, as "Erros" is,
// and add up to it.
QStringList contagensPorMotivo(const std::map<Motivo, qint64>& recusadas);

}  // namespace qvx::lote
