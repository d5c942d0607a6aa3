#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "banco/engine.h"

namespace qvx {

// Where the database of an installation is: the file or server URI named by `caminhoBanco` (the
// batch program's --banco) or, without it, the one QVX.ini beside the program names. For a file the
// existence test decides; when it fails, `aviso` holds the notice ("Arquivo QVX.ini não
// encontrado", "Banco de dados não encontrado"). A server's URI is taken as it stands: the server
// answers for it when it is opened.
struct BancoLocalizado {
    std::optional<QString> caminho;
    QString aviso;
};
BancoLocalizado localizaInstalacao(const QString& pastaExecutavel,
                                   const std::optional<QString>& caminhoBanco);

// An installation ready for the operator: its database open and its companies listed.
struct InstalacaoAberta {
    QString aviso;  // the notice that ends the program when the installation cannot be used
    std::unique_ptr<Banco> banco;
    QStringList empresas;
    QString caminhoBanco;
};

// The start-up of the window and of the batch program: locate, open, and load the companies (none
// is a notice too). Errors of the engine or of the settings file raise Erro.
InstalacaoAberta abreInstalacao(const QString& pastaExecutavel,
                                const std::optional<QString>& caminhoBanco);

}  // namespace qvx
