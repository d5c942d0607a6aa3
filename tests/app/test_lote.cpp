#include <QProcess>

#include "instalacao.h"

namespace qvx {
namespace {

using teste::Instalacao;
using teste::linhaImportacao;
using teste::linhaValida;

struct Execucao {
    int saida;
    QString out, err;
};

Execucao lote(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(QVX_LOTE), args);
    p.waitForFinished(60000);
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

class LoteTest : public ::testing::Test {
protected:
    QStringList importa(const QString& arquivo, QStringList extra = {}) {
        return QStringList{"--arquivo", arquivo, "--empresa", "0001", "--parametro", "0002",
                           "--escala", "0001", "--banco", inst.banco} + extra;
    }
    Instalacao inst;
};

TEST_F(LoteTest, CompletedRunPrintsTheTalliesAndExitsZero) {
    const auto e = lote(importa(inst.arquivo(linhaValida("1", "1") + "\r\n" + linhaValida("1", "2"))));
    EXPECT_EQ(e.saida, 0) << e.err.toStdString();
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    EXPECT_EQ(inst.consulta("SELECT Parametro || Escala || Auto_Intervalo || Intervalo_Flex || Folga_Feriados "
                            "FROM Cad_Funcionarios"),
              QStringLiteral("00020001NNS"));
}

TEST_F(LoteTest, CheckBoxOptions) {
    lote(importa(inst.arquivo(linhaValida("1", "1")), {"--intervalo-pre", "--intervalo-flex", "--sem-folga-feriados"}));
    EXPECT_EQ(inst.consulta("SELECT Auto_Intervalo || Intervalo_Flex || Folga_Feriados FROM Cad_Funcionarios"),
              QStringLiteral("SSN"));
}

struct CasoSaida {
    const char* nome;
    std::function<QStringList(Instalacao&)> argumentos;
    int saida;
    const char* trechoErro;
};
class SaidaTest : public ::testing::TestWithParam<CasoSaida> {};

TEST_P(SaidaTest, ExitStatusAndMessage) {
    Instalacao inst;
    const auto e = lote(GetParam().argumentos(inst));
    EXPECT_EQ(e.saida, GetParam().saida) << e.err.toStdString();
    EXPECT_TRUE(e.err.contains(QString::fromUtf8(GetParam().trechoErro))) << e.err.toStdString();
    EXPECT_EQ(inst.funcionarios(), 0);
}

QStringList comum(Instalacao& i, const QString& arquivo, const QString& empresa = "0001",
                  const QString& escala = "0001") {
    return {"--arquivo", arquivo, "--empresa", empresa, "--parametro", "0001", "--escala", escala, "--banco", i.banco};
}

INSTANTIATE_TEST_SUITE_P(
    Lote, SaidaTest,
    ::testing::Values(
        CasoSaida{"NoArguments", [](Instalacao&) { return QStringList{}; }, 2, "uso:"},
        CasoSaida{"UnknownOption", [](Instalacao&) { return QStringList{"--xyz"}; }, 2, "uso:"},
        CasoSaida{"MissingSchedule",
                  [](Instalacao& i) { return QStringList{"--arquivo", "a", "--empresa", "0001", "--parametro", "0001", "--banco", i.banco}; },
                  2, "uso:"},
        CasoSaida{"UnknownCompany", [](Instalacao& i) { return comum(i, i.arquivo("x"), "0077"); }, 1,
                  "Empresa 0077 não cadastrada."},
        CasoSaida{"UnknownSchedule", [](Instalacao& i) { return comum(i, i.arquivo("x"), "0001", "0009"); }, 1,
                  "Escala 0009 não cadastrada"},
        CasoSaida{"MissingImportFile", [](Instalacao& i) { return comum(i, i.pasta + "/nada.txt"); }, 1,
                  "Arquivo de importação não encontrado"},
        CasoSaida{"EngineErrorInterrupts",
                  [](Instalacao& i) {
                      i.construtor->executa("ALTER TABLE Cad_Funcionarios RENAME COLUMN Escala TO EscalaX");
                      return comum(i, i.arquivo(linhaValida("1", "1")));
                  },
                  3, "A importação foi interrompida por um erro:\nA coluna Escala não existe"},
        CasoSaida{"NotADatabase",
                  [](Instalacao& i) {
                      teste::gravaArquivo(i.pasta + "/texto.mdb", "não sou um banco");
                      auto a = comum(i, i.arquivo("x"));
                      a.last() = i.pasta + "/texto.mdb";
                      return a;
                  },
                  3, "não é um banco de dados SQLite"}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST_F(LoteTest, ReportListsEveryLineNotImported) {
    const QString relatorio = inst.pasta + "/relatorio.csv";
    const QString arq = inst.arquivo(linhaValida("1", "1", "Ana; \"Nena\"") + "\r\n" +
                                     linhaImportacao({{Matricula, "X1"}, {Nome, "Bia"}, {PIS, "2"}}) + "\r\n" +
                                     linhaValida("3", "", "Caio") + "\r\n" + linhaValida("1", "4") + "\r\n" +
                                     linhaValida("5", "1", "Duda") + "\r\n" + "\r\n");
    const auto e = lote(importa(arq, {"--relatorio", relatorio}));
    EXPECT_EQ(e.saida, 0);
    QFile f(relatorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(f.readAll()),
              QStringLiteral("Linha;Motivo;Matricula;Nome;PIS\n"
                             "2;Matrícula não numérica;X1;Bia;2\n"
                             "3;PIS não numérico;3;Caio;\n"
                             "4;Matrícula já cadastrada;1;Fulano;4\n"
                             "5;PIS já cadastrado;5;Duda;1\n"
                             "6;Matrícula não numérica;;;\n"));
    EXPECT_EQ(inst.consulta("SELECT Nome FROM Cad_Funcionarios"), QStringLiteral("Ana; \"Nena\""));
}

TEST_F(LoteTest, ReportQuotesFieldsThatNeedIt) {
    const QString relatorio = inst.pasta + "/r.csv";
    const QString arq = inst.arquivo(linhaImportacao({{Matricula, "A"}, {Nome, "Ana; \"Nena\""}}));
    lote(importa(arq, {"--relatorio", relatorio}));
    QFile f(relatorio);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(f.readAll()).endsWith("1;Matrícula não numérica;A;\"Ana; \"\"Nena\"\"\";\n"));
}

TEST_F(LoteTest, DryRunStoresNothing) {
    const auto e = lote(importa(inst.arquivo(linhaValida("1", "1") + "\n" + linhaValida("1", "1")), {"--simular"}));
    EXPECT_EQ(e.saida, 0);
    EXPECT_EQ(e.out, QStringLiteral("Fim do Processo\nErros: 1\nCorretos: 1\n"));
    EXPECT_EQ(inst.funcionarios(), 0);
}

TEST_F(LoteTest, CompaniesAndLists) {
    EXPECT_EQ(lote({"--empresas", "--banco", inst.banco}).out,
              QStringLiteral("0001  -  Empresa Um\n0002  -  Empresa Dois\n"));
    EXPECT_EQ(lote({"--listas", "0001", "--banco", inst.banco}).out,
              QStringLiteral(" \n0001 - Geral\n0002 - Noturno\n\n \n0001 - Comercial\n0002 - Turno\n"));
    EXPECT_EQ(lote({"--listas", "0002", "--banco", inst.banco}).out,
              QStringLiteral("0001 - Nenhum Cadastro\n\n0001 - Nenhum Cadastro\n"));
}

}  // namespace
}  // namespace qvx
