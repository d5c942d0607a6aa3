// The batch machine: every rule about batches, the same for every engine's driver.
#include <QThread>
#include <algorithm>
#include <exception>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "banco/chave_compacta.h"
#include "banco/engine.h"

namespace qvx {

namespace {
const char kLoteDesfeito[] = "O lote foi desfeito depois de um erro.";
}  // namespace

std::unique_ptr<TabelaEdicao> Banco::abreParaEdicao(const QString& tabela,
                                                    std::span<const QString> colunas,
                                                    std::span<const QString> colunasBusca,
                                                    bool somenteBusca) {
    return std::make_unique<TabelaEdicao>(abreTabela(tabela, colunas, colunasBusca), colunas.size(),
                                          somenteBusca);
}

TabelaEdicao::TabelaEdicao(std::unique_ptr<TabelaDriver> driver, std::size_t numeroColunas,
                           bool somenteBusca)
    : m_driver(std::move(driver)), m_numeroColunas(numeroColunas), m_somenteBusca(somenteBusca) {}

// Rows the caller did not confirm (an error stopped it first) are dropped whole, never
// half-written.
TabelaEdicao::~TabelaEdicao() { desfazLote(); }

void TabelaEdicao::exigeLote() const {
    if (!m_emLote) throw ErroBanco(QStringLiteral("Nenhum lote aberto."));
}

// A failure the transaction cannot go on after: the batch is gone, and confirming it must fail
// rather than pass for stored.
void TabelaEdicao::perdeLote() noexcept {
    desfazLote();
    m_perdido = true;
}

bool TabelaEdicao::volta() noexcept {
    try {
        m_driver->voltaAoPonto();
        return true;
    } catch (...) {
        return false;
    }
}

// How long the lock is left free before the next batch: short while nobody else is seen writing;
// as long as a waiting program's longest sleep once it was not that long for a while, and after
// every batch as long as the sleep of one that waited the whole batch, while another program
// writes.
qint64 TabelaEdicao::pausa() {
    if (!m_fimLote.isValid()) {
        m_folga.start();
        return 0;
    }
    qint64 pausa = kPausaEntreLotesMs;
    const qint64 folgaLonga = m_driver->dialeto().folga(kEsperaBloqueioMs);
    if (m_outroVisto.isValid() && m_outroVisto.elapsed() < kVistoGravandoMs)
        pausa = std::max(pausa, m_driver->dialeto().folga(m_ultimoBloqueioMs));
    // The next batch is taken to last as long as the last one: a long batch (a slow disk, a copy
    // of the keys) must not carry the wait of a program it does not know of past the limit.
    if (m_folga.elapsed() + m_ultimoBloqueioMs >= kSemFolgaMs) pausa = std::max(pausa, folgaLonga);
    const qint64 resta = restanteDaPausa(pausa, m_fimLote.elapsed());
    if (pausa >= folgaLonga) m_folga.start();
    return resta;
}

void TabelaEdicao::iniciaLote() {
    if (m_emLote) return;
    if (const qint64 ms = pausa(); ms > 0) QThread::msleep(static_cast<unsigned long>(ms));
    m_perdido = false;
    m_incertas = 0;
    // One budget for the whole batch: a lock met at its start and again at its commit never waits
    // longer than the limit in all.
    m_espera = QDeadlineTimer(kEsperaBloqueioMs);
    m_driver->comeca(!m_somenteBusca, m_espera);
    m_bloqueio.start();
    m_emLote = true;
    m_fatia = kPrimeiraFatia;
    if (m_driver->outroGravou()) m_outroVisto.start();
}

// The batch let the lock go: how long it held it counts towards the next pause.
void TabelaEdicao::soltaBloqueio() noexcept {
    m_emLote = false;
    m_fimLote.start();
    m_ultimoBloqueioMs = m_bloqueio.elapsed();
}

namespace {

// The distinct values of a list in byte order, and for each value its place among them.
struct Distintos {
    std::vector<std::string_view> valores;
    std::vector<std::uint32_t> lugar;

