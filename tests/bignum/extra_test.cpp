// The byte-wise products and remainders, the further product variants, the
// gcd family with the Chinese-remainder power, and the byte-wise power and
// integer square root, checked against Python integers: one Python run
// writes a table of cases (random operands of 1-80 bytes, the lengths 1, 3,
// 4, 5, 8, 32, 33 and 64, words of all ones, low zero bytes, curve moduli
// with sparse forms) and the expected results.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>

#include "bignum_test_util.h"
#include "files.h"
#include "longnumber_extra.h"
#include "test_env.h"

using bntest::hexnum;
using bntest::Messages;
using bntest::peek_hex;
using bntest::expect_value;
using bntest::Snapshot;

namespace {

// The table is a function-local static: the Python script runs on the first call and its parsed
// cases are shared by the tests of this process. References into it, such as the moduli, stay
// valid while the tests run, and nobody may change them.
const bntest::CaseTable& table() {
    static const bntest::CaseTable t("extra_table.py");
    return t;
}

// An unknown name makes the map lookup throw instead of yielding an empty modulus, so a misspelt
// name in the table fails the test.
const longnumber& modulus(const std::string& name) { return table().modulus(name); }

// Forwards to the shared table. The minimum guards against an operation that is missing or
// misspelt in the table: with no matching lines the check would never run, and the test would
// otherwise pass without testing anything.
void run_cases(const std::string& op,
               const std::function<std::string(const std::vector<std::string>&)>& check,
               size_t minimum = 10) {
    table().run(op, check, minimum);
}

// Takes a second snapshot and compares value, capacity and sparse form, so even a resize that
// keeps the value counts as a change. Returns an empty text when equal, which the callers can hand
// straight back as their verdict.
std::string unchanged(const Snapshot& before, const longnumber& x, const char* what) {
    return Snapshot(x) == before ? std::string() : std::string(what) + " changed";
}

longnumber num(int32_t v) {
    longnumber x;
    x.set_int(v);
    return x;
}

}  // namespace

// ---------------------------------------------------------------------------
// plain products and difference

TEST(LongnumberExtra, PlainProductsAndDifference) {
    // Each case carries the two factors and the expected product. The buffer may grow only to the
    // sum of the two lengths, and only when it was shorter: a 3-byte value times a 2-byte one
    // needs 5 bytes, while a buffer of 8 stays at 8.
    run_cases("mulb", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        uint32_t g = a.current_len() + b.current_len();
        uint32_t cap = a.capacity;
        if (a.mult_bytes(b) != 0) return std::string("result not 0");
        if (a.capacity != (cap < g ? g : cap)) return std::string("capacity ") + std::to_string(a.capacity);
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(sb, b, "factor") : err;
    });
    run_cases("mulc", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        // this grows to len + 4, then to the product buffer's n bytes, and
        // takes the result by the copy rule (n when more than 8 bytes above).
        uint32_t lt = a.current_len(), n = ((lt + b.current_len() + 2) & ~3u) + 4;
        uint32_t cap = std::max({a.capacity, lt + 4, n});
        // For lengths 5 and 2, n is ((5 + 2 + 2) & ~3) + 4 = 12. A buffer of 5 bytes therefore
        // ends at 12, one of 20 keeps its 20, and one of 40 is more than 8 above and shrinks to
        // 12.
        uint32_t want = cap > n + 8 ? n : cap;
        if (a.mult_columns(b) != 0) return std::string("result not 0");
        if (a.capacity != want) return "capacity " + std::to_string(a.capacity) + " want " + std::to_string(want);
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(sb, b, "factor") : err;
    });
    run_cases("subb", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sa(a), sb(b);
        int r = a.subtract_bytes(b);
        // "fail" marks a subtrahend larger than the minuend. The difference would be negative,
        // which the numbers here don't represent, so the call must return 0 and leave the minuend
        // exactly as it was, capacity included.
        if (c[3] == "fail") return r == 0 ? unchanged(sa, a, "minuend") : std::string("result not 0");
        if (r != 1) return std::string("result not 1");
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(sb, b, "subtrahend") : err;
    });
}

// Small hand-checkable cases: full bytes and full words that force the longest carries, a zero
// factor, a number multiplied by itself, and differences that shrink, vanish or are refused.
TEST(LongnumberExtra, PlainProductEdges) {
    longnumber a = num(255), b = num(255);
    EXPECT_EQ(a.mult_bytes(b), 0);
    EXPECT_EQ(peek_hex(a), "fe01");
    longnumber z;
    a.mult_bytes(z);
    EXPECT_TRUE(a.is_zero());
    longnumber w = hexnum("ffffffff"), w2 = hexnum("ffffffff");
    EXPECT_EQ(w.mult_columns(w2), 0);
    // The largest 32-bit word squared is 2^64 - 2^33 + 1, so the high word ends in e and the low
    // word is 1. A carry lost between the words would show here.
    EXPECT_EQ(peek_hex(w), "fffffffe00000001");
    // A factor multiplied by itself.
    longnumber s = hexnum("0123456789abcdef0123");
    // Factor and destination are the same object, so the product may not overwrite digits that are
    // still to be read as the factor. The column version below has to give the same digits.
    s.mult_bytes(s);
    EXPECT_EQ(peek_hex(s), "014b66dc33f6acdca878385a55a1b72d5b4ac9");
    longnumber s2 = hexnum("0123456789abcdef0123");
    s2.mult_columns(s2);
    EXPECT_EQ(peek_hex(s2), "014b66dc33f6acdca878385a55a1b72d5b4ac9");

    longnumber x = num(256), one = num(1);
    EXPECT_EQ(x.subtract_bytes(one), 1);
    EXPECT_EQ(peek_hex(x), "ff");
    longnumber y = num(1), big = num(256);
    {
        Messages msg;
        // An ordinary refusal is silent: callers learn of it from the return value 0 alone, so the
        // captured output must be empty.
        EXPECT_EQ(y.subtract_bytes(big), 0);
        EXPECT_EQ(msg.text(), "");
    }
    EXPECT_EQ(peek_hex(y), "01");
    longnumber e1 = num(77), e2 = num(77);
    EXPECT_EQ(e1.subtract_bytes(e2), 1);
    EXPECT_TRUE(e1.is_zero());
    // A difference of zero drops all digits at once, so the cached length and top bit must be
    // brought down with them; a stale cache would make the number look nonzero to later
    // operations.
    EXPECT_TRUE(bntest::size_consistent(e1));
}

