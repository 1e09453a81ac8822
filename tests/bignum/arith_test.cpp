// Arithmetic checked against Python integers: one Python run writes a table of
// cases (random operands of 1-80 bytes, the lengths 1, 3, 4, 5, 8, 32, 33 and
// 64, words of all ones, low zero bytes; curve moduli with their sparse forms,
// one- and two-byte moduli, 2^40 + 2^32, moduli of every Montgomery field
// width up to 512 bytes and one beyond) and the expected results.
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <set>

#include "bignum_test_util.h"
#include "mont_field.h"
#include "test_env.h"

using bntest::hexnum;
using bntest::Messages;
using bntest::peek_hex;
using bntest::expect_value;
using bntest::Snapshot;

namespace {

// The table is a function-local static, so the script runs on the first call and not at program
// start, and a run that filters out the table-driven tests does not need it. Later calls from
// other tests get the same object.
const bntest::CaseTable& table() {
    static const bntest::CaseTable t("arith_table.py");
    return t;
}

// Returns a reference into the shared table, not a copy. A change to such a modulus would carry
// over into later cases and tests, which is why many checks below take a Snapshot first and
// compare it at the end.
const longnumber& modulus(const std::string& name) { return table().modulus(name); }

using limb_t = uint64_t;

// The Montgomery field products this thread has made so far.
uint64_t lnum_products() { return lnum::field_op_counter::products; }

// Each check gets the fields of one case, with the operands from c[1] on, and answers with an
// empty string when the case passes or with a short text naming the step that went wrong. The
// operands are text, so a check can rebuild a fresh number whenever a routine has overwritten its
// input.
void run_cases(const std::string& op,
               const std::function<std::string(const std::vector<std::string>&)>& check,
               size_t minimum = 10) {
    table().run(op, check, minimum);
}

}  // namespace

TEST(LongnumberArith, SparseFormsOfTheCurveModuli) {
    const longnumber& c = modulus("c25519");
    ASSERT_EQ(c.has_sparse, 1);
    // The ranges compared cover one leading byte n and the 2n bytes after it: 5 = 1 + 2 * 2 for
    // the plus part here and 3 = 1 + 2 * 1 for the minus part. The lists for the second modulus
    // follow the same rule with 9 = 1 + 2 * 4 and 5 = 1 + 2 * 2.
    EXPECT_EQ(std::vector<unsigned char>(c.sparse_plus, c.sparse_plus + 5),
              (std::vector<unsigned char>{2, 0, 0xed, 31, 0x80}));
    EXPECT_EQ(std::vector<unsigned char>(c.sparse_minus, c.sparse_minus + 3), (std::vector<unsigned char>{1, 1, 1}));
    const longnumber& s = modulus("secp");
    ASSERT_EQ(s.has_sparse, 1);
    EXPECT_EQ(std::vector<unsigned char>(s.sparse_plus, s.sparse_plus + 9),
              (std::vector<unsigned char>{4, 0, 0x2f, 1, 0xfc, 4, 0xff, 32, 0x01}));
    EXPECT_EQ(std::vector<unsigned char>(s.sparse_minus, s.sparse_minus + 5),
              (std::vector<unsigned char>{2, 2, 1, 5, 1}));
    EXPECT_EQ(c.check_sparse(), 1);
    EXPECT_EQ(s.check_sparse(), 1);
    // The modulus is copied through its hex text because make_sparse changes the number it is
    // called on and the table's entry is const and shared. A result of 0 means that no form was
    // made for this value.
    longnumber bp = hexnum(peek_hex(modulus("brainpool")));
    EXPECT_EQ(bp.make_sparse(), 0);
}

TEST(LongnumberArith, SparseFormEdgeCases) {
    longnumber four;
    four.set_int(0x7fffffff);
    EXPECT_EQ(four.make_sparse(), 0);
    longnumber long254(260);
    // Only digit 253 is set, so the value is 256^253 and 254 bytes long. Writing to digits
    // directly bypasses the cached length, so size_valid must be cleared by hand or the next
    // length query could answer from the old value.
    long254.digits[253] = 1;
    long254.size_valid = 0;
    EXPECT_EQ(long254.make_sparse(), 0);
    longnumber twice = hexnum("7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
    EXPECT_EQ(twice.make_sparse(), 1);
    // A second make_sparse on a number that already has its form must report success and keep the
    // same array. The pointer comparison would catch a call that builds the form again in a new
    // buffer.
    unsigned char* first = twice.sparse_plus;
    EXPECT_EQ(twice.make_sparse(), 1);
    EXPECT_EQ(twice.sparse_plus, first);
    // ff ff 00 stays as it is; ff ff 01 is recoded.
    longnumber a = hexnum("00ffff"), plus, minus;
    a.split_runs(plus, minus);
    EXPECT_TRUE(minus.is_zero());
    // The two parts satisfy plus - minus = value: 0x020000 - 0x01 = 0x01ffff. For 0x00ffff above,
    // the minus part is zero and the value is left as a plain sum.
    longnumber b = hexnum("01ffff");
    b.split_runs(plus, minus);
    EXPECT_EQ(peek_hex(minus), "01");
    EXPECT_EQ(peek_hex(plus), "020000");
    // A form that no longer matches the value is detected.
    twice.digits[0] ^= 1;
    // Flipping the lowest bit changes the digits but leaves the stored form describing the old
    // value. check_sparse has to compare the two, return 0 and report it; the Messages object is
    // declared before the call so that it is there when the text is written.
    Messages msgs;
    EXPECT_EQ(twice.check_sparse(), 0);
    EXPECT_TRUE(msgs.has("inconsistent number in add_rare!"));
}

TEST(LongnumberArith, AddAndSubtract) {
    run_cases("add", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (a.addnum(b, 1) != add_result::done) return std::string("result");
        std::string e = expect_value(a, c[3]);
        if (!e.empty()) return e;
        // b + b through the same number
        longnumber d = hexnum(c[1]);
        if (d.addnum(d, 1) != add_result::done) return std::string("doubling result");
        return std::string();
    });
    // The third field is the offset at which b is subtracted. subtrnum_q counts it in bytes, while
    // subtrnum_q_b in the next block counts it in bits, so the two tables cannot be exchanged.
    // Both return 1 on success.
    run_cases("subq", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (subtrnum_q(a, b, std::stoul(c[3]), 1) != 1) return std::string("result");
        return expect_value(a, c[4]);
    });
    run_cases("subqb", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (a.subtrnum_q_b(b, std::stoul(c[3]), 1) != 1) return std::string("result");
        return expect_value(a, c[4]);
    });
    run_cases("subom", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        a.subtrnum_om(b, std::stoul(c[3]), static_cast<uint16_t>(std::stoul(c[4])), 0);
        return expect_value(a, c[5]);
    });
    run_cases("subtrnum", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        // The second argument is the position of b's lowest set bit. lowbit can answer 0xffffffff,
        // which the cast to int32_t would turn into -1, so that answer is replaced by 0 first.
        if (a.subtrnum(b, static_cast<int32_t>(b.lowbit() == 0xffffffffu ? 0 : b.lowbit())) != 1)
            return std::string("result");
        return expect_value(a, c[3]);
    });
    run_cases("addom", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        // Success is 0 here, unlike the subtraction routines above, which return 1. A caller that
        // tests the two kinds alike would get one of them backwards.
        if (a.addnum_om(b, std::stoul(c[3]), static_cast<uint16_t>(std::stoul(c[4])), 1) != 0)
            return std::string("result");
        return expect_value(a, c[5]);
    });
}

