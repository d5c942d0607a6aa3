#pragma once

#include <QString>
#include <memory>

class QCoreApplication;
class QFileDialog;
class QMessageBox;
class QWidget;

namespace qvx {

// Every modal box of the window goes through here, so tests can answer them without blocking.
class Dialogos {
  public:
    virtual ~Dialogos() = default;
    // A notice: information icon, one OK button. Each CR in `texto` is a line break.
    virtual void aviso(QWidget* pai, const QString& texto, const QString& titulo) = 0;
    // The same notice with a second button, `opcao`, beside OK (which stays the default and Esc's
    // answer); true when the operator pressed `opcao`. The text is the notice's, unchanged.
    virtual bool avisoComOpcao(QWidget* pai, const QString& texto, const QString& titulo,
                               const QString& opcao) = 0;
    // The file-open dialog; the chosen file's full path, or an empty text when cancelled.
    virtual QString abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                                const QString& filtro) = 0;
    // The file-save dialog, offering `sugerido` (a full path); the chosen path, or an empty text
    // when cancelled. Replacing an existing file has been confirmed.
    virtual QString salvaArquivo(QWidget* pai, const QString& titulo, const QString& sugerido,
                                 const QString& filtro) = 0;
};

// A notice as the window shows it: information icon, an OK button (and a second one, `opcao`,
// when given), wide enough for its title.
std::unique_ptr<QMessageBox> criaAviso(QWidget* pai, const QString& texto, const QString& titulo,
                                       const QString& opcao = {});

// The file-open dialog as the window shows it: one existing file, the given title and filter.
std::unique_ptr<QFileDialog> criaDialogoArquivo(QWidget* pai, const QString& titulo,
                                                const QString& pasta, const QString& filtro);
// The file-save dialog: `sugerido` chosen, the filter's extension added to a name without one.
std::unique_ptr<QFileDialog> criaDialogoSalvar(QWidget* pai, const QString& titulo,
                                               const QString& sugerido, const QString& filtro);

// Qt's own texts in Brazilian Portuguese (the file dialog, its warnings, the standard buttons),
// from Qt's translations folder; false when they are not installed (the texts stay in English).
// Call before any window is built.
bool carregaTraducoesDoQt(QCoreApplication& app);

class DialogosQt final : public Dialogos {
  public:
    void aviso(QWidget* pai, const QString& texto, const QString& titulo) override;
    bool avisoComOpcao(QWidget* pai, const QString& texto, const QString& titulo,
                       const QString& opcao) override;
    QString abreArquivo(QWidget* pai, const QString& titulo, const QString& pasta,
                        const QString& filtro) override;
    QString salvaArquivo(QWidget* pai, const QString& titulo, const QString& sugerido,
                         const QString& filtro) override;
};

}  // namespace qvx
