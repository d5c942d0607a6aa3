/*
 * Turns the scrambled DV column of Cad_Empresas into readable names for a list, and scrambles
 * names back. Reading reverses, cuts, lowers the codes and strips the filling; writing undoes
 * those steps in the opposite order, so the two must change together.
 */
#include "banco/empresas.h"

#include <algorithm>
#include <stdexcept>

#include "comum/entradas.h"
#include "comum/text.h"

namespace qvx {

QString InverteTexto(const QString& texto) {
    QString r = texto;
    std::reverse(r.begin(), r.end());
    return r;
}

std::optional<QString> DeslocaCaracteres(const QString& texto, int quantidade, Direcao direcao) {
    const int passo = direcao == Direcao::Eleva ? quantidade : -quantidade;
    QByteArray bytes;
    bytes.reserve(texto.size());
    for (QChar c : texto) {
        const auto codigo = codigoWindows1252(c);
        if (!codigo) return std::nullopt;
        // Checked as an int, before the narrowing to char, which would wrap 256 round to 0.
        const int novo = int(*codigo) + passo;
        if (novo < 0 || novo > 255) return std::nullopt;
        bytes.append(char(novo));
    }
    return decodificaWindows1252(bytes);
}

QString RetiraZerosDireita(const QString& texto) {
    qsizetype fim = texto.size();
    while (fim > 0 && texto[fim - 1] == u'0') --fim;
    return texto.left(fim);
}

QString DecodificaNomeEmpresa(const QString& dv) {
    const qsizetype n = dv.size() - 7;
    if (n < 0) return {};
    // Reversing first moves the seven unused characters to the end, where left(n) drops them:
    // "000000033ED" gives "DE33", then "AB00", and finally "AB".
    const auto s = DeslocaCaracteres(InverteTexto(dv).left(n), kDeslocamentoNome, Direcao::Abaixa);
    return s ? RetiraZerosDireita(*s) : QString();
}

QString embaralhaNomeEmpresa(const QString& nome, int largura, const QString& prefixo) {
    QString preenchido = nome;
    // A name longer than `largura` is kept whole, not cut.
    if (preenchido.size() < largura) preenchido.append(QString(largura - preenchido.size(), u'0'));
    const auto s = DeslocaCaracteres(preenchido, kDeslocamentoNome, Direcao::Eleva);
    if (!s) throw std::invalid_argument("company name outside Windows-1252 after the shift");
    // Exactly seven characters, cut or filled, because the decoder drops that many by count.
    return prefixo.left(7).leftJustified(7, u'0') + InverteTexto(*s);
}

std::optional<QStringList> CarregaEmpresas(Banco& banco) {
    auto cursor = banco.leTabela(QStringLiteral("Cad_Empresas"));
    QStringList entradas;
    while (cursor->proxima()) {
        const Valor dv = cursor->valor(QStringLiteral("DV"));
        const QString codigo = textoOuVazio(cursor->valor(QStringLiteral("CodEmpresa")));
        // A company with a Null DV still gets its entry.
        const QString nome = ehNulo(dv) ? QString() : DecodificaNomeEmpresa(textoDoValor(dv));
        entradas << codigo + QString::fromUtf16(kSeparadorEmpresa) + nome;
    }
    if (entradas.isEmpty()) return std::nullopt;
    return entradas;
}

}  // namespace qvx
