#include "comum/text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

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

// What a UTF-8 character's first byte `b` says: how many bytes it takes (0: none, the byte starts
// no character), the bits it gives the code point, and the range of the second byte, narrower
// where a wider one would make an overlong form, a surrogate or a code point past U+10FFFF.
struct InicioUtf8 {
    int tamanho = 0;
    char32_t cp = 0;
    unsigned char menor = 0x80, maior = 0xBF;
};

InicioUtf8 inicioUtf8(unsigned char b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, b & 0x1Fu};
    if (b >= 0xE0 && b <= 0xEF)
        return {3, b & 0x0Fu, uchar(b == 0xE0 ? 0xA0 : 0x80), uchar(b == 0xED ? 0x9F : 0xBF)};
    if (b >= 0xF0 && b <= 0xF4)
        return {4, b & 0x07u, uchar(b == 0xF0 ? 0x90 : 0x80), uchar(b == 0xF4 ? 0x8F : 0xBF)};
    return {};
}

// One UTF-8 character at `p`, of which `n` bytes are there: its length, with its code point in
// `cp`; 0 when the bytes are no character (an overlong form, a surrogate, past U+10FFFF), -1 when
// they are a character's valid start cut short at `n`.
int umCaractereUtf8(const unsigned char* p, qsizetype n, char32_t& cp) {
    if (p[0] < 0x80) {
        cp = p[0];
        return 1;
    }
    const InicioUtf8 inicio = inicioUtf8(p[0]);
    if (inicio.tamanho == 0) return 0;
    cp = inicio.cp;
    for (int i = 1; i < inicio.tamanho; ++i) {
        if (i >= n) return -1;
        const unsigned char c = p[i];
        if (c < (i == 1 ? inicio.menor : 0x80) || c > (i == 1 ? inicio.maior : 0xBF)) return 0;
        cp = (cp << 6) | (c & 0x3Fu);
    }
    return inicio.tamanho;
}

std::optional<unsigned char> codigoDe(char32_t cp) {
    if (cp > 0xFFFF) return std::nullopt;
    return codigoWindows1252(QChar(char16_t(cp)));
}

// The bytes that Windows-1252 leaves undefined.
bool indefinidoNoWindows1252(unsigned char b) {
    return b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D;
}

// From `i`, the first byte with its high bit set, or `n`. Most of a file is ASCII: 32 bytes at a
// time while no byte has it.
qsizetype proximoAlto(const unsigned char* p, qsizetype i, qsizetype n) {
    for (; i + 32 <= n; i += 32) {
        std::uint64_t quatro[4];
        std::memcpy(quatro, p + i, sizeof quatro);
        if (((quatro[0] | quatro[1] | quatro[2] | quatro[3]) & 0x8080808080808080ULL) != 0) break;
    }
    while (i < n && p[i] < 0x80) ++i;
    return i;
}

// Whether no byte of a line has its high bit: what every line of an import file pays, so a word at
// a time to the end.
bool soAscii(QByteArrayView linha) {
    const char* p = linha.data();
    const qsizetype n = linha.size();
    constexpr std::uint64_t kAltos = 0x8080808080808080ULL;
    qsizetype i = 0;
    for (; i + 32 <= n; i += 32) {
        std::uint64_t quatro[4];
        std::memcpy(quatro, p + i, sizeof quatro);
        if (((quatro[0] | quatro[1] | quatro[2] | quatro[3]) & kAltos) != 0) return false;
    }
    std::uint64_t resto = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t oito;
        std::memcpy(&oito, p + i, sizeof oito);
        resto |= oito;
    }
    unsigned char ultimos = 0;
    for (; i < n; ++i) ultimos |= static_cast<unsigned char>(p[i]);
    return (resto & kAltos) == 0 && ultimos < 0x80;
}

// What detectaCodificacao weighs, over the whole of a text.
struct Indicios {
    bool invalido = false;       // some bytes are no UTF-8 character
    bool multibyte = false;      // some are a multi-byte character
    bool representavel = false;  // one of them with a Windows-1252 code
    bool indefinido = false;     // one of them holding a byte Windows-1252 leaves undefined

    // The character of `tamanho` bytes at `p`.
    void anota(const unsigned char* p, int tamanho, char32_t cp) {
        multibyte = true;
        representavel = representavel || codigoDe(cp).has_value();
        for (int k = 0; k < tamanho; ++k) indefinido = indefinido || indefinidoNoWindows1252(p[k]);
    }
    Codificacao codificacao() const {
        if (invalido || !multibyte || (!representavel && !indefinido))
            return Codificacao::Windows1252;
        return Codificacao::Utf8;
    }
};

