#include "comum/text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "comum/erro.h"

namespace qvx {

namespace {

constexpr std::array<char16_t, 32> kFaixa80{
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

constexpr char16_t unicodeDe(unsigned char b) {
    return (b >= 0x80 && b <= 0x9F) ? kFaixa80[b - 0x80] : char16_t(b);
}

constexpr qsizetype kBloco = qsizetype{64} * 1024;

// Where the first CR or LF lies in `dados` (or `tamanho` when there is none). memchr is vectorised;
// looking in short windows keeps a file of CR-only lines from being scanned far ahead for an LF.
qsizetype fimDaLinha(const char* dados, qsizetype tamanho) {
    constexpr qsizetype kJanela = 512;
    for (qsizetype i = 0; i < tamanho; i += kJanela) {
        const char* base = dados + i;
        const auto n = std::size_t(std::min(kJanela, tamanho - i));
        const void* lf = std::memchr(base, '\n', n);
        const std::size_t antesLf = lf ? std::size_t(static_cast<const char*>(lf) - base) : n;
        if (const void* cr = std::memchr(base, '\r', antesLf))
            return i + (static_cast<const char*>(cr) - base);
        if (lf) return i + qsizetype(antesLf);
    }
    return tamanho;
}

}  // namespace

QString decodificaWindows1252(QByteArrayView bytes) {
    QString s(bytes.size(), Qt::Uninitialized);
    QChar* out = s.data();
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = QChar(unicodeDe(uchar(bytes[i])));
    return s;
}

char* windows1252ParaUtf8(QByteArrayView bytes, char* destino) {
    for (const char byte : bytes) {
        const char16_t u = unicodeDe(uchar(byte));
        if (u < 0x80) {
            *destino++ = char(u);
        } else if (u < 0x800) {
            *destino++ = char(0xC0 | (u >> 6));
            *destino++ = char(0x80 | (u & 0x3F));
        } else {
            *destino++ = char(0xE0 | (u >> 12));
            *destino++ = char(0x80 | ((u >> 6) & 0x3F));
            *destino++ = char(0x80 | (u & 0x3F));
        }
    }
    return destino;
}

std::optional<unsigned char> codigoWindows1252(QChar c) {
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) return static_cast<unsigned char>(u);
    for (std::size_t i = 0; i < kFaixa80.size(); ++i)
        if (kFaixa80[i] == u) return static_cast<unsigned char>(0x80 + i);
    return std::nullopt;
}

std::optional<QByteArray> codificaWindows1252(const QString& texto) {
    QByteArray out;
    out.reserve(texto.size());
    for (QChar c : texto) {
        const auto b = codigoWindows1252(c);
        if (!b) return std::nullopt;
        out.append(char(*b));
    }
    return out;
}

LeitorLinhas::LeitorLinhas(QIODevice& origem, qsizetype limite)
    : m_origem(origem), m_limite(limite) {}

bool LeitorLinhas::enche() {
    if (m_fim) return false;
    m_buffer.resize(kBloco);
    const qint64 lidos = m_origem.read(m_buffer.data(), kBloco);
    if (lidos < 0) {
        m_buffer.clear();
        throw ErroArquivo(QStringLiteral("Falha ao ler o arquivo: %1").arg(m_origem.errorString()));
    }
    m_buffer.resize(lidos);
    m_pos = 0;
    if (lidos == 0) m_fim = true;
    return lidos > 0;
}

bool LeitorLinhas::proxima(QByteArray& linha) {
    linha.clear();
    bool leuAlgo = false;
    qsizetype tamanho = 0;  // bytes of the line seen, kept or not
    char ultimo = 0;
    for (;;) {
        if (m_pos >= m_buffer.size() && !enche()) {
            // End of stream: a line without a line end, minus a trailing Ctrl-Z.
            if (leuAlgo && ultimo == '\x1A') {
                if (tamanho <= m_limite) linha.chop(1);
                if (tamanho == 1) return false;
            }
            return leuAlgo;
        }
        const char* inicio = m_buffer.constData() + m_pos;
        const qsizetype resto = m_buffer.size() - m_pos;
        const qsizetype i = fimDaLinha(inicio, resto);
        if (i > 0) {
            leuAlgo = true;
            const qsizetype cabe =
                std::min<qsizetype>(i, std::max<qsizetype>(0, m_limite - tamanho));
            if (cabe > 0) linha.append(inicio, cabe);
            tamanho += i;
            ultimo = inicio[i - 1];
        }
        m_pos += i;
        if (i == resto) continue;  // the line goes on in the next block
        const bool cr = inicio[i] == '\r';
        ++m_pos;
        if (cr) {
            // A CR LF pair may straddle two blocks.
            if (m_pos >= m_buffer.size()) enche();
            if (m_pos < m_buffer.size() && m_buffer[m_pos] == '\n') ++m_pos;
        }
        return true;
    }
}

}  // namespace qvx
