// Long chains of modular operations the way the curve code runs them: results
// feed the next operation, one scratch is lent to every product, buffers keep
// whatever capacity the operations leave, and moduli carry sparse forms.
// Every step is logged and checked afterwards against Python integers.
#include <random>
#include <sstream>

#include "bignum_test_util.h"
#include "test_env.h"

using bntest::hexnum;
using bntest::peek_hex;

namespace {

// Draws two hex digits for each byte, taking the low four bits of one generator value per digit.
// The length is fixed, so leading zeros can occur; the fixed seed in the test makes a failing
// chain repeatable.
std::string random_hex(std::mt19937_64& rng, int bytes) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < 2 * bytes; ++i) s += d[rng() & 15];
    return s;
}

}  // namespace

TEST(LongnumberChains, ResultsFeedTheNextOperation) {
    const char* moduli[] = {
        "a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377",
        "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed",
        "fffffffffffffffffffffffffffffffffffffffffffffffffffffffefffffc2f",
        "010000000100000000",
        "fff1",
    };
    std::mt19937_64 rng(7);
    std::ostringstream log;
    int steps = 0;
    for (const char* mh : moduli) {
        longnumber m = hexnum(mh);
        m.make_sparse();
        longnumber regs[4], scratch;
        // The registers start from 20-byte values, which are longer than the two short moduli and
        // shorter than the three 32-byte ones, so the reduction here matters for some moduli and
        // not for others.
        for (auto& r : regs) {
            r.from_hex(wxString::FromAscii(random_hex(rng, 20).c_str()));
            r.reduce_if_ge(m);
        }
        regs[3].resize(200, 0);  // a roomy buffer
        for (int i = 0; i < 400; ++i, ++steps) {
            int op = static_cast<int>(rng() % 9);
            // Both picks come from the same four registers, so x and y are often one object. That
            // exercises aliased operands, and a submod of a register from itself feeds zero into
            // later steps.
            longnumber& x = regs[rng() % 4];
            longnumber& y = regs[rng() % 4];
            // The operands must be turned to text before the switch: x is overwritten in place,
            // and y changes with it when both name the same register.
            std::string xs = peek_hex(x), ys = peek_hex(y);
            const char* name = "";
            switch (op) {
            case 0: x.mulmod_columns(y, m, &scratch); name = "mul"; break;
            case 1: x.sqrmod_columns(m, &scratch); name = "sqr"; break;
            case 2: EXPECT_EQ(x.addmod(y, m, 1), add_result::done); name = "add"; break;
            case 3: x.submod(y, m); name = "sub"; break;
            case 4: x.dblmod(m); name = "dbl"; break;
            case 5: x.mulmod(y, m, 1); name = "mul"; break;
            case 6: x.sqrmod_rows(m, nullptr); name = "sqr"; break;
            case 7: {
                // The inverse goes into its own number, so x is overwritten only on success.
                // Without an inverse x must stay as it was: the Python check wants r equal to x,
                // or the impossible -1 if the gcd was 1 after all.
                longnumber inv;
                if (x.mod_inverse(inv, m) == 1) {
                    x.copy_value(inv);
                    name = "inv";
                } else {
                    name = "noinv";
                }
                break;
            }
            default:
                if (x.is_zero()) x.set_int(3);
                x.shl1();
                x.cheapmod(m);
                name = "dbl";
                break;
            }
            ASSERT_TRUE(bntest::size_consistent(x)) << name;
            for (uint32_t k = x.current_len(); k < x.capacity; ++k) ASSERT_EQ(x.digits[k], 0) << name;
            // Case 8 replaces a zero x by 3 after xs was recorded, so the logged operand is
            // corrected to match: 3 doubled gives 6. Case 4 also logs "dbl" but really doubles
            // zero, hence the test on op.
            if (std::string(name) == "dbl" && xs == "0" && op == 8) xs = "03";
            log << name << ' ' << mh << ' ' << xs << ' ' << ys << ' ' << peek_hex(x) << '\n';
        }
        EXPECT_EQ(m.check_sparse(), 1);
        EXPECT_EQ(peek_hex(m), std::string(mh));
    }
    std::string out = qvtest::run_python(std::string(R"(
from math import gcd
log = """)") + log.str() + R"("""
bad = 0
for n, line in enumerate(log.strip().split('\n')):
    op, m, x, y, r = line.split()
    m, x, y, r = int(m, 16), int(x, 16), int(y, 16), int(r, 16)
    if op == 'mul': want = x * y % m
    elif op == 'sqr': want = x * x % m
    elif op == 'add': want = (x + y) % m
    elif op == 'sub': want = (x - y) % m
    elif op == 'dbl': want = 2 * x % m
    elif op == 'inv': want = pow(x, -1, m)
    elif op == 'noinv': want = x if gcd(x, m) != 1 else -1
    if want != r:
        bad += 1
        if bad < 5: print('mismatch', n, line)
print('checked', n + 1, 'bad', bad)
)");
    EXPECT_NE(out.find("bad 0\n"), std::string::npos) << out;
    // The count must match as well, here 5 moduli times 400 steps = 2000, so a log that was cut
    // short cannot pass with "bad 0".
    EXPECT_NE(out.find("checked " + std::to_string(steps)), std::string::npos) << out;
}