// The arguments are the value to add, the buffer, the byte position to start at and the last
// position a carry may reach, which is inclusive. The result is 1 when the carry was absorbed and
// 0 when it ran out of room.
TEST(LongnumberExtra, Sqeeze) {
    unsigned char buf[3] = {0xff, 0xff, 0x00};
    // 1 is added to ff ff 00 with the lowest byte first: both full bytes wrap to 0 and the carry
    // lands in byte 2, which is still within the limit.
    EXPECT_EQ(sqeeze(1, buf, 0, 2), 1);
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[1], 0);
    EXPECT_EQ(buf[2], 1);
    unsigned char full[3] = {0xff, 0xff, 0x5a};  // the byte past `last` is not touched
    {
        Messages msg;
        EXPECT_EQ(sqeeze(1, full, 0, 1), 0);
        EXPECT_TRUE(msg.has("ERROR in sqeeze"));
    }
    // The failed addition is not rolled back: the two bytes have already wrapped to 0 when the
    // carry finds no place. A caller that gets 0 must not go on using the buffer as the old value.
    EXPECT_EQ(full[0], 0);
    EXPECT_EQ(full[1], 0);
    EXPECT_EQ(full[2], 0x5a);
    unsigned char one[2] = {7, 9};
    // A zero value succeeds even though position 5 lies past the last position 1, so this case is
    // settled without touching the buffer. With a nonzero value, as below, the same kind of
    // position is an error.
    EXPECT_EQ(sqeeze(0, one, 5, 1), 1);  // nothing to add
    {
        Messages msg;
        EXPECT_EQ(sqeeze(3, one, 2, 1), 0);  // a position past the last is refused, not written
        EXPECT_TRUE(msg.has("ERROR in sqeeze"));
    }
    EXPECT_EQ(one[0], 7);
    EXPECT_EQ(one[1], 9);
    longnumber any;
    unsigned char two[2] = {0xfe, 0};
    // The member form takes the same arguments and works on the given buffer. 0xfe + 3 = 0x101
    // leaves 1 in byte 0 and carries 1 into byte 1.
    EXPECT_EQ(any.sqeeze(3, two, 0, 1), 1);
    EXPECT_EQ(two[0], 1);
    EXPECT_EQ(two[1], 1);
}

// ---------------------------------------------------------------------------
// byte-estimate remainders

TEST(LongnumberExtra, ByteRemainders) {
    run_cases("modb", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        Snapshot sm(m);
        // The two remainder routines must agree in value and in return flag, so each gets a fresh
        // copy of the dividend, which is reduced in place. The remainder is never longer than the
        // dividend, and the buffer has to keep its size.
        for (int bits = 0; bits < 2; ++bits) {
            longnumber a = hexnum(c[1]);
            uint32_t cap = a.capacity;
            int r = bits ? a.mod_bytes_bits(m) : a.mod_bytes(m);
            if (r != std::stoi(c[4])) return std::string("result ") + std::to_string(r);
            if (a.capacity != cap) return std::string("capacity changed");
            std::string err = expect_value(a, c[3]);
            if (!err.empty()) return err;
        }
        return unchanged(sm, m, "modulus");
    });
    run_cases("addb", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        if (a.addnum_bytes(b) != 0) return std::string("result not 0");
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(sb, b, "addend") : err;
    });
    run_cases("addmb", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (a.addmod_bytes(b, m) != 0) return std::string("result not 0");
        std::string err = expect_value(a, c[4]);
        // This sum reduces its second operand too and leaves the remainder in the caller's number,
        // so the table gives the expected addend separately and no snapshot of b is taken. Callers
        // who need the original addend must copy it first.
        if (err.empty() && peek_hex(b) != c[5]) err = "addend not reduced in place";
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
    run_cases("submb", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        // Unlike the modular sum, the modular difference reports success as 1 and leaves its
        // second operand alone, even when that operand is larger than the modulus.
        if (a.submod_bytes(b, m) != 1) return std::string("result not 1");
        std::string err = expect_value(a, c[4]);
        if (err.empty()) err = unchanged(sb, b, "subtrahend");
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
    run_cases("sqrmb", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]);
        // The nonnegative result only tells how many remainders were really reduced, so this check
        // asks just for the absence of failure; the exact count is pinned down in the examples
        // below.
        if (a.sqrmod_bytes(m) < 0) return std::string("failed");
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
}

// The return flag of the remainder tells whether anything was subtracted: 100 mod 7 gives 1 and
// the value 2, 7 itself gives 1 and zero, and 3 gives 0 and stays 3. The difference 3 - 5 wraps to
// 5, and 6 + 6 = 12 comes down to 5.
TEST(LongnumberExtra, ByteRemainderExamples) {
    longnumber seven = num(7);
    longnumber a = num(100);
    EXPECT_EQ(a.mod_bytes(seven), 1);
    EXPECT_EQ(peek_hex(a), "02");
    longnumber b = num(7);
    EXPECT_EQ(b.mod_bytes(seven), 1);
    EXPECT_TRUE(b.is_zero());
    longnumber c = num(3);
    EXPECT_EQ(c.mod_bytes(seven), 0);
    EXPECT_EQ(peek_hex(c), "03");
    longnumber d = num(3), five = num(5);
    EXPECT_EQ(d.submod_bytes(five, seven), 1);
    EXPECT_EQ(peek_hex(d), "05");
    longnumber e = num(5);
    EXPECT_EQ(e.submod_bytes(five, seven), 1);
    EXPECT_TRUE(e.is_zero());
    longnumber f = num(6), six = num(6);
    EXPECT_EQ(f.addmod_bytes(six, seven), 0);
    EXPECT_EQ(peek_hex(f), "05");
    // The sum of the two remainder results: 10 is reduced (1), 9 is too (1).
    longnumber g = num(10);
    EXPECT_EQ(g.sqrmod_bytes(seven), 2);
    EXPECT_EQ(peek_hex(g), "02");
}

