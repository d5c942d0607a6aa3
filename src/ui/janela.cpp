#include "ui/janela.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QInputEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMoveEvent>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>
#include <initializer_list>
#include <new>
#include <utility>

#include "comum/erro.h"
#include "comum/plataforma.h"
#include "importacao/instalacao.h"
#include "ui/andamento.h"
#include "ui/dialogo_recusadas.h"
#include "ui/dialogos.h"
#include "ui/icones.h"
#include "ui/imagem_layout.h"
#include "ui/linhas_recusadas.h"

namespace qvx {

namespace {

// Positions and sizes are kept in twips, as the window was drawn; 15 twips make one pixel.
constexpr int px(int twips) { return (twips + 7) / 15; }
QRect emPixels(int x, int y, int largura, int altura) {
    return {px(x), px(y), px(largura), px(altura)};
}

constexpr int kSelecaoAoEntrar = 1000;

QLabel* rotulo(QWidget* pai, const char* nome, const QString& texto, int x, int y) {
    auto* l = new QLabel(texto, pai);
    l->setObjectName(QLatin1String(nome));
    l->adjustSize();
    l->move(px(x), px(y));
    return l;
}

template <typename T>
T* controle(QWidget* pai, const char* nome, QRect geometria) {
    auto* w = new T(pai);
    w->setObjectName(QLatin1String(nome));
    w->setGeometry(geometria);
    return w;
}

QFrame* linha(QWidget* pai, const char* nome, QRect geometria) {
    auto* l = controle<QFrame>(pai, nome, geometria);
    l->setAutoFillBackground(true);
    QPalette paleta = l->palette();
    paleta.setColor(QPalette::Window, kAzulClaro);
    l->setPalette(paleta);
    return l;
}

QPushButton* botaoImagem(QWidget* pai, const char* nome, QRect geometria, const QIcon& icone,
                         const QString& nomeAcessivel) {
    auto* b = controle<QPushButton>(pai, nome, geometria);
    b->setIcon(icone);
    b->setIconSize(QSize(32, 32));
    // A button without text says what it does to the mouse and to a screen reader.
    b->setAccessibleName(nomeAcessivel);
    b->setToolTip(nomeAcessivel);
    return b;
}

}  // namespace

QString tituloJanela(int maior, int menor, int revisao) {
    return QStringLiteral("Importação de Cadastro de Funcionários Quorvix - v.%1.%2%3")
        .arg(maior)
        .arg(menor)
        .arg(revisao);
}

QString tituloPrograma() {
    return tituloJanela(QVX_VERSAO_MAIOR, QVX_VERSAO_MENOR, QVX_VERSAO_REVISAO);
}

QFont fonteDoPrograma() {
    // The window's fixed geometry was measured with these metrics: Liberation Sans on Linux is
    // Arial's metric twin, and Arial is on every Windows. A system font of Tahoma's width cuts
    // "Intervalo Pré-Assinalado" at this size.
#ifdef Q_OS_WIN
    QFont f(QStringLiteral("Arial"));
#else
    QFont f(QStringLiteral("Liberation Sans"));
#endif
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    return f;
}

Encaixe encaixaNaAltura(int alturaMaxima, int linhaMinima) {
    Encaixe e;
    const int falta = kAlturaJanela - alturaMaxima;
    if (falta <= 0) return e;
    const int disponivel = kAlturaImagemLayout - falta;
    // The rows as high as the place allows, the empty row between the grid and the rules at least
    // half of one as drawn.
    constexpr int kVaziaMinima = kLinhaImagemLayout / 2;
    constexpr int n = kLinhasComTextoImagemLayout;
    const int linha = std::min(kLinhaImagemLayout, (disponivel - 2 - kVaziaMinima) / n);
    if (linha >= linhaMinima) {
        e.linhas = {linha, std::min(kLinhaImagemLayout, disponivel - 2 - n * linha)};
        e.alturaImagem = e.linhas.altura();
    } else {
        // Lower rows would not be read: the picture scrolls in what is left, or in two rows where
        // not even those are left (the window is then taller than the screen).
        e.linhas = {linhaMinima, linhaMinima};
        e.alturaImagem = std::max(disponivel, 2 * linhaMinima);
    }
    e.altura = kAlturaJanela - (kAlturaImagemLayout - e.alturaImagem);
    return e;
}

Form1::Form1(const QString& pastaExecutavel, Dialogos& dialogos, BancoAberto banco,
             const QStringList& empresas, const QString& caminhoBanco)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                           Qt::WindowCloseButtonHint),
      m_pastaExecutavel(pastaExecutavel),
      m_dialogos(dialogos),
      m_banco(std::move(banco)),
      m_caminhoBanco(caminhoBanco),
      m_pastaDoArquivo(plataforma::pastaDosDocumentos()) {
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(tituloPrograma());
    setWindowIcon(iconeJanela());
    setFixedSize(506, kAlturaJanela);
    montaControles();
    m_empresa->addItems(empresas);
    m_empresa->setCurrentIndex(-1);
    ajustaATela();
    m_caminho->setFocus();
}

