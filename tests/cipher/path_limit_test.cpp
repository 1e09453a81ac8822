// Paths at the engines' length limit: a file whose path has 398 characters,
// the longest that every engine enciphers, must come back through every
// decipher road that takes its cipher, although the cipher's path is up to 3
// characters longer.
#include <gtest/gtest.h>

#include <cstdio>

#include "cipher_fixture.h"
#include "file_ciphers.h"
#include "files.h"
#include "test_env.h"

using namespace ciphertest;

namespace {

std::string long_path(const std::string& dir, std::size_t total, char fill) {
    std::string p = dir;
    while (total - p.size() > 201) {
        p += "/" + std::string(199, fill);
        qv::make_private_directory(p);
    }
    return p + "/" + std::string(total - p.size() - 1, fill);
}

class PathLimit : public CipherTest {};

TEST_F(PathLimit, TheLongestPathEnciphersAndComesBack) {
    const std::string dir = qvtest::fresh_dir("plim");
    const std::string X = long_path(dir, 398, 'a');
    const std::string folder = X.substr(0, X.rfind('/'));
    for (const char* name : all_names) {
        SCOPED_TRACE(name);
        const auto p = params_for(name);
        qvtest::write_file(X, "some plain text");
        ShownUi ui;
        ASSERT_TRUE(encipher_file(X, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
        std::string C;
        for (const std::string& e : dir_entries(folder))
            if (e.size() > X.size() - folder.size() - 1) C = folder + "/" + e;
        ASSERT_FALSE(C.empty());
        ASSERT_TRUE(std::remove(X.c_str()) == 0);
        EXPECT_TRUE(decipher_file(0, C, X, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
        EXPECT_EQ("some plain text", qvtest::read_file(X));
        ASSERT_TRUE(std::remove(X.c_str()) == 0);
        if (std::string(name) != "chimera") {   // which has no legacy road
            EXPECT_TRUE(legacy_decipher_file(C, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
            EXPECT_EQ("some plain text", qvtest::read_file(X));
        }
        std::remove(C.c_str());
        std::remove(X.c_str());
    }
}

// One character more is refused before anything is written: its cipher's
// path would be longer than a decipher takes, a file that could not be
// deciphered where it lies. At use_MC 1 every name goes through an engine
// of that limit (the counter modes' worker engine, used from higher
// settings, has a limit of its own).
TEST_F(PathLimit, OneCharacterMoreIsRefusedBeforeAnythingIsWritten) {
    const UseMc single(1);
    const std::string dir = qvtest::fresh_dir("plim_over");
    const std::string X = long_path(dir, 399, 'b');
    const std::string folder = X.substr(0, X.rfind('/'));
    const std::string plain = X.substr(folder.size() + 1);
    qvtest::write_file(X, "some plain text");
    for (const char* name : all_names) {
        SCOPED_TRACE(name);
        const auto p = params_for(name);
        ShownUi ui;
        EXPECT_FALSE(encipher_file(X, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
        EXPECT_EQ(std::vector<std::string>{plain}, dir_entries(folder));
    }
}

// The counter modes' worker engine (use_MC 10) takes longer paths, up to
// the one whose cipher's path is the longest its decipher takes: that file
// comes back where it lies; one character more is refused before anything
// is written.
TEST_F(PathLimit, TheWorkerEngineEnciphersOnlyWhatItsDecipherTakes) {
    const UseMc workers(10);
    const std::string dir = qvtest::fresh_dir("plim_workers");
    for (const char* name : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}) {
        const auto p = params_for(name);
        for (const std::size_t length : {595u, 596u}) {
            SCOPED_TRACE(std::string(name) + ", " + std::to_string(length));
            const std::string X = long_path(dir, length, length == 595 ? 'c' : 'd');
            const std::string folder = X.substr(0, X.rfind('/'));
            const std::string plain = X.substr(folder.size() + 1);
            qvtest::write_file(X, "some plain text");
            ShownUi ui;
            const bool enciphered = encipher_file(X, test_key, test_keylen, p.w, p.v, p.M, 1, name, false);
            EXPECT_EQ(enciphered, length == 595);
            if (!enciphered) {
                EXPECT_EQ(std::vector<std::string>{plain}, dir_entries(folder));
                continue;
            }
            std::string C;
            for (const std::string& e : dir_entries(folder))
                if (e != plain) C = folder + "/" + e;
            ASSERT_FALSE(C.empty());
            ASSERT_EQ(std::remove(X.c_str()), 0);
            EXPECT_TRUE(decipher_file(0, C, X, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
            EXPECT_EQ("some plain text", qvtest::read_file(X));
            std::remove(C.c_str());
            std::remove(X.c_str());
        }
    }
}

}  // namespace
