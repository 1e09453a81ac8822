// Constants of the Montgomery fields, and the operation counter.
#include "mont_field.h"

#include "arith.h"

namespace lnum {

// Derives the limb constants of a MontField from a longnumber modulus, taking R = 2^(64N) and R^2
// modulo it by plain division, and holds each thread's own count of products.
thread_local uint64_t field_op_counter::products = 0;

bool load_limbs(const longnumber& x, uint64_t* out, size_t N) {
    uint32_t L = x.current_len();
    if (L > 8 * N) return false;
    for (size_t i = 0; i < N; ++i) out[i] = 0;
    load(x, out, L);
    return true;
}

bool mont_constants(const longnumber& m, size_t N, uint64_t* p, uint64_t* one, uint64_t* r2, uint64_t* pinv) {
    uint32_t L = m.current_len();
    // The length test comes first, so digits[0] is read only for a nonzero modulus; an even one
    // has no inverse mod 2^64 for neg_inverse to find.
    if (L == 0 || L > 8 * N || !(m.digits[0] & 1)) return false;
    if (L == 1 && m.digits[0] < 3) return false;
    LimbBuf mv(N);
    if (!load_limbs(m, mv.get(), N)) return false;
    size_t mn = trim(mv.get(), N);
    // R^2 = 2^(128N) has its single bit in limb 2N, hence the extra limb: with N = 4, R sits in
    // limb 4 and R^2 in limb 8.
    LimbBuf pw(2 * N + 1);
    for (size_t i = 0; i < 2 * N + 1; ++i) pw[i] = 0;
    pw[N] = 1;   // R
    LimbBuf rem(N);
    for (size_t i = 0; i < N; ++i) rem[i] = 0;
    mod_limbs(rem.get(), pw.get(), N + 1, mv.get(), mn);
    for (size_t i = 0; i < N; ++i) one[i] = rem[i];
    // Left set, this limb would make the next dividend R^2 + R.
    pw[N] = 0;
    pw[2 * N] = 1;   // R^2
    for (size_t i = 0; i < N; ++i) rem[i] = 0;
    mod_limbs(rem.get(), pw.get(), 2 * N + 1, mv.get(), mn);
    for (size_t i = 0; i < N; ++i) r2[i] = rem[i];
    for (size_t i = 0; i < N; ++i) p[i] = mv[i];
    *pinv = mont_detail::neg_inverse(mv[0]);
    return true;
}

}  // namespace lnum
