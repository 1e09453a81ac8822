/*
 * Checks the Skein hash with 256, 512 and 1024 bit states against published digests, against
 * itself and against a Python model. A one-shot helper produces the digest of a whole message, and
 * the tests that feed a context in pieces compare their result with it. A context goes through
 * prepare, then a plain or keyed init, then updates, then final. Other tests pin down the edges:
 * empty updates, an empty key, no output and an unsupported state size.
 */
#include "skein.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "hex_util.h"
#include "test_env.h"

using hashtest::descending;
using hashtest::from_hex;
using hashtest::pattern;
using hashtest::hex;

namespace {

// The buffer has one byte more than the digest needs, preset to 0xAA, to catch a write just past
// the end. Bits round up to whole bytes: 12 bits give (12 + 7) / 8 = 2 digest bytes and a buffer
// of 3. The guard byte is removed before the conversion to hex.
std::string skein_hex(int32_t state_bits, uint64_t output_bits, const std::vector<unsigned char>& m) {
    std::vector<unsigned char> out((output_bits + 7) / 8 + 1, 0xAA);
    EXPECT_EQ(0, skein_hash(state_bits, output_bits, m.data(), m.size(), out.data()));
    EXPECT_EQ(0xAA, out.back()) << "wrote past the output length";
    out.pop_back();
    return hex(out);
}

// State and output size are independent, as in the 512/256 row. Message lengths that fill whole
// blocks matter most: with a 256-bit state, 32 and 64 bytes are exactly one and two blocks, so the
// last full block must be treated as the final one, with no empty block after it.
struct Known {
    int32_t state_bits;
    uint64_t output_bits;
    std::size_t message_length;  // 0: empty; 1: the byte FF; else FF FE FD ...
    const char* digest;
};

// Published Skein 1.3 values.
const Known known_answers[] = {
    {256, 256, 0, "c8877087da56e072870daa843f176e9453115929094c3a40c463a196c29bf7ba"},
    {512, 256, 0, "39ccc4554a8b31853b9de7a1fe638a24cce6b35a55f2431009e18780335d2621"},
    {512, 512, 0,
     "bc5b4c50925519c290cc634277ae3d6257212395cba733bbad37a4af0fa06af41fca7903d06564fea7a2d3730dbdb80c"
     "1f85562dfcc070334ea4d1d9e72cba7a"},
    {256, 256, 1, "0b98dcd198ea0e50a7a244c444e25c23da30c10fc9a1f270a6637f1f34e67ed2"},
    {256, 256, 32, "8d0fa4ef777fd759dfd4044e6f6a5ac3c774aec943dcfc07927b723b5dbf408b"},
    {256, 256, 64, "df28e916630d0b44c4a849dc9a02f07a07cb30f732318256b15d865ac4ae162f"},
    {512, 512, 1,
     "71b7bce6fe6452227b9ced6014249e5bf9a9754c3ad618ccc4e0aae16b316cc8ca698d864307ed3e80b6ef1570812ac5"
     "272dc409b5a012df2a579102f340617a"},
    {512, 512, 64,
     "45863ba3be0c4dfc27e75d358496f4ac9a736a505d9313b42b2f5eada79fc17f63861e947afb1d056aa199575ad3f8c9"
     "a3cc1780b5e5fa4cae050e989876625b"},
    {512, 512, 128,
     "91cca510c263c4ddd010530a33073309628631f308747e1bcbaa90e451cab92e5188087af4188773a332303e6667a7a2"
     "10856f742139000071f48e8ba2a5adb7"},
    {1024, 1024, 1,
     "e62c05802ea0152407cdd8787fda9e35703de862a4fbc119cff8590afe79250bccc8b3faf1bd2422ab5c0d263fb2f8af"
     "b3f796f048000381531b6f00d85161bc0fff4bef2486b1ebcd3773fabf50ad4ad5639af9040e3f29c6c931301bf79832"
     "e9da09857e831e82ef8b4691c235656515d437d2bda33bcec001c67ffde15ba8"},
    {1024, 1024, 128,
     "1f3e02c46fb80a3fcd2dfbbc7c173800b40c60c2354af551189ebf433c3d85f9ff1803e6d920493179ed7ae7fce69c35"
     "81a5a2f82d3e0c7a295574d0cd7d217c484d2f6313d59a7718ead07d0729c24851d7e7d2491b902d489194e6b7d369db"
     "0ab7aa106f0ee0a39a42efc54f18d93776080985f907574f995ec6a37153a578"},
};

TEST(Skein, PublishedKnownAnswers) {
    for (const Known& k : known_answers) {
        const auto m = descending(k.message_length);
        // One side is a std::string, so the text is compared and not the pointer; the digests in
        // the table must stay in the same letter case as the output of hex.
        EXPECT_EQ(k.digest, skein_hex(k.state_bits, k.output_bits, m))
            << "Skein-" << k.state_bits << "-" << k.output_bits << " of " << k.message_length << " bytes";
    }
}

// Lengths around every multiple of the block size, and the message fed in
// uneven pieces, give the same digest as one update.
TEST(Skein, PiecesEqualOneShotAroundBlockBoundaries) {
    for (int32_t bits : {256, 512, 1024}) {
        const std::size_t block = bits / 8;
        for (std::size_t k = 0; k <= 4; ++k) {
            // For 256 bits and k = 1 this gives 32, 33 and 31. The condition keeps k = 0 from
            // wrapping 0 - 1 round to a huge unsigned length; it tests length 0 twice instead.
            for (std::size_t n : {k * block, k * block + 1, k * block > 0 ? k * block - 1 : 0}) {
                const auto m = pattern(n, uint32_t(n + bits));
                const std::string whole = skein_hex(bits, bits, m);
                // A piece of block - 1 leaves the buffer one byte short, so the next piece has to
                // be split: with 32-byte blocks, 31 + 31 bytes fill one block and leave 30. A
                // piece of block + 1 crosses a boundary at once.
                for (std::size_t piece : {std::size_t(1), std::size_t(7), block - 1, block, block + 1}) {
                    skein_ctx ctx;
                    ASSERT_EQ(0, skein_prepare(ctx, bits));
                    ASSERT_EQ(0, skein_init(ctx, bits));
                    // With n = 0 the body never runs, and the digest comes from init and final
                    // alone.
                    for (std::size_t i = 0; i < n; i += piece) {
                        ASSERT_EQ(0, skein_update(ctx, m.data() + i, std::min(piece, n - i)));
                        // An empty update after each piece must not push out a full block that is
                        // still waiting, because that block may turn out to be the last and then
                        // needs the final flag.
                        ASSERT_EQ(0, skein_update(ctx, m.data(), 0));
                    }
                    std::vector<unsigned char> out(block);
                    ASSERT_EQ(0, skein_final(ctx, out.data()));
                    EXPECT_EQ(whole, hex(out)) << bits << " bits, n=" << n << ", pieces of " << piece;
                }
            }
        }
    }
}

TEST(Skein, FilePiecesOf4000Bytes) {
    // 4000 is 31 blocks of 128 bytes plus 32, so the four pieces start at offsets 0, 32, 64 and 96
    // within a block. The total of 13234 bytes ends with a partial block of 50.
    const auto m = pattern(4000 * 3 + 1234, 7);
    const std::string whole = skein_hex(1024, 1024, m);
    skein_ctx ctx;
    skein_prepare(ctx, skein_1024);
    skein_init(ctx, 1024);
    for (std::size_t i = 0; i < m.size(); i += 4000)
        skein_update(ctx, m.data() + i, std::min<std::size_t>(4000, m.size() - i));
    unsigned char out[128];
    skein_final(ctx, out);
    EXPECT_EQ(whole, hex(out, 128));
}

TEST(Skein, EmptyUpdateChangesNothing) {
    const auto m = pattern(200, 2);
    skein_ctx ctx;
    skein_prepare(ctx, skein_1024);
    skein_init(ctx, 1024);
    // Exactly one full block, the point where an empty update could wrongly process it.
    skein_update(ctx, m.data(), 128);
    skein_ctx before;
    // Copying raw bytes takes any padding in the struct along, so the memcmp below cannot fail on
    // padding alone.
    std::memcpy(&before, &ctx, sizeof ctx);
    EXPECT_EQ(0, skein_update(ctx, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
}

TEST(Skein, EmptyKeyIsUnkeyed) {
    const auto m = pattern(300, 3);
    for (int32_t bits : {256, 512, 1024}) {
        skein_ctx ctx;
        skein_prepare(ctx, bits);
        // A null key of length 0 must give the same start as the plain init. The 1024 output bits
        // take four output blocks with the 256-bit state, two with 512 and one with 1024.
        ASSERT_EQ(0, skein_mac_init(ctx, nullptr, 0, 1024));
        skein_update(ctx, m.data(), m.size());
        unsigned char out[128];
        skein_final(ctx, out);
        EXPECT_EQ(skein_hex(bits, 1024, m), hex(out, 128));
    }
}

TEST(Skein, ZeroOutputLengthWritesNothing) {
    unsigned char out[4] = {1, 2, 3, 4};
    skein_ctx ctx;
    skein_prepare(ctx, skein_512);
    // Zero output bits round to zero bytes, yet final must still report success.
    skein_init(ctx, 0);
    EXPECT_EQ(0, skein_final(ctx, out));
    EXPECT_EQ(0, std::memcmp(out, "\x01\x02\x03\x04", 4));
}

TEST(Skein, UnsupportedStateSizeChangesNothing) {
    skein_ctx ctx;
    // Prepare itself is expected to return 0 for 300 bits; the refusal shows as 1 from each later
    // call, which must leave both context and output alone.
    EXPECT_EQ(0, skein_prepare(ctx, 300));
    skein_ctx before;
    std::memcpy(&before, &ctx, sizeof ctx);
    unsigned char key[3] = {1, 2, 3}, out[16] = {};
    EXPECT_EQ(1, skein_init(ctx, 256));
    EXPECT_EQ(1, skein_mac_init(ctx, key, 3, 256));
    EXPECT_EQ(1, skein_update(ctx, key, 3));
    EXPECT_EQ(1, skein_final(ctx, out));
    EXPECT_EQ(0, std::memcmp(&before, &ctx, sizeof ctx));
    for (unsigned char c : out) EXPECT_EQ(0, c);
}

// An independent model of Skein (whole-message UBI, a Threefish that moves its
// words after every round) checks the keyed form, long and odd output lengths
// and multi-block keys. The model first proves itself on published values.
TEST(Skein, KeyedAndLongOutputsMatchIndependentModel) {
    struct Case {
        int32_t bits;
        uint64_t out_bits;
        std::size_t key_len, msg_len;
    };
    // Keys of 129, 200 and 33 bytes need 2, 4 and 2 blocks. 2056 bits are 257 bytes, so a 512-bit
    // state needs five output blocks. For 12 bits the model returns two whole bytes without
    // masking the spare bits, and the C++ digest must match them.
    const Case cases[] = {
        {1024, 1024, 1, 10},  {1024, 1024, 128, 0}, {1024, 1024, 129, 300}, {1024, 1024, 64, 4000},
        {512, 512, 64, 65},   {512, 512, 200, 1},   {256, 1024, 33, 31},    {256, 256, 32, 32},
        {1024, 1000, 5, 128}, {512, 8, 7, 1},       {512, 2056, 0, 64},     {256, 12, 1, 0},
    };
    std::ostringstream script;
    // In ubi the position counts message bytes without padding: 300 bytes in 128-byte blocks get
    // 84 zero bytes, and the positions are 128, 256 and 300. An empty message still makes one zero
    // block. The asserts run before the first print, so a wrong model prints no digests.
    script << R"PY(
M = (1 << 64) - 1
from functools import reduce
R = {4: [[14,16],[52,57],[23,40],[5,37],[25,33],[46,12],[58,22],[32,32]],
     8: [[46,36,19,37],[33,27,14,42],[17,49,36,39],[44,9,54,56],[39,30,34,24],[13,50,10,17],[25,29,39,43],[8,35,56,22]],
     16: [[24,13,8,47,8,17,22,37],[38,19,10,55,49,18,23,52],[33,4,51,13,34,41,59,17],[5,20,48,41,47,28,16,25],
          [41,9,37,31,12,47,44,30],[16,34,56,51,4,53,42,41],[31,44,47,46,19,42,44,25],[9,48,35,52,23,31,37,20]]}
P = {4: [0,3,2,1], 8: [2,1,4,7,6,5,0,3], 16: [0,9,2,13,6,11,4,15,10,7,12,3,14,5,8,1]}
def threefish(key, tweak, v):
    n = len(key); rounds = 80 if n == 16 else 72
    k = key + [reduce(lambda a, b: a ^ b, key, 0x1BD11BDAA9FC1A22)]
    t = [tweak[0], tweak[1], tweak[0] ^ tweak[1]]
    def sub(s):
        w = [k[(s + i) % (n + 1)] for i in range(n)]
        w[n-3] = (w[n-3] + t[s % 3]) & M; w[n-2] = (w[n-2] + t[(s+1) % 3]) & M; w[n-1] = (w[n-1] + s) & M
        return w
    for d in range(rounds):
        if d % 4 == 0: v = [(a + b) & M for a, b in zip(v, sub(d // 4))]
        f = []
        for j in range(n // 2):
            x0, x1, r = v[2*j], v[2*j+1], R[n][d % 8][j]
            y0 = (x0 + x1) & M
            f += [y0, (((x1 << r) | (x1 >> (64 - r))) & M) ^ y0]
        v = [f[P[n][i]] for i in range(n)]
    return [(a + b) & M for a, b in zip(v, sub(rounds // 4))]
def ubi(g, msg, typ):
    n = len(g); b = 8 * n
    padded = msg + bytes(-len(msg) % b) if msg else bytes(b)
    count = len(padded) // b
    for i in range(count):
        blk = padded[i*b:(i+1)*b]
        pos = min((i + 1) * b, len(msg))
        t1 = (typ << 56) | ((1 << 62) if i == 0 else 0) | ((1 << 63) if i == count - 1 else 0)
        w = [int.from_bytes(blk[8*j:8*j+8], 'little') for j in range(n)]
        g = [c ^ m for c, m in zip(threefish(g, [pos, t1], w), w)]
    return g
def skein(bits, out_bits, msg, key=b''):
    g = [0] * (bits // 64)
    if key: g = ubi(g, key, 0)
    cfg = b'SHA3' + (1).to_bytes(2, 'little') + bytes(2) + out_bits.to_bytes(8, 'little') + bytes(16)
    g = ubi(g, cfg, 4)
    g = ubi(g, msg, 48)
    n = (out_bits + 7) // 8; out = b''; i = 0
    while len(out) < n:
        out += b''.join(x.to_bytes(8, 'little') for x in ubi(g, i.to_bytes(8, 'little'), 63)); i += 1
    return out[:n]
assert skein(512, 512, b'\xff').hex().startswith('71b7bce6fe6452227b9ced6014249e5b')
assert skein(1024, 1024, b'\xff').hex().startswith('e62c05802ea0152407cdd8787fda9e35')
)PY";
    // Holds the digests from the C++ code; the model's arrive later as lines of output.
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        const auto key = pattern(c.key_len, uint32_t(c.key_len * 3 + 1));
        const auto msg = pattern(c.msg_len, uint32_t(c.msg_len * 5 + 2));
        // Each case adds one print, so output line i belongs to case i. An empty key becomes b'',
        // for which the model skips the key step.
        script << "print(skein(" << c.bits << ", " << c.out_bits << ", bytes.fromhex('" << hex(msg)
               << "'), bytes.fromhex('" << hex(key) << "')).hex())\n";
        skein_ctx ctx;
        skein_prepare(ctx, c.bits);
        EXPECT_EQ(0, skein_mac_init(ctx, key.data(), key.size(), c.out_bits));
        // Fed in two uneven pieces.
        const std::size_t half = msg.size() / 3;
        // A third comes first: 4000 bytes split into 1333 and 2667, a single byte into 0 and 1,
        // and an empty message into two empty updates.
        skein_update(ctx, msg.data(), half);
        skein_update(ctx, msg.data() + half, msg.size() - half);
        std::vector<unsigned char> out((c.out_bits + 7) / 8);
        EXPECT_EQ(0, skein_final(ctx, out.data()));
        expected.push_back(hex(out));
    }
    std::istringstream lines(qvtest::run_python(script.str()));
    for (std::size_t i = 0; i < expected.size(); ++i) {
        // Declared afresh in each round, so if the output ends early the line is empty and the
        // comparison fails.
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, expected[i]) << "case " << i;
    }
}

}  // namespace
