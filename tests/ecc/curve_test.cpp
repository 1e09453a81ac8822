// Affine points, the built-in domains and the affine arithmetic, against the
// Python model.
#include "curve.h"
#include "ecc_test_util.h"
#include "jacobian.h"

#include <gtest/gtest.h>

using namespace ecctest;

namespace {

// Each TEST_P below runs once for each name from builtin_names(). The Python model looks the same
// name up in DOMAINS, so a new built-in domain has to be known on both sides.
class BuiltinDomain : public ::testing::TestWithParam<std::string> {};

TEST_P(BuiltinDomain, ParametersMatchTheModelAndTheBasePointIsOnTheCurve) {
    ell_domain D = builtin(GetParam());
    // The script prints eight lines in the order of the checks below: six hex values, the bit
    // length of q, and 1 or 0 for a = -3 (mod p).
    auto lines = python_lines("d = DOMAINS['" + GetParam() +
                              "']\nfor k in ('p','a','b','q','gx','gy'): print(hx(d[k]))\n"
                              "print(d['q'].bit_length()); print(int((d['a'] + 3) % d['p'] == 0))\n");
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(hex(D.p), lines[0]);
    EXPECT_EQ(hex(D.a), lines[1]);
    EXPECT_EQ(hex(D.b), lines[2]);
    EXPECT_EQ(hex(D.q), lines[3]);
    EXPECT_EQ(hex(D.G.x), lines[4]);
    EXPECT_EQ(hex(D.G.y), lines[5]);
    EXPECT_EQ(std::to_string(D.order_bits()), lines[6]);
    EXPECT_EQ(std::to_string(D.a_is_minus3), lines[7]);
    EXPECT_EQ(D.name, GetParam());
    EXPECT_EQ(D.G.infinity, 0);
    EXPECT_FALSE(D.p.has_sparse);

    EXPECT_TRUE(is_on_curve(D.G, D));
    ell_point bad(D.G);
    // For a given x the possible values are y and p - y, so y + 1 is off the curve unless it
    // happens to equal p - y.
    bad.y.increment();
    EXPECT_FALSE(is_on_curve(bad, D));
    ell_point O;
    EXPECT_TRUE(is_on_curve(O, D));
}

TEST_P(BuiltinDomain, AffineSumsAgreeWithTheModel) {
    ell_domain D = builtin(GetParam());
    // 2G by the doubling, 3G by the chord, and G + (-G).
    ell_point P(D.G), G(D.G);
    EXPECT_EQ(ell_add(P, G, D), 1);   // equal operands: the doubling's result
    // ell_add writes the sum into its first operand, so P holds 2G by now. Adding G to that copy
    // has two different x values and takes the chord.
    ell_point P3(P);
    EXPECT_EQ(ell_add(P3, G, D), 1);
    auto lines = python_lines("c = curve('" + GetParam() +
                              "')\nprint(fmt(c.mul(2, c.G))); print(fmt(c.mul(3, c.G)))\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(fmt(P), lines[0]);
    EXPECT_EQ(fmt(P3), lines[1]);

    ell_point neg(D.G);
    longnumber y(D.p);
    // y starts as p, so the subtraction leaves p - G.y, which is the y of -G.
    y.submod(D.G.y, D.p);
    neg.y.copy_value(y);
    ell_point S(D.G);
    EXPECT_EQ(ell_add(S, neg, D), 0);
    EXPECT_EQ(S.infinity, 1);
    EXPECT_EQ(hex(S.x), "0");
    EXPECT_EQ(hex(S.y), "0");

    // Operands above p give the sum of their reduced forms, and the second
    // operand is left reduced.
    ell_point big(D.G);
    // x + p and y + p can be longer than p itself, so both numbers get more room before the
    // additions.
    big.x.resize(D.p.capacity + 8, 0);
    big.y.resize(D.p.capacity + 8, 0);
    ASSERT_EQ(big.x.addnum(D.p, 0), add_result::done);
    ASSERT_EQ(big.y.addnum(D.p, 0), add_result::done);
    ell_point Q(P);
    ell_add(Q, big, D);
    EXPECT_EQ(fmt(Q), lines[1]);
    EXPECT_EQ(fmt(big), fmt(D.G));
}

TEST_P(BuiltinDomain, TwoTimesGFromTheJacobianDoublingEqualsTheAffineSum) {
    ell_domain D = builtin(GetParam());
    ell_point_jac J(D.G);
    jac_double(J, D);
    ell_point viaJac;
    J.to_affine(viaJac, D);
    ell_point P(D.G), G(D.G);
    ell_add(P, G, D);
    EXPECT_EQ(fmt(viaJac), fmt(P));
}

TEST_P(BuiltinDomain, SolveYPicksTheRootAtMostHalfOfP) {
    ell_domain D = builtin(GetParam());
    ell_point P(D.G);
    // Clearing y makes solve_y work from x alone. As p is odd, just one of y and p - y is at most
    // half of p: with p = 23 and the roots 1 and 22, flag 1 picks 1 and flag 0 picks 22.
    P.y.clear();
    ASSERT_TRUE(P.solve_y(D, 1));
    ell_point R(D.G);
    R.y.clear();
    ASSERT_TRUE(R.solve_y(D, 0));
    auto lines = python_lines("d = DOMAINS['" + GetParam() +
                              "']\np, y = d['p'], d['gy']\nprint(hx(min(y, p - y))); "
                              "print(hx(max(y, p - y)))\n");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(hex(P.y), lines[0]);
    EXPECT_EQ(hex(R.y), lines[1]);
}

INSTANTIATE_TEST_SUITE_P(All, BuiltinDomain, ::testing::ValuesIn(builtin_names()));

TEST(AffinePoints, NeutralElementCases) {
    ell_domain D;
    ell_point O1, O2;
    ell_add(O1, O2, D);
    EXPECT_EQ(O1.infinity, 1);

    ell_point P(D.G), O;
    // The 0 comes back here with a finite sum, and G + (-G) returns 0 too, so the return value
    // does not tell whether the sum is O; read infinity for that.
    EXPECT_EQ(ell_add(P, O, D), 0);
    EXPECT_EQ(fmt(P), fmt(D.G));

    ell_point O3, G(D.G);
    EXPECT_EQ(ell_add(O3, G, D), 0);
    EXPECT_EQ(O3.infinity, 0);
    EXPECT_EQ(fmt(O3), fmt(D.G));
}

TEST(AffinePoints, DoublingAPointWithYZeroGivesO) {
    ell_domain D;
    ell_point P(num("1234"), num("0"));
    // The tangent at y = 0 is vertical, so twice the point is O, which is stored with infinity set
    // and x zeroed.
    EXPECT_EQ(ell_double(P, D), 0);
    EXPECT_EQ(P.infinity, 1);
    EXPECT_EQ(hex(P.x), "0");
}

TEST(AffinePoints, SolveYFailsForAPrimeOfOneModFour) {
    ell_domain D;
    D.p = num("d");   // 13 = 1 mod 4
    D.a = num("1");
    D.b = num("1");
    // At x = 0 the right side is b = 1, which is a square, so the failure comes from the modulus
    // and not from a missing root. The old y must survive it.
    ell_point P(num("0"), num("5"));
    EXPECT_FALSE(P.solve_y(D, 1));
    EXPECT_EQ(hex(P.y), "05");
    ell_point O;
    EXPECT_TRUE(O.solve_y(D, 1));
}

TEST(DomainRecords, UpdateFlagsAndAssignKeepTheSparseForm) {
    ell_domain D;
    D.set_brennick_768_1();
    EXPECT_EQ(D.a_is_minus3, 1);
    EXPECT_TRUE(D.update_flags());
    EXPECT_EQ(D.a_is_minus3, 1);
    EXPECT_TRUE(D.p.has_sparse);

    ell_domain C;
    C.assign(D);
    EXPECT_TRUE(C.p.has_sparse);
    EXPECT_EQ(C.a_is_minus3, 1);
    EXPECT_EQ(hex(C.p), hex(D.p));

    // Setting another built-in domain drops the sparse form and the flag.
    C.set_stretchdom_253();
    EXPECT_FALSE(C.p.has_sparse);
    EXPECT_EQ(C.a_is_minus3, 0);

    // A flag that is set stays set.
    ell_domain E;
    E.a_is_minus3 = 1;
    E.update_flags();
    EXPECT_EQ(E.a_is_minus3, 1);

    // a = p - 3 raises it.
    ell_domain F;
    F.a.copy_value(F.p);
    F.a.decrement();
    F.a.decrement();
    F.a.decrement();
    F.update_flags();
    EXPECT_EQ(F.a_is_minus3, 1);
}

TEST(DomainRecords, OrderBits) {
    ell_domain D;
    EXPECT_EQ(D.order_bits(), 256u);
    // The bit count follows q as it is now, and a zero q counts as 0 bits.
    D.q.clear();
    EXPECT_EQ(D.order_bits(), 0u);
}

}  // namespace
