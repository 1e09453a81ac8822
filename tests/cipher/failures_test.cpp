// What the engines refuse, and what they leave behind when they fail: no
// output, no temporary file, the input untouched.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"
#include "hybrid.h"
#include "oneway.h"

// OpenSSL's AES step as this test binary sees it: the engine's calls come
// here first and go on to the library, unless a test has asked for the step
// after the next `aes_steps_left` to fail as OpenSSL fails (0 written).
static std::atomic<int> aes_steps_left{-1};  // -1: none fails

extern "C" int EVP_CipherUpdate(EVP_CIPHER_CTX* ctx, unsigned char* out, int* outl, const unsigned char* in,
                                int inl) {
    using step = int (*)(EVP_CIPHER_CTX*, unsigned char*, int*, const unsigned char*, int);
    static const step library_step = reinterpret_cast<step>(::dlsym(RTLD_NEXT, "EVP_CipherUpdate"));
    int left = aes_steps_left.load();
    while (left > 0 && !aes_steps_left.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 0) {
        *outl = 0;
        return 0;
    }
    return library_step(ctx, out, outl, in, inl);
}

using namespace ciphertest;
using qv_cipher::engine_params;

namespace {

// Lowers the file size limit for one scope; writes beyond it fail.
struct FileSizeLimit {
    rlimit saved;
    explicit FileSizeLimit(rlim_t bytes) {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit r = saved;
        r.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &r);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
};

class Failures : public CipherTest {
protected:
    ShownUi ui;
};

// A wrong key: the block family says so and writes nothing; the cipher stays.
TEST_F(Failures, WrongKeyWritesNothingAndKeepsTheCipher) {
    for (const char* n : {"Mjifs_0_5", "Zozud_l", "Zozud_ld", "aes"}) {
        SCOPED_TRACE(n);
        engine_params p;
        ASSERT_TRUE(qv_cipher::marker_lock_params(n, p));
        const std::string dir = qvtest::fresh_dir("wrongkey");
        qvtest::write_file(dir + "/f", pattern(999, 2));
        ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        ::remove((dir + "/f").c_str());
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        const std::string before = qvtest::read_file(cipher);
        const unsigned char other[] = "another key of thirty-two bytes!";
        ui.messages.clear();
        EXPECT_FALSE(legacy_decipher_file(cipher, other, 32, p.w, p.v, p.M, 1, n, false));
        EXPECT_TRUE(ui.shown("Could not decipher file"));
        EXPECT_FALSE(decipher_file(0, cipher, dir + "/out", other, 32, p.w, p.v, p.M, 1, n, false));
        EXPECT_EQ(std::vector<std::string>{qv_cipher::to_path(cipher.substr(dir.size() + 1))}, dir_entries(dir));
        EXPECT_EQ(before, qvtest::read_file(cipher));
    }
}

// An "aes" cipher whose first block states the size given, made directly
// with the key material the engine derives.
std::string aes_cipher_with_header(const std::string& header, std::size_t blocks) {
    unsigned char* r = develop_o_malloc(test_keylen, test_key, 3, 5, 48, 2);
    std::string plain = header;
    plain.resize(16 * blocks, 'x');
    std::string cipher(plain.size(), '\0');
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    int written = 0;
    EXPECT_EQ(1, EVP_EncryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, r + 16, r));
    EXPECT_EQ(1, EVP_CIPHER_CTX_set_padding(ctx, 0));
    EXPECT_EQ(1, EVP_EncryptUpdate(ctx, reinterpret_cast<unsigned char*>(&cipher[0]), &written,
                                   reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size())));
    EXPECT_EQ(int(plain.size()), written);
    EVP_CIPHER_CTX_free(ctx);
    std::free(r);
    return cipher;
}

