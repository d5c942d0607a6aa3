/*
 * Rewrites a query for one database by cutting it into pieces once and joining them again with
 * names and marks replaced. Traducao's constructor does the cutting, nomes lists the words to look
 * up in a catalog, and monta rebuilds the text through two callbacks. NomesDoCatalogo must be
 * filled through poe before escrito can answer for a word; its empty answer is what monta takes as
 * "keep the word". sqlInsercao stands apart and builds a statement from names already quoted.
 */
#include "banco/traducao.h"

#include <QSet>

#include "banco/mensagens.h"

namespace qvx {

namespace {

// Where the piece that begins at `i` ends: a quoted text (its quote doubled inside it) after its
// closing quote, a comment at its line's end, a word after its last letter, digit, '_' or '$', and
// anything else before the next of those.
qsizetype fimDoQuotado(const QString& sql, qsizetype i) {
    const QChar aspa = sql[i];
    qsizetype j = i + 1;
    while (j < sql.size()) {
        if (sql[j] != aspa) {
            ++j;
        } else if (j + 1 < sql.size() && sql[j + 1] == aspa) {
            // A doubled quote is part of the text, so both characters are skipped: 'd''água' ends
            // at its last quote, not at the inner pair.
            j += 2;
        } else {
            return j + 1;
        }
    }
    // An unclosed quote gives a position one past the end. The constructor copes with it: mid
    // stops at the string's end, and so does its loop.
    return j + 1;
}

qsizetype fimDaPalavra(const QString& sql, qsizetype i) {
    qsizetype j = i + 1;
    while (j < sql.size() && (sql[j].isLetterOrNumber() || sql[j] == u'_' || sql[j] == u'$')) ++j;
    return j;
}

// Must include whatever the constructor treats specially, or fimDoResto would swallow it: without
// `?` here, the mark in "= ?" would stay literal text. A lone '-' merely starts another literal.
bool comecaPedaco(QChar c) {
    return c.isLetter() || c == u'_' || c == u'\'' || c == u'"' || c == u'`' || c == u'?' ||
           c == u'-';
}

qsizetype fimDoResto(const QString& sql, qsizetype i) {
    qsizetype j = i + 1;
    while (j < sql.size() && !comecaPedaco(sql[j])) ++j;
    return j;
}

}  // namespace

// Each branch moves `i` forward by at least one character, which is what ends the loop. Quotes are
// tested first, so a `?` inside '...' is never counted as a mark.
Traducao::Traducao(const QString& sql) : m_sql(sql) {
    for (qsizetype i = 0; i < sql.size();) {
        const QChar c = sql[i];
        qsizetype j = 0;
        Tipo tipo = Tipo::Literal;
        if (c == u'\'' || c == u'"' || c == u'`') {
            j = fimDoQuotado(sql, i);
        } else if (c == u'-' && i + 1 < sql.size() && sql[i + 1] == u'-') {
            j = sql.indexOf(u'\n', i);
            if (j < 0) j = sql.size();
        } else if (c == u'?') {
            // monta does not read this text; it numbers the marks itself and asks its callback.
            m_pedacos.push_back({Tipo::Marca, QStringLiteral("$%1").arg(++m_marcas)});
            ++i;
            continue;
        } else if (c.isLetter() || c == u'_') {
            j = fimDaPalavra(sql, i);
            tipo = Tipo::Nome;
        } else {
            j = fimDoResto(sql, i);
        }
        m_pedacos.push_back({tipo, sql.mid(i, j - i)});
        i = j;
    }
}

// Words keep the order of their first appearance: "SELECT Id, id FROM T" gives select, id, from,
// t.
QStringList Traducao::nomes() const {
    QStringList nomes;
    QSet<QString> vistos;
    for (const Pedaco& p : m_pedacos)
        if (p.tipo == Tipo::Nome && !vistos.contains(p.texto.toLower())) {
            vistos.insert(p.texto.toLower());
            nomes << p.texto.toLower();
        }
    return nomes;
}

QString Traducao::monta(const std::function<QString(const QString&)>& nome,
                        const std::function<QString(int)>& marca) const {
    QString sql;
    int n = 0;
    for (const Pedaco& p : m_pedacos) {
        switch (p.tipo) {
            case Tipo::Literal:
                sql += p.texto;
                break;
            case Tipo::Marca:
                sql += marca(++n);
                break;
            case Tipo::Nome: {
                const QString escrito = nome(p.texto);
                // Keywords pass through here too, and stay as written when the callback knows
                // nothing of them.
                sql += escrito.isEmpty() ? p.texto : escrito;
                break;
            }
        }
    }
    return sql;
}

// Names "T", "a" and "b" with `$n` marks give INSERT INTO T (a,b) VALUES ($1,$2).
QString sqlInsercao(const QString& tabela, const QStringList& colunas,
                    const std::function<QString(int)>& marca) {
    QStringList marcas;
    for (int i = 1; i <= colunas.size(); ++i) marcas << marca(i);
    return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
        .arg(tabela, colunas.join(u','), marcas.join(u','));
}

// The same spelling may come again, as it does for each column of a table; only a different
// spelling under the same lower-case key throws.
void NomesDoCatalogo::poe(const QString& tabela, const QString& coluna) {
    const QString chaveTabela = tabela.toLower();
    if (const auto t = m_tabelas.constFind(chaveTabela); t != m_tabelas.cend() && *t != tabela)
        throw erroNomeAmbiguo(*t, tabela);
    m_tabelas.insert(chaveTabela, tabela);
    if (coluna.isEmpty()) return;
    const QString chave = coluna.toLower();
    if (const auto c = m_colunas.constFind(chave); c != m_colunas.cend() && *c != coluna)
        throw erroNomeAmbiguo(*c, coluna, m_tabelaDaColuna.value(chave));
    m_colunas.insert(chave, coluna);
    m_tabelaDaColuna.insert(chave, tabela);
}

// Tables are looked up first, so a word that is both a table and a column gets the table's
// spelling.
QString NomesDoCatalogo::escrito(const QString& palavra,
                                 const std::function<QString(const QString&)>& aspas) const {
    const QString chave = palavra.toLower();
    if (const auto t = m_tabelas.constFind(chave); t != m_tabelas.cend()) return aspas(*t);
    if (const auto c = m_colunas.constFind(chave); c != m_colunas.cend()) return aspas(*c);
    return {};
}

}  // namespace qvx
