// Small helpers shared by the one-way functions: byte and word rotations,
// position reducers and a scratch block that never throws.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <wx/string.h>

#include "secure_memory.h"

namespace qv_oneway {

inline std::uint8_t ror8(std::uint8_t x, std::uint32_t s) {
    s &= 7u;
    if (s == 0) return x;
    return static_cast<std::uint8_t>((x >> s) | (x << (8u - s)));
}

inline std::uint32_t ror32(std::uint32_t x, std::uint32_t s) {
    s &= 31u;
    if (s == 0) return x;
    return (x >> s) | (x << (32u - s));
}

// x mod n for any n >= 1, without a division (exact for every 32-bit x and n).
struct ModAny {
    std::uint64_t m;
    std::uint32_t n;
    explicit ModAny(std::uint32_t n_) : m(~std::uint64_t(0) / n_ + 1), n(n_) {}
    std::uint32_t operator()(std::uint32_t x) const {
        std::uint64_t low = m * x;
        return static_cast<std::uint32_t>((static_cast<unsigned __int128>(low) * n) >> 64);
    }
};

// x mod n for a power of two n: a mask.
struct ModMask {
    std::uint32_t mask;
    explicit ModMask(std::uint32_t n) : mask(n - 1) {}
    std::uint32_t operator()(std::uint32_t x) const { return x & mask; }
};

// True for 2, 4, 8, ... (1 does not count).
inline bool is_pow2_u(std::uint32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

// A heap block that reports a failed allocation instead of throwing. Blocks
// hold keys and key-derived bytes, so they are wiped before they are freed.
class Scratch {
public:
    Scratch() = default;
    explicit Scratch(std::size_t n) { reset(n); }
    ~Scratch() { drop(); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    bool reset(std::size_t n) {
        drop();
        n_ = n ? n : 1;
        p_ = static_cast<std::uint8_t*>(std::malloc(n_));
        if (!p_) n_ = 0;
        return p_ != nullptr;
    }
    std::uint8_t* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    std::uint8_t* release() { std::uint8_t* r = p_; p_ = nullptr; n_ = 0; return r; }
private:
    void drop() {
        qv::secure_wipe(p_, n_);
        std::free(p_);
        p_ = nullptr;
        n_ = 0;
    }
    std::uint8_t* p_ = nullptr;
    std::size_t n_ = 0;
};

// Hands back the first n bytes of a malloc'd block of `size` bytes, the rest
// wiped before the block shrinks (the allocator may move or drop it).
inline std::uint8_t* shrink_wiped(std::uint8_t* block, std::size_t size, std::size_t n) {
    if (n >= size) return block;
    qv::secure_wipe(block + n, size - n);
    if (auto* shrunk = static_cast<std::uint8_t*>(std::realloc(block, n ? n : 1))) return shrunk;
    return block;
}

inline void xor_into(std::uint8_t* dst, const std::uint8_t* src, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) dst[i] ^= src[i];
}

// The translation of a program text. The toolkit keeps a per-thread table for
// texts it has no translation of, and frees it only for its own threads: on
// the workers, which report through the GUI thread anyway, the text is taken
// as written.
wxString translated(const char* text);

// Chaining with a start and a step: start added to the first byte, then the
// forward and backward running sums. Blocks under two bytes stay as they are.
void chain(std::uint8_t* buf, int n, std::uint32_t start, std::uint32_t step);

}  // namespace qv_oneway
