#pragma once

#include <sqlite3.h>

#include <QString>
#include <QStringList>

namespace qvx::demo {

// Builds databases shaped like a real installation's, for the demo and for the tests. The program
// itself never creates a table; this is the only place that does.
class Construtor final {
  public:
    // Creates a new database file at `caminho` with the four tables. `indices`: the employee code
    // and PIS columns get indexes, as a real installation has.
    explicit Construtor(const QString& caminho, bool indices = true);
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
    void executa(const QString& sql);
    sqlite3* db() const { return m_db; }

  private:
    void insere(const char* sql, const QStringList& valores);
    sqlite3* m_db = nullptr;
};

// Writes "QVX.ini" in `pastaExecutavel` naming `pastaBanco` on its first line.
void escreveConfiguracao(const QString& pastaExecutavel, const QString& pastaBanco);

// The demo installation: QVX.mdb in `pasta` with sample companies, parameter sets, schedules and
// employees, and QVX.ini beside it. Refuses (returns false, with a reason) when a database is
// already there, unless `sobrescreve`.
bool criaBancoDemo(const QString& pasta, bool sobrescreve, QString* motivo);

// A value of a single-value query, as text ("" for Null); for tests.
QString consultaTexto(const QString& caminho, const QString& sql);

}  // namespace qvx::demo
