/*
 * Turns the command line into a filled Argumentos, or into no Argumentos and the status the
 * program must end with. leArgumentos parses first, then answers help and version, then checks
 * which of the three modes was asked for and which options go with it, and only then copies the
 * values. Each refusal goes through usoErrado, so main has nothing left to print. Only the form of
 * the command is judged here; whether a code or a file exists is found out later, by the run.
 */
#include "lote_argumentos.h"

#include <QCommandLineParser>
#include <QRegularExpression>

namespace qvx::lote {

namespace {

const char* const kAjuda =
    "uso:\n"
    "  importador-lote --arquivo ARQ --empresa COD --parametro COD --escala COD\n"
    "                  [--intervalo-pre] [--intervalo-flex] [--sem-folga-feriados]\n"
    "                  [--banco CAMINHO] [--relatorio CAMINHO [--substituir-relatorio]] "
    "[--simular]\n"
    "  importador-lote --empresas [--banco CAMINHO]\n"
    "  importador-lote --listas COD [--banco CAMINHO]\n"
    "\n"
    "Importa para o cadastro de funcionários as linhas novas de um arquivo de importação, como a\n"
    "janela do importador faz, e termina com as contagens (\"Erros\" e \"Corretos\").\n"
    "\n"
    "Opções:\n"
    "  --arquivo ARQ            o arquivo de importação (texto de largura fixa; Windows-1252,\n"
    "                           UTF-8 ou UTF-16)\n"
    "  --empresa COD            o código da empresa, como a lista de empresas o mostra\n"
    "  --parametro COD          o código do parâmetro da empresa (0001 quando ela não tem nenhum)\n"
    "  --escala COD             o código da escala da empresa (0001 quando ela não tem nenhuma)\n"
    "  --intervalo-pre          marca o intervalo pré-assinalado\n"
    "  --intervalo-flex         marca o intervalo flexível\n"
    "  --sem-folga-feriados     não marca a folga nos feriados (marcada por padrão)\n"
    "  --banco CAMINHO          o banco de dados: o arquivo (QVX.mdb), o endereço de um\n"
    "                           servidor PostgreSQL (postgresql://usuario@servidor/banco; a\n"
    "                           senha fica em ~/.pgpass) ou uma cadeia de conexão ODBC\n"
    "                           (DSN=quorvix, ou DRIVER=...;SERVER=...; a senha fica no\n"
    "                           ~/.odbc.ini); sem esta opção, o indicado pelo QVX.ini ao lado\n"
    "                           do programa\n"
    "  --relatorio CAMINHO      grava as linhas não importadas (CSV com ';', UTF-8), criado só\n"
    "                           para o usuário; um campo que começa com = + - @ ganha um ' na "
    "frente\n"
    "  --substituir-relatorio   substitui o relatório, se ele já existir\n"
    "  --simular                confere e conta tudo sem gravar nada\n"
    "  --empresas               lista as empresas\n"
    "  --listas COD             lista os parâmetros e as escalas da empresa\n"
    "  --help                   mostra esta ajuda\n"
    "  --version                mostra a versão\n"
    "\n"
    "Saída: 0 concluída, 1 encerrada por um aviso, 2 uso errado, 3 interrompida por um erro.\n";

// Prints the reason and returns the empty result with UsoErrado, so a check can refuse and leave
// in one return statement.
Leitura usoErrado(const QString& motivo) {
    escreve(stderr,
            QStringLiteral("importador-lote: %1\nUse --help para ver as opções.").arg(motivo));
    return {std::nullopt, UsoErrado};
}

}  // namespace

Leitura leArgumentos(const QStringList& args) {
    QCommandLineParser p;
    // Makes -empresas mean --empresas; by default Qt would read it as a string of one-letter
    // options.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption arquivo("arquivo", {}, "ARQ"), empresa("empresa", {}, "COD"),
        parametro("parametro", {}, "COD"), escala("escala", {}, "COD"),
        banco("banco", {}, "CAMINHO"), relatorio("relatorio", {}, "CAMINHO"),
        listas("listas", {}, "COD"), intervaloPre("intervalo-pre"), intervaloFlex("intervalo-flex"),
        semFolga("sem-folga-feriados"), simular("simular"), substituir("substituir-relatorio"),
        empresas("empresas"), ajuda(QStringList{"help", "h"}), versao("version");
    p.addOptions({arquivo, empresa, parametro, escala, banco, relatorio, listas, intervaloPre,
                  intervaloFlex, semFolga, simular, substituir, empresas, ajuda, versao});
    // parse, unlike process, neither prints nor ends the program, which leaves the wording and the
    // status to this function. It comes before the help test, so --help beside an unknown option
    // is still wrong use.
    if (!p.parse(args)) {
        if (!p.unknownOptionNames().isEmpty()) {
            const QString nome = p.unknownOptionNames().first();
            // A one-letter name is shown with one dash and a longer one with two.
            return usoErrado(QStringLiteral("opção desconhecida: %1%2")
                                 .arg(nome.size() == 1 ? "-" : "--", nome));
        }
        // The parser's only other complaint is a value missing after an option; it names it in
        // quotes.
        const auto m = QRegularExpression(QStringLiteral("'([^']*)'")).match(p.errorText());
        return usoErrado(m.hasMatch() ? QStringLiteral("falta o valor de %1").arg(m.captured(1))
                                      : QStringLiteral("argumentos inválidos"));
    }
    // Answered before the mode checks, since help needs no mode.
    if (p.isSet(ajuda)) {
        std::fputs(kAjuda, stdout);
        // A full disk or a broken pipe may show only when the buffer is flushed, so success is
        // decided after that.
        return {std::nullopt,
                std::fflush(stdout) == 0 && !std::ferror(stdout) ? Concluida : ErroExecucao};
    }
    if (p.isSet(versao)) {
        escreve(stdout, QStringLiteral("importador-lote %1").arg(QStringLiteral(QVX_VERSAO)));
        return {std::nullopt, saidaFalhou() ? ErroExecucao : Concluida};
    }
    if (!p.positionalArguments().isEmpty())
        return usoErrado(
            QStringLiteral("argumento inesperado: %1").arg(p.positionalArguments().first()));

    Argumentos a;
    // Any one of the four import options selects an import, so that a partial command is told
    // which option is missing.
    a.importa = p.isSet(arquivo) || p.isSet(empresa) || p.isSet(parametro) || p.isSet(escala);
    a.empresas = p.isSet(empresas);
    a.listas = p.isSet(listas);
    // Exactly one mode must be chosen. --empresa with --listas adds up to 2, and --simular alone
    // to 0; both are refused.
    if (int(a.importa) + int(a.empresas) + int(a.listas) != 1)
        return usoErrado(
            QStringLiteral("escolha uma importação (--arquivo ...), --empresas ou --listas"));
    if (a.importa)
        for (const auto* o : {&arquivo, &empresa, &parametro, &escala})
            if (!p.isSet(*o))
                return usoErrado(QStringLiteral("falta a opção --%1").arg(o->names().first()));
    // Refused, not ignored, so that nobody believes --simular had an effect on a listing.
    if (!a.importa)
        for (const auto* o :
             {&relatorio, &substituir, &simular, &intervaloPre, &intervaloFlex, &semFolga})
            if (p.isSet(*o))
                return usoErrado(
                    QStringLiteral("a opção --%1 só vale numa importação").arg(o->names().first()));
    if (p.isSet(substituir) && !p.isSet(relatorio))
        return usoErrado(QStringLiteral("--substituir-relatorio sem --relatorio"));
    a.arquivo = p.value(arquivo);
    a.empresa = p.value(empresa);
    a.parametro = p.value(parametro);
    a.escala = p.value(escala);
    a.relatorio = p.value(relatorio);
    a.codigoListas = p.value(listas);
    // Set only when the option was given, which keeps an omitted --banco distinct from one with an
    // empty value.
    if (p.isSet(banco)) a.banco = p.value(banco);
    a.intervaloPre = p.isSet(intervaloPre);
    a.intervaloFlex = p.isSet(intervaloFlex);
    // The option is negative and the field positive: without --sem-folga-feriados the field is
    // true.
    a.folgaFeriados = !p.isSet(semFolga);
    a.simular = p.isSet(simular);
    a.substituirRelatorio = p.isSet(substituir);
    // An empty path would otherwise pass for no report at all, because the import makes one only
    // when this text is not empty.
    if (p.isSet(relatorio) && a.relatorio.isEmpty())
        return usoErrado(QStringLiteral("falta o valor de --relatorio"));
    return {a, Concluida};
}

}  // namespace qvx::lote
