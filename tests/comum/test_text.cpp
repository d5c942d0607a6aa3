#include <QBuffer>
#include <QStringList>

#include "apoio.h"
#include "comum/erro.h"
#include "comum/text.h"

namespace qvx {
namespace {

TEST(Windows1252, EveryByteDecodesAndEncodesBack) {
    QByteArray todos;
    for (int b = 0; b < 256; ++b) todos.append(char(b));
    const QString texto = decodificaWindows1252(todos);
    ASSERT_EQ(texto.size(), 256);
    EXPECT_EQ(codificaWindows1252(texto), todos);
}

TEST(Windows1252, MapsAsWindowsDoes) {
    EXPECT_EQ(decodificaWindows1252("\x80"), QStringLiteral("€"));
    EXPECT_EQ(decodificaWindows1252("\xE7\xE3o"), QStringLiteral("ção"));
    EXPECT_EQ(decodificaWindows1252("\x9C"), QStringLiteral("œ"));
    // The five bytes Windows-1252 leaves undefined become the control characters of that value.
    for (char b : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'})
        EXPECT_EQ(decodificaWindows1252(QByteArray(1, b)), QString(QChar(uchar(b))));
    EXPECT_FALSE(codificaWindows1252(QStringLiteral("日本")).has_value());
}

QStringList leTodas(const QByteArray& dados, qsizetype limite = 362) {
    QBuffer buffer;
    buffer.setData(dados);
    buffer.open(QIODevice::ReadOnly);
    LeitorLinhas leitor(buffer, limite);
    QStringList linhas;
    QByteArray linha;
    while (leitor.proxima(linha)) linhas << QString::fromLatin1(linha);
    return linhas;
}

struct CasoLinhas {
    const char* nome;
    QByteArray dados;
    QStringList esperadas;
};

class LinhasTest : public ::testing::TestWithParam<CasoLinhas> {};

TEST_P(LinhasTest, SplitsAtEveryKindOfLineEnd) {
    EXPECT_EQ(leTodas(GetParam().dados), GetParam().esperadas);
}

INSTANTIATE_TEST_SUITE_P(
    LeitorLinhas, LinhasTest,
    ::testing::Values(CasoLinhas{"CrLf", "a\r\nb\r\n", {"a", "b"}},
                      CasoLinhas{"CrAlone", "a\rb\r", {"a", "b"}},
                      CasoLinhas{"LfAlone", "a\nb\n", {"a", "b"}},
                      CasoLinhas{"Mixed", "a\r\nb\nc\rd", {"a", "b", "c", "d"}},
                      CasoLinhas{"LastLineWithoutLineEnd", "a\r\nb", {"a", "b"}},
                      CasoLinhas{"TrailingEmptyLine", "a\r\n\r\n", {"a", ""}},
                      CasoLinhas{"EmptyLineInside", "a\r\n\r\nb", {"a", "", "b"}},
                      CasoLinhas{"LfCrIsTwoLineEnds", "a\n\rb", {"a", "", "b"}},
                      CasoLinhas{"EmptyFile", "", {}}, CasoLinhas{"OnlyALineEnd", "\r\n", {""}},
                      CasoLinhas{"CtrlZAtTheVeryEndIsDropped", "a\r\n\x1A", {"a"}},
                      CasoLinhas{"CtrlZEndingTheLastLine", "a\x1A", {"a"}},
                      CasoLinhas{"CtrlZInsideIsOrdinary",
                                 "a\x1A"
                                 "b\r\nc",
                                 {"a\x1A"
                                  "b",
                                  "c"}},
                      CasoLinhas{"CtrlZBeforeALineEndIsOrdinary", "a\x1A\r\n", {"a\x1A"}},
                      CasoLinhas{"NulBytesAreOrdinary",
                                 QByteArray("a\0b\r\n", 5),
                                 {QString::fromLatin1("a\0b", 3)}}),
    [](const auto& info) { return std::string(info.param.nome); });

TEST(LeitorLinhas, CrLfAcrossTwoReadBlocksIsOneLineEnd) {
    const QByteArray dados = QByteArray(64 * 1024 - 1, 'x') + "\r\nb";
    const QStringList linhas = leTodas(dados);
    ASSERT_EQ(linhas.size(), 2);
    EXPECT_EQ(linhas[0].size(), 362);
    EXPECT_EQ(linhas[1], QStringLiteral("b"));
}

// A device that produces a very long line without ever holding it.
class LinhaGigante final : public QIODevice {
  public:
    explicit LinhaGigante(qint64 tamanho) : m_tamanho(tamanho) { open(ReadOnly); }
    bool isSequential() const override { return true; }

  protected:
    qint64 readData(char* data, qint64 max) override {
        static const QByteArray fim = "\r\nseguinte";
        const qint64 total = m_tamanho + fim.size();
        const qint64 n = std::min(max, total - m_pos);
        for (qint64 i = 0; i < n; ++i, ++m_pos)
            data[i] = m_pos < m_tamanho ? char('0' + m_pos % 10) : fim[m_pos - m_tamanho];
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

  private:
    qint64 m_tamanho, m_pos = 0;
};

TEST(LeitorLinhas, KeepsOnlyTheStartOfAHugeLine) {
    LinhaGigante dispositivo(100LL * 1024 * 1024);
    LeitorLinhas leitor(dispositivo, 362);
    QByteArray linha;
    ASSERT_TRUE(leitor.proxima(linha));
    EXPECT_EQ(linha.size(), 362);
    EXPECT_TRUE(linha.startsWith("0123456789"));
    EXPECT_LE(linha.capacity(), 64 * 1024);
    ASSERT_TRUE(leitor.proxima(linha));
    EXPECT_EQ(linha, "seguinte");
    EXPECT_FALSE(leitor.proxima(linha));
}

class FalhaLeitura final : public QIODevice {
  public:
    FalhaLeitura() { open(ReadOnly); }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64) override { return -1; }
};

TEST(LeitorLinhas, AReadErrorIsRaisedNotTakenForTheEnd) {
    FalhaLeitura dispositivo;
    LeitorLinhas leitor(dispositivo, 362);
    QByteArray linha;
    EXPECT_THROW(leitor.proxima(linha), ErroArquivo);
}

struct CasoCodificacao {
    const char* nome;
    QByteArray bytes;
    Codificacao esperada;
};

QByteArray bloco(const QByteArray& fim) { return QByteArray(64 * 1024 - 1, 'x') + fim; }

QByteArray utf16LE(const QString& texto) {
    QByteArray bytes;
    for (const QChar c : texto) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

class CodificacaoTest : public ::testing::TestWithParam<CasoCodificacao> {};

TEST_P(CodificacaoTest, DetectedFromTheBytesAndTheStreamLeftAtItsStart) {
    QBuffer buffer;
    buffer.setData(GetParam().bytes);
    buffer.open(QIODevice::ReadOnly);
    EXPECT_EQ(detectaCodificacao(buffer), GetParam().esperada);
    EXPECT_EQ(buffer.pos(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CodificacaoTest,
    ::testing::Values(
        CasoCodificacao{"Vazio", "", Codificacao::Windows1252},
        CasoCodificacao{"SoAscii", "Joao\r\nMaria", Codificacao::Windows1252},
        CasoCodificacao{"Windows1252ComAcentos", "Jo\xE3o da Concei\xE7\xE3o",
                        Codificacao::Windows1252},
        CasoCodificacao{"Utf8", "Jo\xC3\xA3o", Codificacao::Utf8},
        CasoCodificacao{"Utf8ComBom", "\xEF\xBB\xBFJo\xC3\xA3o", Codificacao::Utf8ComBom},
        CasoCodificacao{"Utf16LE", QByteArray("\xFF\xFEJ\0o\0", 6), Codificacao::Utf16LE},
        CasoCodificacao{"Utf16BE", QByteArray("\xFE\xFF\0J\0o", 6), Codificacao::Utf16BE},
        // A valid UTF-8 start, but a Windows-1252 letter later in the file.
        CasoCodificacao{"Utf8ValidoAteUmAcento", "Jo\xC3\xA3o\r\nConcei\xE7\xE3o",
                        Codificacao::Windows1252},
        // "É" and a no-break space in Windows-1252 are a valid UTF-8 pair, of a character
        // Windows-1252 lacks: the file is what it was written in.
        CasoCodificacao{"Windows1252QueEhUtf8Valido", "JOS\xC9\xA0SILVA", Codificacao::Windows1252},
        // "Đ" in UTF-8 holds 0x90, which Windows-1252 leaves undefined: no Windows-1252 text.
        CasoCodificacao{"Utf8SoForaDoWindows1252",
                        "\xC4\x90\xE1\xBB\xA9"
                        "c",
                        Codificacao::Utf8},
        CasoCodificacao{"Utf8CortadoNoFim", "Jo\xC3", Codificacao::Windows1252},
        CasoCodificacao{"FormaLonga", "\xC0\xAF", Codificacao::Windows1252},
        CasoCodificacao{"MetadeDeUmPar", "\xED\xA0\x80", Codificacao::Windows1252},
        CasoCodificacao{"Utf8EntreDoisBlocos", bloco("\xC3\xA3o"), Codificacao::Utf8},
        CasoCodificacao{"Windows1252DepoisDoPrimeiroBloco", bloco("\xC3\xA3o\xE7"),
                        Codificacao::Windows1252},
        // Without a byte order mark UTF-16 shows in its zero bytes, every other one.
        CasoCodificacao{"Utf16LESemBom", QByteArray("J\0o\0\xE3\0o\0", 8),
                        Codificacao::Utf16LESemBom},
        CasoCodificacao{"Utf16BESemBom", QByteArray("\0J\0o\0\xE3\0o", 8),
                        Codificacao::Utf16BESemBom},
        // A record whose every text field is in another alphabet still has its numbers' digits.
        CasoCodificacao{"Utf16LESemBomComTextosEmOutroAlfabeto",
                        utf16LE(QString(73, u'1') + QString(289, QChar(0x4E2D))),
                        Codificacao::Utf16LESemBom},
        // Empty fields filled with NULs put zeros at both offsets.
        CasoCodificacao{"CamposDeNulos", QByteArray(8, '1') + QByteArray(60, '\0') + "Jo\xE3o",
                        Codificacao::Windows1252}),
    [](const auto& info) { return std::string(info.param.nome); });

QList<QByteArray> leEm(const QByteArray& dados, Codificacao c, std::vector<bool>* semCodigo) {
    QBuffer buffer;
    buffer.setData(dados);
    buffer.open(QIODevice::ReadOnly);
    LeitorLinhas leitor(buffer, 8, c);
    QList<QByteArray> linhas;
    QByteArray linha;
    while (leitor.proxima(linha)) {
        linhas << linha;
        semCodigo->push_back(leitor.semCodigo());
    }
    return linhas;
}

// Each character takes one position, as the layout means: a line of UTF-8 comes out in
// Windows-1252, cut at the limit in characters; a character Windows-1252 lacks is a '?' and marks
// its line, but only among the characters kept.
TEST(LeitorLinhas, ReadsUtf8AndUtf16AsCharacters) {
    const QString texto = QStringLiteral("Conceição\r\nSão Đức\r\n12345678Đ\r\n€ ok");
    const QList<QByteArray> esperadas{"Concei\xE7\xE3", "S\xE3o ??c", "12345678", "\x80 ok"};
    const std::vector<bool> marcadas{false, true, false, false};
    QByteArray utf16le("\xFF\xFE"), utf16be("\xFE\xFF");
    for (const QChar c : texto) {
        utf16le += char(c.unicode() & 0xFF);
        utf16le += char(c.unicode() >> 8);
        utf16be += char(c.unicode() >> 8);
        utf16be += char(c.unicode() & 0xFF);
    }
    const std::pair<Codificacao, QByteArray> casos[] = {
        {Codificacao::Utf8, texto.toUtf8()},
        {Codificacao::Utf8ComBom, "\xEF\xBB\xBF" + texto.toUtf8()},
        {Codificacao::Utf16LE, utf16le},
        {Codificacao::Utf16BE, utf16be},
    };
    for (const auto& [codificacao, bytes] : casos) {
        SCOPED_TRACE(nomeDaCodificacao(codificacao).toStdString());
        std::vector<bool> semCodigo;
        EXPECT_EQ(leEm(bytes, codificacao, &semCodigo), esperadas);
        EXPECT_EQ(semCodigo, marcadas);
    }
    // Bytes that are no UTF-8 character are one position each, and mark the line.
    std::vector<bool> semCodigo;
    EXPECT_EQ(leEm("a\xFF\xC3"
                   "b",
                   Codificacao::Utf8, &semCodigo),
              QList<QByteArray>{"a??b"});
    EXPECT_EQ(semCodigo, std::vector<bool>{true});
}

enum class Estado { Lida, SemCodigo, SemLeitura, Incerta };

struct CasoCadaLinha {
    const char* nome;
    QByteArray bytes;
    QList<QByteArray> linhas;  // as they come out, in Windows-1252
    std::vector<Estado> estados;
    Leituras leituras;
    Codificacao codificacao;
};

class CadaLinhaTest : public ::testing::TestWithParam<CasoCadaLinha> {};

// Records of 8 characters.
TEST_P(CadaLinhaTest, EachLineReadInTheEncodingItWasWrittenIn) {
    QBuffer buffer;
    buffer.setData(GetParam().bytes);
    buffer.open(QIODevice::ReadOnly);
    LeitorLinhas leitor(buffer, 8, LeitorLinhas::CadaLinha{});
    QList<QByteArray> linhas;
    std::vector<Estado> estados;
    QByteArray linha;
    while (leitor.proxima(linha)) {
        linhas << linha;
        estados.push_back(leitor.semLeitura()  ? Estado::SemLeitura
                          : leitor.ambigua()   ? Estado::Incerta
                          : leitor.semCodigo() ? Estado::SemCodigo
                                               : Estado::Lida);
    }
    EXPECT_EQ(linhas, GetParam().linhas);
    EXPECT_EQ(estados, GetParam().estados);
    EXPECT_EQ(leitor.leituras(), GetParam().leituras);
    EXPECT_EQ(leitor.codificacao(), GetParam().codificacao);
}

using E = Estado;

INSTANTIATE_TEST_SUITE_P(
    LeitorLinhas, CadaLinhaTest,
    ::testing::Values(
        CasoCadaLinha{"UmaLinhaDeCadaCodificacao",
                      "S\xC3\xA3o Jos\xC3\xA9\r\nS\xE3o Jos\xE9\r\n",
                      {"S\xE3o Jos\xE9", "S\xE3o Jos\xE9"},
                      {E::Lida, E::Lida},
                      {.windows1252 = 1, .utf8 = 1},
                      Codificacao::Windows1252},
        // Valid UTF-8 of 7 characters, in the record's 8 bytes, padded with a blank as a record
        // is; without the blank, a UTF-8 record trimmed.
        CasoCadaLinha{"Utf8ValidoComALarguraEmBytes",
                      "IRM\xC3\x94 A ",
                      {"IRM\xC3\x94 A "},
                      {E::Lida},
                      {.windows1252 = 1},
                      Codificacao::Windows1252},
        CasoCadaLinha{"Utf8ValidoComALarguraEmBytesSemBrancoNoFim",
                      "IRM\xC3\x94 AB",
                      {"IRM\xD4 AB"},
                      {E::Lida},
                      {.utf8 = 1},
                      Codificacao::Utf8},
        // Valid UTF-8 in the record's 8 bytes where the whole lines are UTF-8, and short valid
        // UTF-8 where they are Windows-1252: either reading would do, each with the fields
        // elsewhere.
        CasoCadaLinha{"Utf8ValidoComALarguraEmBytesNumArquivoUtf8",
                      "S\xC3\xA3o Jos\xC3\xA9\r\nIRM\xC3\x94 A \r\n",
                      {"S\xE3o Jos\xE9", "IRM\xC3\x94 A "},
                      {E::Lida, E::Incerta},
                      {.utf8 = 1, .nenhuma = 1},
                      Codificacao::Utf8},
        // Where the whole lines are Windows-1252: a trimmed UTF-8 line, or a Windows-1252 record
        // with blanks after it, is as likely.
        CasoCadaLinha{"Utf8ValidoSemBrancoNoFimNumArquivoWindows1252",
                      "S\xE3o Jos\xE9\r\nIRM\xC3\x94 AB\r\n",
                      {"S\xE3o Jos\xE9", "IRM\xC3\x94 AB"},
                      {E::Lida, E::Incerta},
                      {.windows1252 = 1, .nenhuma = 1},
                      Codificacao::Windows1252},
        CasoCadaLinha{"Utf8DaLarguraEmCaracteresComBrancoDepoisNumArquivoWindows1252",
                      "S\xE3o Jos\xE9\r\nIRM\xC3\x94 AB \r\nS\xE3o Jos\xE9\r\n",
                      {"S\xE3o Jos\xE9", "IRM\xC3\x94 AB", "S\xE3o Jos\xE9"},
                      {E::Lida, E::Incerta, E::Lida},
                      {.windows1252 = 2, .nenhuma = 1},
                      Codificacao::Windows1252},
        CasoCadaLinha{"Utf8CurtoNumArquivoWindows1252",
                      "S\xE3o Jos\xE9\r\nS\xC3\xA3o\r\n",
                      {"S\xE3o Jos\xE9", "S\xC3\xA3o"},
                      {E::Lida, E::Incerta},
                      {.windows1252 = 1, .nenhuma = 1},
                      Codificacao::Windows1252},
        // The byte order mark is the file's word for the lines without a witness.
        CasoCadaLinha{"CurtasDepoisDeUmBomUtf8",
                      "\xEF\xBB\xBF"
                      "S\xC3\xA3o\r\nS\xE3o J\r\n",
                      {"S\xE3o", "S\xE3o J"},
                      {E::Lida, E::SemLeitura},
                      {.utf8 = 1, .nenhuma = 1},
                      Codificacao::Utf8ComBom},
        // The dropped end-of-file mark is no byte of the record.
        CasoCadaLinha{"CtrlZNoFimForaDaLargura",
                      "S\xC3\xA3o Jos\xC3\xA9\r\nS\xC3\xA3o Jos\xC3\xA9\r\nS\xE3o Jos\xE9\x1A",
                      {"S\xE3o Jos\xE9", "S\xE3o Jos\xE9", "S\xE3o Jos\xE9"},
                      {E::Lida, E::Lida, E::Lida},
                      {.windows1252 = 1, .utf8 = 2},
                      Codificacao::Utf8},
        // Past the 32 bytes kept, which hold exactly 8 characters, the line goes on: more than 8
        // characters, no witness.
        CasoCadaLinha{"LongaDemaisParaSeusCaracteresCaberemNoQueEGuardado",
                      "Jo\xE3o Sa\r\n" + QByteArray("\xF0\x9F\x98\x80").repeated(8) + "x",
                      {"Jo\xE3o Sa", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
                      {E::Lida, E::Lida},
                      {.windows1252 = 2},
                      Codificacao::Windows1252}),
    [](const auto& info) { return std::string(info.param.nome); });

// The majority is counted when the first line that needs it comes, in a file of several read
// blocks: the lines go on from where they were.
TEST(LeitorLinhas, CountingTheMajorityKeepsThePlace) {
    const QByteArray registro = "S\xC3\xA3o Jos\xC3\xA9\r\n";
    const QByteArray dados = registro.repeated(20000) + "S\xC3\xA3o\r\n" + registro.repeated(20000);
    QBuffer buffer;
    buffer.setData(dados);
    buffer.open(QIODevice::ReadOnly);
    LeitorLinhas leitor(buffer, 8, LeitorLinhas::CadaLinha{});
    QByteArray linha;
    qint64 linhas = 0;
    while (leitor.proxima(linha)) {
        ASSERT_EQ(linha, ++linhas == 20001 ? "S\xE3o" : "S\xE3o Jos\xE9") << "line " << linhas;
    }
    EXPECT_EQ(linhas, 40001);
    EXPECT_EQ(leitor.posicao(), dados.size());
    EXPECT_EQ(leitor.leituras(), Leituras{.utf8 = 40001});
}

}  // namespace
}  // namespace qvx
