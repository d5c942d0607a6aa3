#pragma once

#include <QColor>
#include <QImage>

namespace qvx {

// The light blue of the window's background, also the layout picture's grid.
inline const QColor kAzulClaro(208, 215, 229);

inline constexpr int kLarguraImagemLayout = 490;
inline constexpr int kAlturaImagemLayout = 442;

// The picture's rows: the heading and the sixteen fields, one empty row, then the four filling
// rules. As drawn, every row is 20 pixels high; on a screen too short for the whole window the
// rows are drawn lower, so the picture shrinks and its text stays sharp.
inline constexpr int kLinhaImagemLayout = 20;
inline constexpr int kLinhasComTextoImagemLayout = 21;  // all rows but the empty one
struct LinhasImagemLayout {
    int linha = kLinhaImagemLayout;  // each row of the grid and of the rules
    int vazia = kLinhaImagemLayout;  // the empty row between them

    // The picture's height, its two-pixel bottom edge included.
    int altura() const;
    bool operator==(const LinhasImagemLayout&) const = default;
};

// The layout picture of the import file, drawn from the same table that cuts every line.
QImage desenhaImagemLayout(LinhasImagemLayout linhas = {});

}  // namespace qvx
