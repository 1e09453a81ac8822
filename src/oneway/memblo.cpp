#include "memblo.h"

#include <new>
#include <stdexcept>

#include <wx/intl.h>

#include "messages.h"
#include "oneway_internal.h"
#include "secure_buffer.h"

namespace {

using block_array = std::vector<std::unique_ptr<unsigned char[], memblo_block_deleter>>;

// The blocks hold lanes of keyed developments: they come from the wiping
// allocator, which wipes them when they go. Empty when memory ran out.
std::unique_ptr<unsigned char[], memblo_block_deleter> new_block(std::int32_t size) {
    const std::size_t n = static_cast<std::size_t>(size ? size : 1);
    try {
        return {qv::wiping_allocator<unsigned char>().allocate(n), memblo_block_deleter{n}};
    } catch (const std::bad_alloc&) {
        return {nullptr, memblo_block_deleter{n}};
    }
}

// Gives the array `entries` empty entries; false when the memory is not there.
bool size_array(block_array& blocks, std::int32_t entries) {
    try {
        blocks.clear();
        blocks.resize(static_cast<std::size_t>(entries ? entries : 1));
        return true;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    return false;
}

// Fills the first `count` entries with blocks of `size` bytes; false (the
// array emptied) when one cannot be had.
bool fill_blocks(block_array& blocks, std::int32_t count, std::int32_t size) {
    for (std::int32_t i = 0; i < count; ++i) {
        blocks[i] = new_block(size);
        if (!blocks[i]) {
            blocks.clear();
            return false;
        }
    }
    return true;
}

}  // namespace

void memblo_block_deleter::operator()(unsigned char* p) const {
    if (p) qv::wiping_allocator<unsigned char>().deallocate(p, size);
}

memblo::~memblo() { release(); }

void memblo::release() {
    blocks.clear();
    assigned = 0;
}

void memblo::assign(std::int32_t new_size, std::int32_t new_count) {
    release();
    count = new_count;
    size = new_size;
    if (new_count < 0 || new_size < 0 || !size_array(blocks, new_count)) {
        show_news(qv::tr("memblo assignement failed(1)"));
        count = 0;
        return;
    }
    if (!fill_blocks(blocks, new_count, new_size)) {
        show_news(qv::tr("memblo assignement failed(2)"));
        count = 0;
        return;
    }
    assigned = 1;
}

unsigned char* memblo::get_block(std::int32_t index) {
    if (assigned == 1 && !blocks.empty() && index >= 0 && index < count) return blocks[index].get();
    show_news(qv::tr("illegal request in memblo"));
    return nullptr;
}

int memblo::reassign(std::int32_t, std::int32_t new_count) {
    // Fewer entries than blocks would lose blocks still counted: refuse.
    if (new_count < count) {
        show_news(qv::tr("memblo reassignement failed(1)"));
        return 0;
    }
    if (!size_array(blocks, new_count)) {
        show_news(qv::tr("memblo reassignement failed(1)"));
        blocks.clear();
        assigned = 0;
        count = 0;
        return 0;
    }
    if (!fill_blocks(blocks, count, size)) {
        show_news(qv::tr("memblo assignement failed(2)"));
        assigned = 0;
        count = 0;
        return 0;
    }
    assigned = 1;
    return 1;
}
