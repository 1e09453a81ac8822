#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "captured_output.h"
#include "files.h"
#include "keyed.h"
#include "ops_test_util.h"
#include "rsa_form.h"
#include "rsa_test_util.h"

using namespace opstest;

namespace {

std::string random_text(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng());
    return s;
}

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// What a cipher file holds: "rsa: <count> :", the raised key, the blocks.
struct CipherFile {
    size_t head_len = 0;
    std::string raised;  // the raised session key, least significant byte first
    std::string body;
};

CipherFile parse(const std::string& data) {
    CipherFile f;
    EXPECT_EQ(0u, data.rfind("rsa: ", 0));
    const size_t colon = data.find(" :");
    EXPECT_NE(std::string::npos, colon);
    const size_t count = std::stoul(data.substr(5, colon - 5));
    f.head_len = colon + 2;
    f.raised = data.substr(f.head_len, count);
    f.body = data.substr(f.head_len + count);
    return f;
}

size_t expected_blocks(size_t S, size_t M) { return (S + 50 + 2 * M - 1) / (2 * M); }

// The session key of a cipher file, recovered with the key's own power.
std::string session_of(const CipherFile& f, const rsa_key& key, int32_t bs) {
    longnumber v;
    v.set_bytes(reinterpret_cast<const unsigned char*>(f.raised.data()), static_cast<int32_t>(f.raised.size()));
    v.powmod(key.d, key.n);
    v.resize(static_cast<uint32_t>(bs) + 8, 0);
    return std::string(reinterpret_cast<const char*>(v.digits), static_cast<size_t>(bs));
}

std::string feistel(std::string block, const std::string& session, int rounds, int devrounds) {
    unsigned char* b = reinterpret_cast<unsigned char*>(&block[0]);
    EXPECT_TRUE(dofeistel(static_cast<int>(block.size()), static_cast<int>(session.size()), b, b,
                          reinterpret_cast<const unsigned char*>(session.data()), rounds, devrounds, 0, nullptr,
                          wxString("Mjifs_0_5")));
    return block;
}

class RsaFile : public testing::Test {
protected:
    void SetUp() override {
        dir_ = qvtest::fresh_dir("rsafile");
        make_private(small_, small_key(), true);
        ASSERT_EQ(3, small_.state);
    }
    std::string at(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_;
    rsa_key small_;
};

TEST_F(RsaFile, RoundTrips) {
    rsa_key large_crt, large_plain;
    make_private(large_crt, large_key(), true);
    make_private(large_plain, large_key(), false);
    ASSERT_EQ(3, large_crt.state);
    ASSERT_EQ(2, large_plain.state);
    struct Case {
        const rsa_key* key;
        int32_t M;
        int8_t rounds;
        int32_t devrounds;
        std::vector<size_t> sizes;
    };
    // Sizes around the block edges, including those whose size field and
    // fill run past the first block (S mod 2M above 2M - 50).
    const std::vector<Case> cases = {
        {&small_, 26, 2, 1, {0, 1, 2, 3, 50, 51, 52, 53, 54, 101, 102, 103, 104, 1000, 70001}},
        {&large_crt, 64, 4, 2, {0, 77, 100, 5000}},
        {&large_plain, 26, 1, 1, {200}},
    };
    for (const Case& c : cases) {
        for (size_t S : c.sizes) {
            SCOPED_TRACE(testing::Message() << "M " << c.M << " size " << S << " state " << int(c.key->state));
            const std::string plain = random_text(S, static_cast<unsigned>(S + c.M));
            qvtest::write_file(at("doc.bin"), plain);
            ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), *c.key, c.rounds, c.devrounds, c.M));
            const std::string cipher = qvtest::read_file(at("doc.bin_rsa"));
            const CipherFile f = parse(cipher);
            EXPECT_EQ(expected_blocks(S, c.M) * 2 * c.M, f.body.size());
            ASSERT_TRUE(rsa_decipher_file(W(at("doc.bin_rsa")), *c.key, static_cast<int8_t>(-c.rounds), c.devrounds,
                                          c.M));
            EXPECT_TRUE(plain == qvtest::read_file(at("doc.bin_p")));
            EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa", "doc.bin_p"}), list_dir(dir_));
            ::unlink(at("doc.bin_p").c_str());
            ::unlink(at("doc.bin_rsa").c_str());
        }
    }
}