// One line's bytes as UTF-8.
struct Analise {
    bool ascii = true;
    bool valida = true;
    qsizetype caracteres = 0;        // of a valid line
    bool todosNoWindows1252 = true;  // every multi-byte character has a Windows-1252 code
};

// `cortada`: the line went on past these bytes, so a character cut at their end is no fault of it.
// Stops at the first bytes that are no character. `indicios`, when given, gathers the file's.
Analise analisa(QByteArrayView linha, bool cortada, Indicios* indicios) {
    const auto* p = reinterpret_cast<const unsigned char*>(linha.data());
    const qsizetype n = linha.size();
    Analise a;
    qsizetype i = 0;
    for (;;) {
        const qsizetype alto = proximoAlto(p, i, n);
        a.caracteres += alto - i;
        i = alto;
        if (i == n) return a;
        a.ascii = false;
        char32_t cp = 0;
        const int t = umCaractereUtf8(p + i, n - i, cp);
        if (t < 0 && cortada) return a;
        if (t <= 0) {
            a.valida = false;
            if (indicios) indicios->invalido = true;
            return a;
        }
        if (indicios) indicios->anota(p + i, t, cp);
        a.todosNoWindows1252 = a.todosNoWindows1252 && codigoDe(cp).has_value();
        ++a.caracteres;
        i += t;
    }
}

// What the first block of a stream tells by itself: a byte order mark, or UTF-16's pattern. The
// digits of a record's numeric fields alone are a fifth of its characters, each with a zero high
// byte in UTF-16, while only a character such as U+4E00 has a zero low byte; a NUL in a
// Windows-1252 or UTF-8 text falls at either offset alike.
std::optional<Codificacao> pelosPrimeirosBytes(const unsigned char* p, qsizetype n) {
    if (n >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) return Codificacao::Utf8ComBom;
    if (n >= 2 && p[0] == 0xFF && p[1] == 0xFE) return Codificacao::Utf16LE;
    if (n >= 2 && p[0] == 0xFE && p[1] == 0xFF) return Codificacao::Utf16BE;
    qsizetype zeros[2] = {0, 0};  // at even offsets, at odd ones
    for (qsizetype i = 0; i + 1 < n; i += 2) {
        zeros[0] += p[i] == 0;
        zeros[1] += p[i + 1] == 0;
    }
    const qsizetype pares = n / 2;
    auto altosEm = [&](int k) {
        return zeros[k] > 0 && 8 * zeros[k] >= pares && 8 * zeros[1 - k] <= zeros[k];
    };
    if (altosEm(1)) return Codificacao::Utf16LESemBom;
    if (altosEm(0)) return Codificacao::Utf16BESemBom;
    return std::nullopt;
}

qsizetype tamanhoDaMarca(Codificacao c) {
    switch (c) {
        case Codificacao::Utf8ComBom:
            return 3;
        case Codificacao::Utf16LE:
        case Codificacao::Utf16BE:
            return 2;
        case Codificacao::Windows1252:
        case Codificacao::Utf8:
        case Codificacao::Utf16LESemBom:
        case Codificacao::Utf16BESemBom:
            break;
    }
    return 0;
}

[[noreturn]] void falhaDeLeitura(const QIODevice& origem) {
    throw ErroArquivo(QStringLiteral("Falha ao ler o arquivo: %1").arg(origem.errorString()));
}

// The first block's word on a stream's encoding (Windows-1252 when it has none), the stream left
// at its start.
Codificacao pelaMarca(QIODevice& origem) {
    QByteArray bloco(kBloco, Qt::Uninitialized);
    const qint64 lidos = origem.read(bloco.data(), kBloco);
    if (lidos < 0 || !origem.seek(0)) falhaDeLeitura(origem);
    return pelosPrimeirosBytes(reinterpret_cast<const unsigned char*>(bloco.constData()),
                               qsizetype(lidos))
        .value_or(Codificacao::Windows1252);
}

}  // namespace

QString nomeDaCodificacao(Codificacao c) {
    switch (c) {
        case Codificacao::Windows1252:
            return QStringLiteral("Windows-1252");
        case Codificacao::Utf8:
            return QStringLiteral("UTF-8");
        case Codificacao::Utf8ComBom:
            return QStringLiteral("UTF-8 com BOM");
        case Codificacao::Utf16LE:
            return QStringLiteral("UTF-16 LE");
        case Codificacao::Utf16BE:
            return QStringLiteral("UTF-16 BE");
        case Codificacao::Utf16LESemBom:
            return QStringLiteral("UTF-16 LE sem BOM");
        case Codificacao::Utf16BESemBom:
            return QStringLiteral("UTF-16 BE sem BOM");
    }
    return {};
}

