// Elliptic cipher files made with a fixed random source and checked in: the
// writers must keep making them byte for byte, and each still deciphers.
// Run once with QV_WRITE_ELLIPTIC_GOLDEN=1 to write them again (only when a
// change of the format is intended).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "elliptic_test_util.h"
#include "ops_test_util.h"
#include "thread_setting.h"

using namespace enctest;

namespace {

// Runs each table row through one encipher operation with fixed keys, text and random stream,
// compares the bytes written with the checked-in file of the row's name, then deciphers a copy of
// that checked-in file. The thread test has no golden file of its own: it repeats the
// plain_F_cnt_1c row with a thread setting of 10. Its text, recipient number and seed must
// therefore stay equal to those of the table test.
std::string golden_dir() { return std::string(QV_TEST_DATA_DIR) + "/golden"; }

struct golden_case {
    const char* file;
    const char* algorithm;
    bool sign;
    // Also the key word itself: the same string answers the cap question when enciphering and is
    // handed to the decipher step.
    const char* cap;   // nullptr: no cap
    bool legacy;
};

const golden_case cases[] = {
    {"plain_aes", "aes", false, nullptr, false},
    {"plain_F_cnt_1c", "F_cnt_1c", false, nullptr, false},
    {"plain_threefish", "threefish", false, nullptr, false},
    {"plain_Zozud_lb", "Zozud_lb", false, nullptr, false},
    {"capped_intrinsic_chimera", "chimera", false, "intrinsic", false},
    {"capped_keyword_flightx", "flightx", false, "golden word", false},
    {"capped_keyword_legacy_Zozud_l", "Zozud_l", false, "golden word", true},
    {"signed_Zozud_lc", "Zozud_lc", true, nullptr, false},
    {"signed_capped_D_jeu_8d", "D_jeu_8d", true, "intrinsic", false},
};

class EllipticGolden : public ::testing::TestWithParam<golden_case> {};

TEST_P(EllipticGolden, WrittenByteForByteAndDeciphered) {
    const golden_case& c = GetParam();
    install_engine_source();
    const std::string dir = qvtest::fresh_dir("golden");
    const std::string plain = dir + "/letter.txt";
    // The tail repeats marker words of the format, such as the "end_sig:" that closes a signature
    // text, so the round trip also shows that a document holding them comes back whole.
    qvtest::write_file(plain, pattern(700, 11) + "X: split_here: end_sig: the end\n");
    const std::string cipher = dir + "/" + c.file;
    const key_pair recipient = make_keys(918273645);
    const key_pair signer = make_keys(555666777, "signer7");
    const cap_question ask = c.cap ? answer_cap(c.cap, c.legacy) : refuse_cap();
    {
        // The pool and the engines draw from one shared stream, so one draw more, fewer or in
        // another order changes all later random bytes. The scope ends before deciphering, which
        // puts the ordinary sources back.
        FixedRandom fixed(2024);
        encipher_outcome o;
        if (c.sign) {
            sign_encipher_request r;
            r.document = wxString::FromUTF8(plain);
            r.cipher_path = wxString::FromUTF8(cipher);
            r.algorithm = c.algorithm;
            r.recipient = recipient.pub;
            r.signer = signer.priv;
            r.deterministic = true;
            r.determinate = "golden";
            r.cap = c.cap != nullptr;
            r.show_progress = false;
            o = sign_and_encipher(r, [] { return true; }, ask);
        } else {
            encipher_request r;
            r.plain_path = wxString::FromUTF8(plain);
            r.cipher_path = wxString::FromUTF8(cipher);
            r.algorithm = c.algorithm;
            r.recipient = recipient.pub;
            r.cap = c.cap != nullptr;
            r.show_progress = false;
            o = encipher_for_key(r, ask);
        }
        ASSERT_EQ(o, encipher_outcome::enciphered);
    }
    const std::string made = qvtest::read_file(cipher);
    const std::string golden_path = golden_dir() + "/" + c.file;
    // Only the variable's presence counts, not its value. The golden file is replaced before the
    // comparison below, which then compares the new bytes with themselves.
    if (std::getenv("QV_WRITE_ELLIPTIC_GOLDEN")) qvtest::write_file(golden_path, made);
    EXPECT_EQ(made, qvtest::read_file(golden_path)) << golden_path;
    if (!c.cap) {
        // 26 is the length of this first line with its line end.
        EXPECT_EQ(made.compare(0, 26, "kid: kid42 domnam: p256r1\n"), 0);
        // The space before and the " X:" after bound the name, so Zozud_l could not pass for
        // Zozud_lb.
        const std::string algo = std::string(" algo: ") + c.algorithm + " X:";
        EXPECT_NE(made.find(algo), std::string::npos);
    }

    // The checked-in file deciphers, whatever the writer does today.
    const std::string copy = qvtest::fresh_dir("golden_in") + "/" + c.file;
    // The restored letter.txt lands beside the cipher file, so the copy gets a folder of its own,
    // away from the checked-in files and the original letter.
    qvtest::write_file(copy, qvtest::read_file(golden_path));
    restored back;
    std::string why;
    ASSERT_TRUE(decipher_elliptic(copy, recipient.priv, c.cap ? wxString(c.cap) : wxString(), c.legacy, back, why))
        << why;
    EXPECT_EQ(back.name, "letter.txt");
    EXPECT_EQ(qvtest::read_file(back.path), qvtest::read_file(plain));
    EXPECT_EQ(back.compound, c.sign);
}

// The file field becomes the test's name, so it must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Files, EllipticGolden, ::testing::ValuesIn(cases),
                         [](const auto& info) { return std::string(info.param.file); });

// The same bytes whatever the thread setting.
TEST(EllipticGoldenThreads, CounterModeFileIsTheSameWithWorkers) {
    int mc = 10;
    set_thread_setting(&mc);
    install_engine_source();
    const std::string dir = qvtest::fresh_dir("golden_mc");
    const std::string plain = dir + "/letter.txt";
    qvtest::write_file(plain, pattern(700, 11) + "X: split_here: end_sig: the end\n");
    encipher_request r;
    r.plain_path = wxString::FromUTF8(plain);
    r.cipher_path = wxString::FromUTF8(dir + "/c");
    r.algorithm = "F_cnt_1c";
    r.recipient = make_keys(918273645).pub;
    r.show_progress = false;
    {
        FixedRandom fixed(2024);
        ASSERT_EQ(encipher_for_key(r, refuse_cap()), encipher_outcome::enciphered);
    }
    set_thread_setting(nullptr);
    EXPECT_EQ(qvtest::read_file(dir + "/c"), qvtest::read_file(golden_dir() + "/plain_F_cnt_1c"));
}

}  // namespace
