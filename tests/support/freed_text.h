// Looks into every block the test program gives back through operator delete
// while a watch is on, and counts those that still hold a given text, as the
// toolkit's strings store it (wide characters) or as UTF-8. A dialog that
// leaves a copy of a typed secret unwiped shows here as a counted block.
// (Not under AddressSanitizer, which keeps its own allocator.)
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
    // False where the blocks cannot be looked at (the sanitizer builds).
    static bool available();
};

}  // namespace qvtest
