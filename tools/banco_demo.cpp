// banco-demo: creates the demo installation.
//   banco-demo PASTA [--sobrescrever]
//       QVX.mdb in PASTA, and QVX.ini beside it unless this program's own folder has one (an
//       installation's settings: the programs read that one, which stays as it is)
//   banco-demo postgresql://... [--configuracao PASTA]
//       the demo tables and rows in that existing, empty database of a PostgreSQL server; with
//       --configuracao, also QVX.ini in PASTA naming the server
#include <QCoreApplication>
#include <QDir>
#include <QStringList>
#include <cstdio>

#include "banco/locator.h"
#include "comum/plataforma.h"
#include "fixture.h"

namespace {

// A console gets characters whatever its code page, a pipe UTF-8 (as the batch program writes).
void escreve(std::FILE* f, const QString& texto) {
    qvx::plataforma::escreveTexto(f, texto + u'\n');
}

}  // namespace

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
    const QString uso = QStringLiteral(
        "uso: banco-demo PASTA [--sobrescrever]\n"
        "     banco-demo postgresql://... [--configuracao PASTA]\n"
        "     banco-demo 'DRIVER=...;...' [--configuracao PASTA]");
    // Asked for, the usage is the answer: standard output and success, as every tool gives it.
    if (args.size() == 1 &&
        (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        escreve(stdout, uso);
        return 0;
    }
    if (args.size() != 1 || args[0].startsWith(u'-')) {
        escreve(stderr, uso);
        return 2;
    }
    QString motivo;
    if (qvx::ehServidor(args[0])) {
        if (!qvx::demo::criaBancoDemoServidor(args[0], pastaIni, &motivo)) {
            escreve(stderr, motivo);
            return 1;
        }
        escreve(stdout, QStringLiteral("Banco de demonstração criado em %1")
                            .arg(qvx::nomeParaMostrar(args[0])));
        if (!pastaIni.isEmpty())
            escreve(stdout, QStringLiteral("QVX.ini gravado em %1 (sem a senha; use ~/.pgpass ou o "
                                           "DSN)")
                                .arg(QDir::toNativeSeparators(pastaIni)));
        return 0;
    }
    const QString programas = QCoreApplication::applicationDirPath();
    const QString daInstalacao = qvx::demo::configuracaoDosProgramas(programas);
    if (!qvx::demo::criaBancoDemo(args[0], sobrescreve, &motivo, programas)) {
        escreve(stderr, motivo);
        return 1;
    }
    const QString pasta = QDir::toNativeSeparators(QDir(args[0]).absolutePath());
    escreve(stdout, QStringLiteral("Banco de demonstração criado em %1").arg(pasta));
    if (daInstalacao.isEmpty())
        escreve(stdout, QStringLiteral("QVX.ini gravado em %1").arg(pasta));
    else
        escreve(stdout, QStringLiteral("Configuração dos programas: %1 (não alterada)")
                            .arg(QDir::toNativeSeparators(daInstalacao)));
    return 0;
}
