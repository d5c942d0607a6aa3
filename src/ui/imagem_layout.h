#pragma once

#include <QImage>

namespace qvx {

inline constexpr int kLarguraImagemLayout = 490;
inline constexpr int kAlturaImagemLayout = 442;

// The layout picture of the import file, drawn from the same table that cuts every line.
QImage DesenhaImagemLayout();

}  // namespace qvx
