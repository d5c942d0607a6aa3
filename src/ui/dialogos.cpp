#include "ui/dialogos.h"

#include <QFileDialog>
#include <QMessageBox>

namespace qvx {

void DialogosQt::aviso(QWidget* pai, const QString& texto, const QString& titulo) {
    QString linhas = texto;
    linhas.replace(u'\r', u'\n');
    QMessageBox caixa(QMessageBox::Information, titulo, linhas, QMessageBox::Ok, pai);
    caixa.exec();
}

QString DialogosQt::abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                                const QString& filtro) {
    return QFileDialog::getOpenFileName(pai, titulo, pasta, filtro);
}

}  // namespace qvx