Form1::~Form1() = default;

void Form1::ajustaExecucao(qsizetype linhasPorLote, int andamentoAposMs) {
    m_linhasPorLote = linhasPorLote;
    m_andamentoAposMs = andamentoAposMs;
}

// The window is made to fit the screen's area that panels leave free, frame and all
// (encaixaNaAltura), and its frame is centred there. Before the window manager has framed the
// window its frame is the window itself; once framed (the first move that shows a frame larger than
// the window), the fit and the centring are done once more, so that the title bar is not counted as
// part of the screen below it; and again whenever that area changes (a panel that appears later,
// another screen).
void Form1::ajustaATela() {
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!tela) return;
    const int moldura = frameGeometry().height() - height();
    aplica(
        encaixaNaAltura(tela->availableGeometry().height() - moldura, fontMetrics().height() + 2));
    centraNaTela();
}

void Form1::aplica(const Encaixe& encaixe) {
    if (encaixe == m_encaixe) return;
    if (encaixe.linhas != m_encaixe.linhas)
        m_imagem->setPixmap(QPixmap::fromImage(desenhaImagemLayout(encaixe.linhas)));
    const QRect lugar(px(135), px(300), kLarguraImagemLayout, encaixe.alturaImagem);
    if (encaixe.rola()) {
        if (!m_rolagem) {
            m_rolagem = new QScrollArea(this);
            m_rolagem->setObjectName(QStringLiteral("Image1Rolagem"));
            m_rolagem->setFrameShape(QFrame::NoFrame);
            // The scroll bar covers the end of the examples' column rather than widen the window;
            // the tab order stays the window's.
            m_rolagem->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            m_rolagem->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            m_rolagem->setFocusPolicy(Qt::NoFocus);
            m_rolagem->setWidget(m_imagem);
            m_rolagem->show();
        }
        m_rolagem->setGeometry(lugar);
        m_imagem->resize(kLarguraImagemLayout, encaixe.linhas.altura());
    } else {
        if (m_rolagem) {
            m_rolagem->takeWidget();
            m_imagem->setParent(this);
            m_imagem->show();
            delete std::exchange(m_rolagem, nullptr);
        }
        m_imagem->setGeometry(lugar);
    }
    m_bordaImagem->resize(m_bordaImagem->width(), encaixe.alturaImagem - 3);
    const int subida = kAlturaImagemLayout - encaixe.alturaImagem;
    for (const auto& [controle, y] : m_abaixoDaImagem) controle->move(controle->x(), y - subida);
    setFixedSize(width(), encaixe.altura);
    m_encaixe = encaixe;
}

