#include "importacao/importacao.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <iterator>
#include <new>
#include <string>
#include <vector>

#include "banco/empresas.h"
#include "banco/engine.h"
#include "banco/listas.h"
#include "banco/locator.h"
#include "comum/entradas.h"
#include "comum/erro.h"
#include "comum/text.h"
#include "importacao/instalacao.h"
#include "importacao/lote_incerto.h"

namespace qvx {

namespace {

const QString kTabelaFuncionarios = QStringLiteral("Cad_Funcionarios");

QString contagens(const ResumoImportacao& r) {
    return QStringLiteral("Erros: %1\rCorretos: %2").arg(r.Erros).arg(r.Corretos);
}

// The lines read from the file and waiting for their batch, their bytes packed one after the
// other: a batch costs no allocation per line.
class Fila final {
  public:
    // `fim`: where the line ends in the file; `leitura`: why the way it was read refuses it
    // (Aceito when it does not).
    void poe(qint64 numero, QByteArrayView bytes, qint64 fim, Motivo leitura) {
        m_linhas.push_back({numero, fim, m_bytes.size(), std::size_t(bytes.size()), leitura});
        m_bytes.append(bytes.data(), std::size_t(bytes.size()));
    }
    std::size_t size() const { return m_linhas.size() - m_primeira; }
    bool empty() const { return size() == 0; }
    qint64 numero(std::size_t i) const { return m_linhas[m_primeira + i].numero; }
    qint64 fim(std::size_t i) const { return m_linhas[m_primeira + i].fim; }
    Motivo leitura(std::size_t i) const { return m_linhas[m_primeira + i].leitura; }
    QByteArrayView bytes(std::size_t i) const {
        const Linha& l = m_linhas[m_primeira + i];
        return QByteArrayView(m_bytes.data() + l.inicio, qsizetype(l.tamanho));
    }
    void tiraPrimeira() { ++m_primeira; }
    // Moves the lines still waiting to the front, keeping the room already taken.
    void compacta() {
        if (m_primeira == 0) return;
        const std::size_t deslocamento =
            m_primeira < m_linhas.size() ? m_linhas[m_primeira].inicio : m_bytes.size();
        m_bytes.erase(0, deslocamento);
        m_linhas.erase(m_linhas.begin(), m_linhas.begin() + std::ptrdiff_t(m_primeira));
        for (Linha& l : m_linhas) l.inicio -= deslocamento;
        m_primeira = 0;
    }

  private:
    struct Linha {
        qint64 numero, fim;
        std::size_t inicio, tamanho;
        Motivo leitura;
    };
    std::string m_bytes;
    std::vector<Linha> m_linhas;
    std::size_t m_primeira = 0;
};

// The line loop: batches of lines read with no lock held, each then decided and stored inside one
// write transaction of the table.
class Execucao final {
  public:
    // `incerto`: the lines of the batch whose commit lost its answer, when the run ends so.
    Execucao(TabelaEdicao& tabela, const PedidoImportacao& pedido, const QDate& hoje,
             const OpcoesImportacao& opcoes, ResumoImportacao& resumo,
             std::map<Motivo, qint64>& recusadas, std::vector<LinhaIncerta>& incerto)
        : m_tabela(tabela),
          m_guardaNulo(tabela.guardaCaractereNulo()),
          m_confere(!tabela.contaOQueGuarda()),
          m_corte(pedido.padrao, hoje),
          m_opcoes(opcoes),
          m_resumo(resumo),
          m_recusadas(recusadas),
          m_incerto(incerto) {}

    void executa(LeitorLinhas& leitor, qint64 tamanho) {
        m_andamento.tamanho = tamanho;
        m_linhasDoLote = std::max<qsizetype>(1, m_opcoes.linhasPorLote);
        bool fim = false;
        QByteArray linha;
        qint64 numero = 0;
        for (;;) {
            paraSePedido();
            m_fila.compacta();
            while (!fim && qsizetype(m_fila.size()) < m_linhasDoLote) {
                if (!leitor.proxima(linha)) {
                    fim = true;
                    break;
                }
                // A line read in no encoding that keeps its fields in place, or holding a
                // character the installation's text cannot, would be stored as something else.
                const Motivo leitura = leitor.semLeitura()  ? Motivo::NemUtf8NemWindows1252
                                       : leitor.ambigua()   ? Motivo::CodificacaoIncerta
                                       : leitor.semCodigo() ? Motivo::ForaDoWindows1252
                                                            : Motivo::Aceito;
                m_fila.poe(++numero, linha, leitor.posicao(), leitura);
            }
            if (m_fila.empty()) break;
            if (m_opcoes.aoChegar) m_opcoes.aoChegar(EtapaLote::Lida);
            executaLote();
        }
    }

