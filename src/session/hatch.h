// The first run: a new salt, then the login passphrase chosen, the key
// stores moved from the start-up key to the passphrase key, the check file
// written, and optionally a first key pair.
#pragma once
#include <functional>

#include <wx/string.h>

namespace qv {

// The answers the first run needs mid-way. Each returns 0 for "no" or
// "cancel"; holder_name fills in the name.
struct hatch_answers {
    std::function<int()> make_key_pair;
    std::function<int(wxString& name)> holder_name;
    std::function<int()> overwrite_with_blank;
};
// The answers asked of the user through ask_yes_no and ask_input.
hatch_answers asked_hatch_answers();

// Draws a new 32-byte salt into passphrase_salt, writes "/salt.txt" with it
// and the current stretch factor, and adds it to "/old_salts.txt". Gives the
// salt text. False (reported) when the salt file could not be written: the
// first run then cannot complete.
bool begin_hatching(wxString& salt_text);

enum class [[nodiscard]] hatch_outcome {
    refused = 0,     // end without a passphrase (the program ends)
    hatched = 1,     // the passphrase is in force and the session armed
    try_again = 2,   // stay open for another try
};

// Takes the passphrase typed twice (the caller wipes its copies).
hatch_outcome hatch_and_imprint(const wxString& passphrase, const wxString& again,
                                const hatch_answers& answers);

// The label of the first run's journal (see startup_recovery.h).
extern const char* const first_run_journal_label;   // "first run"

// The message for a passphrase the program keeps for itself.
wxString reserved_passphrase_message();

}  // namespace qv