TEST(LongnumberExtra, ByteSumGrowsItsBuffer) {
    // A full buffer grows by two bytes; a longer addend sets the size.
    longnumber a(4);
    a.fill(0xff);
    // The digits were written by the fill, so the size is counted afresh before the sum relies on
    // it. The value is now 2^32 - 1, and adding 1 carries through all four bytes into a fifth.
    a.setsize(1);
    longnumber one = num(1);
    EXPECT_EQ(a.addnum_bytes(one), 0);
    EXPECT_EQ(a.capacity, 6u);
    EXPECT_EQ(peek_hex(a), "0100000000");
    longnumber s = num(1);
    longnumber big = hexnum("ffffffffffffffffffff");
    EXPECT_EQ(s.addnum_bytes(big), 0);
    EXPECT_EQ(s.capacity, 12u);
    EXPECT_EQ(peek_hex(s), "0100000000000000000000");
    // An addend with a sparse form adds through it.
    longnumber m = hexnum("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    // This modulus is 2^255 - 19, so adding it to 19 gives exactly 2^255: a single set bit at the
    // top. A wrong sign or position in the sparse form would leave other bits behind.
    ASSERT_EQ(m.make_sparse(), 1);
    longnumber t = num(19);
    EXPECT_EQ(t.addnum_bytes(m), 0);
    EXPECT_EQ(peek_hex(t), "8000000000000000000000000000000000000000000000000000000000000000");
}

// All calls share the same a and b, so the value checks at the end show that none of the refusals
// had altered them. The codes differ: the difference refuses with 0, because its success is 1,
// while the others refuse with -1.
TEST(LongnumberExtra, ZeroModulusIsRefused) {
    longnumber zero, a = num(1234), b = num(5);
    Messages msg;
    EXPECT_EQ(a.mod_bytes(zero), -1);
    EXPECT_EQ(a.mod_bytes_bits(zero), -1);
    EXPECT_EQ(a.addmod_bytes(b, zero), -1);
    EXPECT_EQ(a.submod_bytes(b, zero), 0);
    EXPECT_EQ(a.sqrmod_bytes(zero), -1);
    EXPECT_EQ(a.powmod_twice(b, zero), -1);
    EXPECT_EQ(peek_hex(a), "04d2");
    EXPECT_EQ(peek_hex(b), "05");
    EXPECT_TRUE(msg.has("div by 0 rejected"));
}

// ---------------------------------------------------------------------------
// the twice-computed power

TEST(LongnumberExtra, TwiceComputedPower) {
    run_cases("pow2", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]), e = hexnum(c[2]);
        Snapshot se(e);
        Messages msg;
        a.powmod_twice(e, m);
        std::string err = expect_value(a, c[4]);
        // The power is computed in two ways that are compared as it goes, and a disagreement is
        // told by a message. A right value is therefore not enough here: the captured output must
        // be empty too.
        if (err.empty() && !msg.text().empty()) err = "message: " + msg.text();
        if (err.empty()) err = unchanged(se, e, "exponent");
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
}

TEST(LongnumberExtra, TwiceComputedPowerExamples) {
    longnumber seven = num(7), five = num(5), zero;
    longnumber a = num(3);
    {
        Messages msg;
        // 3^5 = 243 = 34 * 7 + 5. The return value is 1 for this nonzero power and 0 in the two
        // cases below, the exponent 0 and a base that is a multiple of the modulus, so 0 does not
        // mean failure; that is -1.
        EXPECT_EQ(a.powmod_twice(five, seven), 1);
        EXPECT_EQ(msg.text(), "");
    }
    EXPECT_EQ(peek_hex(a), "05");
    longnumber b = hexnum("123456789abcdef0");
    EXPECT_EQ(b.powmod_twice(zero, seven), 0);
    EXPECT_EQ(peek_hex(b), "01");
    longnumber c = num(14);
    EXPECT_EQ(c.powmod_twice(five, seven), 0);
    EXPECT_TRUE(c.is_zero());
    // An exponent of m - 1 and a composite modulus give the true power.
    longnumber fifteen = num(15), e15 = num(15), b7 = num(7);
    // 7^4 = 2401 is 1 modulo 15, so 7^15 = 7^3 = 343 = 13, which is 0d. Cutting the exponent
    // modulo m - 1 = 14 would leave 7^1 = 7, since that shortcut holds only for prime moduli.
    EXPECT_EQ(b7.powmod_twice(e15, fifteen), 1);
    EXPECT_EQ(peek_hex(b7), "0d");
    longnumber six = num(6), one = num(1);
    EXPECT_EQ(one.powmod_twice(six, seven), 1);
    EXPECT_EQ(peek_hex(one), "01");
    // Modulo 1 everything is 0; no exponent is reduced modulo m - 1 = 0.
    longnumber unit = num(1), d = num(12345);
    EXPECT_EQ(d.powmod_twice(six, unit), 0);
    EXPECT_TRUE(d.is_zero());
}

TEST(LongnumberExtra, ADisagreementIsToldWithoutValuesOrFiles) {
    // The operands of a power may be a private key: the report names the
    // step and nothing else, on screen or on disk.
    const std::string dir = qv::private_temp_directory();
    const std::string work = qvtest::fresh_dir("work");
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The test moves into an empty directory so that a file written under a relative name would
    // land there and be found. The working directory belongs to the whole process, so it has to be
    // put back before later tests run.
    ASSERT_EQ(chdir(work.c_str()), 0);
    {
        Messages msg;
        // The report is called directly because correct arithmetic gives no disagreement to
        // provoke it. The argument chooses the wording: true for the squaring step, false for the
        // product step.
        powmod_twice_mismatch(true);
        EXPECT_TRUE(msg.has("The two computations of a modular square disagree.\nerror found"));
        powmod_twice_mismatch(false);
        EXPECT_TRUE(msg.has("The two computations of a modular product disagree.\nerror found"));
    }
    ASSERT_EQ(chdir(cwd), 0);
    for (const std::string& folder : {work, dir})
        for (const char* name : {"faktor.bin", "falschergebnis.bin", "modul.bin"})
            EXPECT_FALSE(qv::file_exists(folder + "/" + name)) << folder << "/" << name;
}

// ---------------------------------------------------------------------------
// further product variants

