#include "ui/dialogos.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

namespace qvx {

void DialogosQt::aviso(QWidget* pai, const QString& texto, const QString& titulo) {
    QString linhas = texto;
    linhas.replace(u'\r', u'\n');
    QMessageBox caixa(QMessageBox::Information, titulo, linhas, QMessageBox::Ok, pai);
    caixa.exec();
}

std::unique_ptr<QFileDialog> criaDialogoArquivo(QWidget* pai, const QString& titulo,
                                                const QString& pasta, const QString& filtro) {
    auto dialogo = std::make_unique<QFileDialog>(pai, titulo, pasta, filtro);
    dialogo->setAcceptMode(QFileDialog::AcceptOpen);
    dialogo->setFileMode(QFileDialog::ExistingFile);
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

}  // namespace qvx