Codificacao detectaCodificacao(QIODevice& origem) {
    struct Volta {
        QIODevice& origem;
        ~Volta() { origem.seek(0); }
    } volta{origem};
    QByteArray bloco(kBloco + 4, Qt::Uninitialized);
    qsizetype guardados = 0;  // the start of a character that the previous block cut
    bool primeiro = true;
    Indicios indicios;
    for (;;) {
        const qint64 lidos = origem.read(bloco.data() + guardados, kBloco);
        if (lidos < 0) falhaDeLeitura(origem);
        const qsizetype n = guardados + qsizetype(lidos);
        const auto* p = reinterpret_cast<const unsigned char*>(bloco.constData());
        if (std::exchange(primeiro, false))
            if (const auto marca = pelosPrimeirosBytes(p, n)) return *marca;
        if (lidos == 0) {
            if (guardados > 0) return Codificacao::Windows1252;  // a character cut by the end
            break;
        }
        qsizetype i = 0;
        for (;;) {
            i = proximoAlto(p, i, n);
            if (i == n) break;
            char32_t cp = 0;
            const int t = umCaractereUtf8(p + i, n - i, cp);
            if (t == 0) return Codificacao::Windows1252;
            if (t < 0) break;
            indicios.anota(p + i, t, cp);
            i += t;
        }
        guardados = n - i;
        std::memmove(bloco.data(), bloco.constData() + i, std::size_t(guardados));
    }
    return indicios.codificacao();
}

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

LeitorLinhas::LeitorLinhas(QIODevice& origem, qsizetype limite, Codificacao codificacao)
    : m_origem(origem),
      m_limite(limite),
      m_codificacao(codificacao),
      // Up to four bytes a character: the characters kept are always whole.
      m_limiteBytes(codificacao == Codificacao::Windows1252 ? limite : 4 * limite) {
    // UTF-16 is turned into UTF-8 a block at a time, and then read as UTF-8 is.
    if (codificacao == Codificacao::Utf16LE || codificacao == Codificacao::Utf16LESemBom)
        m_utf16.emplace(QStringDecoder::Utf16LE);
    if (codificacao == Codificacao::Utf16BE || codificacao == Codificacao::Utf16BESemBom)
        m_utf16.emplace(QStringDecoder::Utf16BE);
}

LeitorLinhas::LeitorLinhas(QIODevice& origem, qsizetype registro, CadaLinha)
    : LeitorLinhas(origem, registro, pelaMarca(origem)) {
    if (m_utf16) return;
    m_cadaLinha = true;
    // Enough of a line to count `registro` characters of up to four bytes.
    m_limiteBytes = 4 * registro;
    if (m_codificacao == Codificacao::Utf8ComBom) m_maioria = Codificacao::Utf8;
}

Codificacao LeitorLinhas::codificacao() const {
    if (!m_cadaLinha || m_codificacao == Codificacao::Utf8ComBom) return m_codificacao;
    // Where the votes decided nothing, the file is what its lines were read as, or, as many either
    // way, what its bytes as a whole say.
    if (m_maioria && (m_votosDecidiram || m_leituras.utf8 == m_leituras.windows1252))
        return *m_maioria;
    return m_leituras.utf8 > m_leituras.windows1252 ? Codificacao::Utf8 : Codificacao::Windows1252;
}

qint64 LeitorLinhas::posicao() const {
    return m_utf16 ? m_origem.pos() : m_origem.pos() - (m_buffer.size() - m_pos);
}

bool LeitorLinhas::enche() {
    if (m_fim) return false;
    if (std::exchange(m_inicio, false)) {
        const qsizetype marca = tamanhoDaMarca(m_codificacao);
        char descarte[4];
        if (marca > 0 && m_origem.read(descarte, marca) < 0) falhaDeLeitura(m_origem);
    }
    QByteArray& destino = m_utf16 ? m_bruto : m_buffer;
    destino.resize(kBloco);
    const qint64 lidos = m_origem.read(destino.data(), kBloco);
    if (lidos < 0) {
        m_buffer.clear();
        falhaDeLeitura(m_origem);
    }
    destino.resize(lidos);
    if (m_utf16) m_buffer = QString((*m_utf16)(m_bruto)).toUtf8();
    m_pos = 0;
    if (lidos == 0) m_fim = true;
    return lidos > 0;
}

