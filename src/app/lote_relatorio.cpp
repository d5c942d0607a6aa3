#include "lote_relatorio.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <utility>

#include "comum/erro.h"
#include "comum/plataforma.h"

namespace qvx::lote {

namespace {

using plataforma::identidadeDe;

// The path with its folder resolved (links, "..", letter case as stored): the form in which two
// names of a file that does not exist yet can be compared.
QString caminhoResolvido(const QString& caminho) {
    // canonicalFilePath is empty for a missing file, so only the folder is resolved and the name
    // joined back; a missing folder keeps its absolute path.
    const QFileInfo fi(caminho);
    const QString pasta = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (pasta.isEmpty() ? fi.absolutePath() : pasta) + u'/' + fi.fileName();
}

}  // namespace

// Without a successful conclui the temporary is still named here and is deleted. It is closed
// first, since Windows may refuse to delete an open file.
Relatorio::~Relatorio() {
    if (m_fd >= 0) plataforma::fecha(m_fd);
    if (!m_temporario.isEmpty()) plataforma::apaga(m_temporario);
}

QString Relatorio::recusa(const QString& caminho, bool substitui, const QString& banco,
                          const QString& arquivo) {
    const QString nome = QFileInfo(caminho).fileName();
    const QString resolvido = caminhoResolvido(caminho);
    const QString bancoResolvido = caminhoResolvido(banco);
    const auto alvo = identidadeDe(caminho);
    // The journal and WAL files may not exist yet: those are compared by name.
    bool ehDoBanco = alvo && alvo == identidadeDe(banco);
    // The empty suffix compares the database's own path, which matters when it does not exist yet
    // and has no identity.
    for (const char* sufixo : {"", "-journal", "-wal", "-shm"})
        ehDoBanco = ehDoBanco || resolvido == bancoResolvido + QLatin1String(sufixo);
    if (ehDoBanco)
        return QStringLiteral(
                   "O relatório não pode ser gravado em %1: é o banco de dados ou um arquivo "
                   "dele.")
            .arg(caminho);
    if (alvo && alvo == identidadeDe(arquivo))
        return QStringLiteral("O relatório não pode ser gravado em %1: é o arquivo de importação.")
            .arg(caminho);
    if (nome.isEmpty() || QFileInfo(caminho).isDir())
        return QStringLiteral("O relatório não pode ser gravado em %1: é uma pasta.").arg(caminho);
    if (identidadeDe(caminho, false) && !substitui)
        return QStringLiteral(
                   "O relatório %1 já existe. Use --substituir-relatorio para substituí-lo.")
            .arg(caminho);
    if (!QFileInfo(QFileInfo(caminho).absolutePath()).isDir())
        return QStringLiteral("A pasta do relatório %1 não existe.").arg(caminho);
    return {};
}

Relatorio::Relatorio(const QString& caminho, bool substitui)
    : m_caminho(caminho), m_substitui(substitui) {
    const QFileInfo fi(caminho);
    m_fd = plataforma::criaArquivoNovo(fi.absolutePath() + QStringLiteral("/.") + fi.fileName(),
                                       m_temporario);
    if (m_fd < 0)
        throw ErroArquivo(QStringLiteral("Não foi possível criar o relatório %1 (%2).")
                              .arg(caminho, plataforma::textoDoErro(errno)));
    // For a spreadsheet opened by a double click: the byte order mark is what makes it read UTF-8
    // rather than the system's 8-bit text, and CSV's own line end is CR LF, on Linux too. The
    // header's words stay as scripts read them, after the mark.
    grava(
        "\xEF\xBB\xBF"
        "Linha;Motivo;Matricula;Nome;PIS\r\n");
}

void Relatorio::linha(qint64 n, Motivo m, const RegistroImportacao& r) {
    grava(QStringList{QString::number(n), textoDoMotivo(m), campoCsv(r[Matricula]),
                      campoCsv(r[Nome]), campoCsv(r[PIS])}
              .join(u';')
              .toUtf8() +
          "\r\n");
}

void Relatorio::conclui() {
    // The descriptor leaves m_fd before the close, so the destructor cannot close it again when
    // falha throws.
    const int fd = std::exchange(m_fd, -1);
    if (!plataforma::sincronizaEFecha(fd)) falha();
    if (!plataforma::renomeia(m_temporario, m_caminho, m_substitui)) {
        if (errno == EEXIST)
            throw ErroArquivo(
                QStringLiteral(
                    "O relatório %1 já existe. Use --substituir-relatorio para substituí-lo.")
                    .arg(m_caminho));
        falha();
    }
    // After the rename the temporary's name is gone; clearing it leaves the destructor nothing to
    // delete.
    m_temporario.clear();
}

void Relatorio::grava(const QByteArray& bytes) {
    if (!plataforma::gravaTudo(m_fd, bytes.constData(), bytes.size())) falha();
}
void Relatorio::falha() {
    // errno is read here, so nothing that may change it can come between the failed call and this
    // one.
    throw ErroArquivo(QStringLiteral("Falha ao gravar o relatório %1 (%2).")
                          .arg(m_caminho, plataforma::textoDoErro(errno)));
}

}  // namespace qvx::lote