// A stored size that the bytes present cannot hold (truncated or forged), a
// negative one and one too large for any disk: false, nothing written, the
// cipher kept.
TEST_F(Failures, HostileStoredSizes) {
    struct Case {
        const char* header;
        std::size_t blocks;
        bool readable;
    } cases[] = {
        {"si3:10 ", 4, true},          // 10 bytes need 4 blocks: fine
        {"si3:15 ", 4, false},         // 15 bytes need 5 blocks: truncated
        {"si3:-5 ", 4, false},         // signed
        {"si3:99999999999", 4, false},  // huge
        {"si3:", 4, false},            // no number
        {"si3:9223372036854775807", 4, false},
        {"xi3:10 ", 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.header);
        const std::string dir = qvtest::fresh_dir("sizes");
        const std::string cipher = aes_cipher_with_header(c.header, c.blocks);
        qvtest::write_file(dir + "/f_ae", cipher);
        const bool ok = decipher_file(0, dir + "/f_ae", dir + "/f", test_key, test_keylen, 0, 1, 16, 1, "aes", false);
        EXPECT_EQ(c.readable, ok);
        EXPECT_EQ(c.readable, qv::file_exists(dir + "/f"));
        EXPECT_EQ(cipher, qvtest::read_file(dir + "/f_ae"));
        EXPECT_EQ(c.readable ? 2u : 1u, dir_entries(dir).size());
    }
}

