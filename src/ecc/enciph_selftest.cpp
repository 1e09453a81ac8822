// Self-test of the point key agreement: the sender turns a scalar k and the
// recipient's point A into C = k*A and the shared value v = x(k*G); the
// recipient regains v as x(d^-1 * C).
#include "ecc_state.h"
#include "jacobian.h"
#include "keys.h"
#include "messages.h"
#include "point_encipher.h"
#include "verify.h"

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
    const bool sent = ell_enciph_point(k, current_domain, pub.A, C, v);
    const bool regained = sent && ell_deciph_point(priv.d, C, w, current_domain);
    k.clear();
    if (regained && !v.is_zero() && longnumber::compare(v, w) == 0) {
        show_timed_message(qv::tr("test ell enciph succeded!"), 3);
        return 1;
    }
    show_news(qv::tr("test ell enciph failed!"));
    return 0;
}
