#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <deque>

#include "apoio_janela.h"
#include "comum/plataforma.h"
#include "instalacao.h"
#include "ui/andamento.h"
#include "ui/dialogo_recusadas.h"
#include "ui/dialogos.h"
#include "ui/imagem_layout.h"
#include "ui/janela.h"

namespace qvx {
namespace {

using teste::DialogosGravador;
using teste::Instalacao;
using teste::JanelaTest;
using teste::linhaValida;

struct CasoControle {
    const char* nome;
    // Compared with the class name in the meta-object, so a subclass that declares its own
    // Q_OBJECT would not match.
    const char* classe;
    const char* container;
    QRect geometria;  // an empty size: the control fits its text
    const char* texto;
    int tab;  // -1: takes no focus
};

// Positions count from the container's corner: cbEmpresa at 8,37 is measured inside Frame2, not in
// the window. The tab numbers follow the order that the Tab test walks, but the placement test
// only looks at whether they are negative.
const CasoControle kControles[] = {
    {"Label5", "QLabel", "Form1", {6, 3, 0, 0}, "Layout arquivo texto de importação", -1},
    {"Line1", "QFrame", "Form1", {8, 20, 490, 2}, "", -1},
    {"Line2", "QFrame", "Form1", {8, 20, 2, 439}, "", -1},
    {"Image1", "QLabel", "Form1", {9, 20, 490, 442}, "", -1},
    {"Frame1", "QGroupBox", "Form1", {7, 466, 493, 70}, "Arquivo de Importação", -1},
    {"Label1", "QLabel", "Frame1", {6, 21, 0, 0}, "Caminho", -1},
    {"txtCaminho", "QLineEdit", "Frame1", {6, 38, 438, 22}, "", 0},
    {"cmdAbrir", "QPushButton", "Frame1", {447, 38, 38, 23}, "...", 1},
    {"Frame2", "QGroupBox", "Form1", {7, 538, 493, 151}, "Dados Padrões", -1},
    {"Label2", "QLabel", "Frame2", {8, 21, 0, 0}, "Empresa", -1},
    {"cbEmpresa", "QComboBox", "Frame2", {8, 37, 475, 21}, "", 2},
    {"Label3", "QLabel", "Frame2", {8, 62, 0, 0}, "Parâmetro", -1},
    {"cbParametro", "QComboBox", "Frame2", {8, 78, 328, 21}, "", 3},
    {"Label4", "QLabel", "Frame2", {8, 103, 0, 0}, "Escala", -1},
    {"cbEscala", "QComboBox", "Frame2", {8, 119, 328, 21}, "", 4},
    {"ckIntPre", "QCheckBox", "Frame2", {347, 82, 141, 13}, "Intervalo Pré-Assinalado", 5},
    {"ckIntFlex", "QCheckBox", "Frame2", {347, 104, 112, 13}, "Intervalo Flexível", 6},
    {"ckFolgaFeriado", "QCheckBox", "Frame2", {347, 126, 116, 13}, "Folga nos Feriados", 7},
    {"cmdImportar", "QPushButton", "Form1", {245, 693, 127, 31}, "", 8},
    {"cmdcancelar", "QPushButton", "Form1", {373, 693, 127, 31}, "", 9},
};

// Push buttons and check boxes share the QAbstractButton branch. Combo boxes and plain frames fall
// through to a null string, which Qt treats as equal to the empty text in the table.
QString textoDe(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return b->text();
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    return {};
}

// A name that is not listed yields an empty string, which is also what toolTip() gives for a
// control without one. One comparison thus covers both groups.
const QHash<QString, QString> kDicas{
    {"cmdAbrir", "Abrir arquivo"}, {"cmdImportar", "Importar"}, {"cmdcancelar", "Cancelar"}};

TEST_F(JanelaTest, EveryControlInItsPlace) {
    EXPECT_EQ(janela->objectName(), "Form1");
    EXPECT_EQ(janela->size(), QSize(506, 727));
    // Equal minimum and maximum sizes are what make the window fixed.
    EXPECT_EQ(janela->minimumSize(), janela->maximumSize());
    EXPECT_FALSE(janela->windowFlags() & Qt::WindowMaximizeButtonHint);
    for (const CasoControle& c : kControles) {
        // Adds the control's name to each failure inside the loop.
        SCOPED_TRACE(c.nome);
        QWidget* w = achar<QWidget>(c.nome);
        ASSERT_NE(w, nullptr);
        EXPECT_STREQ(w->metaObject()->className(), c.classe);
        EXPECT_EQ(w->parentWidget()->objectName(), QLatin1String(c.container));
        // A rectangle of zero width and height is empty. For such a label only the corner is
        // fixed; its width depends on the font at hand, so it is required to be at least that of
        // its text.
        if (c.geometria.isEmpty()) {
            EXPECT_EQ(w->pos(), c.geometria.topLeft());
            EXPECT_GE(w->width(), QFontMetrics(w->font()).horizontalAdvance(textoDe(w)));
        } else {
            EXPECT_EQ(w->geometry(), c.geometria);
        }
        EXPECT_EQ(textoDe(w), QString::fromUtf8(c.texto));
        // Any focus policy other than NoFocus counts, whether the control takes the focus by key
        // or by mouse.
        EXPECT_EQ(w->focusPolicy() != Qt::NoFocus, c.tab >= 0);
        // The buttons without a word on them say what they do, to the mouse and to a screen
        // reader; no other control has a tooltip.
        const QString dica = kDicas.value(QLatin1String(c.nome));
        EXPECT_EQ(w->toolTip(), dica);
        if (!dica.isEmpty()) {
            EXPECT_EQ(w->accessibleName(), dica);
        }
    }
    EXPECT_TRUE(achar<QCheckBox>("ckFolgaFeriado")->isChecked());
    EXPECT_FALSE(achar<QCheckBox>("ckIntPre")->isChecked());
}

TEST_F(JanelaTest, CheckBoxTextsShowWhole) {
    for (const char* nome : {"ckIntPre", "ckIntFlex", "ckFolgaFeriado"}) {
        auto* ck = achar<QCheckBox>(nome);
        const QStyle* estilo = ck->style();
        // Indicator, gap and text side by side give the width the style needs. The boxes have
        // fixed widths in the layout, so a wider font would cut the text rather than enlarge the
        // control.
        const int necessario = estilo->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, ck) +
                               estilo->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, ck) +
                               ck->fontMetrics().horizontalAdvance(ck->text());
        EXPECT_LE(necessario, ck->width()) << nome;
    }
}

