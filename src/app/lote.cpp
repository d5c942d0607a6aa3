// importador-lote: the import run without a window, for scripts and for checking a file first.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "banco/empresas.h"
#include "banco/listas.h"
#include "banco/locator.h"
#include "comum/entradas.h"
#include "comum/erro.h"
#include "importacao/importacao.h"
#include "importacao/instalacao.h"
#include "registro/regional.h"

using namespace qvx;

namespace {

enum Saida { Concluida = 0, AvisoEncerrou = 1, UsoErrado = 2, ErroExecucao = 3 };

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
    "  --arquivo ARQ            o arquivo de importação (texto de largura fixa, Windows-1252)\n"
    "  --empresa COD            o código da empresa, como a lista de empresas o mostra\n"
    "  --parametro COD          o código do parâmetro da empresa (0001 quando ela não tem nenhum)\n"
    "  --escala COD             o código da escala da empresa (0001 quando ela não tem nenhuma)\n"
    "  --intervalo-pre          marca o intervalo pré-assinalado\n"
    "  --intervalo-flex         marca o intervalo flexível\n"
    "  --sem-folga-feriados     não marca a folga nos feriados (marcada por padrão)\n"
    "  --banco CAMINHO          o arquivo do banco de dados, ou o endereço de um servidor\n"
    "                           PostgreSQL (postgresql://usuario@servidor/banco; a senha\n"
    "                           fica em ~/.pgpass); sem esta opção, o indicado pelo QVX.ini\n"
    "                           ao lado do programa\n"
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

// Whether a write to standard output failed: the tallies did not reach whoever reads them.
bool g_falhaSaida = false;

void escreve(std::FILE* f, const QString& texto) {
    QString t = texto;
    t.replace(u'\r', u'\n');
    const QByteArray utf8 = t.toUtf8() + '\n';
    const bool ok =
        std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), f) == std::size_t(utf8.size()) &&
        std::fflush(f) == 0;
    if (!ok && f == stdout) g_falhaSaida = true;
}

// A progress line on standard error while a run goes, only when it is a terminal: nothing of it
// reaches a pipe or a file.
class Progresso final {
  public:
    Progresso() : m_ativo(isatty(STDERR_FILENO) == 1) { m_relogio.start(); }
    void mostra(qint64 lidas, const ResumoImportacao& r) {
        if (!m_ativo || (m_mostrado.isValid() && !m_mostrado.hasExpired(250))) return;
        m_mostrado.start();
        const double segundos = std::max(0.001, double(m_relogio.elapsed()) / 1000.0);
        const QString linha =
            QStringLiteral("\r%1 linhas lidas, %2 importadas, %3 recusadas (%4 linhas/s)\x1b[K")
                .arg(lidas)
                .arg(r.Corretos)
                .arg(r.Erros)
                .arg(qint64(double(lidas) / segundos));
        const QByteArray utf8 = linha.toUtf8();
        std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), stderr);
        std::fflush(stderr);
        m_escreveu = true;
    }
    void apaga() {
        if (!m_escreveu) return;
        std::fputs("\r\x1b[K", stderr);
        std::fflush(stderr);
        m_escreveu = false;
    }

  private:
    bool m_ativo;
    bool m_escreveu = false;
    QElapsedTimer m_relogio, m_mostrado;
};

class OperadorLote final : public Operador {
  public:
    explicit OperadorLote(Progresso& progresso) : m_progresso(progresso) {}
    void aviso(const QString& texto, const QString& titulo) override {
        m_progresso.apaga();
        escreve(titulo == QString::fromUtf8(kTituloFim) ? stdout : stderr, texto);
    }
    void foco(Foco) override {}

  private:
    Progresso& m_progresso;
};

