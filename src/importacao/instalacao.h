#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

#include "comum/arquivo.h"
#include "comum/entradas.h"

namespace qvx {

class Banco;

// The open database of an installation, as a program holds it between operations (the window
// keeps the one its last operation opened). What lies below is the core's own business: a program
// only hands it back to the core.
class BancoAberto final {
  public:
    BancoAberto();
    explicit BancoAberto(std::unique_ptr<Banco> banco);
    ~BancoAberto();
    BancoAberto(BancoAberto&&) noexcept;
    BancoAberto& operator=(BancoAberto&&) noexcept;

    explicit operator bool() const { return m_banco != nullptr; }
    // For the core: the database itself. Raises ErroBanco when none is open.
    Banco& banco() const;

  private:
    std::unique_ptr<Banco> m_banco;
};

// Where the database of an installation is: the file or server URI named by `caminhoBanco` (the
// batch program's --banco) or, without it, the one QVX.ini beside the program names. For a file the
// existence test decides; when it fails, `aviso` holds the notice ("Arquivo QVX.ini não
// encontrado", "Banco de dados não encontrado") and `procurado` the file looked for, absolute
// (empty when QVX.ini names no folder). A server's URI is taken as it stands: the server answers
// for it when it is opened.
struct BancoLocalizado {
    std::optional<QString> caminho;
    QString aviso;
    QString procurado{};
};
BancoLocalizado localizaInstalacao(const QString& pastaExecutavel,
                                   const std::optional<QString>& caminhoBanco);

// Whether the database's name (a server's URI or an ODBC connection string) carries its password
// itself, which a command line shows to every user of the machine.
bool conexaoComSenha(const QString& caminhoBanco);

// An installation ready for the operator: its database open and its companies listed.
struct InstalacaoAberta {
    QString aviso;  // the notice that ends the program when the installation cannot be used
    // With a not-found notice: the file looked for (BancoLocalizado's).
    QString procurado;
    BancoAberto banco;
    QStringList empresas;
    QString caminhoBanco;
};

// The start-up of the window and of the batch program: locate, open, and load the companies (none
// is a notice too). Errors of the engine or of the settings file raise Erro. `somenteLeitura`: the
// caller only reads (the batch program's lists), so a database the user may not write will do.
InstalacaoAberta abreInstalacao(const QString& pastaExecutavel,
                                const std::optional<QString>& caminhoBanco,
                                bool somenteLeitura = false);

// The parameter-set and schedule lists of the company whose list entry is `entradaEmpresa`.
// Raises ErroBanco.
ParametrosEscalas listasDaEmpresa(const BancoAberto& banco, const QString& entradaEmpresa);

// The batch program's notice for a company code no entry has.
QString avisoEmpresaNaoCadastrada(const QString& codigo);

// The entry of a list whose code is `codigo`: the text in front of the list's separator, so that a
// code shorter than four characters can be chosen too; failing that, the entry whose first four
// characters are the code, as the run itself cuts them.
std::optional<QString> entradaComCodigo(const QStringList& entradas, const QString& codigo,
                                        const QString& separador);

}  // namespace qvx
