// The line cut straight into UTF-8 against the reference path through texts: the same keys and the
// same row, byte for byte, for every kind of field the rules accept and for the fuzzing corpus.
#include <QBuffer>
#include <QDir>
#include <QFile>

#include "apoio.h"
#include "comum/text.h"
#include "registro/funcionario.h"

namespace qvx {
namespace {

using teste::linhaImportacao;

// Both paths get this fixed day instead of the system clock, so a line compares the same way
// whenever the tests run.
const QDate kHoje(2026, 12, 13);

// The value must hold a QString: std::get throws on any other kind. The comparison below calls it
// only after null, integer and real have been ruled out.
std::string utf8(const Valor& v) { return std::get<QString>(v).toStdString(); }

// The two paths for one line: keys, refusal and every column's kind and bytes.
void confereOsDoisCaminhos(const QByteArray& linha, const DadosPadrao& padrao) {
    // The trace shows the line in hex because it may hold control bytes or bytes that are not
    // valid UTF-8, which would be unreadable in a failure message.
    SCOPED_TRACE(linha.toHex(' ').toStdString());
    CorteUtf8 corte(padrao, kHoje);
    const ChavesUtf8 chaves = corte.chaves(linha);
    const RegistroImportacao r = cortaLinha(linha);
    // The refusal must agree three ways: the UTF-8 cut, the text path that cuts only the keys, and
    // the text path that cuts the whole line. A failed ASSERT leaves only this function, so a
    // caller's loop still goes on to its next line or set of defaults.
    ASSERT_EQ(chaves.motivo, motivoDeRecusa(cortaChaves(linha)));
    ASSERT_EQ(chaves.motivo, motivoDeRecusa(r));
    // Keys are compared only for an accepted line, but the row further down is compared for
    // refused lines too, so both paths must build the same cells even from a line the run would
    // not store.
    if (chaves.motivo == Motivo::Aceito) {
        EXPECT_EQ(chaves.codigo, ChaveCodigo(r).valor.toStdString());
        const std::array<QString, 2> pis = formasDoPIS(r[PIS]);
        EXPECT_EQ(chaves.pisOnze, pis[0].toStdString());
        EXPECT_EQ(chaves.pisLido, pis[1].toStdString());
    }
    std::vector<Celula> celulas;
    corte.linha(linha, celulas);
    const LinhaFuncionario esperada = MontaFuncionario(r, padrao, kHoje);
    // Stops here on a wrong count, since the loop indexes celulas by column number and would read
    // past its end.
    ASSERT_EQ(celulas.size(), kNumeroColunas);
    for (std::size_t i = 0; i < kNumeroColunas; ++i) {
        SCOPED_TRACE(kColunasFuncionario[i].toStdString());
        const Valor& v = esperada.valores[i];
        const Celula& c = celulas[i];
        if (ehNulo(v)) {
            EXPECT_EQ(c.tipo, Celula::Tipo::Nulo);
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            // The kind is asserted before the value is read: with another kind in the cell,
            // comparing its integer member would say nothing. The real and text branches do the
            // same.
            ASSERT_EQ(c.tipo, Celula::Tipo::Inteiro);
            EXPECT_EQ(c.inteiro, *n);
        } else if (const auto* d = std::get_if<double>(&v)) {
            ASSERT_EQ(c.tipo, Celula::Tipo::Real);
            // Exact equality, with no tolerance: both paths must arrive at the same double, not
            // merely a close one.
            EXPECT_EQ(c.real, *d);
        } else {
            ASSERT_EQ(c.tipo, Celula::Tipo::Texto);
            EXPECT_EQ(c.texto, utf8(v));
        }
    }
}

// The three flags are opposite in the two sets, so each is tried both on and off. The first set
// also has an accented default, which takes more than one byte in UTF-8. The corpus test uses only
// the first set.
const DadosPadrao kPadroes[] = {
    {"0001  -  Empresa", "0002 - Parâmetro", "0003 - Escala", true, false, true},
    {"0010 - Outra", "0020 - P", "0030 - E", false, true, false},
};

// The text is given without padding and must be encodable in Windows-1252, because the test takes
// the encoded value unconditionally. An empty text blanks the field.
struct CasoCorte {
    const char* nome;
    Campo campo;
    QString texto;
};
class CorteUtf8Test : public ::testing::TestWithParam<CasoCorte> {};

// Every field's forms through a full line whose other fields are plain.
TEST_P(CorteUtf8Test, SameKeysAndRowAsTheTextPath) {
    // The field under test is overwritten in this line while the others keep their plain values,
    // so a difference points to that field.
    QByteArray linha = linhaImportacao({{Matricula, "00000001"},
                                        {Nome, "Maria"},
                                        {PIS, "12345678900"},
                                        {Setor, "0000000002"},
                                        {Cargo, "0003"},
                                        {Admissao, "15032020"},
                                        {RG, "121231231"},
                                        {CPF, "12312312312"},
                                        {Cidade, "Campinas"}});
    // The layout counts columns from 1 and QByteArray from 0, hence the minus 1 in the replacement
    // below.
    const CampoLayout& c = kLayout[GetParam().campo];
    const QByteArray bytes = codificaWindows1252(GetParam().texto).value();
    // Padding and cutting to the exact width keeps the line's length, so later fields do not
    // shift: in a field 8 wide, "1" becomes "1" and seven spaces. The text is encoded first
    // because widths are in bytes: "0101202É" is 8 bytes in Windows-1252 but 9 in UTF-8.
    linha.replace(c.inicio - 1, c.largura, bytes.leftJustified(c.largura, ' ', true));
    for (const DadosPadrao& padrao : kPadroes) confereOsDoisCaminhos(linha, padrao);
}

// NameControls passes its length, 7, because fromUtf16 would otherwise stop at the embedded zero
// character. The dates sit on the edges of the calendar: 12312020 is a date only with the month
// first, 31132020 in neither order, and 29022100 fails because 2100 is not a leap year. Case names
// become test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Campos, CorteUtf8Test,
    ::testing::Values(
        CasoCorte{"CodeShort", Matricula, "1"}, CasoCorte{"CodeZeros", Matricula, "00000000"},
        CasoCorte{"CodeRightAligned", Matricula, "     123"},
        CasoCorte{"CodeGrouped", Matricula, "1.234"}, CasoCorte{"CodeDecimalUp", Matricula, "12,5"},
        CasoCorte{"CodeDecimalDown", Matricula, "12,49"},
        CasoCorte{"CodeSignInFront", Matricula, "-3"}, CasoCorte{"CodeSignBehind", Matricula, "3-"},
        CasoCorte{"CodeMinusZero", Matricula, "-0,2"}, CasoCorte{"CodeCarry", Matricula, "99,9"},
        CasoCorte{"CodeLetters", Matricula, "12A"}, CasoCorte{"CodeAccented", Matricula, "1É"},
        CasoCorte{"NameBlank", Nome, ""}, CasoCorte{"NameAccented", Nome, "José Conceição Ñandú"},
        CasoCorte{"NameWindowsOnly", Nome, "€ ‚ƒ „ … † ‡ ˆ ‰ Š ‹ Œ Ž ‘ ’ “ ” • – — ˜ ™ š › œ ž Ÿ"},
        CasoCorte{"NameUndefinedBytes", Nome,
                  QString::fromUtf16(u"a\u0081b\u008Dc\u008F\u0090\u009D")},
        CasoCorte{"NameControls", Nome, QString::fromUtf16(u"a\u0000b\u0001\u001Fc\u007F", 7)},
        CasoCorte{"NameLatin1Top", Nome, "ÿþýüûú"}, CasoCorte{"NameInnerSpaces", Nome, "  a  b  "},
        CasoCorte{"PisShort", PIS, "12345"}, CasoCorte{"PisGrouped", PIS, "123.456.789"},
        CasoCorte{"PisDecimal", PIS, "1234,5"}, CasoCorte{"PisLetters", PIS, "12345X"},
        CasoCorte{"PisLong", PIS, "00000000001"}, CasoCorte{"SectorZero", Setor, "0000000000"},
        CasoCorte{"SectorEmpty", Setor, ""}, CasoCorte{"SectorDecimal", Setor, "1,5"},
        CasoCorte{"SectorBelowOne", Setor, "0,9"}, CasoCorte{"SectorNegative", Setor, "-5"},
        CasoCorte{"SectorPoint", Setor, "2.5"}, CasoCorte{"SectorLetters", Setor, "ABC"},
        CasoCorte{"SectorAccented", Setor, "çã"}, CasoCorte{"RoleZero", Cargo, "0000"},
        CasoCorte{"RoleShort", Cargo, "7"}, CasoCorte{"DateMonthFirst", Admissao, "12312020"},
        CasoCorte{"DateNeither", Admissao, "31132020"},
        CasoCorte{"DateLeapDay", Admissao, "29022024"},
        CasoCorte{"DateNotLeap", Admissao, "29022100"},
        CasoCorte{"DateYearZero", Admissao, "01010000"},
        CasoCorte{"DateTwoDigitYear", Admissao, "010130"},
        CasoCorte{"DateSixDigits", Admissao, "311299"},
        CasoCorte{"DateSlashes", Admissao, "1/1/20"},
        CasoCorte{"DateLetters", Admissao, "ab012020"},
        CasoCorte{"DateAccented", Admissao, "0101202É"}, CasoCorte{"DateShort", Admissao, "1"},
        CasoCorte{"DateEmpty", Admissao, ""}, CasoCorte{"IdEmpty", RG, ""},
        CasoCorte{"IdZero", RG, "0"}, CasoCorte{"IdTenDigits", RG, "9999999999"},
        CasoCorte{"IdPointFraction", RG, "1.5"}, CasoCorte{"IdCommaStops", RG, "1,5"},
        CasoCorte{"IdLetters", RG, "abc"}, CasoCorte{"IdNegative", RG, "-7"},
        CasoCorte{"IdSignBehind", RG, "7-"}, CasoCorte{"IdAccented", RG, "12É"},
        CasoCorte{"TaxIdShort", CPF, "123"}, CasoCorte{"TaxIdOne", CPF, "1"},
        CasoCorte{"TaxIdFive", CPF, "12345"}, CasoCorte{"TaxIdSeven", CPF, "1234567"},
        CasoCorte{"TaxIdAccented", CPF, "123É5678901"}, CasoCorte{"TaxIdEmpty", CPF, ""},
        CasoCorte{"PhoneEmpty", Telefone, ""}, CasoCorte{"ZipText", CEP, "12345-123"},
        CasoCorte{"SalaryText", Salario, "1.000,00"},
        CasoCorte{"StreetLatin", Endereco, "Praça Sé, nº 1"}),
    [](const auto& info) { return std::string(info.param.nome); });

// Every line of the fuzzing corpus, read as the run reads a file.
TEST(CorteUtf8, SameKeysAndRowForTheFuzzingCorpus) {
    // The macro must expand to a string literal, as QStringLiteral accepts nothing else.
    const QDir pasta(QStringLiteral(QVX_CORPUS_REGISTRO));
    // Only files directly in the folder are listed; subfolders are not entered.
    const QStringList arquivos = pasta.entryList(QDir::Files);
    // A missing folder also gives an empty list, and without this check the loop would pass having
    // compared nothing.
    ASSERT_FALSE(arquivos.isEmpty()) << pasta.path().toStdString();
    for (const QString& nome : arquivos) {
        QFile arquivo(pasta.filePath(nome));
        // Opened without the Text flag, so Qt leaves line endings as they are and the reader gets
        // the file's own bytes.
        ASSERT_TRUE(arquivo.open(QIODevice::ReadOnly));
        LeitorLinhas leitor(arquivo, kTamanhoLinha);
        QByteArray linha;
        while (leitor.proxima(linha)) confereOsDoisCaminhos(linha, kPadroes[0]);
    }
}

}  // namespace
}  // namespace qvx