// Where the frame is still taller or wider than the free area (a screen too small for even the
// scrolled picture), its top-left corner stays inside: the title bar, by which the window is
// moved, is never off the screen.
void Form1::centraNaTela() {
    const QScreen* tela = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!tela) return;
    const QRect area = tela->availableGeometry();
    const QSize quadro = frameGeometry().size();
    // A move of a window places its frame's top-left corner.
    move(area.x() + std::max(0, (area.width() - quadro.width()) / 2),
         area.y() + std::max(0, (area.height() - quadro.height()) / 2));
}

void Form1::moveEvent(QMoveEvent* evento) {
    QWidget::moveEvent(evento);
    if (!m_molduraConhecida && frameGeometry().size() != size()) {
        m_molduraConhecida = true;
        ajustaATela();
    }
}

void Form1::showEvent(QShowEvent* evento) {
    QWidget::showEvent(evento);
    if (!windowHandle()) return;
    connect(windowHandle(), &QWindow::screenChanged, this, &Form1::acompanhaTela,
            Qt::UniqueConnection);
    acompanhaTela(windowHandle()->screen());
}

void Form1::acompanhaTela(QScreen* tela) {
    disconnect(m_conexaoTela);
    if (tela)
        m_conexaoTela =
            connect(tela, &QScreen::availableGeometryChanged, this, &Form1::ajustaATela);
    ajustaATela();
}

void Form1::closeEvent(QCloseEvent* evento) {
    // The program ends with its window: the list of refused lines goes too.
    if (m_janelaRecusadas) m_janelaRecusadas->close();
    QWidget::closeEvent(evento);
}

void Form1::montaControles() {
    rotulo(this, "Label5", QStringLiteral("Layout arquivo texto de importação"), 90, 45);
    linha(this, "Line1", QRect(px(120), px(300), px(7470 - 120), 2));
    m_bordaImagem = linha(this, "Line2", QRect(px(120), px(300), 2, px(6885 - 300)));
    m_imagem = controle<QLabel>(this, "Image1", emPixels(135, 300, 7350, 6630));
    m_imagem->setPixmap(QPixmap::fromImage(desenhaImagemLayout()));
    m_imagem->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* frame1 = controle<QGroupBox>(this, "Frame1", emPixels(105, 6990, 7395, 1050));
    frame1->setTitle(QStringLiteral("Arquivo de Importação"));
    rotulo(frame1, "Label1", QStringLiteral("Caminho"), 90, 315);
    m_caminho = controle<QLineEdit>(frame1, "txtCaminho", emPixels(90, 570, 6570, 330));
    m_caminho->setMaxLength(std::numeric_limits<int>::max());
    m_caminho->installEventFilter(this);
    m_abrir = controle<QPushButton>(frame1, "cmdAbrir", emPixels(6705, 570, 570, 345));
    m_abrir->setText(QStringLiteral("..."));
    m_abrir->setAccessibleName(QStringLiteral("Abrir arquivo"));
    m_abrir->setToolTip(QStringLiteral("Abrir arquivo"));

    auto* frame2 = controle<QGroupBox>(this, "Frame2", emPixels(105, 8070, 7395, 2265));
    frame2->setTitle(QStringLiteral("Dados Padrões"));
    rotulo(frame2, "Label2", QStringLiteral("Empresa"), 120, 315);
    m_empresa = controle<QComboBox>(frame2, "cbEmpresa", emPixels(120, 561, 7125, 315));
    rotulo(frame2, "Label3", QStringLiteral("Parâmetro"), 120, 927);
    m_parametro = controle<QComboBox>(frame2, "cbParametro", emPixels(120, 1173, 4920, 315));
    rotulo(frame2, "Label4", QStringLiteral("Escala"), 120, 1545);
    m_escala = controle<QComboBox>(frame2, "cbEscala", emPixels(120, 1785, 4920, 315));
    m_intervaloPre = controle<QCheckBox>(frame2, "ckIntPre", emPixels(5205, 1230, 2115, 195));
    m_intervaloPre->setText(QStringLiteral("Intervalo Pré-Assinalado"));
    m_intervaloFlex = controle<QCheckBox>(frame2, "ckIntFlex", emPixels(5205, 1560, 1680, 195));
    m_intervaloFlex->setText(QStringLiteral("Intervalo Flexível"));
    m_folgaFeriado = controle<QCheckBox>(frame2, "ckFolgaFeriado", emPixels(5205, 1890, 1740, 195));
    m_folgaFeriado->setText(QStringLiteral("Folga nos Feriados"));
    m_folgaFeriado->setChecked(true);

    m_importar = botaoImagem(this, "cmdImportar", emPixels(3675, 10395, 1905, 465),
                             iconeConfirmar(), QStringLiteral("Importar"));
    m_cancelar = botaoImagem(this, "cmdcancelar", emPixels(5595, 10395, 1905, 465), iconeCancelar(),
                             QStringLiteral("Cancelar"));

    for (QWidget* w : std::initializer_list<QWidget*>{frame1, frame2, m_importar, m_cancelar})
        m_abaixoDaImagem.emplace_back(w, w->y());

    // Enter presses the focused button, as Space does; neither button is the window's default.
    for (QPushButton* b : {m_abrir, m_importar, m_cancelar}) b->setAutoDefault(true);

    QWidget* ordem[] = {m_caminho,      m_abrir,         m_empresa,      m_parametro, m_escala,
                        m_intervaloPre, m_intervaloFlex, m_folgaFeriado, m_importar,  m_cancelar};
    for (std::size_t i = 0; i + 1 < std::size(ordem); ++i) setTabOrder(ordem[i], ordem[i + 1]);

    connect(m_empresa, &QComboBox::activated, this, &Form1::carregaParametrosEscalas);
    connect(m_importar, &QPushButton::clicked, this, &Form1::importa);
    connect(m_cancelar, &QPushButton::clicked, this, [] { QCoreApplication::quit(); });
    connect(m_abrir, &QPushButton::clicked, this, &Form1::procuraArquivo);
}

