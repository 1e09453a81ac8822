// Changing the login passphrase, and with it if wished the salt and the
// stretch factor: all or nothing. The key stores, the random pool file, the
// salt file, the salt history and the check file are made under the new key
// beside the old ones and put in place by one journaled switch-over
// (journal.h) once every one of them is ready; any failure leaves the old
// passphrase opening everything, and a process killed half-way is finished
// or undone by the next start (startup_recovery.h).
#pragma once
#include <cstdint>
#include <functional>

#include <wx/string.h>

#include "longnumber.h"

namespace qv {

enum class [[nodiscard]] change_outcome {
    refused = 0,     // the recoding was refused: end with 0, nothing changed
    changed = 1,     // the new passphrase is in force
    try_again = 2,   // a wrong entry: stay open, nothing changed
};

// `confirm_empty` answers whether an empty new passphrase is really meant
// (0: no). The caller wipes its copies of the three passphrases.
change_outcome change_passphrase(const wxString& old_passphrase, const wxString& new_passphrase,
                                 const wxString& again, const longnumber& new_salt, int32_t new_factor,
                                 const std::function<int()>& confirm_empty);

// The label of the change's journal, by which the start-up recovery tells
// the user which passphrase is valid.
extern const char* const change_journal_label;   // "passphrase change"

// The question asked of the user for an empty new passphrase.
int ask_empty_passphrase();

// A new 32-byte salt for the dialog to offer, as its text.
wxString draw_new_salt_text();

}  // namespace qv
