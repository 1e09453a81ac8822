#include "secure_memory.h"
#include "secure_buffer.h"

#include <atomic>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace qv {

namespace {
// Page-aligned bounds of [p, p+n).
void page_span(const void* p, std::size_t n, void** start, std::size_t* len) {
    static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    auto a = reinterpret_cast<std::uintptr_t>(p);
    std::uintptr_t lo = a & ~(page - 1);
    std::uintptr_t hi = (a + n + page - 1) & ~(page - 1);
    *start = reinterpret_cast<void*>(lo);
    *len = hi - lo;
}
}  // namespace

bool lock_memory(const void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return true;
    void* start;
    std::size_t len;
    page_span(p, n, &start, &len);
    bool ok = mlock(start, len) == 0;
#ifdef MADV_DONTDUMP
    madvise(start, len, MADV_DONTDUMP);
#endif
    return ok;
}

void unlock_memory(const void* p, std::size_t n) noexcept {
    if (p == nullptr || n == 0) return;
    void* start;
    std::size_t len;
    page_span(p, n, &start, &len);
    munlock(start, len);
    // Each marked span is a mapping of its own; left marked, freed buffers
    // would split the heap until the process runs out of mappings and every
    // allocation fails.
#ifdef MADV_DODUMP
    madvise(start, len, MADV_DODUMP);
#endif
}

bool equal_constant_time(const void* a, const void* b, std::size_t n) noexcept {
    const volatile unsigned char* x = static_cast<const unsigned char*>(a);
    const volatile unsigned char* y = static_cast<const unsigned char*>(b);
    unsigned char diff = 0;
    for (std::size_t i = 0; i < n; ++i) diff |= static_cast<unsigned char>(x[i] ^ y[i]);
    return diff == 0;
}

}  // namespace qv

namespace qv {
namespace {
std::atomic<freed_block_observer> freed_observer{nullptr};
}  // namespace

void set_freed_block_observer(freed_block_observer observer) noexcept { freed_observer.store(observer); }

void notify_freed_block(const void* p, std::size_t n) noexcept {
    if (auto f = freed_observer.load(std::memory_order_relaxed)) f(p, n);
}
}  // namespace qv
