#include "freed_text.h"

#include <dlfcn.h>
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

// A block counts when it holds any `run` characters in a row of the text in
// one of its forms (the whole form, where it is shorter): 16 bytes of UTF-8,
// 32 of UTF-16, 64 of UTF-32, starting anywhere. (Sixteen bytes of the wider
// forms are four or eight characters, which other texts share by chance:
// four hex digits of a key turn up in any hex number shown.) Each such run
// is a pattern; a table keyed by a pattern's first eight bytes finds the
// candidates at each place in a block.
constexpr std::size_t run = 16;
constexpr std::size_t max_chars = 320;
constexpr std::size_t form_bytes = 4 * max_chars;
struct form {
    unsigned char bytes[form_bytes];
    std::size_t size = 0;
};
form forms[3];  // UTF-8, UTF-16, UTF-32
const std::size_t unit_size[3] = {1, 2, 4};
struct pattern {
    const unsigned char* at;
    std::size_t size;
    int next;  // the next pattern with the same first eight bytes, or -1
};
constexpr std::size_t max_patterns = 3 * form_bytes;
pattern patterns[max_patterns];
std::size_t pattern_count = 0;
std::size_t shortest_pattern = run;
constexpr unsigned table_bits = 14;
constexpr std::size_t table_size = std::size_t(1) << table_bits;  // well above max_patterns
struct slot {
    std::uint64_t key;
    int first = -1;
};
slot table[table_size];

std::size_t slot_of(std::uint64_t key) { return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - table_bits)); }

std::uint64_t key_at(const unsigned char* p) {
    std::uint64_t k;
    std::memcpy(&k, p, sizeof k);
    return k;
}

void add_pattern(const unsigned char* at, std::size_t size) {
    const std::uint64_t key = key_at(at);
    std::size_t i = slot_of(key);
    while (table[i].first >= 0 && table[i].key != key) i = (i + 1) % table_size;
    patterns[pattern_count] = {at, size, table[i].first};
    table[i] = {key, static_cast<int>(pattern_count)};
    ++pattern_count;
}

void build_patterns() {
    pattern_count = 0;
    shortest_pattern = run;
    for (slot& s : table) s = slot{};
    for (std::size_t k = 0; k < 3; ++k) {
        const form& f = forms[k];
        if (f.size == 0) continue;
        // A text too short for a run of its own counts only whole; fewer
        // than eight bytes cannot be told from chance.
        const std::size_t size = std::min(f.size, run * unit_size[k]);
        if (size < sizeof(std::uint64_t)) continue;
        shortest_pattern = std::min(shortest_pattern, size);
        for (std::size_t i = 0; i + size <= f.size; ++i) add_pattern(f.bytes + i, size);
    }
}

// The stack printer may allocate and free on its own: not looked at again.
thread_local bool inside = false;

bool holds_a_run(const void* block, std::size_t n) {
    if (pattern_count == 0 || n < shortest_pattern) return false;
    const auto* b = static_cast<const unsigned char*>(block);
    for (std::size_t i = 0; i + shortest_pattern <= n; ++i) {
        const std::uint64_t key = key_at(b + i);
        std::size_t s = slot_of(key);
        while (table[s].first >= 0 && table[s].key != key) s = (s + 1) % table_size;
        for (int p = table[s].first; p >= 0; p = patterns[p].next) {
            const pattern& q = patterns[p];
            if (i + q.size <= n && std::memcmp(b + i, q.at, q.size) == 0) return true;
        }
    }
    return false;
}

// Whether a multi-line field's text layout gave the block back: a frame of
// GTK's gtk_text_layout_* functions is on the stack.
bool freed_by_text_layout(void* const* frames, int depth) {
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_sname && std::strncmp(info.dli_sname, "gtk_text_layout_", 16) == 0)
            return true;
    }
    return false;
}

// Bytes about to go back to the allocator: a whole block, or the tail that a
// shrinking realloc splits off.
[[maybe_unused]] void look_at_bytes(const void* p, std::size_t n) {
    if (!p || !watching.load(std::memory_order_relaxed) || inside) return;
    if (!holds_a_run(p, n)) return;
    ++blocks_with_text;
    inside = true;
    void* frames[40];
    const int depth = backtrace(frames, 40);
    if (freed_by_text_layout(frames, depth)) ++text_layout_blocks;
    if (print_stacks) {
        static const char line[] = "---- freed block still holding the watched text:\n";
        (void)!write(2, line, sizeof line - 1);
        backtrace_symbols_fd(frames, depth, 2);
    }
    inside = false;
}

[[maybe_unused]] void look_at(void* p) {
    if (p) look_at_bytes(p, malloc_usable_size(p));
}

}  // namespace

#ifndef QV_OWN_ALLOCATOR
// glibc's own entry points: the ones below stand in for them everywhere in
// the process (the toolkit's libraries included) and pass on to them.
extern "C" {
void __libc_free(void*);
void* __libc_malloc(std::size_t);
void* __libc_realloc(void*, std::size_t);

// Every block goes back zeroed, watched or not: a block handed out again
// holds nothing of its earlier owner past what the new one writes, so a
// watch never counts a text given back before it started (or counted
// already) when the block comes back to it a second time.
void free(void* p) noexcept {
    if (!p) return;
    look_at(p);
    std::memset(p, 0, malloc_usable_size(p));
    __libc_free(p);
}

// A realloc that moves the block frees the old one: the move is made here,
// so that the old block is looked at (and zeroed) first.
void* realloc(void* p, std::size_t n) noexcept {
    if (!p || inside) return __libc_realloc(p, n);
    if (n == 0) {
        free(p);
        return nullptr;
    }
    const std::size_t old = malloc_usable_size(p);
    if (n <= old) {
        // Shrunk in place, the block gives its tail back as a free block.
        char* tail = static_cast<char*>(p) + n;
        look_at_bytes(tail, old - n);
        std::memset(tail, 0, old - n);
        return __libc_realloc(p, n);
    }
    void* q = __libc_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, old);
    free(p);
    return q;
}
}
#endif

namespace qvtest {

FreedText::FreedText(const wxString& secret) {
    watching = false;
    {
        // These copies are given back (zeroed) before the watch starts.
        const wxString text = secret.Left(max_chars);
        const wxScopedCharBuffer u8 = text.utf8_str();
        const std::wstring u32 = text.ToStdWstring();  // wchar_t is UTF-32 here
        const auto fill = [](form& f, const void* p, std::size_t n) {
            f.size = std::min(n, form_bytes);
            std::memcpy(f.bytes, p, f.size);
        };
        fill(forms[0], u8.data(), u8.length());
        // UTF-16 in the machine's order, as GLib and the accessibility
        // bridge hold text.
        form& u16 = forms[1];
        u16.size = 0;
        for (const wchar_t c : u32) {
            std::uint16_t units[2] = {static_cast<std::uint16_t>(c), 0};
            std::size_t k = 1;
            if (c > 0xFFFF) {
                units[0] = static_cast<std::uint16_t>(0xD800 + ((c - 0x10000) >> 10));
                units[1] = static_cast<std::uint16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
                k = 2;
            }
            std::memcpy(u16.bytes + u16.size, units, k * 2);
            u16.size += k * 2;
        }
        fill(forms[2], u32.data(), u32.size() * sizeof(wchar_t));
    }
    build_patterns();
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
