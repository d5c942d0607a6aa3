/*
 * Runs ImportaArquivo against an installation built for the test and checks the outcome from three
 * sides: the returned result, the notices and focus calls kept by OperadorGravador, and the rows
 * read back from Cad_Funcionarios by SQL. A test writes lines into a file, sets a PedidoImportacao
 * or OpcoesImportacao, and starts the run through inst.importa, or directly when the request
 * itself is altered. The hooks in the options record refusals and batch commits, and some inject
 * delays or errors at a chosen point. The cases cover refused requests, duplicate codes and PIS
 * numbers, batch cutting, interrupted runs and file encodings.
 */
#include <QFile>
#include <QThread>

#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaValida;
using teste::OperadorGravador;
using D = ResultadoImportacao::Desfecho;

// Title of the notices for refused requests and interrupted runs; a run that reaches the end uses
// "Fim do Processo" instead.
const QString kAtencao = QStringLiteral("Atenção");

// One way to spoil a request that would otherwise pass. prepara runs once the installation and the
// input file exist, so it can break either one or the request. An empty foco means that no field
// may receive the focus.
struct CasoPrecondicao {
    const char* nome;
    std::function<void(Instalacao&, PedidoImportacao&)> prepara;
    const char* aviso;
    std::optional<Foco> foco;
};

class PrecondicaoTest : public ::testing::TestWithParam<CasoPrecondicao> {};

// Every case starts from a good request with one valid line, so a refusal can only come from what
// prepara broke. Where a case breaks two things, the single notice shows which check comes first.
TEST_P(PrecondicaoTest, OnlyTheFirstFailureIsReported) {
    Instalacao inst;
    PedidoImportacao pedido = inst.pedido(inst.arquivo(linhaValida("1", "1")));
    GetParam().prepara(inst, pedido);
    OperadorGravador op;
    // Called directly because pedido was altered by hand. The date is fixed, so the run is given
    // the same day whenever the test is executed.
    const auto r = ImportaArquivo(pedido, inst.pasta, QDate(2026, 12, 13), op);
    EXPECT_EQ(r.desfecho, D::Recusada);
    // ASSERT stops the test here, since the next lines index avisos[0] and would read past an
    // empty list. A size of exactly 1 also rules out a second notice for a second fault.
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_EQ(op.avisos[0].texto, QString::fromUtf8(GetParam().aviso));
    EXPECT_EQ(op.avisos[0].titulo, kAtencao);
    // Both directions are checked: the expected field gets the focus exactly once, and a fault
    // that belongs to no field must leave the focus alone.
    if (GetParam().foco) {
        ASSERT_EQ(op.focos.size(), 1u);
        EXPECT_EQ(op.focos[0], *GetParam().foco);
    } else {
        EXPECT_TRUE(op.focos.empty());
    }
    // The file written above holds one valid line, so a run that went on after its notice would
    // leave a row here.
    EXPECT_EQ(inst.funcionarios(), 0);
}

