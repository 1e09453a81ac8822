// The one-way mixing of long numbers: byte for byte against the independent
// Python model, and the identities and edge cases the mixing rules state.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "developments.h"
#include "lonu_mixing.h"
#include "rp_test_util.h"

using namespace rptest;

namespace {

struct Case {
    std::string python;                  // an expression giving (result, bytes)
    std::function<std::string()> cpp;    // "result:hex"
};

std::string outcome(int r, const longnumber& x) { return std::to_string(r) + ":" + hex(buffer_of(x)); }

}  // namespace

TEST(LonuMixing, AgreesWithTheModelByteForByte) {
    std::vector<Case> cases;
    std::mt19937 rng(4101);
    auto pick = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(rng() % (hi - lo + 1)); };
    for (int k = 0; k < 48; ++k) {
        const uint32_t cap = k < 6 ? 2 + k : pick(2, 70);
        const uint32_t vlen = std::min(cap, k % 5 == 0 ? cap : pick(0, cap));
        Bytes value = random_bytes(vlen, 100 + k);
        if (vlen && k % 7 == 3) value[vlen - 1] = 0;  // a stale-looking top
        const int32_t rounds = static_cast<int32_t>(pick(1, 3));
        Bytes buf(cap, 0);
        std::copy(value.begin(), value.end(), buf.begin());
        const std::string pybuf = py_bytes(buf);
        const std::string rs = std::to_string(rounds);

        cases.push_back({"m.mix(" + pybuf + ", " + rs + ")", [=] {
                             longnumber x = number(value, cap);
                             int r = lonu_mix(x, rounds, 0);
                             return outcome(r, x);
                         }});
        cases.push_back({"m.mix_oneway(" + pybuf + ", " + rs + ")", [=] {
                             longnumber x = number(value, cap);
                             int r = lonu_mix_oneway(x, rounds, 0);
                             return outcome(r, x);
                         }});

        const uint32_t out_len = pick(1, 48);
        const uint32_t min_len = k % 3 == 0 ? pick(0, 64) : 0;
        const bool with_other = k % 2 == 1;
        const uint32_t ocap = pick(1, 12);
        Bytes other = random_bytes(pick(0, ocap), 900 + k);
        if (k % 4 == 1) other.clear();  // a zero other number
        Bytes obuf(ocap, 0);
        std::copy(other.begin(), other.end(), obuf.begin());
        const std::string pyother = with_other ? py_bytes(obuf) : std::string("None");
        const std::string tail = ", " + rs + ", " + pyother + ", " + std::to_string(out_len) + ", " +
                                 std::to_string(min_len) + ")";
        const bool hash_mix_ok = !(with_other && (other.empty() || vlen == 0));
        if (hash_mix_ok) {
            cases.push_back({"m.hash_mix(" + pybuf + tail, [=] {
                                 longnumber x = number(value, cap);
                                 longnumber o = number(other, ocap);
                                 int r = lonu_hash_mix(x, rounds, with_other ? &o : nullptr, out_len, min_len, 0);
                                 return outcome(r, x);
                             }});
        }
        cases.push_back({"m.hash_develop_o(" + pybuf + tail, [=] {
                             longnumber x = number(value, cap);
                             longnumber o = number(other, ocap);
                             int r = lonu_hash_develop_o(x, rounds, with_other ? &o : nullptr, out_len, min_len, 0);
                             return outcome(r, x);
                         }});
    }

    std::ostringstream script;
    script << model_prelude() << "def out(t):\n    r, b = t\n    print(str(r) + ':' + bytes(b).hex())\n";
    for (const Case& c : cases) script << "out(" << c.python << ")\n";
    const auto lines = lines_of(qvtest::run_python(script.str()));
    ASSERT_EQ(cases.size(), lines.size());
    Messages quiet;
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(lines[i], cases[i].cpp()) << cases[i].python;
}

