/*
 * Tells from its opening text whether a database name is a PostgreSQL URI, an ODBC connection
 * string or neither, and works on the text accordingly. The ODBC side rests on one splitter, whose
 * parts are filtered by keyword to hide a password, detect one or merge in other keywords, then
 * joined again with semicolons. URIs go through QUrl instead. No state is kept between calls.
 */
#include "banco/conexao.h"

#include <QUrl>
#include <QUrlQuery>

namespace qvx {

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
    // Braces and doubled braces stay in the part as written, so the parts can be joined again
    // unchanged: "DSN=a; PWD={x;y}}z} ;" gives "DSN=a" and "PWD={x;y}}z}".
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
    // The last part needs no semicolon after it; a brace never closed takes the rest of the string
    // into this part.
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
    // The text itself is not shown here: without a parsed URL the password cannot be located and
    // removed.
    if (!url.isValid()) return QStringLiteral("postgresql://…");
    url.setPassword(QString());
    QUrlQuery q(url);
    q.removeAllQueryItems(QStringLiteral("password"));
    url.setQuery(q);
    return url.toString();
}

bool temSenha(const QString& nome) {
    if (ehConexaoOdbc(nome)) {
        for (const QString& parte : partesDaConexaoOdbc(nome)) {
            if (!ehParteDeSenha(parte)) continue;
            // Only the first '=' separates keyword from value, so "PWD=a=b" yields "a=b".
            const QString valor = parte.section(u'=', 1).trimmed();
            // "{}" is an empty value in braces, and counts as no password.
            if (!valor.isEmpty() && valor != u"{}") return true;
        }
        return false;
    }
    if (!ehEnderecoPostgres(nome)) return false;
    const QUrl url(nome.trimmed());
    // An address QUrl cannot read may still hold one: libpq reads more than QUrl does.
    if (!url.isValid()) return nome.contains(u'@') || nome.contains(u"password=");
    return !url.password().isEmpty() ||
           !QUrlQuery(url).queryItemValue(QStringLiteral("password")).isEmpty();
}

QString comPalavras(const QString& conexao, const QStringList& impostas,
                    const QStringList& sugeridas) {
    auto chaveDe = [](const QString& parte) { return parte.section(u'=', 0, 0).trimmed(); };
    auto tem = [&](const QStringList& partes, const QString& chave) {
        for (const QString& p : partes)
            if (chaveDe(p).compare(chave, Qt::CaseInsensitive) == 0) return true;
        return false;
    };
    QStringList partes;
    for (const QString& parte : partesDaConexaoOdbc(conexao))
        if (!tem(impostas, chaveDe(parte))) partes << parte;
    // The search covers the suggestions already added, so of two with the same keyword the first
    // stays. With "DSN=x;charset=latin1", "CHARSET=utf8mb4" imposed and "READ_TIMEOUT=60"
    // suggested, the result is "DSN=x;READ_TIMEOUT=60;CHARSET=utf8mb4".
    for (const QString& s : sugeridas)
        if (!tem(partes, chaveDe(s)) && !tem(impostas, chaveDe(s))) partes << s;
    partes << impostas;
    return partes.join(u';');
}

}  // namespace qvx