// Whether an event goes to the progress box, which takes the operator's input during a run.
bool Form1::doAndamento(QObject* objeto) const {
    if (!m_andamento || !objeto) return false;
    if (objeto->isWindowType()) return objeto == static_cast<QObject*>(m_andamento->windowHandle());
    const auto* w = qobject_cast<const QWidget*>(objeto);
    return w && (w == m_andamento.get() || m_andamento->isAncestorOf(w));
}

bool Form1::eventFilter(QObject* objeto, QEvent* evento) {
    if (m_emExecucao && !m_avisando && !doAndamento(objeto) &&
        (dynamic_cast<QInputEvent*>(evento) || evento->type() == QEvent::Close)) {
        // Closing the window (its close button, Alt+F4, the system logging out) is no click to
        // discard: the run stops after the batch in progress, as "Parar" does, and the window
        // closes then. The operator is told so at once in the progress box.
        if (evento->type() == QEvent::Close &&
            (objeto == this || objeto == static_cast<QObject*>(windowHandle())))
            fechaAoParar();
        evento->ignore();
        return true;
    }
    if (objeto == m_caminho && evento->type() == QEvent::FocusIn)
        m_caminho->setSelection(0, std::min<int>(kSelecaoAoEntrar, int(m_caminho->text().size())));
    return QWidget::eventFilter(objeto, evento);
}

void Form1::aviso(const QString& texto, const QString& titulo) {
    // A notice waits for the operator: the pointer no longer says the program is busy, and the
    // progress of the run is over.
    liberaCursor();
    m_andamento.reset();
    m_avisando = true;
    // The last notice of a run that refused lines (the final one, or a stop or an error after
    // some batches were stored) offers them, its text unchanged; the list opens once the run is
    // over, so that nothing of the run waits on it.
    if (m_emExecucao && m_recusadas &&
        (m_recusadas->quantas({}) > 0 || m_recusadas->naoGuardadas() > 0))
        m_verRecusadas =
            m_dialogos.avisoComOpcao(this, texto, titulo, QStringLiteral("Ver linhas recusadas"));
    else
        m_dialogos.aviso(this, texto, titulo);
    m_avisando = false;
}

