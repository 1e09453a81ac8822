// Domain soundness and the MOV condition.
#include "domain_file.h"
#include "domain_soundness.h"
#include "ecc_test_util.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ecctest;

namespace {

bool has(const std::string& said, const char* text) { return said.find(text) != std::string::npos; }

TEST(DomainSoundness, BrainpoolPassesBothTests) {
    ell_domain D;   // brainpoolP256r1
    bool sound = false;
    std::string said = said_while([&] { sound = test_domain_soundness(D); });
    EXPECT_TRUE(sound);
    // These are the messages of the separate steps in the order they run, so a step that was
    // silently skipped fails here even when the verdict is true.
    for (const char* step : {"Current d0 is in ellipse.", "Mod-Parameter p is prime!", "Claimed group order q is prime!",
                             "Curve is not singular!(->good)", "q is indeed group order."})
        EXPECT_TRUE(has(said, step)) << step;
    EXPECT_FALSE(has(said, "is lean"));
    EXPECT_FALSE(has(said, "parameter a is -3"));

    // Starts at a value that is neither verdict, so a call that set nothing could not pass for
    // success.
    int mov = -1;
    said = said_while([&] { mov = mov_condition_test(D); });
    EXPECT_EQ(mov, 1);
    EXPECT_TRUE(has(said, "Domain is reasonably safe"));
}

// Each domain breaks one property and keeps the other defaults, so the checks before the intended
// one still pass.
TEST(DomainSoundness, EachFailingStepStopsTheRun) {
    ell_domain off;
    // With x unchanged only y and p - y satisfy the curve equation, so y + 1 leaves the curve.
    off.G.y.increment();
    ell_domain neutral;
    neutral.G.set_infinity();
    ell_domain composite_q;
    composite_q.q.increment();   // q + 1 is even
    ell_domain wrong_order;
    // It has to be prime, or the run would end at the primality step and never multiply G by q.
    wrong_order.q = num("1000000000000000000000000000000000000000000004242a9");   // a prime, not G's order
    // y^2 = x^3 with G = (t^2, t^3) for t = 5.
    ell_domain singular;
    // With a = b = 0 the discriminant term 4a^3 + 27b^2 is zero. G stays on the curve: 0x19 is 25,
    // 0x7d is 125, and 125^2 = 15625 = 25^3.
    singular.a = num("0");
    singular.b = num("0");
    singular.G.x = num("19");
    singular.G.y = num("7d");
    struct Case {
        const char* what;
        ell_domain* D;
        const char* message;
        // A success message from a later step; its absence shows that the run stopped.
        const char* not_reached;
    } cases[] = {
        {"G off the curve", &off, "Aborting: d0 is not even in ellipse.", "Mod-Parameter p is prime!"},
        {"G the neutral element", &neutral, "Aborting: d0 is not even in ellipse.", "Mod-Parameter p is prime!"},
        {"composite q", &composite_q, "Claimed group order q is not prime.", "Curve is not singular"},
        {"singular curve", &singular, "Curve is singular!!", "q is indeed group order"},
        {"q not the order of G", &wrong_order, "q presumably is not true prime group order.", "q is indeed group order"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bool sound = true;
        std::string said = said_while([&] { sound = test_domain_soundness(*c.D); });
        EXPECT_FALSE(sound);
        EXPECT_TRUE(has(said, c.message)) << said;
        EXPECT_FALSE(has(said, c.not_reached)) << said;
    }
}

TEST(DomainSoundness, RepairedBasePointPassesAgain) {
    // p is 3 mod 4; brainpoolP256r1 has cofactor 1, so any point found has order q.
    ell_domain D;
    D.G.x.increment();
    EXPECT_FALSE(test_domain_soundness(D));
    // D.G is both the output and part of the domain passed in, so the new point replaces the
    // broken one in place.
    EXPECT_EQ(find_primitive_point(D.G, D), 1);
    EXPECT_TRUE(test_domain_soundness(D));
    ell_domain original;
    EXPECT_NE(fmt(D.G), fmt(original.G));
}

TEST(MovCondition, SmallOrdersOfPAreFound) {
    ell_domain D;
    // p = 2q + 1: q divides p - 1, found at k = 1.  p = 2q - 1: p is -1 mod q,
    // of order 2, found at k = 2.
    struct Case {
        bool plus;
        const char* k;
    } cases[] = {{true, "found at: 1"}, {false, "found at: 2"}};
    for (const Case& c : cases) {
        // A fresh copy for each case, since p is overwritten below.
        ell_domain M(D);
        M.p.drop_sparse();
        M.p.copy_from(D.q, 0);
        // q fills all 256 bits, so 2q needs a 257th; the extra bytes take the carry of the shift.
        M.p.resize(M.p.capacity + 2);
        M.p.shl1();
        if (c.plus)
            M.p.increment();
        else
            M.p.decrement();
        M.p.setsize(1);
        int r = -1;
        std::string said = said_while([&] { r = mov_condition_test(M); });
        EXPECT_EQ(r, 0);
        EXPECT_TRUE(has(said, c.k)) << said;
    }
}

TEST(MovCondition, OrderAbove50000Passes) {
    // p has order 50021 (a prime) modulo the prime q.
    ell_domain M;
    // Only p modulo q matters here: this p is even and could not be a field prime. Its first power
    // equal to 1 is the 50021st, just past a search that ends at 50000.
    M.q = num("1000000000000000000000000000000000000000000004242a9");
    M.p = num("8c9d530bcb03dc958840a016c4de84b1e6ba27b03b9c247ff2");
    EXPECT_EQ(mov_condition_test(M), 1);
}

}  // namespace