// Three cases break two things at once to fix the order of the checks: the settings file before
// the path, the company before the schedule, and the parameter set before the schedule. Changing
// that order in the importer changes the notice or the focus they expect.
INSTANTIATE_TEST_SUITE_P(
    ImportaArquivo, PrecondicaoTest,
    ::testing::Values(
        CasoPrecondicao{"SettingsFileRemovedAndPathEmpty",
                        [](Instalacao& i, PedidoImportacao& p) {
                            // With both faults present, the notice must name the settings file and
                            // no focus may go to the path field.
                            QFile::remove(i.pasta + "/QVX.ini");
                            p.caminho.clear();
                        },
                        "Arquivo QVX.ini não encontrado", std::nullopt},
        CasoPrecondicao{"DatabaseMovedAway",
                        [](Instalacao& i, PedidoImportacao&) {
                            // Windows moves no file that a program holds open.
                            i.construtor.reset();
                            // ASSERT_TRUE needs a function returning void, which this lambda is.
                            // On failure it leaves only the lambda, and the test body still goes
                            // on to its own checks.
                            ASSERT_TRUE(QFile::rename(i.banco, i.pasta + "/outro.db"));
                        },
                        "Banco de dados não encontrado", std::nullopt},
        CasoPrecondicao{"EmptyPath", [](Instalacao&, PedidoImportacao& p) { p.caminho.clear(); },
                        "Selecione o arquivo de importação", Foco::Caminho},
        CasoPrecondicao{
            "MissingFile",
            [](Instalacao& i, PedidoImportacao& p) { p.caminho = i.pasta + "/nada.txt"; },
            "Arquivo de importação não encontrado", Foco::Caminho},
        CasoPrecondicao{"FolderAtThePath",
                        [](Instalacao& i, PedidoImportacao& p) { p.caminho = i.pasta; },
                        "Arquivo de importação não encontrado", Foco::Caminho},
        CasoPrecondicao{"NoCompany",
                        [](Instalacao&, PedidoImportacao& p) {
                            // The schedule is blanked too: the notice text is the same for both
                            // fields, so only the focus on Empresa tells that the company was
                            // checked first.
                            p.padrao.empresa.clear();
                            p.padrao.escala = " ";
                        },
                        "Preenchimento Obrigatório", Foco::Empresa},
        CasoPrecondicao{"BlankParameterSet",
                        [](Instalacao&, PedidoImportacao& p) {
                            // A lone space must count as not filled in, so a test for an empty
                            // string alone would not be enough.
                            p.padrao.parametro = " ";
                            p.padrao.escala = " ";
                        },
                        "Preenchimento Obrigatório", Foco::Parametro},
        CasoPrecondicao{"BlankSchedule",
                        [](Instalacao&, PedidoImportacao& p) { p.padrao.escala = " "; },
                        "Preenchimento Obrigatório", Foco::Escala}),
    [](const auto& info) { return std::string(info.param.nome); });

// The duplicate searches must give the same answers whether the table has indexes or not.
class ImportacaoTest : public ::testing::TestWithParam<bool> {
  protected:
    // GoogleTest sets the parameter before it constructs the fixture, so GetParam() can be used in
    // this initializer. A new fixture is made for each test, so no rows or notices carry over from
    // one to the next.
    Instalacao inst{GetParam()};
    OperadorGravador op;
};

// The file has three lines: one valid, one repeating its code under another PIS, and one empty.
// The last two give Erros: 2, so an empty line counts as an error, while the line break that ends
// the file opens no further line.
TEST_P(ImportacaoTest, FinalNoticeByteForByte) {
    const QString arq = inst.arquivo(linhaValida("00000001", "12345678900") + "\r\n" +
                                     linhaValida("00000001", "99999999999") + "\r\n" + "\r\n");
    const auto r = inst.importa(arq, op);
    EXPECT_EQ(r.desfecho, D::Concluida);
    ASSERT_EQ(op.avisos.size(), 1u);
    // The parts are separated by a bare carriage return, with no line feed, and errors come before
    // correct lines. Any change to spacing or order fails here.
    EXPECT_EQ(op.avisos[0].texto, QStringLiteral("Fim do Processo\rErros: 2\rCorretos: 1"));
    EXPECT_EQ(op.avisos[0].titulo, QStringLiteral("Fim do Processo"));
    EXPECT_EQ(inst.funcionarios(), 1);
    // Joining the three columns checks them in one query. In SQL a NULL in any of them makes the
    // whole result NULL, so a column left unfilled fails too.
    EXPECT_EQ(inst.consulta("SELECT CodEmpresa || Parametro || Escala FROM Cad_Funcionarios"),
              QStringLiteral("000100010002"));
}

// An empty file is not refused: the run finishes and gives its usual closing notice with both
// counts at zero.
TEST_P(ImportacaoTest, EmptyFileGivesZeroAndZero) {
    inst.importa(inst.arquivo(""), op);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_EQ(op.avisos[0].texto, QStringLiteral("Fim do Processo\rErros: 0\rCorretos: 0"));
}

