#include "database/conjunto_textos.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace qvx {

namespace {
std::uint64_t hashDe(std::string_view s) { return std::hash<std::string_view>{}(s); }
}  // namespace

std::string_view ConjuntoTextos::texto(std::uint32_t ref) const {
    std::uint32_t n;
    std::memcpy(&n, m_dados.data() + (ref - 1), sizeof n);
    return {m_dados.data() + (ref - 1) + sizeof n, n};
}

std::size_t ConjuntoTextos::posicao(std::string_view s, std::uint64_t h) const {
    const std::size_t mascara = m_slots.size() - 1;
    std::size_t i = h & mascara;
    while (m_slots[i] != 0 && texto(m_slots[i]) != s) i = (i + 1) & mascara;
    return i;
}

bool ConjuntoTextos::contem(std::string_view s) const {
    if (m_slots.empty()) return false;
    return m_slots[posicao(s, hashDe(s))] != 0;
}

void ConjuntoTextos::cresce() {
    std::vector<std::uint32_t> antigos = std::move(m_slots);
    m_slots.assign(antigos.empty() ? 1024 : antigos.size() * 2, 0);
    for (std::uint32_t ref : antigos) {
        if (ref == 0) continue;
        const auto s = texto(ref);
        m_slots[posicao(s, hashDe(s))] = ref;
    }
}

void ConjuntoTextos::insere(std::string_view s) {
    if ((m_quantos + 1) * 4 > m_slots.size() * 3) cresce();
    const std::size_t i = posicao(s, hashDe(s));
    if (m_slots[i] != 0) return;
    const std::size_t ref = m_dados.size() + 1;
    if (ref + sizeof(std::uint32_t) + s.size() > UINT32_MAX)
        throw std::length_error("ConjuntoTextos: too much data");
    const auto n = static_cast<std::uint32_t>(s.size());
    m_dados.append(reinterpret_cast<const char*>(&n), sizeof n);
    m_dados.append(s);
    m_slots[i] = static_cast<std::uint32_t>(ref);
    ++m_quantos;
}

}  // namespace qvx