TEST_F(RsaFile, EarlierOutputsAreKeptAsOld) {
    // Neither direction replaces a file already under its output name: the
    // earlier ones stay as _old, _old2, ...
    const size_t M = 26;
    const std::string plain = random_text(300, 9);
    qvtest::write_file(at("doc.bin"), plain);
    qvtest::write_file(at("doc.bin_rsa"), "an earlier cipher");
    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, M));
    EXPECT_EQ("an earlier cipher", qvtest::read_file(at("doc.bin_rsa_old")));

    qvtest::write_file(at("doc.bin_p"), "the user's own text");
    ASSERT_TRUE(rsa_decipher_file(W(at("doc.bin_rsa")), small_, -2, 1, M));
    EXPECT_TRUE(plain == qvtest::read_file(at("doc.bin_p")));
    EXPECT_EQ("the user's own text", qvtest::read_file(at("doc.bin_p_old")));

    ASSERT_TRUE(rsa_decipher_file(W(at("doc.bin_rsa")), small_, -2, 1, M));
    EXPECT_TRUE(plain == qvtest::read_file(at("doc.bin_p_old2")));
    EXPECT_EQ("the user's own text", qvtest::read_file(at("doc.bin_p_old")));
    EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa", "doc.bin_rsa_old", "doc.bin_p", "doc.bin_p_old",
                                     "doc.bin_p_old2"}),
              list_dir(dir_));
}

// A folder at an output's name: the write fails with its message and the
// folder stays as it was, not moved aside to an "_old" name.
TEST_F(RsaFile, AFolderAtTheOutputsNameIsNeverMoved) {
    qvtest::write_file(at("doc.bin"), random_text(300, 9));
    ASSERT_EQ(::mkdir(at("doc.bin_rsa").c_str(), 0700), 0);
    qvtest::write_file(at("doc.bin_rsa/inside"), "the user's");
    {
        qvtest::CapturedOutput shown;
        EXPECT_FALSE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, 26));
        EXPECT_NE(shown.text().find("the output could not be opened for writing"), std::string::npos) << shown.text();
    }
    EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa"}), list_dir(dir_));
    EXPECT_EQ(qvtest::read_file(at("doc.bin_rsa/inside")), "the user's");
}

TEST_F(RsaFile, FormatReadIndependently) {
    const size_t S = 130, M = 26;
    const std::string plain = random_text(S, 7);
    qvtest::write_file(at("doc.bin"), plain);
    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 3, 2, M));
    const CipherFile f = parse(qvtest::read_file(at("doc.bin_rsa")));

    // Python's pow recovers the session key: below 256^7 (the key is as long
    // as the record's block size, 7 bytes for an 8-byte modulus).
    const std::string script = "c = int.from_bytes(bytes.fromhex('" +
                               hex_lsb(reinterpret_cast<const unsigned char*>(f.raised.data()), f.raised.size()) +
                               "'), 'little')\nn, e, d = 0x" + small_key().n + ", 0x" + small_key().e + ", 0x" +
                               small_key().d +
                               "\nk = pow(c, d, n)\nassert k < 256 ** 7 and pow(k, e, n) == c % n\n"
                               "print(k.to_bytes(7, 'little').hex())\n";
    std::string khex = qvtest::run_python(script);
    khex.resize(14);
    std::string session;
    for (size_t i = 0; i < khex.size(); i += 2)
        session += static_cast<char>(std::stoi(khex.substr(i, 2), nullptr, 16));
    EXPECT_EQ(session, session_of(f, small_, 7));
    EXPECT_EQ(std::string::npos, qvtest::read_file(at("doc.bin_rsa")).find(session)) << "no key in the clear";

    // Every block deciphers under the session key; the stream is the size
    // field, its zero byte, fill, and the file at the very end.
    std::string stream;
    for (size_t i = 0; i < f.body.size(); i += 2 * M)
        stream += feistel(f.body.substr(i, 2 * M), session, -3, 2);
    ASSERT_EQ(4 * 2 * M, stream.size());
    EXPECT_EQ(std::string("siz:130 ") + '\0', stream.substr(0, 9));
    EXPECT_TRUE(plain == stream.substr(stream.size() - S));

    // A second encipherment draws another session key.
    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 3, 2, M));
    EXPECT_NE(f.raised, parse(qvtest::read_file(at("doc.bin_rsa"))).raised);
}

TEST_F(RsaFile, DamagedFilesAreRefusedAndNothingIsWritten) {
    const size_t S = 500, M = 26;
    qvtest::write_file(at("doc.bin"), random_text(S, 3));
    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, M));
    const std::string good = qvtest::read_file(at("doc.bin_rsa"));
    const CipherFile f = parse(good);

    // A file whose size field says 400 while its blocks hold 500.
    const std::string session = session_of(f, small_, 7);
    std::string first = feistel(f.body.substr(0, 2 * M), session, -2, 1);
    ASSERT_EQ(0u, first.rfind("siz:500 ", 0));
    first.replace(0, 8, "siz:400 ");
    const std::string forged = good.substr(0, f.head_len + f.raised.size()) + feistel(first, session, 2, 1) +
                               f.body.substr(2 * M);

    std::string big_count = good;
    big_count.replace(0, f.head_len, "rsa: 99999 :");
    rsa_key large;
    make_private(large, large_key(), false);

    struct Case {
        const char* what;
        std::string data;
        const rsa_key* key;
        int8_t rounds;
    };
    const std::vector<Case> cases = {
        {"one byte cut", good.substr(0, good.size() - 1), &small_, -2},
        {"one block cut", good.substr(0, good.size() - 2 * M), &small_, -2},
        {"one block added", good + std::string(2 * M, 'x'), &small_, -2},
        {"only the key", good.substr(0, f.head_len + f.raised.size()), &small_, -2},
        {"only the head", good.substr(0, f.head_len), &small_, -2},
        {"empty", "", &small_, -2},
        {"count beyond the file", big_count, &small_, -2},
        {"not a cipher file", "rsb: 12 :" + good.substr(f.head_len), &small_, -2},
        {"wrong size field", forged, &small_, -2},
        {"wrong rounds", good, &small_, 2},
        {"wrong key", good, &large, -2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::write_file(at("x_rsa"), c.data);
        qvtest::write_file(at("x_p"), "keep me");
        Captured out;
        EXPECT_FALSE(rsa_decipher_file(W(at("x_rsa")), *c.key, c.rounds, 1, M));
        EXPECT_FALSE(out.text().empty());
        EXPECT_EQ("keep me", qvtest::read_file(at("x_p")));
        EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa", "x_rsa", "x_p"}), list_dir(dir_));
    }
    // The untouched file still deciphers.
    qvtest::write_file(at("x_rsa"), good);
    ASSERT_TRUE(rsa_decipher_file(W(at("x_rsa")), small_, -2, 1, M));
    EXPECT_EQ(S, qvtest::read_file(at("x_p")).size());
}

