// Watches the blocks that the wiping allocator gives back while it lives:
// how many there were and how many still held a nonzero byte. A wipe that the
// optimiser dropped, or a secret buffer that bypasses the allocator, shows
// here as dirty blocks or as no blocks at all.
#pragma once
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "secure_buffer.h"

namespace qvtest {

class FreedBlocks {
public:
    FreedBlocks() {
        freed_count() = 0;
        dirty_count() = 0;
        qv::set_freed_block_observer(&record);
    }
    ~FreedBlocks() { qv::set_freed_block_observer(nullptr); }
    FreedBlocks(const FreedBlocks&) = delete;
    FreedBlocks& operator=(const FreedBlocks&) = delete;

    std::size_t freed() const { return freed_count(); }
    std::size_t dirty() const { return dirty_count(); }

private:
    // Blocks are freed on worker threads too.
    static std::atomic<std::size_t>& freed_count() {
        static std::atomic<std::size_t> n{0};
        return n;
    }
    static std::atomic<std::size_t>& dirty_count() {
        static std::atomic<std::size_t> n{0};
        return n;
    }
    static void record(const void* p, std::size_t n) {
        ++freed_count();
        auto* b = static_cast<const std::uint8_t*>(p);
        if (std::any_of(b, b + n, [](std::uint8_t c) { return c != 0; })) ++dirty_count();
    }
};

}  // namespace qvtest
