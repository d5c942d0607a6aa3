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
// written for, but today's spreadsheets and exports write UTF-8, and some tools UTF-16.
enum class Codificacao { Windows1252, Utf8, Utf8ComBom, Utf16LE, Utf16BE };

// "Windows-1252", "UTF-8", "UTF-8 com BOM", "UTF-16 LE" or "UTF-16 BE".
QString nomeDaCodificacao(Codificacao c);

// The encoding of a stream, from its bytes, read from the start; the stream is left at its start.
// A byte order mark names UTF-8 or UTF-16. Without one, the stream is UTF-8 only when the whole of
// it is valid UTF-8 holding at least one multi-byte character: a real Windows-1252 text with
// accents almost never is, since a lower-case accented letter would have to be followed by two
// symbols. The one exception is a text whose multi-byte sequences all decode to characters outside
// Windows-1252 while none of its bytes is one that Windows-1252 leaves undefined: that is a
// Windows-1252 text in which an upper-case accented letter met a symbol ("É" and a no-break space),
// not a UTF-8 export, which would hold at least one accented Latin letter.
// Throws ErroArquivo when the device reports a read error.
Codificacao detectaCodificacao(QIODevice& origem);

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

    // The next line into `linha` (without its line end); false at the end of the stream.
    // Throws ErroArquivo when the device reports a read error.
    bool proxima(QByteArray& linha);

    // Whether the last line held, among the characters kept, one that Windows-1252 has no code for
    // (or a byte sequence that is no character of its encoding); each such character is a '?' in
    // the line. Never for a Windows-1252 stream.
    bool semCodigo() const { return m_semCodigo; }

    // How far into the stream the lines read so far reach, in its bytes (for a UTF-16 stream, as
    // far as it has been read).
    qint64 posicao() const;

  private:
    bool enche();
    bool leBytes(QByteArray& linha);
    void paraWindows1252(QByteArray& linha);

    QIODevice& m_origem;
    qsizetype m_limite;
    Codificacao m_codificacao;
    qsizetype m_limiteBytes;  // of the stream's bytes kept of a line
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_fim = false;
    bool m_inicio = true;
    bool m_semCodigo = false;
    std::optional<QStringDecoder> m_utf16;
    QByteArray m_bruto;
};

}  // namespace qvx
