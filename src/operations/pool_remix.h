// Stirring text the user typed into the random pool (the pool remix dialog).
#pragma once
#include <wx/string.h>

class longnumber;
class randpool;

enum class [[nodiscard]] remix_outcome : int {
    remixed = 0,            // the text is mixed into the pool
    remixed_unprimed = 1,   // the pool could not be primed first; the text is mixed in all the same
};

// A pool that was never primed is primed first, so that the text is mixed
// into a real state; then the text is mixed into the pool (seed_remix), and
// `typed` is wiped: the typed entropy is kept nowhere.
remix_outcome remix_pool_with_text(randpool& pool, longnumber& scratch, wxString& typed);
