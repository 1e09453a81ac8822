// A free watch for the whole program, loaded into it with LD_PRELOAD: every
// block the process gives back (free, and realloc moving or shrinking a
// block; with G_SLICE=always-malloc GLib's slices as well) is searched for
// any 16 characters in a row of the texts given, in UTF-8, UTF-16 and UTF-32
// (tests/support/text_runs.h), before it goes back zeroed.
//
//   QV_FREE_WATCH_TEXTS   the texts, one a line, in UTF-8 (at most eight)
//   QV_FREE_WATCH_REPORT  the file each counted block is written to: a line
//                         "block <bytes> text <index> <where>" and the stack
//                         that freed it; <where> is "text-layout" (a
//                         multi-line field laying a line out), "accessibility"
//                         (the accessibility bridge), "pango-layout" (a text
//                         laid out for the screen by Pango, such as a
//                         single-line field's shown text), "gdk-event" (a
//                         block GDK frees itself, as it drops an event) or
//                         "other".
//
// The watch takes itself out of the environment when it starts, so that the
// programs this one runs (gpg) are not watched. Built in tests only; used by
// hand (docs/MAP.md, "Secrets in fields").
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "text_runs.h"
#include "zeroing_free.h"

namespace {

qvtest::TextRuns runs;
bool active = false;
int report = -1;
// The stack printer may allocate and free on its own: not looked at again.
__attribute__((tls_model("initial-exec"))) thread_local bool inside = false;

// The text last handed to a PangoLayout, until that block is freed (on any
// thread). A single-line field lays its shown text out from a copy (its
// display text) that it gives to the layout and frees right after, in
// functions of its own whose names no stack shows: the copy is known by its
// address.
std::atomic<const void*> laid_out_text{nullptr};

// The other places come from the stack (qvtest::where_freed). A block that
// Pango freed (a layout's own copy of its text), or the text a layout was
// made from, is a copy made to show the text on the screen.
const char* freed_where(bool laid_out, void* const* frames, int depth) {
    const char* where = qvtest::where_freed(frames, depth);
    if (std::strcmp(where, "other") != 0) return where;
    if (laid_out) return "pango-layout";
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (dladdr(frames[i], &info) && info.dli_fname && std::strstr(info.dli_fname, "libpango-"))
            return "pango-layout";
    }
    // Given back by GDK itself (past this watch and GLib's g_free): a block
    // it frees as it drops an event, which has held 16 characters of a text
    // typed into a field that shows it.
    for (int i = 0; i < depth; ++i) {
        Dl_info info;
        if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
        if (std::strstr(info.dli_fname, "libqv_free_watch") || std::strstr(info.dli_fname, "libglib-")) continue;
        if (std::strstr(info.dli_fname, "libgdk-3")) return "gdk-event";
        break;
    }
    return where;
}

void look_at_bytes(const void* p, std::size_t n) {
    // Forgotten as that block goes, counted or not: a block handed out
    // again at the same address is another text.
    const void* expected = p;
    const bool laid_out = p != nullptr && laid_out_text.compare_exchange_strong(expected, nullptr);
    if (!active || inside || !p) return;
    const int text = runs.find_in(p, n);
    if (text < 0) return;
    inside = true;
    void* frames[48];
    const int depth = backtrace(frames, 48);
    char line[96];
    const int len = std::snprintf(line, sizeof line, "block %zu text %d %s\n", n, text, freed_where(laid_out, frames, depth));
    (void)!write(report, line, static_cast<std::size_t>(len));
    backtrace_symbols_fd(frames, depth, report);
    inside = false;
}

__attribute__((constructor)) void start() {
    unsetenv("LD_PRELOAD");
    const char* texts = std::getenv("QV_FREE_WATCH_TEXTS");
    const char* path = std::getenv("QV_FREE_WATCH_REPORT");
    if (!texts || !path) return;
    runs.clear();
    for (const char* line = texts; *line;) {
        const char* end = std::strchr(line, '\n');
        const std::size_t n = end ? static_cast<std::size_t>(end - line) : std::strlen(line);
        if (n > 0) (void)runs.add_utf8(line, n);
        line += n + (end ? 1 : 0);
    }
    report = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (report < 0) return;
    // The first backtrace loads the unwinder, which allocates.
    void* frame[2];
    (void)backtrace(frame, 2);
    active = true;
}

}  // namespace

extern "C" {
void free(void* p) noexcept { qvtest::zeroing_free(p, look_at_bytes); }
// Passed on to Pango's own; notes the text's address first.
void pango_layout_set_text(void* layout, const char* text, int length) {
    using set_text = void (*)(void*, const char*, int);
    static const set_text pango_own = reinterpret_cast<set_text>(dlsym(RTLD_NEXT, "pango_layout_set_text"));
    laid_out_text = text;
    pango_own(layout, text, length);
}
void* realloc(void* p, std::size_t n) noexcept { return qvtest::zeroing_realloc(p, n, inside, look_at_bytes); }
}