  private:
    struct Feita {
        qint64 numero;
        Motivo motivo;
        QByteArray bytes;  // for the report, when the line was not imported
    };

    // Whether the row of a line would hold a NUL (a field that is kept as text; a NUL where a
    // number or a date is read makes none). Rare: only a line with a NUL byte is built here.
    bool nuloNaLinha(QByteArrayView linha) {
        if (!linha.first(std::min<qsizetype>(linha.size(), kTamanhoLinha)).contains('\0'))
            return false;
        m_corte.esqueceLinhas();
        m_celulas.clear();
        m_corte.linha(linha, m_celulas);
        return std::any_of(m_celulas.begin(), m_celulas.end(), [](const Celula& c) {
            return c.tipo == Celula::Tipo::Texto && c.texto.find('\0') != std::string_view::npos;
        });
    }

    // The keys of every waiting line, cut before the lock is taken; they point into the queue's
    // bytes, which stay put until the next lines are read.
    void cortaChaves() {
        m_corte.esqueceChaves();
        m_chaves.clear();
        m_primeiraChave = 0;
        for (std::size_t i = 0; i < m_fila.size(); ++i)
            m_chaves.push_back(m_corte.chaves(m_fila.bytes(i)));
    }
    const ChavesUtf8& chavesDa(std::size_t i) const { return m_chaves[m_primeiraChave + i]; }

    void paraSePedido() {
        if (!m_opcoes.pedidoParada) return;
        if (const QString motivo = m_opcoes.pedidoParada(); !motivo.isEmpty())
            throw ErroInterrupcao(motivo);
    }

    // One batch: take the lock, decide the waiting lines in file order and store the new rows
    // until the batch is full or its time is up, then commit. The lines are told only once their
    // batch is stored.
    void executaLote() {
        cortaChaves();
        m_tabela.iniciaLote();
        // The batch's time runs from its first decision: what that search costs is paid once per
        // batch whatever its size (a table without an index read whole, a copy of the keys read
        // again after another program's commit), so counting it would leave a slow search room
        // for ever fewer rows, and the next batch would pay it again for them.
        std::optional<QDeadlineTimer> prazo;
        m_feitasNoLote = 0;
        bool continua = true;
        try {
            while (continua && !m_fila.empty() && m_feitasNoLote < m_linhasDoLote)
                continua = rodada(prazo);
        } catch (...) {
            // What this batch stored before the error stays stored, and is what gets counted.
            try {
                confirma();
            } catch (...) {
                m_tabela.desfazLote();
            }
            throw;
        }
        confirma();
        // A batch whose time ran out decided lines it could not store: the next one takes about
        // as many as this one stored in its time, so deciding is not wasted on a slow disk; it
        // grows back while batches keep within their time.
        const qsizetype maximo = std::max<qsizetype>(1, m_opcoes.linhasPorLote);
        m_linhasDoLote = continua ? std::min(maximo, m_linhasDoLote * 2)
                                  : std::clamp<qsizetype>(m_feitasNoLote,
                                                          std::min<qsizetype>(maximo, 64), maximo);
    }

    // Decides the waiting lines the batch still has room for, then stores the accepted rows in file
    // order. False when the batch's time ran out before every line was done; true when lines remain
    // because the database dropped a row, so that the rest is decided again.
    bool rodada(std::optional<QDeadlineTimer>& prazo) {
        Decisao d = decide();
        if (!prazo) prazo.emplace(m_opcoes.duracaoLoteMs);
        if (m_opcoes.aoChegar) m_opcoes.aoChegar(EtapaLote::Decidida);
        if (m_opcoes.simular) {
            encerraLinhas(d.motivos.size(), d.motivos);
            return true;
        }
        return guarda(std::move(d), *prazo);
    }

