#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <QStringDecoder>
#include <optional>

namespace qvx {

// Windows-1252 as Windows itself maps it: every one of the 256 byte values decodes, the five that
// the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) becoming the control characters of
// the same value, so decoding and encoding back gives the same bytes.
QString decodificaWindows1252(QByteArrayView bytes);

// The same decoding straight to UTF-8, into `destino`, which has room for three bytes per byte
// given; gives the end of what was written. The same bytes as decodificaWindows1252 followed by
// QString::toUtf8, without the text in between.
char* windows1252ParaUtf8(QByteArrayView bytes, char* destino);

// The Windows-1252 code of one character, or nothing when the code page has none for it.
std::optional<unsigned char> codigoWindows1252(QChar c);

// Whole text to Windows-1252; nothing when some character has no code there.
std::optional<QByteArray> codificaWindows1252(const QString& texto);

// The encodings an import file is read in. Offices send Windows-1252, the code page the layout was
// written for, but today's spreadsheets and exports write UTF-8, and some tools UTF-16, with or
// without a byte order mark.
enum class Codificacao {
    Windows1252,
    Utf8,
    Utf8ComBom,
    Utf16LE,
    Utf16BE,
    Utf16LESemBom,
    Utf16BESemBom,
};

// "Windows-1252", "UTF-8", "UTF-8 com BOM", "UTF-16 LE", "UTF-16 BE", "UTF-16 LE sem BOM" or
// "UTF-16 BE sem BOM".
QString nomeDaCodificacao(Codificacao c);

// The encoding of a stream as a whole, from its bytes, read from the start; the stream is left at
// its start. A byte order mark names UTF-8 or UTF-16; so does UTF-16's own pattern in the first
// block read: text of Latin letters, digits and spaces in UTF-16 has a zero in nearly every other
// byte and almost none in the others, which no Windows-1252 or UTF-8 text has (a NUL there comes at
// either offset alike). Otherwise the stream is UTF-8 only when the whole of it is valid UTF-8
// holding at least one multi-byte character: a real Windows-1252 text with accents almost never
// is, since a lower-case accented letter would have to be followed by two symbols. The one
// exception is a text whose multi-byte sequences all decode to characters outside Windows-1252
// while none of its bytes is one that Windows-1252 leaves undefined: that is a Windows-1252 text in
// which an upper-case accented letter met a symbol ("É" and a no-break space), not a UTF-8 export,
// which would hold at least one accented Latin letter.
// Throws ErroArquivo when the device reports a read error.
Codificacao detectaCodificacao(QIODevice& origem);

// The lines of an import file that are not plain ASCII (which reads the same in every encoding),
// by how they were read.
struct Leituras {
    qint64 windows1252 = 0;  // a byte a character
    qint64 utf8 = 0;
    qint64 utf16 = 0;
    // no reading keeps their fields in place for sure (LeitorLinhas::semLeitura, ambigua)
    qint64 nenhuma = 0;

    bool operator==(const Leituras&) const = default;
};

// Reads a byte stream line by line with bounded memory. A line ends at CR LF, at a CR alone or at
// an LF alone; a last line without a line end is still read and a line end at the very end gives
// no extra empty line. Only the first `limite` bytes of a line are kept, however long it is.
// A Ctrl-Z that is the very last byte of the stream is the end-of-file mark of old DOS tools and
// is dropped; anywhere else it is an ordinary byte.
// A stream in UTF-8 or UTF-16 (`codificacao`, its byte order mark skipped) is read as characters:
// each line comes out in Windows-1252, one byte per character, so that positions stay the layout's
// character positions; `limite` counts characters then.
class LeitorLinhas final {
  public:
    explicit LeitorLinhas(QIODevice& origem, qsizetype limite,
                          Codificacao codificacao = Codificacao::Windows1252);

