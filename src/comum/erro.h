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

// Raised by the engine layer only.
class ErroBanco final : public Erro {
  public:
    using Erro::Erro;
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
