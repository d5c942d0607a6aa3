/*
 * Prepares values for the database: numbers as text a server reads back, and QStrings as UTF-8
 * views. Utf8 sizes its one byte buffer for the whole batch before encoding, because the views
 * handed out point into it and a reallocation would leave them dangling.
 */
#include "banco/conversao.h"

#include <QByteArray>
#include <charconv>
#include <cmath>

#include "comum/numero.h"

namespace qvx {

bool poeNumero(std::string& destino, const Celula& c) {
    if (c.tipo == Celula::Tipo::Inteiro) {
        // The longest 64-bit integer, -9223372036854775808, takes 20 characters, so to_chars
        // cannot run out of room.
        char numero[24];
        const auto fim = std::to_chars(numero, numero + sizeof numero, c.inteiro).ptr;
        destino.append(numero, fim);
        return true;
    }
    if (c.tipo == Celula::Tipo::Real) {
        // QByteArray::number ignores the locale, so the decimal mark is a point; 0.1 is written
        // 0.10000000000000001.
        destino += QByteArray::number(c.real, 'g', 17).toStdString();
        return true;
    }
    return false;
}

std::optional<std::string> convertida(const Celula& c, Numerico numerico) {
    if (numerico == Numerico::Nao) return std::nullopt;
    if (c.tipo == Celula::Tipo::Real && numerico == Numerico::Inteiro) {
        // Under the default rounding mode 2.5 gives 2 and 3.5 gives 4. The bound keeps the cast
        // inside long long's range, and NaN fails the comparison too, so both go unconverted.
        const double inteiro = std::nearbyint(c.real);
        if (std::fabs(inteiro) < 9.0e18) return std::to_string(static_cast<long long>(inteiro));
        return std::nullopt;
    }
    if (c.tipo != Celula::Tipo::Texto || c.texto.find(',') == std::string_view::npos)
        return std::nullopt;
    const QString texto = QString::fromUtf8(c.texto.data(), qsizetype(c.texto.size()));
    std::optional<QString> lido;
    if (numerico == Numerico::Decimal)
        lido = comPontoDecimal(texto);
    else if (leNumeroRegional(texto))
        lido = escritoComDigitos(texto, 1);
    // A text the regional rules cannot read is left as it is, for the database to judge.
    if (!lido) return std::nullopt;
    return lido->toStdString();
}

std::string_view Utf8::poe(const QString& texto) {
    // The room was reserved beforehand, so no view taken earlier moves.
    const std::size_t antes = m_bytes.size();
    // One UTF-16 unit takes at most 3 bytes in UTF-8, and a surrogate pair 4 for its two. "ação"
    // gets room for 12, uses 6, and the rest is cut off below.
    m_bytes.resize(antes + std::size_t(texto.size()) * 3);
    char* fim = m_codificador.appendToBuffer(m_bytes.data() + antes, texto);
    m_bytes.resize(std::size_t(fim - m_bytes.data()));
    return {m_bytes.data() + antes, m_bytes.size() - antes};
}

std::span<const Celula> Utf8::celulas(std::span<const Valor> valores) {
    std::size_t maximo = 0;
    for (const Valor& v : valores)
        if (const auto* s = std::get_if<QString>(&v)) maximo += std::size_t(s->size()) * 3;
    m_bytes.clear();
    m_bytes.reserve(maximo);
    m_celulas.clear();
    for (const Valor& v : valores) {
        // A value of no type tested below keeps the default cell, so results stay in step with
        // their inputs.
        Celula c;
        if (const auto* s = std::get_if<QString>(&v)) {
            c = Celula::deTexto(poe(*s));
        } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
            c.tipo = Celula::Tipo::Inteiro;
            c.inteiro = *n;
        } else if (const auto* d = std::get_if<double>(&v)) {
            c.tipo = Celula::Tipo::Real;
            c.real = *d;
        }
        m_celulas.push_back(c);
    }
    return m_celulas;
}

// Shares m_bytes with celulas, so calling either one ends the views the other gave.
std::span<const std::string_view> Utf8::textos(std::span<const QString> textos) {
    std::size_t maximo = 0;
    for (const QString& s : textos) maximo += std::size_t(s.size()) * 3;
    m_bytes.clear();
    m_bytes.reserve(maximo);
    m_textos.clear();
    for (const QString& s : textos) m_textos.push_back(poe(s));
    return m_textos;
}

}  // namespace qvx
