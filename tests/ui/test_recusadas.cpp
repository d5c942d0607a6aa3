#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <functional>
#include <vector>

#include "apoio_janela.h"
#include "ui/andamento.h"
#include "ui/dialogo_recusadas.h"
#include "ui/linhas_recusadas.h"

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qvx {
namespace {

using teste::Instalacao;
using teste::JanelaTest;
using teste::linhaValida;

RegistroImportacao registro(const QString& matricula, const QString& nome, const QString& pis) {
    RegistroImportacao r;
    r[Matricula] = matricula;
    r[Nome] = nome;
    r[PIS] = pis;
    return r;
}

QByteArray bytesDe(const QString& caminho) {
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

constexpr Motivo kRecusas[] = {
    Motivo::MatriculaNaoNumerica,  Motivo::NomeEmBranco,      Motivo::PISNaoNumerico,
    Motivo::MatriculaJaCadastrada, Motivo::PISJaCadastrado,   Motivo::BancoNaoGravou,
    Motivo::CaractereNulo,         Motivo::ForaDoWindows1252, Motivo::NemUtf8NemWindows1252,
    Motivo::CodificacaoIncerta,
};

// Lines of every reason, their fields holding every character of Windows-1252 and their full
// widths, come back whole through every filter, in file order; read while more lines still come
// (a list opened early), the later ones are kept too. Enough lines that every read crosses the
// blocks the store keeps.
TEST(JanelaLinhasRecusadas, EveryLineComesBackThroughEveryFilter) {
    const QString todos = decodificaWindows1252(QByteArray::fromStdString([] {
        std::string s;
        for (int b = 0; b < 256; ++b) s += char(b);
        return s;
    }()));
    std::vector<LinhaRecusada> esperadas;
    LinhasRecusadas linhas;
    auto acrescenta = [&](int i) {
        LinhaRecusada l;
        l.numero = qint64(i) * 3 + 1;
        l.motivo = kRecusas[std::size_t(i) % std::size(kRecusas)];
        l.matricula = todos.mid(i % 256, 8);
        l.nome = todos.mid((i * 7) % 256, 60);
        l.pis = i % 5 == 0 ? QString() : todos.mid((i * 11) % 256, 11);
        linhas.acrescenta(l.numero, l.motivo, registro(l.matricula, l.nome, l.pis));
        esperadas.push_back(l);
    };
    auto confere = [&] {
        std::vector<std::pair<Filtro, std::function<bool(Motivo)>>> filtros{
            {Filtro{}, [](Motivo) { return true; }},
            {Filtro{Filtro::Tipo::JaCadastradas}, ehJaCadastrada},
            {Filtro{Filtro::Tipo::Invalidas}, ehInvalida}};
        for (Motivo m : kRecusas)
            filtros.push_back(
                {Filtro{Filtro::Tipo::DoMotivo, m}, [m](Motivo o) { return o == m; }});
        for (const auto& [filtro, mostra] : filtros) {
            std::vector<const LinhaRecusada*> dele;
            for (const LinhaRecusada& l : esperadas)
                if (mostra(l.motivo)) dele.push_back(&l);
            ASSERT_EQ(linhas.quantas(filtro), int(dele.size()));
            // Backwards, then forwards: the blocks kept are of no help the first way.
            for (int k = int(dele.size()) - 1; k >= 0; k -= 7) {
                const LinhaRecusada l = linhas.linha(filtro, k);
                SCOPED_TRACE(l.numero);
                EXPECT_EQ(l.numero, dele[std::size_t(k)]->numero);
                EXPECT_EQ(l.motivo, dele[std::size_t(k)]->motivo);
                EXPECT_EQ(l.matricula, dele[std::size_t(k)]->matricula);
                EXPECT_EQ(l.nome, dele[std::size_t(k)]->nome);
                EXPECT_EQ(l.pis, dele[std::size_t(k)]->pis);
            }
            for (int k = 0; k < int(dele.size()); ++k)
                ASSERT_EQ(linhas.linha(filtro, k).numero, dele[std::size_t(k)]->numero);
        }
    };
    for (int i = 0; i < 1500; ++i) acrescenta(i);
    confere();
    for (int i = 1500; i < 2000; ++i) acrescenta(i);
    confere();
    EXPECT_EQ(linhas.naoGuardadas(), 0);
}

#ifdef Q_OS_LINUX
// The temporary files of the operator's personal data have no name another program could open
// (their folder gains no entry), are the user's alone, and are gone with the list.
TEST(JanelaLinhasRecusadas, PersonalDataStaysWithTheOperator) {
    QTemporaryDir pasta;
    const QString caminho = QDir(pasta.path()).canonicalPath();
    auto abertos = [&] {
        std::vector<struct stat> dados;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System)) {
            struct stat st {};
            if (QFile::symLinkTarget(fds.filePath(fd)).startsWith(caminho + u'/') &&
                ::stat(qPrintable(fds.filePath(fd)), &st) == 0)
                dados.push_back(st);
        }
        return dados;
    };
    {
        LinhasRecusadas linhas(pasta.path());
        for (Motivo m : kRecusas) linhas.acrescenta(7, m, registro("1", "Maria da Silva", "123"));
        EXPECT_EQ(linhas.linha({}, 0).nome, "Maria da Silva");
        EXPECT_TRUE(
            QDir(pasta.path())
                .isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System));
        const auto dados = abertos();
        ASSERT_FALSE(dados.empty());
        for (const struct stat& st : dados) {
            EXPECT_EQ(st.st_uid, ::geteuid());
            EXPECT_EQ(st.st_mode & 077, 0u) << std::oct << st.st_mode;
        }
    }
    EXPECT_TRUE(abertos().empty());
}
#endif

