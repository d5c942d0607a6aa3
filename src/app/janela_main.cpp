// importador: the window program.
#include <QApplication>

#include "ui/dialogos.h"
#include "ui/icones.h"
#include "ui/janela.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Before any window: the file dialog and the standard buttons speak Portuguese too.
    qvx::carregaTraducoesDoQt(app);
    QApplication::setFont(qvx::fonteDoPrograma());
    QApplication::setWindowIcon(qvx::iconeJanela());
    qvx::DialogosQt dialogos;
    qvx::Inicio inicio = qvx::iniciaPrograma(QCoreApplication::applicationDirPath(), dialogos);
    if (!inicio.janela) return inicio.saida;
    inicio.janela->show();
    return app.exec();
}
