// Looks into every block the test program gives back while a watch is on,
// whichever way it goes (free, realloc, operator delete, and GLib's g_free
// and slices, which end in free when G_SLICE=always-malloc), and counts those
// that still hold a given text, as the toolkit's strings store it (wide
// characters) or as UTF-8. A dialog that leaves a copy of a typed secret
// unwiped shows here as a counted block.
// (Not under AddressSanitizer or ThreadSanitizer, which keep allocators of
// their own.)
//
// With QV_FREED_TEXT_STACKS=1 in the environment, the stack of each counted
// block's release is printed to standard error.
#pragma once
#include <wx/string.h>

namespace qvtest {

class FreedText {
public:
    // Starts watching for `secret` (at most 120 characters).
    explicit FreedText(const wxString& secret);
    ~FreedText();
    FreedText(const FreedText&) = delete;
    FreedText& operator=(const FreedText&) = delete;

    // Ends the watch; the number of freed blocks that held the text.
    int stop();
    // How many of them a multi-line field's text layout gave back: GTK lays
    // each line out in a copy of its own and frees it unwiped, a copy no
    // code of ours can reach.
    int in_text_layout() const;
    // False where the blocks cannot be looked at (the sanitizer builds).
    static bool available();
};

}  // namespace qvtest