// Code and PIS are both already in the table on the second run, so all three lines are refused.
// The last line has no line break after it and is still counted.
TEST_P(ImportacaoTest, SecondRunOfTheSameFileAddsNothing) {
    const QString arq = inst.arquivo(linhaValida("1", "111") + "\r\n" + linhaValida("2", "222") +
                                     "\r\n" + linhaValida("3", "333"));
    inst.importa(arq, op);
    const auto segunda = inst.importa(arq, op);
    EXPECT_EQ(segunda.resumo.Corretos, 0);
    EXPECT_EQ(segunda.resumo.Erros, 3);
    EXPECT_EQ(inst.funcionarios(), 3);
}

// The stored worker has the PIS padded to eleven digits and belongs to company 0002, while the
// file gives the short form 123. The match must therefore ignore leading zeros and look beyond the
// company being imported.
TEST_P(ImportacaoTest, ExistingPisOfAnyCompanyIsRejected) {
    inst.construtor->funcionario("00000099", "00000000123", "Antigo", "0002");
    std::vector<std::pair<qint64, Motivo>> recusas;
    OpcoesImportacao opcoes;
    // The hook captures recusas by reference and runs during the import, so the vector must
    // outlive the call. It keeps the order of the refusals, which the comparison below also
    // checks.
    opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(n, m);
    };
    const auto r = inst.importa(
        inst.arquivo(linhaValida("5", "123") + "\n" + linhaValida("99", "7")), op, opcoes);
    EXPECT_EQ(r.resumo.Erros, 2);
    EXPECT_EQ(recusas, (std::vector<std::pair<qint64, Motivo>>{
                           {1, Motivo::PISJaCadastrado}, {2, Motivo::MatriculaJaCadastrada}}));
}

TEST_P(ImportacaoTest, SameShortPisUnderTwoCodesIsOneWorker) {
    const auto r =
        inst.importa(inst.arquivo(linhaValida("1", "123") + "\r\n" + linhaValida("2", "123")), op);
    EXPECT_EQ(r.resumo.Corretos, 1);
    EXPECT_EQ(r.resumo.Erros, 1);
    // A single row with the PIS exactly as the file gave it: the comparison may pad the number,
    // but the stored value must not be padded.
    EXPECT_EQ(inst.consulta("SELECT PIS_Func FROM Cad_Funcionarios"), QStringLiteral("123"));
}

// A batch larger than one decision: lines far into it repeat the code or the PIS of lines near its
// start (and a PIS in its short form), and are refused for it like any other.
TEST_P(ImportacaoTest, LinesFarIntoABatchMeetTheOnesStoredAtItsStart) {
    QByteArray dados = teste::arquivoGrande(3000);
    dados += linhaValida("3", "555") + "\r\n";          // line 3's code
    dados += linhaValida("900001", "100005") + "\r\n";  // line 5's PIS
    dados += linhaValida("900002", "00000000777") + "\r\n";
    dados += linhaValida("900003", "777") + "\r\n";  // the line before's, short
    std::vector<std::pair<qint64, Motivo>> recusas;
    OpcoesImportacao opcoes;
    // Above the 3004 lines of the file, so the line limit does not split the run.
    opcoes.linhasPorLote = 5000;
    opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(n, m);
    };
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.resumo.Corretos, 3001);
    EXPECT_EQ(recusas,
              (std::vector<std::pair<qint64, Motivo>>{{3001, Motivo::MatriculaJaCadastrada},
                                                      {3002, Motivo::PISJaCadastrado},
                                                      {3004, Motivo::PISJaCadastrado}}));
    EXPECT_EQ(inst.funcionarios(), 3001);
}