    struct Decisao {
        std::vector<Motivo> motivos;       // one per waiting line decided
        std::vector<std::size_t> aceitas;  // the lines to store, in file order
    };

    // The waiting lines the batch has room for (at most as many as the driver weighs in one
    // decision), in file order, against the rows committed before the lock and the lines accepted
    // before them. Equality is the database's: which keys it holds
    // equal comes from it, a statement per key column, never from a rule written here.
    Decisao decide() {
        const std::size_t n = std::min({m_fila.size(), std::size_t(m_linhasDoLote - m_feitasNoLote),
                                        m_tabela.linhasPorDecisao()});
        Decisao d;
        d.motivos.resize(n);
        std::vector<std::string_view> codigos;
        std::vector<std::size_t> comCodigo;
        for (std::size_t i = 0; i < n; ++i) {
            const ChavesUtf8& c = chavesDa(i);
            const Motivo leitura = m_fila.leitura(i);
            d.motivos[i] = leitura != Motivo::Aceito ? leitura : c.motivo;
            if (d.motivos[i] != Motivo::Aceito) continue;
            if (!m_guardaNulo && nuloNaLinha(m_fila.bytes(i))) {
                d.motivos[i] = Motivo::CaractereNulo;
                continue;
            }
            comCodigo.push_back(i);
            codigos.push_back(c.codigo);
        }
        const QString& colunaCodigo = kColunasChave[0];
        const QString& colunaPIS = kColunasChave[1];
        const std::vector<char> codigoExiste = m_tabela.existem(colunaCodigo, codigos);
        // The code is tested first: only lines whose code is new are looked up by their PIS, in
        // both its forms (eleven digits, and as read, which is what a stored row keeps).
        std::vector<std::size_t> novas;  // among comCodigo
        std::vector<std::string_view> pis;
        for (std::size_t k = 0; k < comCodigo.size(); ++k) {
            if (codigoExiste[k]) {
                d.motivos[comCodigo[k]] = Motivo::MatriculaJaCadastrada;
                continue;
            }
            novas.push_back(k);
            const ChavesUtf8& c = chavesDa(comCodigo[k]);
            pis.push_back(c.pisOnze);
            pis.push_back(c.pisLido);
        }
        const std::vector<char> pisExiste = m_tabela.existem(colunaPIS, pis);

        // The lines of this batch against each other. A dry run stores nothing, so the keys it
        // accepted in earlier batches go along, in front. Every code searched goes along, not only
        // the new ones: the same list twice lets a driver answer both questions from one load of
        // the values.
        const std::size_t antes = m_aceitosCodigo.size();
        std::vector<std::string_view> listaCodigos(m_aceitosCodigo.begin(), m_aceitosCodigo.end());
        std::vector<std::string_view> listaPIS(m_aceitosPIS.begin(), m_aceitosPIS.end());
        listaCodigos.insert(listaCodigos.end(), codigos.begin(), codigos.end());
        listaPIS.insert(listaPIS.end(), pis.begin(), pis.end());
        const std::vector<std::uint32_t> classeCodigo =
            m_tabela.classes(colunaCodigo, listaCodigos);
        const std::vector<std::uint32_t> classePIS = m_tabela.classes(colunaPIS, listaPIS);
        std::vector<char> codigoTomado(listaCodigos.size(), 0), pisTomado(listaPIS.size(), 0);
        for (std::size_t j = 0; j < antes; ++j) {
            codigoTomado[classeCodigo[j]] = 1;
            pisTomado[classePIS[j]] = 1;
        }
        for (std::size_t m = 0; m < novas.size(); ++m) {
            const std::size_t i = comCodigo[novas[m]];
            const std::uint32_t codigo = classeCodigo[antes + novas[m]];
            if (codigoTomado[codigo]) {
                d.motivos[i] = Motivo::MatriculaJaCadastrada;
                continue;
            }
            const std::size_t p = 2 * m;  // the eleven digits, then the PIS as read
            const std::uint32_t onze = classePIS[antes + p], lido = classePIS[antes + p + 1];
            if (pisExiste[p] || pisExiste[p + 1] || pisTomado[onze] || pisTomado[lido]) {
                d.motivos[i] = Motivo::PISJaCadastrado;
                continue;
            }
            codigoTomado[codigo] = 1;
            pisTomado[lido] = 1;
            d.aceitas.push_back(i);
            if (m_opcoes.simular) {
                m_aceitosCodigo.emplace_back(listaCodigos[antes + novas[m]]);
                m_aceitosPIS.emplace_back(listaPIS[antes + p + 1]);
            }
        }
        return d;
    }

