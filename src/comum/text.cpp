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

// Whether a line that is not valid UTF-8 holds at least as many valid UTF-8 characters of more
// than one byte that Windows-1252 has too as bytes that are no UTF-8: a UTF-8 line damaged on the
// way does, or one put together from both encodings. A Windows-1252 line almost never: its
// accented letters are followed by plain ASCII, and the rare one that meets a symbol makes one
// such character ("IRMÃ”" reads "IRMÔ") among its others.
bool misturada(QByteArrayView linha) {
    const auto* p = reinterpret_cast<const unsigned char*>(linha.data());
    const qsizetype n = linha.size();
    qsizetype validos = 0, invalidos = 0;
    for (qsizetype i = proximoAlto(p, 0, n); i < n; i = proximoAlto(p, i, n)) {
        char32_t cp = 0;
        const int t = umCaractereUtf8(p + i, n - i, cp);
        if (t > 1) {
            validos += codigoDe(cp).has_value();
            i += t;
        } else {
            ++invalidos;
            ++i;
        }
    }
    return validos > 0 && validos >= invalidos;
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
}

Codificacao LeitorLinhas::codificacao() const {
    if (!m_cadaLinha || m_codificacao == Codificacao::Utf8ComBom) return m_codificacao;
    // The majority of its lines, where it was counted and has one; else what its lines were read
    // as, or, as many either way, what its bytes as a whole say.
    if (m_contados && m_votosUtf8 != m_votosWindows1252)
        return m_votosUtf8 > m_votosWindows1252 ? Codificacao::Utf8 : Codificacao::Windows1252;
    if (m_contados && m_leituras.utf8 == m_leituras.windows1252) return m_peloConjunto;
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
    if (m_tamanho == m_limite) {
        leDaLarguraEmBytes(linha);
        return;
    }
    const bool inteira = m_tamanho == linha.size();
    const Analise a = analisa(linha, !inteira, nullptr);
    if (a.ascii) {
        linha.truncate(m_limite);
        return;
    }
    if (!a.valida) {
        leInvalida(linha, cabeEmBytes(linha, m_tamanho));
    } else if (inteira && a.caracteres == m_limite) {
        leDaLarguraEmCaracteres(linha, a.todosNoWindows1252);
    } else if (maioria() == Codificacao::Utf8) {
        leComoUtf8(linha);
    } else if (a.todosNoWindows1252) {
        // Valid UTF-8 of no record's width, in a file that is not UTF-8: a UTF-8 line pasted in,
        // or one of the rare Windows-1252 lines that are valid UTF-8 too ("IRMÃ”"), each read the
        // other way shifted.
        duvida(linha);
    } else {
        // Read as UTF-8 it holds a character Windows-1252 lacks ("JOSÉ" and a no-break space,
        // read as "JOSɠ"): it could not be stored read so anyway.
        leComoWindows1252(linha);
    }
}

// A line of the record's width in bytes: Windows-1252, as UTF-8 its bytes would be fewer
// characters. Most lines are so, and cost one look for a high bit. One whose bytes are valid UTF-8
// too may also be a UTF-8 record with as many blanks cut at its end as its characters have bytes
// beyond the first. A trimmed line never ends in a blank, and a record padded to its width nearly
// always does: one that does not is UTF-8 where the file's lines are mostly UTF-8; one that does
// is Windows-1252 unless the file shows UTF-8 at all, where it may be a Windows-1252 record pasted
// in as well as a UTF-8 one cut at this width. Otherwise both are likely and nothing in the line
// tells them apart: it is refused rather than stored with its fields shifted.
void LeitorLinhas::leDaLarguraEmBytes(QByteArray& linha) {
    if (soAscii(linha)) return;
    if (!analisa(linha, false, nullptr).valida) {
        leInvalida(linha, true);
        return;
    }
    if (linha.back() != ' ') {
        if (votos() == Codificacao::Utf8)
            leComoUtf8(linha);
        else
            duvida(linha);
    } else if (mostraUtf8()) {
        duvida(linha);
    } else {
        ++m_leituras.windows1252;
    }
}

// A line that is not valid UTF-8, `daLargura` when read as Windows-1252 it is a whole record:
// Windows-1252. But where the votes say UTF-8, one of no record's width may be a UTF-8 line damaged
// on the way; and one mixed with UTF-8 characters (misturada) is such a line where the votes say
// UTF-8, and otherwise one that may be either. Read either way its fields could shift: refused.
void LeitorLinhas::leInvalida(QByteArray& linha, bool daLargura) {
    const bool mista = misturada(linha);
    if ((!daLargura || mista) && maioria() == Codificacao::Utf8)
        danificada(linha);
    else if (mista)
        duvida(linha);
    else
        leComoWindows1252(linha);
}