// A short PIS is stored as read ("123"): a later batch, and a later run, find it in that form.
TEST_P(ImportacaoTest, ShortPisStoredAsReadIsFoundByLaterBatchesAndRuns) {
    OpcoesImportacao umaPorLote;
    // One line per batch puts the second line in a batch after the first was stored, so the repeat
    // has to be found across batches and not only among lines decided together.
    umaPorLote.linhasPorLote = 1;
    const auto r = inst.importa(
        inst.arquivo(linhaValida("1", "123") + "\r\n" + linhaValida("2", "123")), op, umaPorLote);
    EXPECT_EQ(r.resumo.Corretos, 1);
    // Code 3 is new, so only the PIS can cause the refusal. This run has default options and must
    // find the short form stored by the earlier run.
    const auto outra = inst.importa(inst.arquivo(linhaValida("3", "123")), op);
    EXPECT_EQ(outra.resumo.Corretos, 0);
    EXPECT_EQ(inst.funcionarios(), 1);
}

// Codes 1 to 5 go with PIS 11, 22, 33, 44 and 55, so no line is a duplicate. An importer that
// split only on CR LF would see one long line here instead of five.
TEST_P(ImportacaoTest, LfOnlyFileImportsEveryLine) {
    QByteArray dados;
    for (int i = 1; i <= 5; ++i)
        dados += linhaValida(QString::number(i), QString::number(i * 11)) + "\n";
    const auto r = inst.importa(inst.arquivo(dados), op);
    EXPECT_EQ(r.resumo.Corretos, 5);
    EXPECT_EQ(r.resumo.Erros, 0);
}

TEST_P(ImportacaoTest, DryRunCountsLikeARealRunAndStoresNothing) {
    const QString arq =
        inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2") + "\r\n" +
                     linhaValida("3", "1") + "\r\n" + linhaValida("4", "4"));
    OpcoesImportacao simular;
    simular.simular = true;
    // The dry run has to come first: after the real one, every line would already be stored or
    // clash with a stored row, and the counts could not match.
    const auto seca = inst.importa(arq, op, simular);
    EXPECT_EQ(inst.funcionarios(), 0);
    const auto real = inst.importa(arq, op);
    EXPECT_EQ(seca.resumo.Corretos, real.resumo.Corretos);
    EXPECT_EQ(seca.resumo.Erros, real.resumo.Erros);
    EXPECT_EQ(real.resumo.Corretos, 2);
}

TEST_P(ImportacaoTest, RowsStoredBeforeAnEngineErrorStay) {
    // Batches of 300 lines: two are committed whole, and the error comes inside the third.
    inst.construtor->executa(
        "CREATE TRIGGER recusa BEFORE INSERT ON Cad_Funcionarios WHEN NEW.Codigo = '00000700' "
        "BEGIN SELECT RAISE(ABORT, 'valor recusado'); END");
    QByteArray dados;
    for (int i = 1; i <= 800; ++i)
        dados += linhaValida(QString::number(i), QString::number(i)) + "\r\n";
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 300;
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    EXPECT_EQ(r.resumo.Corretos, 699);
    EXPECT_EQ(inst.funcionarios(), 699);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_EQ(op.avisos[0].titulo, kAtencao);
    EXPECT_TRUE(op.avisos[0].texto.startsWith("A importação foi interrompida por um erro:\r"));
    EXPECT_TRUE(op.avisos[0].texto.contains("valor recusado"));
    // The line that raised the error is counted neither as correct nor as an error, hence Erros:
    // 0.
    EXPECT_TRUE(op.avisos[0].texto.endsWith("\rErros: 0\rCorretos: 699"))
        << op.avisos[0].texto.toStdString();
    // Running again adds exactly what is missing.
    inst.construtor->executa("DROP TRIGGER recusa");
    // The same 800 lines are given again: 699 are refused as already stored, and the missing 700
    // to 800 make 101.
    const auto r2 = inst.importa(inst.arquivo(dados), op);
    EXPECT_EQ(r2.resumo.Corretos, 101);
    EXPECT_EQ(inst.funcionarios(), 800);
}