    // Stores the accepted rows of a decision in file order, a slice at a time, so a batch never
    // holds all its rows at once. False when the batch's time ran out first.
    bool guarda(Decisao d, const QDeadlineTimer& prazo) {
        const std::size_t n = d.motivos.size();
        const std::vector<std::size_t>& aceitas = d.aceitas;
        std::vector<Motivo>& motivos = d.motivos;
        std::size_t gravadas = 0;
        bool descartada = false;
        const qsizetype pendentesAntes = m_tabela.pendentes();
        try {
            while (gravadas < aceitas.size() && !descartada) {
                const std::size_t fim = std::min(aceitas.size(), gravadas + m_tabela.maiorFatia());
                m_corte.esqueceLinhas();
                m_celulas.clear();
                for (std::size_t k = gravadas; k < fim; ++k)
                    m_corte.linha(m_fila.bytes(aceitas[k]), m_celulas);
                const Gravacao g = m_tabela.insere(std::span<const Celula>(m_celulas), prazo);
                gravadas += std::size_t(g.gravadas);
                descartada = g.descartada;
                if (!descartada && gravadas < fim) break;  // the batch's time is up
            }
        } catch (...) {
            // The row that failed and every line after it stay undecided.
            gravadas = std::size_t(m_tabela.pendentes() - pendentesAntes);
            anotaGuardadas(aceitas, gravadas);
            encerraLinhas(gravadas < aceitas.size() ? aceitas[gravadas] : n, motivos);
            throw;
        }
        anotaGuardadas(aceitas, gravadas);
        if (descartada) {
            motivos[aceitas[gravadas]] = Motivo::BancoNaoGravou;
            encerraLinhas(aceitas[gravadas] + 1, motivos);
            return !prazo.hasExpired();
        }
        encerraLinhas(gravadas < aceitas.size() ? aceitas[gravadas] : n, motivos);
        return gravadas == aceitas.size();
    }

    // The first `quantas` waiting lines are done: they leave the queue for the batch's tally.
    void encerraLinhas(std::size_t quantas, const std::vector<Motivo>& motivos) {
        for (std::size_t i = 0; i < quantas; ++i) {
            if (motivos[i] == Motivo::Aceito) {
                ++m_lote.Corretos;
            } else {
                ++m_lote.Erros;
                ++m_recusadasNoLote[motivos[i]];
                if (m_opcoes.aoRecusar)
                    m_recusas.push_back(
                        {m_fila.numero(0), motivos[i], m_fila.bytes(0).toByteArray()});
            }
            m_fimDoLote = m_fila.fim(0);
            m_fila.tiraPrimeira();
            ++m_primeiraChave;
        }
        m_feitasNoLote += qsizetype(quantas);
    }

    // The lines whose rows the database said it stored, kept until the batch commits: where the
    // table may not hold what it was told (a trigger or a rule), to confirm them from the table;
    // and so that a commit whose answer was lost can be looked for.
    void anotaGuardadas(const std::vector<std::size_t>& aceitas, std::size_t quantas) {
        for (std::size_t k = 0; k < quantas; ++k) {
            const std::size_t i = aceitas[k];
            m_guardadas.push_back({m_fila.numero(i), chavesDa(i).codigo, m_fila.bytes(i)});
        }
    }

