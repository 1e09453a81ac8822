// Self-test of the point key agreement: the sender turns a scalar k and the
// recipient's point A into C = k*A and the shared value v = x(k*G); the
// recipient regains v as x(d^-1 * C).
#include "ecc_state.h"
#include "jacobian.h"
#include "keys.h"
#include "messages.h"
#include "verify.h"

namespace {

// C := k*A and v := x(k*G); k is first brought below q.
void enciph_point(longnumber& k, const ell_domain& domain, const ell_point& A, ell_point& C, longnumber& v) {
    if (longnumber::compare(k, domain.q) >= 0) {
        show_timed_message(qv::tr("Warning, ephemeral key too large, modreducing."), 3);
        k.reduce_if_ge(domain.q);
    }
    C.assign(A);
    longnumber k1(k);
    k1.lock_in_memory();
    ell_multiply_threaded(C, k1, domain);
    ell_point V(domain.G);
    longnumber k2(k);
    k2.lock_in_memory();
    ell_multiply_threaded(V, k2, domain);
    v.copy_value(V.x);
}

// w := x((d^-1 mod q) * C).
void deciph_point(const longnumber& d, const ell_point& C, longnumber& w, const ell_domain& domain) {
    longnumber d_inv;
    d_inv.lock_in_memory();
    // d is the private scalar: the constant-time inverse.
    d.mod_inverse_secret(d_inv, domain.q);
    d_inv.reduce_if_ge(domain.q);
    ell_point P(C);
    ell_multiply_threaded(P, d_inv, domain);
    w.copy_value(P.x);
}

}  // namespace

int test_ell_enciph() {
    const int32_t test_scalar = 47;
    const int32_t test_ephemeral = 371942586;
    ell_privkey priv(test_scalar, current_domain, "kyidDummy", "Pellomarr");
    ell_pubkey pub(priv.A, current_domain.name, "kyidDummy", "Pellomarr");
    longnumber k;
    k.lock_in_memory();
    k.set_int(test_ephemeral);
    ell_point C;
    longnumber v, w;
    enciph_point(k, current_domain, pub.A, C, v);
    deciph_point(priv.d, C, w, current_domain);
    k.clear();
    if (!v.is_zero() && longnumber::compare(v, w) == 0) {
        show_timed_message(qv::tr("test ell enciph succeded!"), 3);
        return 1;
    }
    show_news(qv::tr("test ell enciph failed!"));
    return 0;
}
