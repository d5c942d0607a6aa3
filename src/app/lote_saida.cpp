#include "lote_saida.h"

#include <QByteArray>

namespace qvx::lote {

namespace {
bool g_falhaSaida = false;
}  // namespace

bool saidaFalhou() { return g_falhaSaida; }

void escreve(std::FILE* f, const QString& texto) {
    QString t = texto;
    t.replace(u'\r', u'\n');
    const QByteArray utf8 = t.toUtf8() + '\n';
    const bool ok =
        std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), f) == std::size_t(utf8.size()) &&
        std::fflush(f) == 0;
    if (!ok && f == stdout) g_falhaSaida = true;
}

}  // namespace qvx::lote
