/*
 * Turns a value into text with one visitor overload per alternative.
 */
#include "comum/valor.h"

namespace qvx {

QString textoDoValor(const Valor& v) {
    struct Visitor {
        QString operator()(const Nulo&) const { return {}; }
        QString operator()(const QString& s) const { return s; }
        QString operator()(std::int64_t n) const { return QString::number(n); }
        // 17 significant digits are enough to restore the same double: 0.1 gives
        // 0.10000000000000001.
        QString operator()(double d) const { return QString::number(d, 'g', 17); }
    };
    return std::visit(Visitor{}, v);
}

}  // namespace qvx