// The database file is there, so the preconditions pass and the failure comes during the run. The
// outcome is therefore Interrompida and not Recusada, with the counts still reported.
TEST_P(ImportacaoTest, MissingEmployeeTableIsToldNotCrashed) {
    inst.construtor->executa("DROP TABLE Cad_Funcionarios");
    const auto r = inst.importa(inst.arquivo(linhaValida("1", "1")), op);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    EXPECT_EQ(
        op.avisos[0].texto,
        QStringLiteral("A importação foi interrompida por um erro:\rA tabela Cad_Funcionarios não "
                       "existe no banco de dados.\rErros: 0\rCorretos: 0"));
}

TEST_P(ImportacaoTest, RunningOutOfMemoryIsToldLikeAnyErrorAndKeepsWhatWasStored) {
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = 1;
    opcoes.aoRecusar = [](qint64, Motivo, const RegistroImportacao&) { throw std::bad_alloc(); };
    const QString arq = inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2") +
                                     "\r\n" + linhaValida("3", "3"));
    const auto r = inst.importa(arq, op, opcoes);
    EXPECT_EQ(r.desfecho, D::Interrompida);
    ASSERT_EQ(op.avisos.size(), 1u);
    // Erros: 1 shows that the refused line is counted even though its own hook threw.
    EXPECT_EQ(op.avisos[0].texto,
              QStringLiteral("A importação foi interrompida por um erro:\rMemória insuficiente "
                             "para concluir a operação.\rErros: 1\rCorretos: 1"));
    EXPECT_EQ(inst.funcionarios(), 1);
}

// The expected number of batches is a range, because a run cut by time gives a count that depends
// on the machine. Equal bounds ask for an exact count.
struct CasoLote {
    const char* nome;
    qsizetype linhasPorLote;
    int duracaoMs;
    int lotesMinimos, lotesMaximos;
};
class LoteTest : public ::testing::TestWithParam<CasoLote> {};

// The batch limits really cut the work, and cutting it changes nothing of what is stored.
TEST_P(LoteTest, LimitsCutTheRunIntoBatches) {
    Instalacao inst;
    QByteArray dados;
    for (int i = 1; i <= 100; ++i)
        dados += linhaValida(QString::number(i), QString::number(i)) + "\r\n";
    OpcoesImportacao opcoes;
    opcoes.linhasPorLote = GetParam().linhasPorLote;
    opcoes.duracaoLoteMs = GetParam().duracaoMs;
    int lotes = 0;
    // Called once per committed batch, so the counter gives the number of batches.
    opcoes.aoConfirmarLote = [&](const Andamento&) { ++lotes; };
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(dados), op, opcoes);
    EXPECT_EQ(r.resumo.Corretos, 100);
    // Pairs each row with the one holding the next Id and counts the pairs whose code goes down;
    // zero means file order. Comparing codes as text works because they are stored zero-padded to
    // eight digits: 00000009 sorts before 00000010, while a bare "9" would sort after "10".
    EXPECT_EQ(inst.consulta("SELECT count(*) FROM Cad_Funcionarios a JOIN Cad_Funcionarios b "
                            "ON b.Id = a.Id + 1 WHERE b.Codigo < a.Codigo"),
              "0")
        << "rows stored in file order";
    EXPECT_GE(lotes, GetParam().lotesMinimos);
    EXPECT_LE(lotes, GetParam().lotesMaximos);
}

// A hundred lines at ten per batch give exactly ten batches. With a time limit of zero the count
// may lie anywhere from 3 up to 100, which is one row per batch.
INSTANTIATE_TEST_SUITE_P(
    ImportaArquivo, LoteTest,
    ::testing::Values(CasoLote{"OneBatchWithinTheLimits", kLinhasPorLote, kDuracaoLoteMs, 1, 1},
                      CasoLote{"LinesPerBatch", 10, kDuracaoLoteMs, 10, 10},
                      // With no time at all a batch still stores a few rows between clock reads.
                      CasoLote{"TimeRunsOut", kLinhasPorLote, 0, 3, 100}),
    [](const auto& info) { return std::string(info.param.nome); });

