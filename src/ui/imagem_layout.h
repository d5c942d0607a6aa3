#pragma once

#include <QColor>
#include <QImage>

namespace qvx {

// The light blue of the window's background, also the layout picture's grid.
inline const QColor kAzulClaro(208, 215, 229);

inline constexpr int kLarguraImagemLayout = 490;
inline constexpr int kAlturaImagemLayout = 442;

// The layout picture of the import file, drawn from the same table that cuts every line.
QImage desenhaImagemLayout();

}  // namespace qvx