TEST_F(JanelaTest, TabCyclesInTheTablesOrderStartingInThePath) {
    EXPECT_EQ(focado(), "txtCaminho");
    QStringList visitados;
    // Ten controls take the focus, so the tenth press must come back to the path. Each key goes to
    // whatever holds the focus at that moment, as it does for the operator.
    for (int i = 0; i < 10; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        visitados << focado();
    }
    EXPECT_EQ(visitados, (QStringList{"cmdAbrir", "cbEmpresa", "cbParametro", "cbEscala",
                                      "ckIntPre", "ckIntFlex", "ckFolgaFeriado", "cmdImportar",
                                      "cmdcancelar", "txtCaminho"}));
}

TEST_F(JanelaTest, TitleComesFromTheVersion) {
    EXPECT_EQ(janela->windowTitle(),
              QStringLiteral("Importação de Cadastro de Funcionários Quorvix - v.1.06"));
    // The second and third numbers are joined without a point: 2, 3 and 12 give "2.312", just as
    // 1, 0 and 6 give "1.06".
    EXPECT_TRUE(tituloJanela(2, 3, 12).endsWith(" - v.2.312"));
}

// No company is chosen for the operator, and the parameter list stays empty until there is one.
TEST_F(JanelaTest, CompaniesInTheTablesOrderNoneSelected) {
    auto* cb = achar<QComboBox>("cbEmpresa");
    EXPECT_EQ(cb->count(), 2);
    EXPECT_EQ(cb->itemText(0), "0001  -  Empresa Um");
    EXPECT_EQ(cb->currentIndex(), -1);
    EXPECT_EQ(achar<QComboBox>("cbParametro")->count(), 0);
}

TEST_F(JanelaTest, ChoosingACompanyWithTheKeyboardRefillsTheLists) {
    escolhe("cbEmpresa", 1);
    auto* parametro = achar<QComboBox>("cbParametro");
    auto* escala = achar<QComboBox>("cbEscala");
    // Two parameter sets and the blank entry in front of them, which is the one selected at first.
    EXPECT_EQ(parametro->count(), 3);
    EXPECT_EQ(parametro->currentText(), " ");
    escolhe("cbParametro", 2);
    EXPECT_EQ(parametro->currentText(), "0002 - Noturno");
    escolhe("cbEmpresa", 1);  // the second company: neither parameter sets nor schedules
    // A company without sets gets one entry and no blank. That entry is already selected, and the
    // earlier choice of "0002 - Noturno" is gone.
    EXPECT_EQ(parametro->count(), 1);
    EXPECT_EQ(parametro->currentText(), "0001 - Nenhum Cadastro");
    EXPECT_EQ(escala->currentText(), "0001 - Nenhum Cadastro");
}

TEST_F(JanelaTest, ImportThroughTheWindow) {
    // The third line repeats the first value of the first line with a new second value, which
    // makes it the one error among three lines. The last line has no line break after it and must
    // still be read.
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("2", "2") +
                                         "\r\n" + linhaValida("1", "3"));
    QTest::keyClicks(achar<QLineEdit>("txtCaminho"), arquivo);
    escolhe("cbEmpresa", 1);
    escolhe("cbParametro", 1);
    escolhe("cbEscala", 2);
    // Returns only when the run is over and its notice has been answered, so the results can be
    // checked right away.
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_EQ(dialogos.avisos[0].texto, "Fim do Processo\rErros: 1\rCorretos: 2");
    EXPECT_EQ(dialogos.avisos[0].titulo, "Fim do Processo");
    // The wait cursor of the run is gone before the final notice, and stays gone.
    EXPECT_FALSE(dialogos.avisos[0].cursorDeEspera);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    // Ties the choices to the rows: one press chose parameter set 0001, two chose schedule 0002,
    // and the holiday box was left checked as it starts.
    EXPECT_EQ(
        inst.consulta(
            "SELECT count(*) FROM Cad_Funcionarios WHERE Parametro = '0001' AND Escala = '0002' "
            "AND Folga_Feriados = 'S'"),
        "2");
    // The window keeps what the operator chose.
    EXPECT_EQ(achar<QLineEdit>("txtCaminho")->text(), arquivo);
    EXPECT_EQ(achar<QComboBox>("cbEscala")->currentText(), "0002 - Turno");
}