// A field of the report: quoted when it holds the separator, a quote or a line break; a leading
// character that a spreadsheet would take for a formula gets a ' in front, so it stays text.
QString campoCsv(const QString& s) {
    QString q = s;
    if (!q.isEmpty() && (q[0] == u'=' || q[0] == u'+' || q[0] == u'-' || q[0] == u'@' ||
                         q[0] == u'\t' || q[0] == u'\r'))
        q.prepend(u'\'');
    if (!q.contains(u';') && !q.contains(u'"') && !q.contains(u'\n') && !q.contains(u'\r'))
        return q;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

struct Argumentos {
    bool importa = false, empresas = false, listas = false;
    QString arquivo, empresa, parametro, escala, relatorio, codigoListas;
    std::optional<QString> banco;
    bool intervaloPre = false, intervaloFlex = false, folgaFeriados = true, simular = false;
    bool substituirRelatorio = false;
};

struct Leitura {
    std::optional<Argumentos> argumentos;
    int saida = Concluida;  // when there are no arguments to run: help, version or a usage error
};

Leitura usoErrado(const QString& motivo) {
    escreve(stderr,
            QStringLiteral("importador-lote: %1\nUse --help para ver as opções.").arg(motivo));
    return {std::nullopt, UsoErrado};
}

// `args` as the program received them, its own name first.
Leitura leArgumentos(const QStringList& args) {
    QCommandLineParser p;
    p.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption arquivo("arquivo", {}, "ARQ"), empresa("empresa", {}, "COD"),
        parametro("parametro", {}, "COD"), escala("escala", {}, "COD"),
        banco("banco", {}, "CAMINHO"), relatorio("relatorio", {}, "CAMINHO"),
        listas("listas", {}, "COD"), intervaloPre("intervalo-pre"), intervaloFlex("intervalo-flex"),
        semFolga("sem-folga-feriados"), simular("simular"), substituir("substituir-relatorio"),
        empresas("empresas"), ajuda(QStringList{"help", "h"}), versao("version");
    p.addOptions({arquivo, empresa, parametro, escala, banco, relatorio, listas, intervaloPre,
                  intervaloFlex, semFolga, simular, substituir, empresas, ajuda, versao});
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
        std::fputs(kAjuda, stdout);
        return {std::nullopt,
                std::fflush(stdout) == 0 && !std::ferror(stdout) ? Concluida : ErroExecucao};
    }
    if (p.isSet(versao)) {
        escreve(stdout, QStringLiteral("importador-lote %1").arg(QStringLiteral(QVX_VERSAO)));
        return {std::nullopt, g_falhaSaida ? ErroExecucao : Concluida};
    }
    if (!p.positionalArguments().isEmpty())
        return usoErrado(
            QStringLiteral("argumento inesperado: %1").arg(p.positionalArguments().first()));

    Argumentos a;
    a.importa = p.isSet(arquivo) || p.isSet(empresa) || p.isSet(parametro) || p.isSet(escala);
    a.empresas = p.isSet(empresas);
    a.listas = p.isSet(listas);
    if (int(a.importa) + int(a.empresas) + int(a.listas) != 1)
        return usoErrado(
            QStringLiteral("escolha uma importação (--arquivo ...), --empresas ou --listas"));
    if (a.importa)
        for (const auto* o : {&arquivo, &empresa, &parametro, &escala})
            if (!p.isSet(*o))
                return usoErrado(QStringLiteral("falta a opção --%1").arg(o->names().first()));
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
    if (p.isSet(banco)) a.banco = p.value(banco);
    a.intervaloPre = p.isSet(intervaloPre);
    a.intervaloFlex = p.isSet(intervaloFlex);
    a.folgaFeriados = !p.isSet(semFolga);
    a.simular = p.isSet(simular);
    a.substituirRelatorio = p.isSet(substituir);
    if (p.isSet(relatorio) && a.relatorio.isEmpty())
        return usoErrado(QStringLiteral("falta o valor de --relatorio"));
    return {a, Concluida};
}

// A termination signal asks the run to stop after the batch in progress is stored. The handler is
// reset by the first signal, so a second one ends the program at once: what was committed before
// stays committed.
volatile std::sig_atomic_t g_sinal = 0;

extern "C" void aoReceberSinal(int sinal) { g_sinal = sinal; }

QString nomeDoSinal(int sinal) {
    switch (sinal) {
        case SIGTERM:
            return QStringLiteral("SIGTERM");
        case SIGINT:
            return QStringLiteral("SIGINT");
        case SIGHUP:
            return QStringLiteral("SIGHUP");
    }
    return QString::number(sinal);
}

