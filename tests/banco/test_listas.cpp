#include <QTemporaryDir>

#include "apoio.h"
#include "banco/listas.h"
#include "fixture.h"

namespace qvx {
namespace {

class ListasTest : public ::testing::Test {
  protected:
    void SetUp() override { c = std::make_unique<demo::Construtor>(dir.path() + "/QVX.mdb"); }
    ParametrosEscalas carrega(const QString& empresa) {
        auto banco = abreSQLite(dir.path() + "/QVX.mdb", {});
        return CarregaParametrosEscalas(*banco, empresa);
    }
    QTemporaryDir dir;
    std::unique_ptr<demo::Construtor> c;
};

TEST_F(ListasTest, BlankEntryFirstThenSortedCodes) {
    c->parametro("0001", "0002", "Noturno");
    c->parametro("0001", "0001", "Geral");
    c->escala("0002", "0001", "De outra empresa");
    const auto l = carrega("0001  -  Empresa");
    EXPECT_EQ(l.parametros.entradas, (QStringList{" ", "0001 - Geral", "0002 - Noturno"}));
    EXPECT_EQ(l.parametros.textoSelecionado(), " ");
    EXPECT_EQ(l.escalas.entradas, QStringList{"0001 - Nenhum Cadastro"});
    EXPECT_EQ(l.escalas.textoSelecionado(), "0001 - Nenhum Cadastro");
}

TEST_F(ListasTest, OnlyTheChosenCompanysEntries) {
    c->parametro("0001", "0001", "Geral");
    c->escala("0001", "0002", "Comercial");
    c->parametro("0002", "0003", "Outro");
    c->escala("0002", "0004", "Turno");
    const auto l = carrega("0002  -  B");
    EXPECT_EQ(l.parametros.entradas, (QStringList{" ", "0003 - Outro"}));
    EXPECT_EQ(l.escalas.entradas, (QStringList{" ", "0004 - Turno"}));
}

TEST_F(ListasTest, NullCodeOrDescriptionCountsAsEmpty) {
    c->executa(
        "INSERT INTO Cad_Parametros (CodEmpresa, Codigo, Descricao) VALUES ('0001', NULL, 'Sem "
        "código')");
    c->executa(
        "INSERT INTO Cad_Parametros (CodEmpresa, Codigo, Descricao) VALUES ('0001', '0001', NULL)");
    EXPECT_EQ(carrega("0001").parametros.entradas, (QStringList{" ", " - Sem código", "0001 - "}));
}

TEST_F(ListasTest, CompanyCodeWithQuotesAndPercentChangesNothing) {
    c->parametro("0001", "0001", "Geral");
    for (const QString codigo : {"' OR '1'='1", "%%%%", "0'--"})
        EXPECT_EQ(carrega(codigo).parametros.entradas, QStringList{"0001 - Nenhum Cadastro"})
            << codigo.toStdString();
}

TEST_F(ListasTest, MixedCaseAccentsDigitsAndLettersSortAsAListBoxDoes) {
    c->parametro("0001", "00b1", "Beta");
    c->parametro("0001", "00A2", "alfa");
    c->parametro("0001", "0009", "Nove");
    c->parametro("0001", "00á0", "Acento");
    c->parametro("0001", "00a1", "minúsculo");
    EXPECT_EQ(carrega("0001").parametros.entradas,
              (QStringList{" ", "0009 - Nove", "00á0 - Acento", "00a1 - minúsculo", "00A2 - alfa",
                           "00b1 - Beta"}));
}

TEST_F(ListasTest, DescriptionsWithQuotesAndPercentShowAsTheyAre) {
    c->parametro("0001", "0001", "Hora 'extra' 50%");
    c->escala("0001", "0001", "Turno \"A\" %d %s");
    const auto l = carrega("0001");
    EXPECT_EQ(l.parametros.entradas, (QStringList{" ", "0001 - Hora 'extra' 50%"}));
    EXPECT_EQ(l.escalas.entradas, (QStringList{" ", "0001 - Turno \"A\" %d %s"}));
}

TEST(OrdenaComoLista, CaseAccentsSpacesDigitsAndLetters) {
    QStringList l{"b", "Ábaco", "a", "1", " ", "B", "abacate", "Z", "é", "e"};
    ordenaComoLista(l);
    EXPECT_EQ(l, (QStringList{" ", "1", "a", "abacate", "Ábaco", "b", "B", "e", "é", "Z"}));
}

}  // namespace
}  // namespace qvx
