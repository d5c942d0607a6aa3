/*
 * Checks how a company name is recovered from its stored form and how the company list is put
 * together from the table. Decoding drops seven leading characters, reverses the rest, shifts the
 * codes down and strips zeros from the right, so the inputs are built by the opposite steps.
 */
#include <QTemporaryDir>

#include "apoio.h"
#include "banco/empresas.h"
#include "fixture.h"

namespace qvx {
namespace {

// DV as the writing side builds it: seven unused characters, then the shifted name reversed.
QString dvDe(const QString& nomePreenchido) {
    // With a shift of 3, "abc" would become "def" and then "fed". The result is dereferenced
    // unchecked, so each character passed in must survive the upward shift.
    return "ABCDEFG" +
           InverteTexto(*DeslocaCaracteres(nomePreenchido, kDeslocamentoNome, Direcao::Eleva));
}

struct CasoNome {
    const char* nome;
    QString dv;
    const char* esperado;
};
class DecodificaTest : public ::testing::TestWithParam<CasoNome> {};
TEST_P(DecodificaTest, Decodes) {
    EXPECT_EQ(DecodificaNomeEmpresa(GetParam().dv), QString::fromUtf8(GetParam().esperado));
}
// Fill and a real final zero look the same: "Loja 20" filled with five zeros is "Loja 2000000",
// which decodes to "Loja 2". Texts that cannot be decoded give an empty name, not an error.
INSTANTIATE_TEST_SUITE_P(
    Empresas, DecodificaTest,
    ::testing::Values(
        CasoNome{"Filled", dvDe("Padaria Ltda0000000"), "Padaria Ltda"},
        CasoNome{"AnyAmountOfFill", dvDe("Padaria Ltda" + QString(60, '0')), "Padaria Ltda"},
        CasoNome{"NoFill", dvDe("Padaria"), "Padaria"},
        CasoNome{"Accents", dvDe("Açúcar & Cia São José000"), "Açúcar & Cia São José"},
        CasoNome{"NameEndingInZeroLosesIt", dvDe("Loja 2000000"), "Loja 2"},
        CasoNome{"OnlyZeros", dvDe("0000"), ""},
        CasoNome{"SevenCharactersGiveEmptyName", "ABCDEFG", ""},
        CasoNome{"ShorterThanSevenGivesEmptyName", "ABC", ""}, CasoNome{"Empty", "", ""},
        CasoNome{"CodeFallingBelowZeroGivesEmptyName", "ABCDEFG" + QString(QChar(1)), ""},
        CasoNome{"CharacterOutsideWindows1252GivesEmptyName", "ABCDEFG" + QStringLiteral("日"),
                 ""}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(Empresas, TextOperations) {
    EXPECT_EQ(InverteTexto("a"), "a");
    EXPECT_EQ(InverteTexto("abc"), "cba");
    EXPECT_EQ(RetiraZerosDireita("000"), "");
    EXPECT_EQ(RetiraZerosDireita(""), "");
    EXPECT_EQ(RetiraZerosDireita("10100"), "101");
    EXPECT_EQ(DeslocaCaracteres("abc", 3, Direcao::Eleva), QStringLiteral("def"));
    EXPECT_EQ(DeslocaCaracteres("def", 3, Direcao::Abaixa), QStringLiteral("abc"));
    // Codes are Windows-1252 codes: "~" (126) raised by 3 is 129, undefined there, and comes back.
    EXPECT_EQ(DeslocaCaracteres(*DeslocaCaracteres("~", 3, Direcao::Eleva), 3, Direcao::Abaixa),
              QStringLiteral("~"));
    // Code 254 raised by 3 is 257, which does not fit in one byte, so there is no result.
    EXPECT_FALSE(DeslocaCaracteres(QString(QChar(0xFE)), 3, Direcao::Eleva));
}

TEST(Empresas, ScramblerAndDecoderAreAPair) {
    // "Œ" and "€" lie above 255 in Unicode but are 140 and 128 in Windows-1252, so they survive
    // only if the shift works on the latter codes.
    for (const QString nome : {"Metalúrgica São João Ltda", "Œuvre €uro", "A", ""})
        EXPECT_EQ(DecodificaNomeEmpresa(embaralhaNomeEmpresa(nome, 40, "1234567")), nome);
}

TEST(CarregaEmpresas, EntriesInTheTablesOrderWithNullsAsEmpty) {
    QTemporaryDir dir;
    demo::Construtor c(dir.path() + "/QVX.mdb");
    // Inserted out of code order on purpose: a list sorted by code would put Alfa first and fail.
    c.empresa("0002", "Beta");
    c.empresa("0001", "Alfa");
    c.empresaDV(QString(), embaralhaNomeEmpresa("Sem Código", 20));
    c.empresaDV("0009", QString());
    auto banco = abreSQLite(dir.path() + "/QVX.mdb", {});
    EXPECT_EQ(CarregaEmpresas(*banco),
              (QStringList{"0002  -  Beta", "0001  -  Alfa", "  -  Sem Código", "0009  -  "}));
}

TEST(CarregaEmpresas, EmptyTableIsNoCompany) {
    QTemporaryDir dir;
    demo::Construtor c(dir.path() + "/QVX.mdb");
    auto banco = abreSQLite(dir.path() + "/QVX.mdb", {});
    // A table without rows gives no value at all, which callers can tell apart from a list.
    EXPECT_FALSE(CarregaEmpresas(*banco).has_value());
}

}  // namespace
}  // namespace qvx
