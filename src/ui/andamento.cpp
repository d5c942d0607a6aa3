/*
 * Shows how far an import has come and records the wish to stop it. mostra keeps the latest
 * figures and redraws text and bar from them; the button, Esc and closing the box lead to
 * pedeParada, which sets a flag and redraws. Nothing here interrupts the run: its owner has to ask
 * parar().
 */
#include "ui/andamento.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

namespace qvx {

namespace {

constexpr int kPartes = 1000;

int parteFeita(const Andamento& a) {
    // An empty file would otherwise divide by zero.
    if (a.tamanho <= 0) return 0;
    // Multiplying first keeps the integer division from giving 0 until the end: 500 of 2000 bytes
    // is 250.
    return int(std::clamp<qint64>(a.bytes * kPartes / a.tamanho, 0, kPartes));
}

}  // namespace

QString textoDoAndamento(const Andamento& a) {
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    return QStringLiteral("Linhas lidas: %1 (%2% do arquivo)\rCorretos: %3   Erros: %4")
        .arg(brasil.toString(a.linhas))
        .arg(parteFeita(a) / (kPartes / 100))
        .arg(brasil.toString(a.resumo.Corretos), brasil.toString(a.resumo.Erros));
}

DialogoAndamento::DialogoAndamento(QWidget* janela)
    : QDialog(janela, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_texto(new QLabel(this)),
      m_barra(new QProgressBar(this)),
      m_botao(new QPushButton(QStringLiteral("Parar"), this)) {
    setObjectName(QStringLiteral("Andamento"));
    setWindowTitle(QStringLiteral("Importação em andamento"));
    m_texto->setObjectName(QStringLiteral("Texto"));
    m_barra->setObjectName(QStringLiteral("Barra"));
    m_barra->setRange(0, kPartes);
    m_barra->setTextVisible(false);
    m_botao->setObjectName(QStringLiteral("Parar"));
    m_botao->setToolTip(QStringLiteral("Parar a importação depois do lote em andamento"));
    m_botao->setAutoDefault(true);
    m_botao->setDefault(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_texto);
    layout->addWidget(m_barra);
    layout->addWidget(m_botao, 0, Qt::AlignRight);
    connect(m_botao, &QPushButton::clicked, this, [this] { pedeParada(); });
    mostra({});
    setFixedWidth(360);
}

DialogoAndamento::~DialogoAndamento() = default;

void DialogoAndamento::mostra(const Andamento& a) {
    // Kept so that pedeParada can redraw without new figures.
    m_andamento = a;
    m_texto->setText(textoDoAndamento(a).replace(u'\r', u'\n') + textoDaParada());
    m_barra->setValue(parteFeita(a));
}

QString DialogoAndamento::textoDaParada() const {
    if (!m_parar) return {};
    QString texto = QStringLiteral("\nParando depois do lote em andamento…");
    if (!m_depois.isEmpty()) texto += u'\n' + m_depois;
    return texto;
}

void DialogoAndamento::pedeParada(const QString& depois) {
    // A later request without a text, such as Esc, leaves the earlier one in place.
    if (!depois.isEmpty()) m_depois = depois;
    // Set before mostra, because textoDaParada reads it.
    m_parar = true;
    m_botao->setEnabled(false);
    mostra(m_andamento);
}

// QDialog::reject is not called, as it would hide the box.
void DialogoAndamento::reject() { pedeParada(); }

void DialogoAndamento::closeEvent(QCloseEvent* evento) {
    // The box stays until the run has stopped: it says so meanwhile.
    evento->ignore();
    pedeParada();
}

}  // namespace qvx
