/*
 * Exercises RSA keys and block operations from the outside: key records are built from numbers and
 * judged by their state, numbers are padded and unpadded in place, and keys and signatures are
 * written out as text. The padding tests pin the byte layout that the block-power tests then rely
 * on. There, a payload goes through the private power, a copy of the result is kept for Python,
 * and the public power restores the payload in the same number. Refusal tests compare whole
 * buffers or directory listings before and after, so a partial change shows up as well as a wrong
 * return value.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "files.h"
#include "ops_test_util.h"
#include "rsa_form.h"
#include "rsa_test_util.h"

using namespace opstest;

namespace {

// Seeding makes a failing payload reproducible. Setting the low bit of the last byte keeps the
// most significant byte nonzero, so a number built from n bytes really needs n bytes. With n = 0
// the vector stays empty and the guard avoids indexing b[-1].
Bytes random_payload(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& x : b) x = static_cast<unsigned char>(rng());
    if (n) b[n - 1] |= 1;  // every byte is significant
    return b;
}

// Copies up to the capacity, not just the significant digits, so a comparison also notices changed
// leading zeros or a resized buffer.
Bytes buffer(const longnumber& x) { return Bytes(x.digits, x.digits + x.capacity); }

// ---- the key record -----------------------------------------------------

TEST(RsaKey, DefaultRecordIsUnusable) {
    rsa_key k;
    EXPECT_EQ(0, k.state);
    EXPECT_EQ("default", k.id);
    EXPECT_EQ("Jon Doe", k.name);
    EXPECT_TRUE(k.spare_text.empty());
    EXPECT_EQ(0, k.blocksize);
    EXPECT_TRUE(k.e.is_zero() && k.n.is_zero() && k.d.is_zero());
    EXPECT_EQ(8u, k.p.capacity);
    EXPECT_EQ(8u, k.spare.capacity);
}

TEST(RsaKey, StatesFollowTheChecks) {
    const KeyNumbers& k = small_key();
    // State grows with what the key can prove: 1 for e and n alone, 2 once a matching d is added,
    // 3 when p and q are given too. A nonzero block size that fits, such as 5 here, is kept.
    rsa_key pub("k1", "Ann", 5, num(k.e), num(k.n));
    EXPECT_EQ(1, pub.state);
    EXPECT_TRUE(pub.d.is_zero());
    EXPECT_EQ(5, pub.blocksize);

    rsa_key priv("k1", "Ann", 0, num(k.e), num(k.n), num(k.d));
    EXPECT_EQ(2, priv.state);
    EXPECT_EQ(7, priv.blocksize) << "block size 0 becomes the modulus length - 1";
    EXPECT_TRUE(priv.d.is_locked());

    rsa_key full("k1", "Ann", 3, num(k.e), num(k.p), num(k.q), num(k.d));
    EXPECT_EQ(3, full.state);
    // The constructor received p and q but no modulus, so n has to come out as their product.
    EXPECT_EQ(k.n, to_hex(full.n));
    EXPECT_EQ(3, full.blocksize);

    // Exponents that do not invert each other.
    longnumber wrong_d = num(k.d);
    // Two steps turn d into d + 2, which is still odd like any valid d, so a parity test alone
    // would not reject it.
    wrong_d.increment();
    wrong_d.increment();
    rsa_key bad("k1", "Ann", 0, num(k.e), num(k.n), wrong_d);
    EXPECT_EQ(0, bad.state);
    rsa_key bad_full("k1", "Ann", 0, num(k.e), num(k.p), num(k.q), wrong_d);
    EXPECT_EQ(0, bad_full.state);

    rsa_key copy;
    copy.assign(full);
    EXPECT_EQ(3, copy.state);
    EXPECT_EQ("Ann", copy.name);
    EXPECT_EQ(k.d, to_hex(copy.d));
    EXPECT_EQ(k.q, to_hex(copy.q));
}

TEST(RsaKey, CheckBlocksize) {
    Captured out;
    rsa_key k;
    Bytes n300(300, 0x55), n70000(70000, 0x55);
    k.n = exact(n300);
    k.blocksize = 1000;
    // For a 300-byte modulus the limit is 300 - 1 = 299, so the 1000 in the record is cut to 299
    // and reported.
    EXPECT_EQ(299, k.check_blocksize());
    EXPECT_EQ(299, k.blocksize);
    EXPECT_TRUE(out.has("blosiz was defective \n and had to be resized!"));
    k.n = exact(n70000);
    k.blocksize = 100;
    // The return value is the upper limit, not the current block size: 70000 - 1 is capped at
    // 65535, while the stored 100 lies below that and stays.
    EXPECT_EQ(65535, k.check_blocksize());
    EXPECT_EQ(100, k.blocksize);
}

// ---- padding ------------------------------------------------------------

TEST(RsaPadding, LayoutOfAPaddedNumber) {
    longnumber x;
    x.from_string_bytes("abcdefgh");
    // The 4-byte length and 8 payload bytes make 12 content bytes; at 10 - 5 = 5 per block that
    // takes 3 blocks, hence the capacity of 30.
    EXPECT_EQ(3, prep_rsa(x, 10, 5));
    ASSERT_EQ(30u, x.capacity);
    const Bytes b = buffer(x);
    // Five content bytes per block, then five random ones.
    const Bytes content = {8, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
    for (size_t k = 0; k < content.size(); ++k) EXPECT_EQ(content[k], b[(k / 5) * 10 + k % 5]) << k;

    // The random bytes differ from one padding to the next.
    longnumber y;
    y.from_string_bytes("abcdefgh");
    prep_rsa(y, 10, 5);
    EXPECT_NE(b, buffer(y));
    EXPECT_EQ(8u, clean_rsa(y, 10, 5));
    EXPECT_EQ("6867666564636261", to_hex(y));
}

TEST(RsaPadding, TooMuchPaddingIsRefused) {
    Captured out;
    longnumber x;
    x.from_string_bytes("abc");
    const Bytes before = buffer(x);
    // Padding of 6 leaves 4 content bytes in a block of 10 and is refused, while 5 leaves 5 and is
    // accepted further down. A return of 0 means the number was not touched.
    EXPECT_EQ(0, prep_rsa(x, 10, 6));
    EXPECT_EQ(before, buffer(x));
    EXPECT_TRUE(out.has("too much padding error! \n nothing left for codin!"));
    EXPECT_EQ(0, prep_rsa(x, 10, -1));
    EXPECT_GT(prep_rsa(x, 10, 5), 0);
}

TEST(RsaPadding, RoundTrips) {
    struct Case {
        int32_t B, P;
    };
    // Four of these pairs, 5/0, 7/2, 10/5 and 33/28, leave exactly five content bytes, the
    // smallest amount the refusal test sees accepted.
    for (Case c : {Case{5, 0}, Case{7, 2}, Case{10, 5}, Case{33, 2}, Case{33, 28}, Case{256, 7}}) {
        for (size_t len : {0u, 1u, 4u, 13u, 100u, 1000u}) {
            SCOPED_TRACE(testing::Message() << "B " << c.B << " P " << c.P << " len " << len);
            const Bytes payload = random_payload(len, static_cast<unsigned>(len * 31 + c.B));
            longnumber x;
            if (len) x = exact(payload);
            const int32_t blocks = prep_rsa(x, c.B, c.P);
            const int32_t per = c.B - c.P;
            // Rounds (length + 4) / per up. With per = 5, a 1-byte payload fills one block
            // exactly, 4 bytes need two, and an empty payload still takes one block for its length
            // field.
            EXPECT_EQ((static_cast<int32_t>(len) + 4 + per - 1) / per, blocks);
            EXPECT_EQ(static_cast<uint32_t>(blocks * c.B), x.capacity);
            EXPECT_EQ(len, clean_rsa(x, c.B, c.P));
            if (len) {
                EXPECT_EQ(hex_lsb(payload.data(), len), hex_lsb(x.digits, len));
            } else {
                EXPECT_TRUE(x.is_zero());
            }
        }
    }
}

TEST(RsaPadding, DamagedPaddedNumbersAreRefused) {
    Captured out;
    longnumber x;
    x.from_string_bytes("payload");
    prep_rsa(x, 10, 5);
    // The 7-byte payload was padded to 30 bytes; one extra byte makes 31, which is not a multiple
    // of the block size 10.
    ASSERT_TRUE(x.resize(31, 0));
    const Bytes before = buffer(x);
    EXPECT_EQ(0u, clean_rsa(x, 10, 5));
    EXPECT_TRUE(out.has("Inconsisten Blocklength \n -> aborting clean_rsa()"));
    EXPECT_EQ(before, buffer(x));

    // A length field that claims more than the blocks hold.
    ASSERT_TRUE(x.resize(30, 0));
    x.digits[0] = 12;  // 12 + 4 > 3 blocks of 5
    EXPECT_EQ(0u, clean_rsa(x, 10, 5));
    EXPECT_TRUE(out.has("Inconsistent payload length"));
    // 11 + 4 = 15 fills the three blocks exactly, so this is the largest length accepted. It is
    // returned although the payload had 7 bytes, because the length field alone decides how much
    // is kept.
    x.digits[0] = 11;
    EXPECT_EQ(11u, clean_rsa(x, 10, 5));
}

// ---- block powers -------------------------------------------------------

// Python raises every B-byte block to e, checks that d undoes it, checks the
// top byte and undoes the padding from the layout; prints one payload a line.
struct Opened {
    // Not owned; the key numbers must stay alive until python_open has built its script from them.
    const KeyNumbers* key;
    std::string raw;  // the enciphered number's buffer, least significant first
};
// An independent check that shares no arithmetic with the code under test. The script assumes the
// layout used by the block powers: B-byte cipher blocks, each holding a plain block of B - 1 bytes
// whose last 2 are padding. All cases go into one script, and the results come back in the order
// given.
std::vector<std::string> python_open(const std::vector<Opened>& cases) {
    std::string script =
        "def open_(n, e, d, raw):\n"
        "    raw = bytes.fromhex(raw)\n"
        "    B = (n.bit_length() + 7) // 8\n"
        "    assert len(raw) % B == 0\n"
        "    content = b''\n"
        "    for i in range(0, len(raw), B):\n"
        "        c = int.from_bytes(raw[i:i + B], 'little')\n"
        "        m = pow(c, e, n)\n"
        "        assert pow(m, d, n) == c\n"
        "        assert m < 256 ** (B - 1)\n"
        "        content += m.to_bytes(B - 1, 'little')[:B - 1 - 2]\n"
        "    L = int.from_bytes(content[:4], 'little')\n"
        "    print('=' + content[4:4 + L].hex())\n";
    for (const Opened& c : cases)
        script += "open_(0x" + c.key->n + ", 0x" + c.key->e + ", 0x" + c.key->d + ", '" + c.raw + "')\n";
    std::istringstream in(qvtest::run_python(script));
    std::vector<std::string> lines;
    // The script puts = before each payload so that an empty one still yields a line; substr(1)
    // strips it again and would throw on a completely blank line.
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(1));
    return lines;
}

TEST(RsaBlocks, PrivatePowerMatchesPythonAndPublicPowerUndoesIt) {
    std::vector<Opened> cases;
    std::vector<std::string> expected;
    for (const KeyNumbers* k : {&small_key(), &large_key()}) {
        for (bool factors : {false, true}) {
            SCOPED_TRACE(testing::Message() << "modulus " << k->n << (factors ? " with factors" : ""));
            rsa_key key;
            make_private(key, *k, factors);
            ASSERT_EQ(factors ? 3 : 2, key.state);
            // Two hex digits make a byte, rounded up, so the small key's 16 digits give B = 8.
            const uint32_t B = (static_cast<uint32_t>(k->n.size()) + 1) / 2;
            for (size_t len : {0u, 1u, 3u, 40u, 301u}) {
                const Bytes payload = random_payload(len, static_cast<unsigned>(len + B));
                longnumber x;
                if (len) x = exact(payload);
                ASSERT_TRUE(enciph_d_rsa(x, key));
                const uint32_t m = B - 1;
                // Plain blocks have m = B - 1 bytes, 2 of them padding, but each grows to B bytes
                // under the power. With B = 8 and 40 payload bytes, 44 content bytes at 5 per
                // block give 9 blocks, or 72 bytes.
                EXPECT_EQ(((len + 4 + (m - 2) - 1) / (m - 2)) * B, x.capacity);
                // The enciphered bytes must be saved here, because deciph_e_rsa below overwrites x
                // with the payload.
                cases.push_back({k, hex_lsb(x.digits, x.capacity)});
                expected.push_back(hex_lsb(payload.data(), len));

                rsa_key pub(key.id, key.name, 0, key.e, key.n);
                // The public power is tried with the full state 3 key in one round and with a key
                // holding just e and n in the other.
                ASSERT_TRUE(deciph_e_rsa(x, factors ? key : pub));
                if (len) {
                    EXPECT_EQ(hex_lsb(payload.data(), len), hex_lsb(x.digits, len));
                } else {
                    EXPECT_TRUE(x.is_zero());
                }
            }
        }
    }
    EXPECT_EQ(expected, python_open(cases));
}

TEST(RsaBlocks, RefusalsLeaveTheNumberAsItWas) {
    const KeyNumbers& k = small_key();
    rsa_key key;
    make_private(key, k, false);
    Captured out;

    rsa_key pub("k1", "Ann", 0, num(k.e), num(k.n));
    longnumber x;
    x.from_string_bytes("message");
    const Bytes before = buffer(x);
    EXPECT_FALSE(enciph_d_rsa(x, pub));
    EXPECT_TRUE(out.has("signature needs private key!!?!"));
    EXPECT_EQ(before, buffer(x));

    // A block whose public power has a nonzero top byte.
    longnumber high;  // 256^7 + 5: below n, but not below 256^7
    high.set_int(5);
    high.resize(8, 0);
    high.write_bytes(longnumber::after_write::stale)[7] = 1;
    // Raising to d first means the public power gives back exactly 256^7 + 5, whose eighth byte is
    // 1. The resize afterwards makes the result one full 8-byte block, so the length check passes
    // and the top byte is what causes the refusal.
    high.powmod(num(k.d), num(k.n));
    ASSERT_TRUE(high.resize(8, 0));
    const Bytes block = buffer(high);
    longnumber y = exact(block);
    EXPECT_FALSE(deciph_e_rsa(y, pub));
    EXPECT_TRUE(out.has("error in deciph_e_rsa \n hibyte not zero"));
    EXPECT_EQ(block, buffer(y));

    // A damaged key whose modulus is shorter than two bytes: nothing to
    // decipher with, so the block is not passed on as plaintext.
    for (const char* n : {"cb", "0"}) {
        rsa_key damaged("k1", "Ann", 0, num(k.e), num(n));
        longnumber w = exact(block);
        EXPECT_FALSE(deciph_e_rsa(w, damaged)) << n;
        EXPECT_EQ(block, buffer(w)) << n;
    }
    EXPECT_TRUE(out.has("inconsistent length in deciph\n out Blockmodulus!"));

    // A length that is no whole number of blocks.
    longnumber z;
    z.from_string_bytes("12");
    ASSERT_TRUE(enciph_d_rsa(z, key));
    // Two payload bytes plus the length field are 6 content bytes, so two blocks or 16 bytes;
    // adding 2 gives 18, which 8 does not divide.
    ASSERT_TRUE(z.resize(z.capacity + 2, 0));
    EXPECT_FALSE(deciph_e_rsa(z, pub));
    EXPECT_TRUE(out.has("inconsistent length in deciph\n out Blockmodulus!"));
}

// ---- the text files -------------------------------------------------------

TEST(RsaText, ExportFileHasItsExactForm) {
    const std::string dir = qvtest::fresh_dir("export");
    rsa_key pub("k1", "Ann Example", 7, num(small_key().e), num(small_key().n));
    ASSERT_TRUE(export_rsa_key(pub, wxString::FromUTF8(dir.c_str())));
    EXPECT_EQ(std::set<std::string>{"k1.r_exp"}, list_dir(dir));
    // Numbers are written in decimal, with a trailing space and no final newline. The block size
    // of 7 does not appear in the text.
    EXPECT_EQ("id: k1  Name: Ann Example  \n e: 65537  n: 18446743979220271189 ", qvtest::read_file(dir + "/k1.r_exp"));

    // Written again: the new export in whole, the earlier one kept as _old.
    rsa_key other("k1", "Bo", 7, num("3"), num("cb"));
    ASSERT_TRUE(export_rsa_key(other, wxString::FromUTF8(dir.c_str())));
    EXPECT_EQ("id: k1  Name: Bo  \n e: 3  n: 203 ", qvtest::read_file(dir + "/k1.r_exp"));
    EXPECT_EQ("id: k1  Name: Ann Example  \n e: 65537  n: 18446743979220271189 ",
              qvtest::read_file(dir + "/k1.r_exp_old"));
    EXPECT_EQ((std::set<std::string>{"k1.r_exp", "k1.r_exp_old"}), list_dir(dir));
}

TEST(RsaText, ExportRefusals) {
    const std::string dir = qvtest::fresh_dir("export");
    // Exporting into a nested directory lets the listing of its parent reveal a file that an id
    // such as ../evil would have placed outside.
    const std::string inner = dir + "/inner";
    ASSERT_TRUE(qv::make_private_directory(inner));
    Captured out;
    rsa_key unverified;
    EXPECT_FALSE(export_rsa_key(unverified, wxString::FromUTF8(inner.c_str())));
    EXPECT_TRUE(out.has("Key not verfied, cannot export!"));
    // The key numbers are the ones exported successfully in the previous test, so it is the id
    // that causes each refusal here.
    for (const char* id : {"../evil", "a/b", "", "..", "x\ny"}) {
        rsa_key pub(wxString::FromUTF8(id), "Ann", 7, num("3"), num("cb"));
        EXPECT_FALSE(export_rsa_key(pub, wxString::FromUTF8(inner.c_str()))) << id;
    }
    EXPECT_TRUE(list_dir(inner).empty());
    EXPECT_EQ(std::set<std::string>{"inner"}, list_dir(dir));
    rsa_key pub("k2", "Ann", 7, num("3"), num("cb"));
    EXPECT_FALSE(export_rsa_key(pub, wxString::FromUTF8((dir + "/missing").c_str())));
    EXPECT_TRUE(out.has("File could not be opened for writing 8-O "));
}

TEST(RsaText, SignatureText) {
    const std::string dir = qvtest::fresh_dir("sig");
    longnumber v;
    v.from_dec("123456789012345678901234567890");
    ASSERT_TRUE(write_sig_text(wxString::FromUTF8((dir + "/s.txt").c_str()), v));
    // The value follows the rsg: prefix in decimal, with no newline at the end.
    EXPECT_EQ("rsg: 123456789012345678901234567890", qvtest::read_file(dir + "/s.txt"));
    // A second signature over the same name keeps the first as _old.
    v.from_dec("42");
    ASSERT_TRUE(write_sig_text(wxString::FromUTF8((dir + "/s.txt").c_str()), v));
    EXPECT_EQ("rsg: 42", qvtest::read_file(dir + "/s.txt"));
    EXPECT_EQ("rsg: 123456789012345678901234567890", qvtest::read_file(dir + "/s.txt_old"));
    Captured out;
    EXPECT_FALSE(write_sig_text(wxString::FromUTF8((dir + "/no/s.txt").c_str()), v));
    EXPECT_TRUE(out.has("sig_text \n not opened error"));
}

}  // namespace