bool LeitorLinhas::proxima(QByteArray& linha) {
    m_semCodigo = false;
    m_semLeitura = false;
    m_ambigua = false;
    if (!leBytes(linha)) return false;
    if (m_cadaLinha) {
        leNaSua(linha);
        return true;
    }
    const bool windows1252 = m_codificacao == Codificacao::Windows1252;
    if (!soAscii(linha))
        ++(windows1252 ? m_leituras.windows1252 : m_utf16 ? m_leituras.utf16 : m_leituras.utf8);
    if (!windows1252) paraWindows1252(linha);
    return true;
}

// A line of an import file, read in its own encoding (the rule is told in the header).
void LeitorLinhas::leNaSua(QByteArray& linha) {
    // A line of the record's width in bytes is Windows-1252: as UTF-8 its bytes would be fewer
    // characters. Most lines are so, and cost one look for a high bit. One whose bytes are valid
    // UTF-8 too may also be a UTF-8 record whose last blanks were cut, just as many as its
    // characters have bytes beyond the first. A trimmed line never ends in a blank, and a record
    // padded to its width nearly always does; where the line does not, or the file shows UTF-8 (a
    // byte order mark, whole lines mostly UTF-8, any other line of valid UTF-8) or cut lines (any
    // shorter than a record), both are likely (a record pasted from a Windows editor, or one
    // trimmed by another), and nothing in the line tells them apart: it is refused rather than
    // stored with its fields shifted.
    if (m_tamanho == m_limite) {
        if (soAscii(linha)) return;
        if (analisa(linha, false, nullptr).valida &&
            (linha.back() != ' ' || larguraEmBytesIncerta())) {
            duvida(linha);
        } else {
            ++m_leituras.windows1252;
        }
        return;
    }
    const bool inteira = m_tamanho == linha.size();
    const Analise a = analisa(linha, !inteira, nullptr);
    if (a.ascii) {
        linha.truncate(m_limite);
        return;
    }
    bool utf8 = false;
    if (!a.valida) {
        if (maioria() == Codificacao::Utf8) {
            m_semLeitura = true;
            ++m_leituras.nenhuma;
            linha.truncate(m_limite);
            return;
        }
    } else if ((inteira && a.caracteres == m_limite) || maioria() == Codificacao::Utf8) {
        // A line longer than the bytes kept holds more than `m_limite` characters: none takes
        // more than four bytes.
        utf8 = true;
    } else if (m_votosDecidiram && a.todosNoWindows1252) {
        // Valid UTF-8 of no record's width, in a file whose whole lines are mostly Windows-1252:
        // a UTF-8 line pasted in, or one of the rare Windows-1252 lines that are valid UTF-8 too
        // ("IRMÃ”"), each read the other way shifted. One whose UTF-8 reading holds a character
        // Windows-1252 lacks ("JOSÉ" and a no-break space, read as "JOSɠ") could not be stored
        // read so anyway: it is the file's.
        duvida(linha);
        return;
    }
    if (utf8) {
        ++m_leituras.utf8;
        paraWindows1252(linha);
    } else {
        ++m_leituras.windows1252;
        linha.truncate(m_limite);
    }
}

// The line reads as UTF-8 and as Windows-1252, with its fields in other places in each, and the
// file does not say which: it is given as its bytes, to be refused.
void LeitorLinhas::duvida(QByteArray& linha) {
    m_ambigua = true;
    ++m_leituras.nenhuma;
    linha.truncate(m_limite);
}

