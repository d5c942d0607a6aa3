#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvx {

// A set of byte strings packed into one buffer: a million codes of a dozen bytes take about
// 30 MB here, against well over 60 MB in a std::unordered_set<std::string>. Used to search a
// column that has no index without reading the table once per search.
class ConjuntoTextos final {
public:
    bool contem(std::string_view s) const;
    void insere(std::string_view s);
    std::size_t tamanho() const { return m_quantos; }

private:
    std::size_t posicao(std::string_view s, std::uint64_t h) const;
    std::string_view texto(std::uint32_t ref) const;
    void cresce();

    std::vector<std::uint32_t> m_slots;  // 0 = empty, else offset + 1 into m_dados
    std::string m_dados;                 // each entry: 4-byte length, then its bytes
    std::size_t m_quantos = 0;
};

}  // namespace qvx
