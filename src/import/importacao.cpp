#include "import/importacao.h"

#include <QFile>
#include <QHash>
#include <QSet>

#include "comum/erro.h"
#include "database/engine.h"
#include "database/locator.h"
#include "import/text.h"

namespace qvx {

namespace {

const QString kTabelaFuncionarios = QStringLiteral("Cad_Funcionarios");

bool listaVazia(const QString& entrada) { return entrada.isEmpty() || entrada == u" "; }

QString contagens(const ResumoImportacao& r) {
    return QStringLiteral("Erros: %1\rCorretos: %2").arg(r.Erros).arg(r.Corretos);
}

// The duplicate searches of one run. In a dry run the rows "added" live only here, so that a line
// repeated inside the file still counts as a duplicate of the first.
class Duplicados final {
public:
    explicit Duplicados(TabelaEdicao& tabela) : m_tabela(tabela) {}

    bool existe(const Criterio& c) {
        const auto anotados = m_anotados.constFind(c.coluna);
        if (anotados != m_anotados.cend() && anotados->contains(c.valor)) return true;
        return m_tabela.existe(c.coluna, c.valor);
    }

    // A value a row would have held, had the run stored it.
    void anota(const Criterio& c) { m_anotados[c.coluna].insert(c.valor); }

private:
    TabelaEdicao& m_tabela;
    QHash<QString, QSet<QString>> m_anotados;
};

}  // namespace

QString TextoFinal(const ResumoImportacao& r) {
    return QStringLiteral("Fim do Processo\r") + contagens(r);
}

ResultadoImportacao ImportaArquivo(const PedidoImportacao& pedido, const QString& pastaExecutavel,
                                   const QDate& hoje, Operador& operador,
                                   const OpcoesImportacao& opcoes,
                                   std::unique_ptr<Banco>* bancoAberto) {
    using D = ResultadoImportacao::Desfecho;
    const QString atencao = QString::fromUtf8(kTituloAtencao);
    ResultadoImportacao resultado;
    ResumoImportacao& resumo = resultado.resumo;
    auto recusa = [&](const QString& texto, std::optional<Foco> foco) {
        operador.aviso(texto, atencao);
        if (foco) operador.foco(*foco);
        resultado.desfecho = D::Recusada;
        return resultado;
    };

    std::unique_ptr<Banco> banco;
    std::unique_ptr<TabelaEdicao> tabela;
    // Whatever way the run ends, the database it opened replaces the one the caller held.
    struct Entrega {
        std::unique_ptr<Banco>& banco;
        std::unique_ptr<TabelaEdicao>& tabela;
        std::unique_ptr<Banco>* destino;
        ~Entrega() {
            tabela.reset();
            if (destino && banco) *destino = std::move(banco);
        }
    } entrega{banco, tabela, bancoAberto};
    try {
        QString caminhoBanco;
        if (opcoes.caminhoBanco) {
            caminhoBanco = *opcoes.caminhoBanco;
        } else {
            const Localizacao l = LocalizaBanco(pastaExecutavel);
            if (l.desfecho != Localizacao::Desfecho::Encontrado)
                return recusa(avisoDeLocalizacao(l), std::nullopt);
            caminhoBanco = l.caminhoBanco;
        }
        banco = AbreBanco(caminhoBanco);
        tabela = banco->abreParaEdicao(kTabelaFuncionarios, kColunasFuncionario, kColunasChave,
                                       opcoes.simular);

        if (pedido.caminho.isEmpty())
            return recusa(QStringLiteral("Selecione o arquivo de importação"), Foco::Caminho);
        const auto arquivo = arquivoExistente(pedido.caminho);
        if (!arquivo)
            return recusa(QStringLiteral("Arquivo de importação não encontrado"), Foco::Caminho);
        const QString obrigatorio = QStringLiteral("Preenchimento Obrigatório");
        if (listaVazia(pedido.padrao.empresa)) return recusa(obrigatorio, Foco::Empresa);
        if (listaVazia(pedido.padrao.parametro)) return recusa(obrigatorio, Foco::Parametro);
        if (listaVazia(pedido.padrao.escala)) return recusa(obrigatorio, Foco::Escala);

        QFile entrada(*arquivo);
        if (!entrada.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
            throw ErroArquivo(QStringLiteral("Não foi possível abrir o arquivo de importação (%1).")
                                  .arg(entrada.errorString()));
        LeitorLinhas leitor(entrada, kTamanhoLinha);
        Duplicados duplicados(*tabela);
        QByteArray linha;
        qint64 numero = 0;
        while (leitor.proxima(linha)) {
            ++numero;
            const RegistroImportacao r = CortaLinha(linha);
            Motivo motivo = MotivoDeRecusa(r);
            Criterio codigo, pis;
            if (motivo == Motivo::Aceito) {
                codigo = ChaveCodigo(r);
                pis = ChavePIS(r);
                if (duplicados.existe(codigo)) {
                    motivo = Motivo::MatriculaJaCadastrada;
                } else if (duplicados.existe(pis) ||
                           (r[PIS] != pis.valor && duplicados.existe({pis.coluna, r[PIS]}))) {
                    // The row keeps the PIS as read, so a short PIS is looked for in both forms.
                    motivo = Motivo::PISJaCadastrado;
                }
            }
            if (motivo != Motivo::Aceito) {
                ++resumo.Erros;
                if (opcoes.aoRecusar) opcoes.aoRecusar(numero, motivo, r);
                continue;
            }
            if (opcoes.simular) {
                duplicados.anota(codigo);
                duplicados.anota({pis.coluna, r[PIS]});
            } else {
                tabela->adiciona(MontaFuncionario(r, pedido.padrao, hoje));
            }
            ++resumo.Corretos;
        }
        entrada.close();
        tabela->grava();
    } catch (const Erro& e) {
        // Keep every row added before the error. What the notice counts as imported is what the
        // table really holds: a row whose batch could not be stored is not counted.
        if (tabela && !opcoes.simular) {
            try {
                tabela->grava();
            } catch (const Erro&) {
            }
            resumo.Corretos = tabela->gravadas();
        }
        tabela.reset();  // no lock may outlive the run while the notice waits for the operator
        operador.aviso(QStringLiteral("A importação foi interrompida por um erro:\r%1\r%2")
                           .arg(e.mensagem(), contagens(resumo)),
                       atencao);
        resultado.desfecho = D::Interrompida;
        return resultado;
    }
    operador.aviso(TextoFinal(resumo), QString::fromUtf8(kTituloFim));
    return resultado;
}

}  // namespace qvx
