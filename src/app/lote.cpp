// importador-lote: the import run without a window, for scripts and for checking a file first.
#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <new>
#include <memory>

#include "comum/erro.h"
#include "database/empresas.h"
#include "database/listas.h"
#include "database/locator.h"
#include "import/importacao.h"
#include "import/regional.h"

using namespace qvx;

namespace {

enum Saida { Concluida = 0, AvisoEncerrou = 1, UsoErrado = 2, ErroExecucao = 3 };

const char* const kUso =
    "uso:\n"
    "  importador-lote --arquivo ARQ --empresa COD --parametro COD --escala COD\n"
    "                  [--intervalo-pre] [--intervalo-flex] [--sem-folga-feriados]\n"
    "                  [--banco CAMINHO] [--relatorio CAMINHO] [--simular]\n"
    "  importador-lote --empresas [--banco CAMINHO]\n"
    "  importador-lote --listas COD [--banco CAMINHO]\n"
    "\n"
    "Os códigos são os de quatro caracteres que as listas da janela mostram; uma empresa sem\n"
    "parâmetros ou escalas usa 0001. Sem --banco, o banco é o indicado pelo QVX.ini ao lado do\n"
    "programa. --simular confere e conta tudo sem gravar nada. --relatorio grava as linhas não\n"
    "importadas (CSV com ';', UTF-8).\n"
    "Saída: 0 concluída, 1 encerrada por um aviso, 2 uso errado, 3 interrompida por um erro.\n";

void escreve(std::FILE* f, const QString& texto) {
    QString t = texto;
    t.replace(u'\r', u'\n');
    const QByteArray utf8 = t.toUtf8();
    std::fwrite(utf8.constData(), 1, std::size_t(utf8.size()), f);
    std::fputc('\n', f);
    std::fflush(f);
}

class OperadorLote final : public Operador {
public:
    void aviso(const QString& texto, const QString& titulo) override {
        escreve(titulo == QString::fromUtf8(kTituloFim) ? stdout : stderr, texto);
    }
    void foco(Foco) override {}
};

// A field of the report: quoted when it holds the separator, a quote or a line break.
QString campoCsv(const QString& s) {
    if (!s.contains(u';') && !s.contains(u'"') && !s.contains(u'\n') && !s.contains(u'\r')) return s;
    QString q = s;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

struct Argumentos {
    QString arquivo, empresa, parametro, escala, relatorio, listas;
    std::optional<QString> banco;
    bool intervaloPre = false, intervaloFlex = false, folgaFeriados = true, simular = false;
    bool empresas = false;
};

std::optional<Argumentos> leArgumentos(QStringList a) {
    Argumentos r;
    for (qsizetype i = 0; i < a.size(); ++i) {
        const QString& op = a[i];
        auto valor = [&](QString& destino) {
            if (i + 1 >= a.size()) return false;
            destino = a[++i];
            return true;
        };
        QString banco;
        bool ok = true;
        if (op == u"--arquivo") ok = valor(r.arquivo);
        else if (op == u"--empresa") ok = valor(r.empresa);
        else if (op == u"--parametro") ok = valor(r.parametro);
        else if (op == u"--escala") ok = valor(r.escala);
        else if (op == u"--relatorio") ok = valor(r.relatorio);
        else if (op == u"--listas") ok = valor(r.listas);
        else if (op == u"--banco") { ok = valor(banco); r.banco = banco; }
        else if (op == u"--intervalo-pre") r.intervaloPre = true;
        else if (op == u"--intervalo-flex") r.intervaloFlex = true;
        else if (op == u"--sem-folga-feriados") r.folgaFeriados = false;
        else if (op == u"--simular") r.simular = true;
        else if (op == u"--empresas") r.empresas = true;
        else ok = false;
        if (!ok) return std::nullopt;
    }
    const bool importa = !r.arquivo.isEmpty() || !r.empresa.isEmpty() || !r.parametro.isEmpty() ||
                         !r.escala.isEmpty();
    const int modos = int(importa) + int(r.empresas) + int(!r.listas.isEmpty());
    if (modos != 1) return std::nullopt;
    if (importa && (r.arquivo.isEmpty() || r.empresa.isEmpty() || r.parametro.isEmpty() ||
                    r.escala.isEmpty()))
        return std::nullopt;
    return r;
}

// The database as the window finds it, or the one named by --banco. Reports a failure itself.
std::unique_ptr<Banco> abre(const Argumentos& a, const QString& pasta, int& saida) {
    QString caminho;
    if (a.banco) {
        caminho = *a.banco;
    } else {
        const Localizacao l = LocalizaBanco(pasta);
        if (l.desfecho != Localizacao::Desfecho::Encontrado) {
            escreve(stderr, avisoDeLocalizacao(l));
            saida = AvisoEncerrou;
            return nullptr;
        }
        caminho = l.caminhoBanco;
    }
    return AbreBanco(caminho);
}

std::optional<QString> entradaComCodigo(const QStringList& entradas, const QString& codigo) {
    for (const QString& e : entradas)
        if (e != u" " && codigoDoItem(e) == codigo) return e;
    return std::nullopt;
}

// A termination signal asks the run to stop after the batch in progress is stored. A second one
// ends the program at once: what was committed before stays committed.
volatile std::sig_atomic_t g_sinal = 0;

extern "C" void aoReceberSinal(int sinal) {
    g_sinal = sinal;
}

QString nomeDoSinal(int sinal) {
    switch (sinal) {
        case SIGTERM: return QStringLiteral("SIGTERM");
        case SIGINT: return QStringLiteral("SIGINT");
        case SIGHUP: return QStringLiteral("SIGHUP");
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

int executa(const Argumentos& a, const QString& pasta) {
    int saida = Concluida;
    auto banco = abre(a, pasta, saida);
    if (!banco) return saida;
    const auto empresas = CarregaEmpresas(*banco);
    if (!empresas) {
        escreve(stderr, QString::fromUtf8(kAvisoSemEmpresa));
        return AvisoEncerrou;
    }
    if (a.empresas) {
        for (const QString& e : *empresas) escreve(stdout, e);
        return Concluida;
    }
    const QString codigoEmpresa = a.listas.isEmpty() ? a.empresa : a.listas;
    const auto empresa = entradaComCodigo(*empresas, codigoEmpresa);
    if (!empresa) {
        escreve(stderr, QStringLiteral("Empresa %1 não cadastrada.").arg(codigoEmpresa));
        return AvisoEncerrou;
    }
    const ParametrosEscalas listas = CarregaParametrosEscalas(*banco, *empresa);
    if (!a.listas.isEmpty()) {
        for (const QString& e : listas.parametros.entradas) escreve(stdout, e);
        escreve(stdout, QString());
        for (const QString& e : listas.escalas.entradas) escreve(stdout, e);
        return Concluida;
    }
    const auto parametro = entradaComCodigo(listas.parametros.entradas, a.parametro);
    if (!parametro) {
        escreve(stderr, QStringLiteral("Parâmetro %1 não cadastrado para a empresa %2.").arg(a.parametro, codigoEmpresa));
        return AvisoEncerrou;
    }
    const auto escala = entradaComCodigo(listas.escalas.entradas, a.escala);
    if (!escala) {
        escreve(stderr, QStringLiteral("Escala %1 não cadastrada para a empresa %2.").arg(a.escala, codigoEmpresa));
        return AvisoEncerrou;
    }
    banco.reset();  // the run opens the database again, as the window's does

    std::unique_ptr<QFile> relatorio;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = a.banco;
    opcoes.simular = a.simular;
    opcoes.pedidoParada = [] {
        const int sinal = g_sinal;
        return sinal ? QStringLiteral("Interrompida pelo sinal %1").arg(nomeDoSinal(sinal)) : QString();
    };
    if (!a.relatorio.isEmpty()) {
        relatorio = std::make_unique<QFile>(a.relatorio);
        if (!relatorio->open(QIODevice::WriteOnly | QIODevice::Truncate))
            throw ErroArquivo(QStringLiteral("Não foi possível criar o relatório %1 (%2).")
                                  .arg(a.relatorio, relatorio->errorString()));
        relatorio->write("Linha;Motivo;Matricula;Nome;PIS\n");
        opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao& r) {
            const QString linha = QStringList{QString::number(n), TextoDoMotivo(m), campoCsv(r[Matricula]),
                                              campoCsv(r[Nome]), campoCsv(r[PIS])}.join(u';');
            if (relatorio->write(linha.toUtf8() + '\n') < 0)
                throw ErroArquivo(QStringLiteral("Falha ao gravar o relatório (%1).").arg(relatorio->errorString()));
        };
    }
    PedidoImportacao pedido;
    pedido.caminho = a.arquivo;
    pedido.padrao = {*empresa, *parametro, *escala, a.intervaloPre, a.intervaloFlex, a.folgaFeriados};
    OperadorLote operador;
    const auto r = ImportaArquivo(pedido, pasta, QDate::currentDate(), operador, opcoes);
    if (relatorio && !relatorio->flush()) {
        escreve(stderr, QStringLiteral("Falha ao gravar o relatório (%1).").arg(relatorio->errorString()));
        return ErroExecucao;
    }
    switch (r.desfecho) {
        case ResultadoImportacao::Desfecho::Concluida: return Concluida;
        case ResultadoImportacao::Desfecho::Recusada: return AvisoEncerrou;
        case ResultadoImportacao::Desfecho::Interrompida: return ErroExecucao;
    }
    return ErroExecucao;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const auto args = leArgumentos(app.arguments().mid(1));
    if (!args) {
        std::fputs(kUso, stderr);
        return UsoErrado;
    }
    instalaSinais();
    try {
        return executa(*args, QCoreApplication::applicationDirPath());
    } catch (const Erro& e) {
        escreve(stderr, e.mensagem());
        return ErroExecucao;
    } catch (const std::bad_alloc&) {
        escreve(stderr, QStringLiteral("Memória insuficiente."));
        return ErroExecucao;
    }
}
