/*
 * Turns the program's argument list into an Argumentos value for the caller to run, or into just
 * an exit status once help, the version or a usage error has been written. leArgumentos parses
 * first, then answers help and version, then checks that exactly one mode was chosen with the
 * options it needs, and only then copies the values. Every refusal goes through usoErrado, which
 * writes to standard error and returns no arguments. The database is settled last, since it may
 * come from the option, from QVX_BANCO or from a line of standard input that can be read only
 * once.
 */
#include "lote_argumentos.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QStringDecoder>
#include <cstdio>

#include "importacao/instalacao.h"

namespace qvx::lote {

namespace {

// The option names repeat those declared in leArgumentos, and exit codes 0 to 3 repeat the values
// of Saida. Nothing ties them together, so a change there has to be made here by hand too.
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
    "                           senha fica em ~/.pgpass ou em PGPASSWORD) ou uma\n"
    "                           cadeia de conexão ODBC (DSN=quorvix, ou DRIVER=...;SERVER=...;\n"
    "                           a senha fica no ~/.odbc.ini); sem esta opção, o da variável\n"
    "                           QVX_BANCO e, sem ela, o indicado pelo QVX.ini ao lado do programa\n"
    "  --banco -                lê o banco de dados (o endereço, a cadeia de conexão) da\n"
    "                           primeira linha da entrada padrão (por exemplo de um arquivo\n"
    "                           só do usuário: --banco - < conexao)\n"
    "  --relatorio CAMINHO      grava as linhas não importadas (CSV com ';', UTF-8 com BOM e\n"
    "                           linhas terminadas em CR LF, como uma planilha o abre), criado\n"
    "                           só para o usuário; um campo que começa com = + - @ ganha um '\n"
    "                           na frente\n"
    "  --substituir-relatorio   substitui o relatório, se ele já existir\n"
    "  --simular                confere e conta tudo sem gravar nada, e diz no fim que nada\n"
    "                           foi gravado\n"
    "  --empresas               lista as empresas\n"
    "  --listas COD             lista os parâmetros e as escalas da empresa\n"
    "  --help                   mostra esta ajuda\n"
    "  --version                mostra a versão\n"
    "\n"
    "Uma senha escrita em --banco fica à vista de todos os usuários da máquina (no ps): dê uma\n"
    "conexão com senha pela variável QVX_BANCO ou por --banco -.\n"
    "\n"
    "No fim de uma importação, a saída de erro diz quantas linhas cada motivo recusou (\"500 já\n"
    "cadastrados (matrícula)\", \"3 linhas inválidas: PIS não numérico\"), também depois de uma\n"
    "parada ou de um erro.\n"
    "\n"
    "Saída (o código com que o programa termina):\n"
    "  0  concluída: o arquivo foi lido até o fim (as linhas recusadas estão em \"Erros\"), ou a\n"
    "     lista foi mostrada\n"
    "  1  encerrada por um aviso antes de ler o arquivo (arquivo ou banco de dados não\n"
    "     encontrado, código não cadastrado, relatório recusado): nada foi gravado\n"
    "  2  uso errado (uma opção desconhecida, um valor que falta): nada foi feito\n"
    "  3  interrompida por um erro (do banco de dados, de um arquivo, da saída padrão), ou parada\n"
    "     por Ctrl+C ou por um sinal (SIGTERM, SIGHUP) depois do lote em andamento: o que foi\n"
    "     gravado antes continua gravado, e importar o mesmo arquivo de novo grava só o que falta\n"
    "Um segundo Ctrl+C encerra o programa na hora, sem esperar o lote (no Linux, a saída é 130).\n";

// Said once when --banco carries a password: the command line is not the place for one.
const char* const kSenhaNaLinhaDeComando =
    "A senha dada em --banco fica à vista de todos os usuários desta máquina (no ps). Para "
    "evitá-lo, dê a conexão pela variável QVX_BANCO ou pela entrada padrão (--banco -), ou deixe a "
    "senha no ~/.pgpass (PostgreSQL) ou no DSN do ~/.odbc.ini (ODBC).";

// Returns a Leitura so that a check in leArgumentos can report and leave in one statement.
Leitura usoErrado(const QString& motivo) {
    escreve(stderr,
            QStringLiteral("importador-lote: %1\nUse --help para ver as opções.").arg(motivo));
    return {std::nullopt, UsoErrado};
}

// The first line of standard input, without its line end: a connection that no command line
// shows. UTF-8 where it is, the system's own 8-bit text otherwise.
std::optional<QString> primeiraLinhaDaEntrada() {
    // Gathered as bytes, because the encoding can be judged only once the whole line is there.
    QByteArray linha;
    // `c` is an int so that EOF stays distinct from a byte 0xFF. A last line without a line break
    // is accepted, and whatever follows the first line is left unread.
    for (int c; (c = std::fgetc(stdin)) != EOF && c != '\n';) linha += char(c);
    if (linha.endsWith('\r')) linha.chop(1);
    // Trimming serves this test alone: spaces around a connection that is not blank are kept in
    // the result.
    if (linha.trimmed().isEmpty()) return std::nullopt;
    auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder works only when its result is converted to QString, so the type must be spelled
    // out: with `auto`, hasError() below would be asked before anything was decoded. Being
    // stateless, it also counts a sequence cut off at the end of the line as an error.
    const QString texto = utf8.decode(linha);
    return utf8.hasError() ? QString::fromLocal8Bit(linha) : texto;
}

}  // namespace

Leitura leArgumentos(const QStringList& args) {
    QCommandLineParser p;
    // Makes `-banco` mean `--banco`; by default the parser would read it as the bundled short
    // options b, a, n, c and o.
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // An option declared with a value name ("ARQ", "COD", "CAMINHO") takes a value; the others are
    // plain flags.
    const QCommandLineOption arquivo("arquivo", {}, "ARQ"), empresa("empresa", {}, "COD"),
        parametro("parametro", {}, "COD"), escala("escala", {}, "COD"),
        banco("banco", {}, "CAMINHO"), relatorio("relatorio", {}, "CAMINHO"),
        listas("listas", {}, "COD"), intervaloPre("intervalo-pre"), intervaloFlex("intervalo-flex"),
        semFolga("sem-folga-feriados"), simular("simular"), substituir("substituir-relatorio"),
        empresas("empresas"), ajuda(QStringList{"help", "h"}), versao("version");
    p.addOptions({arquivo, empresa, parametro, escala, banco, relatorio, listas, intervaloPre,
                  intervaloFlex, semFolga, simular, substituir, empresas, ajuda, versao});
    // parse() only reports failure, where process() would print its own message and end the
    // program. It comes before help, so an unknown option next to --help is still a usage error.
    if (!p.parse(args)) {
        if (!p.unknownOptionNames().isEmpty()) {
            const QString nome = p.unknownOptionNames().first();
            return usoErrado(QStringLiteral("opção desconhecida: %1%2")
                                 .arg(nome.size() == 1 ? "-" : "--", nome));
        }
        // The parser's only other complaint is a value missing after an option; it names it in
        // quotes.
        const auto m = QRegularExpression(QStringLiteral("'([^']*)'")).match(p.errorText());
        return usoErrado(m.hasMatch() ? QStringLiteral("falta o valor de %1").arg(m.captured(1))
                                      : QStringLiteral("argumentos inválidos"));
    }
    if (p.isSet(ajuda)) {
        // Written directly, so saidaFalhou() knows nothing of this write. The flush and ferror
        // below stand in for it: buffered output may fail only when flushed.
        std::fputs(kAjuda, stdout);
        return {std::nullopt,
                std::fflush(stdout) == 0 && !std::ferror(stdout) ? Concluida : ErroExecucao};
    }
    if (p.isSet(versao)) {
        escreve(stdout, QStringLiteral("importador-lote %1").arg(QStringLiteral(QVX_VERSAO)));
        // escreve records a failed write to stdout, so this must be asked after it.
        return {std::nullopt, saidaFalhou() ? ErroExecucao : Concluida};
    }
    if (!p.positionalArguments().isEmpty())
        return usoErrado(
            QStringLiteral("argumento inesperado: %1").arg(p.positionalArguments().first()));

    Argumentos a;
    // Any one of the four selects an import, so `--empresa 1` alone is told that --arquivo is
    // missing, not that no mode was chosen.
    a.importa = p.isSet(arquivo) || p.isSet(empresa) || p.isSet(parametro) || p.isSet(escala);
    a.empresas = p.isSet(empresas);
    a.listas = p.isSet(listas);
    // The sum is 0 when no mode is given and 2 or 3 when modes are mixed, as in `--empresas
    // --listas 1`.
    if (int(a.importa) + int(a.empresas) + int(a.listas) != 1)
        return usoErrado(
            QStringLiteral("escolha uma importação (--arquivo ...), --empresas ou --listas"));
    if (a.importa)
        for (const auto* o : {&arquivo, &empresa, &parametro, &escala})
            if (!p.isSet(*o))
                return usoErrado(QStringLiteral("falta a opção --%1").arg(o->names().first()));
    // --banco is absent from this list because it applies to all three modes.
    if (!a.importa)
        for (const auto* o :
             {&relatorio, &substituir, &simular, &intervaloPre, &intervaloFlex, &semFolga})
            if (p.isSet(*o))
                return usoErrado(
                    QStringLiteral("a opção --%1 só vale numa importação").arg(o->names().first()));
    if (p.isSet(substituir) && !p.isSet(relatorio))
        return usoErrado(QStringLiteral("--substituir-relatorio sem --relatorio"));
    // value() gives an empty string for an option not given, so the fields of the other modes stay
    // empty.
    a.arquivo = p.value(arquivo);
    a.empresa = p.value(empresa);
    a.parametro = p.value(parametro);
    a.escala = p.value(escala);
    a.relatorio = p.value(relatorio);
    a.codigoListas = p.value(listas);
    // The option wins over the variable, even with an empty value, while an empty QVX_BANCO counts
    // as unset. With neither, `banco` stays nullopt.
    if (p.isSet(banco))
        a.banco = p.value(banco);
    else if (const QString doAmbiente = qEnvironmentVariable("QVX_BANCO"); !doAmbiente.isEmpty())
        a.banco = doAmbiente;
    a.intervaloPre = p.isSet(intervaloPre);
    a.intervaloFlex = p.isSet(intervaloFlex);
    // Inverted: the option turns off a default that is on.
    a.folgaFeriados = !p.isSet(semFolga);
    a.simular = p.isSet(simular);
    a.substituirRelatorio = p.isSet(substituir);
    // Catches `--relatorio=`, which the parser accepts as set with an empty value.
    if (p.isSet(relatorio) && a.relatorio.isEmpty())
        return usoErrado(QStringLiteral("falta o valor de --relatorio"));
    // Read last, once every other argument is known to be right: a usage error never waits on
    // standard input.
    if (p.isSet(banco) && a.banco == u"-") {
        // Replaces the "-" itself, or leaves nullopt when the line is blank or absent.
        a.banco = primeiraLinhaDaEntrada();
        if (!a.banco)
            return usoErrado(QStringLiteral("--banco - sem o banco de dados na entrada padrão"));
    } else if (p.isSet(banco) && conexaoComSenha(*a.banco)) {
        // Only a warning: the run goes on. A connection from QVX_BANCO or standard input never
        // gets here.
        escreve(stderr, QString::fromUtf8(kSenhaNaLinhaDeComando));
    }
    return {a, Concluida};
}

}  // namespace qvx::lote
