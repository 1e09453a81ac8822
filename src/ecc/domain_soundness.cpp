// Domain soundness and the MOV condition.
#include "domain_soundness.h"

#include "jacobian.h"
#include "messages.h"

// Judges a curve domain in two independent passes, reporting each outcome to the user through
// messages. The first runs from cheap checks to a full scalar multiplication and returns at the
// first failure, so the group-order check relies on a finite G on a non-singular curve with p and
// q already found prime. The second looks for a small exponent that takes p to 1 modulo q, using
// nothing of the curve but p and q.
bool test_domain_soundness(ell_domain& D) {
    // The neutral element satisfies the curve test but is no base point.
    ell_point G(D.G);
    if (D.G.infinity || !is_on_curve(G, D)) {
        show_timed_message(qv::tr("Aborting: d0 is not even in ellipse."), 5);
        return false;
    }
    show_timed_message(qv::tr("Found: \nCurrent d0 is in ellipse."), 2);

    if (!D.p.is_prime(7)) {
        show_timed_message(qv::tr("Aborting: \nMod-parameter p is not prime."), 5);
        return false;
    }
    show_timed_message(qv::tr("Found:\nMod-Parameter p is prime!"), 2);

    if (!D.q.is_prime(7)) {
        show_timed_message(qv::tr("Unsafe: \nClaimed group order q is not prime."), 5);
        return false;
    }
    show_timed_message(qv::tr("Found:\nClaimed group order q is prime!"), 2);

    // 4a^3 + 27b^2 mod p
    longnumber a3(D.a), a(D.a), four, b2(D.b), b(D.b), t27;
    // a3 starts as a, so two products make the cube. With p = 23, a = 20, b = 2 the terms are 7
    // and 16, whose sum is 0 mod 23: singular.
    a3.mulmod(a, D.p, 1);
    a3.mulmod(a, D.p, 1);
    four.set_int(4);
    a3.mulmod(four, D.p, 1);
    b2.mulmod(b, D.p, 1);
    t27.set_int(27);
    b2.mulmod(t27, D.p, 1);
    static_cast<void>(a3.addmod(b2, D.p, 1));
    if (a3.is_zero()) {
        show_news(qv::tr("INSECURE: \nCurve is singular!!\nplease discard."));
        return false;
    }
    show_timed_message(qv::tr("Confirmed:\nCurve is not singular!(->good)"), 2);

    if (D.p.has_sparse) show_timed_message(qv::tr("modulus p is lean!\n(can make calculations somewhat faster)"), 3);
    if (D.a_is_minus3) show_timed_message(qv::tr("parameter a is -3\n(can make calculations somewhat faster)"), 3);

    // (q - 1)G + G + G = (q + 1)G, which is G exactly when qG = O.
    ell_point T(D.G);
    // The multiplication reduces its scalar mod q, so passing q itself would give O for any G and
    // prove nothing; q - 1 survives the reduction.
    longnumber k(D.q);
    k.decrement();
    ell_multiply_threaded(T, k, D);
    ell_point g1(D.G), g2(D.G);
    T.add(g1, D);
    T.add(g2, D);
    // The comparison below is of plain numbers, so both sides must first be brought to the same
    // residue.
    T.x.lonumodulo_qqq(D.p);
    T.y.lonumodulo_qqq(D.p);
    D.G.x.lonumodulo_qqq(D.p);
    D.G.y.lonumodulo_qqq(D.p);
    if (!T.infinity && longnumber::compare(T.x, D.G.x) == 0 && longnumber::compare(T.y, D.G.y) == 0) {
        show_timed_message(qv::tr("Found:\nSound arithmetics!\nq is indeed group order."), 2);
        return true;
    }
    show_timed_message(qv::tr("Unsafe: \nunsound arithmetics\nq presumably is not true prime group order."), 5);
    return false;
}

int mov_condition_test(const ell_domain& D) {
    longnumber c(D.p);
    const longnumber& m = D.q;
    auto progress = qv::begin_progress(qv::tr("MOV condition test"),
                                       qv::tr("50 000 checks for MOV condition\nstandard demands only 10 000 ;-)"),
                                       100, false);
    longnumber e;
    int shown = 0;
    bool go_on = true;
    for (int32_t k = 1; k <= 50000; ++k) {
        e.set_int(k);
        // c carries over between rounds, so one small power per round builds p^(k!). The k
        // reported may be below the order of p mod q: p = 3, q = 7 gives 3, 2, 1 and stops at k =
        // 3, though the order is 6.
        c.powmod_public(e, m);   // k is public
        c.setsize(1);
        if (c.len == 1 && c.digits[0] == 1) {
            longnumber kk;
            kk.set_int(k);
            wxString dec;
            kk.to_dec(dec);
            show_news(qv::tr("Insecure domain found at: ") + dec);
            return 0;
        }
        if (k % 500 == 0 && k / 500 > shown && go_on && progress) {
            shown = k / 500;
            // A false result only ends the progress updates; the checks run on.
            go_on = progress->update(shown, wxString());
        }
    }
    show_timed_message(qv::tr("test completed\nDomain is reasonably safe\ntowards\nMenezes Okamoto Vanstone attack."),
                       30);
    return 1;
}
