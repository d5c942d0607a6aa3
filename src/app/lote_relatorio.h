#pragma once

#include <QString>

#include "comum/csv.h"
#include "registro/funcionario.h"

namespace qvx::lote {

// A field of the report, as the window's saved list writes it too.
using qvx::campoCsv;

// The report of the lines not imported. It is written to a new file of the same folder, readable
// by its owner only, and put in place at the end, so that a run stopped midway leaves no half
// report and a path that names another file never touches it.
class Relatorio final {
  public:
    // A reason to refuse the path, or empty when the report may be made there: never the database
    // or one of its files, the import file, a folder, or an existing file without leave to
    // replace it.
    static QString recusa(const QString& caminho, bool substitui, const QString& banco,
                          const QString& arquivo);

    Relatorio(const QString& caminho, bool substitui);
    ~Relatorio();
    Relatorio(const Relatorio&) = delete;
    Relatorio& operator=(const Relatorio&) = delete;

    void linha(qint64 n, Motivo m, const RegistroImportacao& r);
    // Puts the whole report in place. Without leave to replace, a file that appeared at the path
    // meanwhile is kept and the run says so.
    void conclui();

  private:
    void grava(const QByteArray& bytes);
    [[noreturn]] void falha();

    QString m_caminho, m_temporario;
    bool m_substitui;
    int m_fd = -1;
};

}  // namespace qvx::lote