TEST(LongnumberArith, SparseTwinsEqualThePlainRoutines) {
    // Subtracting a lean modulus through its form at byte and bit offsets.
    for (const char* name : {"c25519", "secp"}) {
        const longnumber& m = modulus(name);
        // The same value rebuilt from hex text, on which make_sparse is not called. Each operation
        // below runs once with the table's modulus and once with this copy, and the two results
        // must have the same digits.
        longnumber plain = hexnum(peek_hex(m));
        for (uint32_t bit : {0u, 3u, 8u, 13u, 64u, 100u}) {
            longnumber a = hexnum(peek_hex(m));
            // The minuend is m * 2^(bit + 9) + m, that is m * (512 * 2^bit + 1). Taking away m *
            // 2^bit leaves m * (511 * 2^bit + 1), so the subtraction cannot go below zero at any
            // of the offsets.
            a.shl_bits(bit + 9);
            ASSERT_EQ(a.addnum(plain, 1), add_result::done);
            longnumber b = hexnum(peek_hex(a));
            ASSERT_EQ(a.subtrnum_q_b(m, bit, 1), 1);
            ASSERT_EQ(b.subtrnum_q_b(plain, bit, 1), 1);
            EXPECT_EQ(peek_hex(a), peek_hex(b)) << name << " bit " << bit;
            longnumber c = hexnum(peek_hex(a)), d = hexnum(peek_hex(a));
            c.subtrnum_om(m, bit, 3, 0);
            d.subtrnum_om(plain, bit, 3, 0);
            EXPECT_EQ(peek_hex(c), peek_hex(d));
            // Here the target is one byte long and the summand is the whole modulus, so both ways
            // of adding must extend the number and fill in the digits above its old top.
            longnumber e = hexnum("05"), f = hexnum("05");
            ASSERT_EQ(e.addnum(m, 1), add_result::done);
            ASSERT_EQ(f.addnum(plain, 1), add_result::done);
            EXPECT_EQ(peek_hex(e), peek_hex(f));
        }
    }
}

TEST(LongnumberArith, SubtractionFailuresAreReported) {
    Messages msgs;
    longnumber a, b;
    a.set_int(5);
    b.set_int(6);
    // 5 - 6 would be negative. The call returns 0, writes a message and leaves a at 5, so a caller
    // can still use the old value after a failure.
    EXPECT_EQ(a.subtrnum(b, 0), 0);
    EXPECT_TRUE(msgs.has("wrong call on subtrnum"));
    EXPECT_EQ(peek_hex(a), "05");
    longnumber big = hexnum("0100000000"), one = hexnum("01");
    // The offset counts bytes: 2^32 - 1 * 256^3 = 0x100000000 - 0x01000000 = 0xff000000. The
    // borrow runs through the top byte and the number becomes a byte shorter.
    EXPECT_EQ(subtrnum_q(big, one, 3, 1), 1);
    EXPECT_EQ(peek_hex(big), "ff000000");
    // 2^64 - 1 is eight bytes of ff, so the borrow crosses all the low digits and clears the ninth
    // byte. current_len must then give 8, which fails if a stale length of 9 is kept.
    longnumber sixtyfour = hexnum("010000000000000000");
    EXPECT_EQ(subtrnum_q(sixtyfour, one, 0, 1), 1);
    EXPECT_EQ(sixtyfour.current_len(), 8u);
    longnumber small = hexnum("01");
    EXPECT_EQ(subtrnum_q(small, b, 0, 1), 0);
    EXPECT_TRUE(msgs.has("error in subtrnum_q"));
}

TEST(LongnumberArith, AdditionEdges) {
    longnumber x(6);
    // The value is cut to exactly three bytes, all ff, and then given room again. Adding 1 carries
    // out of the last used byte, so the sum 0x01000000 needs a digit that was not part of the
    // value before.
    x.set_int(0x00ffffff);
    x.resize(3, 0);
    x.resize(7, 0);
    longnumber one;
    one.set_int(1);
    ASSERT_EQ(x.addnum(one, 1), add_result::done);
    EXPECT_EQ(peek_hex(x), "01000000");
    longnumber small, large = hexnum("0102030405060708090a");
    small.set_int(1);
    // The target is shorter than the summand, so the digits above its length must come from the
    // summand: 0x0a + 1 = 0x0b in the lowest byte and the rest copied. The summand itself must
    // stay as it was.
    ASSERT_EQ(small.addnum(large, 1), add_result::done);
    EXPECT_EQ(peek_hex(small), "0102030405060708090b");
    EXPECT_EQ(peek_hex(large), "0102030405060708090a");
    longnumber zero;
    longnumber v = hexnum("77");
    ASSERT_EQ(v.addnum(zero, 1), add_result::done);
    EXPECT_EQ(peek_hex(v), "77");

    Messages msgs;
    longnumber full(4);
    // The four bytes are written directly, so the cached length is invalidated afterwards. With
    // all of them ff, increment has no room for the carry: it does not enlarge the buffer but
    // returns 0, writes a message and leaves the value wrapped round to zero.
    std::memset(full.digits, 0xff, 4);
    full.size_valid = 0;
    EXPECT_EQ(full.increment(), 0);
    EXPECT_TRUE(msgs.has("increment ERROR"));
    EXPECT_TRUE(full.is_zero());
}

TEST(LongnumberArith, Shifts) {
    run_cases("shl", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]);
        a.shl_bits(std::stoul(c[2]));
        return expect_value(a, c[3]);
    });
    run_cases("shr", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]);
        a.shr_bits(std::stoul(c[2]));
        return expect_value(a, c[3]);
    });
}

TEST(LongnumberArith, Reductions) {
    // One table serves five reductions, each on a fresh copy of c[1], since each call overwrites
    // its operand. All must leave the same residue, and the modulus snapshot is compared only
    // after the last one, so a change by any of them shows.
    run_cases("mod", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        Snapshot before(m);
        longnumber a = hexnum(c[1]);
        int r = a.lonumodulo_qqq(m);
        std::string e = expect_value(a, c[3]);
        if (!e.empty()) return "lonumodulo_qqq " + e;
        // The return value of lonumodulo_qqq is part of the expected results, so it counts as
        // behaviour to keep and not just as a success flag. ReductionEdges below shows small
        // values of it.
        if (r != std::stoi(c[4])) return "lonumodulo_qqq count " + std::to_string(r);
        longnumber b = hexnum(c[1]);
        b.full_reduce(m);
        e = expect_value(b, c[3]);
        if (!e.empty()) return "full_reduce " + e;
        longnumber d = hexnum(c[1]);
        // The comparison has to be made before the call, because reduce_if_ge overwrites d. Its
        // result must be 1 when d was at least m and 0 when there was nothing to reduce.
        int ge = longnumber::compare(d, m) >= 0;
        if (d.reduce_if_ge(m) != ge) return std::string("reduce_if_ge result");
        e = expect_value(d, c[3]);
        if (!e.empty()) return "reduce_if_ge " + e;
        longnumber s = hexnum(c[1]);
        s.mod_sparse(m);
        e = expect_value(s, c[3]);
        if (!e.empty()) return "mod_sparse " + e;
        longnumber t = hexnum(c[1]);
        if (t.reduce_secret(m) != 1) return std::string("reduce_secret result");
        e = expect_value(t, c[3]);
        if (!e.empty()) return "reduce_secret " + e;
        if (!(Snapshot(m) == before)) return std::string("modulus changed");
        return std::string();
    });
    run_cases("cheap", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        longnumber a = hexnum(c[1]);
        int r = a.cheapmod(m);
        if (r != std::stoi(c[4])) return std::string("result");
        return expect_value(a, c[3]);
    });
}

TEST(LongnumberArith, ReductionEdges) {
    longnumber seven;
    seven.set_int(7);
    struct Case {
        int32_t value;
        int32_t rest, count;
    };
    // The count is not the quotient. 100 = 14 * 7 + 2 leaves 2 and counts 3, while 7, equal to the
    // modulus, is reduced to zero with a count of 0. A count of 0 therefore does not mean that the
    // value was left alone.
    for (Case c : {Case{100, 2, 3}, Case{7, 0, 0}, Case{3, 3, 0}}) {
        longnumber a;
        a.set_int(c.value);
        EXPECT_EQ(a.lonumodulo_qqq(seven), c.count) << c.value;
        longnumber r;
        r.set_int(c.rest);
        EXPECT_EQ(longnumber::compare(a, r), 0) << c.value;
    }
    longnumber one;
    one.set_int(1);
    longnumber a = hexnum("123456789abcdef0");
    EXPECT_EQ(a.lonumodulo_qqq(one), 0);
    EXPECT_TRUE(a.is_zero());

    Messages msgs;
    longnumber zero;
    longnumber b = hexnum("1234");
    // A zero modulus gives -1 and a message, and the value is set to zero. This differs from
    // full_reduce, reduce_if_ge and cheapmod, which leave the value as it was (see
    // ZeroModulusFailsInsteadOfLooping).
    EXPECT_EQ(b.lonumodulo_qqq(zero), -1);
    EXPECT_TRUE(msgs.has("Division by 0 in lonumodulo_qqq"));
    EXPECT_TRUE(b.is_zero());
    longnumber z;
    // A zero value gives 0 even when the modulus is zero too, so the return value -1 cannot be
    // relied on to detect a zero modulus.
    EXPECT_EQ(z.lonumodulo_qqq(zero), 0);
    EXPECT_EQ(z.mod_sparse(one), 0);
    longnumber c = hexnum("1234");
    EXPECT_EQ(c.mod_sparse(zero), -1);
}

