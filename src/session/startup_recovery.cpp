#include "startup_recovery.h"

#include <string>

#include "files.h"
#include "hatch.h"
#include "journal.h"
#include "key_files.h"
#include "messages.h"
#include "passphrase_change.h"
#include "path_text.h"

namespace qv {

namespace {

void tell(const journal_recovery& r) {
    using outcome = journal_recovery::outcome;
    if (r.result == outcome::none) return;
    if (r.result == outcome::failed && r.look_error != 0) {
        show_news(with_cause(tr("The secrets folder could not be looked at for an interrupted change.\n"
                                "Nothing was changed; the program looks again at its next start."),
                             r.look_error));
        return;
    }
    if (r.result == outcome::failed) {
        show_news(tr("An interrupted change of the secret files could not be finished or undone.\n"
                     "Nothing was changed; the program tries again at its next start."));
        return;
    }
    const bool forward = r.result == outcome::rolled_forward;
    if (r.label == change_journal_label)
        show_news(forward ? tr("An interrupted passphrase change was completed:\nthe NEW passphrase is now valid.")
                          : tr("An interrupted passphrase change was undone:\nthe OLD passphrase is still valid."));
    else if (r.label == first_run_journal_label)
        show_news(forward ? tr("An interrupted first run was completed:\nthe passphrase chosen there is now valid.")
                          : tr("An interrupted first run was undone."));
    else
        show_timed_message(forward ? tr("An interrupted change of the key files was completed.")
                                   : tr("An interrupted change of the key files was undone."),
                           3);
}

}  // namespace

startup_recovery_report recover_secrets_folder(const wxString& folder) {
    startup_recovery_report report;
    const std::string dir = qv::path_bytes(folder);
    const journal_recovery j = recover_journal(dir);
    report.journal_label = wxString::FromUTF8(j.label.c_str());
    switch (j.result) {
        case journal_recovery::outcome::none: break;
        case journal_recovery::outcome::rolled_forward: report.journal = startup_recovery_report::change::completed; break;
        case journal_recovery::outcome::rolled_back: report.journal = startup_recovery_report::change::undone; break;
        case journal_recovery::outcome::failed: report.journal = startup_recovery_report::change::failed; break;
    }
    tell(j);
    // Leftovers only once no change is pending: the staged files of a
    // change that could not be settled are still needed.
    if (j.result != journal_recovery::outcome::failed) {
        report.leftovers_removed += remove_journal_leftovers(dir);
        const key_file_leftovers k = remove_key_file_leftovers(folder);
        report.leftovers_removed += k.removed + k.plain_removed;
        report.plain_kept = k.plain_kept;
        // A look that failed left what it looked at for the next start.
        if (k.error != 0)
            show_news(with_cause(tr("Some secret files could not be looked at; what they are is settled at the "
                                    "next start."),
                                 k.error));
        report.leftovers_removed += remove_atomic_file_temporaries(dir);
        const std::string old_pool = dir + "/randpool.rnpl_new";
        if (regular_file_exists(old_pool) && remove_file(old_pool)) ++report.leftovers_removed;
    }
    // A kill can leave a temporary beside one of the user's files (a
    // deciphered output's, holding the plaintext): its record names it.
    // Independent of the key files' change, so done in any case.
    report.leftovers_removed += remove_recorded_outputs(dir);
    report.leftovers_removed += remove_stale_private_temp_folders();
    return report;
}

}  // namespace qv