// The list is a convenience: where its temporary files cannot be made, the lines are counted, not
// kept, and nothing is thrown at the run; the list says what it could not keep, and offers nothing
// to save.
TEST(JanelaLinhasRecusadas, LinesThatCannotBeKeptAreCountedAndTheListSaysSo) {
    QTemporaryDir dir;
    LinhasRecusadas linhas(dir.path() + "/nao-existe");
    for (Motivo m : kRecusas) linhas.acrescenta(3, m, registro("1", "Maria", "123"));
    EXPECT_EQ(linhas.quantas({}), 0);
    EXPECT_EQ(linhas.naoGuardadas(), qint64(std::size(kRecusas)));
    EXPECT_FALSE(linhas.erro().isEmpty());
    teste::DialogosGravador dialogos;
    DialogoRecusadas lista(nullptr, linhas, dialogos, dir.path() + "/imp.txt", {});
    EXPECT_EQ(
        lista.findChild<QLabel*>("lbFaltam")->text(),
        QStringLiteral("Nenhuma das %1 linhas recusadas pôde ser guardada para esta lista (%2).")
            .arg(std::size(kRecusas))
            .arg(linhas.erro()));
    EXPECT_EQ(lista.findChild<QTableView*>("tbLinhas")->model()->rowCount(), 0);
    EXPECT_FALSE(lista.findChild<QPushButton*>("cmdSalvar")->isEnabled());
}

struct CasoCsv {
    const char* nome;
    const char* campo;  // the Nome of a refused line
    const char* escrito;
};
class CsvTest : public ::testing::TestWithParam<CasoCsv> {};

// The file as a spreadsheet under Portuguese settings opens it: a byte order mark, ';' between
// fields, CR LF, accents in UTF-8; a field with the separator or a quote quoted, one that a
// spreadsheet would run as a formula kept as text.
TEST_P(CsvTest, WritesTheFileASpreadsheetOpensRight) {
    LinhasRecusadas linhas;
    linhas.acrescenta(12, Motivo::MatriculaJaCadastrada,
                      registro("00000007", QString::fromUtf8(GetParam().campo), "12345678900"));
    QBuffer destino;
    destino.open(QIODevice::WriteOnly);
    ASSERT_TRUE(gravaCsv(linhas, {}, destino));
    EXPECT_EQ(destino.data(), QByteArray("\xEF\xBB\xBF"
                                         "Linha;Motivo;Matr\xC3\xAD"
                                         "cula;Nome;PIS\r\n"
                                         "12;Matr\xC3\xAD"
                                         "cula j\xC3\xA1 cadastrada;00000007;") +
                                  GetParam().escrito + ";12345678900\r\n");
}

INSTANTIATE_TEST_SUITE_P(
    Janela, CsvTest,
    ::testing::Values(CasoCsv{"AccentsInUtf8", "José Conceição",
                              "Jos\xC3\xA9 Concei\xC3\xA7\xC3\xA3o"},
                      CasoCsv{"SeparatorQuoted", "Silva; Souza", "\"Silva; Souza\""},
                      CasoCsv{"QuoteDoubled", "Ana \"Nina\"", "\"Ana \"\"Nina\"\"\""},
                      CasoCsv{"FormulaKeptAsText", "=\"x\"&1", "\"'=\"\"x\"\"&1\""},
                      CasoCsv{"LeadingMinusKeptAsText", "-12", "'-12"}, CasoCsv{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.nome); });

