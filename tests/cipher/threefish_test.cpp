/*
 * Checks the Threefish block cipher at 256, 512 and 1024 bits against fixed answers, and by
 * deciphering what it enciphered. A table row is turned into key, tweak and block bytes; the key
 * and tweak are set in a context, and the byte or word calls then work from that context. One test
 * goes round the context and hands raw words to the 1024-bit function. The rest look at the key
 * schedule's extra words and at what happens after a refused size.
 */
#include "threefish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hex_util.h"

using hashtest::from_hex;
using hashtest::hex;

namespace {

// Counts down from 0xff; the longest block here, 128 bytes, ends at 0x80, so nothing wraps.
std::vector<unsigned char> descending(std::size_t n) {
    std::vector<unsigned char> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(0xff - i);
    return v;
}

// Key and block are both bits / 8 bytes long. The expected cipher is compared as text, so its hex
// must be written just as hex() prints it.
struct Known {
    uint32_t bits;
    bool zero;
    const char* expect;
};

// The published Threefish vectors: zero key, tweak and block; and the key
// 10 11 12 ..., the tweak 00 01 ... 0F and the block FF FE FD ...
const Known known[] = {
    {256, true, "84da2a1f8beaee947066ae3e3103f1ad536db1f4a1192495116b9f3ce6133fd8"},
    {512, true,
     "b1a2bbc6ef6025bc40eb3822161f36e375d1bb0aee3186fbd19e47c5d479947b7bc2f8586e35f0cff7e7f03084b0b7b1"
     "f1ab3961a580a3e97eb41ea14a6d7bbe"},
    {1024, true,
     "f05c3d0a3d05b304f785ddc7d1e036015c8aa76e2f217b06c6e1544c0bc1a90df0accb9473c24e0fd54fea68057f4332"
     "9cb454761d6df5cf7b2e9b3614fbd5a20b2e4760b40603540d82eabc5482c171c832afbe68406bc39500367a592943fa"
     "9a5b4a43286ca3c4cf46104b443143d560a4b230488311df4feef7e1dfe8391e"},
    {256, false, "e0d091ff0eea8fdfc98192e62ed80ad59d865d08588df476657056b5955e97df"},
    {512, false,
     "e304439626d45a2cb401cad8d636249a6338330eb06d45dd8b36b90e97254779272a0a8d99463504784420ea18c9a725"
     "af11dffea10162348927673d5c1caf3d"},
    {1024, false,
     "a6654ddbd73cc3b05dd777105aa849bce49372eaaffc5568d254771bab85531c94f780e7ffaae430d5d8af8c70eebbe1"
     "760f3b42b737a89cb363490d670314bd8aa41ee63c2e1f45fbd477922f8360b388d6125ea6c7af0ad7056d01796e90c8"
     "3313f4150a5716b30ed5f569288ae974ce2b4347926fce57de44512177dd7cde"},
};

struct Material {
    std::vector<unsigned char> key, tweak, plain;
};

// The vectors start zeroed, so a zero row needs no filling. For 1024 bits the pattern key runs
// from 0x10 to 0x8f.
Material material(const Known& c) {
    const std::size_t n = c.bits / 8;
    Material m{std::vector<unsigned char>(n), std::vector<unsigned char>(16), std::vector<unsigned char>(n)};
    if (!c.zero) {
        for (std::size_t i = 0; i < n; ++i) m.key[i] = static_cast<unsigned char>(0x10 + i);
        for (std::size_t i = 0; i < 16; ++i) m.tweak[i] = static_cast<unsigned char>(i);
        m.plain = descending(n);
    }
    return m;
}

TEST(Threefish, PublishedKnownAnswersBothDirections) {
    for (const Known& c : known) {
        SCOPED_TRACE(std::to_string(c.bits) + (c.zero ? " zero" : " pattern"));
        const Material m = material(c);
        threefish_key ctx;
        ASSERT_TRUE(threefish_set_key_bytes(&ctx, c.bits, m.key.data(), m.tweak.data()));
        std::vector<unsigned char> out(m.plain.size());
        threefish_encrypt_block(&ctx, m.plain.data(), out.data());
        EXPECT_EQ(c.expect, hex(out));
        std::vector<unsigned char> back(out.size());
        // Deciphering starts from the table's cipher, not from out, so matching errors in the two
        // directions cannot cancel each other.
        threefish_decrypt_block(&ctx, from_hex(c.expect).data(), back.data());
        EXPECT_EQ(hex(m.plain), hex(back));
    }
}

// The plain word-level functions that Skein's callers use agree with the
// context form.
TEST(Threefish, WordFunctionsMatchContext) {
    // Picked by position: this must stay the 1024-bit pattern row, because the copies below take
    // 128 bytes of key and block.
    const Known& c = known[5];
    const Material m = material(c);
    uint64_t k[16], t[2], in[16], out[16];
    std::memcpy(k, m.key.data(), 128);
    std::memcpy(t, m.tweak.data(), 16);
    std::memcpy(in, m.plain.data(), 128);
    threefish::encrypt_1024(k, t, in, out);
    EXPECT_EQ(c.expect, hex(reinterpret_cast<unsigned char*>(out), 128));
}

// In place, at byte and word level, for all sizes; and the context is
// unchanged by a block operation.
TEST(Threefish, InPlaceAndRepeatable) {
    for (const Known& c : known) {
        const Material m = material(c);
        threefish_key ctx;
        ASSERT_TRUE(threefish_set_key_bytes(&ctx, c.bits, m.key.data(), m.tweak.data()));
        // Copied after the key is set, so the later comparison shows only what enciphering a block
        // changed.
        const threefish_key before = ctx;
        std::vector<unsigned char> buf = m.plain;
        threefish_encrypt_block(&ctx, buf.data(), buf.data());
        EXPECT_EQ(c.expect, hex(buf));
        EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
        // Sized for the largest state; at 256 bits just the first four words are filled and
        // compared.
        uint64_t w[16];
        std::memcpy(w, m.plain.data(), m.plain.size());
        threefish_encrypt_words(&ctx, w, w);
        EXPECT_EQ(c.expect, hex(reinterpret_cast<unsigned char*>(w), m.plain.size()));
        threefish_decrypt_words(&ctx, w, w);
        EXPECT_EQ(hex(m.plain), hex(reinterpret_cast<unsigned char*>(w), m.plain.size()));
    }
}

TEST(Threefish, KeyScheduleParityTweakAndEngineSplit) {
    threefish_key ctx;
    const uint64_t zero[16] = {};
    ASSERT_TRUE(threefish_set_key(&ctx, 1024, zero, zero));
    // The entry after the key words is their XOR with the parity constant, so a zero key leaves
    // the constant itself.
    EXPECT_EQ(threefish::key_parity, ctx.key[16]);
    EXPECT_EQ(0u, ctx.tweak[2]);
    // A 256-bit key writes entries 0 to 4 only.
    ctx.key[7] = 77;
    const uint64_t k4[4] = {1, 2, 3, 4}, tw[2] = {5, 9};
    ASSERT_TRUE(threefish_set_key(&ctx, 256, k4, tw));
    EXPECT_EQ(threefish::key_parity ^ 1 ^ 2 ^ 3 ^ 4, ctx.key[4]);
    // The 77 put there beforehand survives, which shows that the shorter key did not write past
    // its own entries.
    EXPECT_EQ(77u, ctx.key[7]);
    EXPECT_EQ(5u ^ 9u, ctx.tweak[2]);
    // Key and tweak from one 144-byte block, as the file engines take them.
    std::vector<unsigned char> block(144);
    for (int i = 0; i < 144; ++i) block[i] = static_cast<unsigned char>(i);
    ASSERT_TRUE(threefish_set_key_bytes(&ctx, 1024, block.data(), block.data() + 128));
    // Tweak bytes 0x80 to 0x87 load with the lowest byte first, so 0x80 ends up as the low byte of
    // the word.
    EXPECT_EQ(0x8786858483828180ULL, ctx.tweak[0]);
    EXPECT_EQ(0x8f8e8d8c8b8a8988ULL, ctx.tweak[1]);
}

TEST(Threefish, OtherStateSizesAreRefusedAndTouchNothing) {
    for (uint32_t bad : {0u, 128u, 768u, 2048u, 1023u}) {
        threefish_key ctx;
        const uint64_t k[16] = {}, t[2] = {};
        EXPECT_FALSE(threefish_set_key(&ctx, bad, k, t)) << bad;
        std::vector<unsigned char> out(128, 0x5a);
        const std::vector<unsigned char> in(128, 1);
        // These calls run on a context whose key setting failed; the 0x5a filling would reveal any
        // byte written.
        threefish_encrypt_block(&ctx, in.data(), out.data());
        threefish_decrypt_block(&ctx, in.data(), out.data());
        EXPECT_EQ(std::vector<unsigned char>(128, 0x5a), out);
        uint64_t w[16] = {42};
        threefish_encrypt_words(&ctx, w, w);
        EXPECT_EQ(42u, w[0]);
    }
}

// Deciphering inverts enciphering for varied keys, tweaks and blocks.
TEST(Threefish, DecryptInvertsEncryptForManyKeys) {
    uint64_t x = 0x9e3779b97f4a7c15ULL;
    // A xorshift generator with a fixed seed repeats the same values on every run. The seed must
    // not be zero, since zero would yield only zeros.
    auto next = [&] { x ^= x << 13; x ^= x >> 7; x ^= x << 17; return x; };
    for (uint32_t bits : {256u, 512u, 1024u}) {
        for (int trial = 0; trial < 20; ++trial) {
            uint64_t k[16], t[2], p[16], c[16], d[16];
            for (auto& w : k) w = next();
            for (auto& w : t) w = next();
            for (auto& w : p) w = next();
            threefish_key ctx;
            ASSERT_TRUE(threefish_set_key(&ctx, bits, k, t));
            threefish_encrypt_words(&ctx, p, c);
            threefish_decrypt_words(&ctx, c, d);
            // Only bits / 8 bytes are compared, because smaller states leave the tails of c and d
            // unset.
            EXPECT_EQ(0, std::memcmp(p, d, bits / 8));
            // Without this, a cipher that merely copied its input would pass.
            EXPECT_NE(0, std::memcmp(p, c, bits / 8));
        }
    }
}

}  // namespace
