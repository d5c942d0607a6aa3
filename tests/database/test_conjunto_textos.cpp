/*
 * Feeds the same number strings to ConjuntoTextos and a std::set, then checks that the distinct
 * counts agree and that lookups find inserted texts and miss absent ones.
 */
#include <set>
#include <string>

#include "apoio.h"
#include "database/conjunto_textos.h"

namespace qvx {
namespace {

TEST(ConjuntoTextos, AgreesWithAStandardSetAcrossGrowthAndBlocks) {
    ConjuntoTextos conjunto;
    std::set<std::string> referencia;
    // Enough entries to grow the table many times and fill several blocks, one of them oversized.
    for (long long i = 0; i < 300000; ++i) {
        // 7919 and 200000 share no factor, so the first 200000 rounds give each value once and the
        // last 100000 are duplicates; the product passes 2^31, hence the long long.
        const std::string s = std::to_string(i * 7919 % 200000);
        conjunto.insere(s);
        referencia.insert(s);
    }
    const std::string grande(3 * 1024 * 1024, 'x');
    conjunto.insere(grande);
    conjunto.insere("depois do grande");
    conjunto.insere("");
    EXPECT_EQ(conjunto.tamanho(), referencia.size() + 3);
    for (int i = 0; i < 200000; i += 997) EXPECT_TRUE(conjunto.contem(std::to_string(i))) << i;
    EXPECT_TRUE(conjunto.contem(grande));
    EXPECT_TRUE(conjunto.contem("depois do grande"));
    EXPECT_TRUE(conjunto.contem(""));
    EXPECT_FALSE(conjunto.contem("200000"));
    // A prefix of the stored long text: matching leading bytes alone would wrongly find it.
    EXPECT_FALSE(conjunto.contem(std::string(300, 'x')));
}

}  // namespace
}  // namespace qvx
