#pragma once

#include <QStringEncoder>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comum/celula.h"
#include "comum/valor.h"

namespace qvx {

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
