/*
 * Fixes how text from the import line is read as numbers and dates. ehNumerico decides whether
 * text is a number in Brazilian notation, valorDoTexto takes the value of the number a text begins
 * with, escritoComDigitos pads with zeros and dataAdmissao rebuilds a date. The readers do not
 * share one notation: escritoComDigitos rounds "2,5" to 3 because the comma starts the decimals,
 * while valorDoTexto stops at the comma and makes 12 of "12,5". Each function has its own list of
 * named cases, and none depends on another.
 */
#include "apoio.h"
#include "registro/regional.h"

namespace qvx {
namespace {

struct CasoNumerico {
    const char* nome;
    const char* texto;
    bool numerico;
};
class NumericoTest : public ::testing::TestWithParam<CasoNumerico> {};
TEST_P(NumericoTest, FollowsBrazilianSettings) {
    EXPECT_EQ(ehNumerico(QString::fromUtf8(GetParam().texto)), GetParam().numerico)
        << GetParam().texto;
}
// One sign is allowed, in front or behind, but not both. Blanks may stand at the ends, not inside.
// A point groups digits only before the decimal comma, so "1.234,56" passes and "1,2.3" does not.
// Exponents, currency signs, parentheses and hexadecimal prefixes, which other number readers may
// accept, are refused.
INSTANTIATE_TEST_SUITE_P(
    Regional, NumericoTest,
    ::testing::Values(
        CasoNumerico{"Digits", "00000001", true}, CasoNumerico{"Empty", "", false},
        CasoNumerico{"OnlySpaces", "   ", false}, CasoNumerico{"SpacesAtBothEnds", "  12 ", true},
        CasoNumerico{"SignInFront", "-5", true}, CasoNumerico{"PlusInFront", "+5", true},
        CasoNumerico{"SignBehind", "5-", true}, CasoNumerico{"TwoSigns", "-5-", false},
        CasoNumerico{"SignAlone", "-", false}, CasoNumerico{"GroupAndDecimal", "1.234,56", true},
        CasoNumerico{"DecimalCommaFirst", ",5", true},
        CasoNumerico{"TwoDecimalCommas", "1,2,3", false},
        CasoNumerico{"GroupAfterDecimal", "1,2.3", false},
        CasoNumerico{"LetterAtTheEnd", "0000000A", false},
        CasoNumerico{"SpaceInside", "1 2", false}, CasoNumerico{"Tab", "\t5", false},
        CasoNumerico{"Exponent", "1e3", false}, CasoNumerico{"Currency", "R$10", false},
        CasoNumerico{"Parentheses", "(5)", false}, CasoNumerico{"HexPrefix", "&H1F", false}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoValor {
    const char* nome;
    const char* texto;
    double valor;
};
class ValorTest : public ::testing::TestWithParam<CasoValor> {};
TEST_P(ValorTest, ReadsTheLeadingNumberWithAPoint) {
    EXPECT_DOUBLE_EQ(valorDoTexto(QString::fromUtf8(GetParam().texto)), GetParam().valor);
}
// Blanks, tabs and line feeds are skipped even between digits, and the first other character ends
// the reading: " 1\t2\n3x9" gives 123 and the 9 is not reached. Text without a leading number
// gives 0. The sixteen-digit value lies below 2 to the 53rd power, so a double still holds it
// exactly.
INSTANTIATE_TEST_SUITE_P(
    Regional, ValorTest,
    ::testing::Values(CasoValor{"Plain", "121231231", 121231231},
                      CasoValor{"LeadingZeroDropped", "0121231231", 121231231},
                      CasoValor{"PointsBetweenGroupsGiveDecimals", "123.456.789", 123.456},
                      CasoValor{"Empty", "", 0}, CasoValor{"Letters", "abc", 0},
                      CasoValor{"SpacesTabsLineFeedsSkipped", " 1\t2\n3x9", 123},
                      CasoValor{"Negative", "-12", -12}, CasoValor{"CommaStops", "12,5", 12},
                      CasoValor{"NoExponent", "1e3", 1}, CasoValor{"NoHexPrefix", "&H10", 0},
                      CasoValor{"FifteenDigits", "999999999999999", 999999999999999.0},
                      CasoValor{"SixteenDigits", "1234567890123456", 1234567890123456.0}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoDigitos {
    const char* nome;
    const char* texto;
    // A minimum and not a width: longer numbers are written whole, and a minus sign is not
    // counted.
    int digitos;
    const char* esperado;
};
class DigitosTest : public ::testing::TestWithParam<CasoDigitos> {};
TEST_P(DigitosTest, WritesWithAtLeastNDigits) {
    EXPECT_EQ(escritoComDigitos(QString::fromUtf8(GetParam().texto), GetParam().digitos),
              QString::fromUtf8(GetParam().esperado));
}
// The number is rounded first, halves away from zero, and padded afterwards. So "99999999,5"
// becomes 100000000, nine digits although eight were asked for, and "-0,4" becomes zero without a
// sign. Leading zeros of the input do not count as digits: "000123456789" ends with nine. Text
// that is no number comes back unchanged.
INSTANTIATE_TEST_SUITE_P(
    Regional, DigitosTest,
    ::testing::Values(CasoDigitos{"Short", "1", 8, "00000001"},
                      CasoDigitos{"PisOfThreeDigits", "123", 11, "00000000123"},
                      CasoDigitos{"LongerThanN", "123456789", 8, "123456789"},
                      CasoDigitos{"LeadingZerosKept", "00000001", 8, "00000001"},
                      CasoDigitos{"MinusInFrontOfZeros", "-5", 8, "-00000005"},
                      CasoDigitos{"SignBehind", "5-", 8, "-00000005"},
                      CasoDigitos{"GroupPointPassedOver", "1.234", 8, "00001234"},
                      CasoDigitos{"HalfRoundsAwayFromZero", "2,5", 8, "00000003"},
                      CasoDigitos{"BelowHalfRoundsDown", "2,4", 8, "00000002"},
                      CasoDigitos{"NegativeHalf", "-2,5", 8, "-00000003"},
                      CasoDigitos{"CarryAddsADigit", "99999999,5", 8, "100000000"},
                      CasoDigitos{"NegativeRoundingToZeroHasNoSign", "-0,4", 8, "00000000"},
                      CasoDigitos{"NotANumberUnchanged", "abc", 8, "abc"},
                      CasoDigitos{"OnlyZeros", "0000", 8, "00000000"},
                      CasoDigitos{"ZerosBeforeALongNumber", "000123456789", 8, "123456789"}),
    [](const auto& info) { return std::string(info.param.nome); });

struct CasoData {
    const char* nome;
    const char* campo;
    const char* esperado;
};
class DataTest : public ::testing::TestWithParam<CasoData> {};
TEST_P(DataTest, RebuildsTheAdmissionDate) {
    // The second argument stands for today, the answer whenever the field gives no valid date.
    EXPECT_EQ(dataAdmissao(QString::fromUtf8(GetParam().campo), QDate(2026, 12, 13)),
              QString::fromUtf8(GetParam().esperado));
}
// Day and month are the first two pairs and the year is the last four characters, so "010113" uses
// "01" twice and gives year 0113. When day-first fails, month-first is tried: "01132013" is 13
// January, but "13132013" fails both ways. Years 0 to 29 move to the 2000s and 30 to 99 to the
// 1900s; year 0113 is past that range and stays.
INSTANTIATE_TEST_SUITE_P(
    Regional, DataTest,
    ::testing::Values(CasoData{"DayFirst", "01012013", "01/01/2013"},
                      CasoData{"EmptyIsToday", "", "13/12/2026"},
                      CasoData{"DayItsMonthLacksIsToday", "31022013", "13/12/2026"},
                      CasoData{"LettersAreToday", "ABCDEFGH", "13/12/2026"},
                      CasoData{"NoThirteenthMonthReadsMonthFirst", "01132013", "13/01/2013"},
                      CasoData{"NeitherReadingIsToday", "13132013", "13/12/2026"},
                      CasoData{"LeapDay", "29022000", "29/02/2000"},
                      CasoData{"Year29IsThisCentury", "01010029", "01/01/2029"},
                      CasoData{"Year30IsTheLastCentury", "01010030", "01/01/1930"},
                      CasoData{"SlashesInsideAreToday", "01/01/13", "13/12/2026"},
                      CasoData{"YearBelow30IsThisCentury", "01010025", "01/01/2025"},
                      CasoData{"YearFrom30IsLastCentury", "01010099", "01/01/1999"},
                      CasoData{"ShortFieldTakesItsLastFour", "010113", "01/01/0113"},
                      CasoData{"SingleCharacterIsToday", "1", "13/12/2026"}),
    [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
}  // namespace qvx
