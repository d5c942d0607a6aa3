#include "lote_relatorio.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>

#include "comum/erro.h"

namespace qvx::lote {

namespace {

// The identity of an existing file (device and inode): two paths name the same file exactly
// when these agree, whatever links or spellings lie between them.
std::optional<std::pair<dev_t, ino_t>> identidade(const QString& caminho, bool segueLink = true) {
    struct stat st {};
    const QByteArray nativo = QFile::encodeName(caminho);
    if ((segueLink ? ::stat(nativo.constData(), &st) : ::lstat(nativo.constData(), &st)) != 0)
        return std::nullopt;
    return std::make_pair(st.st_dev, st.st_ino);
}

// The path with its folder resolved (links, "..", letter case as stored): the form in which two
// names of a file that does not exist yet can be compared.
QString caminhoResolvido(const QString& caminho) {
    const QFileInfo fi(caminho);
    const QString pasta = QFileInfo(fi.absolutePath()).canonicalFilePath();
    return (pasta.isEmpty() ? fi.absolutePath() : pasta) + u'/' + fi.fileName();
}

}  // namespace

QString campoCsv(const QString& s) {
    QString q = s;
    if (!q.isEmpty() && (q[0] == u'=' || q[0] == u'+' || q[0] == u'-' || q[0] == u'@' ||
                         q[0] == u'\t' || q[0] == u'\r'))
        q.prepend(u'\'');
    if (!q.contains(u';') && !q.contains(u'"') && !q.contains(u'\n') && !q.contains(u'\r'))
        return q;
    q.replace(u'"', QStringLiteral("\"\""));
    return u'"' + q + u'"';
}

Relatorio::~Relatorio() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temporario.isEmpty()) ::unlink(QFile::encodeName(m_temporario).constData());
}

QString Relatorio::recusa(const QString& caminho, bool substitui, const QString& banco,
                          const QString& arquivo) {
    const QString nome = QFileInfo(caminho).fileName();
    const QString resolvido = caminhoResolvido(caminho);
    const QString bancoResolvido = caminhoResolvido(banco);
    const auto alvo = identidade(caminho);
    // The journal and WAL files may not exist yet: those are compared by name.
    bool ehDoBanco = alvo && alvo == identidade(banco);
    for (const char* sufixo : {"", "-journal", "-wal", "-shm"})
        ehDoBanco = ehDoBanco || resolvido == bancoResolvido + QLatin1String(sufixo);
    if (ehDoBanco)
        return QStringLiteral(
                   "O relatório não pode ser gravado em %1: é o banco de dados ou um arquivo "
                   "dele.")
            .arg(caminho);
    if (alvo && alvo == identidade(arquivo))
        return QStringLiteral("O relatório não pode ser gravado em %1: é o arquivo de importação.")
            .arg(caminho);
    if (nome.isEmpty() || QFileInfo(caminho).isDir())
        return QStringLiteral("O relatório não pode ser gravado em %1: é uma pasta.").arg(caminho);
    if (identidade(caminho, false) && !substitui)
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
    QByteArray modelo = QFile::encodeName(fi.absolutePath() + QStringLiteral("/.") + fi.fileName() +
                                          QStringLiteral(".XXXXXX"));
    // mkstemp creates a new file (never an existing one, never through a link), mode 0600.
    m_fd = ::mkstemp(modelo.data());
    if (m_fd < 0)
        throw ErroArquivo(QStringLiteral("Não foi possível criar o relatório %1 (%2).")
                              .arg(caminho, QString::fromLocal8Bit(std::strerror(errno))));
    m_temporario = QFile::decodeName(modelo);
    grava("Linha;Motivo;Matricula;Nome;PIS\n");
}

void Relatorio::linha(qint64 n, Motivo m, const RegistroImportacao& r) {
    grava(QStringList{QString::number(n), textoDoMotivo(m), campoCsv(r[Matricula]),
                      campoCsv(r[Nome]), campoCsv(r[PIS])}
              .join(u';')
              .toUtf8() +
          '\n');
}

void Relatorio::conclui() {
    if (::fsync(m_fd) != 0) falha();
    ::close(m_fd);
    m_fd = -1;
    const QByteArray de = QFile::encodeName(m_temporario), para = QFile::encodeName(m_caminho);
    int rc = m_substitui ? ::rename(de.constData(), para.constData())
                         : ::renameat2(AT_FDCWD, de.constData(), AT_FDCWD, para.constData(),
                                       RENAME_NOREPLACE);
    if (rc != 0 && !m_substitui && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace rename: a hard link is refused just the same
        // when the name is taken.
        rc = ::link(de.constData(), para.constData());
        if (rc == 0) ::unlink(de.constData());
    }
    if (rc != 0) {
        if (errno == EEXIST)
            throw ErroArquivo(
                QStringLiteral(
                    "O relatório %1 já existe. Use --substituir-relatorio para substituí-lo.")
                    .arg(m_caminho));
        falha();
    }
    m_temporario.clear();
}

void Relatorio::grava(const QByteArray& bytes) {
    qsizetype feito = 0;
    while (feito < bytes.size()) {
        const ssize_t n =
            ::write(m_fd, bytes.constData() + feito, std::size_t(bytes.size() - feito));
        if (n < 0) {
            if (errno == EINTR) continue;
            falha();
        }
        feito += n;
    }
}
void Relatorio::falha() {
    throw ErroArquivo(QStringLiteral("Falha ao gravar o relatório %1 (%2).")
                          .arg(m_caminho, QString::fromLocal8Bit(std::strerror(errno))));
}

}  // namespace qvx::lote