// A line of valid UTF-8 in the record's width in characters: UTF-8, unless it is a Windows-1252
// record too, nothing but blanks past the record's bytes, in a file whose lines are not mostly
// UTF-8. Then it is refused, or, where its UTF-8 reading could not be stored (a character
// Windows-1252 lacks), Windows-1252 when the file's lines are mostly so.
void LeitorLinhas::leDaLarguraEmCaracteres(QByteArray& linha, bool todosNoWindows1252) {
    if (!cabeEmBytes(linha, m_tamanho) || votos() == Codificacao::Utf8) {
        leComoUtf8(linha);
        return;
    }
    if (todosNoWindows1252)
        duvida(linha);
    else if (votos() == Codificacao::Windows1252)
        leComoWindows1252(linha);
    else
        leComoUtf8(linha);
}

// Whether a line longer than the record holds nothing but blanks past the record's bytes: read as
// Windows-1252 it is a whole record.
bool LeitorLinhas::cabeEmBytes(QByteArrayView linha, qsizetype tamanho) const {
    if (tamanho <= m_limite || tamanho != linha.size()) return false;
    const QByteArrayView resto = linha.sliced(m_limite);
    return std::all_of(resto.begin(), resto.end(), [](char c) { return c == ' '; });
}

void LeitorLinhas::leComoUtf8(QByteArray& linha) {
    ++m_leituras.utf8;
    paraWindows1252(linha);
}

void LeitorLinhas::leComoWindows1252(QByteArray& linha) {
    ++m_leituras.windows1252;
    linha.truncate(m_limite);
}

// A UTF-8 line damaged on the way: read byte by byte its fields would shift. It is given as its
// bytes, to be refused.
void LeitorLinhas::danificada(QByteArray& linha) {
    m_semLeitura = true;
    ++m_leituras.nenhuma;
    linha.truncate(m_limite);
}

// The line reads as UTF-8 and as Windows-1252, with its fields in other places in each, and the
// file does not say which: it is given as its bytes, to be refused.
void LeitorLinhas::duvida(QByteArray& linha) {
    m_ambigua = true;
    ++m_leituras.nenhuma;
    linha.truncate(m_limite);
}

// What the file's lines say of its encoding, from the lines of the whole file, read once more from
// its start by a reader of its own; the reading goes on where it was. Each line that is not plain
// ASCII votes: one that is not valid UTF-8 and not mixed with UTF-8 characters (misturada), for
// Windows-1252; one of valid UTF-8 for UTF-8,
// where its characters all exist in Windows-1252 (one with a character that does not could not be
// stored read so), but for one of the record's width in bytes that ends in a blank, the shape of a
// Windows-1252 record. A line of no record's width takes the majority, or, as many each way, the
// file's bytes as a whole (detectaCodificacao).
void LeitorLinhas::contaVotos() {
    if (m_contados) return;
    m_contados = true;
    const qint64 aqui = m_origem.pos();
    if (!m_origem.seek(0)) falhaDeLeitura(m_origem);
    LeitorLinhas varredura(m_origem, m_limiteBytes);
    Indicios indicios;
    QByteArray linha;
    while (varredura.leBytes(linha)) {
        const bool inteira = varredura.m_tamanho == linha.size();
        const Analise a = analisa(linha, !inteira, &indicios);
        if (a.ascii) continue;
        const bool daLargura = varredura.m_tamanho == m_limite;
        if (!a.valida) {
            // A UTF-8 line damaged on the way would vote for the reading that shifts its own
            // fields.
            if (!misturada(linha)) ++m_votosWindows1252;
        } else if (a.todosNoWindows1252 && !(daLargura && linha.back() == ' ')) {
            ++m_votosUtf8;
        }
    }
    if (!m_origem.seek(aqui)) falhaDeLeitura(m_origem);
    m_peloConjunto = indicios.codificacao();
}

// The encoding most of the voting lines were written in; nothing where they are as many (after a
// UTF-8 byte order mark, UTF-8).
std::optional<Codificacao> LeitorLinhas::votos() {
    if (m_codificacao == Codificacao::Utf8ComBom) return Codificacao::Utf8;
    contaVotos();
    if (m_votosUtf8 == m_votosWindows1252) return std::nullopt;
    return m_votosUtf8 > m_votosWindows1252 ? Codificacao::Utf8 : Codificacao::Windows1252;
}

// What a line of no record's width takes: the majority, else the file's bytes as a whole.
Codificacao LeitorLinhas::maioria() {
    if (const auto v = votos()) return *v;
    return m_peloConjunto;
}

// Whether the file shows UTF-8 at all: a byte order mark, or a line voting so.
bool LeitorLinhas::mostraUtf8() {
    if (m_codificacao == Codificacao::Utf8ComBom) return true;
    contaVotos();
    return m_votosUtf8 > 0;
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
