// Internal to the long-number library: arithmetic on little-endian arrays of
// 64-bit limbs, and the bridge between those arrays and a longnumber's bytes.
// The public operations load their operands into limbs, compute, and store
// the result back with the capacities the operations promise.
#pragma once
#include "longnumber.h"
#include "sanitizer_build.h"
#include "secure_buffer.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <wx/string.h>

namespace lnum {

using limb = uint64_t;
using u128 = unsigned __int128;

// A scratch array of limbs: inline for the sizes the curves use, beyond them
// from the wiping allocator. Wiped when it goes, since secret values pass
// through it.
// Not a secure_vector<limb>: the inline storage keeps every product of the
// curve code free of allocations; its heap form is secure_buffer's allocator.
class LimbBuf {
public:
    explicit LimbBuf(size_t n) : n_(n ? n : 1) {
        p_ = n_ <= kInline ? inline_ : qv::wiping_allocator<limb>().allocate(n_);
    }
    ~LimbBuf() {
        if (p_ == inline_)
            qv::secure_wipe(p_, n_ * sizeof(limb));
        else
            qv::wiping_allocator<limb>().deallocate(p_, n_);
    }
    LimbBuf(const LimbBuf&) = delete;
    LimbBuf& operator=(const LimbBuf&) = delete;
    limb* get() { return p_; }
    limb& operator[](size_t i) { return p_[i]; }
    size_t size() const { return n_; }

private:
#ifdef QV_ADDRESS_SANITIZER
    static constexpr size_t kInline = 1;  // heap arrays, so overruns are caught
#else
    static constexpr size_t kInline = 40;
#endif
    limb inline_[kInline];
    limb* p_;
    size_t n_;
};

inline size_t limbs_for_bytes(uint32_t bytes) { return (bytes + 7u) / 8u; }

// Significant limbs of p[0..n).
inline size_t trim(const limb* p, size_t n) {
    while (n > 0 && p[n - 1] == 0) --n;
    return n;
}

// Loads the value of x (its current significant bytes) into out, which must
// hold limbs_for_bytes(x.current_len()) limbs. Returns the limb count.
inline size_t load(const longnumber& x, limb* out, uint32_t L) {
    size_t n = limbs_for_bytes(L);
    if (n == 0) return 0;
    if (L > 128) {
        out[n - 1] = 0;
        std::memcpy(out, x.digits, L);
        return n;
    }
    // Short values word by word: a call to the library copy costs more here.
    const unsigned char* d = x.digits;
    size_t full = L / 8;
    for (size_t i = 0; i < full; ++i) std::memcpy(&out[i], d + 8 * i, 8);
    if (full < n) {
        limb w = 0;
        for (uint32_t k = L; k-- > 8 * full;) w = (w << 8) | d[k];
        out[full] = w;
    }
    return n;
}

// load for a value of at most N limbs (L <= 8N) into out[0..N), the limbs
// above the value cleared; every bound is fixed, so no string move is used.
template <size_t N>
inline void load_fixed(const longnumber& x, limb* out, uint32_t L) {
    const unsigned char* d = x.digits;
    size_t full = L / 8;
#pragma GCC unroll 16
    for (size_t i = 0; i < N; ++i) {
        limb w = 0;
        if (i < full) {
            std::memcpy(&w, d + 8 * i, 8);
        } else if (i == full) {
            for (uint32_t k = L; k-- > 8 * full;) w = (w << 8) | d[k];
        }
        out[i] = w;
    }
}

inline int cmp(const limb* a, size_t na, const limb* b, size_t nb) {
    na = trim(a, na);
    nb = trim(b, nb);
    if (na != nb) return na > nb ? 1 : -1;
    for (size_t i = na; i-- > 0;)
        if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
    return 0;
}

// Byte length and top bit of a limb value.
uint32_t byte_len(const limb* p, size_t n);
int32_t bit_len(const limb* p, size_t n);   // index of top bit + 1; 0 for zero

// r[0..max(na,nb)] = a + b; r may alias a or b. Returns the limb count written
// (max(na,nb) + 1).
size_t add(limb* r, const limb* a, size_t na, const limb* b, size_t nb);
// r[0..na) = a - b with a >= b assumed; returns the final borrow (1 when a < b).
limb sub(limb* r, const limb* a, size_t na, const limb* b, size_t nb);
// r[0..na+nb) = a * b; r must not alias a or b.
void mul(limb* r, const limb* a, size_t na, const limb* b, size_t nb);
// r[0..2na) = a^2; r must not alias a.
void sqr(limb* r, const limb* a, size_t na);
// r[0..n+1) = a * w; returns limbs written (n + 1).
size_t mul_small(limb* r, const limb* a, size_t n, limb w);
// Shifts: r may alias a. shl writes n + words + 1 limbs.
size_t shl(limb* r, const limb* a, size_t n, uint32_t bits);
size_t shr(limb* r, const limb* a, size_t n, uint32_t bits);

// Division: q[0..na-nb+1) (may be null) and rem[0..nb) of a by b; b nonzero
// with nb significant limbs. rem may alias nothing else.
void divmod(limb* q, limb* rem, const limb* a, size_t na, const limb* b, size_t nb);

// rem[0..mn) = a mod m by a Barrett reduction with the reciprocal of m kept
// per thread. Only for 2 to 9 limbs of m and a below B^(2 mn) (every product
// of two reduced values); false, nothing written, otherwise.
bool mod_barrett(limb* rem, const limb* a, size_t an, const limb* m, size_t mn);

// r[0..k) = a * b mod m for a, b of k limbs each (zero-padded) and a modulus
// of exactly k limbs, 2 <= k <= 9; a * b must be below B^(2k), which holds
// for a, b < m. Passing the same array for a and b squares. False, nothing
// written, when the sizes do not fit.
bool mulmod_fixed(limb* r, const limb* a, const limb* b, const limb* m, size_t k);

// Divides a by a small divisor in place; returns the remainder.
limb div_small(limb* a, size_t n, limb d);

// Writes the value v (n limbs) into x: the bytes, zeros up to the capacity,
// a current size. The value must fit the capacity (false otherwise, nothing
// written).
bool put(longnumber& x, const limb* v, size_t n);
// Writes the value modulo 256^capacity (for overflow paths); size current.
void put_truncated(longnumber& x, const limb* v, size_t n);

// The capacity copy_value leaves in a number of capacity `mine` copied from
// a number of capacity `theirs`.
inline uint32_t copy_cap(uint32_t mine, uint32_t theirs) {
    return (mine < theirs || mine > theirs + 8u) ? theirs : mine;
}

}  // namespace lnum
