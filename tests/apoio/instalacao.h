#pragma once

#include <QDir>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "apoio.h"
#include "fixture.h"
#include "importacao/importacao.h"

namespace qvx::teste {

// Keeps what the core tells the operator, as it was said.
class OperadorGravador final : public Operador {
  public:
    struct Aviso {
        QString texto, titulo;
    };
    void aviso(const QString& texto, const QString& titulo) override {
        avisos.push_back({texto, titulo});
    }
    void foco(Foco campo) override { focos.push_back(campo); }
    std::vector<Aviso> avisos;
    std::vector<Foco> focos;
};

// A fresh installation in a temporary folder: the program's folder with QVX.ini, and a database
// with companies 0001 (two parameter sets, two schedules) and 0002 (neither).
class Instalacao {
  public:
    explicit Instalacao(bool indices = true) {
        pasta = m_dir.path();
        banco = pasta + QStringLiteral("/QVX.mdb");
        construtor = std::make_unique<demo::Construtor>(banco, indices);
        construtor->empresa("0001", "Empresa Um");
        construtor->empresa("0002", "Empresa Dois");
        construtor->parametro("0001", "0001", "Geral");
        construtor->parametro("0001", "0002", "Noturno");
        construtor->escala("0001", "0001", "Comercial");
        construtor->escala("0001", "0002", "Turno");
        demo::escreveConfiguracao(pasta, pasta);
    }

    QString arquivo(const QByteArray& conteudo, const QString& nome = QStringLiteral("imp.txt")) {
        const QString caminho = pasta + u'/' + nome;
        gravaArquivo(caminho, conteudo);
        return caminho;
    }

    QString consulta(const QString& sql) const { return demo::consultaTexto(banco, sql); }
    int funcionarios() const { return consulta("SELECT count(*) FROM Cad_Funcionarios").toInt(); }

    PedidoImportacao pedido(const QString& caminho) const {
        return {caminho, DadosPadrao{"0001  -  Empresa Um", "0001 - Geral", "0002 - Turno", false,
                                     false, true}};
    }

    ResultadoImportacao importa(const QString& caminho, OperadorGravador& op,
                                OpcoesImportacao opcoes = {}) {
        return ImportaArquivo(pedido(caminho), pasta, QDate(2026, 12, 13), op, opcoes);
    }

    QString pasta, banco;
    std::unique_ptr<demo::Construtor> construtor;

  private:
    QTemporaryDir m_dir;
};

// Replaces the employee table by one of another shape, as another program may have created it:
// `tipos` gives the declared type (and clauses) of some columns, every other column is TEXT;
// `depois` runs next (indexes, triggers).
inline void recriaFuncionarios(demo::Construtor& c,
                               const std::vector<std::pair<QString, QString>>& tipos,
                               const QString& depois = {}) {
    QStringList colunas{QStringLiteral("Id INTEGER PRIMARY KEY")};
    for (const QString& nome : kColunasFuncionario) {
        QString tipo = QStringLiteral("TEXT");
        for (const auto& [coluna, declarado] : tipos)
            if (coluna == nome) tipo = declarado;
        colunas << nome + u' ' + tipo;
    }
    c.executa(QStringLiteral("DROP TABLE Cad_Funcionarios; CREATE TABLE Cad_Funcionarios (%1); %2")
                  .arg(colunas.join(QStringLiteral(", ")), depois));
}

inline QByteArray linhaValida(const QString& codigo, const QString& pis,
                              const QString& nome = "Fulano") {
    return linhaImportacao({{Matricula, codigo}, {Nome, nome}, {PIS, pis}});
}

}  // namespace qvx::teste