// During a run the window still answers the system (a timer fires before the final notice, so it
// repaints too), and what the operator clicks meanwhile is discarded: a click on the cancel button
// does not end the program. (Closing the window stops the run: StopTest.)
TEST_F(JanelaTest, WindowAnswersDuringARunAndDiscardsTheOperatorsInput) {
    const QString arquivo = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("2", "2"));
    QTest::keyClicks(achar<QLineEdit>("txtCaminho"), arquivo);
    escolhe("cbEmpresa", 1);
    escolhe("cbParametro", 1);
    escolhe("cbEscala", 1);
    bool atendeu = false;
    std::size_t avisosAntes = 99;
    bool cancelou = false;
    QObject::connect(achar<QPushButton>("cmdcancelar"), &QPushButton::clicked,
                     [&] { cancelou = true; });
    QTimer::singleShot(0, janela, [&] {
        atendeu = true;
        avisosAntes = dialogos.avisos.size();
        QTest::mouseClick(achar<QPushButton>("cmdcancelar"), Qt::LeftButton);
    });
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    EXPECT_TRUE(atendeu) << "no event was served during the run";
    EXPECT_EQ(avisosAntes, 0u) << "the timer fired only after the final notice";
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_EQ(dialogos.avisos[0].texto, "Fim do Processo\rErros: 0\rCorretos: 2");
    EXPECT_TRUE(janela->isVisible());
    EXPECT_FALSE(cancelou);
}

// A run that lasts shows how far it is in a box of its own, and "Parar" there stops it once the
// batch in progress is stored: the notice says so with the exact counts, the table holds exactly
// what it counts, and a second run adds the rest. The window's own controls still discard clicks.
TEST_F(JanelaTest, LongRunShowsProgressAndStopsAfterABatch) {
    constexpr int kLinhas = 20000;
    const QString arquivo = inst.arquivo(teste::arquivoGrande(kLinhas));
    QTest::keyClicks(achar<QLineEdit>("txtCaminho"), arquivo);
    escolhe("cbEmpresa", 1);
    escolhe("cbParametro", 1);
    escolhe("cbEscala", 1);
    // Small batches, and the box from the first one on, so that a run of this size lasts many
    // batches past the moment the box shows.
    janela->ajustaExecucao(50, 0);
    bool cancelou = false;
    QObject::connect(achar<QPushButton>("cmdcancelar"), &QPushButton::clicked,
                     [&] { cancelou = true; });
    QString titulo, texto;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* caixa = janela->findChild<DialogoAndamento*>();
        if (!caixa || !caixa->isVisible() || !texto.isEmpty()) return;
        auto* rotulo = caixa->findChild<QLabel*>("Texto");
        // Once a batch is stored.
        if (!rotulo || rotulo->text().contains("Corretos: 0 ")) return;
        titulo = caixa->windowTitle();
        texto = rotulo->text();
        EXPECT_GT(caixa->findChild<QProgressBar*>("Barra")->value(), 0);
        // The keyboard goes to the box (Esc, Enter), above the window.
        EXPECT_EQ(QApplication::activeWindow(), caixa);
        QTest::mouseClick(achar<QPushButton>("cmdcancelar"), Qt::LeftButton);
        QTest::mouseClick(caixa->findChild<QPushButton*>("Parar"), Qt::LeftButton);
    });
    vigia.start(5);
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    vigia.stop();
    EXPECT_EQ(titulo, "Importação em andamento");
    EXPECT_TRUE(texto.startsWith("Linhas lidas: ")) << texto.toStdString();
    EXPECT_FALSE(cancelou);
    EXPECT_EQ(janela->findChild<DialogoAndamento*>(), nullptr) << "the box outlived the run";
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    const int guardadas = paradaPeloOperador(kLinhas);
    EXPECT_GT(guardadas, 0);
    EXPECT_EQ(dialogos.avisos[0].titulo, "Atenção");

    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), 2u);
    EXPECT_EQ(dialogos.avisos[1].texto, QStringLiteral("Fim do Processo\rErros: %1\rCorretos: %2")
                                            .arg(guardadas)
                                            .arg(kLinhas - guardadas));
    EXPECT_EQ(inst.funcionarios(), kLinhas);
}

struct CasoParada {
    const char* nome;
    int andamentoAposMs;  // when the progress box shows by itself
    std::function<void(Form1&, DialogoAndamento*)> pede;
    const char* dito;  // what the box says once asked
    bool janelaFica;
};
class StopTest : public JanelaTest, public ::testing::WithParamInterface<CasoParada> {};

// Every way of asking a run to stop stops it once the batch in progress is stored, and the
// progress box says so at once (it appears for it when it was not up yet): the close button a
// window manager puts on the box, Esc there, and closing the window itself, after which the
// window closes too.
TEST_P(StopTest, StopsAfterTheBatchAndSaysSo) {
    const CasoParada& c = GetParam();
    constexpr int kLinhas = 20000;
    preenche(inst.arquivo(teste::arquivoGrande(kLinhas)));
    janela->ajustaExecucao(50, c.andamentoAposMs);
    bool pediu = false;
    QString dito;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* caixa = janela->findChild<DialogoAndamento*>();
        if (pediu || (c.andamentoAposMs == 0 && (!caixa || !caixa->isVisible()))) return;
        pediu = true;
        c.pede(*janela, caixa);
        caixa = janela->findChild<DialogoAndamento*>();
        ASSERT_NE(caixa, nullptr) << "nothing tells the operator what happens";
        EXPECT_TRUE(caixa->isVisible());
        dito = caixa->findChild<QLabel*>("Texto")->text();
    });
    vigia.start(5);
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    vigia.stop();
    ASSERT_TRUE(pediu) << "the run ended before the test could ask";
    EXPECT_TRUE(dito.contains(QString::fromUtf8(c.dito))) << dito.toStdString();
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    paradaPeloOperador(kLinhas);
    EXPECT_EQ(janela->isVisible(), c.janelaFica);
}

