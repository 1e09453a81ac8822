// Two threads sharing a modulus and a factor compute the same products as one
// thread alone, and leave the shared numbers untouched.
#include <thread>

#include "bignum_test_util.h"

using bntest::hexnum;
using bntest::peek_hex;

// Runs one chain of modular steps alone and then in two threads at once, and compares the results
// as text. Modulus and factor are shared by reference, while the running value, power and inverse
// belong to the call. The threads write to separate strings, which are read only after both joins.
TEST(LongnumberThreads, SharedModulusAndFactor) {
    longnumber m = hexnum("ffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffc2f");
    m.make_sparse();
    longnumber factor = hexnum("79be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
    longnumber exponent = hexnum("fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2d");
    const std::string m_before = peek_hex(m), f_before = peek_hex(factor);
    const uint32_t f_cap = factor.capacity;

    auto work = [&](int seed, std::string* out) {
        // Scratch space is local to the call; sharing it would let one thread overwrite the
        // other's half-finished product.
        longnumber x, scratch;
        x.set_int(seed);
        for (int i = 0; i < 200; ++i) {
            x.mulmod_columns(factor, m, &scratch);
            x.sqrmod_columns(m, &scratch);
            ASSERT_EQ(x.addmod(x, m, 1), add_result::done);
            x.submod(factor, m);
        }
        longnumber p;
        p.copy_value(x);
        p.powmod(exponent, m);
        longnumber inv;
        x.mod_inverse(inv, m);
        *out = peek_hex(x) + " " + peek_hex(p) + " " + peek_hex(inv);
    };
    std::string alone1, alone2, t1, t2;
    work(3, &alone1);
    work(5, &alone2);
    std::thread a(work, 3, &t1), b(work, 5, &t2);
    a.join();
    b.join();
    EXPECT_EQ(t1, alone1);
    EXPECT_EQ(t2, alone2);
    EXPECT_EQ(peek_hex(m), m_before);
    EXPECT_EQ(peek_hex(factor), f_before);
    EXPECT_EQ(factor.capacity, f_cap);
    // The sparse form made before the threads started must still hold for the modulus.
    EXPECT_EQ(m.check_sparse(), 1);
}
