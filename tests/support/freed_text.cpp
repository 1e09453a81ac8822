#include "freed_text.h"

#include <execinfo.h>
#include <malloc.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>

#include "sanitizer_build.h"
#include "text_runs.h"
#include "zeroing_free.h"

// The sanitizers bring allocators of their own, which free() and realloc()
// below must not stand in for.
#if defined(QV_ADDRESS_SANITIZER) || defined(__SANITIZE_THREAD__)
#define QV_OWN_ALLOCATOR 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define QV_OWN_ALLOCATOR 1
#endif
#endif

namespace {

// Filled before the watch starts: the search allocates nothing.
std::atomic<bool> watching{false};
std::atomic<int> blocks_with_text{0};
std::atomic<int> text_layout_blocks{0};
bool print_stacks = false;

// The texts looked for: filled before the watch starts.
qvtest::TextRuns runs;

// The stack printer may allocate and free on its own: not looked at again.
thread_local bool inside = false;

// Bytes about to go back to the allocator: a whole block, or the tail that a
// shrinking realloc splits off.
[[maybe_unused]] void look_at_bytes(const void* p, std::size_t n) {
    if (!p || !watching.load(std::memory_order_relaxed) || inside) return;
    if (runs.find_in(p, n) < 0) return;
    ++blocks_with_text;
    inside = true;
    void* frames[40];
    const int depth = backtrace(frames, 40);
    if (std::strcmp(qvtest::where_freed(frames, depth), "text-layout") == 0) ++text_layout_blocks;
    if (print_stacks) {
        static const char line[] = "---- freed block still holding the watched text:\n";
        (void)!write(2, line, sizeof line - 1);
        backtrace_symbols_fd(frames, depth, 2);
    }
    inside = false;
}

}  // namespace

#ifndef QV_OWN_ALLOCATOR
// They stand in for glibc's own everywhere in the process (the toolkit's
// libraries included) and pass on to them.
extern "C" {
void free(void* p) noexcept { qvtest::zeroing_free(p, look_at_bytes); }
void* realloc(void* p, std::size_t n) noexcept { return qvtest::zeroing_realloc(p, n, inside, look_at_bytes); }
}
#endif

namespace qvtest {

FreedText::FreedText(const wxString& secret) {
    watching = false;
    {
        // This copy is given back (zeroed) before the watch starts.
        const wxScopedCharBuffer u8 = secret.utf8_str();
        runs.clear();
        (void)runs.add_utf8(u8.data(), u8.length());
    }
    const char* stacks = std::getenv("QV_FREED_TEXT_STACKS");
    print_stacks = stacks && *stacks == '1';
    {
        // The first backtrace loads the unwinder, which allocates.
        void* frame[2];
        (void)backtrace(frame, 2);
    }
    blocks_with_text = 0;
    text_layout_blocks = 0;
    watching = true;
}

FreedText::~FreedText() { (void)stop(); }

int FreedText::stop() {
    watching = false;
    return blocks_with_text.load();
}

int FreedText::in_text_layout() const { return text_layout_blocks.load(); }

bool FreedText::available() {
#ifdef QV_OWN_ALLOCATOR
    return false;
#else
    return true;
#endif
}

}  // namespace qvtest
