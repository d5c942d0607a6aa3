#pragma once

#include <QString>
#include <stdexcept>

namespace qvx {

// Failure of the database engine or of the file system. The message is meant for the operator:
// Portuguese, plain words, and never a password or a connection string.
class Erro : public std::runtime_error {
  public:
    explicit Erro(const QString& mensagem)
        : std::runtime_error(mensagem.toStdString()), m_mensagem(mensagem) {}
    const QString& mensagem() const noexcept { return m_mensagem; }

  private:
    QString m_mensagem;
};

// What kind of failure the database reported, whatever the engine: the batch machine decides by
// it (a lost connection loses the batch) and the operator's sentence is chosen by it.
enum class TipoErro {
    Bloqueado,       // another program holds a lock longer than the program waits
    SomenteLeitura,  // the database or the session cannot write
    Permissao,       // the user may not do this
    ValorRecusado,   // a value or a row the database refused (type, constraint, trigger)
    ConexaoPerdida,  // the server went away, or the connection broke
    Cancelado,       // an administrator cancelled the statement on the server
    TempoEsgotado,   // the server ended a statement that ran past its time limit
    SemEspaco,       // the disk holding the database is full
    Danificado,      // the file is not a sound database
    Disco,           // reading or writing the disk failed
    NaoAbre,         // the database could not be opened
    Outro,
};

// Raised by the engine layer only.
class ErroBanco final : public Erro {
  public:
    explicit ErroBanco(const QString& mensagem, TipoErro tipo = TipoErro::Outro)
        : Erro(mensagem), m_tipo(tipo) {}
    TipoErro tipo() const noexcept { return m_tipo; }

  private:
    TipoErro m_tipo;
};

// Raised when the import file or the settings file cannot be read.
class ErroArquivo final : public Erro {
  public:
    using Erro::Erro;
};

// The run was asked to stop (a termination signal): it ends as an error does, after the batch in
// progress is stored.
class ErroInterrupcao final : public Erro {
  public:
    using Erro::Erro;
};

}  // namespace qvx
