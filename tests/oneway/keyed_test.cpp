// Algorithm numbers, keyed development by number and the Feistel network.
#include <gtest/gtest.h>

#include "developments.h"
#include "keyed.h"
#include "memblo.h"
#include "oneway_test_util.h"
#include "thread_setting.h"

using namespace owtest;

namespace {

// Runs k_develop_f4 on a copy, so a test can reuse buf for several algorithms. An empty key is
// passed as a null pointer with length 0. A failure is recorded with the algorithm number and the
// copy is still returned, because a function with a return value cannot use the ASSERT macros.
Bytes kdev(const Bytes& buf, const Bytes& key, const Bytes& data, int rounds, unsigned algo,
           memblo* mb = nullptr) {
    Bytes b = buf;
    EXPECT_TRUE(k_develop_f4(static_cast<int>(b.size()), b.data(), static_cast<int>(key.size()),
                             key.empty() ? nullptr : key.data(), static_cast<int>(data.size()), data.data(),
                             rounds, algo, mb))
        << "algorithm " << algo;
    return b;
}

// The reference for the key step: the key is repeated over the block and XORed in. The key must
// not be empty, since its size is the divisor in i % key.size().
Bytes keyed(const Bytes& buf, const Bytes& key) {
    Bytes w = buf;
    for (size_t i = 0; i < w.size(); ++i) w[i] ^= key[i % key.size()];
    return w;
}

// The first block is taken by value and extended, so the caller's own block stays as it was.
Bytes cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Names the Feistel network can run. "threefish" is absent because the round function refuses its
// number 17; "chimera" is present although k_develop_f4 itself refuses 20.
const char* const kNames[] = {"Zozud_4", "Zozud_5",  "Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9",
                              "Zozud_l", "Zozud_ls", "Zozud_l3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                              "flight",  "flightx",  "Mjifs_0_5", "Zozud_3", "chimera"};

// The multithreading setting the one-way functions read, for the life of the
// object.
struct UseMC {
    int value;
    explicit UseMC(int v) : value(v) { set_thread_setting(&value); }
    ~UseMC() { set_thread_setting(nullptr); }
};

}  // namespace

TEST(AlgoNumber, Table) {
    // 1001 is the answer for a name without an algorithm. The match is exact: another case, a
    // trailing space or a mere prefix does not count. No name in the table leads to 12, 13 or 14,
    // which are reachable by number.
    const struct {
        const char* name;
        int number;
    } cases[] = {{"Mjifs_0_5", 18}, {"Zozud_3", 19}, {"Zozud_4", 0},    {"Zozud_5", 1},  {"Zozud_x2", 2},
                 {"Zrvbe_y1", 3},   {"Zozud_o2", 4}, {"Akwcc_i9", 5},   {"Zozud_l", 6},  {"Zozud_ls", 7},
                 {"Zozud_l3", 8},   {"Zozud_lc", 9}, {"Zozud_ld", 10},  {"Zozud_lb", 11}, {"flight", 15},
                 {"flightx", 16},   {"threefish", 17}, {"chimera", 20}, {"aes", 1001},   {"D_jeu_8d", 1001},
                 {"sha2", 1001},    {"Zozud_b", 1001}, {"", 1001},      {"zozud_l", 1001}, {"Zozud_l ", 1001},
                 {"Zozud_", 1001},  {"FLIGHT", 1001}};
    for (const auto& c : cases) EXPECT_EQ(c.number, algo_number(c.name)) << c.name;
}

TEST(KDevelopF4, UnknownAlgorithmLeavesBufferUnchanged) {
    // 17 and 20 do have names, yet k_develop_f4 does not develop them. The cast of -1 gives the
    // largest unsigned value, which must be refused as well and not slip in below a signed limit.
    for (unsigned algo : {17u, 20u, static_cast<unsigned>(-1)}) {
        MessageLog log;
        Bytes b = random_bytes(16, 1), keep = b;
        EXPECT_FALSE(k_develop_f4(16, b.data(), 0, nullptr, 0, nullptr, 2, algo, nullptr));
        EXPECT_EQ(keep, b);
        EXPECT_TRUE(log.has("unknown algorithm in k_develop_f4"));
    }
}

// A missing key must act like a key of zeros, because XOR with zero changes nothing.
TEST(KDevelopF4, NoKeyEqualsZeroKey) {
    const Bytes buf = random_bytes(32, 2), data = random_bytes(8, 3);
    for (unsigned algo = 0; algo <= 16; ++algo) {
        Bytes none = kdev(buf, {}, data, 1, algo);
        EXPECT_EQ(none, kdev(buf, Bytes(5, 0), data, 1, algo)) << algo;
        Bytes b = buf;
        // The key pointer is not null here but its length is 0: the length alone decides whether a
        // key is applied.
        ASSERT_TRUE(k_develop_f4(32, b.data(), 0, data.data(), 8, data.data(), 1, algo, nullptr));
        EXPECT_EQ(none, b) << algo;
    }
}

// Algorithms 0 to 3 XOR the key into the 20 bytes of buf and develop those alone. The data is
// appended undeveloped, and the result window starts at h, half the data length, so the last h
// bytes of the result are plain data.
TEST(KDevelopF4, HeadAlgorithmsDevelopOnlyTheKeyedBlock) {
    const Bytes buf = random_bytes(20, 4), key = random_bytes(7, 5), data = random_bytes(10, 6);
    Bytes head = keyed(buf, key);
    // Indexed by algorithm number: devs[0] to devs[3] hold what algorithms 0 to 3 make of the same
    // keyed head.
    Bytes devs[4] = {head, head, head, head};
    develop_e(devs[0].data(), 20, 2);
    develop_x_f5(devs[1].data(), 20, 2, 5);
    develop_x(devs[2].data(), 20, 2, 2);
    develop_x(devs[3].data(), 20, 2, 5);
    for (unsigned algo = 0; algo <= 3; ++algo) {
        // h = 5: bytes 5 .. 19 of the developed head, then data[0 .. 5).
        Bytes expect = cat(slice(devs[algo], 5, 15), slice(data, 0, 5));
        EXPECT_EQ(expect, kdev(buf, key, data, 2, algo)) << algo;
    }
    // h >= len: the result is data[h - len .. h), whatever buf and key are.
    const Bytes big = random_bytes(50, 7), small = random_bytes(8, 8);
    // h is 50 / 2 = 25 and len is 8. The window covers bytes 25 to 32 of the joined block; taking
    // off the 8 bytes of buf leaves data bytes 17 to 24. The second call changes buf and drops the
    // key and must give the same bytes.
    EXPECT_EQ(slice(big, 17, 8), kdev(small, key, big, 2, 0));
    EXPECT_EQ(slice(big, 17, 8), kdev(random_bytes(8, 9), {}, big, 2, 0));
}

// Covers the choice between two overlapping windows and one pass over the joined block. Two
// windows are used when len is a power of two, is greater than datalen, and the joined length is
// not itself a power of two.
TEST(KDevelopF4, TwoWindowsForPowerOfTwoBlocks) {
    const Bytes buf = random_bytes(64, 10), key = random_bytes(9, 11);
    // len 64, datalen 16: develop_o on bytes 0..63, then 16..79; result 8..71.
    const Bytes d16 = random_bytes(16, 12);
    Bytes w = cat(keyed(buf, key), d16);
    develop_o(w.data(), 64, 2, 2, 0);
    // The second window starts at datalen and so ends exactly at byte 79, the last of the joined
    // block. It reads bytes 16 to 63 as the first window left them, so swapping the two calls
    // would change the result.
    develop_o(w.data() + 16, 64, 2, 2, 0);
    EXPECT_EQ(slice(w, 8, 64), kdev(buf, key, d16, 2, 4));
    // datalen 64: n = 128 is a power of two, the whole block once.
    const Bytes d64 = random_bytes(64, 13);
    Bytes w2 = cat(keyed(buf, key), d64);
    develop_o(w2.data(), 128, 2, 5, 2);
    // Half of 64 data bytes is 32, so the result is the middle of the 128 bytes.
    EXPECT_EQ(slice(w2, 32, 64), kdev(buf, key, d64, 2, 5));
    // datalen 100: len is not greater than datalen, the whole 164 bytes once.
    const Bytes d100 = random_bytes(100, 14);
    Bytes w3 = cat(keyed(buf, key), d100);
    develop_l(w3.data(), 164, 2);
    // h is 100 / 2 = 50, so bytes 50 to 113 of the 164 are returned.
    EXPECT_EQ(slice(w3, 50, 64), kdev(buf, key, d100, 2, 6));
    // len 48 is not a power of two: the whole 58 bytes once.
    const Bytes b48 = random_bytes(48, 15), d10 = random_bytes(10, 115);
    Bytes w4 = cat(keyed(b48, key), d10);
    develop_o(w4.data(), 58, 2, 2, 0);
    EXPECT_EQ(slice(w4, 5, 48), kdev(b48, key, d10, 2, 4));
}

// These algorithms develop buf and data as one block of 30 + 11 = 41 bytes. The key is XORed into
// the buf part alone, before the data is appended, and the result is cut from 11 / 2 = 5.
TEST(KDevelopF4, WholeBlockAlgorithms) {
    const Bytes buf = random_bytes(30, 16), key = random_bytes(4, 17), data = random_bytes(11, 18);
    const Bytes w = cat(keyed(buf, key), data);
    // Pairs an algorithm number with the direct call it must equal. The lambdas capture nothing
    // and therefore convert to plain function pointers. Numbers 12, 13 and 14 carry the same calls
    // as 9, 10 and 11.
    struct Case {
        unsigned algo;
        bool (*dev)(unsigned char*, int);
    } cases[] = {
        {7, [](unsigned char* b, int n) { return develop_ls(b, n, 2, 2, 1, 1); }},
        {8, [](unsigned char* b, int n) { return develop_ls(b, n, 2, 3, 1, 1); }},
        {9, [](unsigned char* b, int n) { return develop_ln(b, n, 2, 3, 1, 1); }},
        {10, [](unsigned char* b, int n) { return develop_ln2(b, n, 2, 4, 1, 1); }},
        {11, [](unsigned char* b, int n) { return develop_ln2(b, n, 2, 2, 1, 1); }},
        {12, [](unsigned char* b, int n) { return develop_ln(b, n, 2, 3, 1, 1); }},
        {13, [](unsigned char* b, int n) { return develop_ln2(b, n, 2, 4, 1, 1); }},
        {14, [](unsigned char* b, int n) { return develop_ln2(b, n, 2, 2, 1, 1); }},
    };
    for (const Case& c : cases) {
        // The development works in place, so each case needs a fresh copy of the joined block.
        Bytes x = w;
        ASSERT_TRUE(c.dev(x.data(), 41));
        EXPECT_EQ(slice(x, 5, 30), kdev(buf, key, data, 2, c.algo)) << c.algo;
    }
    EXPECT_EQ(kdev(buf, key, data, 2, 10), kdev(buf, key, data, 2, 13));
}

// The round count has no effect on algorithms 15 and 16. Even 0 and negative counts succeed with
// the same bytes, so a caller cannot use rounds to switch the development off.
TEST(KDevelopF4, FlightAlgorithmsIgnoreRounds) {
    const Bytes buf = random_bytes(40, 19), key = random_bytes(3, 20), data = random_bytes(6, 21);
    for (unsigned algo : {15u, 16u}) {
        Bytes r1 = kdev(buf, key, data, 1, algo);
        EXPECT_EQ(r1, kdev(buf, key, data, 0, algo));
        EXPECT_EQ(r1, kdev(buf, key, data, 7, algo));
        EXPECT_EQ(r1, kdev(buf, key, data, -2, algo));
    }
    EXPECT_NE(kdev(buf, key, data, 1, 15), kdev(buf, key, data, 1, 16));
}

// A lent scratch block may save work but must never show in the output, whether it fits or not.
TEST(KDevelopF4, MembloForAlgorithm6GivesTheSameBytes) {
    const Bytes buf = random_bytes(64, 22), key = random_bytes(5, 23), data = random_bytes(16, 24);
    const Bytes plain = kdev(buf, key, data, 2, 6);
    memblo fits;
    // Four blocks of 64 bytes, as long as buf.
    fits.assign(64, 4);
    EXPECT_EQ(plain, kdev(buf, key, data, 2, 6, &fits));
    // A block too small for the development is not overrun.
    memblo small;
    small.assign(8, 4);
    EXPECT_EQ(plain, kdev(buf, key, data, 2, 6, &small));
    // 50 is no power of two, so all 66 joined bytes are developed in one go, again with scratch
    // blocks of 8 bytes.
    const Bytes odd = random_bytes(50, 25);
    EXPECT_EQ(kdev(odd, key, data, 2, 6), kdev(odd, key, data, 2, 6, &small));
}

// A failed development leaves buf as it was (the half-developed bytes are not copied out).
TEST(KDevelopF4, FailedDevelopmentLeavesBufferUnchanged) {
    // The joined lengths here are tiny. The entry {2, 1, 6} fails despite 6 data bytes because
    // algorithm 2 develops the one-byte head alone, and {16, 3, 0} shows that three bytes are
    // still too few for algorithm 16.
    const struct {
        unsigned algo;
        int len, datalen;
    } cases[] = {{0, 1, 0}, {2, 1, 6}, {9, 1, 0}, {15, 1, 0}, {16, 1, 2}, {16, 3, 0}, {4, 1, 0}};
    for (const auto& c : cases) {
        MessageLog log;
        Bytes b = random_bytes(static_cast<size_t>(c.len), 26), keep = b;
        Bytes data = random_bytes(static_cast<size_t>(c.datalen), 27);
        EXPECT_FALSE(k_develop_f4(c.len, b.data(), 0, nullptr, c.datalen, data.data(), 2, c.algo, nullptr))
            << c.algo;
        EXPECT_EQ(keep, b) << c.algo;
        // The message differs from the one for an unknown number, which shows that the algorithm
        // was recognised and its development failed.
        EXPECT_TRUE(log.has("error in applying oneway-fn in k_develop_f4")) << c.algo;
    }
}

TEST(KDevelopF4, OddDataLengthRoundsHalfDown) {
    const Bytes buf = random_bytes(12, 28), data = random_bytes(7, 29);
    Bytes w = cat(buf, data);
    develop_ls(w.data(), 19, 2, 2, 1, 1);
    // 7 / 2 = 3, so 3 bytes are dropped in front of the 12 kept and 4 behind them.
    EXPECT_EQ(slice(w, 3, 12), kdev(buf, {}, data, 2, 7));
}

// ---------------------------------------------------------------------------
// Feistel network

namespace {

// Runs the network into a separate block of the same size. A negative rounds value runs it
// backward; devrounds is the round count handed to the development inside the round function and
// must be the same in both directions.
Bytes feistel(const Bytes& in, int rounds, const Bytes& key, const Bytes& data, const char* name,
              int devrounds = 2) {
    Bytes out(in.size(), 0);
    EXPECT_TRUE(dofeistel(static_cast<int>(in.size()), static_cast<int>(data.size()), in.data(), out.data(),
                          data.data(), rounds, devrounds, static_cast<int>(key.size()), key.data(),
                          wxString(name)))
        << name << " len " << in.size();
    return out;
}

}  // namespace

TEST(Feistel, BackwardUndoesForwardForEveryName) {
    const Bytes key = random_bytes(13, 30), data = random_bytes(9, 31);
    for (size_t len : {2u, 6u, 64u, 4096u}) {
        const Bytes in = random_bytes(len, 32 + static_cast<std::uint32_t>(len));
        for (const char* name : kNames) {
            const int rounds = 3;
            const int number = algo_number(name);
            // Numbers 0 to 3 develop the half without the data, and number 6 ignores the data, so
            // with a block of 2 bytes they have just one byte to work on. The other algorithms
            // also take in the 9 data bytes and get through.
            if (len == 2 && (number <= 3 || number == 6)) {
                // These develop the one-byte half alone, which no development
                // accepts: the network refuses instead of producing bytes.
                MessageLog log;
                Bytes out(2, 0);
                EXPECT_FALSE(dofeistel(2, static_cast<int>(data.size()), in.data(), out.data(), data.data(),
                                       rounds, 2, static_cast<int>(key.size()), key.data(), wxString(name)));
                EXPECT_TRUE(log.has("roundfun ERROR!")) << name;
                continue;
            }
            Bytes enc = feistel(in, rounds, key, data, name);
            EXPECT_NE(in, enc) << name << " " << len;
            // Undoing takes the same key, data and name with the sign of the round count turned.
            EXPECT_EQ(in, feistel(enc, -rounds, key, data, name)) << name << " " << len;
        }
    }
}

TEST(Feistel, ByNumberAlsoForNumbersWithoutName) {
    const Bytes key = random_bytes(8, 33), data = random_bytes(5, 34), in = random_bytes(40, 35);
    // 13 has no name and can be reached by number alone. 20 works here although k_develop_f4
    // refuses it, because the round function runs it like 9.
    for (int algo : {13, 10, 9, 20}) {
        Bytes enc(40), dec(40);
        ASSERT_TRUE(dofeistel(40, 5, in.data(), enc.data(), data.data(), 3, 2, 8, key.data(), algo));
        ASSERT_TRUE(dofeistel(40, 5, enc.data(), dec.data(), data.data(), -3, 2, 8, key.data(), algo));
        EXPECT_EQ(in, dec);
    }
    // 13 rounds like 10, chimera like 9.
    Bytes a(40), b(40);
    dofeistel(40, 5, in.data(), a.data(), data.data(), 2, 2, 8, key.data(), 13);
    dofeistel(40, 5, in.data(), b.data(), data.data(), 2, 2, 8, key.data(), 10);
    EXPECT_EQ(a, b);
    EXPECT_EQ(feistel(in, 2, key, data, "chimera"), feistel(in, 2, key, data, "Zozud_lc"));
}

TEST(Feistel, RoundCountIsASignedByte) {
    const Bytes key = random_bytes(6, 36), data = random_bytes(4, 37), in = random_bytes(20, 38);
    Bytes enc = feistel(in, 4, key, data, "Zozud_ld");
    // Read as a signed byte, 252 is -4, so this call undoes the four rounds above. 4 + 256 = 260
    // wraps to 4, and 256 wraps to 0.
    EXPECT_EQ(in, feistel(enc, 252, key, data, "Zozud_ld"));
    EXPECT_EQ(feistel(in, 4 + 256, key, data, "Zozud_ld"), enc);
    // rounds 0 (and 256) copy in to out.
    EXPECT_EQ(in, feistel(in, 256, key, data, "Zozud_ld"));
    EXPECT_EQ(in, feistel(in, 0, key, data, "Zozud_ld"));
}

TEST(Feistel, ForwardRoundStructure) {
    // One forward round: (L, R) -> (R, L XOR F(R)).
    const Bytes key = random_bytes(6, 39), data = random_bytes(4, 40), in = random_bytes(16, 41);
    // F starts as a copy of the right half, because roundfun replaces its input with the result.
    // The right half itself is needed unchanged as the new left half.
    Bytes F = slice(in, 8, 8);
    // 11 is the number of "Zozud_lb", and the 2 matches the default devrounds of the feistel
    // helper; both must agree for the comparison below to hold.
    ASSERT_TRUE(roundfun(8, 4, F.data(), data.data(), 2, 6, key.data(), 11u));
    Bytes expect = cat(slice(in, 8, 8), xored(slice(in, 0, 8), F));
    EXPECT_EQ(expect, feistel(in, 1, key, data, "Zozud_lb"));
}

TEST(Feistel, InPlace) {
    const Bytes key = random_bytes(6, 42), data = random_bytes(4, 43), in = random_bytes(32, 44);
    Bytes b = in;
    // Input and output are the same block. The round function must therefore not depend on input
    // bytes that have already been overwritten.
    ASSERT_TRUE(dofeistel(32, 4, b.data(), b.data(), data.data(), 3, 1, 6, key.data(), wxString("Mjifs_0_5")));
    EXPECT_EQ(feistel(in, 3, key, data, "Mjifs_0_5", 1), b);
    ASSERT_TRUE(dofeistel(32, 4, b.data(), b.data(), data.data(), -3, 1, 6, key.data(), wxString("Mjifs_0_5")));
    EXPECT_EQ(in, b);
}

TEST(Feistel, Algorithm6IgnoresData) {
    const Bytes key = random_bytes(6, 45), in = random_bytes(24, 46);
    // The two data blocks differ in content but have the same length, so it is the content that
    // algorithm 6 is shown to ignore. Algorithm 7 serves as the counter-check.
    EXPECT_EQ(feistel(in, 3, key, random_bytes(8, 47), "Zozud_l"), feistel(in, 3, key, random_bytes(8, 48), "Zozud_l"));
    EXPECT_NE(feistel(in, 3, key, random_bytes(8, 47), "Zozud_ls"),
              feistel(in, 3, key, random_bytes(8, 48), "Zozud_ls"));
}

TEST(Feistel, Refusals) {
    const Bytes key = random_bytes(6, 49), data = random_bytes(4, 50);
    // The output is filled with 0xCC so that any write before a refusal would show.
    Bytes in = random_bytes(7, 51), out(7, 0xCC);
    {
        MessageLog log;
        // An odd length cannot be split into equal halves. The call returns false and leaves the
        // output alone.
        EXPECT_FALSE(dofeistel(7, 4, in.data(), out.data(), data.data(), 4, 2, 6, key.data(), 7));
        EXPECT_TRUE(log.has("ERROR\nblocklen must be even!!!\n truncating!!"));
        EXPECT_EQ(Bytes(7, 0xCC), out);
    }
    {
        MessageLog log;
        EXPECT_FALSE(dofeistel(1, 4, in.data(), out.data(), data.data(), 4, 2, 6, key.data(), 7));
        EXPECT_TRUE(log.has("block too small"));
        EXPECT_EQ(Bytes(7, 0xCC), out);
    }
    {
        MessageLog log;
        // "threefish" has a number, so the name lookup succeeds and the refusal comes from the
        // round function, with messages from both levels.
        EXPECT_FALSE(dofeistel(6, 4, in.data(), out.data(), data.data(), 4, 2, 6, key.data(), wxString("threefish")));
        EXPECT_TRUE(log.has("Error: unknown algorithm number in roundfun!"));
        EXPECT_TRUE(log.has("roundfun ERROR!"));
    }
    for (const char* name : {"aes", "nonsense", "", "D_jeu_8d"}) {
        MessageLog log;
        Bytes o(6, 0xCC);
        EXPECT_FALSE(dofeistel(6, 4, in.data(), o.data(), data.data(), 4, 2, 6, key.data(), wxString(name)));
        EXPECT_EQ(Bytes(6, 0xCC), o) << name;
        Bytes half = slice(in, 0, 3);
        EXPECT_FALSE(roundfun(3, 4, half.data(), data.data(), 2, 6, key.data(), wxString(name)));
        EXPECT_EQ(slice(in, 0, 3), half);
        // A name without a number is refused silently, so the return value is the caller's sole
        // sign of failure. Passing 1001 as a number, as below, does log a message.
        EXPECT_TRUE(log.empty()) << name << ": " << log.text();
    }
    // 12 and 14 are accepted by k_develop_f4 but not by the round function, so the two have
    // different sets of valid numbers.
    for (unsigned algo : {12u, 14u, 17u, 21u, 1001u}) {
        MessageLog log;
        Bytes half = slice(in, 0, 3);
        EXPECT_FALSE(roundfun(3, 4, half.data(), data.data(), 2, 6, key.data(), algo));
        EXPECT_TRUE(log.has("Error: unknown algorithm number in roundfun!")) << algo;
    }
}

// Short halves with little data leave the flight kernels no room for word
// offsets: the network fails instead of dividing by zero.
TEST(Feistel, ShortFlightxHalvesAreRefused) {
    const Bytes key = random_bytes(5, 52), data = random_bytes(2, 53);
    for (int len : {2, 4, 6, 8}) {
        for (int datalen : {0, 2}) {
            MessageLog log;
            const Bytes in = random_bytes(static_cast<size_t>(len), 54);
            Bytes out(in.size(), 0);
            const bool ok = dofeistel(len, datalen, in.data(), out.data(), data.data(), 2, 1, 5, key.data(),
                                      wxString("flightx"));
            // The half block and the data together must exceed four bytes. Length 8 without data
            // gives 4 and is refused; length 6 with 2 data bytes gives 3 + 2 = 5 and passes.
            EXPECT_EQ(len / 2 + datalen > 4, ok) << len << " " << datalen;
            if (!ok) {
                EXPECT_TRUE(log.has("roundfun ERROR!"));
            }
        }
    }
}

TEST(Feistel, RoundFunctionFailureIsReported) {
    // A one-byte half with no data cannot be developed by develop_e.
    MessageLog log;
    Bytes in = {1, 2}, out(2);
    // Key and data are null with length 0. The failure starts in the development and must come up
    // through the round function to a false from dofeistel, with the message of each step logged
    // on the way.
    EXPECT_FALSE(dofeistel(2, 0, in.data(), out.data(), nullptr, 1, 2, 0, nullptr, 0));
    EXPECT_TRUE(log.has("error in applying oneway-fn in k_develop_f4"));
    EXPECT_TRUE(log.has("error in k_develop_f4"));
    EXPECT_TRUE(log.has("roundfun ERROR!"));
}
