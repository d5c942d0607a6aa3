#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <utility>
#include <vector>

#include "importacao/importacao.h"
#include "ui/imagem_layout.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMoveEvent;
class QPushButton;
class QScreen;
class QScrollArea;

namespace qvx {

class Dialogos;
class DialogoAndamento;
class DialogoRecusadas;
class LinhasRecusadas;

// "Importação de Cadastro de Funcionários Quorvix - v." major "." minor revision.
QString tituloJanela(int maior, int menor, int revisao);
// The title of this build, from the project's version.
QString tituloPrograma();

// The program's font: small enough for every text of the window at its fixed geometry.
QFont fonteDoPrograma();

// The window's height as drawn.
inline constexpr int kAlturaJanela = 727;

// How the window fits a screen whose free area leaves it at most `alturaMaxima` pixels (the
// window manager's frame taken off). Where the window as drawn is taller, only the layout picture
// gives way: it is drawn with lower rows, never below `linhaMinima` (the font's height and a
// little room), and scrolls below that; every other control keeps its size and its distance to
// the window's bottom, so the buttons are always on the screen.
struct Encaixe {
    LinhasImagemLayout linhas;               // how the picture is drawn
    int alturaImagem = kAlturaImagemLayout;  // the height it is shown in
    int altura = kAlturaJanela;              // the window's

    // The picture is taller than its place and scrolls there.
    bool rola() const { return alturaImagem < linhas.altura(); }
    bool operator==(const Encaixe&) const = default;
};
Encaixe encaixaNaAltura(int alturaMaxima, int linhaMinima);

// The one window. It shows what the core produces and sends the operator's actions to it; it is
// the operator interface of the import run.
class Form1 final : public QWidget, public Operador {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Form1)

  public:
    // `caminhoBanco`: the database's file (or server), which a saved list never replaces.
    Form1(const QString& pastaExecutavel, Dialogos& dialogos, BancoAberto banco,
          const QStringList& empresas, const QString& caminhoBanco = {});
    ~Form1() override;

    void aviso(const QString& texto, const QString& titulo) override;
    void foco(Foco campo) override;

    // How many lines a batch of a run holds at most, and after how long a run shows its progress;
    // tests shorten both.
    void ajustaExecucao(qsizetype linhasPorLote, int andamentoAposMs);

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;
    void moveEvent(QMoveEvent* evento) override;
    void showEvent(QShowEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;

  private:
    void montaControles();
    void carregaParametrosEscalas();
    void importa();
    void executa(const PedidoImportacao& pedido);
    void abreAndamento();
    void fechaAoParar();
    void mostraRecusadas();
    void procuraArquivo();
    void acompanhaTela(QScreen* tela);
    void ajustaATela();
    void aplica(const Encaixe& encaixe);
    void centraNaTela();
    void liberaCursor();
    bool doAndamento(QObject* objeto) const;

    QString m_pastaExecutavel;
    Dialogos& m_dialogos;
    BancoAberto m_banco;
    QString m_caminhoBanco;
    bool m_cursorDeEspera = false;
    // While a run goes the window still paints, but the operator's clicks and keys are discarded
    // (a notice of the run takes them as usual).
    bool m_emExecucao = false;
    bool m_avisando = false;
    std::unique_ptr<DialogoAndamento> m_andamento;
    Andamento m_ultimoAndamento;
    // A close request during a run stops it after the batch in progress; the window then closes,
    // unless the operator asks for the refused lines on the run's last notice.
    bool m_fecharAoParar = false;
    // The last run's refused lines, and their list once the operator asked for it on the notice
    // (declared after the lines, which it reads, so that it goes first).
    std::unique_ptr<LinhasRecusadas> m_recusadas;
    std::unique_ptr<DialogoRecusadas> m_janelaRecusadas;
    bool m_verRecusadas = false;
    QString m_arquivoDaExecucao;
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

    // The picture, and what moves up when it gives way (with its place as drawn).
    QLabel* m_imagem = nullptr;
    QFrame* m_bordaImagem = nullptr;
    QScrollArea* m_rolagem = nullptr;
    std::vector<std::pair<QWidget*, int>> m_abaixoDaImagem;
    Encaixe m_encaixe;
    QMetaObject::Connection m_conexaoTela;
};

// Start-up before the window shows: locate and open the database, load the companies. On failure
// the notice has been shown and `saida` is the program's exit status; the window is never built.
struct Inicio {
    std::unique_ptr<Form1> janela;
    int saida = 0;
};
Inicio iniciaPrograma(const QString& pastaExecutavel, Dialogos& dialogos);

}  // namespace qvx
