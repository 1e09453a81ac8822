// Trial division, Miller-Rabin rounds and random long numbers.
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>

#include "bignum_test_util.h"
#include "longnumber_extra.h"
#include "test_env.h"

using bntest::hexnum;
using bntest::Messages;
using bntest::peek_hex;

namespace {

// Restores the operating system's bytes after a test that supplies its own.
struct SourceGuard {
    ~SourceGuard() { longnumber::set_random_source(nullptr); }
};

longnumber of_int(int64_t v) {
    longnumber x;
    std::string h;
    char buf[32];
    snprintf(buf, sizeof buf, "%llx", static_cast<long long>(v));
    return hexnum(buf);
}

}  // namespace

TEST(LongnumberPrime, SmallIntegers) {
    for (int p : {2, 3, 5, 7, 11, 13, 997}) EXPECT_EQ(is_prime_int(p), 1) << p;
    for (int c : {4, 6, 9, 25, 49, 121, 999}) EXPECT_EQ(is_prime_int(c), 0) << c;
}

TEST(LongnumberPrime, KnownPrimesAndComposites) {
    for (int64_t p : {2, 3, 5, 7, 11, 13, 199, 211, 997, 1009, 65521, 16777213})
        EXPECT_EQ(of_int(p).is_prime(5), 1) << p;
    for (int64_t c : {0, 1, 4, 9, 561, 1001, 1105, 1729, 2465, 2821, 6601, 8911, 41041, 62745, 1000000})
        EXPECT_EQ(of_int(c).is_prime(5), 0) << c;
    longnumber m127 = hexnum("7fffffffffffffffffffffffffffffff");
    EXPECT_EQ(m127.is_prime(5), 1);
    longnumber c25519 = hexnum("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    EXPECT_EQ(c25519.is_prime(5), 1);
    longnumber bp = hexnum("a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377");
    EXPECT_EQ(bp.is_prime(7), 1);
    // A product of two 64-bit primes, and a large Carmichael number.
    longnumber pq = hexnum("ffffffffffffff720000000000001321");  // (2^64-59)(2^64-83)
    EXPECT_EQ(pq.is_prime(5), 0);
}

// The base-2 pre-test passes every prime (of one limb, of a curve's size and
// of RSA sizes), refuses plain composites and passes the base-2 pseudoprimes
// (341, 561) and what it does not decide (even numbers, 1 to 4).
TEST(LongnumberPrime, BaseTwoPreTest) {
    struct Case {
        std::string hex;
        bool passes;
    };
    const std::string m1279 = "7f" + std::string(318, 'f');   // 2^1279 - 1, prime
    const Case cases[] = {
        {"5", true}, {"3fb", true}, {"fff1", true}, {"155", true}, {"231", true},   // 1019, 65521; 341, 561
        {"f", false}, {"3e9", false}, {"ffffffffffffff720000000000001321", false},
        {"7fffffffffffffffffffffffffffffff", true},
        {"a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377", true},
        {m1279, true}, {m1279.substr(0, m1279.size() - 1) + "d", false},   // 2^1279 - 3 = 5 * ...
        {"1", true}, {"4", true}, {"100", true}, {"0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(fermat_base_two(hexnum(c.hex)), c.passes) << c.hex;
}

TEST(LongnumberPrime, CarmichaelNumbersAgainstPython) {
    std::string out = qvtest::run_python(R"(
def carmichael(limit):
    # Chernick's form (6k+1)(12k+1)(18k+1) with all three factors prime
    def isp(n):
        if n < 2: return False
        i = 2
        while i * i <= n:
            if n % i == 0: return False
            i += 1
        return True
    r = []
    k = 1
    while len(r) < limit:
        a, b, c = 6*k+1, 12*k+1, 18*k+1
        if isp(a) and isp(b) and isp(c): r.append(a*b*c)
        k += 1
    return r
for n in carmichael(8): print(format(n, 'x'))
)");
    int n = 0;
    for (const std::string& h : bntest::split(out, '\n')) {
        std::string even = h.size() % 2 ? "0" + h : h;
        EXPECT_EQ(hexnum(even).is_prime(5), 0) << h;
        ++n;
    }
    EXPECT_EQ(n, 8);
}

TEST(LongnumberPrime, SquaresOfSmallPrimesAreComposite) {
    // Trial division tries the divisor floor(sqrt(c)) itself.
    for (int64_t p : {37, 41, 101, 127, 197, 199}) {
        longnumber sq = of_int(p * p);
        EXPECT_EQ(sq.trial_division(200), 0) << p << "^2";
        EXPECT_EQ(sq.is_prime(0), 0) << p << "^2";
    }
    EXPECT_EQ(of_int(1001).trial_division(200), 0);
    EXPECT_EQ(of_int(211LL * 223).trial_division(200), 1);  // product of two primes above 200
}

TEST(LongnumberPrime, TestedNumberIsLeftAsItWas) {
    longnumber x = hexnum("7fffffffffffffffffffffffffffffff");
    uint32_t cap = x.capacity;
    x.is_prime(3);
    EXPECT_EQ(peek_hex(x), "7fffffffffffffffffffffffffffffff");
    EXPECT_EQ(x.capacity, cap);
    EXPECT_EQ(x.size_valid, 1);
}

TEST(LongnumberPrime, BasesComeFromTheRandomSource) {
    SourceGuard guard;
    std::atomic<int> calls{0};
    // A supplied source: fixed bytes 2, so the base is always 2.
    longnumber::set_random_source([&](unsigned char* out, uint32_t n) {
        ++calls;
        for (uint32_t i = 0; i < n; ++i) out[i] = i == 0 ? 2 : 0;
        return true;
    });
    longnumber p = hexnum("7fffffffffffffffffffffffffffffff");
    EXPECT_EQ(p.miller_rabin_round(), 1);
    EXPECT_GE(calls.load(), 1);
    // 2047 = 23 * 89 is a strong pseudoprime to base 2.
    EXPECT_EQ(of_int(2047).miller_rabin_round(), 1);
    longnumber::set_random_source([](unsigned char* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = i == 0 ? 3 : 0;
        return true;
    });
    EXPECT_EQ(of_int(2047).miller_rabin_round(), 0);
}

TEST(LongnumberPrime, OneByteCandidatesDrawBasesBelowThem) {
    SourceGuard guard;
    int draws = 0;
    longnumber::set_random_source([&](unsigned char* out, uint32_t n) {
        EXPECT_EQ(n, 1u);
        out[0] = static_cast<unsigned char>(draws++ < 3 ? 200 : 2);  // too big three times
        return true;
    });
    longnumber three;
    three.set_int(3);
    EXPECT_EQ(three.miller_rabin_round(), 1);
    EXPECT_EQ(draws, 4);
}

TEST(LongnumberRandom, MakerandShape) {
    SourceGuard guard;
    longnumber::set_random_source([](unsigned char* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(i + 1);
        return true;
    });
    longnumber x;
    ASSERT_EQ(x.makerand(5), 1);
    EXPECT_EQ(x.capacity, 7u);
    EXPECT_EQ(peek_hex(x), "0504030201");
    longnumber::set_random_source([](unsigned char* out, uint32_t n) {
        for (uint32_t i = 0; i < n; ++i) out[i] = 0;
        return true;
    });
    ASSERT_EQ(x.makerand(4), 1);
    EXPECT_EQ(peek_hex(x), "01");
    ASSERT_EQ(x.makerand(0), 1);
    EXPECT_EQ(peek_hex(x), "01");
    EXPECT_EQ(x.capacity, 2u);
    Messages msgs;
    EXPECT_EQ(x.makerand(-1), 0);
    EXPECT_TRUE(msgs.has("negative bytenumber does not\nmake sense\nAborting makerandom!"));
    longnumber::set_random_source(nullptr);
    longnumber y;
    ASSERT_EQ(y.makerand(32), 1);
    EXPECT_EQ(y.capacity, 34u);
}

// The system's generator failing (here: a buffer it may not write, EFAULT)
// is a failure, never a buffer left as it was and taken for random bytes;
// a source that fails leaves makerand refusing, with its message.
TEST(LongnumberRandom, AFailingSourceIsAFailure) {
    const long page = ::sysconf(_SC_PAGESIZE);
    void* ro = ::mmap(nullptr, static_cast<size_t>(page), PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(ro, MAP_FAILED);
    EXPECT_FALSE(longnumber::default_random_bytes(static_cast<unsigned char*>(ro), 32));
    ::munmap(ro, static_cast<size_t>(page));
    // A writable page followed by one it may not write: the first part is
    // filled, the rest cannot be, and the whole call fails.
    void* two = ::mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(two, MAP_FAILED);
    ASSERT_EQ(::mprotect(static_cast<char*>(two) + page, static_cast<size_t>(page), PROT_READ), 0);
    EXPECT_FALSE(longnumber::default_random_bytes(static_cast<unsigned char*>(two) + page - 16, 64));
    ::munmap(two, static_cast<size_t>(2 * page));
    unsigned char fine[48] = {};
    EXPECT_TRUE(longnumber::default_random_bytes(fine, sizeof fine));

    SourceGuard guard;
    longnumber::set_random_source([](unsigned char*, uint32_t) { return false; });
    longnumber x = hexnum("0102");
    Messages msgs;
    EXPECT_EQ(x.makerand(16), 0);
    EXPECT_TRUE(msgs.has("err in makerand"));
    EXPECT_EQ(peek_hex(x), "0102");
}
