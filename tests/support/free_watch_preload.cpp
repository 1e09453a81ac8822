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
//                         (the accessibility bridge) or "other".
//
// The watch takes itself out of the environment when it starts, so that the
// programs this one runs (gpg) are not watched. Built in tests only; used by
// hand (docs/MAP.md, "Secrets in fields").
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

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

void look_at_bytes(const void* p, std::size_t n) {
    if (!active || inside || !p) return;
    const int text = runs.find_in(p, n);
    if (text < 0) return;
    inside = true;
    void* frames[48];
    const int depth = backtrace(frames, 48);
    char line[96];
    const int len = std::snprintf(line, sizeof line, "block %zu text %d %s\n", n, text, qvtest::where_freed(frames, depth));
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
void* realloc(void* p, std::size_t n) noexcept { return qvtest::zeroing_realloc(p, n, inside, look_at_bytes); }
}