// The nonce's reduction: values of the modulus's byte length (as the mixers
// leave them, in buffers of several capacities) reduce to what the plain
// reduction gives, with a length that agrees with the bytes, for moduli whose
// top byte is large or small and across the field sizes; a modulus beyond
// them takes the plain path.
TEST(LongnumberArith, SecretReductionAgreesWithThePlainOne) {
    // The fixed seed makes the values the same in each run, so a failure can be repeated.
    std::mt19937 rng(7);
    const char* const moduli[] = {
        "a9fb57dba1eea9bc3e660a909d838d718c397aa3bad849b4d3a6cfc0f5bb2b",   // 31 bytes: not a whole limb
        "a9fb57dba1eea9bc3e660a909d838d718c397aa3bad849b4d3a6cfc0f5bb2b01",
        "01ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff",
        "ffffffffffffffff", "0101", "03",
        "80000000000000000000000000000000000000000000000000000000000000000000000000000001"};
    for (const char* mh : moduli) {
        const longnumber m = hexnum(mh);
        const uint32_t L = m.current_len();
        std::vector<std::vector<unsigned char>> values;
        values.push_back(std::vector<unsigned char>(L, 0));      // 0
        // For moduli with a small top byte, or short ones, this value is many times the modulus:
        // 0xffff = 255 * 0x0101 and 0xff = 85 * 0x03. A reduction that subtracts the modulus at
        // most once would fail here.
        values.push_back(std::vector<unsigned char>(L, 0xff));   // 256^L - 1
        std::vector<unsigned char> mb(m.digits, m.digits + L);
        values.push_back(mb);                                    // m itself
        for (int i = 0; i < 40; ++i) {
            std::vector<unsigned char> v(L);
            for (auto& b : v) b = static_cast<unsigned char>(rng());
            // Digits are stored lowest byte first, so v[L - 1] is the top byte. Clearing it gives
            // a value shorter than the bytes written, and the length kept in the number has to
            // follow the value and not the buffer.
            if (i % 4 == 0) v[L - 1] = 0;   // a byte shorter
            values.push_back(v);
        }
        for (const auto& v : values) {
            for (uint32_t extra : {0u, 4u, 40u}) {
                longnumber plain, secret(L + extra);
                plain.set_bytes(v.data(), static_cast<int32_t>(L));
                {
                    // The bytes go in through the object that write_bytes returns. The braces end
                    // its life before the number is used again below.
                    auto w = secret.write_bytes();
                    for (uint32_t k = 0; k < L; ++k) w[k] = v[k];
                }
                ASSERT_GE(plain.reduce_if_ge(m), 0);
                // The capacity is recorded before the call so that the check below can tell
                // whether the reduction replaced the buffer. It must be kept for moduli of up to
                // 512 bytes.
                const uint32_t cap = secret.capacity;
                ASSERT_EQ(secret.reduce_secret(m), 1) << mh;
                EXPECT_EQ(longnumber::compare(secret, plain), 0) << mh;
                EXPECT_TRUE(bntest::size_consistent(secret)) << mh;
                if (L <= 512) {
                    EXPECT_EQ(secret.capacity, cap) << "a buffer that holds the residue is kept";
                }
            }
        }
    }
    // Beyond the field sizes: the plain reduction.
    std::string big(2 * 520, 'f');
    // With m = 256^520 - 1, x is 2 * 256^520 - 1 = 2m + 1, so the residue is 1. The value is also
    // one byte longer than the modulus, unlike the values in the loop above.
    longnumber m = hexnum(big), x = hexnum("1" + big);
    longnumber expect = hexnum("1" + big);
    ASSERT_GE(expect.reduce_if_ge(m), 0);
    ASSERT_EQ(x.reduce_secret(m), 1);
    EXPECT_EQ(longnumber::compare(x, expect), 0);
}

TEST(LongnumberArith, ZeroModulusFailsInsteadOfLooping) {
    longnumber zero;
    for (int which = 0; which < 3; ++which) {
        // A new Messages object for each routine, so the check for a non-empty text concerns this
        // call and not an earlier one.
        Messages msgs;
        longnumber a = hexnum("1234");
        // The three routines share one contract for a zero modulus: a result that is not positive,
        // some message, and the value unchanged. A plain subtract-until-smaller loop would not end
        // here, since taking away zero makes no progress.
        int r = which == 0 ? a.full_reduce(zero) : which == 1 ? a.reduce_if_ge(zero) : a.cheapmod(zero);
        EXPECT_LE(r, 0) << which;
        EXPECT_NE(msgs.text(), "") << which;
        EXPECT_EQ(peek_hex(a), "1234") << which;
    }
}

TEST(LongnumberArith, ModularSumsAndDifferences) {
    run_cases("addmod0", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (a.addmod(b, m, 0) != add_result::done) return std::string("result");
        return expect_value(a, c[4]);
    });
    run_cases("addmod1", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot before(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        if (a.addmod(b, m, 1) != add_result::done) return std::string("result");
        std::string e = expect_value(a, c[4]);
        if (!e.empty()) return e;
        // The same sum with the operands exchanged must give the same residue. This matters when
        // the two have different lengths, because the target is then once the longer and once the
        // shorter number.
        longnumber x = hexnum(c[2]), y = hexnum(c[1]);
        if (x.addmod(y, m, 1) != add_result::done) return std::string("exchanged result");
        e = expect_value(x, c[4]);
        if (!e.empty()) return "exchanged " + e;
        return Snapshot(m) == before ? std::string() : std::string("modulus changed");
    });
    run_cases("submod", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        // submod must leave b alone even when b is above the modulus and has to be reduced for the
        // calculation. SmallDocumentedResults below has such a case with b = 12 and m = 7.
        std::string b_before = peek_hex(b);
        a.submod(b, m);
        if (peek_hex(b) != b_before) return std::string("b changed");
        return expect_value(a, c[4]);
    });
    run_cases("dbl", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        longnumber a = hexnum(c[1]);
        // Twice a value can need one bit more than the value itself, so the buffer is enlarged
        // before the doubling.
        a.grow(4);
        if (a.dblmod(m) != 1) return std::string("result");
        return expect_value(a, c[3]);
    });
}

