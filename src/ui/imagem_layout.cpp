#include "ui/imagem_layout.h"

#include <QPainter>
#include <array>

#include "registro/layout.h"

namespace qvx {

namespace {

constexpr int kLinhasGrade = 1 + int(kLayout.size());  // heading and the sixteen fields
// Columns: Campo, Tamanho, Posição, Tipo, Exemplo (the last takes the rest, less the 2-pixel edge).
constexpr std::array<int, 5> kLarguras{98, 58, 82, 64,
                                       kLarguraImagemLayout - 2 - 98 - 58 - 82 - 64};

QString tresDigitos(int n) { return QStringLiteral("%1").arg(n, 3, 10, QChar(u'0')); }

}  // namespace

static_assert(kLinhasComTextoImagemLayout == kLinhasGrade + int(kRegrasPreenchimento.size()));

int LinhasImagemLayout::altura() const { return kLinhasComTextoImagemLayout * linha + vazia + 2; }

QImage desenhaImagemLayout(LinhasImagemLayout linhas) {
    const int alturaLinha = linhas.linha;
    const int altura = linhas.altura();
    QImage imagem(kLarguraImagemLayout, altura, QImage::Format_RGB32);
    imagem.fill(Qt::white);
    QPainter p(&imagem);
    p.setPen(Qt::black);
    QFont fonte = p.font();

    const int larguraUtil = kLarguraImagemLayout - 2;
    const int linhasGrade = kLinhasGrade;
    const int alturaGrade = linhasGrade * alturaLinha;
    // Where the rules start, below the empty row.
    const int inicioRegras = alturaGrade + linhas.vazia;

    auto celula = [&](int coluna, int linha, const QString& texto, Qt::Alignment alinhamento) {
        int x = 0;
        for (int c = 0; c < coluna; ++c) x += kLarguras[c];
        const QRect r(x + 4, linha * alturaLinha, kLarguras[coluna] - 8, alturaLinha);
        p.drawText(r, alinhamento | Qt::AlignVCenter, texto);
    };

    fonte.setBold(true);
    p.setFont(fonte);
    const std::array<QString, 5> titulos{QStringLiteral("Campo"), QStringLiteral("Tamanho"),
                                         QStringLiteral("Posição"), QStringLiteral("Tipo"),
                                         QStringLiteral("Exemplo")};
    for (int c = 0; c < 5; ++c) celula(c, 0, titulos[c], Qt::AlignHCenter);
    fonte.setBold(false);
    p.setFont(fonte);
    for (std::size_t i = 0; i < kLayout.size(); ++i) {
        const CampoLayout& campo = kLayout[i];
        const int linha = int(i) + 1;
        celula(0, linha, QString::fromUtf8(campo.titulo), Qt::AlignHCenter);
        celula(1, linha, tresDigitos(campo.largura), Qt::AlignHCenter);
        celula(2, linha,
               tresDigitos(campo.inicio) + QStringLiteral(" - ") + tresDigitos(campo.fim()),
               Qt::AlignHCenter);
        celula(3, linha, QString::fromUtf8(campo.tipo), Qt::AlignHCenter);
        celula(4, linha, QString::fromUtf8(campo.exemplo), Qt::AlignLeft);
    }
    // After one empty row, the four filling rules, each across the whole width.
    for (std::size_t i = 0; i < kRegrasPreenchimento.size(); ++i) {
        const QRect r(0, inicioRegras + int(i) * alturaLinha, larguraUtil, alturaLinha);
        p.drawText(r, Qt::AlignCenter, QString::fromUtf8(kRegrasPreenchimento[i]));
    }

    // The grid of the heading and field rows, in black one-pixel lines.
    p.setPen(QPen(Qt::black, 1));
    for (int l = 1; l <= linhasGrade; ++l)
        p.drawLine(0, l * alturaLinha, larguraUtil - 1, l * alturaLinha);
    for (int c = 0, x = 0; c < 4; ++c) {
        x += kLarguras[c];
        p.drawLine(x, 0, x, alturaGrade);
    }
    // Below the grid: the line closing the empty row and those between the rules, light grey-blue,
    // as are the picture's top and left edges.
    p.setPen(QPen(kAzulClaro, 1));
    for (int l = 0; l < int(kRegrasPreenchimento.size()); ++l)
        p.drawLine(0, inicioRegras + l * alturaLinha, larguraUtil - 1,
                   inicioRegras + l * alturaLinha);
    p.drawLine(0, 0, larguraUtil - 1, 0);
    p.drawLine(0, 0, 0, altura - 3);
    // Right and bottom edges: black, two pixels wide.
    p.fillRect(kLarguraImagemLayout - 2, 0, 2, altura, Qt::black);
    p.fillRect(0, altura - 2, kLarguraImagemLayout, 2, Qt::black);
    return imagem;
}

}  // namespace qvx
