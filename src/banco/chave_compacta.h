#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace qvx {

// Codes and PIS numbers are short strings of digits. Such a text fits one 64-bit number that orders
// as its bytes do: the digits left-aligned to kDigitosCompactos places, times 32, plus the length
// ("10" < "9", "1" < "10"). Sorting and comparing these numbers costs a fraction of comparing the
// bytes, and two texts get the same number exactly when their bytes are equal.
inline constexpr std::size_t kDigitosCompactos = 17;

constexpr std::optional<std::uint64_t> chaveCompacta(std::string_view texto) {
    if (texto.size() > kDigitosCompactos) return std::nullopt;
    std::uint64_t v = 0;
    for (const char ch : texto) {
        if (ch < '0' || ch > '9') return std::nullopt;
        v = v * 10 + std::uint64_t(ch - '0');
    }
    for (std::size_t k = texto.size(); k < kDigitosCompactos; ++k) v *= 10;
    return v * 32 + texto.size();
}

static_assert(*chaveCompacta("10") < *chaveCompacta("9"));
static_assert(*chaveCompacta("1") < *chaveCompacta("10"));
static_assert(*chaveCompacta("") < *chaveCompacta("0"));
static_assert(*chaveCompacta("0") < *chaveCompacta("00"));
static_assert(*chaveCompacta("99999999999999999") < UINT64_MAX);
static_assert(!chaveCompacta("1a") && !chaveCompacta("123456789012345678"));

}  // namespace qvx
