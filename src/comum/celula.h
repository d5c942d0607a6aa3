#pragma once

#include <cstdint>
#include <string_view>

namespace qvx {

// One value of a row as it crosses to a driver: UTF-8 bytes that the caller keeps alive until the
// call returns, a whole number, a number with a fraction, or Null. Plain data, no allocation per
// value: a row can be cut straight from the import file's bytes into cells.
struct Celula {
    enum class Tipo : std::uint8_t { Nulo, Texto, Inteiro, Real };
    Tipo tipo = Tipo::Nulo;
    std::string_view texto;
    std::int64_t inteiro = 0;
    double real = 0;

    static Celula deTexto(std::string_view t) { return {Tipo::Texto, t, 0, 0}; }
    static Celula deInteiro(std::int64_t n) { return {Tipo::Inteiro, {}, n, 0}; }
    static Celula deReal(double d) { return {Tipo::Real, {}, 0, d}; }
};

}  // namespace qvx