TEST(LongnumberExtra, FurtherProducts) {
    run_cases("mrows", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]), scratch(3);
        Snapshot sb(b);
        if (a.mulmod_rows(b, m, &scratch) != 0) return std::string("result not 0");
        std::string err = expect_value(a, c[4]);
        // The scratch starts with 3 bytes, so it has to grow for longer products. Afterwards it
        // holds the reduced result as well as a does, not a leftover of the unreduced product.
        if (err.empty() && peek_hex(scratch) != c[4]) err = "scratch does not hold the result";
        if (err.empty()) err = unchanged(sb, b, "factor");
        if (!err.empty()) return err;
        longnumber a2 = hexnum(c[1]);
        uint32_t n = ((a2.current_len() + b.current_len() + 2) & ~3u) + 4;
        uint32_t cap = a2.capacity;
        // Without a scratch the number's own buffer follows the product size. Two 32-byte factors
        // give n = ((32 + 32 + 2) & ~3) + 4 = 68: a buffer below 68 or above 76 ends at 68, and
        // one in between is kept.
        uint32_t want = (cap < n || cap > n + 8) ? n : cap;
        a2.mulmod_rows(b, m);
        if (a2.capacity != want) return "capacity " + std::to_string(a2.capacity) + " want " + std::to_string(want);
        err = expect_value(a2, c[4]);
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
    for (const char* op : {"lazy", "qqqf"}) {
        run_cases(op, [op](const std::vector<std::string>& c) {
            const longnumber& m = modulus(c[3]);
            Snapshot sm(m);
            longnumber a = hexnum(c[1]), b = hexnum(c[2]);
            int pre = std::stoi(c[4]);
            int r = std::string(op) == "lazy" ? a.lazy_reduce(b, m, pre) : a.multnum_qqq_f(b, m, pre);
            if (r < 0) return std::string("failed");
            std::string err = expect_value(a, c[5]);
            // With prereduction the second factor may be reduced in the caller's number, so the
            // table states what it must hold afterwards instead of requiring it unchanged. The
            // flag comes from the case itself, and a negative result is the only failure.
            if (err.empty() && peek_hex(b) != c[6]) err = "factor is " + peek_hex(b) + " afterwards";
            return err.empty() ? unchanged(sm, m, "modulus") : err;
        });
    }
    run_cases("karat", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        // The table supplies the length threshold for splitting, so the same kind of operands run
        // through both the recursive and the plain product. The value may not depend on that
        // choice.
        if (a.mult_karatsuba(b, static_cast<uint32_t>(std::stoul(c[3]))) != 0) return std::string("result not 0");
        std::string err = expect_value(a, c[4]);
        return err.empty() ? unchanged(sb, b, "factor") : err;
    });
    run_cases("addbit", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        uint32_t bit = static_cast<uint32_t>(std::stoul(c[3]));
        uint16_t d = static_cast<uint16_t>(std::stoul(c[4]));
        // Adds d times b, shifted up by the given number of bits, to a. The last argument 1 lets
        // the call enlarge the buffer of a. At offsets divisible by 8 the result is compared with
        // the byte-offset addition, which must give the same digits.
        if (a.addnum_om_bit(b, bit, d, 1) != 0) return std::string("result not 0");
        std::string err = expect_value(a, c[5]);
        if (!err.empty() || bit % 8) return err.empty() ? unchanged(sb, b, "addend") : err;
        longnumber a2 = hexnum(c[1]);  // a whole-byte offset: the same as addnum_om
        a2.addnum_om(b, bit / 8, d, 1);
        return peek_hex(a2) == c[5] ? std::string() : std::string("differs from addnum_om");
    });
    run_cases("subomq", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sb(b);
        uint16_t d = static_cast<uint16_t>(std::stoul(c[4]));
        int r = a.subtrnum_om_q(b, static_cast<uint32_t>(std::stoul(c[3])), d, 0);
        // A digit of 0 leaves nothing to subtract and is reported as 1, while a real subtraction
        // gives 0. This differs from subtrnum_om, where 1 is the success.
        if (r != (d == 0 ? 1 : 0)) return std::string("result ") + std::to_string(r);
        std::string err = expect_value(a, c[5]);
        return err.empty() ? unchanged(sb, b, "subtrahend") : err;
    });
}

