// banco-demo: creates the demo installation (QVX.mdb and QVX.ini) in a folder.
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sobrescreve = args.removeAll(QStringLiteral("--sobrescrever")) > 0;
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        std::fprintf(stderr, "uso: banco-demo PASTA [--sobrescrever]\n");
        return 2;
    }
    QString motivo;
    if (!qvx::demo::criaBancoDemo(args[0], sobrescreve, &motivo)) {
        std::fprintf(stderr, "%s\n", qPrintable(motivo));
        return 1;
    }
    std::printf("Banco de demonstração criado em %s\n", qPrintable(args[0]));
    return 0;
}