// The products and sums of a signature's secrets: the same values as the
// plain routines for every case of the table (wider values, even and tiny
// moduli go the plain way), the field road taken wherever it can be, and
// the product's capacity that of the column product for factors of the
// modulus's length.
TEST(LongnumberArith, SecretProductsAndSumsAgreeWithThePlainOnes) {
    // The field road suits an odd modulus from 3 on that has a field, with
    // both values no wider than that field.
    auto field_road = [](const longnumber& a, const longnumber& b, const longnumber& m) {
        const uint32_t ml = m.current_len();
        // by_field_size calls the lambda with the number N of 64-bit limbs of the field chosen for
        // this length, and hands back the 0u given here when there is none. The width is thus 8 *
        // N bytes, and a width of 0 rules the field road out.
        const uint32_t width = lnum::by_field_size(ml, 0u, [](auto N) { return static_cast<uint32_t>(8 * N()); });
        // An odd one-byte modulus below 3 can only be 1, which is excluded along with the even
        // ones and zero. The length is tested first, so digits[0] is not read for an empty number.
        const bool odd = ml > 0 && (m.digits[0] & 1) && !(ml == 1 && m.digits[0] < 3);
        return odd && width > 0 && a.current_len() <= width && b.current_len() <= width;
    };
    run_cases("mulcol", [&](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot before(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]), plain = hexnum(c[1]);
        Snapshot b_before(b);
        // The road and the full-length flag must be worked out before the product, because
        // mulmod_secret overwrites a and its length with it.
        const bool road = field_road(a, b, m);
        const bool full = a.current_len() == m.current_len() && b.current_len() == m.current_len();
        const uint64_t products = lnum_products();
        if (a.mulmod_secret(b, m) != 1) return std::string("result");
        // The thread's product counter grows only when field products are made, so comparing it
        // before and after shows which road was really taken. The message names that road: when
        // the field was expected and the counter stood still, it says plain.
        if (road != (lnum_products() > products)) return std::string("road taken: ") + (road ? "plain" : "field");
        std::string e = expect_value(a, c[4]);
        if (!e.empty()) return e;
        plain.mulmod_columns(b, m);
        // The capacity of the column product depends on the lengths of its factors, so the two
        // capacities are compared only when both factors are as long as the modulus.
        if (full && a.capacity != plain.capacity)
            return "capacity " + std::to_string(a.capacity) + " vs " + std::to_string(plain.capacity);
        if (!(Snapshot(b) == b_before)) return std::string("factor b changed");
        return Snapshot(m) == before ? std::string() : std::string("modulus changed");
    });
    // addmod_secret has no flag for reduction, so the cases of both addmod tables go through the
    // same call and must give the same expected sums.
    for (const char* op : {"addmod0", "addmod1"}) {
        run_cases(op, [](const std::vector<std::string>& c) {
            const longnumber& m = modulus(c[3]);
            longnumber a = hexnum(c[1]), b = hexnum(c[2]);
            Snapshot b_before(b);
            if (a.addmod_secret(b, m) != 1) return std::string("result");
            std::string e = expect_value(a, c[4]);
            if (!e.empty()) return e;
            return Snapshot(b) == b_before ? std::string() : std::string("summand b changed");
        });
    }
    // Values of the modulus's length in buffers of several capacities (the
    // signature's d, r, e and k^-1 arrive so), and the modulus itself.
    std::mt19937 rng(48);
    const char* const moduli[] = {
        "ffffffff00000000ffffffffffffffffbce6faada7179e84f3b9cac2fc632551",   // p256r1's q
        "a9fb57dba1eea9bc3e660a909d838d718c397aa3bad849b4d3a6cfc0f5bb2b",     // 31 bytes
        "80000000000000000000000000000000000000000000000000000000000000000000000000000001"};
    for (const char* mh : moduli) {
        const longnumber m = hexnum(mh);
        const uint32_t L = m.current_len();
        auto value = [&](int i) {
            std::vector<unsigned char> v(L);
            // The bytes are drawn before the special cases overwrite them, so the random sequence
            // does not depend on i. Index 0 then gives the modulus itself and index 1 the largest
            // value of L bytes, 256^L - 1.
            for (auto& x : v) x = static_cast<unsigned char>(rng());
            if (i == 0) std::copy(m.digits, m.digits + L, v.begin());
            if (i == 1) std::fill(v.begin(), v.end(), 0xff);
            return v;
        };
        for (int i = 0; i < 12; ++i) {
            for (uint32_t extra : {0u, 3u, 40u}) {
                // b takes index i + 2, which is at least 2, so it is random in each round. The
                // modulus and the all-ones value appear only as a, in rounds 0 and 1.
                std::vector<unsigned char> av = value(i), bv = value(i + 2);
                longnumber a(L + extra), b(L + extra), pa, pb;
                a.put_bytes(0, av.data(), L);
                b.put_bytes(0, bv.data(), L);
                pa.copy_all(a);
                pb.copy_all(b);
                // The sum's operand must be copied from a here, because the product below
                // overwrites a. pa and pb are separate copies for the same reason: they feed the
                // plain routine with the original values.
                longnumber sum(a);
                // A factor a byte shorter leaves the column product another
                // capacity.
                const bool full = a.current_len() == L && b.current_len() == L;
                ASSERT_EQ(a.mulmod_secret(b, m), 1);
                pa.mulmod_columns(pb, m);
                EXPECT_EQ(peek_hex(a), peek_hex(pa)) << mh << " " << i;
                if (full) {
                    EXPECT_EQ(a.capacity, pa.capacity) << mh << " " << i << " " << extra;
                }
                EXPECT_TRUE(bntest::size_consistent(a));
                // The plain sum works on copies of sum and b, since each addition overwrites its
                // target. b still has its original value here, as it was only a factor in the
                // product above.
                longnumber ps(sum), pb2(b);
                ASSERT_EQ(sum.addmod_secret(b, m), 1);
                ASSERT_EQ(ps.addmod(pb2, m, 1), add_result::done);
                EXPECT_EQ(peek_hex(sum), peek_hex(ps)) << mh << " " << i;
                EXPECT_TRUE(bntest::size_consistent(sum));
            }
        }
    }
}

// The comparison of secrets gives compare's answer for values of every
// length in buffers of every capacity, equal ones and ones that differ only
// in their lowest byte included.
TEST(LongnumberArith, SecretComparisonAgreesWithThePlainOne) {
    std::mt19937 rng(257);
    std::vector<std::string> hexes = {"0", "01", "02", "ff", "0100", "0101", "01ff", "ffff", "010000"};
    for (uint32_t L : {7u, 8u, 9u, 31u, 32u, 33u}) {
        std::string x;
        for (uint32_t i = 0; i < L; ++i) {
            char b[3];
            // The first byte printed is the top one, and setting its lowest bit keeps it from
            // being zero. The value therefore has exactly L bytes, on both sides of the 8-byte and
            // 32-byte boundaries.
            std::snprintf(b, sizeof b, "%02x", static_cast<unsigned>(rng() & 0xff) | (i == 0 ? 1u : 0u));
            x += b;
        }
        hexes.push_back(x);
        std::string low(x);
        low[low.size() - 1] = low[low.size() - 1] == '0' ? '1' : '0';   // differs in the lowest byte
        hexes.push_back(low);
        std::string top(x);
        top[0] = top[0] == 'f' ? 'e' : 'f';                             // differs in the top byte
        hexes.push_back(top);
    }
    std::vector<longnumber> values;
    for (const std::string& hx : hexes) {
        for (uint32_t extra : {0u, 1u, 12u}) {
            longnumber v = hexnum(hx);
            // Each value is stored with 1, 2 and 13 bytes of room above its length. Equal values
            // then lie in buffers of different sizes, and the zero bytes above the shorter one
            // must not affect the answer.
            v.resize(v.current_len() + extra + 1, 0);
            values.push_back(v);
        }
    }
    // 27 texts in three buffer sizes give 81 numbers, and all 81 * 81 ordered pairs are compared.
    // Each pair thus appears in both orders, and each number is also compared with itself.
    for (const longnumber& a : values) {
        for (const longnumber& b : values) {
            EXPECT_EQ(longnumber::compare_secret(a, b), longnumber::compare(a, b))
                << peek_hex(a) << " c" << a.capacity << " vs " << peek_hex(b) << " c" << b.capacity;
        }
    }
}

TEST(LongnumberArith, DblmodDoublesOnce) {
    longnumber m, a;
    m.set_int(1000003);
    a.set_int(1000002);  // m - 1
    // 2 * (m - 1) - m = m - 2 = 1000001 = 0x0f4241, one subtraction of the modulus after the
    // doubling. The second call, with 5, stays below m and must give 10 without any subtraction.
    ASSERT_EQ(a.dblmod(m), 1);
    EXPECT_EQ(peek_hex(a), "0f4241");  // m - 2
    a.set_int(5);
    a.dblmod(m);
    EXPECT_EQ(peek_hex(a), "0a");
}

TEST(LongnumberArith, ModularProducts) {
    run_cases("mulcol", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot before(m);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        Snapshot b_before(b);
        a.mulmod_columns(b, m, nullptr);
        std::string e = expect_value(a, c[4]);
        if (!e.empty()) return e;
        if (!(Snapshot(b) == b_before)) return std::string("factor b changed");
        // The lent scratch is far too small on purpose. mulmod_columns must enlarge it and leave
        // the result in it as well as in the target, and callers may rely on that second copy.
        longnumber s(3);
        longnumber a2 = hexnum(c[1]);
        a2.mulmod_columns(b, m, &s);
        e = expect_value(a2, c[4]);
        if (!e.empty()) return "with scratch " + e;
        if (peek_hex(s) != c[4]) return std::string("scratch does not hold the result");
        return Snapshot(m) == before ? std::string() : std::string("modulus changed");
    });
    run_cases("sqr", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        longnumber a = hexnum(c[1]), b = hexnum(c[1]);
        // The square is taken along two roads from the same input: by columns without a scratch
        // and by rows with one lent to it. Both must match the value computed by Python.
        a.sqrmod_columns(m, nullptr);
        std::string e = expect_value(a, c[3]);
        if (!e.empty()) return "columns " + e;
        longnumber s;
        b.sqrmod_rows(m, &s);
        e = expect_value(b, c[3]);
        if (!e.empty()) return "rows " + e;
        return std::string();
    });
    run_cases("mulmod", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        a.mulmod(b, m, 1);
        std::string e = expect_value(a, c[4]);
        if (!e.empty()) return e;
        longnumber q = hexnum(c[1]);
        q.quadmodul_qqq(m, 1);
        return std::string();
    });
    run_cases("mulbits", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        a.mulmod_bits(b, m, 1);
        return expect_value(a, c[4]);
    });
}

