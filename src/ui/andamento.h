#pragma once

#include <QDialog>

#include "importacao/importacao.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace qvx {

// How far a long run is, over the window that runs it: the share of the file done, the lines and
// the tallies so far, and "Parar", which stops the run once the batch in progress is stored. A box
// of its own, modal to the window, so that the window's own controls keep their order and the
// keyboard goes to the one button that means something during a run.
class DialogoAndamento final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DialogoAndamento)

  public:
    explicit DialogoAndamento(QWidget* janela);
    ~DialogoAndamento() override;

    void mostra(const Andamento& a);
    // Whether the operator asked the run to stop.
    bool parar() const { return m_parar; }

  protected:
    // Esc asks what "Parar" asks; the box itself cannot be closed while the run goes.
    void reject() override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    void pede();

    QLabel* m_texto;
    QProgressBar* m_barra;
    QPushButton* m_botao;
    bool m_parar = false;
};

// "Linhas lidas: n (p% do arquivo)" CR "Corretos: c   Erros: e".
QString textoDoAndamento(const Andamento& a);

}  // namespace qvx