TEST(LongnumberExtra, FurtherProductEdges) {
    longnumber m = hexnum("a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377");
    // A factor of 1 leaves this as it is, also above the modulus, without prereduction.
    longnumber big = hexnum("ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
    longnumber one = num(1);
    // The value has 33 bytes against a modulus of 32, and still comes back unreduced. Callers who
    // pass 0 for prereduction must not count on the result being below the modulus when the factor
    // is 1.
    EXPECT_EQ(big.lazy_reduce(one, m, 0), 0);
    EXPECT_EQ(peek_hex(big), std::string(66, 'f'));
    EXPECT_EQ(big.multnum_qqq_f(one, m, 0), 0);
    EXPECT_EQ(peek_hex(big), std::string(66, 'f'));
    // A factor below 2^16 goes the bit-serial way: its top bit is the result.
    longnumber x = hexnum("0123456789"), small = num(0x8001);
    // 0x8001 is 2^15 + 1, so the product is the number shifted up by 15 bits plus itself:
    // 91a2b3c48000 + 0123456789 = 91a3d709e789. It stays below the modulus, so no reduction hides
    // an error in the shifts.
    EXPECT_EQ(x.lazy_reduce(small, m, 0), 15);
    EXPECT_EQ(peek_hex(x), "91a3d709e789");
    // A factor of all ones splits into 2^n - 1: one signed digit above the top.
    longnumber y = num(3), ones = hexnum("ffffffffffffffff");
    EXPECT_EQ(y.lazy_reduce(ones, m, 0), 65);
    EXPECT_EQ(peek_hex(y), "02fffffffffffffffd");
    longnumber z = num(3), ones3 = hexnum("ffffff");
    EXPECT_EQ(z.multnum_qqq_f(ones3, m, 0), 4);
    EXPECT_EQ(peek_hex(z), "02fffffd");
    // A zero operand gives zero.
    longnumber zero, w = num(99);
    EXPECT_EQ(w.lazy_reduce(zero, m, 1), 0);
    EXPECT_TRUE(w.is_zero());
    longnumber w2;
    EXPECT_EQ(w2.mulmod_rows(ones, m), 0);
    EXPECT_TRUE(w2.is_zero());

    // The Karatsuba threshold: below it the column product with its capacity.
    longnumber k = hexnum("0102030405"), k2 = hexnum("0a0b");
    EXPECT_EQ(k.mult_karatsuba(k2, 64), 0);
    EXPECT_EQ(peek_hex(k), "0a1f34495e37");
    // The lengths 5 and 2 give the column product a buffer of 12 bytes, as computed for the plain
    // products above. The 6-byte value alone would need less, so the capacity shows which way was
    // taken.
    EXPECT_GE(k.capacity, 12u);
    // A threshold of 0 splits whatever the lengths, zero operands included.
    longnumber k3 = hexnum("ff"), k4 = hexnum("ff"), kz;
    // Both factors have a single byte, the shortest that can be split, so one half of each is
    // empty. The recursion must still end and give 255 * 255 = fe01.
    EXPECT_EQ(k3.mult_karatsuba(k4, 0), 0);
    EXPECT_EQ(peek_hex(k3), "fe01");
    EXPECT_EQ(k3.mult_karatsuba(kz, 0), 0);
    EXPECT_TRUE(k3.is_zero());

    // The byte-offset subtraction: digit 1 at offset 0 is the plain difference;
    // failures are reported and leave this unchanged.
    longnumber s = hexnum("1000000000"), t = hexnum("01");
    EXPECT_EQ(s.subtrnum_om_q(t, 0, 1, 0), 0);
    EXPECT_EQ(peek_hex(s), "0fffffffff");
    longnumber u = hexnum("0100"), v = hexnum("01");
    {
        Messages msg;
        // The digit 2 one byte up stands for 512, more than the 256 in u. The call reports this
        // with -1 and must leave u whole, which the value check after the block confirms.
        EXPECT_EQ(u.subtrnum_om_q(v, 1, 2, 0), -1);
        EXPECT_TRUE(msg.has("error1 in addnum_om"));
    }
    EXPECT_EQ(peek_hex(u), "0100");
    {
        Messages msg;
        EXPECT_EQ(u.subtrnum_om_q(v, 0, 1, 1), -1);  // less than 16 bits of room
        EXPECT_TRUE(msg.has("error in subtrnum_om"));
    }
    EXPECT_EQ(peek_hex(u), "0100");
    // A zero digit is settled before the room check: the same operands that were just refused with
    // digit 1 are accepted, and the result is 1 for nothing done.
    EXPECT_EQ(u.subtrnum_om_q(v, 0, 0, 1), 1);

    // subtrnum_om with its check refuses, unchanged, a subtrahend whose top
    // bit stands above this's; where the top bits allow it but the value
    // does not, the subtraction itself refuses. A difference of zero is
    // taken.
    struct om_row {
        const char* a;
        const char* b;
        uint32_t bitoff;
        uint16_t factor;
        int result;
        const char* after;   // nullptr: not looked at
    };
    // In the last two rows the values are 0xff00 - ((0x0f * 16) << 4) = 0xf000 and 0x10000 - (0xff
    // << 8) = 0x100. The second borrows across the top byte, so the length has to shrink from
    // three bytes to two.
    const om_row om_rows[] = {
        {"0100", "01", 9, 1, 0, "0100"},      // 2^9 > 2^8: refused by the top bits
        {"0100", "01", 8, 1, 1, "0"},         // exactly equal: zero
        {"10", "08", 1, 1, 1, "0"},           // top bits equal after the shift
        {"10", "1f", 0, 1, 0, nullptr},       // same top bit, larger value
        {"10", "08", 0, 3, 0, nullptr},       // the factor makes it larger
        {"ff00", "0f", 4, 16, 1, "f000"},
        {"010000", "ff", 8, 1, 1, "0100"},
    };
    for (const om_row& r : om_rows) {
        longnumber a = hexnum(r.a);
        const longnumber b = hexnum(r.b);
        Messages quiet;
        EXPECT_EQ(a.subtrnum_om(b, r.bitoff, r.factor, 1), r.result) << r.a << " - " << r.b << "<<" << r.bitoff;
        // The value is compared only where the row promises one. When the top bits pass and the
        // subtraction itself refuses, the table makes no statement about what the number holds, so
        // callers should not rely on it either.
        if (r.after) { EXPECT_EQ(peek_hex(a), r.after) << r.a << " - " << r.b << "<<" << r.bitoff; }
    }
    // The sparse twin with the same check: a modulus above the value is refused.
    {
        const longnumber& m = modulus("c25519");
        // The sparse form decides which subtraction runs, so it is required first; without it the
        // call would test the ordinary digits a second time.
        ASSERT_TRUE(m.has_sparse);
        longnumber small = hexnum("05");
        Messages msg;
        EXPECT_EQ(small.subtrnum_om(m, 0, 1, 1), 0);
        EXPECT_EQ(peek_hex(small), "05");
        EXPECT_TRUE(msg.has("error in subtrnum_om"));
    }

    // addnum_om_bit makes room with check 1; without it a sum past the
    // capacity is reported.
    longnumber p(2), q = hexnum("ffff");
    p.digits[0] = 1;
    // The digit was written straight into the buffer, so the size has to be counted again before
    // the addition uses it. Then 1 + ((0xffff * 3) << 12) = 0x2fffd001 needs four bytes, twice
    // what p has, and check 1 makes the room.
    p.setsize(1);
    EXPECT_EQ(p.addnum_om_bit(q, 12, 3, 1), 0);
    EXPECT_EQ(peek_hex(p), "2fffd001");
    longnumber full(2), one2 = num(1);
    full.fill(0xff);
    full.setsize(1);
    {
        Messages msg;
        // 0xffff + 1 needs a third byte, and check 0 forbids growing, so the carry has nowhere to
        // go and the call must say so instead of writing past the buffer.
        EXPECT_EQ(full.addnum_om_bit(one2, 0, 1, 0), -1);
        EXPECT_TRUE(msg.has("error2 in addnum_om_bit"));
    }
}

TEST(LongnumberExtra, RowProductScratchAndZeroModulus) {
    longnumber m = hexnum("fffffffb"), a = hexnum("12345678"), b = hexnum("9abcdef0");
    longnumber scratch(2);
    EXPECT_EQ(a.mulmod_rows(b, m, &scratch), 0);
    // Two 4-byte factors need ((4 + 4 + 2) & ~3) + 4 = 12 bytes of working room. The lent scratch
    // starts with 2 and must be enlarged by the call, so a caller may lend a buffer of whatever
    // size.
    EXPECT_GE(scratch.capacity, 12u);
    EXPECT_EQ(peek_hex(scratch), peek_hex(a));
    longnumber zero, c = num(5);
    Messages msg;
    EXPECT_EQ(c.mulmod_rows(b, zero), -1);
    EXPECT_EQ(c.lazy_reduce(b, zero, 1), -1);
    EXPECT_EQ(c.multnum_qqq_f(b, zero, 0), -1);
    EXPECT_EQ(peek_hex(c), "05");
    EXPECT_EQ(peek_hex(b), "9abcdef0");
    EXPECT_TRUE(msg.has("Division by 0 in full_reduce"));
}

// ---------------------------------------------------------------------------
// byte-wise power, copying powers, integer square root

TEST(LongnumberExtra, BytewisePower) {
    run_cases("powb", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot sm(m);
        longnumber a = hexnum(c[1]), e = hexnum(c[2]);
        Snapshot se(e);
        // The return value is not looked at here because 0 is also a regular outcome, for instance
        // for a zero power; the cases below pin it down. Value, exponent and modulus are compared
        // in full.
        a.powmod_bytes(e, m);
        std::string err = expect_value(a, c[4]);
        if (err.empty()) err = unchanged(se, e, "exponent");
        return err.empty() ? unchanged(sm, m, "modulus") : err;
    });
}

