#pragma once

#include <QIcon>

namespace qvx {

// Drawn from SVG of our own when the program is built: a sheet of paper with a green arrow pointing
// into it.
QIcon iconeJanela();
QIcon iconeConfirmar();  // a green check mark
QIcon iconeCancelar();   // a red cross

}  // namespace qvx