INSTANTIATE_TEST_SUITE_P(
    Janela, StopTest,
    ::testing::Values(
        CasoParada{"CloseButtonOfTheProgressBox", 0,
                   [](Form1&, DialogoAndamento* caixa) { caixa->close(); },
                   "Parando depois do lote em andamento…", true},
        CasoParada{"EscapeInTheProgressBox", 0,
                   [](Form1&, DialogoAndamento* caixa) { QTest::keyClick(caixa, Qt::Key_Escape); },
                   "Parando depois do lote em andamento…", true},
        CasoParada{"ClosingTheWindowBeforeTheBoxShows", 60000,
                   [](Form1& janela, DialogoAndamento*) { janela.close(); },
                   "Parando depois do lote em andamento…\nO programa fecha quando a importação "
                   "parar.",
                   false}),
    [](const auto& info) { return std::string(info.param.nome); });

// On a real X server with a window manager (tests/ui/x11/na-tela.sh: a laptop's screen, 1366x768
// or 1280x720, whose bottom 40 pixels a panel reserves); skipped elsewhere.
class JanelaX11Test : public JanelaTest {
  protected:
    void SetUp() override {
        // The variable also holds the path of the ping helper, so without it the long-run test
        // would have nothing to start. Skipping comes before JanelaTest::SetUp, and no window is
        // opened.
        if (QGuiApplication::platformName() != "xcb" || qEnvironmentVariableIsEmpty("QVX_X11_PING"))
            GTEST_SKIP() << "needs an X server with a window manager (tests/ui/x11/na-tela.sh)";
        JanelaTest::SetUp();
        // Until the window manager adds its frame, frameGeometry() equals the bare window and a
        // position taken from it would mean little.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return janela->frameGeometry().size() != janela->size(); }, 10000))
            << "the window manager never framed the window";
    }
};

// On a laptop's screen with a panel (each ctest entry starts one: 1366x768 and 1280x720, less the
// panel's 40 pixels), the window, frame and all, is inside the area the panel leaves, centred
// across: every control is wholly on the screen, the two picture buttons above the panel, and
// every control but the layout picture (which gives way) keeps its size as drawn.
TEST_F(JanelaX11Test, EveryControlInsideTheWorkArea) {
    const QRect tela = janela->screen()->geometry();
    const QRect area = janela->screen()->availableGeometry();
    EXPECT_EQ(area, QRect(0, 0, tela.width(), tela.height() - 40));
    const bool dentro = QTest::qWaitFor(
        [&] {
            const QRect quadro = janela->frameGeometry();
            return area.contains(quadro) &&
                   quadro.left() == area.left() + (area.width() - quadro.width()) / 2;
        },
        5000);
    const QRect quadro = janela->frameGeometry();
    ASSERT_TRUE(dentro) << "frame " << quadro.x() << "," << quadro.y() << " " << quadro.width()
                        << "x" << quadro.height() << " on " << tela.width() << "x" << tela.height();
    for (const CasoControle& c : kControles) {
        SCOPED_TRACE(c.nome);
        QWidget* w = achar<QWidget>(c.nome);
        ASSERT_NE(w, nullptr);
        const QRect naTela(w->mapToGlobal(QPoint(0, 0)), w->size());
        EXPECT_TRUE(area.contains(naTela))
            << naTela.x() << "," << naTela.y() << " " << naTela.width() << "x" << naTela.height();
        if (!c.geometria.isEmpty() && qstrcmp(c.nome, "Image1") != 0 &&
            qstrcmp(c.nome, "Line2") != 0) {
            EXPECT_EQ(w->size(), c.geometria.size());
        }
    }
}

// During a long run the window answers the window manager's ping (a program that does not is
// offered to be killed), and "Parar" stops the run after a batch.
TEST_F(JanelaX11Test, LongRunAnswersTheWindowManagerAndStops) {
    constexpr int kLinhas = 20000;
    QTest::keyClicks(achar<QLineEdit>("txtCaminho"), inst.arquivo(teste::arquivoGrande(kLinhas)));
    escolhe("cbEmpresa", 1);
    escolhe("cbParametro", 1);
    escolhe("cbEscala", 1);
    janela->ajustaExecucao(50, 0);
    // The helper is ready before the run starts, and asks when told to.
    QProcess ping;
    ping.start(QStringLiteral("/usr/bin/python3"),
               {qEnvironmentVariable("QVX_X11_PING"), QString::number(janela->winId()), "20"});
    ASSERT_TRUE(ping.waitForStarted());
    bool perguntou = false;
    int respostaDoPing = -1;
    QObject::connect(&ping, &QProcess::finished, [&](int saida) {
        respostaDoPing = saida;
        if (auto* caixa = janela->findChild<DialogoAndamento*>())
            QTest::mouseClick(caixa->findChild<QPushButton*>("Parar"), Qt::LeftButton);
    });
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* caixa = janela->findChild<DialogoAndamento*>();
        if (!caixa || !caixa->isVisible() || perguntou ||
            caixa->findChild<QLabel*>("Texto")->text().contains("Corretos: 0 "))
            return;
        // What the operator sees during the run, for a look (tests/ui/x11/capturas.sh makes the
        // pictures in docs/ with the demo database).
        if (const QString captura = qEnvironmentVariable("QVX_CAPTURA"); !captura.isEmpty())
            janela->screen()->grabWindow(0).save(captura);
        perguntou = true;
        ping.write("\n");
    });
    vigia.start(5);
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    vigia.stop();
    ping.waitForFinished(30000);
    EXPECT_EQ(respostaDoPing, 0) << "no answer to the ping while the run went";
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    paradaPeloOperador(kLinhas);
}

