// The bodies of free and realloc for a watch that stands in for glibc's:
// every block, and every tail a shrinking realloc splits off, is shown to
// `look` before it goes back, and goes back zeroed, so that a block handed
// out again brings no bytes of an earlier owner back to be counted a second
// time. A growing realloc makes the move itself, so that the old block is
// looked at first.
#pragma once
#include <dlfcn.h>
#include <malloc.h>

#include <cstddef>
#include <cstring>

extern "C" {
void __libc_free(void*);
void* __libc_malloc(std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace qvtest {

template <class Look>
void zeroing_free(void* p, Look look) {
    if (!p) return;
    const std::size_t n = malloc_usable_size(p);
    look(p, n);
    std::memset(p, 0, n);
    __libc_free(p);
}

// `plain`: pass straight on (the watch's own allocations).
template <class Look>
void* zeroing_realloc(void* p, std::size_t n, bool plain, Look look) {
    if (!p || plain) return __libc_realloc(p, n);
    if (n == 0) {
        zeroing_free(p, look);
        return nullptr;
    }
    const std::size_t old = malloc_usable_size(p);
    if (n <= old) {
        // Shrunk in place, the block gives its tail back as a free block.
        char* tail = static_cast<char*>(p) + n;
        look(tail, old - n);
        std::memset(tail, 0, old - n);
        return __libc_realloc(p, n);
    }
    void* q = __libc_malloc(n);
    if (!q) return nullptr;
    std::memcpy(q, p, old);
    zeroing_free(p, look);
    return q;
}

// Who gave a counted block back, from the stack of its release:
// "text-layout" (a multi-line field laying a line out: a frame of GTK's
// gtk_text_layout_* functions), "accessibility" (the accessibility bridge)
// or "other".
inline const char* where_freed(void* const* frames, int depth) {
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (!dladdr(frames[i], &info)) continue;
        if (info.dli_sname && std::strncmp(info.dli_sname, "gtk_text_layout_", 16) == 0) return "text-layout";
        if (info.dli_fname && (std::strstr(info.dli_fname, "libatk-bridge") || std::strstr(info.dli_fname, "libatspi")))
            return "accessibility";
    }
    return "other";
}

}  // namespace qvtest
