#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace qvx {

// A set of byte strings packed into blocks: a million codes of a dozen bytes take about 25 MB here,
// against well over 60 MB in a std::unordered_set<std::string>. Used to search a column that has no
// index without reading the table once per search.
class ConjuntoTextos final {
public:
    bool contem(std::string_view s) const;
    void insere(std::string_view s);
    // Room for `n` entries without growing again.
    void reserva(std::size_t n);
    std::size_t tamanho() const { return m_quantos; }

private:
    // Each slot keeps the entry's hash beside its place, so probing and growing compare hashes
    // and touch the stored bytes only on a likely match.
    struct Slot {
        std::uint32_t ref = 0;  // 0 = empty, else the entry's place + 1
        std::uint32_t hash = 0;
    };

    std::size_t posicao(std::string_view s, std::uint32_t h) const;
    std::string_view texto(std::uint32_t ref) const;
    std::uint32_t guarda(std::string_view s);
    void cresce();
    void redistribui(std::size_t slots);

    std::vector<Slot> m_slots;
    std::vector<std::unique_ptr<char[]>> m_blocos;
    std::size_t m_usadoNoBloco = 0;
    std::size_t m_quantos = 0;
};

}  // namespace qvx
