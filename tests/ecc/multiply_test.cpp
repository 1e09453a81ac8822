// Scalar multiplication: every built-in domain against the Python model, the
// threaded and unthreaded forms against each other, and the Jacobian edge
// cases.
#include "curve.h"
#include "ecc_test_util.h"
#include "jacobian.h"
#include "messages.h"
#include "mont_field.h"
#include "random_scalar.h"

#include <gtest/gtest.h>

using namespace ecctest;

namespace {

// Restores the doubling mode a test changed.
struct mode_guard {
    doubling_mode saved = get_doubling_mode();
    ~mode_guard() { set_doubling_mode(saved); }
};

struct way {
    const char* label;
    uint8_t threaded;
    doubling_mode mode;
};
const way kWays[] = {{"unthreaded", 0, doubling_mode::on_caller},
                     {"threaded on caller", 1, doubling_mode::on_caller},
                     {"threaded on helper", 1, doubling_mode::worker}};

class MultiplyBuiltin : public ::testing::TestWithParam<std::string> {};

// k*G for a table of scalars, each by all three ways, against the model; the
// caller's k is left as k mod q.
TEST_P(MultiplyBuiltin, MultiplesOfGAgreeWithTheModelInEveryWay) {
    mode_guard guard;
    ell_domain D = builtin(GetParam());
    longnumber rnd;
    ASSERT_TRUE(draw_scalar(rnd, D.q));
    std::string n = std::to_string(D.order_bits() - 1);
    // Scalars as Python expressions over q.
    std::vector<std::string> ks = {"0",      "1",         "2",       "3",   "1023",
                                   "1024",   "2**" + n + " - 1", "2**(" + n + " + 1) - 1",
                                   "q - 1",  "q",         "q + 1",   "2*q + 5",
                                   "int('" + hex(rnd) + "', 16)"};
    std::string body = "c = curve('" + GetParam() + "')\nq = c.q\n";
    for (const auto& k : ks) body += "k = " + k + "\nprint(hx(k)); print(hx(k % q)); print(fmt(c.mul(k % q, c.G)))\n";
    auto lines = python_lines(body);
    ASSERT_EQ(lines.size(), 3 * ks.size());
    for (size_t i = 0; i < ks.size(); ++i) {
        for (const way& w : kWays) {
            SCOPED_TRACE(ks[i] + std::string(" ") + w.label);
            set_doubling_mode(w.mode);
            longnumber k = num(lines[3 * i]);
            ell_point P(D.G);
            ell_multiply(P, k, D, w.threaded);
            EXPECT_EQ(fmt(P), lines[3 * i + 2]);
            EXPECT_EQ(hex(k), lines[3 * i + 1]);
            if (P.infinity) {
                EXPECT_EQ(hex(P.x), "0");
                EXPECT_EQ(hex(P.y), "0");
            }
        }
    }
}

// The slow affine and the projective forms give the same points.
TEST_P(MultiplyBuiltin, AffineAndProjectiveFormsAgree) {
    ell_domain D = builtin(GetParam());
    longnumber k;
    // The affine form inverts at every bit of the scalar: a full-width scalar
    // of the 1024-bit domain took ThreadSanitizer over two minutes, each step
    // the same work on coordinates of full width. Under the sanitizers the
    // scalar has 256 bits at most; the normal build draws it below q.
#ifdef QV_SANITIZED
    const longnumber bound = D.q.topbit() >= 256 ? num("1" + std::string(64, '0')) : D.q;
#else
    const longnumber& bound = D.q;
#endif
    ASSERT_TRUE(draw_scalar(k, bound));
    longnumber k1(k), k2(k), k3(D.q);
    ASSERT_EQ(k3.addnum(num("05"), 0), add_result::done);
    ell_point A(D.G), B(D.G), C(D.G), R(D.G);
    A.multiply_affine(k1, D);
    proj_multiply(B, k2, D);
    ell_multiply(R, k, D, 0);
    EXPECT_EQ(fmt(A), fmt(R));
    EXPECT_EQ(fmt(B), fmt(R));
    C.multiply_affine(k3, D);   // (q + 5)*G = 5*G, k left as 5
    EXPECT_EQ(hex(k3), "05");
    auto lines = python_lines("c = curve('" + GetParam() + "')\nprint(fmt(c.mul(5, c.G)))\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fmt(C), lines[0]);
}

// (q - 1)*G + G is O.
TEST_P(MultiplyBuiltin, QMinusOneTimesGPlusGIsO) {
    ell_domain D = builtin(GetParam());
    longnumber k(D.q);
    k.decrement();
    ell_point P(D.G), G(D.G);
    ell_multiply_threaded(P, k, D);
    ell_add(P, G, D);
    EXPECT_EQ(P.infinity, 1);
}

// A random point A (a multiple of G) times random scalars, threaded and not.
TEST_P(MultiplyBuiltin, RandomPointTimesRandomScalarsIsTheSameInEveryWay) {
    mode_guard guard;
    ell_domain D = builtin(GetParam());
    longnumber a;
    ASSERT_TRUE(draw_scalar(a, D.q));
    ell_point A(D.G);
    ell_multiply(A, a, D, 0);
    for (int round = 0; round < 3; ++round) {
        longnumber k;
        ASSERT_TRUE(draw_scalar(k, D.q));
        std::string results[3];
        for (int i = 0; i < 3; ++i) {
            set_doubling_mode(kWays[i].mode);
            longnumber kk(k);
            ell_point P(A);
            ell_multiply(P, kk, D, kWays[i].threaded);
            results[i] = fmt(P);
        }
        EXPECT_EQ(results[0], results[1]);
        EXPECT_EQ(results[0], results[2]);
        auto lines = python_lines("c = curve('" + GetParam() + "')\nA = c.mul(int('" + hex(a) +
                                  "', 16), c.G)\nprint(fmt(c.mul(int('" + hex(k) + "', 16), A)))\n");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(results[0], lines[0]);
    }
}

// A secret scalar's product takes as many field products and squares
// whatever its bits: low and high Hamming weights, odd and even, short and
// long scalars all count the same.
TEST_P(MultiplyBuiltin, FieldOperationCountDoesNotDependOnTheScalar) {
    ell_domain D = builtin(GetParam());
    int bits = D.q.topbit();
    longnumber low, high, even;
    low.resize(D.q.capacity, 0);
    high.resize(D.q.capacity, 0);
    low.setbit(bits - 1, 1);
    low.setbit(0, 1);
    for (int i = 0; i < bits; ++i) high.setbit(i, 1);
    even.copy_value(high);
    even.setbit(0, 0);
    longnumber rnd;
    ASSERT_TRUE(draw_scalar(rnd, D.q));
    longnumber qm1(D.q);
    qm1.decrement();
    std::vector<longnumber> ks = {num("401"), num("400"), low, high, even, rnd, qm1};
    // Multiples of G (from a table of them once the domain has been used)
    // and of another point (by doublings and windows).
    ell_point A(D.G), warm(D.G);
    longnumber a(rnd), w(rnd);
    ell_multiply(A, a, D, 0);
    ell_multiply(warm, w, D, 0);
    for (const ell_point* base : {&D.G, &A}) {
        std::vector<uint64_t> counts;
        for (const longnumber& k0 : ks) {
            longnumber k(k0);
            ell_point P(*base);
            uint64_t before = lnum::field_op_counter::products;
            ell_multiply(P, k, D, 0);
            counts.push_back(lnum::field_op_counter::products - before);
        }
        EXPECT_GT(counts[0], 0u);
        for (size_t i = 1; i < counts.size(); ++i) EXPECT_EQ(counts[i], counts[0]) << "scalar " << i;
    }
}

// k1*A1 + k2*A2 in one pass is the sum of the two products, also where the
// products are equal, opposite or O.
TEST_P(MultiplyBuiltin, OnePassSumIsTheSumOfTheProducts) {
    ell_domain D = builtin(GetParam());
    longnumber a;
    ASSERT_TRUE(draw_scalar(a, D.q));
    ell_point A(D.G);
    longnumber ac(a);
    ell_multiply(A, ac, D, 0);
    ell_point negG(D.G);
    negG.y.copy_value(D.p);
    negG.y.submod(D.G.y, D.p);
    longnumber r1, r2;
    ASSERT_TRUE(draw_scalar(r1, D.q));
    ASSERT_TRUE(draw_scalar(r2, D.q));
    struct row {
        longnumber k1;
        ell_point A2;
        longnumber k2;
    };
    std::vector<row> rows = {{r1, A, r2}, {num("0"), A, r2}, {r1, A, num("0")}, {num("0"), A, num("0")},
                             {r1, D.G, r1}, {r1, negG, r1}, {r1, D.G, r2}, {num("5"), A, num("7")}};
    for (size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        longnumber k1(rows[i].k1), k2(rows[i].k2), c1(rows[i].k1), c2(rows[i].k2);
        ell_point sum;
        ASSERT_TRUE(ell_multiply_sum(sum, k1, D.G, k2, rows[i].A2, D));
        ell_point P1(D.G), P2(rows[i].A2);
        ell_multiply(P1, c1, D, 0);
        ell_multiply(P2, c2, D, 0);
        P1.add(P2, D);
        EXPECT_EQ(fmt(sum), fmt(P1));
    }
    // A point off the curve is left to the two separate products.
    ell_point off(A);
    ASSERT_EQ(off.y.addnum(num("01"), 0), add_result::done);
    longnumber k1(r1), k2(r2);
    ell_point untouched;
    EXPECT_FALSE(ell_multiply_sum(untouched, k1, D.G, k2, off, D));
    EXPECT_TRUE(untouched.infinity);
}

INSTANTIATE_TEST_SUITE_P(All, MultiplyBuiltin, ::testing::ValuesIn(builtin_names()));

// brainpoolP256r1 public points as the cryptography package computes them.
TEST(MultiplyBrainpool, MultiplesMatchPythonCryptography) {
    ell_domain D;
    std::vector<longnumber> ks;
    std::string list;
    for (int i = 0; i < 4; ++i) {
        longnumber k;
        ASSERT_TRUE(draw_scalar(k, D.q));
        list += "0x" + hex(k) + ",";
        ks.push_back(k);
    }
    list += "2, 1024, 0xA9FB57DBA1EEA9BC3E660A909D838D718C397AA3B561A6F7901E0E82974856A6";
    ks.push_back(num("2"));
    ks.push_back(num("400"));
    ks.push_back(num("A9FB57DBA1EEA9BC3E660A909D838D718C397AA3B561A6F7901E0E82974856A6"));
    auto out = qvtest::run_python(
        "from cryptography.hazmat.primitives.asymmetric import ec\n"
        "def hx(v):\n"
        "    h = '%x' % v\n"
        "    return '0' + h if len(h) % 2 else h\n"
        "for k in [" + list + "]:\n"
        "    n = ec.derive_private_key(k, ec.BrainpoolP256R1()).public_key().public_numbers()\n"
        "    print(hx(n.x) + ' ' + hx(n.y))\n");
    std::istringstream in(out);
    for (auto& k : ks) {
        std::string line;
        ASSERT_TRUE(std::getline(in, line));
        ell_point P(D.G);
        ell_multiply_threaded(P, k, D);
        EXPECT_EQ(fmt(P), line);
    }
}

// A domain whose q is much shorter than p: the products' scratch must be
// sized from p. The arithmetic is still well defined for k reduced mod q.
TEST(MultiplyEdge, ShortOrderDomainMultipliesCorrectly) {
    mode_guard guard;
    for (const char* qhex : {"fffffb", "1" "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001"}) {
        ell_domain D = builtin("stretchdom_1024");
        D.q = num(qhex);
        auto lines = python_lines(
            "c = curve('stretchdom_1024')\nq = int('" + std::string(qhex) +
            "', 16)\nfor k in (0xfffff0, 0x123456789abcdef):\n    print(fmt(c.mul(k % q, c.G)))\n");
        ASSERT_EQ(lines.size(), 2u);
        const char* ks[] = {"fffff0", "123456789abcdef"};
        for (int i = 0; i < 2; ++i) {
            for (const way& w : kWays) {
                set_doubling_mode(w.mode);
                longnumber k = num(ks[i]);
                ell_point P(D.G);
                ell_multiply(P, k, D, w.threaded);
                EXPECT_EQ(fmt(P), lines[i]) << w.label;
            }
        }
    }
}

TEST(MultiplyEdge, NeutralElementTimesAnythingIsO) {
    ell_domain D;
    for (const char* k : {"0", "5", "123456789abcdef0123"}) {
        longnumber kk = num(k);
        ell_point O;
        O.x = num("77");   // only the flag marks O
        ell_multiply(O, kk, D, 1);
        EXPECT_EQ(O.infinity, 1);
        EXPECT_EQ(hex(O.x), "0");
        EXPECT_EQ(hex(O.y), "0");
    }
}

// Verification forms its two products at once: one on a MyThread.
TEST(MultiplyEdge, MyThreadComputesTheSameProduct) {
    mode_guard guard;
    for (doubling_mode mode : {doubling_mode::on_caller, doubling_mode::worker}) {
        set_doubling_mode(mode);
        ell_domain D;
        longnumber k1 = num("fedcba9876543210fedcba9876543210");
        longnumber k2 = num("0123456789abcdef0123456789abcdef0123");
        longnumber k1b(k1), k2b(k2);
        ell_point P1(D.G), P2(D.G);
        auto* worker = new MyThread(&k1, &P1, &D);
        ASSERT_EQ(worker->Create(), wxTHREAD_NO_ERROR);
        ASSERT_EQ(worker->Run(), wxTHREAD_NO_ERROR);
        ell_multiply_threaded(P2, k2, D);
        worker->Wait();
        delete worker;
        ell_point R1(D.G), R2(D.G);
        ell_multiply(R1, k1b, D, 0);
        ell_multiply(R2, k2b, D, 0);
        EXPECT_EQ(fmt(P1), fmt(R1));
        EXPECT_EQ(fmt(P2), fmt(R2));
    }
}

TEST(Jacobian, SumsDoublingsAndTheNeutralElement) {
    ell_domain D;
    ell_point_jac P(D.G), Q(D.G);
    jac_add(P, Q, D);   // P + P is 2P
    ell_point_jac R(D.G);
    jac_double(R, D);
    ell_point a, b;
    P.to_affine(a, D);
    R.to_affine(b, D);
    EXPECT_EQ(fmt(a), fmt(b));

    ell_point_jac S(D.G);
    jac_subtract(S, ell_point_jac(D.G), D);   // P - P
    EXPECT_EQ(S.infinity, 1);
    EXPECT_EQ(hex(S.Y), "01");
    EXPECT_EQ(hex(S.Z), "0");

    ell_point O;
    ell_point_jac J(O);
    ell_point back(D.G);
    J.to_affine(back, D);
    EXPECT_EQ(back.infinity, 1);
    EXPECT_EQ(hex(back.x), "0");
    EXPECT_EQ(hex(back.y), "0");
}

TEST(Jacobian, DoublingAPointOfOrderTwoGivesO) {
    ell_domain D;
    ell_point_jac P(ell_point(num("1234"), num("0")));
    jac_double(P, D);
    EXPECT_EQ(P.infinity, 1);
    D.set_brennick_768_1();
    ell_point_jac Q(ell_point(num("1234"), num("0")));
    jac_double(Q, D);
    EXPECT_EQ(Q.infinity, 1);
}

TEST(Jacobian, AffineFormOfAZWithoutInverseIsO) {
    ell_domain D;
    ell_point_jac P(D.G);
    P.Z.clear();   // flag clear but Z = 0
    ell_point out(D.G);
    P.to_affine(out, D);
    EXPECT_EQ(out.infinity, 1);
    EXPECT_EQ(hex(out.x), "0");

    // A p that is not prime: Z = 3 has no inverse mod 15.
    D.p = num("f");
    ell_point_jac Q(ell_point(num("1"), num("2")));
    Q.Z = num("3");
    ell_point out2(ell_point(num("5"), num("6")));
    Q.to_affine(out2, D);
    EXPECT_EQ(out2.infinity, 1);
}

TEST(Jacobian, MinusThreeFormulasAgreeWithTheGeneralOnes) {
    ell_domain D;
    D.set_brennick_768_1();
    ell_point_jac P(D.G);
    ell_point_jac P2(D.G);
    jac_double(P, D);                          // a = -3 form
    ecc_detail::jac_double_general(P2, D);     // general form
    ell_point a, b;
    P.to_affine(a, D);
    P2.to_affine(b, D);
    EXPECT_EQ(fmt(a), fmt(b));

    ell_point_jac G(D.G);
    ell_point_jac S1(P), S2(P);
    jac_add(S1, G, D);
    ecc_detail::jac_add_general(S2, G, D);
    S1.to_affine(a, D);
    S2.to_affine(b, D);
    EXPECT_EQ(fmt(a), fmt(b));
    auto lines = python_lines("c = curve('brennick_768_1')\nprint(fmt(c.mul(3, c.G)))\n");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(fmt(a), lines[0]);
}

TEST(RandomScalar, StaysInOneToQMinusOneAndUsesTheTopBit) {
    // The old draw kept k below 2^(bits(q) - 1): its top bit was always 0.
    // Uniform over [1, q - 1] with q = 0xff000001, about half the draws have it.
    longnumber q = num("ff000001");
    int top = 0;
    for (int i = 0; i < 200; ++i) {
        longnumber k;
        ASSERT_TRUE(draw_scalar(k, q));
        EXPECT_FALSE(k.is_zero());
        EXPECT_LT(longnumber::compare(k, q), 0);
        if (k.topbit() == 31) ++top;
    }
    EXPECT_GT(top, 60);
    // q = 2: the only value is 1.
    longnumber two = num("2"), k;
    ASSERT_TRUE(draw_scalar(k, two));
    EXPECT_EQ(hex(k), "01");
    longnumber one = num("1");
    EXPECT_FALSE(draw_scalar(k, one));
}

}  // namespace
