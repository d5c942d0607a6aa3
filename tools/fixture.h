#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>
#include <memory>
#include <utility>
#include <vector>

#include "banco/engine.h"

namespace qvx::demo {

// The shape of the tables a Construtor makes.
struct Esquema {
    // The employee code and PIS columns get indexes, as a real installation has.
    bool indices = true;
    // Names created quoted, keeping their mixed case on a server that folds unquoted names.
    bool aspas = false;
    // The declared type of some employee columns, instead of TEXT.
    std::vector<std::pair<QString, QString>> tipos;
};

// Builds databases shaped like a real installation's, for the demo and for the tests. The program
// itself never creates a table; this is the only place that does.
class Construtor final {
  public:
    // Creates the four tables in `destino`: a new SQLite file at that path (replacing any), or an
    // existing empty database of the PostgreSQL server that URI names. Throws std::runtime_error.
    explicit Construtor(const QString& destino, bool indices = true);
    Construtor(const QString& destino, const Esquema& esquema);
    ~Construtor();
    Construtor(const Construtor&) = delete;
    Construtor& operator=(const Construtor&) = delete;

    // `nome` is stored scrambled in DV, as the company list expects to decode it.
    void empresa(const QString& codigo, const QString& nome);
    // A company whose DV is stored exactly as given (Null when `dv` is null).
    void empresaDV(const QString& codigo, const QString& dv);
    void parametro(const QString& empresa, const QString& codigo, const QString& descricao);
    void escala(const QString& empresa, const QString& codigo, const QString& descricao);
    void funcionario(const QString& codigo, const QString& pis, const QString& nome,
                     const QString& empresa = QStringLiteral("0001"));
    // One statement or more, with no parameters.
    void executa(const QString& sql);
    // The SQLite connection; null for a server.
    sqlite3* db() const { return m_db; }
    // Whether it writes through the ODBC engine (a statement a call).
    bool odbc() const { return m_umPorVez; }

  private:
    void insere(const char* sql, const QStringList& valores);
    sqlite3* m_db = nullptr;
    std::unique_ptr<Banco> m_servidor;
    bool m_umPorVez = false;  // one statement a call (ODBC)
};

// Writes "QVX.ini" in `pastaExecutavel` naming `pastaBanco` (or a server's URI) on its first line.
void escreveConfiguracao(const QString& pastaExecutavel, const QString& pastaBanco);

// The settings file the programs in `pastaProgramas` read (its QVX.ini), or empty when there is
// none (or no folder is named).
QString configuracaoDosProgramas(const QString& pastaProgramas);

// The demo installation: QVX.mdb in `pasta` with sample companies, parameter sets, schedules and
// employees. Refuses (returns false, with a reason) when a database is already there, unless
// `sobrescreve`. QVX.ini naming it is written beside it (the programs of a build folder started
// from there find it), unless the programs in `pastaProgramas` already have their own: an
// installation's settings (the Windows installer writes them before it makes the demo, the Debian
// package links them) are never touched, and a second QVX.ini in the data folder would be read by
// no program.
bool criaBancoDemo(const QString& pasta, bool sobrescreve, QString* motivo,
                   const QString& pastaProgramas = {});

// The same sample data in an existing empty database of a PostgreSQL server. With `pastaIni`,
// QVX.ini is written there naming the server, without the URI's password (which belongs in
// ~/.pgpass, not in a settings file anyone may read).
bool criaBancoDemoServidor(const QString& uri, const QString& pastaIni, QString* motivo);

// A value of a single-value query (the first column of the first row), as text ("" for Null),
// from a file or a server; for tests.
QString consultaTexto(const QString& caminho, const QString& sql);

}  // namespace qvx::demo
