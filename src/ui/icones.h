#pragma once

#include <QIcon>

namespace qvx {

// Drawn from SVG of our own: a sheet of paper with a green arrow pointing into it.
QIcon IconeJanela();
QIcon IconeConfirmar();  // a green check mark
QIcon IconeCancelar();   // a red cross

}  // namespace qvx