    // An import file, whose lines are records of `registro` characters, each line read in the
    // encoding it was written in: files are put together from several sources, and a line taken in
    // another encoding than its own has its fields shifted. Each line comes out in Windows-1252,
    // one byte a character, as above.
    // UTF-16 (a byte order mark, or its pattern in the first block: detectaCodificacao) is the
    // whole file's. Otherwise each line is taken on its own, the record's width being the witness
    // every line carries: in Windows-1252 a record is `registro` bytes, in UTF-8 `registro`
    // characters in more bytes. A plain ASCII line reads the same either way. The file's lines
    // vote, counted in one more pass over it when the first line that needs them comes (the device
    // must be able to seek): one not valid UTF-8 and not mixed with as many UTF-8 characters, for
    // Windows-1252; one of valid UTF-8 whose characters all
    // exist in Windows-1252 for UTF-8, but one of the width in bytes ending in a blank (a
    // Windows-1252 record's shape). A UTF-8 byte order mark says UTF-8 for them all.
    // - Not valid UTF-8: Windows-1252; but, where the votes say UTF-8, a UTF-8 line damaged on the
    //   way, with no reading (semLeitura()), when it is of no width in bytes (nor blanks past it)
    //   or mixed with UTF-8 characters; and, mixed so where they do not, refused (ambigua()).
    // - Valid UTF-8 of the width in bytes: Windows-1252 when it ends in a blank and no line votes
    //   UTF-8; UTF-8 when it does not (a trimmed line never does) and the votes say UTF-8;
    //   otherwise both readings are likely and it is refused (ambigua()).
    // - Valid UTF-8 of the width in characters: UTF-8, unless it is a Windows-1252 record too
    //   (only blanks past the record's bytes) and the votes do not say UTF-8: then refused, or
    //   Windows-1252 where its UTF-8 reading holds a character Windows-1252 lacks and the votes
    //   say Windows-1252.
    // - Valid UTF-8 of neither width: the majority's reading (without one, detectaCodificacao's of
    //   the whole file); refused where that is Windows-1252, unless read as UTF-8 it holds a
    //   character Windows-1252 lacks, which could not be stored read so.
    struct CadaLinha {};
    LeitorLinhas(QIODevice& origem, qsizetype registro, CadaLinha);

    // The next line into `linha` (without its line end); false at the end of the stream.
    // Throws ErroArquivo when the device reports a read error.
    bool proxima(QByteArray& linha);

    // Whether the last line held, among the characters kept, one that Windows-1252 has no code for
    // (or a byte sequence that is no character of its encoding); each such character is a '?' in
    // the line. Never for a line read as Windows-1252.
    bool semCodigo() const { return m_semCodigo; }

    // Whether the last line of an import file has no reading that keeps its fields in place; its
    // bytes are given as they are, cut at the record's width, to be refused, never stored.
    bool semLeitura() const { return m_semLeitura; }

    // Whether the last line of an import file is valid UTF-8 and Windows-1252 alike, its fields in
    // other places in each, and neither its width nor the file's other lines tell which it is;
    // its bytes are given as they are, cut at the record's width, to be refused, never stored.
    bool ambigua() const { return m_ambigua; }

    // The lines read so far that are not plain ASCII, by how they were read.
    const Leituras& leituras() const { return m_leituras; }

    // The stream's encoding: the one it is read in, or, for an import file read line by line, the
    // file's own: its byte order mark's; else the majority, when it was counted; else UTF-8 when
    // more of the lines read so far were read so than as Windows-1252.
    Codificacao codificacao() const;

    // How far into the stream the lines read so far reach, in its bytes (for a UTF-16 stream, as
    // far as it has been read).
    qint64 posicao() const;

  private:
    bool enche();
    bool leBytes(QByteArray& linha);
    bool ultimaLinha(QByteArray& linha, bool leuAlgo, qsizetype tamanho, char ultimo);
    void pulaFimDeLinha();
    void paraWindows1252(QByteArray& linha);
    void leNaSua(QByteArray& linha);
    void leDaLarguraEmBytes(QByteArray& linha);
    void leInvalida(QByteArray& linha, bool daLargura);
    void leDaLarguraEmCaracteres(QByteArray& linha, bool todosNoWindows1252);
    bool cabeEmBytes(QByteArrayView linha, qsizetype tamanho) const;
    void leComoUtf8(QByteArray& linha);
    void leComoWindows1252(QByteArray& linha);
    void duvida(QByteArray& linha);
    void danificada(QByteArray& linha);
    void contaVotos();
    std::optional<Codificacao> votos();
    Codificacao maioria();
    bool mostraUtf8();

    QIODevice& m_origem;
    qsizetype m_limite;
    Codificacao m_codificacao;
    qsizetype m_limiteBytes;  // of the stream's bytes kept of a line
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_fim = false;
    bool m_inicio = true;
    bool m_semCodigo = false;
    bool m_semLeitura = false;
    bool m_ambigua = false;
    bool m_cadaLinha = false;
    qsizetype m_tamanho = 0;  // of the last line, in the stream's bytes, kept or not
    Leituras m_leituras;
    // Of an import file read line by line: what its lines say of its encoding (contaVotos).
    bool m_contados = false;
    qint64 m_votosUtf8 = 0, m_votosWindows1252 = 0;
    Codificacao m_peloConjunto = Codificacao::Windows1252;
    std::optional<QStringDecoder> m_utf16;
    QByteArray m_bruto;
};

}  // namespace qvx