TEST(LongnumberExtra, BytewisePowerEdges) {
    longnumber m = num(101), a = num(0), e = num(0);
    // 0 to the power 0 counts as 1, so the zero exponent is decided before the zero base. The
    // return value is 0 although the result is not zero.
    EXPECT_EQ(a.powmod_bytes(e, m), 0);
    EXPECT_EQ(peek_hex(a), "01");
    longnumber b = num(202), five = num(5);
    EXPECT_EQ(b.powmod_bytes(five, m), 0);
    EXPECT_TRUE(b.is_zero());
    longnumber c = num(3);
    EXPECT_EQ(c.powmod_bytes(five, num(7)), 1);
    EXPECT_EQ(peek_hex(c), "05");
    longnumber one = num(1), d = num(12345);
    EXPECT_EQ(d.powmod_bytes(five, one), 0);
    EXPECT_TRUE(d.is_zero());
    // The exponent is not cut modulo m - 1 for a composite modulus.
    longnumber b7 = num(7), c15 = num(15), e15 = num(15);
    EXPECT_EQ(b7.powmod_bytes(e15, c15), 1);
    EXPECT_EQ(peek_hex(b7), "0d");
    // An exponent whose bytes are all ones, filling its buffer.
    longnumber full(4);
    full.fill(0xff);
    full.setsize(1);
    longnumber x = num(2);
    // Powers of 2 repeat after 100 steps modulo 101, and 2^32 - 1 leaves 95 modulo 100. 2^95 is
    // the inverse of 2^5 = 32, which is 60 = 3c, because 32 * 60 = 1920 = 19 * 101 + 1.
    EXPECT_EQ(x.powmod_bytes(full, m), 1);
    EXPECT_EQ(peek_hex(x), "3c");  // 2^(2^32 - 1) mod 101
    longnumber zero, y = num(9);
    Messages msg;
    EXPECT_EQ(y.powmod_bytes(five, zero), -1);
    EXPECT_EQ(peek_hex(y), "09");
    EXPECT_TRUE(msg.has("div by 0 rejected"));
}

TEST(LongnumberExtra, CopyingPowers) {
    longnumber m = num(1000003), x = num(123456), e = num(65537), out;
    Snapshot sx(x), se(e), sm(m);
    // Both copying forms leave the base alone and write the power to a separate number. The last
    // argument is the size wanted for the output buffer, which the capacity check below confirms
    // for the free function.
    EXPECT_EQ(x.powmod_to(out, e, m, 40), 1);
    EXPECT_EQ(peek_hex(out), "023bb2");  // 123456^65537 mod 1000003
    EXPECT_TRUE(Snapshot(x) == sx);
    longnumber out2;
    EXPECT_EQ(powmod_from(out2, x, e, m, 40), 1);
    EXPECT_EQ(peek_hex(out2), "023bb2");
    EXPECT_EQ(out2.capacity, 40u);
    EXPECT_TRUE(Snapshot(x) == sx);
    EXPECT_TRUE(Snapshot(e) == se);
    EXPECT_TRUE(Snapshot(m) == sm);
    // A size below the value's length does not cut the value.
    longnumber out3;
    powmod_from(out3, x, e, m, 1);
    EXPECT_EQ(peek_hex(out3), "023bb2");
    longnumber out4;
    longnumber big = hexnum("0123456789abcdef");
    big.powmod_to(out4, e, m, 2);
    longnumber want = hexnum("0123456789abcdef");
    // The base is longer than both the modulus and the requested output size of 2 bytes. The
    // in-place power serves as the reference, so a base that was cut while being copied would give
    // a different number.
    want.powmod(e, m);
    EXPECT_EQ(peek_hex(out4), peek_hex(want));
    // The output may be the exponent itself.
    longnumber e2 = num(65537);
    // Output and exponent are the same object here, so the exponent must be read out, or the
    // result kept elsewhere, before the output is written. Overwriting it first would raise x to
    // the wrong power.
    x.powmod_to(e2, e2, m, 16);
    EXPECT_EQ(peek_hex(e2), "023bb2");
    longnumber e3 = num(65537);
    powmod_from(e3, x, e3, m, 16);
    EXPECT_EQ(peek_hex(e3), "023bb2");
}

TEST(LongnumberExtra, IntegerSquareRoot) {
    run_cases("isqrt", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]);
        // "none" in the table stands for a call without an estimate, which is passed as a null
        // pointer. A given estimate is only a starting point: the root must come out the same, and
        // the estimate itself may not be altered.
        longnumber est = c[2] == "none" ? longnumber() : hexnum(c[2]);
        Snapshot se(est);
        int r = a.isqrt(c[2] == "none" ? nullptr : &est);
        if (r != std::stoi(c[4])) return std::string("result ") + std::to_string(r);
        std::string err = expect_value(a, c[3]);
        return err.empty() ? unchanged(se, est, "estimate") : err;
    });
}

TEST(LongnumberExtra, IntegerSquareRootEdges) {
    longnumber z;
    EXPECT_EQ(z.isqrt(nullptr), 1);
    EXPECT_TRUE(z.is_zero());
    for (int v : {1, 2, 3, 4, 8, 9, 15, 16, 17, 255, 256, 65535, 65536}) {
        longnumber a = num(v);
        int r = a.isqrt(nullptr);
        int root = 0;
        while ((root + 1) * (root + 1) <= v) ++root;
        longnumber want = num(root);
        EXPECT_EQ(peek_hex(a), peek_hex(want)) << v;
        EXPECT_EQ(r, root * root == v ? 1 : 0) << v;
    }
    // A zero estimate and one above the number are passed over.
    longnumber a = num(1000000), zero, huge = hexnum("ffffffffffffffffffff");
    // The root of 1000000 is exactly 1000 = 03e8. One more, with an estimate far too large, has
    // the same rounded-down root but is no longer a square, so only the return value changes from
    // 1 to 0.
    EXPECT_EQ(a.isqrt(&zero), 1);
    EXPECT_EQ(peek_hex(a), "03e8");
    longnumber b = num(1000001);
    EXPECT_EQ(b.isqrt(&huge), 0);
    EXPECT_EQ(peek_hex(b), "03e8");
}

TEST(LongnumberExtra, IntegerSquareRootSelfTest) {
    longnumber x;
    Messages msg;
    // The self-test reports through its output as well as its return value, so both are checked:
    // the two success texts must appear and the word for a wrong result must not.
    EXPECT_EQ(isqrt_selftest(x), 1);
    EXPECT_TRUE(msg.has("trueroot found :-))  "));
    EXPECT_TRUE(msg.has("calculated correctly"));
    EXPECT_FALSE(msg.has("falsely"));
}

// ---------------------------------------------------------------------------
// greatest common divisors and the Chinese-remainder power

