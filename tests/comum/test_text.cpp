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

}  // namespace
}  // namespace qvx
