#include "banco/locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QUrl>
#include <QUrlQuery>

#include "comum/text.h"

namespace qvx {

namespace {

// A settings line is short; anything longer than this is kept only up to here.
constexpr qsizetype kLimiteLinhaConfiguracao = qsizetype{32} * 1024;

}  // namespace

// The two schemes exactly as libpq spells them: libpq itself takes "POSTGRESQL://..." for no
// address, so a name it would refuse is looked for as a folder, not sent to it.
bool ehEnderecoPostgres(const QString& nome) {
    const QString n = nome.trimmed();
    return n.startsWith(u"postgresql://") || n.startsWith(u"postgres://");
}

bool ehConexaoOdbc(const QString& nome) {
    const QString n = nome.trimmed();
    for (const char* inicio : {"DSN=", "DRIVER=", "FILEDSN="})
        if (n.startsWith(QLatin1String(inicio), Qt::CaseInsensitive)) return true;
    return false;
}

bool ehServidor(const QString& nome) { return ehEnderecoPostgres(nome) || ehConexaoOdbc(nome); }

QStringList partesDaConexaoOdbc(const QString& conexao) {
    QStringList partes;
    QString parte;
    bool chaves = false;
    for (qsizetype i = 0; i < conexao.size(); ++i) {
        const QChar c = conexao[i];
        if (chaves) {
            parte += c;
            // "}}" inside braces is a brace of the value.
            if (c == u'}') {
                if (i + 1 < conexao.size() && conexao[i + 1] == u'}')
                    parte += conexao[++i];
                else
                    chaves = false;
            }
        } else if (c == u'{') {
            chaves = true;
            parte += c;
        } else if (c == u';') {
            if (!parte.trimmed().isEmpty()) partes << parte.trimmed();
            parte.clear();
        } else {
            parte += c;
        }
    }
    if (!parte.trimmed().isEmpty()) partes << parte.trimmed();
    return partes;
}

bool ehParteDeSenha(const QString& parte) {
    const QString chave = parte.section(u'=', 0, 0).trimmed();
    return chave.compare(u"PWD", Qt::CaseInsensitive) == 0 ||
           chave.compare(u"PASSWORD", Qt::CaseInsensitive) == 0;
}

QString nomeParaMostrar(const QString& nome) {
    if (ehConexaoOdbc(nome)) {
        QStringList sem;
        for (const QString& parte : partesDaConexaoOdbc(nome))
            if (!ehParteDeSenha(parte)) sem << parte;
        return sem.join(u';');
    }
    if (!ehEnderecoPostgres(nome)) return nome;
    QUrl url(nome.trimmed());
    if (!url.isValid()) return QStringLiteral("postgresql://…");
    url.setPassword(QString());
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(q);
    return url.toString();
}

Localizacao LocalizaBanco(const QString& pastaExecutavel) {
    const auto ini = arquivoExistente(pastaExecutavel + u'/' + QLatin1String(kNomeConfiguracao));
    if (!ini) return {Localizacao::Desfecho::SemConfiguracao, {}};
    QString pastaBanco;
    QByteArray linha;
    {
        QFile f(*ini);
        if (!f.open(QIODevice::ReadOnly))
            throw ErroArquivo(QStringLiteral("Não foi possível ler o arquivo %1 (%2).")
                                  .arg(QLatin1String(kNomeConfiguracao), f.errorString()));
        LeitorLinhas leitor(f, kLimiteLinhaConfiguracao);
        if (leitor.proxima(linha)) pastaBanco = decodificaWindows1252(linha);
    }
    // An empty file, or an empty first line, names no folder: the database is not looked for at
    // the root of the disk.
    if (pastaBanco.isEmpty()) return {Localizacao::Desfecho::SemBanco, {}};
    if (ehServidor(pastaBanco)) return {Localizacao::Desfecho::Encontrado, pastaBanco};
    auto banco = arquivoExistente(pastaBanco + QDir::separator() + QLatin1String(kNomeBanco));
    if (!banco) {
        // A settings file saved by a Linux editor is UTF-8: where the Windows-1252 reading names
        // nothing, a line that is valid UTF-8 with accented letters is tried that way too.
        auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString comoUtf8 = utf8.decode(linha);
        if (!utf8.hasError() && comoUtf8 != pastaBanco)
            banco = arquivoExistente(comoUtf8 + QDir::separator() + QLatin1String(kNomeBanco));
    }
    if (!banco) return {Localizacao::Desfecho::SemBanco, {}};
    return {Localizacao::Desfecho::Encontrado, *banco};
}

QString avisoDeLocalizacao(const Localizacao& l) {
    switch (l.desfecho) {
        case Localizacao::Desfecho::SemConfiguracao:
            return QStringLiteral("Arquivo QVX.ini não encontrado");
        case Localizacao::Desfecho::SemBanco:
            return QStringLiteral("Banco de dados não encontrado");
        case Localizacao::Desfecho::Encontrado:
            break;
    }
    return {};
}

QString senhaDoBanco() {
    const QByteArray doAmbiente = qgetenv("QVX_DB_PASSWORD");
    return doAmbiente.isNull() ? QStringLiteral("KtoWv") : QString::fromLocal8Bit(doAmbiente);
}

std::unique_ptr<Banco> AbreBanco(const QString& caminhoBanco, bool somenteLeitura) {
    if (ehEnderecoPostgres(caminhoBanco)) return abrePostgres(caminhoBanco.trimmed());
    if (ehConexaoOdbc(caminhoBanco)) return abreOdbc(caminhoBanco.trimmed());
    return abreSQLite(caminhoBanco, senhaDoBanco(), somenteLeitura);
}

}  // namespace qvx