// Closing the window from the window manager (its close button, or a task bar's "close") while
// the progress box is up reaches the window (Qt drops it for a window a modal box blocks): the run
// stops after the batch in progress, and the window closes once the stopped notice was answered.
// What the box says meanwhile: StopTest.
TEST_F(JanelaX11Test, ClosingTheWindowDuringARunStopsItThenCloses) {
    constexpr int kLinhas = 20000;
    preenche(inst.arquivo(teste::arquivoGrande(kLinhas)));
    janela->ajustaExecucao(50, 0);
    bool pediu = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        auto* caixa = janela->findChild<DialogoAndamento*>();
        if (pediu || !caixa || !caixa->isVisible() ||
            caixa->findChild<QLabel*>("Texto")->text().contains("Corretos: 0 "))
            return;
        pediu = true;
        // The window manager passes the request on in its own time, and drops one that comes
        // while it is still taking the new window in: asked again until it arrived. The run,
        // whose events are handled here, goes no further meanwhile, so it cannot end first.
        QDeadlineTimer prazo(60000);
        while (!caixa->parar() && !prazo.hasExpired()) {
            QProcess::execute(
                QStringLiteral("/usr/bin/python3"),
                {qEnvironmentVariable("QVX_X11_FECHA"), QString::number(janela->winId())});
            QDeadlineTimer resposta(2000);
            while (!caixa->parar() && !resposta.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    });
    vigia.start(5);
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    vigia.stop();
    ASSERT_TRUE(pediu);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_TRUE(dialogos.avisos[0].texto.startsWith("A importação foi parada antes do fim:"))
        << dialogos.avisos[0].texto.toStdString();
    EXPECT_LT(inst.funcionarios(), kLinhas) << "the run ended before it was stopped";
    EXPECT_FALSE(janela->isVisible());
}

// The list of refused lines, opened from the final notice, is inside the area the panel leaves,
// frame and all, with its buttons.
TEST_F(JanelaX11Test, RefusedLinesListInsideTheWorkArea) {
    QByteArray dados;
    for (int i = 1; i <= 300; ++i)
        dados += linhaValida(QString::number(i % 3 == 0 ? i - 1 : i), QString::number(1000 + i)) +
                 "\r\n";
    preenche(inst.arquivo(dados));
    dialogos.aceitaOpcao = true;
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    auto* lista = janela->findChild<DialogoRecusadas*>();
    ASSERT_NE(lista, nullptr);
    const QRect area = lista->screen()->availableGeometry();
    const bool dentro = QTest::qWaitFor(
        [&] {
            return lista->frameGeometry().size() != lista->size() &&
                   area.contains(lista->frameGeometry());
        },
        5000);
    const QRect quadro = lista->frameGeometry();
    EXPECT_TRUE(dentro) << "frame " << quadro.x() << "," << quadro.y() << " " << quadro.width()
                        << "x" << quadro.height();
    for (const char* nome : {"cbMotivo", "tbLinhas", "cmdSalvar", "cmdFechar"}) {
        auto* w = lista->findChild<QWidget*>(nome);
        ASSERT_NE(w, nullptr) << nome;
        EXPECT_TRUE(area.contains(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()))) << nome;
    }
}

struct CasoAndamento {
    const char* nome;
    Andamento andamento;
    const char* texto;
};
class AndamentoTest : public ::testing::TestWithParam<CasoAndamento> {};

// The counts are read at a glance in Brazilian Portuguese, whatever the system is set to.
TEST_P(AndamentoTest, TellsTheLinesTheShareOfTheFileAndTheTallies) {
    const QLocale antes;
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(textoDoAndamento(GetParam().andamento), QString::fromUtf8(GetParam().texto));
    QLocale::setDefault(antes);
}

