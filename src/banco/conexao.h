#pragma once

#include <QString>
#include <QStringList>

namespace qvx {

// How a database is named when it is a server: a PostgreSQL URI or an ODBC connection string.

// Whether a database's name is a PostgreSQL server's connection URI ("postgresql://..." or
// "postgres://..."), rather than a folder or a file.
bool ehEnderecoPostgres(const QString& nome);

// Whether a database's name is an ODBC connection string: text beginning, without regard to
// letter case, with "DSN=", "DRIVER=" or "FILEDSN=".
bool ehConexaoOdbc(const QString& nome);

// An ODBC connection string's keyword=value parts, trimmed, cut at semicolons outside braces.
QStringList partesDaConexaoOdbc(const QString& conexao);

// Whether such a part holds a password: PWD, or PASSWORD, which MariaDB's and PostgreSQL's
// drivers also take (any letter case).
bool ehParteDeSenha(const QString& parte);

// Whether a database's name names a server (a PostgreSQL URI or an ODBC connection string) rather
// than a folder or a file.
bool ehServidor(const QString& nome);

// A database's name as it may be shown: a connection URI or an ODBC connection string loses its
// password.
QString nomeParaMostrar(const QString& nome);

// Whether a database's name carries a password of its own: a URI's (in its user part or as its
// password parameter), or an ODBC connection string's PWD or PASSWORD with a value.
bool temSenha(const QString& nome);

// An ODBC connection string with keyword=value parts added: each of `impostas` in place of the
// string's own part of that keyword, each of `sugeridas` unless the string has its keyword
// (keywords without regard to letter case).
QString comPalavras(const QString& conexao, const QStringList& impostas,
                    const QStringList& sugeridas);

}  // namespace qvx
