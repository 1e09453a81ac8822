// Scratch blocks lent to developments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// Hands a block of `size` bytes back to the wiping allocator, which wipes it.
struct memblo_block_deleter {
    std::size_t size = 1;
    void operator()(unsigned char* p) const;
};

// A set of equal-sized scratch blocks that a caller allocates once and lends
// to many developments. The contents are scratch: nothing relies on them.
struct memblo {
    unsigned char assigned = 0;       // 1 after a successful assignment
    // `count` blocks of `size` bytes (the array may hold more, empty, entries).
    std::vector<std::unique_ptr<unsigned char[], memblo_block_deleter>> blocks;
    std::int32_t size = 0;
    std::int32_t count = 0;

    memblo() = default;
    ~memblo();
    memblo(const memblo&) = delete;
    memblo& operator=(const memblo&) = delete;

    // Allocates `count` blocks of `size` bytes ("memblo assignement failed(1)"
    // or "(2)" on failure, leaving the record empty). A record that already
    // held blocks releases them first.
    void assign(std::int32_t size, std::int32_t count);
    // Block `index`, or nullptr after "illegal request in memblo".
    unsigned char* get_block(std::int32_t index);
    // Fresh blocks of the unchanged size in an array of `new_count` entries;
    // 1 or 0. A `new_count` below `count` is refused (0, record unchanged).
    int reassign(std::int32_t ignored, std::int32_t new_count);

private:
    void release();
};