TEST(LongnumberExtra, GreatestCommonDivisors) {
    run_cases("gcd", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]), out;
        Snapshot sa(a), sb(b);
        int r = gcd(a, b, out);
        // The return value comes from the table because it is not a plain success flag: with a
        // zero operand the call gives 0 although the divisor is right, as the edge cases at the
        // end show. The divisor itself is compared separately.
        if (r != std::stoi(c[4])) return std::string("result ") + std::to_string(r);
        if (peek_hex(out) != c[3]) return "got " + peek_hex(out);
        return Snapshot(a) == sa && Snapshot(b) == sb ? std::string() : std::string("operand changed");
    });
}

TEST(LongnumberExtra, BezoutCoefficients) {
    // The coefficients are not unique: collect them and let Python check
    // u a + v b = g (mod a b) with 0 <= u, v < a b.
    std::string lines;
    run_cases("bez", [&lines](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot sa(a), sb(b);
        // The member and the free function are run on the same operands, and their coefficients
        // are logged separately: they may choose different pairs, and each pair only has to
        // satisfy the identity.
        for (int second = 0; second < 2; ++second) {
            longnumber g, u, v;
            int r = second ? bezout_b(a, b, g, u, v) : a.bezout(b, g, u, v);
            if (r != std::stoi(c[4])) return std::string("result ") + std::to_string(r);
            if (peek_hex(g) != c[3]) return "gcd " + peek_hex(g);
            lines += c[1] + " " + c[2] + " " + peek_hex(g) + " " + peek_hex(u) + " " + peek_hex(v) + "\n";
        }
        return Snapshot(a) == sa && Snapshot(b) == sb ? std::string() : std::string("operand changed");
    });
    // Negative coefficients are represented modulo a b. For 3 and 5, 2 * 3 - 1 * 5 = 1 becomes u =
    // 2, v = 14, and 6 + 70 = 76 leaves 1 modulo 15. With a zero operand that modulus would be 0,
    // so the script demands the fixed pair (0, 1) or (1, 0) there.
    std::string script =
        "import sys\n"
        "bad = 0\n"
        "for line in '''" + lines + "'''.split('\\n'):\n"
        "    if not line: continue\n"
        "    a, b, g, u, v = (int(f, 16) for f in line.split())\n"
        "    if a == 0 or b == 0:\n"
        "        ok = (u, v) == ((0, 1) if a == 0 else (1, 0))\n"
        "    else:\n"
        "        n = a * b\n"
        "        ok = 0 <= u < n and 0 <= v < n and (u * a + v * b - g) % n == 0\n"
        "    if not ok:\n"
        "        bad += 1\n"
        "        print('bad', line)\n"
        "print('checked', bad)\n";
    std::string out = qvtest::run_python(script);
    EXPECT_NE(out.find("checked 0"), std::string::npos) << out;
}

TEST(LongnumberExtra, ModularInverseByBezout) {
    run_cases("minv", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), m = hexnum(c[2]), out;
        Snapshot sa(a), sm(m);
        Messages msg;
        int r = a.get_mod_inv(out, m);
        // "none" marks operands with a common factor. The refusal has to show both in the return
        // value 0 and in the message, since the output number then holds no usable inverse.
        if (c[3] == "none") {
            if (r != 0 || !msg.has("not relative prime in get_mod_inv")) return std::string("not refused");
        } else {
            if (r != 1) return std::string("result ") + std::to_string(r);
            if (peek_hex(out) != c[3]) return "got " + peek_hex(out);
        }
        return Snapshot(a) == sa && Snapshot(m) == sm ? std::string() : std::string("operand changed");
    });
}

TEST(LongnumberExtra, TwoModulusRecombination) {
    run_cases("crt2", [](const std::vector<std::string>& c) {
        longnumber m1 = hexnum(c[1]), x1 = hexnum(c[2]), m2 = hexnum(c[3]), x2 = hexnum(c[4]);
        Snapshot s1(m1), s2(x1), s3(m2), s4(x2);
        // The output starts at 77 = 4d, a marker that lets the failure branch see whether a
        // refused call wrote to it. The product of the moduli is returned in n, but only the
        // successful cases check that.
        longnumber out = num(77), n;
        Messages msg;
        int r = crt_two(out, m1, x1, m2, x2, n);
        if (c[5] == "fail") {
            if (r != 0 || peek_hex(out) != "4d" || !msg.has("error, submodules are not relative prime!"))
                return std::string("not refused");
        } else {
            if (r != 1) return std::string("result ") + std::to_string(r);
            if (peek_hex(out) != c[5]) return "got " + peek_hex(out);
            if (peek_hex(n) != c[6]) return "product " + peek_hex(n);
        }
        bool same = Snapshot(m1) == s1 && Snapshot(x1) == s2 && Snapshot(m2) == s3 && Snapshot(x2) == s4;
        return same ? std::string() : std::string("operand changed");
    });
}

TEST(LongnumberExtra, ChineseRemainderPower) {
    run_cases("crtpow", [](const std::vector<std::string>& c) {
        longnumber x = hexnum(c[1]), e = hexnum(c[2]), p = hexnum(c[3]), q = hexnum(c[4]);
        Snapshot se(e), sp(p), sq(q);
        Messages msg;
        // The base is replaced by the power, so only the exponent and the two primes are
        // snapshotted. The silent output matters as well: the setup reports unusable primes by
        // message.
        if (crt_power(x, e, p, q) != 1) return std::string("failed");
        if (peek_hex(x) != c[5]) return "got " + peek_hex(x);
        if (!msg.text().empty()) return "message: " + msg.text();
        bool same = Snapshot(e) == se && Snapshot(p) == sp && Snapshot(q) == sq;
        return same ? std::string() : std::string("operand changed");
    });
}