// What the lines that neither reading fits take, from the lines of the whole file, read once more
// from its start by a reader of its own; the reading goes on where it was.
Codificacao LeitorLinhas::maioria() {
    if (m_maioria) return *m_maioria;
    const qint64 aqui = m_origem.pos();
    if (!m_origem.seek(0)) falhaDeLeitura(m_origem);
    LeitorLinhas varredura(m_origem, m_limiteBytes);
    Indicios indicios;
    qint64 utf8 = 0, windows1252 = 0, outrasUtf8 = 0, curtas = 0;
    QByteArray linha;
    while (varredura.leBytes(linha)) {
        const bool inteira = varredura.m_tamanho == linha.size();
        const bool daLargura = varredura.m_tamanho == m_limite;
        curtas += varredura.m_tamanho > 0 && varredura.m_tamanho < m_limite;
        const Analise a = analisa(linha, !inteira, &indicios);
        if (a.ascii) continue;
        outrasUtf8 += a.valida && !daLargura;
        // Only the lines whose width decided vote: a line that is not valid UTF-8 and not of the
        // record's width may be a UTF-8 line damaged on the way, and would vote for the reading
        // that shifts its own fields; one of the width in bytes that is valid UTF-8 too is either.
        if (!a.valida && daLargura)
            ++windows1252;
        else if (a.valida && !daLargura && inteira && a.caracteres == m_limite)
            ++utf8;
    }
    if (!m_origem.seek(aqui)) falhaDeLeitura(m_origem);
    m_larguraIncerta = utf8 > windows1252 || outrasUtf8 > 0 || curtas > 0;
    m_votosDecidiram = utf8 != windows1252;
    m_maioria = utf8 > windows1252   ? Codificacao::Utf8
                : windows1252 > utf8 ? Codificacao::Windows1252
                                     : indicios.codificacao();
    return *m_maioria;
}

// Whether a line of the record's width in bytes that is valid UTF-8 too may be a UTF-8 record
// whose blanks were cut: the file shows UTF-8 or cut lines (leNaSua).
bool LeitorLinhas::larguraEmBytesIncerta() {
    if (m_codificacao == Codificacao::Utf8ComBom) return true;
    maioria();
    return m_larguraIncerta;
}

// The line's characters, UTF-8, rewritten in place as Windows-1252: one byte each, never more
// than the bytes it took.
void LeitorLinhas::paraWindows1252(QByteArray& linha) {
    char* saida = linha.data();
    const auto* p = reinterpret_cast<const unsigned char*>(saida);
    const qsizetype n = linha.size();
    qsizetype i = 0, escritos = 0;
    while (i < n && escritos < m_limite) {
        if (p[i] < 0x80) {
            saida[escritos++] = char(p[i++]);
            continue;
        }
        char32_t cp = 0;
        const int t = umCaractereUtf8(p + i, n - i, cp);
        std::optional<unsigned char> codigo;
        if (t > 0) {
            codigo = codigoDe(cp);
            i += t;
        } else {
            // A byte that starts no character is one position; a character cut by the end of the
            // line takes what is left.
            i = t < 0 ? n : i + 1;
        }
        m_semCodigo = m_semCodigo || !codigo;
        saida[escritos++] = codigo ? char(*codigo) : '?';
    }
    linha.truncate(escritos);
}

bool LeitorLinhas::leBytes(QByteArray& linha) {
    linha.clear();
    bool leuAlgo = false;
    qsizetype tamanho = 0;  // bytes of the line seen, kept or not
    char ultimo = 0;
    for (;;) {
        if (m_pos >= m_buffer.size() && !enche())
            return ultimaLinha(linha, leuAlgo, tamanho, ultimo);
        const char* inicio = m_buffer.constData() + m_pos;
        const qsizetype resto = m_buffer.size() - m_pos;
        const qsizetype i = fimDaLinha(inicio, resto);
        if (i > 0) {
            leuAlgo = true;
            const qsizetype cabe =
                std::min<qsizetype>(i, std::max<qsizetype>(0, m_limiteBytes - tamanho));
            if (cabe > 0) linha.append(inicio, cabe);
            tamanho += i;
            ultimo = inicio[i - 1];
        }
        m_pos += i;
        if (i == resto) continue;  // the line goes on in the next block
        pulaFimDeLinha();
        m_tamanho = tamanho;
        return true;
    }
}

// The end of the stream came: the line read so far, without a line end, minus a trailing Ctrl-Z;
// false when there is none.
bool LeitorLinhas::ultimaLinha(QByteArray& linha, bool leuAlgo, qsizetype tamanho, char ultimo) {
    if (leuAlgo && ultimo == '\x1A') {
        if (tamanho <= m_limiteBytes) linha.chop(1);
        if (--tamanho == 0) return false;
    }
    m_tamanho = tamanho;
    return leuAlgo;
}

// Past the line end at m_pos: a CR, an LF, or a CR LF pair, which may straddle two blocks.
void LeitorLinhas::pulaFimDeLinha() {
    const bool cr = m_buffer[m_pos] == '\r';
    ++m_pos;
    if (!cr) return;
    if (m_pos >= m_buffer.size()) enche();
    if (m_pos < m_buffer.size() && m_buffer[m_pos] == '\n') ++m_pos;
}

}  // namespace qvx