    // "Corretos" counts what the table holds: before the batch commits, one search of the codes of
    // its rows; a row that a trigger or a rule took away or wrote elsewhere is a line the database
    // did not store.
    void confereGuardadas() {
        const std::vector<Guardada>& guardadas = m_guardadas;
        if (!m_confere || guardadas.empty() || m_tabela.pendentes() == 0) return;
        std::vector<std::string_view> codigos;
        codigos.reserve(guardadas.size());
        for (const Guardada& g : guardadas) codigos.push_back(g.codigo);
        const std::vector<char> tem = m_tabela.existem(kColunasChave[0], codigos);
        bool faltou = false;
        for (std::size_t k = 0; k < guardadas.size(); ++k) {
            if (tem[k]) continue;
            faltou = true;
            --m_lote.Corretos;
            ++m_lote.Erros;
            ++m_recusadasNoLote[Motivo::BancoNaoGravou];
            if (m_opcoes.aoRecusar)
                m_recusas.push_back({guardadas[k].numero, Motivo::BancoNaoGravou,
                                     guardadas[k].bytes.toByteArray()});
        }
        if (faltou)
            std::stable_sort(m_recusas.begin(), m_recusas.end(),
                             [](const Feita& a, const Feita& b) { return a.numero < b.numero; });
    }

    void confirma() {
        // The batch's rows are forgotten once it ends, committed or not.
        struct Esquece {
            std::vector<Guardada>& guardadas;
            ~Esquece() { guardadas.clear(); }
        } esquece{m_guardadas};
        confereGuardadas();
        try {
            m_tabela.confirmaLote();
        } catch (const ErroBanco&) {
            if (m_tabela.incertas() > 0) anotaIncertas();
            throw;
        }
        m_resumo.Corretos += m_lote.Corretos;
        m_resumo.Erros += m_lote.Erros;
        m_lote = {};
        for (const auto& [motivo, n] : m_recusadasNoLote) m_recusadas[motivo] += n;
        m_recusadasNoLote.clear();
        std::vector<Feita> recusas;
        recusas.swap(m_recusas);
        for (const Feita& f : recusas) m_opcoes.aoRecusar(f.numero, f.motivo, cortaLinha(f.bytes));
        if (m_opcoes.aoConfirmarLote) {
            m_andamento.linhas = m_resumo.Corretos + m_resumo.Erros;
            m_andamento.bytes = m_fimDoLote;
            m_andamento.resumo = m_resumo;
            m_opcoes.aoConfirmarLote(m_andamento);
        }
    }

    // The batch's rows as they were given to the database, in the columns that tell them from
    // another program's rows with the same codes.
    void anotaIncertas() {
        m_incerto.clear();
        m_corte.esqueceLinhas();
        m_celulas.clear();
        for (const Guardada& g : m_guardadas) {
            m_corte.linha(g.bytes, m_celulas);
            const Celula* linha = m_celulas.data() + m_celulas.size() - kNumeroColunas;
            LinhaIncerta& l = m_incerto.emplace_back();
            for (std::size_t k = 0; k < l.size(); ++k)
                l[k] = valorDaCelula(linha[std::size_t(kColunasDaLinhaIncerta[k])]);
        }
    }

    static Valor valorDaCelula(const Celula& c) {
        switch (c.tipo) {
            case Celula::Tipo::Texto:
                return QString::fromUtf8(c.texto.data(), qsizetype(c.texto.size()));
            case Celula::Tipo::Inteiro:
                return c.inteiro;
            case Celula::Tipo::Real:
                return c.real;
            case Celula::Tipo::Nulo:
                break;
        }
        return Nulo{};
    }

    struct Guardada {
        qint64 numero;
        std::string_view codigo;  // as searched, in the keys cut for the batch
        QByteArrayView bytes;     // in the queue, which keeps them until the next lines are read
    };

