/*
 * Primes a pool that needs it, mixes the typed text in either way, and reports whether priming
 * worked.
 */
#include "pool_remix.h"

#include "randpool.h"
#include "secret_text.h"
#include "seed_remix.h"

remix_outcome remix_pool_with_text(randpool& pool, longnumber& scratch, wxString& typed) {
    const bool primed = !pool.needs_priming() || pool.prime_pool();
    seed_remix(pool, scratch, typed);
    qv::wipe_text(typed);
    return primed ? remix_outcome::remixed : remix_outcome::remixed_unprimed;
}