TEST(LongnumberArith, ProductEdges) {
    const longnumber& m = modulus("brainpool");
    longnumber big = hexnum(peek_hex(m));
    big.incrpos(0);
    big.incrpos(0);  // m + 2
    longnumber one;
    one.set_int(1);
    longnumber a = hexnum(peek_hex(big));
    // With the last argument 0, multiplying by 1 returns at once and leaves a value that is still
    // above the modulus. A caller that needs a residue has to pass 1, as the second call does: m +
    // 2 then becomes 2.
    EXPECT_EQ(a.mulmod(one, m, 0), 0);
    EXPECT_EQ(peek_hex(a), peek_hex(big));  // b = 1 without reduction leaves this
    longnumber one2;
    one2.set_int(1);
    a.mulmod(one2, m, 1);
    EXPECT_EQ(peek_hex(a), "02");

    longnumber zero, scratch(50);
    scratch.set_int(9);
    longnumber x = hexnum("1234");
    // A zero factor gives a zero product without touching the scratch, so the rule that the
    // scratch ends up holding the result does not cover this case.
    EXPECT_EQ(x.mulmod_columns(zero, m, &scratch), 0);
    EXPECT_TRUE(x.is_zero());
    EXPECT_EQ(peek_hex(scratch), "09");  // untouched when b is zero

    // mulmod_columns capacities: the product buffer and the copy rule.
    longnumber p = hexnum("0102030405060708090a0b0c0d0e0f10");  // 16 bytes
    longnumber q = hexnum("0102030405060708090a0b0c0d0e0f10");
    p.mulmod_columns(q, m, nullptr);
    // Traced for two factors of 16 bytes: 16 + 16 + 2 = 34, rounded down to a multiple of 4 gives
    // 32, and 12 more make a capacity of 44. A change to the way the buffer is sized shows here
    // even when the value stays right.
    EXPECT_EQ(p.capacity, ((16u + 16u + 2u) & ~3u) + 12u);

    // A lent scratch smaller than needed grows and ends holding the result.
    longnumber r = hexnum(peek_hex(m)), s(4);
    r.decrement();
    longnumber r2 = hexnum(peek_hex(r));
    r.sqrmod_columns(m, &s);
    EXPECT_GE(s.capacity, 68u);
    EXPECT_EQ(peek_hex(s), peek_hex(r));
    EXPECT_EQ(peek_hex(r), "01");  // (m - 1)^2 = 1
    // The number is its own second factor. The routine must not spoil the factor while it writes
    // the product; the result has to be 1, the same as from the squaring routine above.
    r2.mulmod_columns(r2, m, nullptr);
    EXPECT_EQ(peek_hex(r2), "01");
}

TEST(LongnumberArith, Division) {
    run_cases("div", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]), r;
        int res = divnum_qqq_e(a, b, r);
        // a already holds the quotient at this point, so the original dividend is rebuilt from the
        // text for the comparison.
        int cmp = longnumber::compare(hexnum(c[1]), b);
        // The result is 1 when the dividend is at least the divisor and 0 when it is smaller. A
        // divisor of 1 is the exception and gives 1 even for a dividend of zero.
        int want = (peek_hex(b) == "01" || cmp >= 0) ? 1 : 0;
        if (res != want) return "result " + std::to_string(res);
        std::string e = expect_value(a, c[3]);
        if (!e.empty()) return "quotient " + e;
        e = expect_value(r, c[4] == "0" || peek_hex(b) != "01" ? c[4] : "0");
        if (!e.empty()) return "remainder " + e;
        return std::string();
    });
}

TEST(LongnumberArith, DivisionEdges) {
    Messages msgs;
    longnumber a, zero, r;
    a.set_int(55);
    // Division by zero returns -1 and keeps the dividend (55 = 0x37), but the remainder is set to
    // zero. The remainder therefore says nothing unless the return value is checked first.
    EXPECT_EQ(divnum_qqq_e(a, zero, r), -1);
    EXPECT_TRUE(msgs.has("ERROR!\ndivision by zero in divnum_qqq_e"));
    EXPECT_EQ(peek_hex(a), "37");
    EXPECT_TRUE(r.is_zero());
    longnumber five, seven;
    five.set_int(5);
    seven.set_int(7);
    // A dividend smaller than the divisor is not an error: the quotient becomes 0, the remainder
    // is the old dividend 5 and the result is 0. With 7 / 7 the result is 1, the quotient 1 and
    // the remainder 0.
    EXPECT_EQ(divnum_qqq_e(five, seven, r), 0);
    EXPECT_TRUE(five.is_zero());
    EXPECT_EQ(peek_hex(r), "05");
    longnumber s2;
    s2.set_int(7);
    EXPECT_EQ(divnum_qqq_e(s2, seven, r), 1);
    EXPECT_EQ(peek_hex(s2), "01");
    EXPECT_TRUE(r.is_zero());
}

TEST(LongnumberArith, Inverse) {
    run_cases("inv", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        Snapshot before(m);
        longnumber a = hexnum(c[1]), out;
        int r = a.mod_inverse(out, m);
        if (r != std::stoi(c[4])) return "result " + std::to_string(r);
        // The input is compared as text, so the case written as 00 is left out of this comparison.
        if (peek_hex(a) != c[1] && c[1] != "00") return std::string("input changed");
        std::string e = expect_value(out, c[3]);
        if (!e.empty()) return e;
        return Snapshot(m) == before ? std::string() : std::string("modulus changed");
    });
    longnumber six, nine, out;
    six.set_int(6);
    nine.set_int(9);
    // gcd(6, 9) = 3, so no inverse exists. The call returns 0 and clears out.
    EXPECT_EQ(six.mod_inverse(out, nine), 0);  // not coprime
    EXPECT_TRUE(out.is_zero());
    longnumber zero;
    EXPECT_EQ(zero.mod_inverse(out, nine), 0);
    EXPECT_TRUE(out.is_zero());
    // With a zero modulus the call also returns 0, yet out holds 1 and not 0. Callers have to go
    // by the return value and cannot use out to recognise a failure.
    EXPECT_EQ(six.mod_inverse(out, zero), 0);
    EXPECT_EQ(peek_hex(out), "01");
}

// The inverse for secret values gives what the plain inverse gives, value,
// result and capacity, on every modulus of the table: primes (Fermat),
// odd and even composites (blinded), values sharing a factor with m.
TEST(LongnumberArith, SecretInverseAgreesWithThePlainOne) {
    run_cases("inv", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[2]);
        Snapshot before(m);
        // The result numbers start once small and once roomy. The final capacity may depend on
        // that start, and the secret inverse has to end with the same one as the plain inverse in
        // both cases.
        for (uint32_t start_cap : {8u, 100u}) {
            longnumber a = hexnum(c[1]), plain(start_cap), secret(start_cap);
            int rp = a.mod_inverse(plain, m);
            int rs = a.mod_inverse_secret(secret, m);
            if (rs != rp || rs != std::stoi(c[4])) return "result " + std::to_string(rs);
            std::string e = expect_value(secret, c[3]);
            if (!e.empty()) return e;
            if (secret.capacity != plain.capacity)
                return "capacity " + std::to_string(secret.capacity) + " vs " + std::to_string(plain.capacity);
            if (peek_hex(a) != c[1] && c[1] != "00") return std::string("input changed");
        }
        return Snapshot(m) == before ? std::string() : std::string("modulus changed");
    });
    // A Carmichael number: x^(m-2) is the inverse all the same, and a value
    // sharing its factor 3 has none.
    longnumber m = hexnum("0231"), two, three, out;   // 561 = 3 * 11 * 17
    two.set_int(2);
    three.set_int(3);
    EXPECT_EQ(two.mod_inverse_secret(out, m), 1);
    EXPECT_EQ(peek_hex(out), "0119");   // 2 * 281 = 562
    EXPECT_EQ(three.mod_inverse_secret(out, m), 0);
    EXPECT_TRUE(out.is_zero());
}

TEST(LongnumberArith, Powers) {
    run_cases("pow", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        Snapshot before(m);
        // Both powers run on the same case from fresh operands. The modulus is checked once after
        // both, including its sparse form, which a power might otherwise disturb while working
        // with it.
        for (bool secret : {true, false}) {
            longnumber a = hexnum(c[1]), e = hexnum(c[2]);
            if (secret)
                a.powmod_secret(e, m);
            else
                a.powmod_public(e, m);
            std::string err = expect_value(a, c[4]);
            if (!err.empty()) return (secret ? "secret: " : "public: ") + err;
        }
        return Snapshot(m) == before ? std::string() : std::string("modulus or its sparse form changed");
    });
}

