// importador: the window program.
#include <QApplication>

#include "ui/dialogos.h"
#include "ui/icones.h"
#include "ui/janela.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setFont(qvx::FonteDoPrograma());
    QApplication::setWindowIcon(qvx::IconeJanela());
    qvx::DialogosQt dialogos;
    qvx::Inicio inicio = qvx::IniciaPrograma(QCoreApplication::applicationDirPath(), dialogos);
    if (!inicio.janela) return inicio.saida;
    inicio.janela->show();
    return app.exec();
}