// After a batch whose time ran out, the next batch takes about as many lines as that one stored,
// and each batch that keeps within its time doubles the next, back up to the limit.
TEST(ImportaArquivo, BatchSizeGrowsBackAfterABatchWhoseTimeRanOut) {
    Instalacao inst;
    OpcoesImportacao opcoes;
    // The limit is one second and the delay below is 1100 ms, so the first batch is over its time
    // while the others have ample room. Shortening the delay under the limit would leave nothing
    // to test.
    opcoes.duracaoLoteMs = 1000;
    int decididos = 0;
    // Only the first batch is slow: it spends its time before storing anything.
    opcoes.aoChegar = [&](EtapaLote etapa) {
        // The counter is increased only when the stage matches, because && skips its right side
        // otherwise. The sleep therefore happens at the first Decidida and never again.
        if (etapa == EtapaLote::Decidida && ++decididos == 1) QThread::msleep(1100);
    };
    teste::TamanhosDosLotes lotes;
    opcoes.aoConfirmarLote = lotes.gancho();
    OperadorGravador op;
    const auto r = inst.importa(inst.arquivo(teste::arquivoGrande(2000)), op, opcoes);
    EXPECT_EQ(r.resumo.Corretos, 2000);
    const std::vector<qint64>& tamanhos = lotes.tamanhos;
    // The loop below starts at index 2 and leaves out the last batch, so it needs four batches to
    // check even one doubling.
    ASSERT_GE(tamanhos.size(), 4u);
    EXPECT_LT(tamanhos[0], 64) << "the slow batch stored only its first rows";
    // The first batch stored fewer than 64 rows, yet the next takes 64: the size does not shrink
    // below that here.
    EXPECT_EQ(tamanhos[1], 64);
    // After 64 the sizes must run 128, 256, 512 and so on. The last batch is left out because it
    // takes only the lines that remain. A much larger file would reach the line limit, where
    // doubling ends and this check no longer holds.
    for (std::size_t i = 2; i + 1 < tamanhos.size(); ++i)
        EXPECT_EQ(tamanhos[i], 2 * tamanhos[i - 1]) << "batch " << i;
}

TEST_P(ImportacaoTest, CompanyWithoutSchedulesStoresCode0001) {
    PedidoImportacao p = inst.pedido(inst.arquivo(linhaValida("1", "1")));
    // The schedule arrives as the text of a choice, code and description together; only the code
    // before the dash may reach the table.
    p.padrao.escala = "0001 - Nenhum Cadastro";
    ImportaArquivo(p, inst.pasta, QDate(2026, 12, 13), op);
    EXPECT_EQ(inst.consulta("SELECT Escala FROM Cad_Funcionarios"), QStringLiteral("0001"));
}

// Files as offices send them: the same employees in each encoding, stored as the characters they
// are, or refused line by line where Windows-1252 cannot hold a character.
struct Pessoa {
    const char* codigo;
    const char* nome;
    const char* pis;
    const char* cidade;
    const char* endereco;

    // Builds one fixed-width line: it starts as all spaces and each field is written over its own
    // columns, so the fields not listed stay blank. Positions count characters and not bytes,
    // which is why encoding is left to grava.
    QString linha() const {
        QString l(kTamanhoLinha, u' ');
        const std::pair<Campo, const char*> campos[] = {
            {Matricula, codigo}, {Nome, nome}, {PIS, pis}, {Cidade, cidade}, {Endereco, endereco}};
        for (const auto& [campo, texto] : campos) {
            const QString t = QString::fromUtf8(texto);
            // inicio counts from 1 and QString from 0, hence the subtraction. Replacing as many
            // characters as the text has keeps the line length; a text longer than its field would
            // run into the next one.
            l.replace(kLayout[campo].inicio - 1, t.size(), t);
        }
        return l;
    }
    // The order and the separator must match the SELECT in ArquivoTest. The code is left out
    // because it is stored in padded form and serves there only for sorting.
    QString linhaGuardada() const {
        return QStringList{QString::fromUtf8(nome), QString::fromUtf8(pis),
                           QString::fromUtf8(cidade), QString::fromUtf8(endereco)}
            .join(u'|');
    }
};

