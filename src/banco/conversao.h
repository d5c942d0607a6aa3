#pragma once

#include <QStringEncoder>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comum/celula.h"
#include "comum/valor.h"

namespace qvx {

// Whether a column's type is a number, and which kind.
enum class Numerico { Nao, Inteiro, Decimal };

// A cell as a number column takes it, where the database would refuse the cell as it is, as the
// values were converted to their columns before: a number with decimals for an integer column
// rounded as the servers round a double precision to an integer (to the nearest, a half to the even
// one), and a text with the regional decimal comma read by the regional rules (for an integer
// column, rounded a half away from zero, as the servers round a decimal). Nothing where the cell
// goes as it is.
std::optional<std::string> convertida(const Celula& c, Numerico numerico);

// A number cell's text, appended to `destino`, as a server reads it back to the same number: an
// integer whole, a real in 17 significant digits. False, and nothing appended, for another cell.
bool poeNumero(std::string& destino, const Celula& c);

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