// A real cipher cut short by one block is refused without output.
TEST_F(Failures, TruncatedCipherIsRefused) {
    for (const char* n : {"aes", "Zozud_lc"}) {
        SCOPED_TRACE(n);
        engine_params p;
        ASSERT_TRUE(qv_cipher::marker_lock_params(n, p));
        const std::string dir = qvtest::fresh_dir("cut");
        qvtest::write_file(dir + "/f", pattern(5000, 1));
        ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        std::string c = qvtest::read_file(cipher);
        c.resize(c.size() - (std::string(n) == "aes" ? 16 : 2 * p.M));
        qvtest::write_file(cipher, c);
        EXPECT_FALSE(decipher_file(0, cipher, dir + "/g", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_FALSE(qv::file_exists(dir + "/g"));
        EXPECT_EQ(c, qvtest::read_file(cipher));
    }
}

// Parameters that would make a cipher nobody can read are refused before any
// file is written, by every engine.
TEST_F(Failures, UnreadableParametersAreRefusedUpFront) {
    struct Case {
        const char* name;
        std::int32_t keylen, w, M;
    } cases[] = {
        {"Zozud_lc", 32, 0, 480},   {"Zozud_lc", 32, 128, 480}, {"Zozud_lc", 32, -128, 480},
        {"Mjifs_0_5", 32, 256, 65}, {"Mjifs_0_5", 0, 4, 65},    {"Zozud_lc", 32, 4, 25},
        {"aes", 0, 0, 16},          {"F_cnt_1c", 32, 4, 0},     {"F_cnt_1d", 32, 4, -480},
        {"D_jeu_8d", 32, 4, 481},   {"flight", 0, 4, 480},      {"flightx", 32, 4, 0},
        {"threefish", 0, 0, 128},   {"threefish", 32, 0, 64},   {"chimera", 0, 3, 512},
        {"chimera", 32, 3, 480},    {"Zozud_lc", 32, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " keylen " + std::to_string(c.keylen) + " w " + std::to_string(c.w) +
                     " M " + std::to_string(c.M));
        UseMc mc(10);
        const std::string dir = qvtest::fresh_dir("params");
        qvtest::write_file(dir + "/f", pattern(3000, 1));
        EXPECT_FALSE(encipher_file(dir + "/f", test_key, c.keylen, c.w, 2, c.M, 1, c.name, false));
        EXPECT_EQ(std::vector<std::string>{"f"}, dir_entries(dir));
    }
}

// Without a random source nothing is enciphered and nothing is left.
TEST_F(Failures, NoRandomSourceNoCipher) {
    qv_cipher::set_random_source(nullptr);
    for (const char* n : {"aes", "Mjifs_0_5", "F_cnt_1c", "flight", "threefish", "chimera"}) {
        SCOPED_TRACE(n);
        const qv_cipher::engine_params p = params_for(n);
        const std::string dir = qvtest::fresh_dir("norandom");
        qvtest::write_file(dir + "/f", pattern(300, 1));
        EXPECT_FALSE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_EQ(std::vector<std::string>{"f"}, dir_entries(dir));
    }
}

// A write that fails part-way (the file size limit stands in for a full
// disk): the engine fails, no temporary file stays, and an earlier output is
// whole.
TEST_F(Failures, FailedWriteLeavesNothing) {
    for (const char* n : {"aes", "Zozud_l", "F_cnt_1c", "threefish", "chimera"}) {
        SCOPED_TRACE(n);
        const qv_cipher::engine_params p = params_for(n);
        const std::string dir = qvtest::fresh_dir("full");
        qvtest::write_file(dir + "/f", pattern(3 << 20, 1));
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        qvtest::write_file(cipher, "an earlier cipher");
        {
            FileSizeLimit limit(1 << 20);
            EXPECT_FALSE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        }
        EXPECT_EQ("an earlier cipher", qvtest::read_file(cipher));
        EXPECT_EQ(2u, dir_entries(dir).size());
    }
}

// The same when deciphering: the plaintext is not there at all, and an
// earlier file under its name is whole.
TEST_F(Failures, FailedDecipherWriteLeavesNothing) {
    for (const char* n : {"aes", "Zozud_l"}) {
        SCOPED_TRACE(n);
        const qv_cipher::engine_params p = params_for(n);
        const std::string dir = qvtest::fresh_dir("full_back");
        qvtest::write_file(dir + "/f", pattern(3 << 20, 2));
        ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        qvtest::write_file(dir + "/back", "an earlier plaintext");
        {
            FileSizeLimit limit(1 << 20);
            EXPECT_FALSE(decipher_file(0, cipher, dir + "/back", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        }
        EXPECT_EQ("an earlier plaintext", qvtest::read_file(dir + "/back"));
        EXPECT_EQ(3u, dir_entries(dir).size());
    }
}

// An AES step that OpenSSL fails, on the first block or part-way (a file of
// several chunks): the engine fails with its message, no temporary stays,
// and an earlier output is whole, never a file whose rest is left as it was
// read.
TEST_F(Failures, FailedAesStepLeavesNothing) {
    struct ArmedFailure {
        explicit ArmedFailure(int steps) { aes_steps_left = steps; }
        ~ArmedFailure() { aes_steps_left = -1; }
    };
    const engine_params p = params_for("aes");
    const std::string dir = qvtest::fresh_dir("aes_step");
    qvtest::write_file(dir + "/f", pattern(3 << 20, 4));
    const std::string cipher = dir + "/f_ae";
    for (int good_steps : {0, 2}) {
        SCOPED_TRACE("encipher, steps before the failure " + std::to_string(good_steps));
        qvtest::write_file(cipher, "an earlier cipher");
        ui.messages.clear();
        {
            ArmedFailure fail(good_steps);
            EXPECT_FALSE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, "aes", false));
        }
        EXPECT_TRUE(ui.shown("error in aes transformation"));
        EXPECT_EQ("an earlier cipher", qvtest::read_file(cipher));
        EXPECT_EQ((std::vector<std::string>{"f", "f_ae"}), dir_entries(dir));
    }
    ::remove(cipher.c_str());
    ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, "aes", false));
    for (int good_steps : {0, 1, 2}) {
        SCOPED_TRACE("decipher, steps before the failure " + std::to_string(good_steps));
        qvtest::write_file(dir + "/back", "an earlier plaintext");
        ui.messages.clear();
        {
            ArmedFailure fail(good_steps);
            EXPECT_FALSE(decipher_file(0, cipher, dir + "/back", test_key, test_keylen, p.w, p.v, p.M, 1, "aes",
                                       false));
        }
        EXPECT_TRUE(ui.shown(good_steps == 0 ? "Could not decipher file" : "error in aes transformation"));
        EXPECT_EQ("an earlier plaintext", qvtest::read_file(dir + "/back"));
        EXPECT_EQ((std::vector<std::string>{"back", "f", "f_ae"}), dir_entries(dir));
    }
    // Nothing armed: the same calls go through.
    ASSERT_TRUE(decipher_file(0, cipher, dir + "/back", test_key, test_keylen, p.w, p.v, p.M, 1, "aes", false));
    EXPECT_TRUE(qvtest::read_file(dir + "/back") == qvtest::read_file(dir + "/f"));
}