TEST(LongnumberArith, PowerEdges) {
    longnumber m, a, e;
    m.set_int(101);
    a.set_int(0);
    e.set_int(0);
    // 0^0 is defined as 1 here. The return value is 0 for this case, for a base that is a multiple
    // of the modulus (202 = 2 * 101) and for the modulus 1, while the ordinary power further down
    // returns 1.
    EXPECT_EQ(a.powmod(e, m), 0);
    EXPECT_EQ(peek_hex(a), "01");
    a.set_int(202);
    e.set_int(5);
    EXPECT_EQ(a.powmod(e, m), 0);
    EXPECT_TRUE(a.is_zero());
    longnumber one, small;
    one.set_int(1);
    small.set_int(12345);
    EXPECT_EQ(small.powmod(e, one), 0);
    EXPECT_TRUE(small.is_zero());
    // A composite modulus with an exponent above m - 1: the true power.
    longnumber c15, b2, e20;
    c15.set_int(15);
    b2.set_int(2);
    e20.set_int(20);
    EXPECT_EQ(b2.powmod(e20, c15), 1);
    EXPECT_EQ(peek_hex(b2), "01");  // 2^20 = 1048576 = 1 mod 15
    longnumber b7, e15;
    b7.set_int(7);
    e15.set_int(15);
    // Since 7^4 = 2401 = 1 mod 15, 7^15 = 7^3 = 343 = 13 mod 15. An exponent may be reduced by m -
    // 1 only for a prime modulus; 15 mod 14 = 1 would turn this power into 7.
    b7.powmod(e15, c15);
    EXPECT_EQ(peek_hex(b7), "0d");  // 7^15 mod 15 = 13; reducing e by m - 1 gave 7
}

TEST(LongnumberArith, SquareRoots) {
    run_cases("sqrt", [](const std::vector<std::string>& c) {
        const longnumber& p = modulus(c[2]);
        Snapshot before(p);
        longnumber a = hexnum(c[1]);
        for (uint8_t flag : {uint8_t(1), uint8_t(0)}) {
            longnumber out;
            // The output starts with a value unrelated to the case, so a call that reports success
            // without writing a root is noticed. The root is compared only when the result is 1.
            out.set_int(77);
            int r = a.sqrtmod(p, out, flag);
            if (r != std::stoi(c[3])) return "result " + std::to_string(r);
            if (r == 1) {
                std::string e = expect_value(out, flag ? c[4] : c[5]);
                if (!e.empty()) return "flag " + std::to_string(flag) + " " + e;
            }
        }
        if (peek_hex(a) != c[1] && c[1] != "00") return std::string("a changed");
        return Snapshot(p) == before ? std::string() : std::string("modulus changed");
    }, 30);
    longnumber p7, a2, out;
    p7.set_int(7);
    a2.set_int(2);
    // 3^2 = 9 = 2 mod 7, and the other root is 7 - 3 = 4. The last argument chooses between them:
    // 1 gives the odd root 3 and 0 the even root 4.
    EXPECT_EQ(a2.sqrtmod(p7, out, 1), 1);
    EXPECT_EQ(peek_hex(out), "03");
    EXPECT_EQ(a2.sqrtmod(p7, out, 0), 1);
    EXPECT_EQ(peek_hex(out), "04");
    longnumber a3;
    a3.set_int(3);
    // The nonzero squares mod 7 are 1, 2 and 4, so 3 has no root and the result is 0.
    EXPECT_EQ(a3.sqrtmod(p7, out, 1), 0);
    longnumber p13;
    p13.set_int(13);
    out.set_int(55);
    // 2 is not a square mod 13 either. The output must keep the 55 (0x37) it had before, so a
    // failed call does not destroy what the caller holds there.
    EXPECT_EQ(a2.sqrtmod(p13, out, 1), 0);
    EXPECT_EQ(peek_hex(out), "37");
    longnumber zero;
    EXPECT_EQ(zero.sqrtmod(p7, out, 0), 1);
    EXPECT_TRUE(out.is_zero());  // the root of 0 is 0 under either flag
}

TEST(LongnumberArith, FurtherProductVariants) {
    run_cases("mulvar", [](const std::vector<std::string>& c) {
        const longnumber& m = modulus(c[3]);
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        // mulmod_gaps and multnum_qqq each get their own operands and must agree with the same
        // expected product. The table is separate from the one used for the column and bitwise
        // products above.
        a.mulmod_gaps(b, m);
        std::string e = expect_value(a, c[4]);
        if (!e.empty()) return "mulmod_gaps " + e;
        longnumber x = hexnum(c[1]), y = hexnum(c[2]);
        x.multnum_qqq(y, m, 1);
        e = expect_value(x, c[4]);
        if (!e.empty()) return "multnum_qqq " + e;
        return std::string();
    });
    run_cases("plainmul", [](const std::vector<std::string>& c) {
        longnumber a = hexnum(c[1]), b = hexnum(c[2]);
        a.mult_bits(b);
        std::string e = expect_value(a, c[3]);
        if (!e.empty()) return "mult_bits " + e;
        longnumber x = hexnum(c[1]);
        x.mult_words(b);
        e = expect_value(x, c[3]);
        if (!e.empty()) return "mult_words " + e;
        // The same product into a number with room to spare: the buffer it
        // already has is used, and bytes past the old value read as zeros.
        for (uint32_t spare : {5u, 9u, 40u, 300u}) {
            longnumber roomy = hexnum(c[1]);
            // The buffer is enlarged without changing the value, by amounts that are partly not a
            // multiple of 4 or 8, so a routine working in whole words meets a top word that is
            // only partly inside the buffer.
            if (!roomy.resize(roomy.capacity + spare, 0)) return std::string("resize");
            roomy.mult_words(b);
            e = expect_value(roomy, c[3]);
            if (!e.empty()) return "mult_words with " + std::to_string(spare) + " spare bytes " + e;
        }
        longnumber g = hexnum(c[1]);
        g.mult_bits_gaps(b);
        e = expect_value(g, c[3]);
        if (!e.empty()) return "mult_bits_gaps " + e;
        return std::string();
    });
}

TEST(LongnumberArith, SmallDocumentedResults) {
    longnumber seven, a, b;
    seven.set_int(7);
    a.set_int(3);
    b.set_int(5);
    // 3 - 5 = -2, and adding 7 once gives 5. With b = 12 further down, 1 - 12 = -11, which needs
    // 14 and gives 3, so one addition of the modulus without reducing b would not be enough.
    a.submod(b, seven);
    EXPECT_EQ(peek_hex(a), "05");
    a.set_int(5);
    a.submod(b, seven);
    EXPECT_TRUE(a.is_zero());
    longnumber big;
    big.set_int(12);  // above m: reduced without being changed
    a.set_int(1);
    a.submod(big, seven);
    EXPECT_EQ(peek_hex(a), "03");
    EXPECT_EQ(peek_hex(big), "0c");

    longnumber m6, x, y;
    m6.set_int(1000003);
    x.set_int(1000002);
    y.set_int(1000002);
    EXPECT_EQ(x.addmod(y, m6, 1), add_result::done);
    EXPECT_EQ(peek_hex(x), "0f4241");

    longnumber p, ten;
    p.set_int(25);
    ten.set_int(10);
    // 10 is 1010 in binary, four bits, and the call returns 4. A factor of 1 is answered early
    // with 0 and the value unchanged, so a result of 0 does not mean a failure here.
    EXPECT_EQ(p.mult_bits(ten), 4);
    EXPECT_EQ(peek_hex(p), "fa");
    longnumber one;
    one.set_int(1);
    p.set_int(25);
    EXPECT_EQ(p.mult_bits(one), 0);
    EXPECT_EQ(peek_hex(p), "19");

    longnumber q, r, m;
    m.set_int(1000003);
    q.set_int(123456);
    r.set_int(1000);
    // mulmod_bits counts differently from mult_bits: 1000 has ten bits, and the 9 returned is the
    // index of the top one counted from 0. A zero factor returns 0 and clears the number.
    EXPECT_EQ(q.mulmod_bits(r, m, 0), 9);  // top bit of 1000
    EXPECT_EQ(peek_hex(q), "06f3cf");       // 123456000 mod 1000003 = 455631
    longnumber z;
    q.set_int(5);
    EXPECT_EQ(q.mulmod_bits(z, m, 0), 0);
    EXPECT_TRUE(q.is_zero());

    longnumber s;
    s.set_int(1000010);  // 7 above m
    // 1000010 = m + 7, so the square must be 7^2 = 49 = 0x31 mod m.
    EXPECT_EQ(s.quadmodul(m, 1), 1);
    EXPECT_EQ(peek_hex(s), "31");
}