TEST(LonuMixing, DevelopRefusesIrregularSizesAndWarnsOnShortOnes) {
    Messages log;
    longnumber one = number({7}, 4);
    EXPECT_EQ(0, lonu_develop(one, 0));
    EXPECT_EQ(7, one.digits[0]);
    Bytes big = random_bytes(32001, 1);
    big.back() = 1;
    longnumber large = number(big, 32001);
    EXPECT_EQ(0, lonu_develop(large, 0));
    EXPECT_EQ(2u, log.count("irregular lonu-size, aborting"));

    // 24 bytes with the warning: warned, and developed as the lanes say.
    Bytes v = random_bytes(24, 2);
    v[23] = 0x80;
    longnumber x = number(v, 30);
    Bytes expect = v;
    ASSERT_TRUE(develop_ln2_mt(expect.data(), 24, 2, 3, 1, 1));
    ASSERT_NE(0, expect[23]) << "pick another seed: the top byte vanished";
    EXPECT_EQ(1, lonu_develop(x, 1));
    EXPECT_TRUE(log.has(lonu_weak_warning));
    EXPECT_EQ(hex(expect), hex(x.digits, 24));
    EXPECT_EQ(24u, x.len);
}

TEST(LonuMixing, MixRepairsAVanishedTopByte) {
    // Find values whose top byte the mixers turn into zero, and check the
    // repair: (len0 * new length) mod 256, or 42 when that is zero too.
    int found = 0;
    for (uint32_t seed = 0; seed < 20000 && found < 3; ++seed) {
        // The mixers write bytes 0 .. C - 2: with the value filling them, the
        // length drops below len0 exactly when byte len0 - 1 becomes zero.
        Bytes v = random_bytes(8, seed);
        v[7] |= 1;
        longnumber raw = number(v, 9);
        const uint32_t len0 = raw.len;
        lonu_smear_bytes(raw, 127, 1, 2);
        lonu_modmix_bytes(raw);
        lonu_rotmix_bytes(raw);
        if (raw.digits[len0 - 1] != 0) continue;
        ++found;
        raw.setsize(1);
        unsigned char want = static_cast<unsigned char>((len0 * raw.len) % 256);
        if (want == 0) want = 42;
        longnumber x = number(v, 9);
        EXPECT_EQ(1, lonu_mix(x, 1, 0));
        EXPECT_EQ(want, x.digits[len0 - 1]);
        EXPECT_GE(x.len, len0);
    }
    EXPECT_GT(found, 0);
}

TEST(LonuMixing, ShortNumbersAreRefusedUnchanged) {
    Messages log;
    for (auto op : {+[](longnumber& x) { return (int)lonu_mix(x, 2, 1); },
                    +[](longnumber& x) { return (int)lonu_mix_oneway(x, 2, 1); },
                    +[](longnumber& x) { return lonu_rotmix_bytes(x); },
                    +[](longnumber& x) { return lonu_modmix_bytes(x); }}) {
        longnumber x = number({9}, 8);
        EXPECT_EQ(0, op(x));
        EXPECT_EQ(hex(Bytes{9, 0, 0, 0, 0, 0, 0, 0}), hex(buffer_of(x)));
    }
    EXPECT_FALSE(log.has(lonu_weak_warning));  // a refused number is not warned about
    longnumber tiny = number({}, 1);
    EXPECT_EQ(0, lonu_hash_mix(tiny, 1, nullptr, 1, 0, 0));
    EXPECT_EQ(1u, tiny.capacity);
}

TEST(LonuMixing, SmearModesAndTheUntouchedTopByte) {
    Bytes v = random_bytes(12, 5);
    longnumber x = number(v, 12);
    lonu_smear_bytes(x, 3, 2, 0);
    Bytes f = v;
    f[0] = static_cast<unsigned char>(f[0] + 3);
    for (size_t i = 1; i + 1 < f.size(); ++i) f[i] = static_cast<unsigned char>(f[i] + f[i - 1] + 2);
    EXPECT_EQ(hex(f), hex(buffer_of(x)));  // mode 0: forward only, byte C-1 kept

    // The two mixers never write byte C - 1.
    Bytes w = random_bytes(20, 6);
    w[19] = 0xa5;
    longnumber y = number(w, 20);
    lonu_modmix_bytes(y);
    lonu_rotmix_bytes(y);
    EXPECT_EQ(0xa5, y.digits[19]);
}