// A public-key cipher's body deciphered straight to the plaintext's place,
// where the plaintext cannot be written (a full disk, a folder gone): the
// call says so, rather than sending the caller to decipher it all again the
// long way, and nothing is left under the plaintext's name.
TEST_F(Failures, PlacedPlaintextThatCannotBeWritten) {
    const std::string text = "kid: k1\n algo: x\nend_header_info::";
    const std::string head = pattern(30, 77) + " fnam: letter.txt" + std::string(17, ' ') + " X:";
    for (const char* n : {"aes", "Zozud_l"}) {
        for (bool full : {true, false}) {
            SCOPED_TRACE(std::string(n) + (full ? " full disk" : " no folder"));
            engine_params p;
            ASSERT_TRUE(qv_cipher::hybrid_body_params(n, p));
            const std::string dir = qvtest::fresh_dir("placed");
            const std::string cipher = dir + "/letter.ell";
            qvtest::write_file(cipher, text);
            qvtest::write_file(dir + "/h1", head);
            qvtest::write_file(dir + "/plain", pattern(3 << 20, 3));
            ASSERT_TRUE(encipher_hybrid(cipher, dir + "/h1", dir + "/plain", test_key, test_keylen, p.w, p.v, p.M, 1,
                                        n, false));
            ::remove((dir + "/h1").c_str());
            ::remove((dir + "/plain").c_str());
            const std::string folder = full ? dir : dir + "/gone";
            const place_finder find = [&](const char*, std::size_t size, stream_place& place) {
                if (size < head.size()) return false;
                place.target = folder + "/letter.txt";
                place.content = static_cast<std::int64_t>(head.size());
                return true;
            };
            std::string target, kept_old;
            placed_body how;
            {
                std::optional<FileSizeLimit> limit;
                if (full) limit.emplace(1 << 20);
                how = decipher_hybrid_placed(static_cast<std::int64_t>(text.size()), cipher, test_key, test_keylen,
                                             p.w, p.v, p.M, 1, n, false, find, target, kept_old);
            }
            EXPECT_EQ(placed_body::write_failed, how);
            EXPECT_TRUE(target.empty());
            EXPECT_EQ(std::vector<std::string>{"letter.ell"}, dir_entries(dir));
        }
    }
}

