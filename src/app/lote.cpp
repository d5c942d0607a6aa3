// importador-lote: the import run without a window, for scripts and for checking a file first.
// This file holds the run and its exit status; the arguments and the report have files of their
// own.
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <new>

#include "comum/erro.h"
#include "comum/plataforma.h"
#include "importacao/importacao.h"
#include "importacao/instalacao.h"
#include "lote_argumentos.h"
#include "lote_relatorio.h"
#include "lote_saida.h"

using namespace qvx;
using namespace qvx::lote;

namespace {

// A progress line on standard error while a run goes, only when it is a terminal: nothing of it
// reaches a pipe or a file. Its counts have their thousands grouped, for a person's eye.
class Progresso final {
  public:
    Progresso() : m_ativo(plataforma::ehTerminal(stderr)) { m_relogio.start(); }
    void mostra(qint64 lidas, const ResumoImportacao& r) {
        if (!m_ativo || (m_mostrado.isValid() && !m_mostrado.hasExpired(250))) return;
        m_mostrado.start();
        const double segundos = std::max(0.001, double(m_relogio.elapsed()) / 1000.0);
        const QString linha =
            QStringLiteral("\r%1 linhas lidas, %2 importadas, %3 recusadas (%4 linhas/s)\x1b[K")
                .arg(comMilhares(lidas), comMilhares(r.Corretos), comMilhares(r.Erros),
                     comMilhares(qint64(double(lidas) / segundos)));
        plataforma::escreveTexto(stderr, linha);
        m_escreveu = true;
    }
    void apaga() {
        if (!m_escreveu) return;
        plataforma::escreveTexto(stderr, QStringLiteral("\r\x1b[K"));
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

// After a not-found notice, on the next line: where the file was looked for, so that a mistyped
// path or a script run from another folder shows at once.
void escreveProcurado(const QString& procurado) {
    if (!procurado.isEmpty())
        escreve(stderr,
                QStringLiteral("Procurado em: %1").arg(QDir::toNativeSeparators(procurado)));
}

// The companies, or one company's parameter sets and schedules, one entry a line.
int lista(const Argumentos& a, const QString& pasta) {
    InstalacaoAberta instalacao = abreInstalacao(pasta, a.banco, true);
    if (!instalacao.aviso.isEmpty()) {
        escreve(stderr, instalacao.aviso);
        escreveProcurado(instalacao.procurado);
        return AvisoEncerrou;
    }
    auto semQuebra = [](QString s) { return s.replace(u'\r', u' ').replace(u'\n', u' '); };
    if (a.empresas) {
        for (const QString& e : instalacao.empresas) escreve(stdout, semQuebra(e));
    } else {
        const auto empresa = entradaComCodigo(instalacao.empresas, a.codigoListas,
                                              QString::fromUtf16(kSeparadorEmpresa));
        if (!empresa) {
            escreve(stderr, avisoEmpresaNaoCadastrada(a.codigoListas));
            return AvisoEncerrou;
        }
        // Each list under its name; the blank entry that heads a list in the window is no choice,
        // and is left out.
        const ParametrosEscalas listas = listasDaEmpresa(instalacao.banco, *empresa);
        auto mostra = [&](const char* titulo, const ListaOpcoes& lista) {
            escreve(stdout, QString::fromUtf8(titulo));
            for (const QString& e : lista.entradas)
                if (!entradaVazia(e)) escreve(stdout, semQuebra(e));
        };
        mostra("Parâmetros:", listas.parametros);
        escreve(stdout, QString());
        mostra("Escalas:", listas.escalas);
    }
    return saidaFalhou() ? ErroExecucao : Concluida;
}

// One import. Its checks, their order and their notices are the run's own, as in the window; the
// codes of the options are found in the lists by the run too.
int importa(const Argumentos& a, const QString& pasta) {
    std::unique_ptr<Relatorio> relatorio;
    OpcoesImportacao opcoes;
    opcoes.caminhoBanco = a.banco;
    opcoes.simular = a.simular;
    // A request to stop from outside ends the run after the batch in progress is stored; a
    // second one ends the program at once: what was committed before stays committed.
    opcoes.pedidoParada = [] { return plataforma::pedidoDeParada(); };
    opcoes.textoDoErro = textoDoErro;
    Progresso progresso;
    opcoes.aoConfirmarLote = [&](const Andamento& a) { progresso.mostra(a.linhas, a.resumo); };
    if (!a.relatorio.isEmpty()) {
        // Checked and made once the run's own checks passed, before any line is read.
        opcoes.antesDeLer = [&](const QString& arquivo, const QString& banco) {
            QString motivo = Relatorio::recusa(a.relatorio, a.substituirRelatorio, banco, arquivo);
            if (motivo.isEmpty())
                relatorio = std::make_unique<Relatorio>(a.relatorio, a.substituirRelatorio);
            return motivo;
        };
        opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao& r) {
            relatorio->linha(n, m, r);
        };
    }
    PedidoImportacao pedido;
    pedido.caminho = a.arquivo;
    pedido.padrao = {a.empresa,      a.parametro,     a.escala,
                     a.intervaloPre, a.intervaloFlex, a.folgaFeriados};
    pedido.porCodigo = true;
    OperadorLote operador(progresso);
    const auto r = ImportaArquivo(pedido, pasta, QDate::currentDate(), operador, opcoes);
    progresso.apaga();
    if (r.desfecho == ResultadoImportacao::Desfecho::Recusada) escreveProcurado(r.procurado);
    // What "Erros" counts, reason by reason: a run of a file imported before says it is all already
    // registered, where a file with faults says which. Told after a stop or an error too: the
    // counts are those of the batches stored.
    for (const QString& linha : contagensPorMotivo(r.recusadas)) escreve(stderr, linha);
    // A file in other than the layout's own encoding is named: its lines were read as characters.
    // One whose lines came in both is told so, with how many of each, once: a file put together
    // from several sources is worth a look at its sources.
    if (const Leituras& l = r.leituras; l.utf8 > 0 && l.windows1252 > 0)
        escreve(stderr, QStringLiteral("O arquivo de importação mistura codificações: %1 como "
                                       "UTF-8 e %2 como Windows-1252.")
                            .arg(l.utf8 == 1 ? QStringLiteral("1 linha lida")
                                             : QStringLiteral("%1 linhas lidas").arg(l.utf8))
                            .arg(l.windows1252));
    else if (r.codificacao && *r.codificacao != Codificacao::Windows1252)
        escreve(stderr, QStringLiteral("O arquivo de importação foi lido como %1.")
                            .arg(nomeDaCodificacao(*r.codificacao)));
    // A dry run reads and counts as an import does, and its counts look like one's: its end says
    // so, where a script's log keeps it.
    if (a.simular && r.desfecho != ResultadoImportacao::Desfecho::Recusada)
        escreve(stderr, QStringLiteral("Simulação: nada foi gravado no banco de dados."));
    if (relatorio && r.desfecho != ResultadoImportacao::Desfecho::Recusada) {
        try {
            relatorio->conclui();
        } catch (const Erro& e) {
            escreve(stderr, e.mensagem());
            return ErroExecucao;
        }
    }
    if (saidaFalhou()) {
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

int executa(const Argumentos& a, const QString& pasta) {
    return a.importa ? importa(a, pasta) : lista(a, pasta);
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Leitura leitura = leArgumentos(app.arguments());
    if (!leitura.argumentos) return leitura.saida;
    plataforma::instalaPedidoDeParada();
    try {
        const int saida = executa(*leitura.argumentos, QCoreApplication::applicationDirPath());
        if (saidaFalhou() && saida == Concluida) {
            escreve(stderr, QStringLiteral("Falha ao escrever na saída padrão."));
            return ErroExecucao;
        }
        return saida;
    } catch (const Erro& e) {
        escreve(stderr, textoDoErro(e));
        return ErroExecucao;
    } catch (const std::bad_alloc&) {
        escreve(stderr, QString::fromUtf8(kAvisoSemMemoria));
        return ErroExecucao;
    }
}
