#pragma once

#include <QString>
#include <stdexcept>

namespace qvx {

// Failure of the database engine or of the file system. The message is meant for the operator:
// Portuguese, plain words, and never a password or a connection string.
class Erro : public std::runtime_error {
  public:
    explicit Erro(const QString& mensagem) : Erro(mensagem, mensagem, {}) {}
    // A sentence and the engine's own text for it, which the message gives in parentheses after
    // the sentence, so that an administrator can look it up.
    Erro(const QString& frase, const QString& detalhe)
        : Erro(detalhe.isEmpty() ? frase : frase + QStringLiteral(" (") + detalhe + u')', frase,
               detalhe) {}
    const QString& mensagem() const noexcept { return m_mensagem; }
    // The message without the engine's text, and that text (empty when it has none), for a program
    // that shows the text apart, on a line of its own.
    const QString& frase() const noexcept { return m_frase; }
    const QString& detalhe() const noexcept { return m_detalhe; }

  protected:
    Erro(const QString& mensagem, const QString& frase, const QString& detalhe)
        : std::runtime_error(mensagem.toStdString()),
          m_mensagem(mensagem),
          m_frase(frase),
          m_detalhe(detalhe) {}

  private:
    QString m_mensagem, m_frase, m_detalhe;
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
    Inexistente,     // the database named is not there (a file its driver was told not to create)
    Outro,
};

// Raised by the engine layer only.
class ErroBanco final : public Erro {
  public:
    explicit ErroBanco(const QString& mensagem, TipoErro tipo = TipoErro::Outro)
        : Erro(mensagem), m_tipo(tipo) {}
    ErroBanco(const QString& frase, const QString& detalhe, TipoErro tipo)
        : Erro(frase, detalhe), m_tipo(tipo) {}
    TipoErro tipo() const noexcept { return m_tipo; }
    // The same failure with a sentence added to its message (what an administrator can do about
    // it); the engine's text stays apart.
    ErroBanco comAcrescimo(const QString& texto) const {
        return ErroBanco(mensagem() + u' ' + texto, frase() + u' ' + texto, detalhe(), m_tipo);
    }

  private:
    ErroBanco(const QString& mensagem, const QString& frase, const QString& detalhe, TipoErro tipo)
        : Erro(mensagem, frase, detalhe), m_tipo(tipo) {}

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
