// The body of a public-key cipher file: written after a text header, read
// back from its offset, split at the first-level header, and the plaintext
// stored under the name the header carries.
#include <gtest/gtest.h>

#include <cstring>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"
#include "hybrid.h"
#include "oneway.h"

using namespace ciphertest;

namespace {

const char* const body_names[] = {"Zozud_4",  "Zozud_5",   "Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                  "Zozud_ls", "Zozud_l3",  "Zozud_lc", "Zozud_ld", "Zozud_lb", "aes",      "threefish",
                                  "F_cnt_1c", "F_cnt_1d",  "D_jeu_8d", "flight",   "flightx",  "chimera"};

const std::string text_header = "kid: k1 domnam: p256r1\n Bx: 12\n By: 34\n algo: x\nend_header_info::";

std::string first_level_header(const std::string& name, const std::string& closing = " X:") {
    return pattern(30, 77) + " fnam: " + name + std::string(17, ' ') + closing;
}

class Hybrid : public CipherTest {
protected:
    ShownUi ui;
    std::string dir;
    void SetUp() override {
        CipherTest::SetUp();
        dir = qvtest::fresh_dir("hybrid");
    }
    // The cipher file with its text header and body; the plaintext's own file
    // is removed afterwards, as after a real encipherment.
    std::string make(const char* name, const std::string& plain, const std::string& header) {
        qv_cipher::engine_params p;
        EXPECT_TRUE(qv_cipher::hybrid_body_params(name, p));
        const std::string cipher = dir + "/letter.ell";
        qvtest::write_file(cipher, text_header);
        qvtest::write_file(dir + "/h1", header);
        qvtest::write_file(dir + "/plain", plain);
        EXPECT_TRUE(encipher_hybrid(cipher, dir + "/h1", dir + "/plain", test_key, test_keylen, p.w, p.v, p.M, 1,
                                    name, false));
        ::remove((dir + "/h1").c_str());
        ::remove((dir + "/plain").c_str());
        return cipher;
    }
    bool open(const char* name, std::string& out, const unsigned char* key = test_key) {
        qv_cipher::engine_params p;
        EXPECT_TRUE(qv_cipher::hybrid_body_params(name, p));
        return decipher_hybrid(static_cast<std::int64_t>(text_header.size()), dir + "/letter.ell", out, key,
                               test_keylen, p.w, p.v, p.M, 1, name, false);
    }
};

bool is_block_family(const char* n) {
    const auto k = qv_cipher::find_algorithm(n)->kind;
    return k == qv_cipher::engine_kind::block || k == qv_cipher::engine_kind::aes;
}

TEST_F(Hybrid, EveryNameRoundTripsAroundBlockBoundaries) {
    for (const char* n : body_names) {
        qv_cipher::engine_params p;
        ASSERT_TRUE(qv_cipher::hybrid_body_params(n, p));
        const std::size_t M = is_block_family(n) ? (std::string(n) == "aes" ? 16 : 2 * p.M) : p.M;
        for (std::size_t size : {std::size_t(0), std::size_t(1), M - 1, M, M + 1, 4 * M, 5 * M, 8 * M + 3}) {
            SCOPED_TRACE(std::string(n) + " size " + std::to_string(size));
            dir = qvtest::fresh_dir("hybrid");
            const std::string plain = pattern(size, static_cast<std::uint32_t>(size));
            const std::string header = first_level_header("report.txt");
            const std::string cipher = make(n, plain, header);
            EXPECT_EQ(text_header, qvtest::read_file(cipher).substr(0, text_header.size()));
            std::string out;
            ASSERT_TRUE(open(n, out));
            if (is_block_family(n)) {
                EXPECT_TRUE(qvtest::read_file(out) == header + plain);
                EXPECT_EQ(0u, out.rfind(qv::private_temp_directory(), 0)) << "the intermediate stays private";
                ::remove(out.c_str());
            } else {
                EXPECT_EQ(dir + "/report.txt", out);
                EXPECT_TRUE(qvtest::read_file(out) == plain);
                EXPECT_EQ((std::vector<std::string>{"letter.ell", "report.txt"}), dir_entries(dir));
            }
        }
    }
}

// The worker and single-thread body writers give the same bytes, and either
// reader reads them.
TEST_F(Hybrid, SameBodyForEveryUseMc) {
    const std::string plain = pattern(100000, 3);
    for (const char* n : {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}) {
        SCOPED_TRACE(n);
        std::string reference;
        for (int mc : {0, 5, 10}) {
            UseMc setting(mc);
            install_source(4);
            dir = qvtest::fresh_dir("hybrid_mc");
            const std::string body = qvtest::read_file(make(n, plain, first_level_header("r.bin")));
            if (reference.empty()) reference = body;
            EXPECT_TRUE(body == reference) << mc;
            std::string out;
            ASSERT_TRUE(open(n, out));
            EXPECT_TRUE(qvtest::read_file(out) == plain);
        }
    }
}

// A stored name that is not a plain file name is refused: nothing is written
// outside the cipher's folder, nothing at all in fact.
TEST_F(Hybrid, HostileStoredNamesAreRefused) {
    for (const std::string& bad : {std::string("../escape.txt"), std::string("/tmp/abs.txt"),
                                   std::string("a\\b.txt"), std::string(".."), std::string("."),
                                   std::string("bell\x07.txt")}) {
        for (const char* n : {"F_cnt_1c", "threefish"}) {
            SCOPED_TRACE(std::string(n) + " [" + bad + "]");
            dir = qvtest::fresh_dir("hostile");
            make(n, "secret", first_level_header(bad));
            std::string out;
            EXPECT_FALSE(open(n, out));
            EXPECT_TRUE(out.empty());
            EXPECT_EQ(std::vector<std::string>{"letter.ell"}, dir_entries(dir));
            EXPECT_FALSE(qv::file_exists(qvtest::temp_root() + "/escape.txt"));
        }
    }
}

// "<" and ">" become "_"; an existing file of the name is kept as "_old",
// "_old2", and never deleted.
TEST_F(Hybrid, RestoredNameKeepsEarlierFiles) {
    make("flight", "new", first_level_header("a<b>.txt"));
    qvtest::write_file(dir + "/a_b_.txt", "first");
    qvtest::write_file(dir + "/a_b_.txt_old", "older");
    std::string out;
    ASSERT_TRUE(open("flight", out));
    EXPECT_EQ(dir + "/a_b_.txt", out);
    EXPECT_EQ("new", qvtest::read_file(out));
    EXPECT_EQ("older", qvtest::read_file(dir + "/a_b_.txt_old"));
    EXPECT_EQ("first", qvtest::read_file(dir + "/a_b_.txt_old2"));
    EXPECT_TRUE(ui.shown("problematic characters in filename"));
    EXPECT_TRUE(ui.shown("Attention, File with orig name already exists"));
}

// A name the caller gives is used as it is; the stored one must still scan.
TEST_F(Hybrid, CallersOutputName) {
    make("chimera", "payload", first_level_header("stored.txt"));
    std::string out = dir + "/chosen.txt";
    ASSERT_TRUE(open("chimera", out));
    EXPECT_EQ(dir + "/chosen.txt", out);
    EXPECT_EQ("payload", qvtest::read_file(out));
    EXPECT_FALSE(qv::file_exists(dir + "/stored.txt"));
}

// The blanks of a first-level header grow with the square root of the
// plaintext's length: for a plaintext of a few gigabytes they run past
// 64 KiB, and such a header still splits off.
TEST_F(Hybrid, HeaderOfAVeryLargePlaintextSplitsOff) {
    for (const char* n : {"F_cnt_1c", "threefish", "aes"}) {
        SCOPED_TRACE(n);
        dir = qvtest::fresh_dir("long_head");
        const std::string head = pattern(30, 77) + " fnam: big.bin" + std::string(140000, ' ') + " X:";
        make(n, "the plaintext", head);
        std::string out;
        ASSERT_TRUE(open(n, out));
        if (is_block_family(n)) {
            EXPECT_TRUE(qvtest::read_file(out) == head + "the plaintext");
        } else {
            EXPECT_EQ(dir + "/big.bin", out);
            EXPECT_EQ("the plaintext", qvtest::read_file(out));
            EXPECT_FALSE(qv::file_exists(dir + "/letter.ell_hl"));
        }
    }
}

// A damaged closing text: the data are kept beside the cipher and the call
// fails; a wrong key: nothing is written.
TEST_F(Hybrid, DamagedClosingTextKeepsTheDataAndFails) {
    const std::string header = first_level_header("kept.txt", " Y:");
    make("D_jeu_8d", "the only copy", header);
    std::string out;
    EXPECT_FALSE(open("D_jeu_8d", out));
    EXPECT_EQ(header + "the only copy", qvtest::read_file(dir + "/letter.ell_hl"));
    EXPECT_FALSE(qv::file_exists(dir + "/kept.txt"));
}

TEST_F(Hybrid, WrongKeyWritesNothing) {
    for (const char* n : {"F_cnt_1c", "threefish", "chimera", "Zozud_l", "aes"}) {
        SCOPED_TRACE(n);
        dir = qvtest::fresh_dir("hybrid_wrong");
        make(n, pattern(5000, 2), first_level_header("x.txt"));
        const unsigned char other[] = "another key of thirty-two bytes!";
        std::string out;
        EXPECT_FALSE(open(n, out, other));
        EXPECT_EQ(std::vector<std::string>{"letter.ell"}, dir_entries(dir));
    }
}

// A missing input leaves the cipher file as it was.
TEST_F(Hybrid, MissingInputLeavesTheCipherFile) {
    qvtest::write_file(dir + "/letter.ell", text_header);
    qvtest::write_file(dir + "/h1", first_level_header("x"));
    EXPECT_FALSE(encipher_hybrid(dir + "/letter.ell", dir + "/h1", dir + "/none", test_key, test_keylen, 4, 3, 480, 1,
                                 "Zozud_lc", false));
    EXPECT_TRUE(ui.shown("Plainfile does not exist!!\nAborting."));
    EXPECT_EQ(text_header, qvtest::read_file(dir + "/letter.ell"));
}

// The body's chimera key stream uses the fixed flight development of the
// 1024-byte block; the file engine's is the same function.
TEST(HybridKeyStream, FixedFlightOfOneKilobyteIsTheFileEnginesStep) {
    unsigned char a[1024], b[1024];
    for (int i = 0; i < 1024; ++i) a[i] = b[i] = static_cast<unsigned char>(i * 7 + 3);
    for (int r = 0; r < 3; ++r) {
        dev_flight_1k(a);
        ASSERT_TRUE(dev_flight_fixed(b, 1024, 1));
    }
    EXPECT_EQ(0, std::memcmp(a, b, 1024));
}

}  // namespace