TEST(LonuMixing, HashMixDependsOnCapacityAndKeepsTheMiddle) {
    Bytes key = random_bytes(64, 7);
    key[63] |= 0x80;
    // The check value layout: a 64-byte key of capacity 64 is its own work
    // block, and the result is bytes 16 .. 47 of its one-way mix.
    longnumber k = number(key, 64);
    longnumber w = number(key, 64);
    ASSERT_EQ(1, lonu_mix_oneway(w, 5, 0));
    ASSERT_EQ(1, lonu_hash_mix(k, 5, nullptr, 32, 0, 0));
    EXPECT_EQ(32u, k.capacity);
    EXPECT_EQ(hex(w.digits + 16, 32), hex(buffer_of(k)));

    longnumber a = number(key, 64), b = number(key, 66);
    lonu_hash_mix(a, 5, nullptr, 32, 0, 0);
    lonu_hash_mix(b, 5, nullptr, 32, 0, 0);
    EXPECT_NE(hex(buffer_of(a)), hex(buffer_of(b)));
}

TEST(LonuMixing, HashDevelopOnlyDevelopsTheRecordedLength) {
    Bytes v = random_bytes(20, 8);
    v[19] |= 1;
    longnumber x = number(v, 20);
    ASSERT_EQ(1, lonu_hash_develop_o(x, 2, nullptr, 32, 0, 0));
    Bytes dev = v;
    ASSERT_TRUE(develop_o(dev.data(), 20, 2, 2, 0));
    EXPECT_EQ(hex(dev), hex(x.digits, 20));
    EXPECT_EQ(hex(v.data(), 12), hex(x.digits + 20, 12));  // the fill, not developed

    longnumber y = number(v, 20);
    ASSERT_EQ(1, lonu_hash_mix(y, 2, nullptr, 32, 0, 0));
    EXPECT_NE(hex(v.data(), 12), hex(y.digits + 20, 12));  // hash_mix mixes all 32
}

namespace {

// The two byte mixers as first written, with a branch wherever the bytes
// choose and the divide for every reduction: the model that the mixers
// without secret-dependent branches and divides must match byte for byte.
namespace plain {

unsigned char ror8(unsigned char x, uint32_t k) {
    k &= 7u;
    if (k == 0) return x;
    return static_cast<unsigned char>((x >> k) | (x << (8u - k)));
}

void rotation_pass(unsigned char* p, uint32_t n, uint32_t j, uint32_t s, uint32_t u) {
    for (uint32_t k = 0; k < 2 * n; ++k) {
        unsigned char e = p[(j + k) % n];
        uint32_t q = e % n;
        unsigned char f = p[q];
        if ((f >> (k % 8)) & 1u) {
            p[q] = ror8(f, s);
            u += f;
        } else {
            p[q] = ror8(f, u);
            s += f;
        }
        j = q;
    }
}

void rotmix(unsigned char* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char a = p[i];
        uint32_t t = (static_cast<uint32_t>(p[(i + 1) % n]) * a) % n;
        uint32_t m = p[t] % n;
        if (m != i) a = static_cast<unsigned char>(a + ror8(p[m], i + m));
        p[i] = static_cast<unsigned char>(a + i + 63);
        if (i % 2 == 0) p[m] = static_cast<unsigned char>(~p[m]);
    }
    uint32_t j = 0, m = 0;
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char c = p[j];
        m = c % n;
        unsigned char v = c;
        if (m != j) v = static_cast<unsigned char>(c + ror8(p[m], j + m));
        p[j] = static_cast<unsigned char>(v + i + 63);
        if (i % 2 == 1) p[m] = static_cast<unsigned char>(~p[m]);
        j = (j + i + m) % n;
    }
    rotation_pass(p, n, j, j, m + j);
}