TEST_F(RsaFile, RefusedWithoutAPrivateKeyOrWithBadArguments) {
    qvtest::write_file(at("doc.bin"), "some text");
    const KeyNumbers& k = small_key();
    rsa_key pub("k1", "Ann", 7, num(k.e), num(k.n));
    rsa_key unusable;
    {
        Captured out;
        EXPECT_FALSE(rsa_encipher_file(W(at("doc.bin")), pub, 2, 1, 26));
        EXPECT_TRUE(out.has("warning!\n unable to rsa-decipher \n with incomplete keyset!"));
        EXPECT_FALSE(out.has("untested keyset"));
    }
    {
        Captured out;
        EXPECT_FALSE(rsa_encipher_file(W(at("doc.bin")), unusable, 2, 1, 26));
        EXPECT_TRUE(out.has("warning , untested keyset!"));
    }
    EXPECT_FALSE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, 25));
    EXPECT_FALSE(rsa_encipher_file(W(at("missing.bin")), small_, 2, 1, 26));
    const std::string long_name = at(std::string(200, 'a'));
    EXPECT_FALSE(rsa_encipher_file(W(long_name), small_, 2, 1, 26));
    EXPECT_EQ(std::set<std::string>{"doc.bin"}, list_dir(dir_)) << "no session key was ever written";

    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, 26));
    {
        Captured out;
        EXPECT_FALSE(rsa_decipher_file(W(at("doc.bin_rsa")), pub, -2, 1, 26));
        EXPECT_TRUE(out.has("cannot decipher, unknown private key!"));
    }
    EXPECT_FALSE(rsa_decipher_file(W(at("doc.bin_rsa")), small_, -2, 1, 25));
    EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa"}), list_dir(dir_));
}

// A damaged private key whose modulus has one byte or none leaves no room for
// a session key, whatever block size its record gives: both directions refuse
// it with that message alone, before the session key is drawn or read, and
// nothing is written.
TEST_F(RsaFile, KeyWithTooShortAModulusIsRefusedWithItsMessage) {
    qvtest::write_file(at("doc.bin"), "some text");
    ASSERT_TRUE(rsa_encipher_file(W(at("doc.bin")), small_, 2, 1, 26));
    const std::string cipher = qvtest::read_file(at("doc.bin_rsa"));
    const struct {
        const char* what;
        const char* n;  // hex
        int32_t blocksize;
    } cases[] = {
        {"one-byte modulus, block size 0", "f7", 0},
        {"one-byte modulus, negative block size", "f7", -5},
        {"one-byte modulus, block size 7", "f7", 7},
        {"modulus 0", "0", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rsa_key damaged;
        make_private(damaged, small_key(), true);
        damaged.n = num(c.n);
        damaged.blocksize = c.blocksize;
        ASSERT_EQ(3, damaged.state);
        // A block size beyond the modulus is cut to it first, and said so.
        const std::string resized = c.blocksize > 0 ? "blosiz was defective \n and had to be resized!" : "";
        {
            Captured out;
            EXPECT_FALSE(rsa_decipher_file(W(at("doc.bin_rsa")), damaged, -2, 1, 26));
            EXPECT_EQ(resized + "rsa file decipher: the key's modulus is too short", out.text());
        }
        {
            Captured out;
            EXPECT_FALSE(rsa_encipher_file(W(at("doc.bin")), damaged, 2, 1, 26));
            EXPECT_EQ(resized + "rsa file cipher: the key's modulus is too short", out.text());
        }
        EXPECT_EQ((std::set<std::string>{"doc.bin", "doc.bin_rsa"}), list_dir(dir_));
        EXPECT_EQ(cipher, qvtest::read_file(at("doc.bin_rsa")));
    }
}

}  // namespace
