#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>
#include <span>
#include <vector>

#include "banco/mensagens.h"

namespace qvx {

// The one of `itens` whose name (`nomeDe`) is `nome` without regard to letter case; none when no
// name is. Two names differing only in case are refused as ambiguous (ErroBanco): either could be
// meant. `tabela`: the table whose columns `itens` are; empty when they are tables.
template <typename T, typename NomeDe>
const T* chamado(std::span<const T> itens, const QString& nome, NomeDe nomeDe,
                 const QString& tabela = {}) {
    const T* achado = nullptr;
    for (const T& item : itens) {
        if (nomeDe(item).compare(nome, Qt::CaseInsensitive) != 0) continue;
        if (achado && nomeDe(*achado) != nomeDe(item))
            throw erroNomeAmbiguo(nomeDe(*achado), nomeDe(item), tabela);
        achado = &item;
    }
    return achado;
}

// The program's queries are written as for any engine: unquoted names in the spelling of the
// installation's tables, and `?` marks. A driver rewrites each for its database: every name that is
// a table or one of its columns as the catalog spells it, quoted the database's way (the tables may
// have been created quoted, in mixed case, or unquoted, folded by the database), and every mark as
// the database writes it. Literals and quoted names stay as written.
class Traducao final {
  public:
    explicit Traducao(const QString& sql);
    // The query's unquoted words (tables, columns and keywords alike), each once, in lower case.
    QStringList nomes() const;
    // The query with each unquoted word replaced by what `nome` gives for it (kept where that is
    // empty) and the n-th mark (from 1) by what `marca` gives.
    QString monta(const std::function<QString(const QString&)>& nome,
                  const std::function<QString(int)>& marca) const;

  private:
    enum class Tipo { Literal, Nome, Marca };
    struct Pedaco {
        Tipo tipo;
        QString texto;
    };
    QString m_sql;
    std::vector<Pedaco> m_pedacos;
    int m_marcas = 0;
};

// The statement that stores a row, as the server drivers write it: `tabela` and `colunas` as the
// database spells and quotes them, the n-th value's mark (from 1) as `marca` gives it.
QString sqlInsercao(const QString& tabela, const QStringList& colunas,
                    const std::function<QString(int)>& marca);

// The tables a query names and their columns, as a catalog spells them, found by a word of the
// query without regard to letter case. Two spellings of one table or one column differing only in
// case are refused as ambiguous (ErroBanco), the same way the import refuses them: either could be
// meant. A column may be spelled the same in several tables.
class NomesDoCatalogo final {
  public:
    // A table and one of its columns (none: empty).
    void poe(const QString& tabela, const QString& coluna);
    // The catalog's spelling of `palavra`, quoted by `aspas`; empty when it names nothing.
    QString escrito(const QString& palavra,
                    const std::function<QString(const QString&)>& aspas) const;

  private:
    QHash<QString, QString> m_tabelas, m_colunas, m_tabelaDaColuna;
};

}  // namespace qvx
