/*
 * Mixes text into the pool through scratch, which still holds the mixed bytes afterwards.
 */
#include "seed_remix.h"

#include "longnumber.h"
#include "lonu_mixing.h"
#include "randpool.h"

void seed_remix(randpool& pool, longnumber& scratch, const wxString& text) {
    scratch.from_string_bytes(text);
    lonu_mix(scratch, 2, 1);
    pool.mix_into_pool(scratch, 0);
}
