#include "ui/icones.h"

namespace qvx {

namespace {

// The sizes drawn when the program was built (src/ui/CMakeLists.txt).
QIcon desenho(const char* nome) {
    QIcon icone;
    for (int lado : {16, 24, 32, 48, 64})
        icone.addFile(QStringLiteral(":/icones/%1-%2.png").arg(QLatin1String(nome)).arg(lado),
                      QSize(lado, lado));
    return icone;
}

}  // namespace

// The same picture the desktop shows for the program: the package installs that file.
QIcon iconeJanela() { return desenho("janela"); }
QIcon iconeConfirmar() { return desenho("confirmar"); }
QIcon iconeCancelar() { return desenho("cancelar"); }

}  // namespace qvx
