#pragma once

#include <QStringEncoder>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comum/valor.h"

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
};

// Values and texts turned into cells and UTF-8 keys, encoded into buffers owned here. What one call
// gives stays valid until the next call.
class Utf8 final {
  public:
    std::span<const Celula> celulas(std::span<const Valor> valores);
    std::span<const std::string_view> textos(std::span<const QString> textos);

  private:
    std::string_view poe(const QString& texto);

    std::string m_bytes;
    std::vector<Celula> m_celulas;
    std::vector<std::string_view> m_textos;
    QStringEncoder m_codificador{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
};

}  // namespace qvx
