// importador: the window program.
#include <QApplication>
#include <QStringList>
#include <cstdlib>

#include "comum/plataforma.h"
#include "ui/dialogos.h"
#include "ui/icones.h"
#include "ui/janela.h"

namespace {

// Qt's messages while the application starts, held back: without a display Qt ends the program
// with an English fatal message (and an abort); the operator gets a Portuguese sentence and status
// 1 instead. Anything else said meanwhile is passed on once the start succeeded.
QStringList g_retidas;

void retemMensagem(QtMsgType tipo, const QMessageLogContext&, const QString& mensagem) {
    if (tipo != QtFatalMsg) {
        g_retidas << mensagem;
        return;
    }
    qvx::plataforma::escreveTexto(
        stderr, QStringLiteral("Não foi possível abrir a janela: não há uma tela gráfica "
                               "disponível (verifique a variável DISPLAY ou WAYLAND_DISPLAY).\n"));
    std::_Exit(1);
}

}  // namespace

int main(int argc, char** argv) {
    const QtMessageHandler anterior = qInstallMessageHandler(retemMensagem);
    QApplication app(argc, argv);
    qInstallMessageHandler(anterior);
    for (const QString& m : std::exchange(g_retidas, {})) qWarning("%s", qUtf8Printable(m));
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
