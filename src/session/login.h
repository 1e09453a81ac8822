// The login: the salt file read into the session, then passphrases checked
// against the check file, three tries per login window.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "longnumber.h"

namespace qv {

// What one press of "Login" leads to.
enum class [[nodiscard]] login_outcome {
    refused = 0,     // no or unreadable check file, or the third wrong passphrase: end with 0
    logged_in = 1,   // the storage key holds the passphrase key and the session is armed
    try_again = 2,   // a wrong passphrase (first or second) or a failed stretching: stay open
};

// One login window's worth of state.
class login_check {
public:
    // Reads "/salt.txt" of the secrets folder into passphrase_salt and
    // stretchfactor, telling the user what is wrong with it. Gives the salt
    // text to show; sets close_pending when the login cannot go on.
    void load_salt(wxString& salt_text);

    // Checks one passphrase: load_check_file, then try_passphrase.
    login_outcome attempt(const wxString& passphrase);

    // Reads the check file; false (reported) when it is missing or
    // unreadable, and the login is then refused.
    bool load_check_file();
    // Checks a passphrase against the check file loaded last. Only a
    // passphrase whose check value matches becomes the storage key; a wrong
    // one leaves the storage key untouched.
    login_outcome try_passphrase(const wxString& passphrase);

    int32_t failed_attempts = 0;
    bool close_pending = false;

private:
    longnumber stored_;
};

// The help text after the third wrong passphrase; it names the secrets folder.
wxString forgotten_passphrase_help();

}  // namespace qv
