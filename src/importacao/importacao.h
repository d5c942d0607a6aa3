#pragma once

#include <QDate>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "comum/erro.h"
#include "comum/text.h"
#include "importacao/instalacao.h"
#include "registro/funcionario.h"

namespace qvx {

// The controls a notice may send the operator back to.
enum class Foco { Caminho, Empresa, Parametro, Escala };

// How the core talks to the operator: the window shows modal boxes, the batch program writes to
// its streams, tests record. Notice texts may hold single CRs as line breaks.
class Operador {
  public:
    virtual ~Operador() = default;
    virtual void aviso(const QString& texto, const QString& titulo) = 0;
    virtual void foco(Foco campo) = 0;
};

inline constexpr char kTituloAtencao[] = "Atenção";
inline constexpr char kTituloFim[] = "Fim do Processo";
inline constexpr char kAvisoSemMemoria[] = "Memória insuficiente para concluir a operação.";

struct ResumoImportacao {
    qint64 Corretos = 0;  // rows stored
    qint64 Erros = 0;     // lines not imported
};

// What the window holds when the import button is pressed.
struct PedidoImportacao {
    QString caminho;
    DadosPadrao padrao;
    // The three entries are codes (the batch program's options), not the lists' entries: once the
    // window's checks pass, each is found in its list, and a code that no list holds ends the run
    // with a notice naming it.
    bool porCodigo = false;
};

// A line that was not imported: its number in the file (from 1), why, and what it held.
using AoRecusar = std::function<void(qint64 numeroLinha, Motivo motivo, const RegistroImportacao&)>;

// A batch holds at most this many lines of the file, and stores rows for at most this long before
// it commits: a crash loses at most one batch, and another program waits at most that long for the
// lock. The lines are read before the lock is taken, so a slow file never holds the lock.
inline constexpr qsizetype kLinhasPorLote = 10000;
inline constexpr int kDuracaoLoteMs = 250;

// The points of a batch where a test may step in (another writer, say).
enum class EtapaLote {
    Lida,     // the batch's lines were read; no lock is held
    Decidida  // the lines were decided, the rows are about to be stored; the lock is held
};

// How far a run is, once a batch is stored.
struct Andamento {
    qint64 linhas = 0;   // lines done, stored or not imported
    qint64 bytes = 0;    // of the file, up to the end of the last line done
    qint64 tamanho = 0;  // the file's size in bytes
    ResumoImportacao resumo;
};

struct OpcoesImportacao {
    // The database file to use instead of the one named by QVX.ini.
    std::optional<QString> caminhoBanco;
    // Check and count every line as a real run would, storing nothing.
    bool simular = false;
    // Lines not imported, in file order, once their batch is stored.
    AoRecusar aoRecusar;
    qsizetype linhasPorLote = kLinhasPorLote;
    int duracaoLoteMs = kDuracaoLoteMs;
    std::function<void(EtapaLote)> aoChegar;
    // Asked between batches: a reason to stop (the run then ends as an error does), or empty.
    std::function<QString()> pedidoParada;
    // After each batch is stored.
    std::function<void(const Andamento&)> aoConfirmarLote;
    // Once the operator's input passed, before the first line is read, with the import file found
    // and the database's name: a notice that ends the run there (as the checks' do), or empty.
    std::function<QString(const QString& arquivo, const QString& banco)> antesDeLer;
    // How an error that ends the run is told in its notice: its message by default (the engine's
    // own text in parentheses after the sentence).
    std::function<QString(const Erro&)> textoDoErro;
};

struct ResultadoImportacao {
    enum class Desfecho {
        Concluida,    // the final notice was shown
        Recusada,     // a precondition notice ended the run before any line was read
        Interrompida  // an engine or file error stopped it; rows stored before stay stored
    };
    Desfecho desfecho = Desfecho::Concluida;
    ResumoImportacao resumo;
    // The import file's encoding, once it was opened: its own, or that of most of its lines
    // (LeitorLinhas::codificacao); each line is read in its own.
    std::optional<Codificacao> codificacao;
    // Its lines read so far that are not plain ASCII, by the encoding each was read in.
    Leituras leituras;
    // The lines not imported, by reason: together, resumo.Erros.
    std::map<Motivo, qint64> recusadas;
    // When a notice said a file was not found (the import file, the database, QVX.ini): the path
    // looked for, absolute; empty otherwise, and for a database a connection string names.
    QString procurado;
    // The database the run opened, whatever way it ended (none when it found none): the window
    // keeps it for its lists.
    BancoAberto banco;
};

// The whole import run: locate and open the database, check the operator's input, read the file
// line by line, store every acceptable line whose code and PIS are new, and tell the tallies.
ResultadoImportacao ImportaArquivo(const PedidoImportacao& pedido, const QString& pastaExecutavel,
                                   const QDate& hoje, Operador& operador,
                                   const OpcoesImportacao& opcoes = {});

// "Fim do Processo" CR "Erros: n" CR "Corretos: m".
QString textoFinal(const ResumoImportacao& r);

// An error as the programs tell the operator: the sentence on its lines, and the engine's own text
// on a line of its own after it (CR between them), where the eye finds the sentence first and an
// administrator the words to look up.
QString textoDoErro(const Erro& e);

}  // namespace qvx
