#pragma once

#include <QDialog>

#include "importacao/importacao.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qvx {

// How far a long run is, over the window that runs it: the share of the file done, the lines and
// the tallies so far, and "Parar", which stops the run once the batch in progress is stored (as do
// Esc and the box's own close button, which a window manager may show whatever the box asks). A box
// of its own, kept above the window and given the keyboard, so that the window's own controls keep
// their order and the keyboard goes to the one button that means something during a run. Not
// modal: Qt drops a window manager's request to close a window that a modal box blocks, and that
// request must stop the run (the window discards the operator's input itself meanwhile).
class DialogoAndamento final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogoAndamento)

  public:
    explicit DialogoAndamento(QWidget* janela);
    ~DialogoAndamento() override;

    void mostra(const Andamento& a);
    // What "Parar" does; `depois`, when given, is said below "Parando depois do lote em
    // andamento…" (what happens once the run stopped).
    void pedeParada(const QString& depois = {});
    // Whether the operator asked the run to stop.
    bool parar() const { return m_parar; }

  protected:
    // Esc and the close button ask what "Parar" asks; the box itself goes away with the run.
    void reject() override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    QString textoDaParada() const;

    QLabel* m_texto;
    QProgressBar* m_barra;
    QPushButton* m_botao;
    bool m_parar = false;
    QString m_depois;
    Andamento m_andamento;
};

// "Linhas lidas: n (p% do arquivo)" CR "Corretos: c   Erros: e", the counts with Brazilian
// thousands separators (1.000.000), whatever the system's settings.
QString textoDoAndamento(const Andamento& a);

}  // namespace qvx