void instalaSinais() {
    struct sigaction acao {};
    acao.sa_handler = aoReceberSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART | SA_RESETHAND;
    for (int sinal : {SIGTERM, SIGINT, SIGHUP}) sigaction(sinal, &acao, nullptr);
}

// The entry of a list whose code is `codigo`: the text in front of the list's separator, so a
// code shorter than four characters can be chosen too; failing that, the entry's first four
// characters, as the run itself cuts them.
std::optional<QString> entradaComCodigo(const QStringList& entradas, const QString& codigo,
                                        const QString& separador) {
    for (const QString& e : entradas)
        if (e.startsWith(codigo + separador)) return e;
    for (const QString& e : entradas)
        if (!entradaVazia(e) && codigoDoItem(e) == codigo) return e;
    return std::nullopt;
}

// The identity of an existing file (device and inode): two paths name the same file exactly
// when these agree, whatever links or spellings lie between them.
std::optional<std::pair<dev_t, ino_t>> identidade(const QString& caminho, bool segueLink = true) {
    struct stat st {};
    const QByteArray nativo = QFile::encodeName(caminho);
    if ((segueLink ? ::stat(nativo.constData(), &st) : ::lstat(nativo.constData(), &st)) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// The path with its folder resolved (links, "..", letter case as stored): the form in which two
// names of a file that does not exist yet can be compared.
QString caminhoResolvido(const QString& caminho) {
    const QFileInfo fi(caminho);
    const QString pasta = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (pasta.isEmpty() ? fi.absolutePath() : pasta) + u'/' + fi.fileName();
}

// The report of the lines not imported. It is written to a new file of the same folder, readable
// by its owner only, and put in place at the end, so that a run stopped midway leaves no half
// report and a path that names another file never touches it.
class Relatorio final {
  public:
    ~Relatorio() {
        if (m_fd >= 0) ::close(m_fd);
        if (!m_temporario.isEmpty()) ::unlink(QFile::encodeName(m_temporario).constData());
    }

    // A reason to refuse the path, or empty when the report may be made there.
    static QString recusa(const QString& caminho, bool substitui, const QString& banco,
                          const QString& arquivo) {
        const QString nome = QFileInfo(caminho).fileName();
        const QString resolvido = caminhoResolvido(caminho);
        const QString bancoResolvido = caminhoResolvido(banco);
        const auto alvo = identidade(caminho);
        // The journal and WAL files may not exist yet: those are compared by name.
        bool ehDoBanco = alvo && alvo == identidade(banco);
        for (const char* sufixo : {"", "-journal", "-wal", "-shm"})
            ehDoBanco = ehDoBanco || resolvido == bancoResolvido + QLatin1String(sufixo);
        if (ehDoBanco)
            return QStringLiteral(
                       "O relatório não pode ser gravado em %1: é o banco de dados ou um arquivo "
                       "dele.")
                .arg(caminho);
        if (alvo && alvo == identidade(arquivo))
            return QStringLiteral(
                       "O relatório não pode ser gravado em %1: é o arquivo de importação.")
                .arg(caminho);
        if (nome.isEmpty() || QFileInfo(caminho).isDir())
            return QStringLiteral("O relatório não pode ser gravado em %1: é uma pasta.")
                .arg(caminho);
        if (identidade(caminho, false) && !substitui)
            return QStringLiteral(
                       "O relatório %1 já existe. Use --substituir-relatorio para substituí-lo.")
                .arg(caminho);
        if (!QFileInfo(QFileInfo(caminho).absolutePath()).isDir())
            return QStringLiteral("A pasta do relatório %1 não existe.").arg(caminho);
        return {};
    }

    Relatorio(const QString& caminho, bool substitui) : m_caminho(caminho), m_substitui(substitui) {
        const QFileInfo fi(caminho);
        QByteArray modelo = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") +
                                              fi.fileName() + QStringLiteral(".XXXXXX"));
        // mkstemp creates a new file (never an existing one, never through a link), mode 0600.
        m_fd = ::mkstemp(modelo.data());
        if (m_fd < 0)
            throw ErroArquivo(QStringLiteral("Não foi possível criar o relatório %1 (%2).")
                                  .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
        m_temporario = QFile::decodeName(modelo);
        grava("Linha;Motivo;Matricula;Nome;PIS\n");
    }

    void linha(qint64 n, Motivo m, const RegistroImportacao& r) {
        grava(QStringList{QString::number(n), textoDoMotivo(m), campoCsv(r[Matricula]),
                          campoCsv(r[Nome]), campoCsv(r[PIS])}
                  .join(u';')
                  .toUtf8() +
              '\n');
    }

    // Puts the whole report in place. Without leave to replace, a file that appeared at the path
    // meanwhile is kept and the run says so.
    void conclui() {
        if (::fsync(m_fd) != 0) falha();
        ::close(m_fd);
        m_fd = -1;
        const QByteArray de = QFile::encodeName(m_temporario), para = QFile::encodeName(m_caminho);
        int rc = m_substitui ? ::rename(de.constData(), para.constData())
                             : ::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, para.constData(),
                                           RENAME_NOREPLACE);
        if (rc != 0 && !m_substitui && (errno == EINVAL || errno == ENOSYS)) {
            // A file system without the no-replace rename: a hard link is refused just the same
            // when the name is taken.
            rc = ::link(de.constData(), para.constData());
            if (rc == 0) ::unlink(de.constData());
        }
        if (rc != 0) {
            if (errno == EEXIST)
                throw ErroArquivo(
                    QStringLiteral(
                        "O relatório %1 já existe. Use --substituir-relatorio para substituí-lo.")
                        .arg(m_caminho));
            falha();
        }
        m_temporario.clear();
    }

  private:
    void grava(const QByteArray& bytes) {
        qsizetype feito = 0;
        while (feito < bytes.size()) {
            const ssize_t n =
                ::write(m_fd, bytes.constData() + feito, std::size_t(bytes.size() - feito));
            if (n < 0) {
                if (errno == EINTR) continue;
                falha();
            }
            feito += n;
        }
    }
    [[noreturn]] void falha() {
        throw ErroArquivo(QStringLiteral("Falha ao gravar o relatório %1 (%2).")
                              .arg(m_caminho, QString::fromLocal8Bit(std::strerror(errno))));
    }

    QString m_caminho, m_temporario;
    bool m_substitui;
    int m_fd = -1;
};

int executa(const Argumentos& a, const QString& pasta) {
    InstalacaoAberta instalacao = abreInstalacao(pasta, a.banco);
    if (!instalacao.aviso.isEmpty()) {
        escreve(stderr, instalacao.aviso);
        return AvisoEncerrou;
    }
    auto& banco = instalacao.banco;
    const QStringList& empresas = instalacao.empresas;
    const QString& caminhoBanco = instalacao.caminhoBanco;
    auto semQuebra = [](QString s) { return s.replace(u'\r', u' ').replace(u'\n', u' '); };
    if (a.empresas) {
        for (const QString& e : empresas) escreve(stdout, semQuebra(e));
        return g_falhaSaida ? ErroExecucao : Concluida;
    }
    const QString separadorEmpresa = QStringLiteral("  -  "),
                  separadorLista = QStringLiteral(" - ");
    if (a.listas) {
        const auto empresa = entradaComCodigo(empresas, a.codigoListas, separadorEmpresa);
        if (!empresa) {
            escreve(stderr, QStringLiteral("Empresa %1 não cadastrada.").arg(a.codigoListas));
            return AvisoEncerrou;
        }
        const ParametrosEscalas listas = CarregaParametrosEscalas(*banco, *empresa);
        for (const QString& e : listas.parametros.entradas) escreve(stdout, semQuebra(e));
        escreve(stdout, QString());
        for (const QString& e : listas.escalas.entradas) escreve(stdout, semQuebra(e));
        return g_falhaSaida ? ErroExecucao : Concluida;
    }

    // The window's checks, in the window's order, with its texts.
    const QString obrigatorio = QStringLiteral("Preenchimento Obrigatório");
    auto avisa = [](const QString& texto) {
        escreve(stderr, texto);
        return AvisoEncerrou;
    };
    if (a.arquivo.isEmpty()) return avisa(QStringLiteral("Selecione o arquivo de importação"));
    const auto arquivo = arquivoExistente(a.arquivo);
    if (!arquivo) return avisa(QStringLiteral("Arquivo de importação não encontrado"));
    if (entradaVazia(a.empresa) || entradaVazia(a.parametro) || entradaVazia(a.escala))
        return avisa(obrigatorio);
    const auto empresa = entradaComCodigo(empresas, a.empresa, separadorEmpresa);
    if (!empresa) return avisa(QStringLiteral("Empresa %1 não cadastrada.").arg(a.empresa));
    const ParametrosEscalas listas = CarregaParametrosEscalas(*banco, *empresa);
    const auto parametro =
        entradaComCodigo(listas.parametros.entradas, a.parametro, separadorLista);
    if (!parametro)
        return avisa(QStringLiteral("Parâmetro %1 não cadastrado para a empresa %2.")
                         .arg(a.parametro, a.empresa));
    const auto escala = entradaComCodigo(listas.escalas.entradas, a.escala, separadorLista);
    if (!escala)
        return avisa(
            QStringLiteral("Escala %1 não cadastrada para a empresa %2.").arg(a.escala, a.empresa));
    banco.reset();  // the run opens the database again, as the window's does

    std::unique_ptr<Relatorio> relatorio;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = caminhoBanco;
    opcoes.simular = a.simular;
    opcoes.pedidoParada = [] {
        const int sinal = g_sinal;
        return sinal ? QStringLiteral("Interrompida pelo sinal %1").arg(nomeDoSinal(sinal))
                     : QString();
    };
    Progresso progresso;
    opcoes.aoConfirmarLote = [&](qint64 lidas, const ResumoImportacao& r) {
        progresso.mostra(lidas, r);
    };
    if (!a.relatorio.isEmpty()) {
        if (const QString motivo =
                Relatorio::recusa(a.relatorio, a.substituirRelatorio, caminhoBanco, *arquivo);
            !motivo.isEmpty())
            return avisa(motivo);
        relatorio = std::make_unique<Relatorio>(a.relatorio, a.substituirRelatorio);
        opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao& r) {
            relatorio->linha(n, m, r);
        };
    }
    PedidoImportacao pedido;
    pedido.caminho = *arquivo;
    pedido.padrao = {*empresa,       *parametro,      *escala,
                     a.intervaloPre, a.intervaloFlex, a.folgaFeriados};
    OperadorLote operador(progresso);
    const auto r = ImportaArquivo(pedido, pasta, QDate::currentDate(), operador, opcoes);
    progresso.apaga();
    if (relatorio && r.desfecho != ResultadoImportacao::Desfecho::Recusada) {
        try {
            relatorio->conclui();
        } catch (const Erro& e) {
            escreve(stderr, e.mensagem());
            return ErroExecucao;
        }
    }
    if (g_falhaSaida) {
        escreve(stderr, QStringLiteral("Falha ao escrever na saída padrão."));
        return ErroExecucao;
    }
    switch (r.desfecho) {
        case ResultadoImportacao::Desfecho::Concluida:
            return Concluida;
        case ResultadoImportacao::Desfecho::Recusada:
            return AvisoEncerrou;
        case ResultadoImportacao::Desfecho::Interrompida:
            return ErroExecucao;
    }
    return ErroExecucao;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Leitura leitura = leArgumentos(app.arguments());
    if (!leitura.argumentos) return leitura.saida;
    instalaSinais();
    try {
        const int saida = executa(*leitura.argumentos, QCoreApplication::applicationDirPath());
        if (g_falhaSaida && saida == Concluida) {
            escreve(stderr, QStringLiteral("Falha ao escrever na saída padrão."));
            return ErroExecucao;
        }
        return saida;
    } catch (const Erro& e) {
        escreve(stderr, e.mensagem());
        return ErroExecucao;
    } catch (const std::bad_alloc&) {
        escreve(stderr, QString::fromUtf8(kAvisoSemMemoria));
        return ErroExecucao;
    }
}
