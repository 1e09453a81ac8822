// Looks into every block the test program gives back while a watch is on,
// whichever way it goes (free, realloc, operator delete, and GLib's g_free
// and slices, which end in free when G_SLICE=always-malloc), and counts those
// that still hold any 16 characters in a row of a given text, in UTF-8,
// UTF-16 or UTF-32 (the toolkit's wide characters), from any byte on: a whole
// copy, the beginning of one that a growing buffer left behind, or any run.
// (At least 16 bytes in every form; 16 bytes of UTF-32 are only four
// characters, which unrelated texts share by chance.) A text shorter than
// that counts only whole. A dialog that leaves a copy of a typed secret unwiped shows
// here as a counted block.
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
    // Starts watching for `secret` (its first 320 characters).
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