// What a test reads of the list of refused lines: every row the model gives, its five columns.
QStringList linhasDaLista(DialogoRecusadas* lista) {
    QStringList linhas;
    const QAbstractItemModel* m = lista->findChild<QTableView*>("tbLinhas")->model();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList colunas;
        for (int c = 0; c < m->columnCount(); ++c) colunas << m->index(r, c).data().toString();
        linhas << colunas.join(u'|');
    }
    return linhas;
}

QStringList entradasDe(const QComboBox* cb) {
    QStringList e;
    for (int i = 0; i < cb->count(); ++i) e << cb->itemText(i);
    return e;
}

// A file whose lines are refused for five reasons, between two that are imported.
QByteArray arquivoComRecusas() {
    return linhaValida("1", "101", "Ana") + "\r\n" +              // imported
           linhaValida("1", "102", "José Conceição") + "\r\n" +   // Matrícula já cadastrada
           linhaValida("3", "101", "Márcia") + "\r\n" +           // PIS já cadastrado
           linhaValida("12a", "104", "=Fórmula") + "\r\n" +       // Matrícula não numérica
           linhaValida("5", "105", "") + "\r\n" +                 // Nome em branco
           linhaValida("6", "106", "Bruno") + "\r\n" +            // imported
           linhaValida("7", "10a7", "Silva; \"Nina\"") + "\r\n";  // PIS não numérico
}

using JanelaRecusadasTest = JanelaTest;

// After "Erros: 5" the final notice, its texts as they always were, offers the refused lines; the
// list gives each by line and reason with what it held, its reasons to choose with their counts
// (the already registered apart from the invalid), and saves the lines it shows in the file the
// operator chooses, beside the import file by default. A second run's list is its own.
TEST_F(JanelaRecusadasTest, FinalNoticeOffersTheRefusedLinesListedByLineAndReason) {
    const QString arquivo = inst.arquivo(arquivoComRecusas());
    preenche(arquivo);
    dialogos.aceitaOpcao = true;
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    EXPECT_EQ(dialogos.avisos[0].texto, "Fim do Processo\rErros: 5\rCorretos: 2");
    EXPECT_EQ(dialogos.avisos[0].titulo, "Fim do Processo");
    EXPECT_EQ(dialogos.avisos[0].opcao, "Ver linhas recusadas");

    auto* lista = janela->findChild<DialogoRecusadas*>();
    ASSERT_NE(lista, nullptr);
    EXPECT_TRUE(lista->isVisible());
    EXPECT_FALSE(lista->isModal());
    EXPECT_EQ(lista->windowTitle(), "Linhas recusadas");
    const auto* modelo = lista->findChild<QTableView*>("tbLinhas")->model();
    QStringList cabecalho;
    for (int c = 0; c < modelo->columnCount(); ++c)
        cabecalho << modelo->headerData(c, Qt::Horizontal).toString();
    EXPECT_EQ(cabecalho, (QStringList{"Linha", "Motivo", "Matrícula", "Nome", "PIS"}));
    EXPECT_EQ(linhasDaLista(lista), (QStringList{
                                        "2|Matrícula já cadastrada|1|José Conceição|102",
                                        "3|PIS já cadastrado|3|Márcia|101",
                                        "4|Matrícula não numérica|12a|=Fórmula|104",
                                        "5|Nome em branco|5||105",
                                        "7|PIS não numérico|7|Silva; \"Nina\"|10a7",
                                    }));
    auto* motivo = lista->findChild<QComboBox*>("cbMotivo");
    ASSERT_NE(motivo, nullptr);
    EXPECT_EQ(entradasDe(motivo),
              (QStringList{"Todas as linhas recusadas (5)", "Já cadastradas: Matrícula ou PIS (2)",
                           "    Matrícula já cadastrada (1)", "    PIS já cadastrado (1)",
                           "Inválidas: a corrigir no arquivo (3)", "    Matrícula não numérica (1)",
                           "    Nome em branco (1)", "    PIS não numérico (1)"}));
    motivo->setFocus();
    QTest::keyClick(motivo, Qt::Key_Down);
    EXPECT_EQ(linhasDaLista(lista), (QStringList{"2|Matrícula já cadastrada|1|José Conceição|102",
                                                 "3|PIS já cadastrado|3|Márcia|101"}));
    for (int i = 0; i < 3; ++i) QTest::keyClick(motivo, Qt::Key_Down);
    EXPECT_EQ(linhasDaLista(lista).size(), 3);
    EXPECT_TRUE(linhasDaLista(lista)[0].startsWith("4|Matrícula não numérica|"));

    // Saved: the lines shown (the invalid ones), as a spreadsheet on a Portuguese desk opens them.
    const QString salvo = inst.pasta + "/escolhido.csv";
    dialogos.respostasSalvar = {salvo};
    QTest::mouseClick(lista->findChild<QPushButton*>("cmdSalvar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.pedidosSalvar.size(), 1u);
    EXPECT_EQ(dialogos.pedidosSalvar[0],
              (QStringList{"Salvar linhas recusadas", inst.pasta + "/imp-recusadas.csv",
                           "Planilha CSV, UTF-8 com BOM, separada por ; (*.csv)"}));
    EXPECT_EQ(bytesDe(salvo),
              QByteArray("\xEF\xBB\xBFLinha;Motivo;Matr\xC3\xAD"
                         "cula;Nome;PIS\r\n"
                         "4;Matr\xC3\xAD"
                         "cula n\xC3\xA3o num\xC3\xA9rica;12a;'=F\xC3\xB3rmula;104\r\n"
                         "5;Nome em branco;5;;105\r\n"
                         "7;PIS n\xC3\xA3o num\xC3\xA9rico;7;\"Silva; \"\"Nina\"\"\";"
                         "10a7\r\n"));
    EXPECT_EQ(lista->findChild<QLabel*>("lbSituacao")->text(),
              "3 linhas gravadas em " + salvo + ".");
    EXPECT_EQ(dialogos.avisos.size(), 1u);

    // Imported again: every line is refused now, and the list is the new run's.
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), 2u);
    EXPECT_EQ(dialogos.avisos[1].texto, "Fim do Processo\rErros: 7\rCorretos: 0");
    ASSERT_EQ(janela->findChildren<DialogoRecusadas*>().size(), 1);
    lista = janela->findChild<DialogoRecusadas*>();
    EXPECT_EQ(linhasDaLista(lista).size(), 7);
    EXPECT_EQ(entradasDe(lista->findChild<QComboBox*>("cbMotivo")).value(0),
              "Todas as linhas recusadas (7)");
}

