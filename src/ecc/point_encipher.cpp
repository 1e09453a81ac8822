/*
 * Computes both sides of the point agreement. The sender multiplies A and G by the same scalar;
 * the recipient cancels d, since d^-1 * (k*d*G) = k*G, and so reaches the same x. Products are
 * built in local points and copied out last, which keeps the outputs untouched on failure.
 */
#include "point_encipher.h"

#include "jacobian.h"
#include "messages.h"

bool ell_enciph_point(longnumber& k, const ell_domain& domain, const ell_point& A, ell_point& C, longnumber& v) {
    if (longnumber::compare(k, domain.q) >= 0) {
        show_timed_message(qv::tr("Warning, ephemeral key too large, modreducing."), 3);
        // This changes the caller's k, and the change stays even when false is returned later.
        k.reduce_if_ge(domain.q);
    }
    // The products reduce their scalar in place: each gets its own locked copy.
    ell_point header(A);
    longnumber k1(k);
    k1.lock_in_memory();
    ell_multiply_threaded(header, k1, domain);
    ell_point shared(domain.G);
    longnumber k2(k);
    k2.lock_in_memory();
    ell_multiply_threaded(shared, k2, domain);
    if (header.infinity || shared.infinity) return false;
    C.assign(header);
    v.copy_value(shared.x);
    return true;
}

bool ell_deciph_point(const longnumber& d, const ell_point& C, longnumber& w, const ell_domain& domain) {
    longnumber d_inv;
    d_inv.lock_in_memory();
    // d is the private scalar: the constant-time inverse.
    if (!d.mod_inverse_secret(d_inv, domain.q)) return false;
    d_inv.reduce_if_ge(domain.q);
    if (d_inv.is_zero()) return false;
    ell_point P(C);
    ell_multiply_threaded(P, d_inv, domain);
    if (P.infinity) return false;
    w.copy_value(P.x);
    return true;
}

// Neither function above calls this test. The range comparison comes before the curve equation, so
// x + p is not taken for x.
bool recipient_point_usable(const ell_point& A, const ell_domain& domain) {
    if (A.infinity) return false;
    if (longnumber::compare(A.x, domain.p) >= 0 || longnumber::compare(A.y, domain.p) >= 0) return false;
    ell_point probe(A);
    return is_on_curve(probe, domain);
}
