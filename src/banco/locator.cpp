#include "banco/locator.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "comum/text.h"

namespace qvx {

namespace {

// A settings line is short; anything longer than this is kept only up to here.
constexpr qsizetype kLimiteLinhaConfiguracao = qsizetype{32} * 1024;

}  // namespace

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
    QString procurado = pastaBanco + QDir::separator() + QLatin1String(kNomeBanco);
    auto banco = arquivoExistente(procurado);
    if (!banco) {
        // A settings file saved by a Linux editor is UTF-8: where the Windows-1252 reading names
        // nothing, a line that is valid UTF-8 with accented letters is tried that way too.
        auto utf8 = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString comoUtf8 = utf8.decode(linha);
        if (!utf8.hasError() && comoUtf8 != pastaBanco) {
            procurado = comoUtf8 + QDir::separator() + QLatin1String(kNomeBanco);
            banco = arquivoExistente(procurado);
        }
    }
    if (!banco) return {Localizacao::Desfecho::SemBanco, procurado};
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
    if (ehConexaoOdbc(caminhoBanco)) return abreOdbc(caminhoBanco.trimmed(), somenteLeitura);
    return abreSQLite(caminhoBanco, senhaDoBanco(), somenteLeitura);
}

}  // namespace qvx