TEST(LongnumberExtra, ChineseRemainderExamples) {
    // 65^17 mod 61 * 53, the primes in either order.
    for (int swap = 0; swap < 2; ++swap) {
        longnumber x = num(65), e = num(17), p = num(swap ? 53 : 61), q = num(swap ? 61 : 53);
        EXPECT_EQ(crt_power(x, e, p, q), 1);
        EXPECT_EQ(peek_hex(x), "0ae6");  // 2790
    }
    crt_context ctx;
    // The primes are given as 61 and 53, but the context keeps 53 as prime_p and 61 as prime_q.
    // q_inv is therefore the inverse of 61 modulo 53, and the residues of 65 are 12 modulo 53 and
    // 4 modulo 61.
    ASSERT_EQ(ctx.setup(num(65), num(61), num(53)), 1);
    EXPECT_EQ(peek_hex(ctx.prime_p), "35");
    EXPECT_EQ(peek_hex(ctx.prime_q), "3d");
    EXPECT_EQ(peek_hex(ctx.pq), "0ca1");
    EXPECT_EQ(peek_hex(ctx.phi), "0c30");         // 52 * 60 = 3120
    EXPECT_EQ(peek_hex(ctx.q_inv), "14");         // 61 * 20 = 1220 = 1 mod 53
    EXPECT_EQ(peek_hex(ctx.res_p), "0c");
    EXPECT_EQ(peek_hex(ctx.res_q), "04");
    // The residue operations: 65 * 100, 65 - 100, 65 + 100 modulo 3233.
    crt_context other;
    ASSERT_EQ(other.setup(num(100), num(61), num(53)), 1);
    longnumber r;
    // Each operation changes the residues of its own context, so it works on a copy and ctx keeps
    // the residues of 65 for the next one. Nothing is multiplied out until combine joins the two
    // residues: 6500 leaves 34 modulo 3233.
    crt_context m = ctx;
    m.mul_residues(other);
    m.combine(r);
    EXPECT_EQ(peek_hex(r), peek_hex(num(6500 % 3233)));
    crt_context s = ctx;
    s.sub_residues(other);
    s.combine(r);
    // 65 - 100 is negative, so both residues wrap within their own prime and combine gives 3233 -
    // 35 = 3198.
    EXPECT_EQ(peek_hex(r), peek_hex(num(3233 + 65 - 100)));
    crt_context a = ctx;
    a.add_residues(other);
    a.combine(r);
    EXPECT_EQ(peek_hex(r), peek_hex(num(165)));
    EXPECT_EQ(peek_hex(other.res_p), peek_hex(num(100 % 53)));
    // New residues can be loaded into a context that was already used, since its primes and q_inv
    // stay. 3233 * 2 + 7 = 6473 leaves just 7.
    a.set_residues(num(3233 * 2 + 7));
    a.combine(r);
    EXPECT_EQ(peek_hex(r), "07");
    // x = 0 mod p with an exponent that is a multiple of p - 1 stays 0 mod p;
    // an exponent above p q is not cut modulo p q.
    longnumber z = num(53 * 5), e = num(52 * 60 * 7);
    // Modulo 53 the base is 0, and cutting the exponent modulo 52 would leave 0^0 = 1 there. The
    // right answer 2014 is 38 * 53, so it is 0 modulo 53, and 33 * 61 + 1, so it is 1 modulo 61.
    crt_power(z, e, num(61), num(53));
    EXPECT_EQ(peek_hex(z), peek_hex(num(2014)));  // pow(265, 21840, 3233)
    longnumber y = num(2), big = num(3233 + 1);
    // Taken modulo 3233 the exponent 3234 would shrink to 1 and the result would be 2. Exponents
    // repeat with p - 1 and q - 1, not with the product of the primes.
    crt_power(y, big, num(61), num(53));
    EXPECT_EQ(peek_hex(y), peek_hex(num(3091)));  // pow(2, 3234, 3233)
}

TEST(LongnumberExtra, GcdFamilyEdges) {
    longnumber zero, five = num(5), out;
    // A zero operand leaves the other one as the divisor, and two zeros give zero. In all three
    // cases the return value is 0, so callers must read the divisor from the output number.
    EXPECT_EQ(gcd(zero, five, out), 0);
    EXPECT_EQ(peek_hex(out), "05");
    EXPECT_EQ(gcd(five, zero, out), 0);
    EXPECT_EQ(peek_hex(out), "05");
    EXPECT_EQ(gcd(zero, zero, out), 0);
    EXPECT_TRUE(out.is_zero());
    longnumber g, u, v;
    // With the first operand zero the identity is 0 * 0 + 1 * 5 = 5, and with the second zero the
    // coefficients change places. These are the fixed pairs that the Python script above expects.
    EXPECT_EQ(zero.bezout(five, g, u, v), 0);
    EXPECT_EQ(peek_hex(g), "05");
    EXPECT_TRUE(u.is_zero());
    EXPECT_EQ(peek_hex(v), "01");
    EXPECT_EQ(bezout_b(five, zero, g, u, v), 0);
    EXPECT_EQ(peek_hex(g), "05");
    EXPECT_EQ(peek_hex(u), "01");
    EXPECT_TRUE(v.is_zero());
    // The inverse of 6 modulo 9 does not exist; 0 has no inverse modulo 1.
    longnumber six = num(6), nine = num(9), one = num(1), inv;
    {
        Messages msg;
        // 6 and 9 share the factor 3, so no multiple of 6 leaves 1 modulo 9. The zero operand
        // below is stopped earlier, with a different message, before there is a divisor to judge.
        EXPECT_EQ(six.get_mod_inv(inv, nine), 0);
        EXPECT_TRUE(msg.has("this and modul not relative prime in get_mod_inv,\n invalid result!"));
    }
    {
        Messages msg;
        EXPECT_EQ(zero.get_mod_inv(inv, one), 0);
        EXPECT_TRUE(msg.has("Error in Bezout"));
    }
    longnumber seven = num(7), three = num(3);
    EXPECT_EQ(three.get_mod_inv(inv, seven), 1);
    EXPECT_EQ(peek_hex(inv), "05");
    // A zero modulus in the recombination, unusable primes in the power.
    longnumber n;
    {
        Messages msg;
        EXPECT_EQ(crt_two(out, zero, five, seven, three, n), 0);
        EXPECT_TRUE(msg.has("error in bezout"));
    }
    {
        Messages msg;
        longnumber x = num(5), e = num(3);
        // A prime of 1 and a prime of 0 both make the context unusable: 1 leaves no residues to
        // work with, and 0 can't be divided by. The failed powers return 0 and x keeps its 5, so
        // the caller still has the base.
        EXPECT_EQ(crt_power(x, e, one, seven), 0);
        EXPECT_EQ(crt_power(x, e, seven, zero), 0);
        EXPECT_EQ(peek_hex(x), "05");
        EXPECT_TRUE(msg.has("div by 0 rejected"));
        crt_context unset;
        EXPECT_EQ(unset.power(e), 0);
        EXPECT_EQ(unset.combine(x), 0);
    }
    {
        Messages msg;  // equal primes: no recombination coefficient exists
        crt_context same;
        // The recombination needs the inverse of one prime modulo the other, and 7 has none modulo
        // 7. Setup is where this shows, so callers have to watch for it there, before the first
        // power.
        same.setup(num(5), seven, seven);
        EXPECT_TRUE(msg.has("error in determining modular inverse"));
    }
}
