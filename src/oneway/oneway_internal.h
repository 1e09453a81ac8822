// Small helpers shared by the one-way functions: byte and word rotations,
// position reducers and a scratch block that never throws.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#include <wx/string.h>

#include "secure_buffer.h"

namespace qv_oneway {

// The rotations take the same steps for every count (a count of 0 gives x
// | x): counts come from the developed bytes, which may hold a passphrase.
inline std::uint8_t ror8(std::uint8_t x, std::uint32_t s) {
    s &= 7u;
    return static_cast<std::uint8_t>((x >> s) | (x << ((8u - s) & 7u)));
}

inline std::uint32_t ror32(std::uint32_t x, std::uint32_t s) {
    s &= 31u;
    return (x >> s) | (x << ((32u - s) & 31u));
}

// All ones when the condition holds, else zero: selects without a branch
// where the condition comes from secret bytes.
inline std::uint8_t mask8(bool c) { return static_cast<std::uint8_t>(0u - static_cast<unsigned>(c)); }

// x mod n for any n >= 1, without a division (exact for every 32-bit x and n).
struct ModAny {
    std::uint64_t m;
    std::uint32_t n;
    explicit ModAny(std::uint32_t n_) : m(~std::uint64_t(0) / n_ + 1), n(n_) {}
    std::uint32_t operator()(std::uint32_t x) const {
        std::uint64_t low = m * x;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * n) >> 64);
    }
    // The same for a byte value: itself once n exceeds every byte. The test
    // is on the length, not on the byte.
    std::uint32_t byte(std::uint32_t x) const { return n > 255u ? x : (*this)(x); }
    // The same for x below 2n: one subtraction, chosen without a branch.
    std::uint32_t below_twice(std::uint32_t x) const { return x - (n & (0u - static_cast<std::uint32_t>(x >= n))); }
};

// x mod n for a power of two n: a mask.
struct ModMask {
    std::uint32_t mask;
    explicit ModMask(std::uint32_t n) : mask(n - 1) {}
    std::uint32_t operator()(std::uint32_t x) const { return x & mask; }
    std::uint32_t byte(std::uint32_t x) const { return x & mask; }
    std::uint32_t below_twice(std::uint32_t x) const { return x & mask; }
};

// True for 2, 4, 8, ... (1 does not count).
inline bool is_pow2_u(std::uint32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

// A scratch block that reports a failed allocation instead of throwing (the
// developments answer a failure with a message and false). Its storage is a
// secure_buffer: blocks hold keys and key-derived bytes.
// It is a secure_buffer; the wrapper only turns bad_alloc into false.
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::size_t n) { reset(n); }
    bool reset(std::size_t n) noexcept {
        try {
            qv::secure_buffer fresh(n ? n : 1);
            bytes_.swap(fresh);
            return true;
        } catch (const std::bad_alloc&) {
            qv::secure_buffer().swap(bytes_);
            return false;
        }
    }
    std::uint8_t* get() const { return bytes_.empty() ? nullptr : bytes_.data(); }
    explicit operator bool() const { return !bytes_.empty(); }
private:
    mutable qv::secure_buffer bytes_;   // a block lent out: const does not reach its bytes
};

// A malloc'd copy of the first n bytes of a scratch block, for the allocating
// forms whose callers free the result; nullptr when memory ran out.
inline std::uint8_t* malloc_copy(const std::uint8_t* block, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(std::malloc(n ? n : 1));
    if (out && n) std::memcpy(out, block, n);
    return out;
}

// The key block of the keyed mixers and developments, its first n bytes: the
// key repeated with i mod 256 XORed into byte i, or, for a key not shorter
// than the block, the key mixed by bytmix (after "error in bytmixmalloc" when
// that fails; a block of no bytes still mixes the key). False when n is
// negative, the key unusable or memory ran out.
bool key_block(Scratch& k, int n, const std::uint8_t* key, int keylen);

inline void xor_into(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

// Chaining with a start and a step: start added to the first byte, then the
// forward and backward running sums. Blocks under two bytes stay as they are.
void chain(std::uint8_t* buf, int n, std::uint32_t start, std::uint32_t step);

}  // namespace qv_oneway