    TabelaEdicao& m_tabela;
    bool m_guardaNulo;
    bool m_confere;
    std::vector<Guardada> m_guardadas;
    CorteUtf8 m_corte;
    std::vector<ChavesUtf8> m_chaves;  // of the waiting lines, from m_primeiraChave
    std::size_t m_primeiraChave = 0;
    std::vector<Celula> m_celulas;
    const OpcoesImportacao& m_opcoes;
    ResumoImportacao& m_resumo;
    std::map<Motivo, qint64>& m_recusadas;
    std::vector<LinhaIncerta>& m_incerto;
    Fila m_fila;
    qsizetype m_linhasDoLote = kLinhasPorLote;
    qsizetype m_feitasNoLote = 0;
    ResumoImportacao m_lote;
    // The batch's lines not imported, by reason, counted with m_lote.
    std::map<Motivo, qint64> m_recusadasNoLote;
    qint64 m_fimDoLote = 0;  // where the last line done ends in the file
    Andamento m_andamento;
    std::vector<Feita> m_recusas;
    // In a dry run, which stores nothing: the keys accepted in earlier batches (UTF-8).
    std::vector<std::string> m_aceitosCodigo, m_aceitosPIS;
};

}  // namespace

QString textoDoErro(const Erro& e) {
    if (e.detalhe().isEmpty()) return e.mensagem();
    return e.frase() +
           (dynamic_cast<const ErroBanco*>(&e) ? QStringLiteral("\rDetalhe do banco de dados: ")
                                               : QStringLiteral("\rDetalhe: ")) +
           e.detalhe();
}

QString textoFinal(const ResumoImportacao& r) {
    return QStringLiteral("Fim do Processo\r") + contagens(r);
}

namespace {

// A notice that ends the run before any line is read, and the field it sends the operator to.
struct Recusa {
    QString aviso;
    std::optional<Foco> foco;
    QString procurado{};  // the file a not-found notice looked for
};

// The operator's input, checked in the window's order; only the first failure is told.
std::optional<Recusa> confereEntrada(const PedidoImportacao& pedido,
                                     std::optional<QString>& arquivo) {
    if (pedido.caminho.isEmpty())
        return Recusa{QStringLiteral("Selecione o arquivo de importação"), Foco::Caminho};
    arquivo = arquivoExistente(pedido.caminho);
    if (!arquivo)
        return Recusa{QStringLiteral("Arquivo de importação não encontrado"), Foco::Caminho,
                      QFileInfo(pedido.caminho).absoluteFilePath()};
    const QString obrigatorio = QStringLiteral("Preenchimento Obrigatório");
    if (entradaVazia(pedido.padrao.empresa)) return Recusa{obrigatorio, Foco::Empresa};
    if (entradaVazia(pedido.padrao.parametro)) return Recusa{obrigatorio, Foco::Parametro};
    if (entradaVazia(pedido.padrao.escala)) return Recusa{obrigatorio, Foco::Escala};
    return std::nullopt;
}

// The batch program's codes, each found in its list as the window would show it.
std::optional<Recusa> procuraCodigos(Banco& banco, DadosPadrao& padrao) {
    const QString empresa = padrao.empresa,
                  separadorEmpresa = QString::fromUtf16(kSeparadorEmpresa),
                  separadorLista = QString::fromUtf16(kSeparadorLista);
    const auto empresas = CarregaEmpresas(banco);
    if (!empresas) return Recusa{QString::fromUtf8(kAvisoSemEmpresa), Foco::Empresa};
    const auto entradaEmpresa = entradaComCodigo(*empresas, empresa, separadorEmpresa);
    if (!entradaEmpresa) return Recusa{avisoEmpresaNaoCadastrada(empresa), Foco::Empresa};
    const ParametrosEscalas listas = CarregaParametrosEscalas(banco, *entradaEmpresa);
    const auto parametro =
        entradaComCodigo(listas.parametros.entradas, padrao.parametro, separadorLista);
    if (!parametro)
        return Recusa{QStringLiteral("Parâmetro %1 não cadastrado para a empresa %2.")
                          .arg(padrao.parametro, empresa),
                      Foco::Parametro};
    const auto escala = entradaComCodigo(listas.escalas.entradas, padrao.escala, separadorLista);
    if (!escala)
        return Recusa{QStringLiteral("Escala %1 não cadastrada para a empresa %2.")
                          .arg(padrao.escala, empresa),
                      Foco::Escala};
    padrao.empresa = *entradaEmpresa;
    padrao.parametro = *parametro;
    padrao.escala = *escala;
    return std::nullopt;
}

// Reads the import file through the line loop, with the table's batches.
void importaLinhas(const QString& arquivo, TabelaEdicao& tabela, const PedidoImportacao& pedido,
                   const QDate& hoje, const OpcoesImportacao& opcoes,
                   ResultadoImportacao& resultado, std::vector<LinhaIncerta>& incerto) {
    QFile entrada(arquivo);
    if (!entrada.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw ErroArquivo(QStringLiteral("Não foi possível abrir o arquivo de importação (%1).")
                              .arg(entrada.errorString()));
    // Each line is read in its own encoding: a line taken for another would be stored garbled,
    // its fields shifted.
    LeitorLinhas leitor(entrada, kTamanhoLinha, LeitorLinhas::CadaLinha{});
    // Told also of a run that an error stopped: the lines it read.
    struct Anota {
        const LeitorLinhas& leitor;
        ResultadoImportacao& resultado;
        ~Anota() {
            resultado.codificacao = leitor.codificacao();
            resultado.leituras = leitor.leituras();
        }
    } anota{leitor, resultado};
    Execucao(tabela, pedido, hoje, opcoes, resultado.resumo, resultado.recusadas, incerto)
        .executa(leitor, entrada.size());
}

}  // namespace

std::optional<qsizetype> guardadasDoLote(const QString& banco,
                                         const std::vector<LinhaIncerta>& linhas) {
    try {
        const auto aberto = AbreBanco(banco, true);
        const auto tabela = aberto->abreParaEdicao(kTabelaFuncionarios, kColunasFuncionario,
                                                   std::span(kColunasChave).first(1), true);
        // One read snapshot, with the settings a batch reads values by (dates day first), for the
        // search of the codes and the look at each row found.
        tabela->iniciaLote();
        std::vector<QByteArray> codigos;
        codigos.reserve(linhas.size());
        for (const LinhaIncerta& l : linhas) codigos.push_back(textoDoValor(l[0]).toUtf8());
        const std::vector<std::string_view> valores(codigos.begin(), codigos.end());
        const std::vector<char> tem = tabela->existem(kColunasChave[0], valores);
        qsizetype doLote = 0;
        for (std::size_t k = 0; k < linhas.size(); ++k) {
            if (!tem[k]) continue;
            QStringList condicoes;
            std::vector<Valor> parametros;
            for (std::size_t c = 0; c < kColunasDaLinhaIncerta.size(); ++c) {
                const QString& coluna = kColunasFuncionario[std::size_t(kColunasDaLinhaIncerta[c])];
                if (ehNulo(linhas[k][c])) {
                    condicoes << coluna + QStringLiteral(" IS NULL");
                } else {
                    condicoes << coluna + QStringLiteral(" = ?");
                    parametros.push_back(linhas[k][c]);
                }
            }
            const auto c = aberto->consulta(
                QStringLiteral("SELECT COUNT(*) AS n FROM %1 WHERE %2")
                    .arg(kTabelaFuncionarios, condicoes.join(QStringLiteral(" AND "))),
                parametros);
            if (c->proxima() && textoDoValor(c->valor(QStringLiteral("n"))) != u"0") ++doLote;
        }
        tabela->desfazLote();
        return doLote;
    } catch (const Erro&) {
        return std::nullopt;
    }
}

namespace {

// What a run holds while it goes, and gives back at its end.
struct EstadoDaExecucao {
    ResultadoImportacao resultado;
    std::unique_ptr<Banco> banco;
    std::unique_ptr<TabelaEdicao> tabela;
    std::vector<LinhaIncerta> incerto;  // the last batch, when its commit's answer was lost
    std::optional<QString> caminhoBanco;