const Pessoa kJoao{"1", "João da Conceição", "30000009000", "São Paulo", "Rua Três, nº 5"};
// The en dash in the address exists in Windows-1252, as byte 0x96, but not in Latin-1, so reading
// the file as Latin-1 would not give this text back.
const Pessoa kAngela{"2", "Ângela Müller", "30000009001", "Curitiba", "Av. Brasil, 1.000 – sala 2"};
// "É" and an en dash are, byte for byte, a valid UTF-8 character.
const Pessoa kJoseMaria{"3", "JOSÉ–MARIA", "30000009003", "Jundiaí", "Rua Ó, 3"};
// The only accented letter meets a no-break space: the whole file is valid UTF-8.
const Pessoa kJose{"4", "JOSÉ\u00A0SILVA", "30000009004", "Santos", "Rua A"};
// Letters such as ễ, Đ and ộ have no place in Windows-1252, so this line is the one expected to be
// refused.
const Pessoa kNguyen{"5", "Nguyễn Văn Đức", "30000009005", "Hà Nội", "Phố Huế"};

// How the test writes the file, kept apart from Codificacao, which is what the importer reports
// having read. The two can then be compared in each case.
enum class Forma { Windows1252, Utf8, Utf8ComBom, Utf16LE, Utf16BE };

// Turns the people into the bytes of a whole file, every line ended by CR LF, including the last.
QByteArray grava(const std::vector<Pessoa>& pessoas, Forma forma) {
    QStringList linhas;
    for (const Pessoa& p : pessoas) linhas << p.linha();
    const QString texto = linhas.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    QByteArray bytes;
    switch (forma) {
        case Forma::Windows1252:
            // Assumes that every character fits Windows-1252, so kNguyen can be used only with the
            // Unicode forms.
            return codificaWindows1252(texto).value();
        case Forma::Utf8:
            return texto.toUtf8();
        case Forma::Utf8ComBom:
            return "\xEF\xBB\xBF" + texto.toUtf8();
        case Forma::Utf16LE:
        case Forma::Utf16BE:
            bytes = forma == Forma::Utf16LE ? "\xFF\xFE" : "\xFE\xFF";
            // The two bytes of each unit are appended by hand, so the result does not depend on
            // the byte order of the machine: "ã", U+00E3, becomes E3 00 in little endian and 00 E3
            // in big endian.
            for (const QChar c : texto) {
                const char alto = char(c.unicode() >> 8), baixo = char(c.unicode() & 0xFF);
                bytes += forma == Forma::Utf16LE ? baixo : alto;
                bytes += forma == Forma::Utf16LE ? alto : baixo;
            }
            return bytes;
    }
    return bytes;
}

// pessoas is in file order, since the line numbers in foraDoWindows1252 refer to it. guardadas
// must be in ascending order of code, because the query sorts the rows that way.
struct CasoArquivo {
    const char* nome;
    std::vector<Pessoa> pessoas;
    Forma forma;
    Codificacao lida;
    std::vector<Pessoa> guardadas;
    std::vector<qint64> foraDoWindows1252;  // the lines refused for a character
};

class ArquivoTest : public ::testing::TestWithParam<CasoArquivo> {};

