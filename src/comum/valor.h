#pragma once

#include <QString>
#include <cstdint>
#include <variant>

namespace qvx {

struct Nulo {
    bool operator==(const Nulo&) const = default;
};

// One column value as it travels between the row mapping and the engine: Null, a text, a whole
// number or a number with a fraction. A whole number is kept apart from a fractional one so that a
// text column receives "121231231" and never "121231231.0".
using Valor = std::variant<Nulo, QString, std::int64_t, double>;

inline bool ehNulo(const Valor& v) { return std::holds_alternative<Nulo>(v); }

// The text form of a value, as an engine converting it into a text column would write it.
QString textoDoValor(const Valor& v);

// The text form of a value, or an empty text for Null.
inline QString textoOuVazio(const Valor& v) { return ehNulo(v) ? QString() : textoDoValor(v); }

}  // namespace qvx
