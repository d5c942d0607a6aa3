#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "banco/conexao.h"
#include "banco/engine.h"
#include "comum/arquivo.h"

namespace qvx {

inline constexpr char kNomeConfiguracao[] = "QVX.ini";
inline constexpr char kNomeBanco[] = "QVX.mdb";

struct Localizacao {
    enum class Desfecho { SemConfiguracao, SemBanco, Encontrado };
    Desfecho desfecho;
    // When Encontrado: the file's path or the server's URI; when SemBanco: the file looked for
    // (empty when QVX.ini names no folder).
    QString caminhoBanco;
};

// Finds the database through the settings file "QVX.ini" in `pastaExecutavel`: its first line,
// read as it stands, is the folder of "QVX.mdb", the connection URI of a PostgreSQL server or an
// ODBC connection string (found as it stands: the database answers for it when it is opened).
// Throws ErroArquivo when the settings file exists but cannot be read.
Localizacao LocalizaBanco(const QString& pastaExecutavel);

// The notice text of a failed Localizacao ("Arquivo QVX.ini não encontrado", ...), empty when
// found.
QString avisoDeLocalizacao(const Localizacao& l);

// The database password: the setting QVX_DB_PASSWORD, or the installation's default when unset.
QString senhaDoBanco();

// Opens the database found by LocalizaBanco: the SQLite file with its password, the PostgreSQL
// server its URI names, or the database an ODBC connection string reaches.
// `somenteLeitura`: the caller only reads (the lists, a dry run), so a database the user may not
// write is opened all the same.
std::unique_ptr<Banco> AbreBanco(const QString& caminhoBanco, bool somenteLeitura = false);

}  // namespace qvx
