// The worker pool changes nothing in the bytes: every use_MC value writes and
// reads the same files, and the worker and single-thread engines read each
// other's files.
#include <gtest/gtest.h>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"

using namespace ciphertest;

namespace {

class Threads : public CipherTest {};

// One row per engine: under ThreadSanitizer each takes many seconds, and as
// rows the program's shards share them out.
class ThreadsEveryUseMc : public CipherTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(ThreadsEveryUseMc, SameCipherForEveryUseMc) {
    const char* const n = GetParam();
    std::size_t size = 200003;
#ifdef QV_SANITIZED
    // Zozud_ld's workers run inside each block's hash, the same work again for
    // every block of the one chunk: its 417 blocks took ThreadSanitizer over a
    // minute and a half, and 42 hand the workers the same.
    if (std::string(n) == "Zozud_ld") size = 20003;
#endif
    const std::string plain = pattern(size, 8);
    qv_cipher::engine_params p;
    if (!qv_cipher::container_params(n, p)) {
        ASSERT_TRUE(qv_cipher::password_cipher_params(n, p));
    }
    std::string reference;
    for (int mc : {0, 5, 10}) {
        SCOPED_TRACE(mc);
        UseMc setting(mc);
        install_source(11);  // the same IV and padding every time
        const std::string dir = qvtest::fresh_dir("mc");
        qvtest::write_file(dir + "/f", plain);
        ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        const std::string bytes = qvtest::read_file(cipher);
        if (reference.empty()) reference = bytes;
        EXPECT_TRUE(bytes == reference);
        ASSERT_TRUE(decipher_file(0, cipher, dir + "/o", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/o") == plain);
    }
}

INSTANTIATE_TEST_SUITE_P(Engines, ThreadsEveryUseMc,
                         ::testing::Values("F_cnt_1c", "F_cnt_1d", "D_jeu_8d", "flight", "flightx", "chimera",
                                           "Zozud_ld"),
                         [](const auto& info) { return std::string(info.param); });

// Files of the single-thread engine decipher with the worker engine and the
// other way round, with the lengths around the four-block groups.
TEST_F(Threads, WorkerAndSingleThreadEnginesAgree) {
    for (const char* n : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d", "flight", "flightx"}) {
        SCOPED_TRACE(n);
        for (std::size_t blocks : {0u, 1u, 4u, 5u, 8u, 9u}) {
            for (std::size_t extra : {0u, 3u}) {
                const std::string plain = pattern(480 * blocks + extra, 1);
                const std::string dir = qvtest::fresh_dir("agree");
                qvtest::write_file(dir + "/f", plain);
                {
                    UseMc single(0);
                    ASSERT_TRUE(encipher_stream_file(dir + "/f", test_key, test_keylen, 3, 480, 2, n, false));
                }
                const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
                ASSERT_TRUE(decipher_cnt_file(0, cipher, dir + "/a", test_key, test_keylen, 3, 480, 2, n, false));
                EXPECT_TRUE(qvtest::read_file(dir + "/a") == plain);
                {
                    UseMc many(10);
                    ASSERT_TRUE(encipher_cnt_file(dir + "/f", test_key, test_keylen, 3, 480, 2, n, false));
                }
                ::remove((dir + "/f").c_str());
                ASSERT_TRUE(decipher_stream_file(0, cipher, test_key, test_keylen, 3, 480, 2, n, false));
                EXPECT_TRUE(qvtest::read_file(dir + "/f") == plain);
            }
        }
    }
}

}  // namespace
