// banco-demo: creates the demo installation.
//   banco-demo PASTA [--sobrescrever]
//       QVX.mdb and QVX.ini in PASTA
//   banco-demo postgresql://... [--configuracao PASTA]
//       the demo tables and rows in that existing, empty database of a PostgreSQL server; with
//       --configuracao, also QVX.ini in PASTA naming the server
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

#include "banco/locator.h"
#include "fixture.h"

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool sobrescreve = args.removeAll(QStringLiteral("--sobrescrever")) > 0;
    QString pastaIni;
    if (const qsizetype k = args.indexOf(QStringLiteral("--configuracao"));
        k >= 0 && k + 1 < args.size()) {
        pastaIni = args[k + 1];
        args.remove(k, 2);
    }
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        std::fprintf(stderr,
                     "uso: banco-demo PASTA [--sobrescrever]\n"
                     "     banco-demo postgresql://... [--configuracao PASTA]\n"
                     "     banco-demo 'DRIVER=...;...' [--configuracao PASTA]\n");
        return 2;
    }
    QString motivo;
    if (qvx::ehServidor(args[0])) {
        if (!qvx::demo::criaBancoDemoServidor(args[0], pastaIni, &motivo)) {
            std::fprintf(stderr, "%s\n", qPrintable(motivo));
            return 1;
        }
        std::printf("Banco de demonstração criado em %s\n",
                    qPrintable(qvx::nomeParaMostrar(args[0])));
        if (!pastaIni.isEmpty())
            std::printf("QVX.ini gravado em %s (sem a senha; use ~/.pgpass ou o DSN)\n",
                        qPrintable(pastaIni));
        return 0;
    }
    if (!qvx::demo::criaBancoDemo(args[0], sobrescreve, &motivo)) {
        std::fprintf(stderr, "%s\n", qPrintable(motivo));
        return 1;
    }
    std::printf("Banco de demonstração criado em %s\n", qPrintable(args[0]));
    return 0;
}