// The output never replaces the cipher it is read from.
TEST_F(Failures, OutputEqualToInputIsRefused) {
    for (const char* n : {"aes", "F_cnt_1c", "threefish", "chimera", "flight"}) {
        SCOPED_TRACE(n);
        const qv_cipher::engine_params p = params_for(n);
        const std::string dir = qvtest::fresh_dir("same");
        qvtest::write_file(dir + "/f", pattern(700, 1));
        ASSERT_TRUE(encipher_file(dir + "/f", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string cipher = dir + "/f" + qv_cipher::find_algorithm(n)->marker;
        const std::string before = qvtest::read_file(cipher);
        EXPECT_FALSE(decipher_file(0, cipher, cipher, test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_EQ(before, qvtest::read_file(cipher));
    }
}

// The marker lock's table refuses "chimera", which its unlock cannot read;
// the marker unlock refuses it with its message.
TEST_F(Failures, ChimeraIsNotAMarkerLockName) {
    engine_params p;
    EXPECT_FALSE(qv_cipher::marker_lock_params("chimera", p));
    EXPECT_FALSE(qv_cipher::container_params("chimera", p));
    EXPECT_FALSE(qv_cipher::container_params("threefish", p));
    EXPECT_FALSE(qv_cipher::container_params("Zozud_4", p));
    EXPECT_FALSE(qv_cipher::marker_lock_params("zozud_l", p));
    const std::string dir = qvtest::fresh_dir("chim");
    qvtest::write_file(dir + "/f_ff", pattern(700, 1));
    EXPECT_FALSE(legacy_decipher_file(dir + "/f_ff", test_key, test_keylen, 4, 3, 512, 1, "chimera", false));
    EXPECT_TRUE(ui.shown("unknown algorithm! \n aborting (3)"));
}

// Unknown names and missing files, in the engines' words; nothing created.
TEST_F(Failures, UnknownNamesAndMissingFiles) {
    const std::string dir = qvtest::fresh_dir("unknown");
    qvtest::write_file(dir + "/f", "data");
    EXPECT_FALSE(encipher_file(dir + "/f", test_key, test_keylen, 4, 2, 65, 1, "AES", false));
    EXPECT_TRUE(ui.shown("unknown algorithm! \n aborting (1)"));
    ui.messages.clear();
    EXPECT_FALSE(encipher_file(dir + "/missing", test_key, test_keylen, 4, 2, 65, 1, "AES", false));
    EXPECT_TRUE(ui.shown("File does not exist!!\nAborting."));
    EXPECT_FALSE(ui.shown("unknown algorithm"));
    EXPECT_FALSE(decipher_file(0, dir + "/f", dir + "/g", test_key, test_keylen, 4, 2, 65, 1, "nonsense", false));
    EXPECT_TRUE(ui.shown("unknown algorithm! \n aborting (4)"));
    EXPECT_FALSE(encipher_file(std::string(399, 'a'), test_key, test_keylen, 4, 2, 65, 1, "Mjifs_0_5", false));
    EXPECT_EQ(std::vector<std::string>{"f"}, dir_entries(dir));
}

// A missing input: every engine of the stream family refuses it, by its
// dispatch name and by its own entry, and creates nothing.
TEST_F(Failures, StreamFamilyMissingInputFails) {
    const std::string dir = qvtest::fresh_dir("missing");
    const std::string missing = dir + "/missing";
    for (const char* n : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d", "flight", "flightx", "threefish", "chimera"}) {
        SCOPED_TRACE(n);
        const engine_params p = params_for(n);
        EXPECT_FALSE(encipher_file(missing, test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_FALSE(encipher_stream_file(missing, test_key, test_keylen, p.v, p.M, 2, n, false));
    }
    for (const char* n : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}) {
        SCOPED_TRACE(n);
        const engine_params p = params_for(n);
        EXPECT_FALSE(encipher_cnt_file(missing, test_key, test_keylen, p.v, p.M, 2, n, false));
    }
    EXPECT_FALSE(encipher_threefish_file(missing, test_key, test_keylen, 0, 128, 2, "threefish", false));
    EXPECT_FALSE(encipher_chimera_file(missing, test_key, test_keylen, 1, 512, 2, "chimera", false));
    EXPECT_TRUE(dir_entries(dir).empty());
}

// A stream cipher shorter than its IV block.
TEST_F(Failures, StreamCipherWithoutItsIv) {
    const std::string dir = qvtest::fresh_dir("noiv");
    qvtest::write_file(dir + "/f_tf", pattern(100, 1));
    EXPECT_FALSE(decipher_threefish_file(0, dir + "/f_tf", test_key, test_keylen, 0, 128, 2, "threefish", false));
    EXPECT_TRUE(ui.shown("Error, couldn't get IV"));
    qvtest::write_file(dir + "/g_1c", pattern(479, 1));
    EXPECT_FALSE(decipher_cnt_file(0, dir + "/g_1c", dir + "/g", test_key, test_keylen, 3, 480, 2, "F_cnt_1c", false));
    EXPECT_EQ((std::vector<std::string>{"f_tf", "g_1c"}), dir_entries(dir));
}

}  // namespace
