// Keeping secret bytes out of swap and core dumps, and wiping them for sure.
#pragma once
#include <cstddef>
#include <cstring>

namespace qv {

// Overwrites n bytes with zeros in a way the optimiser may not drop. Inline:
// the long-number kernels wipe their stack scratch after every product.
inline void secure_wipe(void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
    std::memset(p, 0, n);
    // Tell the optimiser the zeros are observed, so the store stays.
    __asm__ __volatile__("" : : "r"(p) : "memory");
}

// Locks the pages under [p, p+n) in memory and excludes them from core dumps.
// Returns false when the system refused (no privilege, limit reached); callers
// carry on regardless, since a refused lock is not fatal.
bool lock_memory(const void* p, std::size_t n) noexcept;

// Undoes lock_memory for [p, p+n), also the exclusion from core dumps, so
// that the pages merge back with their neighbours. Harmless on ranges that
// were never locked.
void unlock_memory(const void* p, std::size_t n) noexcept;

// Constant-time comparison of two equal-length byte strings (MACs, check values).
bool equal_constant_time(const void* a, const void* b, std::size_t n) noexcept;

}  // namespace qv