void modmix(unsigned char* p, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        unsigned char a = p[i];
        uint32_t t = ((p[a % n] % n) + i) % n;
        if (t & 4u) {
            a = static_cast<unsigned char>(~a);
            p[i] = a;
        }
        uint32_t xv = (static_cast<uint32_t>(p[t]) * a + i) % 257u;
        uint32_t v = xv + i;
        if (t & 1u) v = ~v;
        p[i] = static_cast<unsigned char>(v & 0xffu);
        p[t] = ror8(p[t], i);
    }
    Bytes T(p, p + n);
    uint32_t j = n / 2, b = 0;
    for (uint32_t i = 0; i < n; ++i) {
        b = ((p[p[(j + i) % n] % n] % n) + i) % n;
        if (b & 4u) p[i] = static_cast<unsigned char>(~p[i]);
        uint32_t xv = (static_cast<uint32_t>(p[b]) * p[j] + i) % 257u;
        unsigned char v = static_cast<unsigned char>((i + xv + xv / 256u) % 256u);
        if (b & 1u) v = static_cast<unsigned char>(~v);
        T[j] = ror8(v, j);
        j = b;
    }
    std::copy(T.begin(), T.end(), p);
    rotation_pass(p, n, b, b, 2 * b);
}

}  // namespace plain

}  // namespace

TEST(LonuMixing, ByteMixersMatchTheBranchingModelAtEveryLength) {
    // Capacities: the shortest (one mixed byte), tiny and odd ones, the
    // callers' (a 32-byte check value and nonce, keys of q + 3 bytes, the
    // 64-byte passphrase key, widened blocks of about 100 bytes), blocks
    // longer than a byte can index, and lengths around 256 and 257.
    const uint32_t capacities[] = {2,   3,   4,   5,   7,   8,   9,   13,  17,  33,  35,  36,  64, 65,
                                   67,  99,  100, 101, 128, 129, 255, 256, 257, 258, 259, 300, 513, 514, 1000, 4099};
    std::mt19937 rng(4102);
    for (uint32_t cap : capacities) {
        const int trials = cap > 514 ? 8 : cap > 300 ? 40 : 200;
        for (int k = 0; k < trials; ++k) {
            Bytes v(cap);
            // Every few trials a block of few distinct bytes, where the walks
            // meet themselves (m == i, t == i) most often.
            const unsigned spread = k % 4 == 0 ? 3u : 256u;
            for (auto& c : v) c = static_cast<unsigned char>(rng() % spread);
            v[cap - 2] |= 1;  // recorded length cap - 1 at least
            v[cap - 1] = static_cast<unsigned char>(rng() | 1);

            for (int which = 0; which < 2; ++which) {
                longnumber x = number(v, cap);
                Bytes want = v;
                if (which == 0) {
                    ASSERT_EQ(1, lonu_rotmix_bytes(x));
                    plain::rotmix(want.data(), cap - 1);
                } else {
                    ASSERT_EQ(1, lonu_modmix_bytes(x));
                    plain::modmix(want.data(), cap - 1);
                }
                ASSERT_EQ(hex(want), hex(buffer_of(x)))
                    << (which ? "modmix" : "rotmix") << ", capacity " << cap << ", trial " << k;
            }
        }
    }
}

// The reads and writes at positions the bytes choose go through a pass over
// the whole block for every block of up to 512 bytes, the short ones that
// hold keys and nonces above all: held by which path ran (the mixers' probe),
// never by a timing. Longer blocks are reached directly, which shows that
// the probe sees that path too.
TEST(LonuMixing, EveryShortBlockIsReachedThroughTheScan) {
    std::mt19937 rng(4103);
    std::vector<uint32_t> capacities;
    for (uint32_t cap = 2; cap <= 520; ++cap) capacities.push_back(cap);
    for (uint32_t cap : {1000u, 4099u}) capacities.push_back(cap);
    for (uint32_t cap : capacities) {
        const uint32_t n = cap - 1;  // the mixed block
        Bytes v(cap);
        for (auto& c : v) c = static_cast<unsigned char>(rng());
        v[cap - 1] = static_cast<unsigned char>(rng() | 1);
        for (int which = 0; which < 2; ++which) {
            SCOPED_TRACE(testing::Message() << (which ? "modmix" : "rotmix") << ", block of " << n << " bytes");
            longnumber x = number(v, cap);
            lonu_block_reaches_reset();
            ASSERT_EQ(1, which ? lonu_modmix_bytes(x) : lonu_rotmix_bytes(x));
            const lonu_block_reaches r = lonu_block_reaches_counted();
            if (n <= 512) {
                EXPECT_EQ(r.direct, 0u);
                EXPECT_GE(r.scanned, 2u * n);
            } else {
                EXPECT_EQ(r.scanned, 0u);
                EXPECT_GE(r.direct, 2u * n);
            }
        }
    }
}
