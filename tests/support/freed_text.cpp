#include "freed_text.h"

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <string>
#include <cstdlib>
#include <cstring>

#include "sanitizer_build.h"

namespace {

// Filled before the watch starts: the search allocates nothing.
std::atomic<bool> watching{false};
std::atomic<int> blocks_with_text{0};
wchar_t wide[121];
std::size_t wide_bytes = 0;
char narrow[4 * 120 + 1];
std::size_t narrow_bytes = 0;

bool holds(const unsigned char* b, std::size_t n, const void* text, std::size_t m) {
    if (m == 0) return false;
    for (std::size_t i = 0; i + m <= n; ++i)
        if (std::memcmp(b + i, text, m) == 0) return true;
    return false;
}

[[maybe_unused]] void look_at(void* p) {
    if (!p || !watching.load()) return;
    const std::size_t n = malloc_usable_size(p);
    const auto* b = static_cast<const unsigned char*>(p);
    if (holds(b, n, wide, wide_bytes) || holds(b, n, narrow, narrow_bytes)) ++blocks_with_text;
}

}  // namespace

#ifndef QV_ADDRESS_SANITIZER
void operator delete(void* p) noexcept {
    look_at(p);
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    look_at(p);
    std::free(p);
}
#endif

namespace qvtest {

FreedText::FreedText(const wxString& secret) {
    {
        // These copies are given back before the watch starts.
        const std::wstring w = secret.ToStdWstring();
        const wxScopedCharBuffer u = secret.utf8_str();
        wide_bytes = std::min(w.size(), std::size(wide) - 1) * sizeof(wchar_t);
        std::memcpy(wide, w.data(), wide_bytes);
        narrow_bytes = std::min(u.length(), sizeof narrow - 1);
        std::memcpy(narrow, u.data(), narrow_bytes);
    }
    blocks_with_text = 0;
    watching = true;
}

FreedText::~FreedText() { (void)stop(); }

int FreedText::stop() {
    watching = false;
    return blocks_with_text.load();
}

bool FreedText::available() {
#ifdef QV_ADDRESS_SANITIZER
    return false;
#else
    return true;
#endif
}

}  // namespace qvtest
