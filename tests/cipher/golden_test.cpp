// Pinned cipher files: one small cipher per algorithm name, checked in. The
// engines must still read them, and with the same IV and padding bytes must
// still write them byte for byte. Run with QV_WRITE_CIPHER_GOLDEN=1 once to
// make them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "hex_util.h"
#include "file_ciphers.h"
#include "oneway.h"

using namespace ciphertest;
using hashtest::hex;

namespace {

std::string golden_dir() { return std::string(QV_TEST_DATA_DIR) + "/data/golden"; }

std::string golden_plain() {
    std::string s;
    for (int i = 0; i < 12; ++i) s += "A line of the pinned plaintext, number " + std::to_string(i) + ".\n";
    return s + pattern(133, 21);
}

class Golden : public CipherTest {};

TEST_F(Golden, EnginesWriteAndReadThePinnedFiles) {
    const bool write = std::getenv("QV_WRITE_CIPHER_GOLDEN") != nullptr;
    const std::string plain = golden_plain();
    if (write) qvtest::write_file(golden_dir() + "/plain.txt", plain);
    ASSERT_EQ(plain, qvtest::read_file(golden_dir() + "/plain.txt"));
    for (const char* n : all_names) {
        SCOPED_TRACE(n);
        const auto p = params_for(n);
        const std::string marker = qv_cipher::find_algorithm(n)->marker;
        const std::string dir = qvtest::fresh_dir("golden");
        qvtest::write_file(dir + "/plain.txt", plain);
        install_source(3);
        ASSERT_TRUE(encipher_file(dir + "/plain.txt", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string made = qvtest::read_file(dir + "/plain.txt" + marker);
        const std::string pinned_path = golden_dir() + "/plain.txt" + marker;
        if (write) qvtest::write_file(pinned_path, made);
        const std::string pinned = qvtest::read_file(pinned_path);
        EXPECT_TRUE(made == pinned) << "the engine no longer writes the pinned bytes";
        ASSERT_TRUE(decipher_file(0, pinned_path, dir + "/back", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/back") == plain);
    }
}

// The "aes" cipher is AES-256-CBC of the padded stream under the key and IV
// the engine derives: the openssl command line reads it.
TEST_F(Golden, AesDeciphersWithOpenssl) {
    if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    const std::string dir = qvtest::fresh_dir("openssl");
    const std::string plain = pattern(100000, 6);
    qvtest::write_file(dir + "/p", plain);
    ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, 0, 1, 16, 1, "aes", false));
    unsigned char* r = develop_o_malloc(test_keylen, test_key, 3, 5, 48, 2);
    ASSERT_NE(nullptr, r);
    const std::string iv = hex(r, 16), key = hex(r + 16, 32);
    std::free(r);
    const std::string cmd = "openssl enc -d -aes-256-cbc -nopad -K " + key + " -iv " + iv + " -in " + dir +
                            "/p_ae -out " + dir + "/o";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    const std::string padded = qvtest::read_file(dir + "/o");
    ASSERT_EQ(0u, padded.size() % 16);
    EXPECT_EQ("si3:100000 ", padded.substr(0, 11));
    const std::size_t pad = padded.size() - plain.size();
    EXPECT_GE(pad, 50u);
    EXPECT_LT(pad, 66u);
    EXPECT_TRUE(padded.substr(pad) == plain);
}

// Files of several megabytes go through in chunks, read, ciphered and
// written side by side: the bytes are still one AES-256-CBC chain over the
// whole padded stream, whatever the chunk and buffer boundaries.
TEST_F(Golden, LongAesFilesAreOneChainForOpenssl) {
    if (std::system("openssl version > /dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl";
    unsigned char* r = develop_o_malloc(test_keylen, test_key, 3, 5, 48, 2);
    ASSERT_NE(nullptr, r);
    const std::string iv = hex(r, 16), key = hex(r + 16, 32);
    std::free(r);
    // One chunk less a block, exactly five chunks of padded stream, and more
    // chunks than the pipeline has buffers with a ragged end.
    for (const std::size_t size : {(std::size_t(1) << 20) - 16 - 58, (std::size_t(5) << 20) - 64,
                                   (std::size_t(9) << 20) + 1234}) {
        SCOPED_TRACE(size);
        const std::string dir = qvtest::fresh_dir("openssl_long");
        const std::string plain = pattern(size, 11);
        qvtest::write_file(dir + "/p", plain);
        ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, 0, 1, 16, 1, "aes", false));
        const std::string cmd = "openssl enc -d -aes-256-cbc -nopad -K " + key + " -iv " + iv + " -in " + dir +
                                "/p_ae -out " + dir + "/o";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        const std::string padded = qvtest::read_file(dir + "/o");
        const std::string header = "si3:" + std::to_string(size) + " ";
        EXPECT_EQ(header, padded.substr(0, header.size()));
        ASSERT_GE(padded.size(), plain.size() + 50);
        EXPECT_TRUE(padded.substr(padded.size() - plain.size()) == plain);
        ASSERT_TRUE(decipher_file(0, dir + "/p_ae", dir + "/back", test_key, test_keylen, 0, 1, 16, 1, "aes", false));
        EXPECT_TRUE(qvtest::read_file(dir + "/back") == plain);
    }
}

}  // namespace
