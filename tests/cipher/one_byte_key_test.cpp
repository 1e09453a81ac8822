// A key of one byte under the Feistel-family names. The in-place development
// of the Feistel key refuses a one-byte block and leaves it as it was; the
// engines go on with the key byte itself, as every installation does, so
// such ciphers are written and read alike everywhere.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"
#include "oneway.h"

using namespace ciphertest;

namespace {

// The second key block of each name, made from the key as the block engine's
// key table says (rounds, paths, lanes of the allocating developments).
struct Row {
    const char* name;
    std::function<unsigned char*(int, const unsigned char*, int)> second_block;
};

const Row rows[] = {
    {"Zozud_4", [](int n, const unsigned char* k, int M) { return develop_b_malloc(n, k, 4, M); }},
    {"Zozud_5", [](int n, const unsigned char* k, int M) { return develop_b_malloc(n, k, 4, M); }},
    {"Zozud_x2", [](int n, const unsigned char* k, int M) { return develop_x_malloc(n, k, 4, 2, M); }},
    {"Zrvbe_y1", [](int n, const unsigned char* k, int M) { return develop_x_malloc(n, k, 4, 5, M); }},
    {"Zozud_o2", [](int n, const unsigned char* k, int M) { return develop_o_malloc(n, k, 3, 2, M, 0); }},
    {"Akwcc_i9", [](int n, const unsigned char* k, int M) { return develop_o_malloc(n, k, 3, 5, M, 2); }},
    {"Zozud_l", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 3, M); }},
    {"Zozud_ls", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 3, M); }},
    {"Zozud_l3", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 3, M); }},
    {"Zozud_lc", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 3, M); }},
    {"Zozud_ld", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 4, M); }},
    {"Zozud_lb", [](int n, const unsigned char* k, int M) { return develop_l_malloc(n, k, 2, M); }},
};

class OneByteKey : public CipherTest {
protected:
    ShownUi ui;  // the developments tell of their refusal
};

TEST_F(OneByteKey, EveryFeistelNameWritesAndReadsTheBytesOfItsSteps) {
    const unsigned char key[1] = {0xa7};
    const std::string plain = pattern(2500, 9);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto p = params_for(row.name);
        const std::string dir = qvtest::fresh_dir("onebyte");
        qvtest::write_file(dir + "/f", plain);
        ASSERT_TRUE(encipher_file(dir + "/f", key, 1, p.w, p.v, p.M, 1, row.name, false));
        const std::string cipher_path = dir + "/f" + qv_cipher::find_algorithm(row.name)->marker;
        const std::string cipher = qvtest::read_file(cipher_path);

        // Undo the steps by hand: the Feistel key is the key byte unchanged,
        // the data block is the second key block, the blocks are chained.
        const std::size_t B = 2 * static_cast<std::size_t>(p.M);
        ASSERT_EQ(0u, cipher.size() % B);
        unsigned char* r = row.second_block(1, key, p.M);
        ASSERT_NE(nullptr, r);
        std::string padded(cipher.size(), '\0');
        const int number = qv_cipher::find_algorithm(row.name)->number;
        for (std::size_t b = 0; b * B < cipher.size(); ++b) {
            auto* out = reinterpret_cast<unsigned char*>(&padded[b * B]);
            ASSERT_TRUE(dofeistel(static_cast<int>(B), 1, reinterpret_cast<const unsigned char*>(&cipher[b * B]), out,
                                  key, -p.w, p.v, p.M, r, number));
            if (b > 0)
                for (std::size_t i = 0; i < B; ++i) out[i] ^= static_cast<unsigned char>(cipher[(b - 1) * B + i]);
        }
        std::free(r);
        EXPECT_EQ("si3:2500 ", padded.substr(0, 9));
        EXPECT_TRUE(padded.substr(padded.size() - plain.size()) == plain) << "the text's key steps do not read it";

        // And the engine reads it back.
        ASSERT_TRUE(decipher_file(0, cipher_path, dir + "/back", key, 1, p.w, p.v, p.M, 1, row.name, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/back") == plain);
    }
}

}  // namespace
