// What the start-up does before the login, so that a process killed at any
// moment loses nothing and leaves no plain key text behind:
//
//   1. a journaled change found in the secrets folder (journal.h) is
//      finished when every staged file is complete, else undone; for a
//      passphrase change the user is told which passphrase is now valid;
//   2. the program's own leftovers in the secrets folder are removed: the
//      staged files and second names of a change ("*.recode",
//      "*.recode_prev"), AtomicFile temporaries (".salt.txt.tmp…",
//      ".paphr_hash.flea.tmp…", ...), the pool file of an older passphrase
//      change ("randpool.rnpl_new"), and the key files' leftovers
//      (key_files.h: the work folder, the unlock and lock temporaries, a
//      plain key file beside its locked form);
//   3. the temporaries that a killed process left beside the user's files
//      (output_records.h: each was recorded in the secrets folder before it was
//      made) are removed, and only those: never a finished output;
//   4. the private temporary folders of earlier processes that no longer
//      run are removed.
// The start-up then installs the secrets folder as the record folder of
// this run (qv::set_output_record_folder).
// A plain key file without a locked form is its keys' only form: it stays,
// and the login locks it under the passphrase key (relock_left_plain_key_files).
// No file of another name is touched.
#pragma once
#include <wx/string.h>

namespace qv {

struct startup_recovery_report {
    enum class change { none, completed, undone, failed } journal = change::none;
    wxString journal_label;     // what the change was ("passphrase change", "first run", ...)
    int leftovers_removed = 0;  // files and folders removed or put back
    int plain_kept = 0;         // plain key files without a locked form, locked after the login
};

// Runs the recovery over `folder` (the secrets folder) and tells the user
// what it did where that matters to them.
startup_recovery_report recover_secrets_folder(const wxString& folder);

}  // namespace qv
