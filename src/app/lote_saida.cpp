/*
 * Writes the batch program's texts and remembers for the rest of the run that one to standard
 * output failed.
 */
#include "lote_saida.h"

#include "comum/plataforma.h"

namespace qvx::lote {

namespace {
bool g_falhaSaida = false;
}  // namespace

bool saidaFalhou() { return g_falhaSaida; }

void escreve(std::FILE* f, const QString& texto) {
    QString t = texto;
    t.replace(u'\r', u'\n');
    const bool ok = plataforma::escreveTexto(f, t + u'\n');
    if (!ok && f == stdout) g_falhaSaida = true;
}

}  // namespace qvx::lote