    explicit Distintos(std::span<const std::string_view> todos) : lugar(todos.size()) {
        if (compactos(todos)) return;
        std::vector<std::uint32_t> ordem(todos.size());
        std::iota(ordem.begin(), ordem.end(), 0U);
        std::sort(ordem.begin(), ordem.end(),
                  [&](std::uint32_t a, std::uint32_t b) { return todos[a] < todos[b]; });
        for (std::size_t k = 0; k < ordem.size(); ++k) {
            if (k == 0 || todos[ordem[k]] != todos[ordem[k - 1]])
                valores.push_back(todos[ordem[k]]);
            lugar[ordem[k]] = std::uint32_t(valores.size() - 1);
        }
    }

  private:
    // The same, where every value is a short string of digits (codes, PIS numbers): their numbers
    // sort as their bytes would, several times faster. False, with nothing done, otherwise.
    bool compactos(std::span<const std::string_view> todos) {
        std::vector<std::pair<std::uint64_t, std::uint32_t>> ordem(todos.size());
        for (std::size_t i = 0; i < todos.size(); ++i) {
            const std::optional<std::uint64_t> c = chaveCompacta(todos[i]);
            if (!c) return false;
            ordem[i] = {*c, std::uint32_t(i)};
        }
        std::sort(ordem.begin(), ordem.end());
        for (std::size_t k = 0; k < ordem.size(); ++k) {
            if (k == 0 || ordem[k].first != ordem[k - 1].first)
                valores.push_back(todos[ordem[k].second]);
            lugar[ordem[k].second] = std::uint32_t(valores.size() - 1);
        }
        return true;
    }
};

bool soDigitos(std::string_view v) {
    return std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A driver's answer for the distinct values of `valores`, spread back over every value. Equal bytes
// are equal values for every database, so each goes once, and in byte order, which walks an index
// forward instead of jumping about it.
template <typename T, typename Pergunta>
std::vector<T> porDistintos(std::span<const std::string_view> valores, Pergunta&& pergunta) {
    const Distintos d(valores);
    std::vector<T> resposta;
    if (!d.valores.empty()) resposta = pergunta(std::span<const std::string_view>(d.valores));
    std::vector<T> todos(valores.size());
    for (std::size_t i = 0; i < valores.size(); ++i) todos[i] = resposta.at(d.lugar[i]);
    return todos;
}

}  // namespace

// A driver's call inside the batch: when it fails, the transaction may not go on.
template <typename F>
auto TabelaEdicao::noLote(F&& f) {
    try {
        return f();
    } catch (const ErroBanco&) {
        perdeLote();
        throw;
    }
}

std::vector<char> TabelaEdicao::existem(const QString& coluna,
                                        std::span<const std::string_view> valores) {
    exigeLote();
    return noLote([&] {
        return porDistintos<char>(valores, [&](std::span<const std::string_view> distintos) {
            return m_driver->existem(m_driver->chave(coluna), distintos);
        });
    });
}

std::vector<char> TabelaEdicao::existem(const QString& coluna, std::span<const QString> valores) {
    return existem(coluna, m_utf8.textos(valores));
}

std::vector<std::uint32_t> TabelaEdicao::classes(const QString& coluna,
                                                 std::span<const std::string_view> valores) {
    exigeLote();
    // Where the column's equality is the bytes' own, a value's class is the place of the first
    // value with its bytes, and the database has nothing to add.
    const std::size_t chave = m_driver->chave(coluna);
    if (m_driver->igualPorBytes(chave) ||
        (m_driver->digitosPorBytes(chave) &&
         std::all_of(valores.begin(), valores.end(), soDigitos))) {
        std::unordered_map<std::string_view, std::uint32_t> primeiro;
        primeiro.reserve(valores.size());
        std::vector<std::uint32_t> classe(valores.size());
        for (std::size_t i = 0; i < valores.size(); ++i)
            classe[i] = primeiro.try_emplace(valores[i], std::uint32_t(i)).first->second;
        return classe;
    }
    // Distinct values' places are their classes: values equal by bytes share the first's.
    return noLote([&] {
        return porDistintos<std::uint32_t>(valores,
                                           [&](std::span<const std::string_view> distintos) {
                                               return m_driver->classes(chave, distintos);
                                           });
    });
}

Gravacao TabelaEdicao::insere(std::span<const Valor> linhas, QDeadlineTimer prazo) {
    return insere(m_utf8.celulas(linhas), prazo);
}

Gravacao TabelaEdicao::insere(std::span<const Celula> linhas, QDeadlineTimer prazo) {
    if (m_somenteBusca) throw ErroBanco(QStringLiteral("Tabela aberta somente para busca."));
    exigeLote();
    const std::size_t n = m_numeroColunas;
    if (n == 0 || linhas.size() % n != 0)
        throw ErroBanco(QStringLiteral("Quantidade de valores diferente da de colunas."));
    const std::size_t total = linhas.size() / n;
    Gravacao g;
    std::size_t feitas = 0;
    while (feitas < total) {
        // Every engine's batch is cut by time the same way: between slices, never inside one.
        if (feitas > 0 && prazo.hasExpired()) break;
        const std::size_t fatia = std::min(m_fatia, total - feitas);
        m_fatia = std::min(m_fatia * 2, maiorFatia());
        bool descartada = false;
        const std::size_t k = guardaFatia(linhas.subspan(feitas * n, fatia * n), fatia, descartada);
        feitas += k;
        g.gravadas += qsizetype(k);
        if (descartada) {
            g.descartada = true;
            break;
        }
    }
    return g;
}

// One slice in one call of the driver, from a point the batch can come back to.
std::size_t TabelaEdicao::guardaFatia(std::span<const Celula> linhas, std::size_t quantas,
                                      bool& descartada) {
    noLote([&] { m_driver->marcaPonto(); });
    std::size_t contadas = 0;
    try {
        contadas = m_driver->insere(linhas);
    } catch (const ErroBanco&) {
        if (!volta()) {
            perdeLote();
            throw;
        }
        return umaAUma(linhas, quantas, descartada);
    }
    if (contadas == quantas) {
        m_pendentes += qsizetype(quantas);
        return quantas;
    }
    // Fewer rows than given, and no error: a trigger dropped one. Only storing them one at a time
    // tells which.
    if (!volta()) {
        perdeLote();
        throw ErroBanco(QString::fromUtf8(kLoteDesfeito));
    }
    return umaAUma(linhas, quantas, descartada);
}

// The slice again, a row a call, after the database took it back: up to the row it refuses (the
// rows before it stay in the batch, and its error is raised) or drops.
std::size_t TabelaEdicao::umaAUma(std::span<const Celula> linhas, std::size_t quantas,
                                  bool& descartada) {
    const std::size_t n = m_numeroColunas;
    for (std::size_t i = 0; i < quantas; ++i) {
        std::size_t contadas = 0;
        try {
            contadas = m_driver->insere(linhas.subspan(i * n, n));
        } catch (const ErroBanco&) {
            const std::exception_ptr recusa = std::current_exception();
            // A refused statement may spoil the transaction (PostgreSQL): back to the slice's
            // point, and the rows before the refused one once more, in one call.
            bool refeitas = volta();
            try {
                refeitas = refeitas && (i == 0 || m_driver->insere(linhas.first(i * n)) == i);
            } catch (const ErroBanco&) {
                refeitas = false;
            }
            if (!refeitas) {
                perdeLote();
            } else {
                m_pendentes += qsizetype(i);
            }
            std::rethrow_exception(recusa);
        }
        if (contadas == 0) {
            descartada = true;
            m_pendentes += qsizetype(i);
            return i;
        }
    }
    m_pendentes += qsizetype(quantas);
    return quantas;
}

void TabelaEdicao::confirmaLote() {
    if (!m_emLote) {
        if (std::exchange(m_perdido, false)) throw ErroBanco(QString::fromUtf8(kLoteDesfeito));
        return;
    }
    const qsizetype pendentes = std::exchange(m_pendentes, 0);
    // Committed or not, the lock is gone afterwards.
    struct Solta {
        TabelaEdicao& t;
        ~Solta() { t.soltaBloqueio(); }
    } solta{*this};
    try {
        m_driver->confirma(m_espera);
    } catch (const ErroBanco& e) {
        // The connection broke while the database answered the commit: the batch may be stored
        // or not, and only the table can tell.
        if (e.tipo() == TipoErro::ConexaoPerdida) m_incertas = pendentes;
        throw;
    }
    m_gravadas += pendentes;
}

void TabelaEdicao::desfazLote() {
    if (!m_emLote) return;
    m_driver->desfaz();
    soltaBloqueio();
    m_pendentes = 0;
}

bool TabelaEdicao::buscaPorIndice(const QString& coluna) {
    return m_driver->buscaPorIndice(m_driver->chave(coluna));
}

}  // namespace qvx
