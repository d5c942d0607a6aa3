#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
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

// Reads a byte stream line by line with bounded memory. A line ends at CR LF, at a CR alone or at
// an LF alone; a last line without a line end is still read and a line end at the very end gives
// no extra empty line. Only the first `limite` bytes of a line are kept, however long it is.
// A Ctrl-Z that is the very last byte of the stream is the end-of-file mark of old DOS tools and
// is dropped; anywhere else it is an ordinary byte.
class LeitorLinhas final {
  public:
    explicit LeitorLinhas(QIODevice& origem, qsizetype limite);

    // The next line into `linha` (without its line end); false at the end of the stream.
    // Throws ErroArquivo when the device reports a read error.
    bool proxima(QByteArray& linha);

  private:
    bool enche();

    QIODevice& m_origem;
    qsizetype m_limite;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    bool m_fim = false;
};

}  // namespace qvx
