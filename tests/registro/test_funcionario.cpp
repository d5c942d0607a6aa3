/*
 * Follows one fixed-width import line until it is a row of employee values. cortaLinha cuts the
 * line into a RegistroImportacao, motivoDeRecusa and EhAceitavel judge that record, ChaveCodigo
 * and ChavePIS turn it into lookup criteria, and MontaFuncionario joins it with the defaults in
 * DadosPadrao and a given day. The tests feed these steps either a line made by linhaImportacao or
 * a record filled by hand, so a later step can be tried without the cutting. No test changes
 * shared state; the complete line and the fixed day are the common inputs.
 */
#include "apoio.h"
#include "registro/funcionario.h"

namespace qvx {
namespace {

using teste::linhaImportacao;

// Passed in as the current day, so the expected defaults do not depend on the clock: an empty
// admission field must come out as "13/12/2026".
const QDate kHoje(2026, 12, 13);

// Fills all sixteen fields. The leading zeros in RG and Setor matter: RG loses them on its way to
// a number, while Setor is text and keeps them.
QByteArray linhaCompleta() {
    return linhaImportacao({{Matricula, "00000001"},
                            {Nome, "João da Silva"},
                            {PIS, "12345678900"},
                            {Setor, "0000000002"},
                            {Cargo, "0003"},
                            {Admissao, "15032020"},
                            {Telefone, "11999999999"},
                            {RG, "0121231231"},
                            {CPF, "12312312312"},
                            {Endereco, "Rua das Palmeiras, 120"},
                            {Cidade, "São Paulo"},
                            {Bairro, "Sé"},
                            {CEP, "12345-123"},
                            {Salario, "1000,00"},
                            {CTPSNumero, "1234567"},
                            {CTPSSerie, "1234"}});
}

// The spaces inside "João da Silva" and "Rua das Palmeiras, 120" must survive; only the blanks
// that fill a field up to its width go.
TEST(cortaLinha, FullLineLosesOnlyItsOuterFill) {
    const RegistroImportacao r = cortaLinha(linhaCompleta());
    // Listed in the order of the Campo values, because the arrays are compared index by index.
    const std::array<QString, kNumeroCampos> esperados{"00000001",    "João da Silva",
                                                       "12345678900", "0000000002",
                                                       "0003",        "15032020",
                                                       "11999999999", "0121231231",
                                                       "12312312312", "Rua das Palmeiras, 120",
                                                       "São Paulo",   "Sé",
                                                       "12345-123",   "1000,00",
                                                       "1234567",     "1234"};
    EXPECT_EQ(r.campos, esperados);
}

TEST(cortaLinha, ShortLineGivesWhatItHolds) {
    // The cut falls inside the admission date, so seven of its eight digits remain and the fields
    // after it have no bytes at all.
    const RegistroImportacao r = cortaLinha(linhaCompleta().left(100));
    EXPECT_EQ(r[Cargo], QStringLiteral("0003"));
    EXPECT_EQ(r[Admissao], QStringLiteral("1503202"));  // positions 94 to 100
    // Telefone is the first field past the cut. The printed index tells which field was not empty.
    for (std::size_t i = Telefone; i < kNumeroCampos; ++i) EXPECT_TRUE(r.campos[i].isEmpty()) << i;
}

TEST(cortaLinha, BytesAfterTheLastFieldAreIgnored) {
    // The last field ends at its own width and not at the end of the line; otherwise it would read
    // "1234EXTRA".
    const RegistroImportacao r = cortaLinha(linhaCompleta() + "EXTRA");
    EXPECT_EQ(r[CTPSSerie], QStringLiteral("1234"));
}

// A tab counts as content and stays, while blanks go from either side: "      12" gives "12". A
// field of blanks alone becomes empty, the same as one that was never filled.
TEST(cortaLinha, TrimsOnlySpaces) {
    const RegistroImportacao r = cortaLinha(
        linhaImportacao({{Matricula, "      12"}, {Nome, "\tAna\t"}, {Telefone, "           "}}));
    EXPECT_EQ(r[Matricula], QStringLiteral("12"));
    EXPECT_EQ(r[Nome], QStringLiteral("\tAna\t"));
    EXPECT_TRUE(r[Telefone].isEmpty());
}

TEST(cortaLinha, EmptyLineGivesSixteenEmptyFields) {
    // The loop may run over a member of a temporary: binding the member to the range keeps the
    // whole record alive until the loop ends.
    for (const QString& c : cortaLinha("").campos) EXPECT_TRUE(c.isEmpty());
}

struct CasoAceitavel {
    // Becomes the end of the test's name, so it must be unique in its list and hold only letters,
    // digits and underscores.
    const char* nome;
    const char* matricula;
    const char* nomeFuncionario;
    const char* pis;
    // Serves twice: as the expected reason and, compared with Motivo::Aceito, as the expected
    // answer of EhAceitavel. The two functions therefore cannot drift apart unnoticed.
    Motivo motivo;
};
class AceitavelTest : public ::testing::TestWithParam<CasoAceitavel> {};
TEST_P(AceitavelTest, FirstFailingTestDecides) {
    RegistroImportacao r;
    r[Matricula] = QString::fromUtf8(GetParam().matricula);
    r[Nome] = QString::fromUtf8(GetParam().nomeFuncionario);
    r[PIS] = QString::fromUtf8(GetParam().pis);
    EXPECT_EQ(motivoDeRecusa(r), GetParam().motivo);
    EXPECT_EQ(EhAceitavel(r), GetParam().motivo == Motivo::Aceito);
}
// The last two cases fix the order of the tests, which is code, name, PIS. "X" with an empty name
// and PIS fails all three and reports the code; "1" with an empty name and PIS "X" fails two and
// reports the name.
INSTANTIATE_TEST_SUITE_P(
    Funcionario, AceitavelTest,
    ::testing::Values(
        CasoAceitavel{"Acceptable", "00000001", "Ana", "12345678900", Motivo::Aceito},
        CasoAceitavel{"EmptyName", "00000001", "", "12345678900", Motivo::NomeEmBranco},
        CasoAceitavel{"LetterInCode", "0000000A", "Ana", "12345678900",
                      Motivo::MatriculaNaoNumerica},
        CasoAceitavel{"EmptyPis", "00000001", "Ana", "", Motivo::PISNaoNumerico},
        CasoAceitavel{"CodeTestedBeforeName", "X", "", "", Motivo::MatriculaNaoNumerica},
        CasoAceitavel{"NameTestedBeforePis", "1", "", "X", Motivo::NomeEmBranco}),
    [](const auto& info) { return std::string(info.param.nome); });

// The keys are padded with zeros so that short input still finds the stored form: code "1" is
// looked up as "00000001" and PIS "123" as "00000000123". texto() puts the value between single
// quotes.
TEST(Criterios, CodeWithEightDigitsAndPisWithEleven) {
    RegistroImportacao r;
    r[Matricula] = QStringLiteral("1");
    r[PIS] = QStringLiteral("123");
    EXPECT_EQ(ChaveCodigo(r), (Criterio{"Codigo", "00000001"}));
    EXPECT_EQ(ChaveCodigo(r).texto(), QStringLiteral("Codigo = '00000001'"));
    EXPECT_EQ(ChavePIS(r).texto(), QStringLiteral("PIS_Func = '00000000123'"));
}

TEST(MontaFuncionario, FullRowColumnByColumn) {
    // Of each list entry only the code in front of the dash reaches the row, whether one blank or
    // two surround the dash: "0002  -  Empresa" gives "0002". The flags false, false, true come
    // out as N, N, S.
    const DadosPadrao padrao{
        "0002  -  Empresa", "0005 - Parâmetro", "0007 - Escala", false, false, true};
    const LinhaFuncionario linha = MontaFuncionario(cortaLinha(linhaCompleta()), padrao, kHoje);
    // Follows the order of kColunasFuncionario. Three columns change form on the way: the date
    // gains slashes, RG becomes an integer and the CPF gains its points and dash. The salary stays
    // text, comma included.
    const LinhaFuncionario esperada{{Valor("00000001"),
                                     Valor("João da Silva"),
                                     Valor("12345678900"),
                                     Valor("0000000002"),
                                     Valor("0003"),
                                     Valor("15/03/2020"),
                                     Valor("11999999999"),
                                     Valor(std::int64_t(121231231)),
                                     Valor("123.123.123-12"),
                                     Valor("Rua das Palmeiras, 120"),
                                     Valor("São Paulo"),
                                     Valor("Sé"),
                                     Valor("12345-123"),
                                     Valor("1000,00"),
                                     Valor("1234567"),
                                     Valor("1234"),
                                     Valor("0002"),
                                     Valor("0005"),
                                     Valor("0007"),
                                     Valor("N"),
                                     Valor("N"),
                                     Valor("S"),
                                     Valor("000:00"),
                                     Valor("000:00"),
                                     Valor("00:00"),
                                     Valor("N"),
                                     Valor("0"),
                                     Valor("S"),
                                     Valor("0"),
                                     Valor("Usuario"),
                                     Valor("I")}};
    // Compared one at a time so that a failure names its column.
    for (std::size_t i = 0; i < kNumeroColunas; ++i)
        EXPECT_EQ(linha.valores[i], esperada.valores[i]) << kColunasFuncionario[i].toStdString();
}

// Code, name and PIS are enough for a row. Department and post fall back to their first codes, the
// admission date to the given day, and the remaining optional fields to null rather than to empty
// text.
TEST(MontaFuncionario, EmptyOptionalFieldsGiveNullAndDefaults) {
    const LinhaFuncionario linha = MontaFuncionario(
        cortaLinha(linhaImportacao({{Matricula, "1"}, {Nome, "Ana"}, {PIS, "123"}})), {}, kHoje);
    using C = Coluna;
    EXPECT_EQ(linha[C::Codigo], Valor("00000001"));
    EXPECT_EQ(linha[C::PIS_Func], Valor("123"));  // stored as read, not with eleven digits
    EXPECT_EQ(linha[C::Setor], Valor("0000000001"));
    EXPECT_EQ(linha[C::Cargo], Valor("0001"));
    EXPECT_EQ(linha[C::Admissao], Valor("13/12/2026"));
    for (Coluna c : {C::Telefone, C::RG, C::CPF, C::Endereco, C::Cidade, C::Bairro, C::CEP,
                     C::Salario, C::CTPS_Num, C::CTPS_Serie})
        EXPECT_TRUE(ehNulo(linha[c])) << kColunasFuncionario[std::size_t(c)].toStdString();
}

// One field's text and the column it must end in. The expected value is a Valor because RG yields
// an integer or a decimal where the others yield text.
struct CasoCampo {
    const char* nome;
    Campo campo;
    const char* texto;
    Coluna coluna;
    Valor esperado;
};
class CampoTest : public ::testing::TestWithParam<CasoCampo> {};
TEST_P(CampoTest, MapsTheField) {
    RegistroImportacao r;
    r[Matricula] = QStringLiteral("1");
    r[Nome] = QStringLiteral("Ana");
    r[PIS] = QStringLiteral("1");
    // Written after the three basic fields, so a case may also replace one of those.
    r[GetParam().campo] = QString::fromUtf8(GetParam().texto);
    EXPECT_EQ(MontaFuncionario(r, {}, kHoje)[GetParam().coluna], GetParam().esperado);
}
// Zeros and letters both count as no department, yet a plain "1" is kept without padding. The CPF
// is cut by position: "1234" gives "123", "4" and nothing for the three groups, then its last two
// characters, hence "123.4.-34". In RG the first point starts the decimals and the second ends the
// number, so "123.456.789" becomes 123.456.
INSTANTIATE_TEST_SUITE_P(
    Funcionario, CampoTest,
    ::testing::Values(
        CasoCampo{"SetorOfZerosTakesDefault", Setor, "0000000000", Coluna::Setor,
                  Valor("0000000001")},
        CasoCampo{"SetorOfLettersTakesDefault", Setor, "ABC", Coluna::Setor, Valor("0000000001")},
        CasoCampo{"SetorOneKeptAsWritten", Setor, "1", Coluna::Setor, Valor("1")},
        CasoCampo{"SetorKeepsLeadingZeros", Setor, "0000000005", Coluna::Setor,
                  Valor("0000000005")},
        CasoCampo{"CargoOfZerosTakesDefault", Cargo, "0000", Coluna::Cargo, Valor("0001")},
        CasoCampo{"ShortCpfCutAtTheSamePlaces", CPF, "1234", Coluna::CPF, Valor("123.4.-34")},
        CasoCampo{"RgLosesLeadingZero", RG, "0121231231", Coluna::RG,
                  Valor(std::int64_t(121231231))},
        CasoCampo{"RgWithPointsStopsAtTheSecond", RG, "123.456.789", Coluna::RG, Valor(123.456)},
        CasoCampo{"SalaryAsRead", Salario, "1000,00", Coluna::Salario, Valor("1000,00")}),
    [](const auto& info) { return std::string(info.param.nome); });

// Only the middle flag is set, so a swap with either neighbour shows. With the full row, where
// only the third is set, each flag is tied to its own column. The empty record shows that building
// a row does not require an accepted one.
TEST(MontaFuncionario, CheckBoxesGiveTheFlagsInOrder) {
    RegistroImportacao r;
    DadosPadrao padrao;
    padrao.intervaloPre = false;
    padrao.intervaloFlex = true;
    padrao.folgaFeriados = false;
    const auto linha = MontaFuncionario(r, padrao, kHoje);
    EXPECT_EQ(linha[Coluna::Auto_Intervalo], Valor("N"));
    EXPECT_EQ(linha[Coluna::Intervalo_Flex], Valor("S"));
    EXPECT_EQ(linha[Coluna::Folga_Feriados], Valor("N"));
}

}  // namespace
}  // namespace qvx
