// The point key agreement: C = k*A and v = x(k*G) on the sender's side, v
// regained as x(d^-1 * C) by the holder of d.
#include <gtest/gtest.h>

#include "captured_output.h"
#include "ecc_state.h"
#include "jacobian.h"
#include "keys.h"
#include "point_encipher.h"
#include "random_scalar.h"
#include "verify.h"

namespace {

// Four rounds draw fresh scalars. Since A = d*G, the holder's d^-1 * C is d^-1 * k * d * G = k*G,
// so w has to equal v whatever d and k were drawn.
TEST(PointEncipher, BothSidesAgreeForRandomScalars) {
    for (int round = 0; round < 4; ++round) {
        longnumber d, k;
        ASSERT_TRUE(draw_scalar(d, current_domain.q));
        ASSERT_TRUE(draw_scalar(k, current_domain.q));
        ell_point A(current_domain.G);
        // The multiplication gets a copy of the scalar, so d still has its drawn value when
        // ell_deciph_point needs it.
        longnumber dd(d);
        ell_multiply(A, dd, current_domain, 0);
        ell_point C;
        longnumber v, w;
        ASSERT_TRUE(ell_enciph_point(k, current_domain, A, C, v));
        ASSERT_TRUE(ell_deciph_point(d, C, w, current_domain));
        EXPECT_FALSE(v.is_zero());
        EXPECT_EQ(longnumber::compare(v, w), 0);
        // C is k*A, not k*G: the header point names the recipient's key.
        ell_point kG(current_domain.G);
        longnumber kk(k);
        ell_multiply(kG, kk, current_domain, 0);
        EXPECT_EQ(longnumber::compare(kG.x, v), 0);
        EXPECT_NE(longnumber::compare(C.x, v), 0);
    }
}

TEST(PointEncipher, ScalarAtOrAboveQIsReducedAfterTheWarning) {
    ell_privkey priv(4711, current_domain, "kid", "holder");
    longnumber k, small;
    small.set_int(12345);
    k.copy_value(current_domain.q);
    ASSERT_EQ(k.addnum_bytes(small), 0);   // q + 12345
    ell_point C1, C2;
    longnumber v1, v2;
    qvtest::CapturedOutput said;
    ASSERT_TRUE(ell_enciph_point(k, current_domain, priv.A, C1, v1));
    EXPECT_NE(said.text().find("Warning, ephemeral key too large, modreducing."), std::string::npos);
    // The reduction is written back into the caller's k: q + 12345 comes back as 12345. The second
    // call starts from that value directly and must give the same C and v.
    EXPECT_EQ(longnumber::compare(k, small), 0);
    ASSERT_TRUE(ell_enciph_point(small, current_domain, priv.A, C2, v2));
    EXPECT_EQ(longnumber::compare(v1, v2), 0);
    EXPECT_EQ(longnumber::compare(C1.x, C2.x), 0);
}

TEST(PointEncipher, ZeroScalarsAreRefused) {
    ell_privkey priv(4711, current_domain, "kid", "holder");
    longnumber k(current_domain.q);   // 0 mod q
    ell_point C;
    longnumber v;
    EXPECT_FALSE(ell_enciph_point(k, current_domain, priv.A, C, v));
    longnumber zero, w;
    // Zero has no inverse mod q, so d^-1 * C cannot be formed.
    EXPECT_FALSE(ell_deciph_point(zero, priv.A, w, current_domain));
}

TEST(PointEncipher, RecipientPointChecks) {
    ell_privkey priv(4711, current_domain, "kid", "holder");
    EXPECT_TRUE(recipient_point_usable(priv.A, current_domain));
    ell_point infinity;
    EXPECT_FALSE(recipient_point_usable(infinity, current_domain));
    ell_point off(priv.A);
    longnumber one;
    one.set_int(1);
    // For one x only y and p - y satisfy the equation, so adding 1 to y leaves the curve unless 2y
    // + 1 = p. The fixed number 4711 makes this the same point in each run.
    ASSERT_EQ(off.y.addnum_bytes(one), 0);
    EXPECT_FALSE(recipient_point_usable(off, current_domain));
    // x + p satisfies the equation mod p, but is no coordinate.
    ell_point wide(priv.A);
    ASSERT_EQ(wide.x.addnum_bytes(current_domain.p), 0);
    ell_point probe(wide);
    // The curve check works on probe, so wide surely still holds x + p when the stricter check
    // gets it.
    EXPECT_TRUE(is_on_curve(probe, current_domain));
    EXPECT_FALSE(recipient_point_usable(wide, current_domain));
}

TEST(PointEncipher, SelfTestUsesThem) { EXPECT_EQ(test_ell_enciph(), 1); }

}  // namespace