void Form1::liberaCursor() {
    if (std::exchange(m_cursorDeEspera, false)) QApplication::restoreOverrideCursor();
}

void Form1::foco(Foco campo) {
    switch (campo) {
        case Foco::Caminho:
            m_caminho->setFocus();
            break;
        case Foco::Empresa:
            m_empresa->setFocus();
            break;
        case Foco::Parametro:
            m_parametro->setFocus();
            break;
        case Foco::Escala:
            m_escala->setFocus();
            break;
    }
}

void Form1::carregaParametrosEscalas() {
    m_parametro->clear();
    m_escala->clear();
    try {
        const ParametrosEscalas listas = listasDaEmpresa(m_banco, m_empresa->currentText());
        m_parametro->addItems(listas.parametros.entradas);
        m_parametro->setCurrentIndex(int(listas.parametros.selecionada));
        m_escala->addItems(listas.escalas.entradas);
        m_escala->setCurrentIndex(int(listas.escalas.selecionada));
    } catch (const Erro& e) {
        aviso(e.mensagem(), QString::fromUtf8(kTituloAtencao));
    } catch (const std::bad_alloc&) {
        aviso(QString::fromUtf8(kAvisoSemMemoria), QString::fromUtf8(kTituloAtencao));
    }
}

void Form1::importa() {
    // A run's list of refused lines is the last run's: the one before goes.
    m_janelaRecusadas.reset();
    m_recusadas = std::make_unique<LinhasRecusadas>();
    m_verRecusadas = false;
    m_fecharAoParar = false;
    PedidoImportacao pedido;
    pedido.caminho = m_caminho->text();
    pedido.padrao = {m_empresa->currentText(),
                     m_parametro->currentText(),
                     m_escala->currentText(),
                     m_intervaloPre->checkState() == Qt::Checked,
                     m_intervaloFlex->checkState() == Qt::Checked,
                     m_folgaFeriado->checkState() == Qt::Checked};
    m_arquivoDaExecucao = pedido.caminho;
    executa(pedido);
    if (m_verRecusadas)
        mostraRecusadas();
    else if (m_fecharAoParar)
        close();
}

void Form1::executa(const PedidoImportacao& pedido) {
    // The run keeps the window's thread until its final notice; meanwhile the pointer shows that
    // the program is busy.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_cursorDeEspera = true;
    // The window keeps answering the system between batches, so that a long run does not look
    // dead ("not responding" after 5 s on Windows): it repaints, and the operator's input is
    // discarded until the final notice, but for the progress box's.
    m_emExecucao = true;
    qApp->installEventFilter(this);
    struct Restaura {
        Form1& janela;
        ~Restaura() {
            qApp->removeEventFilter(&janela);
            janela.m_emExecucao = false;
            janela.m_andamento.reset();
            janela.liberaCursor();
        }
    } restaura{*this};
    QElapsedTimer relogio, ultima;
    relogio.start();
    m_ultimoAndamento = {};
    auto respira = [&] {
        if (ultima.isValid() && !ultima.hasExpired(50)) return;
        // A run that lasts shows how far it is; a short one never flashes a box.
        if (!m_andamento && relogio.elapsed() >= m_andamentoAposMs) abreAndamento();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ultima.start();
    };
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = m_linhasPorLote;
    // The engine's own words on a line of their own, below the operator's sentence.
    opcoes.textoDoErro = textoDoErro;
    opcoes.aoChegar = [&](EtapaLote) { respira(); };
    opcoes.aoRecusar = [this](qint64 numero, Motivo motivo, const RegistroImportacao& r) {
        m_recusadas->acrescenta(numero, motivo, r);
    };
    opcoes.aoConfirmarLote = [&](const Andamento& a) {
        m_ultimoAndamento = a;
        if (m_andamento) m_andamento->mostra(a);
        respira();
    };
    opcoes.pedidoParada = [&] {
        return m_andamento && m_andamento->parar() ? QStringLiteral("Parada pelo operador.")
                                                   : QString();
    };
    ResultadoImportacao r =
        ImportaArquivo(pedido, m_pastaExecutavel, QDate::currentDate(), *this, opcoes);
    if (r.banco) m_banco = std::move(r.banco);
}