    // The result, with the database the run opened, whatever way it ended (its table closed).
    ResultadoImportacao entrega() {
        tabela.reset();
        if (banco) resultado.banco = BancoAberto(std::move(banco));
        return std::move(resultado);
    }
};

void avisaRecusa(Operador& operador, const Recusa& r, ResultadoImportacao& resultado) {
    operador.aviso(r.aviso, QString::fromUtf8(kTituloAtencao));
    if (r.foco) operador.foco(*r.foco);
    resultado.procurado = r.procurado;
    resultado.desfecho = ResultadoImportacao::Desfecho::Recusada;
}

// `parada`: asked to stop, which is no error.
void avisaInterrupcao(Operador& operador, const OpcoesImportacao& opcoes, EstadoDaExecucao& e,
                      QString mensagem, bool parada) {
    // What the notice counts as imported is what the table really holds.
    if (e.tabela && !opcoes.simular) e.resultado.resumo.Corretos = e.tabela->gravadas();
    e.tabela.reset();  // no lock may outlive the run while the notice waits for the operator
    if (!e.incerto.empty() && e.caminhoBanco) {
        if (const auto guardadas = guardadasDoLote(*e.caminhoBanco, e.incerto))
            e.resultado.resumo.Corretos += *guardadas;
        else
            mensagem += QStringLiteral(
                            "\rNão foi possível saber se as %1 linhas do último lote foram "
                            "gravadas: a conexão caiu enquanto o banco de dados confirmava o "
                            "lote, e elas não estão contadas abaixo. Importar o arquivo de "
                            "novo grava só as que faltarem.")
                            .arg(e.incerto.size());
    }
    operador.aviso((parada ? QStringLiteral("A importação foi parada antes do fim:\r%1\r%2")
                           : QStringLiteral("A importação foi interrompida por um erro:\r%1\r%2"))
                       .arg(mensagem, contagens(e.resultado.resumo)),
                   QString::fromUtf8(kTituloAtencao));
    e.resultado.desfecho = ResultadoImportacao::Desfecho::Interrompida;
}

// The database, found and opened again, as at start-up, and the operator's input checked: the
// file to read into `arquivo` and the request with its codes found into `conferido`; what was
// refused, otherwise.
std::optional<Recusa> preparaExecucao(const PedidoImportacao& pedido,
                                      const QString& pastaExecutavel,
                                      const OpcoesImportacao& opcoes, EstadoDaExecucao& e,
                                      PedidoImportacao& conferido,
                                      std::optional<QString>& arquivo) {
    const BancoLocalizado local = localizaInstalacao(pastaExecutavel, opcoes.caminhoBanco);
    if (!local.caminho) return Recusa{local.aviso, std::nullopt, local.procurado};
    e.caminhoBanco = local.caminho;
    try {
        e.banco = AbreBanco(*local.caminho, opcoes.simular);
    } catch (const ErroBanco& x) {
        // A file the connection names and its driver does not find is told as a QVX.mdb that is
        // not there.
        if (x.tipo() != TipoErro::Inexistente) throw;
        return Recusa{avisoDeLocalizacao({Localizacao::Desfecho::SemBanco, {}}), {}};
    }
    e.tabela = e.banco->abreParaEdicao(kTabelaFuncionarios, kColunasFuncionario, kColunasChave,
                                       opcoes.simular);
    if (auto recusa = confereEntrada(pedido, arquivo)) return recusa;
    conferido = pedido;
    if (pedido.porCodigo)
        if (auto recusa = procuraCodigos(*e.banco, conferido.padrao)) return recusa;
    if (opcoes.antesDeLer)
        if (const QString aviso = opcoes.antesDeLer(*arquivo, *local.caminho); !aviso.isEmpty())
            return Recusa{aviso, std::nullopt};
    return std::nullopt;
}

}  // namespace

ResultadoImportacao ImportaArquivo(const PedidoImportacao& pedido, const QString& pastaExecutavel,
                                   const QDate& hoje, Operador& operador,
                                   const OpcoesImportacao& opcoes) {
    EstadoDaExecucao e;
    try {
        PedidoImportacao conferido;
        std::optional<QString> arquivo;
        if (const auto recusa =
                preparaExecucao(pedido, pastaExecutavel, opcoes, e, conferido, arquivo)) {
            avisaRecusa(operador, *recusa, e.resultado);
            return e.entrega();
        }
        // Every line, batch after batch.
        importaLinhas(*arquivo, *e.tabela, conferido, hoje, opcoes, e.resultado, e.incerto);
    } catch (const ErroInterrupcao& x) {
        avisaInterrupcao(operador, opcoes, e, x.mensagem(), true);
        return e.entrega();
    } catch (const Erro& x) {
        avisaInterrupcao(operador, opcoes, e,
                         opcoes.textoDoErro ? opcoes.textoDoErro(x) : x.mensagem(), false);
        return e.entrega();
    } catch (const std::bad_alloc&) {
        avisaInterrupcao(operador, opcoes, e, QString::fromUtf8(kAvisoSemMemoria), false);
        return e.entrega();
    }
    // The tallies.
    operador.aviso(textoFinal(e.resultado.resumo), QString::fromUtf8(kTituloFim));
    return e.entrega();
}

}  // namespace qvx
