#include "ui/icones.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

#include "icone_janela.h"

namespace qvx {

namespace {

QIcon deSvg(const char* svg) {
    QSvgRenderer renderer(QByteArray::fromRawData(svg, int(qstrlen(svg))));
    QIcon icone;
    for (int lado : {16, 24, 32, 48, 64}) {
        QPixmap p(lado, lado);
        p.fill(Qt::transparent);
        QPainter painter(&p);
        renderer.render(&painter);
        painter.end();
        icone.addPixmap(p);
    }
    return icone;
}

const char* const kConfirmar = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M4 17 L12 25 L28 7" fill="none" stroke="#23a03a" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

const char* const kCancelar = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M7 7 L25 25 M25 7 L7 25" fill="none" stroke="#d02828" stroke-width="5" stroke-linecap="round"/>
</svg>)svg";

}  // namespace

// The same picture the desktop shows for the program: the package installs that file.
QIcon iconeJanela() { return deSvg(kSvgJanela); }
QIcon iconeConfirmar() { return deSvg(kConfirmar); }
QIcon iconeCancelar() { return deSvg(kCancelar); }

}  // namespace qvx
