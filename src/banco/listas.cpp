/*
 * Loads the two option lists of one company, from Cad_Parametros and Cad_Escalas.
 * CarregaParametrosEscalas takes the company code out of the chosen entry and passes it to
 * carregaLista once per table; that joins code and description into one text per row and sorts the
 * result with ordenaComoLista.
 */
#include "banco/listas.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

#include "banco/empresas.h"
#include "comum/entradas.h"

namespace qvx {

namespace {

ListaOpcoes carregaLista(Banco& banco, const QString& tabela, const QString& codigoEmpresa) {
    // The table name is one of two constants of this file; the company code is bound.
    auto cursor =
        banco.consulta(QStringLiteral("SELECT * FROM %1 WHERE CodEmpresa = ?").arg(tabela),
                       {Valor(codigoEmpresa)});
    ListaOpcoes lista;
    while (cursor->proxima()) {
        lista.entradas << textoOuVazio(cursor->valor(QStringLiteral("Codigo"))) +
                              QString::fromUtf16(kSeparadorLista) +
                              textoOuVazio(cursor->valor(QStringLiteral("Descricao")));
    }
    // A company without rows gets the notice as its only entry, so the list is never empty and
    // index 0 below exists.
    if (lista.entradas.isEmpty()) {
        lista.entradas << QString::fromUtf8(kEntradaSemCadastro);
    } else {
        // Added before the sort, so the collator decides its place among the rows.
        lista.entradas << QString::fromUtf16(kEntradaEmBranco);
        ordenaComoLista(lista.entradas);
    }
    lista.selecionada = 0;
    return lista;
}

}  // namespace

void ordenaComoLista(QStringList& entradas) {
    QCollator collator(QLocale(QLocale::Portuguese, QLocale::Brazil));
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // Digits compare one by one: "10" comes before "9".
    collator.setNumericMode(false);
    collator.setIgnorePunctuation(false);
    std::stable_sort(entradas.begin(), entradas.end(), [&](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}

ParametrosEscalas CarregaParametrosEscalas(Banco& banco, const QString& entradaEmpresa) {
    const QString codigo = codigoDoItem(entradaEmpresa);
    return {carregaLista(banco, QStringLiteral("Cad_Parametros"), codigo),
            carregaLista(banco, QStringLiteral("Cad_Escalas"), codigo)};
}

}  // namespace qvx
