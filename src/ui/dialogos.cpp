#include "ui/dialogos.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGridLayout>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QTranslator>

namespace qvx {

namespace {

void alargaParaOTitulo(QMessageBox& caixa) {
    // A box is as wide as its text, and a window manager cuts a title wider than that ("Fi… so"
    // for "Fim do Processo" over three short lines): the box is made wide enough for its title,
    // measured in a title bar's larger bold font, its icon and three title buttons.
    QFont fonte = caixa.font();
    fonte.setBold(true);
    fonte.setPointSizeF(fonte.pointSizeF() * 1.5);
    const int largura = QFontMetrics(fonte).horizontalAdvance(caixa.windowTitle()) + 160;
    if (auto* grade = qobject_cast<QGridLayout*>(caixa.layout()))
        grade->addItem(new QSpacerItem(largura, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                       grade->rowCount(), 0, 1, grade->columnCount());
}

}  // namespace

std::unique_ptr<QMessageBox> criaAviso(QWidget* pai, const QString& texto, const QString& titulo,
                                       const QString& opcao) {
    QString linhas = texto;
    linhas.replace(u'\r', u'\n');
    auto caixa = std::make_unique<QMessageBox>(QMessageBox::Information, titulo, linhas,
                                               QMessageBox::Ok, pai);
    if (!opcao.isEmpty()) {
        QPushButton* botao = caixa->addButton(opcao, QMessageBox::ActionRole);
        botao->setObjectName(QStringLiteral("Opcao"));
        // Enter and Esc answer the notice as they did with OK alone.
        caixa->setDefaultButton(QMessageBox::Ok);
        caixa->setEscapeButton(QMessageBox::Ok);
    }
    alargaParaOTitulo(*caixa);
    return caixa;
}

void DialogosQt::aviso(QWidget* pai, const QString& texto, const QString& titulo) {
    criaAviso(pai, texto, titulo)->exec();
}

bool DialogosQt::avisoComOpcao(QWidget* pai, const QString& texto, const QString& titulo,
                               const QString& opcao) {
    const auto caixa = criaAviso(pai, texto, titulo, opcao);
    caixa->exec();
    return caixa->clickedButton() && caixa->clickedButton()->objectName() == QLatin1String("Opcao");
}

std::unique_ptr<QFileDialog> criaDialogoArquivo(QWidget* pai, const QString& titulo,
                                                const QString& pasta, const QString& filtro) {
    auto dialogo = std::make_unique<QFileDialog>(pai, titulo, pasta, filtro);
    dialogo->setAcceptMode(QFileDialog::AcceptOpen);
    dialogo->setFileMode(QFileDialog::ExistingFile);
    return dialogo;
}

std::unique_ptr<QFileDialog> criaDialogoSalvar(QWidget* pai, const QString& titulo,
                                               const QString& sugerido, const QString& filtro) {
    auto dialogo =
        std::make_unique<QFileDialog>(pai, titulo, QFileInfo(sugerido).absolutePath(), filtro);
    dialogo->setAcceptMode(QFileDialog::AcceptSave);
    dialogo->setFileMode(QFileDialog::AnyFile);
    dialogo->setDefaultSuffix(QStringLiteral("csv"));
    dialogo->selectFile(QFileInfo(sugerido).fileName());
    return dialogo;
}

bool carregaTraducoesDoQt(QCoreApplication& app) {
    const QLocale brasil(QLocale::Portuguese, QLocale::Brazil);
    QLocale::setDefault(brasil);
    // Owned by the application, so it lives as long as any text it translates.
    auto* traducao = new QTranslator(&app);
    // A build that carries Qt's texts inside itself (Windows: Qt is linked in, and no
    // translations folder is installed) has them under :/traducoes; otherwise Qt's own folder.
    if (!traducao->load(brasil, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QStringLiteral(":/traducoes")) &&
        !traducao->load(brasil, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete traducao;
        return false;
    }
    return QCoreApplication::installTranslator(traducao);
}

QString DialogosQt::abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                                const QString& filtro) {
    const auto dialogo = criaDialogoArquivo(pai, titulo, pasta, filtro);
    if (dialogo->exec() != QDialog::Accepted) return {};
    return dialogo->selectedFiles().value(0);
}

QString DialogosQt::salvaArquivo(QWidget* pai, const QString& titulo, const QString& sugerido,
                                 const QString& filtro) {
    const auto dialogo = criaDialogoSalvar(pai, titulo, sugerido, filtro);
    if (dialogo->exec() != QDialog::Accepted) return {};
    return dialogo->selectedFiles().value(0);
}

}  // namespace qvx