TEST(LongnumberArith, RemainderGrowsRoomForTheTopWord) {
    // A 4-byte value in a buffer of 8 bytes needs 9 for the word above it.
    longnumber a = hexnum("ffffffff");
    ASSERT_EQ(a.capacity, 8u);
    longnumber m;
    m.set_int(1000);
    EXPECT_GT(a.lonumodulo_qqq(m), 0);
    EXPECT_EQ(a.capacity, 9u);
    EXPECT_EQ(peek_hex(a), "0127");  // 4294967295 mod 1000 = 295
    // Four zero bytes at the low end of the modulus test the handling of words that contribute
    // nothing to the subtraction. full_reduce serves as the reference for the remainder.
    longnumber lm = hexnum("010000000100000000");  // 2^64 + 2^32, low bytes zero
    longnumber v1 = hexnum("0123456789abcdef0123456789abcdef"), v2 = hexnum(peek_hex(v1));
    v1.lonumodulo_qqq(lm);
    v2.full_reduce(lm);
    EXPECT_EQ(peek_hex(v1), peek_hex(v2));
}

TEST(LongnumberArith, LazyStepSubtractsAShiftedModulusOnce) {
    longnumber a = hexnum("0500000000"), m = hexnum("03");
    // 3 * 256^4 is subtracted from 5 * 256^4 once, which leaves 2 * 256^4. The step only makes the
    // value smaller: the result is still far above the modulus 3, so a caller has to repeat it or
    // finish with another reduction.
    ASSERT_EQ(a.lazy_reduce_step(m), 1);
    EXPECT_EQ(peek_hex(a), "0200000000");
}

TEST(LongnumberArith, MultiplyAndAddStep) {
    longnumber a, b;
    a.set_int(5);
    b.set_int(0x0102);
    a.resize(6, 0);
    // A digit of 0 adds nothing, but the buffer grows all the same from 6 to 9 bytes. The capacity
    // after the call therefore depends on the offset and the length of b even when the value does
    // not change.
    ASSERT_EQ(a.addnum_om(b, 3, 0, 1), 0);
    EXPECT_EQ(peek_hex(a), "05");
    EXPECT_EQ(a.capacity, 3u + 2u + 4u);  // offset + b.len + 4 for the digits 0 and 1
    longnumber c;
    c.set_int(5);
    c.resize(6, 0);
    ASSERT_EQ(c.addnum_om(b, 3, 1, 1), 0);
    EXPECT_EQ(c.capacity, 9u);
    // The step computes a + b * digit * 256^offset: 0x0102 * 256^3 + 5 = 0x0102000005. With the
    // digit 0x100 the product moves up one more byte, giving 0x010200000005, and the buffer must
    // reach 11 bytes.
    EXPECT_EQ(peek_hex(c), "0102000005");
    longnumber d;
    d.set_int(5);
    d.resize(6, 0);
    ASSERT_EQ(d.addnum_om(b, 3, 0x100, 1), 0);
    EXPECT_EQ(d.capacity, 11u);
    EXPECT_EQ(peek_hex(d), "010200000005");
}

// Both windowed powers give the value and the capacity of the bit-serial
// power they replaced (a product with a lent scratch for every set bit, a
// square for every bit below the top), whatever room the modulus has and
// however few bits the exponent sets; moduli of one to 128 bytes, odd and
// even.
TEST(LongnumberArith, PowerKeepsTheBitSerialValueAndCapacity) {
    // The reference reads the exponent from its lowest bit: base is squared for each step and acc
    // takes it in where the bit is set. For the exponent 0x10001 that is 16 squares and two
    // products, at bits 0 and 16. The square after the top bit is left out because nothing would
    // use it.
    auto serial = [](longnumber& x, const longnumber& e, const longnumber& m) {
        longnumber acc(2 * m.capacity), base(2 * m.capacity), scratch(2 * m.capacity);
        x.reduce_if_ge(m);
        base.copy_value(x);
        acc.set_int(1);
        int32_t et = e.topbit();
        for (int32_t i = 0; i <= et; ++i) {
            if (e.testbit(static_cast<uint32_t>(i))) acc.mulmod_columns(base, m, &scratch);
            if (i < et) base.sqrmod_columns(m, &scratch);
        }
        x.copy_value(acc);
    };
    const char* moduli[] = {"05", "fb07", "c5a1b3", "0100000001", "9e3779b97f4a7c15", "013bd9a7c5e3f10007",
                            "c5a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2c",   // even
                            "c5a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d",   // 20 bytes
                            "0d5a1b2c3d4e5f60718293a4b5c6d7e8f9a0b1c2d3e4f5061728394a5b6c7d8e9f01",
                            "f1e2d3c4b5a6978877665544332211000112233445566778899aabbccddeeff0123456789"
                            "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"
                            "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef01234567"
                            "89abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789ab"
                            "cdef0123456789abcd0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123"
                            "456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789"
                            "abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef01"
                            "23456789abcdef0123456789abcdef0123456789abcdef012345"};
    const char* exponents[] = {"1", "2", "3", "10000", "10001", "8000000000000000000000000000000001",
                               "fedcba98765432100123456789abcdef", "100000000000000000000000000000000000000000",
                               // the second set bit far up; every bit set
                               "100000001", "ffffffffffffffffffffffffffffffffffffffffffff"};
    const char* bases[] = {"2", "0100", "123456789abcdef0fedcba9876543210", "ffffffffffffffffffffffff01"};
    for (const char* mh : moduli) {
        for (uint32_t room : {0u, 3u, 8u, 40u}) {
            longnumber m = hexnum(mh);
            // The spare room of the modulus matters because the reference sizes its buffers by
            // m.capacity and not by the length of m. Powers that sized theirs by the length alone
            // could end with a different capacity.
            m.resize(m.current_len() + room, 0);
            for (const char* eh : exponents) {
                for (const char* bh : bases) {
                    for (uint32_t cap : {8u, 60u, 2 * m.capacity + 4}) {
                        SCOPED_TRACE(std::string(mh).substr(0, 8) + " room " + std::to_string(room) + " e " + eh +
                                     " b " + bh + " cap " + std::to_string(cap));
                        longnumber e = hexnum(eh), want = hexnum(bh);
                        // The starting capacity is set before the power, and got below is given
                        // the same one. Otherwise the comparison of the final capacities would
                        // reflect the way the operands were built and not the power routines.
                        want.resize(cap, 0);
                        serial(want, e, m);
                        if (want.is_zero()) continue;   // a base that is a multiple of m
                        for (bool secret : {true, false}) {
                            longnumber got = hexnum(bh);
                            got.resize(cap, 0);
                            EXPECT_EQ(secret ? got.powmod_secret(e, m) : got.powmod_public(e, m), 1) << secret;
                            EXPECT_EQ(peek_hex(got), peek_hex(want)) << secret;
                            EXPECT_EQ(got.capacity, want.capacity) << secret;
                        }
                    }
                }
            }
        }
    }
}