struct CasoOferta {
    const char* nome;
    std::function<QString(Instalacao&)> arquivo;  // the path typed
    bool parar;                                   // "Parar" once a batch is stored
    bool aceita;                                  // the operator's answer to the offer
    bool oferece;
    bool lista;
};
class OfertaTest : public JanelaTest, public ::testing::WithParamInterface<CasoOferta> {};

// The notice that ends a run offers the refused lines exactly when there are some, a stopped run's
// too (the lines of the batches stored); the list opens only when the operator asks, and then
// holds as many lines as the notice counts in "Erros".
TEST_P(OfertaTest, TheLastNoticeOffersTheRefusedLinesWhenThereAreSome) {
    const CasoOferta& c = GetParam();
    preenche(c.arquivo(inst));
    dialogos.aceitaOpcao = c.aceita;
    QTimer vigia;
    if (c.parar) {
        janela->ajustaExecucao(50, 0);
        QObject::connect(&vigia, &QTimer::timeout, [&] {
            auto* caixa = janela->findChild<DialogoAndamento*>();
            if (caixa && !caixa->findChild<QLabel*>("Texto")->text().contains("Erros: 0"))
                QTest::mouseClick(caixa->findChild<QPushButton*>("Parar"), Qt::LeftButton);
        });
        vigia.start(5);
    }
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    vigia.stop();
    ASSERT_EQ(dialogos.avisos.size(), 1u);
    const auto& aviso = dialogos.avisos[0];
    EXPECT_EQ(aviso.opcao, c.oferece ? "Ver linhas recusadas" : "") << aviso.texto.toStdString();
    if (c.parar) {
        EXPECT_TRUE(aviso.texto.startsWith("A importação foi parada antes do fim:"))
            << aviso.texto.toStdString();
    }
    auto* lista = janela->findChild<DialogoRecusadas*>();
    ASSERT_EQ(lista != nullptr, c.lista);
    if (!lista) return;
    const qsizetype erros = aviso.texto.indexOf("Erros: ");
    ASSERT_GE(erros, 0);
    const int contados = aviso.texto.mid(erros + 7).section(u'\r', 0, 0).toInt();
    EXPECT_GT(contados, 0);
    EXPECT_EQ(linhasDaLista(lista).size(), contados);
}

