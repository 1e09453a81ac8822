// Uniform random scalars by rejection sampling.
#include "random_scalar.h"

bool draw_scalar(longnumber& k, const longnumber& q) {
    k.lock_in_memory();
    longnumber qq(q);
    qq.setsize(1);
    int32_t t = qq.topbit();   // q has t + 1 bits
    if (t < 1) {               // q = 0 or 1: no value in [1, q - 1]
        k.clear();
        return false;
    }
    uint32_t n = qq.len;
    // Keep only the bits q has, so that each draw lands below q with a
    // chance of at least one half.
    unsigned char top_mask = static_cast<unsigned char>((2u << (t % 8)) - 1u);
    for (int tries = 0; tries < 4096; ++tries) {
        if (!k.makerand(static_cast<int32_t>(n))) {
            k.clear();
            return false;
        }
        k.write_bytes()[n - 1] &= top_mask;
        if (!k.is_zero() && longnumber::compare(k, qq) < 0) return true;
    }
    k.clear();   // a source that never lands below q is broken
    return false;
}
