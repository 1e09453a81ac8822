// Precomputed per-signature values.
#include "ephemeral_key.h"

#include "jacobian.h"
#include "messages.h"
#include "random_scalar.h"

#include <cstdio>

ephemeral_key::ephemeral_key() {
    k.lock_in_memory();
    k_inv.lock_in_memory();
}

ephemeral_key::~ephemeral_key() {
    k.fill(13);
    k_inv.fill(13);
}

void ephemeral_key::reset() {
    k_inv.clear();
    k.clear();
    first = 0;
    ready = 0;
    name = qv::tr("empty");
    empty = 1;
}

int32_t ephemeral_key::precompute(const ell_domain& domain, uint8_t threaded) {
    name = domain.name;
    busy = 1;
    // k uniform over [1, q - 1]: a k with predictable bits (for example one
    // always shorter than q) gives the signatures a bias that lattice
    // attacks turn into the private key.
    if (!draw_scalar(k, domain.q)) {
        std::fputs("alert, strange ephemeral key, aborting!", stdout);
        std::fflush(stdout);
        return 0;
    }
    // k is the secret nonce: the constant-time inverse.
    if (k.mod_inverse_secret(k_inv, domain.q) != 1) {
        std::fputs("Warning: could not determine inv of ephemeral key.", stdout);
        std::fflush(stdout);
        busy = 0;
        ready = 0;
        empty = 1;
        return 0;
    }
    k_inv.mod_sparse(domain.q);
    ell_point P(domain.G);
    ell_multiply(P, k, domain, threaded);
    r.copy_value(P.x);
    name = domain.name;
    busy = 0;
    ready = 1;
    empty = 0;
    return 1;
}