INSTANTIATE_TEST_SUITE_P(
    Janela, AndamentoTest,
    ::testing::Values(
        CasoAndamento{"Hundreds",
                      {500, 250, 1000, {400, 100}},
                      "Linhas lidas: 500 (25% do arquivo)\rCorretos: 400   Erros: 100"},
        CasoAndamento{"MillionsWithThousandsSeparators",
                      {1234567, 400'000'000, 1'000'000'000, {1000000, 234567}},
                      "Linhas lidas: 1.234.567 (40% do arquivo)\rCorretos: 1.000.000   "
                      "Erros: 234.567"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The final notice's title is never cut by a box only as wide as its three short lines.
TEST(Aviso, IsWideEnoughForItsTitle) {
    const auto caixa =
        criaAviso(nullptr, "Fim do Processo\rErros: 0\rCorretos: 3", "Fim do Processo");
    // Shown first, because the width is only settled when the box is laid out.
    caixa->show();
    QFont fonte = caixa->font();
    // Measured in bold, the wider form, since a title bar may draw its text that way.
    fonte.setBold(true);
    EXPECT_GT(caixa->width(), QFontMetrics(fonte).horizontalAdvance("Fim do Processo") + 100);
    // The program separates lines with carriage returns; the box must turn them into line feeds to
    // show three lines.
    EXPECT_EQ(caixa->text(), "Fim do Processo\nErros: 0\nCorretos: 3");
}

struct CasoFoco {
    const char* nome;
    // Numbers of presses on the Down key. Zero leaves the list alone, which means no company, or
    // the blank entry in the other two.
    int empresa, parametro, escala;
    bool comArquivo;
    const char* aviso;
    const char* foco;
};
// WithParamInterface adds the parameter to an existing fixture. TestWithParam would bring in a
// second ::testing::Test base beside the one from JanelaTest.
class FocoTest : public JanelaTest, public ::testing::WithParamInterface<CasoFoco> {};

TEST_P(FocoTest, EachPreconditionNoticeMovesTheFocus) {
    const CasoFoco& c = GetParam();
    if (c.comArquivo) achar<QLineEdit>("txtCaminho")->setText(inst.arquivo(linhaValida("1", "1")));
    if (c.empresa) escolhe("cbEmpresa", c.empresa);
    if (c.parametro) escolhe("cbParametro", c.parametro);
    if (c.escala) escolhe("cbEscala", c.escala);
    // The focus starts on the import button, so finding it elsewhere afterwards shows that the
    // refusal moved it.
    achar<QPushButton>("cmdImportar")->setFocus();
    QTest::keyClick(achar<QPushButton>("cmdImportar"), Qt::Key_Return);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_EQ(dialogos.avisos[0].texto, QString::fromUtf8(c.aviso));
    EXPECT_EQ(dialogos.avisos[0].titulo, "Atenção");
    EXPECT_FALSE(dialogos.avisos[0].cursorDeEspera);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(focado(), QLatin1String(c.foco));
    // The check comes before anything is stored: a refused start leaves the table empty.
    EXPECT_EQ(inst.funcionarios(), 0);
}

// Each case leaves one thing out, except the one without a company, where the other two lists
// cannot be filled either. It shows that the company is asked for first and that a single notice
// is given.
INSTANTIATE_TEST_SUITE_P(
    Janela, FocoTest,
    ::testing::Values(
        CasoFoco{"EmptyPath", 1, 1, 1, false, "Selecione o arquivo de importação", "txtCaminho"},
        CasoFoco{"NoCompany", 0, 0, 0, true, "Preenchimento Obrigatório", "cbEmpresa"},
        CasoFoco{"BlankParameterSet", 1, 0, 1, true, "Preenchimento Obrigatório", "cbParametro"},
        CasoFoco{"BlankSchedule", 1, 1, 0, true, "Preenchimento Obrigatório", "cbEscala"}),
    [](const auto& info) { return std::string(info.param.nome); });

// In many dialogs Enter presses a default button and Escape closes the window. Here neither may
// start an import or lose what was typed, whether the key goes to the path or to the window
// itself.
TEST_F(JanelaTest, EnterInThePathAndEscapePressNothing) {
    auto* caminho = achar<QLineEdit>("txtCaminho");
    QTest::keyClick(caminho, Qt::Key_Return);
    QTest::keyClick(caminho, Qt::Key_Escape);
    QTest::keyClick(janela, Qt::Key_Escape);
    EXPECT_TRUE(dialogos.avisos.empty());
    EXPECT_TRUE(janela->isVisible());
}

// Enter and Space each open the file dialog once, and no answer is queued, so both requests end as
// cancelled. An import started by mistake would have left a notice about the empty path.
TEST_F(JanelaTest, SpaceAndEnterPressTheFocusedButtonOnly) {
    auto* abrir = achar<QPushButton>("cmdAbrir");
    abrir->setFocus();
    QTest::keyClick(abrir, Qt::Key_Return);
    QTest::keyClick(abrir, Qt::Key_Space);
    EXPECT_EQ(dialogos.pedidos.size(), 2u);
    EXPECT_TRUE(dialogos.avisos.empty());
}

TEST_F(JanelaTest, CancelEndsTheProgramWithoutAsking) {
    // The click waits until exec() is running, because a request to quit made before the event
    // loop starts would be lost.
    QTimer::singleShot(
        0, [&] { QTest::mouseClick(achar<QPushButton>("cmdcancelar"), Qt::LeftButton); });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // a safety net, never reached
    EXPECT_EQ(QCoreApplication::exec(), 0);
    EXPECT_TRUE(dialogos.avisos.empty());
}

TEST_F(JanelaTest, FileDialogFillsThePathOnlyWithAnExistingFile) {
    auto* caminho = achar<QLineEdit>("txtCaminho");
    auto* abrir = achar<QPushButton>("cmdAbrir");
    const QString existente = inst.arquivo("x", "escolhido.txt");

    // The first time it opens in the user's own folder (Documents on Windows), never in the
    // program's; then where the last file was chosen.
    dialogos.respostas = {existente};
    QTest::mouseClick(abrir, Qt::LeftButton);
    EXPECT_EQ(caminho->text(), QDir::toNativeSeparators(existente));
    ASSERT_EQ(dialogos.pedidos.size(), 1u);
    EXPECT_EQ(dialogos.pedidos[0],
              (QStringList{"Arquivo de Importação de Cadastro", plataforma::pastaDosDocumentos(),
                           "Arquivo Texto (*.txt)"}));
    EXPECT_NE(plataforma::pastaDosDocumentos(), inst.pasta);

    caminho->setText("digitado à mão");
    dialogos.respostas = {inst.pasta + "/inexistente.txt"};
    QTest::mouseClick(abrir, Qt::LeftButton);
    EXPECT_EQ(caminho->text(), "digitado à mão");
    EXPECT_EQ(dialogos.pedidos.back()[1], QFileInfo(existente).absolutePath());

    // Cancelling never rewrites what the operator typed, not even with the earlier choice.
    QTest::mouseClick(abrir, Qt::LeftButton);
    EXPECT_EQ(caminho->text(), "digitado à mão");
}

// The file dialog speaks Portuguese, as the program's own texts do: its buttons, its labels and
// the warning for a file that does not exist; the title and filter stay the window's.
TEST(DialogoArquivo, SpeaksPortuguese) {
    // Loaded before the dialog is built, since its texts are translated as its parts are created.
    ASSERT_TRUE(carregaTraducoesDoQt(*QCoreApplication::instance()))
        << "qtbase_pt_BR.qm not found (Debian package qt6-translations-l10n)";
    QTemporaryDir dir;
    const auto dialogo = criaDialogoArquivo(nullptr, "Arquivo de Importação de Cadastro",
                                            dir.path(), "Arquivo Texto (*.txt)");
    dialogo->show();
    EXPECT_EQ(dialogo->windowTitle(), "Arquivo de Importação de Cadastro");
    EXPECT_EQ(dialogo->nameFilters(), QStringList{"Arquivo Texto (*.txt)"});
    QStringList textos;
    // Ampersands mark the keyboard shortcuts inside the texts and are removed before comparing.
    // Hidden labels are left out, because the operator does not see them.
    for (const auto* b : dialogo->findChildren<QDialogButtonBox*>())
        for (const auto* botao : b->buttons()) textos << botao->text().remove(u'&');
    for (const auto* l : dialogo->findChildren<QLabel*>())
        if (l->isVisible()) textos << l->text().remove(u'&');
    for (const char* portugues :
         {"Abrir", "Cancelar", "Procurar em:", "Nome do arquivo:", "Arquivos do tipo:"})
        EXPECT_TRUE(textos.contains(portugues))
            << portugues << " not in " << textos.join('|').toStdString();

    // The warning for a name that names no file, answered as soon as it shows.
    QString aviso;
    // Accepting a missing name opens a modal box and holds the test there. The timer fires in that
    // box's own event loop, keeps the text and closes it; without it the test would hang.
    QTimer::singleShot(0, [&] {
        if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            aviso = caixa->text();
            caixa->accept();
        }
    });
    dialogo->selectFile("nao-existe.txt");
    // accept() is protected in QFileDialog, so it is called by name through the meta-object.
    QMetaObject::invokeMethod(dialogo.get(), "accept");
    EXPECT_TRUE(aviso.contains("Arquivo não encontrado.")) << aviso.toStdString();
}

TEST_F(JanelaTest, TabbingIntoThePathSelectsItsText) {
    auto* caminho = achar<QLineEdit>("txtCaminho");
    caminho->setText(QString(1500, 'a'));
    // The cancel button is the last stop, so one Tab wraps round to the path.
    achar<QPushButton>("cmdcancelar")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(focado(), "txtCaminho");
    EXPECT_EQ(caminho->selectionStart(), 0);
    // Of the 1500 characters set above, 1000 are selected, counted from the start.
    EXPECT_EQ(caminho->selectedText().size(), 1000);
}

// An engine error that stops a run: the operator's sentence first, the engine's own words on a
// line of their own after it, never inside the sentence.
TEST_F(JanelaTest, EngineErrorDuringARunKeepsTheEnginesWordsOnALineOfTheirOwn) {
    inst.construtor->executa(
        "CREATE TRIGGER recusa BEFORE INSERT ON Cad_Funcionarios "
        "BEGIN SELECT RAISE(ABORT, 'cadastro fechado para manutencao'); END");
    preenche(inst.arquivo(linhaValida("1", "1")));
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    const QStringList linhas = dialogos.avisos[0].texto.split(u'\r');
    ASSERT_GE(linhas.size(), 4) << dialogos.avisos[0].texto.toStdString();
    EXPECT_EQ(linhas[0], "A importação foi interrompida por um erro:");
    EXPECT_FALSE(linhas[1].contains("cadastro fechado")) << linhas[1].toStdString();
    EXPECT_TRUE(linhas.contains("Detalhe do banco de dados: cadastro fechado para manutencao"))
        << dialogos.avisos[0].texto.toStdString();
    EXPECT_EQ(linhas.last(), "Corretos: 0");
}

TEST_F(JanelaTest, EngineErrorWhileRefillingTheListsIsToldAndTheProgramGoesOn) {
    // The table is dropped through the builder's own connection while the window is open, so the
    // error comes up only when choosing a company refills the lists.
    inst.construtor->executa("DROP TABLE Cad_Escalas");
    escolhe("cbEmpresa", 1);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_EQ(dialogos.avisos[0].texto, "A tabela Cad_Escalas não existe no banco de dados.");
    EXPECT_TRUE(janela->isVisible());
}

struct CasoInicio {
    const char* nome;
    // Damages a complete installation before the program starts, so each case has one cause of
    // failure.
    std::function<void(Instalacao&)> prepara;
    // Only the beginning of the notice; what follows it is not compared, but is printed on
    // failure.
    const char* aviso;
};
class InicioTest : public ::testing::TestWithParam<CasoInicio> {};

TEST_P(InicioTest, FailureShowsItsNoticeAndNeverTheWindow) {
    Instalacao inst;
    GetParam().prepara(inst);
    DialogosGravador dialogos;
    // The start must return instead of throwing or waiting: no window, a nonzero exit code and one
    // notice.
    const Inicio inicio = iniciaPrograma(inst.pasta, dialogos);
    EXPECT_FALSE(inicio.janela);
    EXPECT_NE(inicio.saida, 0);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_TRUE(dialogos.avisos[0].texto.startsWith(QString::fromUtf8(GetParam().aviso)))
        << dialogos.avisos[0].texto.toStdString();
    EXPECT_EQ(dialogos.avisos[0].titulo, "Atenção");
    // Looks at every top-level widget, not only the main window, so a stray box left on screen
    // also fails.
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(w->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Janela, InicioTest,
    ::testing::Values(
        CasoInicio{"NoSettingsFile", [](Instalacao& i) { QFile::remove(i.pasta + "/QVX.ini"); },
                   "Arquivo QVX.ini não encontrado"},
        CasoInicio{"NoDatabase",
                   [](Instalacao& i) {
                       // Windows removes no file that a program holds open.
                       i.construtor.reset();
                       QFile::remove(i.banco);
                   },
                   "Banco de dados não encontrado"},
        CasoInicio{"NoCompany",
                   [](Instalacao& i) { i.construtor->executa("DELETE FROM Cad_Empresas"); },
                   "Nenhuma empresa cadastrada no Quorvix"},
        CasoInicio{"DatabaseThatCannotBeOpened",
                   [](Instalacao& i) {
                       // Closes the builder's connection before its file is overwritten with text.
                       i.construtor.reset();
                       teste::gravaArquivo(i.banco, "texto qualquer");
                   },
                   "O arquivo QVX.mdb não é um banco de dados SQLite"}),
    [](const auto& info) { return std::string(info.param.nome); });

// The size equals that of Image1 in the window, so the picture fits its label without scaling.
// Indexes start at zero: 489 and 441 are the last column and row. The points sit at mid-edge or in
// empty space, away from the lettering, so the check does not depend on fonts.
TEST(ImagemLayout, SizeAndEdges) {
    const QImage img = desenhaImagemLayout();
    EXPECT_EQ(img.size(), QSize(490, 442));
    EXPECT_EQ(img.pixelColor(489, 200), QColor(Qt::black));  // right edge
    EXPECT_EQ(img.pixelColor(488, 200), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(200, 441), QColor(Qt::black));      // bottom edge
    EXPECT_EQ(img.pixelColor(200, 0), QColor(208, 215, 229));    // top edge
    EXPECT_EQ(img.pixelColor(0, 200), QColor(208, 215, 229));    // left edge
    EXPECT_EQ(img.pixelColor(300, 20), QColor(Qt::black));       // under the headings
    EXPECT_EQ(img.pixelColor(300, 360), QColor(208, 215, 229));  // closing the empty row
    EXPECT_EQ(img.pixelColor(300, 350), QColor(Qt::white));      // inside the empty row
}

// Drawn with lower rows for a short screen, the picture keeps its grid, its rules and its edges
// where the rows put them.
TEST(ImagemLayout, LowerRowsKeepTheGridAndTheEdges) {
    for (const LinhasImagemLayout linhas :
         {LinhasImagemLayout{19, 20}, LinhasImagemLayout{15, 12}}) {
        SCOPED_TRACE(linhas.linha);
        const QImage img = desenhaImagemLayout(linhas);
        const int altura = 21 * linhas.linha + linhas.vazia + 2;
        ASSERT_EQ(img.size(), QSize(490, altura));
        EXPECT_EQ(img.pixelColor(200, altura - 1), QColor(Qt::black));         // bottom edge
        EXPECT_EQ(img.pixelColor(489, altura / 2), QColor(Qt::black));         // right edge
        EXPECT_EQ(img.pixelColor(300, linhas.linha), QColor(Qt::black));       // under the headings
        EXPECT_EQ(img.pixelColor(300, 17 * linhas.linha), QColor(Qt::black));  // grid's last line
        const int fechaVazia = 17 * linhas.linha + linhas.vazia;
        EXPECT_EQ(img.pixelColor(300, fechaVazia), QColor(208, 215, 229));
        EXPECT_EQ(img.pixelColor(300, fechaVazia - 1), QColor(Qt::white));  // inside the empty row
    }
}

struct CasoEncaixe {
    const char* nome;
    int alturaMaxima;  // what the screen's free area leaves the window
    int linha;         // the picture's rows then
    bool rola;
};
class EncaixeTest : public ::testing::TestWithParam<CasoEncaixe> {};

// Only the picture gives way on a short screen: every other control keeps its size (the window
// is shorter by what the picture gave, no more), the window fits wherever the picture can still
// be read, and the picture scrolls rather than shrink below the font's height.
TEST_P(EncaixeTest, OnlyThePictureGivesWay) {
    const CasoEncaixe& c = GetParam();
    constexpr int kLinhaMinima = 15;
    const Encaixe e = encaixaNaAltura(c.alturaMaxima, kLinhaMinima);
    EXPECT_EQ(e.linhas.linha, c.linha);
    EXPECT_EQ(e.rola(), c.rola);
    EXPECT_EQ(kAlturaJanela - e.altura, kAlturaImagemLayout - e.alturaImagem);
    EXPECT_GE(e.linhas.linha, kLinhaMinima);
    if (e.rola()) {
        // What is left, or two rows where nothing is.
        EXPECT_EQ(e.altura,
                  std::max(c.alturaMaxima, kAlturaJanela - kAlturaImagemLayout + 2 * kLinhaMinima));
    } else {
        EXPECT_EQ(e.alturaImagem, e.linhas.altura());
        // It fits, and gives no more than the rounding of its rows asks (half a row as drawn).
        EXPECT_LE(e.altura, c.alturaMaxima);
        EXPECT_LE(std::min(c.alturaMaxima, kAlturaJanela) - e.altura, kLinhaImagemLayout / 2);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Janela, EncaixeTest,
    ::testing::Values(CasoEncaixe{"TallScreenKeepsTheWindowAsDrawn", 1000, 20, false},
                      CasoEncaixe{"ExactlyTallEnough", 727, 20, false},
                      CasoEncaixe{"LaptopWithAPanel", 707, 19, false},
                      CasoEncaixe{"SmallerLaptopWithAPanel", 659, 17, false},
                      CasoEncaixe{"RowsAsLowAsTheFontAllows", 620, 15, false},
                      CasoEncaixe{"NetbookScrolls", 520, 15, true},
                      CasoEncaixe{"NoRoomAtAllStillShowsTwoRows", 200, 15, true}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
