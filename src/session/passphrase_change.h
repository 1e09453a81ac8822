// Changing the login passphrase, and with it if wished the salt and the
// stretch factor: all or nothing. The key stores, the random pool file, the
// salt file and the check file are made under the new key beside the old
// ones and only swapped in once every one of them is ready; any failure
// leaves the old passphrase opening everything.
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

// The question asked of the user for an empty new passphrase.
int ask_empty_passphrase();

// A new 32-byte salt for the dialog to offer, as its text.
wxString draw_new_salt_text();

}  // namespace qv