TEST_P(ArquivoTest, StoredAsTheCharactersTheyAre) {
    const CasoArquivo& c = GetParam();
    Instalacao inst;
    OperadorGravador op;
    OpcoesImportacao opcoes;
    std::vector<std::pair<qint64, Motivo>> recusas;
    opcoes.aoRecusar = [&](qint64 n, Motivo m, const RegistroImportacao&) {
        recusas.emplace_back(n, m);
    };
    const auto r = inst.importa(inst.arquivo(grava(c.pessoas, c.forma)), op, opcoes);
    EXPECT_EQ(r.codificacao, c.lida);
    EXPECT_EQ(r.resumo.Corretos, qint64(c.guardadas.size()));
    EXPECT_EQ(r.resumo.Erros, qint64(c.foraDoWindows1252.size()));
    QStringList esperadas;
    for (const Pessoa& p : c.guardadas) esperadas << p.linhaGuardada();
    // The inner query sorts by the code as a number, so the result does not follow the order of
    // insertion. A NULL in any column would make the joined text NULL, and group_concat would drop
    // that row, so the comparison would fail.
    EXPECT_EQ(inst.consulta("SELECT group_concat(l, ';') FROM (SELECT Nome || '|' || PIS_Func || "
                            "'|' || Cidade || '|' || Endereco AS l FROM Cad_Funcionarios "
                            "ORDER BY CAST(Codigo AS INTEGER))"),
              esperadas.join(u';'));
    // Every refusal must carry the reason ForaDoWindows1252 and its own line number; a line
    // refused for anything else breaks the match.
    std::vector<std::pair<qint64, Motivo>> esperadasRecusas;
    for (const qint64 n : c.foraDoWindows1252)
        esperadasRecusas.emplace_back(n, Motivo::ForaDoWindows1252);
    EXPECT_EQ(recusas, esperadasRecusas);
}

INSTANTIATE_TEST_SUITE_P(Codificacoes, ArquivoTest,
                         ::testing::Values(CasoArquivo{"Windows1252",
                                                       {kJoao, kAngela},
                                                       Forma::Windows1252,
                                                       Codificacao::Windows1252,
                                                       {kJoao, kAngela},
                                                       {}},
                                           CasoArquivo{"Utf8SemBom",
                                                       {kJoao, kAngela},
                                                       Forma::Utf8,
                                                       Codificacao::Utf8,
                                                       {kJoao, kAngela},
                                                       {}},
                                           CasoArquivo{"Utf8ComBom",
                                                       {kJoao, kAngela},
                                                       Forma::Utf8ComBom,
                                                       Codificacao::Utf8ComBom,
                                                       {kJoao, kAngela},
                                                       {}},
                                           CasoArquivo{"Utf16LE",
                                                       {kJoao, kAngela},
                                                       Forma::Utf16LE,
                                                       Codificacao::Utf16LE,
                                                       {kJoao, kAngela},
                                                       {}},
                                           CasoArquivo{"Utf16BE",
                                                       {kJoao, kAngela},
                                                       Forma::Utf16BE,
                                                       Codificacao::Utf16BE,
                                                       {kJoao, kAngela},
                                                       {}},
                                           CasoArquivo{"Windows1252ComUmNomeQueFormaUtf8",
                                                       {kJoseMaria, kJoao},
                                                       Forma::Windows1252,
                                                       Codificacao::Windows1252,
                                                       {kJoao, kJoseMaria},
                                                       {}},
                                           CasoArquivo{"Windows1252QueEhUtf8Valido",
                                                       {kJose},
                                                       Forma::Windows1252,
                                                       Codificacao::Windows1252,
                                                       {kJose},
                                                       {}},
                                           CasoArquivo{"Utf8ComCaractereForaDoWindows1252",
                                                       {kJoao, kNguyen, kAngela},
                                                       Forma::Utf8,
                                                       Codificacao::Utf8,
                                                       {kJoao, kAngela},
                                                       {2}}),
                         [](const auto& info) { return std::string(info.param.nome); });

// Runs every ImportacaoTest twice, with false and with true, so a search that works only with
// indexes, or only without them, fails under a name that says which.
INSTANTIATE_TEST_SUITE_P(Indices, ImportacaoTest, ::testing::Bool(), [](const auto& info) {
    return info.param ? "Indexed" : "WithoutIndexes";
});

}  // namespace
}  // namespace qvx