void Form1::abreAndamento() {
    m_andamento = std::make_unique<DialogoAndamento>(this);
    m_andamento->mostra(m_ultimoAndamento);
    liberaCursor();
    m_andamento->show();
    m_andamento->activateWindow();
}

void Form1::fechaAoParar() {
    m_fecharAoParar = true;
    if (!m_andamento) abreAndamento();
    m_andamento->pedeParada(QStringLiteral("O programa fecha quando a importação parar."));
}

void Form1::mostraRecusadas() {
    QStringList protegidos{m_arquivoDaExecucao};
    if (!m_caminhoBanco.isEmpty()) protegidos << m_caminhoBanco;
    m_janelaRecusadas = std::make_unique<DialogoRecusadas>(this, *m_recusadas, m_dialogos,
                                                           m_arquivoDaExecucao, protegidos);
    // Centred in the free area, frame and all (the window manager's frame is taken to be this
    // window's): centred over the window, as Qt would place it, its title bar can fall off a short
    // screen.
    if (const QScreen* tela = screen()) {
        const QRect area = tela->availableGeometry();
        const QSize moldura = frameGeometry().size() - size();
        const QSize tamanho = m_janelaRecusadas->size().boundedTo(area.size() - moldura);
        m_janelaRecusadas->resize(tamanho);
        m_janelaRecusadas->move(
            area.x() + std::max(0, (area.width() - tamanho.width() - moldura.width()) / 2),
            area.y() + std::max(0, (area.height() - tamanho.height() - moldura.height()) / 2));
    }
    m_janelaRecusadas->show();
    m_janelaRecusadas->activateWindow();
}

void Form1::procuraArquivo() {
    const QString nome =
        m_dialogos.abreArquivo(this, QStringLiteral("Arquivo de Importação de Cadastro"),
                               m_pastaDoArquivo, QStringLiteral("Arquivo Texto (*.txt)"));
    // A cancelled dialog leaves whatever the operator typed exactly as it was.
    if (nome.isEmpty()) return;
    if (const auto existente = arquivoExistente(nome)) {
        // The path as the operator's system writes it: backslashes on Windows.
        m_caminho->setText(QDir::toNativeSeparators(*existente));
        m_pastaDoArquivo = QFileInfo(*existente).absolutePath();
    }
}

Inicio iniciaPrograma(const QString& pastaExecutavel, Dialogos& dialogos) {
    const QString atencao = QString::fromUtf8(kTituloAtencao);
    Inicio inicio;
    inicio.saida = 1;
    try {
        InstalacaoAberta instalacao = abreInstalacao(pastaExecutavel, std::nullopt);
        if (!instalacao.aviso.isEmpty()) {
            dialogos.aviso(nullptr, instalacao.aviso, atencao);
            return inicio;
        }
        inicio.janela =
            std::make_unique<Form1>(pastaExecutavel, dialogos, std::move(instalacao.banco),
                                    instalacao.empresas, instalacao.caminhoBanco);
        inicio.saida = 0;
    } catch (const Erro& e) {
        dialogos.aviso(nullptr, e.mensagem(), atencao);
    } catch (const std::bad_alloc&) {
        dialogos.aviso(nullptr, QString::fromUtf8(kAvisoSemMemoria), atencao);
    }
    return inicio;
}

}  // namespace qvx
