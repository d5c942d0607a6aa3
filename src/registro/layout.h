#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace qvx {

// One field of the fixed-width import line. Positions are 1-based byte positions. The same table
// cuts every line and draws the layout picture of the window, so the two can never disagree.
struct CampoLayout {
    std::string_view nome;    // the field's name in the record
    std::string_view titulo;  // heading shown in the picture, "(*)" included (UTF-8)
    int inicio;               // first byte, 1-based
    int largura;              // bytes
    std::string_view tipo;    // kind shown in the picture (UTF-8)
    bool obrigatorio;
    std::string_view exemplo;  // example shown in the picture (UTF-8)

    constexpr int fim() const { return inicio + largura - 1; }
};

inline constexpr std::size_t kNumeroCampos = 16;
inline constexpr int kTamanhoLinha = 362;

enum Campo : std::size_t {
    Matricula,
    Nome,
    PIS,
    Setor,
    Cargo,
    Admissao,
    Telefone,
    RG,
    CPF,
    Endereco,
    Cidade,
    Bairro,
    CEP,
    Salario,
    CTPSNumero,
    CTPSSerie,
};

inline constexpr std::array<CampoLayout, kNumeroCampos> kLayout{{
    {"Matricula", "Matricula (*)", 1, 8, "Numérico", true, "00000001"},
    {"Nome", "Nome (*)", 9, 60, "Texto", true, "Maria Aparecida da Silva"},
    {"PIS", "PIS (*)", 69, 11, "Numérico", true, "12345678900"},
    {"Setor", "Setor", 80, 10, "Numérico", false, "0000000001"},
    {"Cargo", "Cargo", 90, 4, "Numérico", false, "0001"},
    {"Admissao", "Admissão", 94, 8, "Data", false, "01012013"},
    {"Telefone", "Telefone", 102, 11, "Numérico", false, "11999999999"},
    {"RG", "RG", 113, 10, "Numérico", false, "121231231"},
    {"CPF", "CPF", 123, 11, "Numérico", false, "12312312312"},
    {"Endereco", "Endereço", 134, 100, "Texto", false, "Rua das Palmeiras, 120"},
    {"Cidade", "Cidade", 234, 50, "Texto", false, "Campinas"},
    {"Bairro", "Bairro", 284, 50, "Texto", false, "Jardim Europa"},
    {"CEP", "CEP", 334, 9, "Texto", false, "12345-123"},
    {"Salario", "Salário", 343, 8, "Moeda", false, "1000,00"},
    {"CTPSNumero", "CTPS Número", 351, 7, "Texto", false, "1234567"},
    {"CTPSSerie", "CTPS Série", 358, 5, "Texto", false, "1234"},
}};

// The four filling rules printed under the table in the picture (UTF-8).
inline constexpr std::array<std::string_view, 4> kRegrasPreenchimento{{
    "Numérico - Preencher com zeros a esquerda",
    "Texto - Preencher com espaços em branco a direita",
    "Data - Preencher no formato DDMMAAAA",
    "(*) Campos obrigatórios",
}};

}  // namespace qvx

namespace qvx::detail {
constexpr bool layoutContiguo() {
    int proximo = 1;
    for (const auto& c : kLayout) {
        if (c.inicio != proximo || c.largura <= 0) return false;
        proximo = c.fim() + 1;
    }
    return proximo == kTamanhoLinha + 1;
}
static_assert(layoutContiguo(), "the import fields must be contiguous and fill 362 bytes");
}  // namespace qvx::detail
