/*
 * Open-addressing hash set whose slots hold 32-bit references into append-only blocks of text.
 * Lookup and insertion share one linear probe, which needs a power-of-two table with at least one
 * empty slot; insertion keeps that by growing before it probes. Growing moves only the slots, so
 * stored texts and their references stay valid.
 */
#include "database/conjunto_textos.h"

#include <cstring>
#include <functional>
#include <stdexcept>

namespace qvx {

namespace {

// An entry is its length (one byte, or 0xFF and four bytes) followed by its bytes. An entry never
// straddles two blocks; one larger than a block gets a block of its own.
constexpr unsigned kBitsBloco = 20;
constexpr std::size_t kTamanhoBloco = std::size_t(1) << kBitsBloco;
// Block number and offset share 32 bits: 20 for the offset leave 12, so 4096 blocks.
constexpr std::size_t kMaximoBlocos = std::size_t(1) << (32 - kBitsBloco);

std::uint32_t hashDe(std::string_view s) {
    const std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

std::size_t cabecalho(std::size_t n) { return n < 0xFF ? 1 : 5; }

}  // namespace

std::string_view ConjuntoTextos::texto(std::uint32_t ref) const {
    // Reference 0x00100006 is place 0x00100005: block 1, offset 5.
    const std::uint32_t lugar = ref - 1;
    const char* p = m_blocos[lugar >> kBitsBloco].get() + (lugar & (kTamanhoBloco - 1));
    std::uint32_t n = static_cast<unsigned char>(*p++);
    if (n == 0xFF) {
        std::memcpy(&n, p, sizeof n);
        p += sizeof n;
    }
    return {p, n};
}

std::uint32_t ConjuntoTextos::guarda(std::string_view s) {
    const std::size_t precisa = cabecalho(s.size()) + s.size();
    if (m_blocos.empty() || m_usadoNoBloco + precisa > kTamanhoBloco) {
        if (m_blocos.size() >= kMaximoBlocos) throw std::length_error("ConjuntoTextos: too much data");
        // An oversized entry starts at offset 0 of its own block, so its place still fits the 20
        // bits.
        m_blocos.push_back(std::make_unique<char[]>(std::max(kTamanhoBloco, precisa)));
        m_usadoNoBloco = 0;
    }
    char* p = m_blocos.back().get() + m_usadoNoBloco;
    const std::uint32_t lugar =
        static_cast<std::uint32_t>(((m_blocos.size() - 1) << kBitsBloco) | m_usadoNoBloco);
    if (s.size() < 0xFF) {
        *p++ = static_cast<char>(s.size());
    } else {
        *p++ = static_cast<char>(0xFF);
        const auto n = static_cast<std::uint32_t>(s.size());
        std::memcpy(p, &n, sizeof n);
        p += sizeof n;
    }
    std::memcpy(p, s.data(), s.size());
    // A block holding one oversized entry is full.
    m_usadoNoBloco = precisa > kTamanhoBloco ? kTamanhoBloco : m_usadoNoBloco + precisa;
    return lugar + 1;
}

std::size_t ConjuntoTextos::posicao(std::string_view s, std::uint32_t h) const {
    const std::size_t mascara = m_slots.size() - 1;
    std::size_t i = h & mascara;
    // Ends at the matching slot or at the first empty one, where insere puts a new text.
    while (m_slots[i].ref != 0 && (m_slots[i].hash != h || texto(m_slots[i].ref) != s))
        i = (i + 1) & mascara;
    return i;
}

bool ConjuntoTextos::contem(std::string_view s) const {
    if (m_slots.empty()) return false;
    return m_slots[posicao(s, hashDe(s))].ref != 0;
}

void ConjuntoTextos::reserva(std::size_t n) {
    // For n = 1000, 4000 exceeds 1024 * 3, so the table doubles to 2048.
    std::size_t slots = m_slots.empty() ? 1024 : m_slots.size();
    while (n * 4 > slots * 3) slots *= 2;
    if (slots > m_slots.size()) redistribui(slots);
}

void ConjuntoTextos::cresce() { redistribui(m_slots.empty() ? 1024 : m_slots.size() * 2); }

void ConjuntoTextos::redistribui(std::size_t slots) {
    std::vector<Slot> antigos = std::move(m_slots);
    m_slots.assign(slots, Slot{});
    const std::size_t mascara = m_slots.size() - 1;
    // The entries are already distinct, so the stored hash alone places each one, without reading
    // its text.
    for (const Slot& slot : antigos) {
        if (slot.ref == 0) continue;
        std::size_t i = slot.hash & mascara;
        while (m_slots[i].ref != 0) i = (i + 1) & mascara;
        m_slots[i] = slot;
    }
}

void ConjuntoTextos::insere(std::string_view s) {
    // Grows past three quarters full, even for a duplicate: 1024 slots take 768 entries, and the
    // next call doubles them. An empty table also gets its first slots here.
    if ((m_quantos + 1) * 4 > m_slots.size() * 3) cresce();
    const std::uint32_t h = hashDe(s);
    const std::size_t i = posicao(s, h);
    if (m_slots[i].ref != 0) return;
    m_slots[i] = Slot{guarda(s), h};
    ++m_quantos;
}

}  // namespace qvx