// Twenty thousand lines, each tenth of which repeats the code of the line before it.
QString arquivoComRepetidas(Instalacao& inst) {
    QByteArray dados;
    for (int i = 1; i <= 20000; ++i)
        dados +=
            linhaValida(QString::number(i % 10 == 0 ? i - 1 : i), QString::number(100000 + i)) +
            "\r\n";
    return inst.arquivo(dados);
}

INSTANTIATE_TEST_SUITE_P(
    Janela, OfertaTest,
    ::testing::Values(
        CasoOferta{"RefusedLinesOperatorAsks",
                   [](Instalacao& i) { return i.arquivo(arquivoComRecusas()); }, false, true, true,
                   true},
        CasoOferta{"RefusedLinesOperatorPressesOk",
                   [](Instalacao& i) { return i.arquivo(arquivoComRecusas()); }, false, false, true,
                   false},
        CasoOferta{"NoRefusedLines", [](Instalacao& i) { return i.arquivo(linhaValida("1", "1")); },
                   false, true, false, false},
        CasoOferta{"PreconditionNotice", [](Instalacao&) { return QString(); }, false, true, false,
                   false},
        CasoOferta{"StoppedRunWithRefusedLines", arquivoComRepetidas, true, true, true, true}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoSalvar {
    const char* nome;
    std::function<QString(Instalacao&, const QString& arquivo)> resposta;  // empty: cancelled
    const char* aviso;  // what the notice says, or empty
    bool grava;
};
class SalvarTest : public JanelaTest, public ::testing::WithParamInterface<CasoSalvar> {};

// Saving writes only where the operator chose, never over the import file or the database (each
// left as it was), and tells a file that could not be written.
TEST_P(SalvarTest, WritesOnlyWhereTheOperatorChose) {
    const CasoSalvar& c = GetParam();
    const QString arquivo = inst.arquivo(arquivoComRecusas());
    preenche(arquivo);
    dialogos.aceitaOpcao = true;
    QTest::mouseClick(achar<QPushButton>("cmdImportar"), Qt::LeftButton);
    auto* lista = janela->findChild<DialogoRecusadas*>();
    ASSERT_NE(lista, nullptr);
    const QString caminho = c.resposta(inst, arquivo);
    const QByteArray antes = bytesDe(caminho);
    const QByteArray banco = bytesDe(inst.banco);
    if (!caminho.isEmpty()) dialogos.respostasSalvar = {caminho};
    QTest::mouseClick(lista->findChild<QPushButton*>("cmdSalvar"), Qt::LeftButton);
    ASSERT_EQ(dialogos.avisos.size(), *c.aviso ? 2u : 1u);
    if (*c.aviso) {
        EXPECT_TRUE(dialogos.avisos[1].texto.contains(QString::fromUtf8(c.aviso)))
            << dialogos.avisos[1].texto.toStdString();
        EXPECT_EQ(dialogos.avisos[1].titulo, "Atenção");
    }
    EXPECT_EQ(bytesDe(inst.banco), banco);
    if (c.grava) {
        EXPECT_TRUE(bytesDe(caminho).startsWith("\xEF\xBB\xBFLinha;Motivo;"));
    } else if (!caminho.isEmpty()) {
        EXPECT_EQ(bytesDe(caminho), antes);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Janela, SalvarTest,
    ::testing::Values(
        CasoSalvar{"ChosenFile", [](Instalacao& i, const QString&) { return i.pasta + "/r.csv"; },
                   "", true},
        CasoSalvar{"ReplacesAChosenExistingFile",
                   [](Instalacao& i, const QString&) { return i.arquivo("antigo", "velho.csv"); },
                   "", true},
        CasoSalvar{"Cancelled", [](Instalacao&, const QString&) { return QString(); }, "", false},
        CasoSalvar{"TheImportFile", [](Instalacao&, const QString& arquivo) { return arquivo; },
                   " é o arquivo de importação ou o banco de dados: escolha outro nome.", false},
        CasoSalvar{"TheDatabase", [](Instalacao& i, const QString&) { return i.banco; },
                   " é o arquivo de importação ou o banco de dados: escolha outro nome.", false},
        CasoSalvar{"FolderThatDoesNotExist",
                   [](Instalacao& i, const QString&) { return i.pasta + "/nao-existe/r.csv"; },
                   "Não foi possível gravar o arquivo ", false}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
