#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "importacao/importacao.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QMoveEvent;
class QPushButton;

namespace qvx {

class Dialogos;
class DialogoAndamento;

// "Importação de Cadastro de Funcionários Quorvix - v." major "." minor revision.
QString tituloJanela(int maior, int menor, int revisao);
// The title of this build, from the project's version.
QString tituloPrograma();

// The program's font: small enough for every text of the window at its fixed geometry.
QFont fonteDoPrograma();

// The one window. It shows what the core produces and sends the operator's actions to it; it is
// the operator interface of the import run.
class Form1 final : public QWidget, public Operador {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

  public:
    Form1(const QString& pastaExecutavel, Dialogos& dialogos, BancoAberto banco,
          const QStringList& empresas);
    ~Form1() override;

    void aviso(const QString& texto, const QString& titulo) override;
    void foco(Foco campo) override;

    // How many lines a batch of a run holds at most, and after how long a run shows its progress;
    // tests shorten both.
    void ajustaExecucao(qsizetype linhasPorLote, int andamentoAposMs);

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void moveEvent(QMoveEvent* evento) override;

  private:
    void montaControles();
    void carregaParametrosEscalas();
    void importa();
    void procuraArquivo();
    void centraNaTela();
    void liberaCursor();
    bool doAndamento(QObject* objeto) const;

    QString m_pastaExecutavel;
    Dialogos& m_dialogos;
    BancoAberto m_banco;
    bool m_cursorDeEspera = false;
    // While a run goes the window still paints, but the operator's clicks and keys are discarded
    // (a notice of the run takes them as usual).
    bool m_emExecucao = false;
    bool m_avisando = false;
    std::unique_ptr<DialogoAndamento> m_andamento;
    qsizetype m_linhasPorLote = kLinhasPorLote;
    int m_andamentoAposMs = 1000;
    // Where the file dialog opens: the folder of the last file chosen.
    QString m_pastaDoArquivo;

    QLineEdit* m_caminho = nullptr;
    QPushButton* m_abrir = nullptr;
    QComboBox* m_empresa = nullptr;
    QComboBox* m_parametro = nullptr;
    QComboBox* m_escala = nullptr;
    QCheckBox* m_intervaloPre = nullptr;
    QCheckBox* m_intervaloFlex = nullptr;
    QCheckBox* m_folgaFeriado = nullptr;
    QPushButton* m_importar = nullptr;
    QPushButton* m_cancelar = nullptr;
    bool m_molduraConhecida = false;
};

// Start-up before the window shows: locate and open the database, load the companies. On failure
// the notice has been shown and `saida` is the program's exit status; the window is never built.
struct Inicio {
    std::unique_ptr<Form1> janela;
    int saida = 0;
};
Inicio iniciaPrograma(const QString& pastaExecutavel, Dialogos& dialogos);

}  // namespace qvx