// Over every modulus size from 64 to 4096 bits (the longest RSA-form key),
// tight and roomy, the secret and the public power agree with each other and
// with the bit-serial power; the secret one works on the Montgomery field
// (field products counted) and takes as many products for an exponent of
// one set bit above bit 0 as for one with every bit set, so its steps do not
// follow the exponent's bits.
TEST(LongnumberArith, PowersOverEveryModulusSize) {
    auto serial = [](longnumber& x, const longnumber& e, const longnumber& m) {
        longnumber acc(2 * m.capacity), base(2 * m.capacity), scratch(2 * m.capacity);
        x.reduce_if_ge(m);
        base.copy_value(x);
        acc.set_int(1);
        for (int32_t i = 0, et = e.topbit(); i <= et; ++i) {
            if (e.testbit(static_cast<uint32_t>(i))) acc.mulmod_columns(base, m, &scratch);
            if (i < et) base.sqrmod_columns(m, &scratch);
        }
        x.copy_value(acc);
    };
    uint64_t seed = 0x9e3779b97f4a7c15ull;
    auto random_hex = [&](uint32_t bits) {
        static const char digits[] = "0123456789abcdef";
        std::string h;
        // Each step makes one hex digit from the top four bits of a 64-bit linear congruential
        // generator, because the low bits of such a generator repeat after short periods. The seed
        // is captured by reference, so successive calls continue one sequence that is the same in
        // each run.
        for (uint32_t i = 0; i < bits / 4; ++i) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            h += digits[seed >> 60];
        }
        return h;
    };
    for (uint32_t bits : {64u, 72u, 96u, 128u, 200u, 256u, 384u, 512u, 520u, 768u, 1024u, 1536u, 2048u, 3072u, 4096u}) {
        std::string mh = random_hex(bits);
        mh[0] = '8';
        mh.back() = 'b';   // odd, top bit set
        const std::string all_ones(bits / 4, 'f');
        const std::string top_and_one = "8" + std::string(bits / 4 - 2, '0') + "1";
        // exponent shapes: small public ones, the two of one length, a random
        // one of m's length, a longer one
        const std::vector<std::string> exponents = {"3", "10001", all_ones, top_and_one, random_hex(bits),
                                                    "1" + random_hex(bits)};
        for (uint32_t room : {0u, 16u}) {
            longnumber m = hexnum(mh);
            m.resize(m.capacity + room, 0);
            SCOPED_TRACE(std::to_string(bits) + " bits, room " + std::to_string(room));
            // The base has eight bits fewer than the modulus, whose top bit is set, so it is
            // already reduced when the powers start.
            longnumber base = hexnum(random_hex(bits - 8));
            std::vector<uint64_t> secret_products;
            for (size_t k = 0; k < exponents.size(); ++k) {
                // The bit-serial reference is slow for the longest moduli:
                // there the two shapes of one length carry the check.
                const bool reference = bits <= 1024 || k == 2 || k == 3;
                longnumber e = hexnum(exponents[k]), want(base), pub(base), sec(base);
                if (reference) serial(want, e, m);
                // The counter is read directly around the secret power. The public power comes
                // after the second reading, so any field products it makes are not counted here.
                const uint64_t before = lnum_products();
                ASSERT_EQ(sec.powmod_secret(e, m), 1) << k;
                secret_products.push_back(lnum_products() - before);
                ASSERT_EQ(pub.powmod_public(e, m), 1) << k;
                EXPECT_EQ(peek_hex(sec), peek_hex(pub)) << k;
                EXPECT_EQ(sec.capacity, pub.capacity) << k;
                if (!reference) continue;
                EXPECT_EQ(peek_hex(sec), peek_hex(want)) << k;
                EXPECT_EQ(sec.capacity, want.capacity) << k;
            }
            // Entries 2 and 3 are the two exponents of equal length, one with all bits set and one
            // with only the top and lowest bits. The check for more than zero matters: without
            // field products, both counts would be 0 and the equality below would prove nothing.
            EXPECT_GT(secret_products[2], 0u);
            EXPECT_EQ(secret_products[2], secret_products[3]);
        }
    }
}

// The secret inverse reads its value and writes its result at the full width
// of the modulus: inverses of every length (one byte up to q's), of values a
// byte or more shorter than q and of values in buffers far longer than q
// come out right, with a size cache that matches the bytes.
TEST(LongnumberArith, SecretInverseAtEveryLength) {
    const longnumber q = hexnum("a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7");
    std::set<uint64_t> products;
    for (const char* yh : {"1", "2", "ff", "100", "10000000000000000", "123456789abcdef0123456789abcdef0123456789abcdef",
                           "a9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a6"}) {
        longnumber y = hexnum(yh), x;
        ASSERT_EQ(y.mod_inverse(x, q), 1);   // x := y^-1, so x^-1 = y
        for (uint32_t room : {0u, 5u, 200u}) {
            // The pair x and y is used in both directions: inverting y must give x, and inverting
            // x must give y. For a short y such as 2 this covers both a short input with a long
            // result and a long input with a short result.
            for (bool short_value : {true, false}) {
                SCOPED_TRACE(std::string(yh) + " room " + std::to_string(room) + (short_value ? " y" : " x"));
                const longnumber& want = short_value ? x : y;
                // The output starts with three bytes of room, too few for most of the results, so
                // the routine has to enlarge it itself.
                longnumber k(short_value ? y : x), out(3);
                k.resize(k.capacity + room, 0);
                const uint64_t before = lnum_products();
                ASSERT_EQ(k.mod_inverse_secret(out, q), 1);
                // The one Fermat power on the field, whatever k's length.
                products.insert(lnum_products() - before);
                EXPECT_EQ(peek_hex(out), peek_hex(want));
                EXPECT_TRUE(bntest::size_consistent(out));
                // Reads the cached length field directly rather than through current_len. It must
                // match the result's true length, even though the result was written at the full
                // width of the modulus.
                EXPECT_EQ(out.len, want.current_len());
            }
        }
    }
    // The set holds the distinct product counts of all 42 inversions (7 values, 3 buffer sizes, 2
    // directions). A single entry means that the work did not vary with the value or its length.
    // With a 256-bit q, the power alone accounts for a count above 256.
    ASSERT_EQ(products.size(), 1u);
    EXPECT_GT(*products.begin(), 256u);
}

#if defined(__x86_64__)
// The Montgomery rows in assembly (taken where the processor has ADX) and the
// portable rows give the same products, squares and reductions, on every
// field size that has both, for random values and the largest ones.
template <size_t N>
void rows_agree(const std::string& mh) {
    lnum::MontField<N> asm_rows, portable;
    const longnumber m = hexnum(mh);
    ASSERT_TRUE(lnum::mont_init(asm_rows, m));
    ASSERT_TRUE(lnum::mont_init(portable, m));
    // The skip returns from this helper only, so the calls for the other field sizes still run and
    // skip in turn.
    if (!asm_rows.adx) GTEST_SKIP() << "no ADX on this processor";
    // Both fields are set up by the same mont_init, which also fills in the adx flag. Clearing it
    // afterwards in one of them leaves equal constants and makes that one use the portable rows.
    portable.adx = false;
    uint64_t seed = N;
    auto value = [&](limb_t* v, int kind) {
        for (size_t j = 0; j < N; ++j) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            v[j] = kind == 0 ? seed : asm_rows.p[j];
        }
        if (kind == 1)
            v[0] -= 1;   // p - 1
        else
            v[N - 1] %= asm_rows.p[N - 1];   // below p
    };
    for (int round = 0; round < 50; ++round) {
        limb_t a[N], b[N], r1[N], r2[N], w1[2 * N + 1] = {}, w2[2 * N + 1] = {};
        // Round 0 multiplies p - 1 by itself, round 1 a random value by p - 1, and the remaining
        // rounds use two random values. The largest operands are the ones that press the carries
        // and the final subtraction hardest.
        value(a, round == 0 ? 1 : 0);
        value(b, round < 2 ? 1 : 0);
        asm_rows.mul(r1, a, b);
        portable.mul(r2, a, b);
        ASSERT_EQ(std::vector<limb_t>(r1, r1 + N), std::vector<limb_t>(r2, r2 + N)) << "mul " << round;
        asm_rows.sqr(r1, a);
        portable.sqr(r2, a);
        ASSERT_EQ(std::vector<limb_t>(r1, r1 + N), std::vector<limb_t>(r2, r2 + N)) << "sqr " << round;
        // The lower half is a and the upper half is built from b limb by limb. The | 1 keeps the
        // divisor from being zero when a limb of p is zero. Each field gets its own copy of the
        // input, so whatever one reduction does to its array cannot reach the other.
        for (size_t j = 0; j < N; ++j) w1[j] = w2[j] = a[j], w1[j + N] = w2[j + N] = b[j] % (asm_rows.p[j] | 1);
        // With its top limb zero the upper half is below p, so the whole number is below p * 2^(64
        // * N), the range a Montgomery reduction expects.
        w1[2 * N - 1] = w2[2 * N - 1] = 0;   // below p R
        asm_rows.reduce_wide(r1, w1);
        portable.reduce_wide(r2, w2);
        ASSERT_EQ(std::vector<limb_t>(r1, r1 + N), std::vector<limb_t>(r2, r2 + N)) << "reduce " << round;
    }
}

TEST(LongnumberArith, AssemblyAndPortableRowsAgree) {
    // Moduli filling their fields, with varied middle digits.
    rows_agree<8>("c" + std::string(126, '3') + "b");
    rows_agree<12>("d" + std::string(190, '9') + "7");
    rows_agree<16>("f" + std::string(254, '5') + "b");
    rows_agree<32>("9" + std::string(510, 'e') + "5");
    rows_agree<64>("a" + std::string(1022, '7') + "1");
}
#endif
