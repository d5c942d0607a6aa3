#include "ui/icones.h"

#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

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

const char* const kJanela = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64">
  <path d="M14 4 H40 L54 18 V60 H14 Z" fill="#ffffff" stroke="#5a6470" stroke-width="3" stroke-linejoin="round"/>
  <path d="M40 4 V18 H54" fill="#dfe6ee" stroke="#5a6470" stroke-width="3" stroke-linejoin="round"/>
  <path d="M22 28 H44 M22 36 H44 M22 44 H36" stroke="#9aa6b2" stroke-width="3"/>
  <path d="M2 38 H20 V30 L34 44 L20 58 V50 H2 Z" fill="#2e9e3e" stroke="#1d6b29" stroke-width="2" stroke-linejoin="round"/>
</svg>)svg";

const char* const kConfirmar = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M4 17 L12 25 L28 7" fill="none" stroke="#23a03a" stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/>
</svg>)svg";

const char* const kCancelar = R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 32 32">
  <path d="M7 7 L25 25 M25 7 L7 25" fill="none" stroke="#d02828" stroke-width="5" stroke-linecap="round"/>
</svg>)svg";

}  // namespace

QIcon iconeJanela() { return deSvg(kJanela); }
QIcon iconeConfirmar() { return deSvg(kConfirmar); }
QIcon iconeCancelar() { return deSvg(kCancelar); }

}  // namespace qvx
