#include "passphrase_change.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "files.h"
#include "hatch.h"
#include "journal.h"
#include "messages.h"
#include "passphrase_files.h"
#include "path_text.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "secure_buffer.h"
#include "session_state.h"
#include "store_recoding.h"

namespace qv {

namespace {

// The random pool written under `key` to `path`. The pool locks its file
// under the storage key it was built with, so the key is lent to it for the
// one write; nothing else runs meanwhile.
bool save_pool_under(longnumber& key, const std::string& path) {
    storage_key.swap(key);
    random_pool.save_pool(qv::path_text(path));
    storage_key.swap(key);
    return file_exists(path);
}

// The complete `bytes` staged as the replacement of `target`. False gives
// in `error` the errno of the call that failed, taken before the cleanup.
bool stage_bytes(file_journal& journal, const std::string& target, const std::string& bytes, int& error) {
    const std::string staged = file_journal::staged_path(target);
    errno = 0;
    if (replace_file_atomically(staged, bytes, 0600) && journal.stage(target)) return true;
    error = errno;
    (void)remove_file(staged);
    return false;
}

}  // namespace

const char* const change_journal_label = "passphrase change";

int ask_empty_passphrase() {
    return ask_yes_no(tr("Do you really want an empty password??\nThis would be very unusual!"));
}

wxString draw_new_salt_text() {
    longnumber salt;
    salt.makerand(32);
    wxString text;
    salt.to_hex(text);
    return text;
}

change_outcome change_passphrase(const wxString& old_passphrase, const wxString& new_passphrase,
                                 const wxString& again, const longnumber& new_salt, int32_t new_factor,
                                 const std::function<int()>& confirm_empty) {
    if (new_passphrase.empty()) {
        if (confirm_empty() == 0) {
            show_timed_message(tr("Aborting ..try again"), 2);
            return change_outcome::try_again;
        }
        show_news(tr("Well then, so be it.....\ndon't complain to me later!"));
    }
    if (new_passphrase != again) {
        show_news(tr("two new passphrase entries dont match"));
        return change_outcome::try_again;
    }
    if (is_reserved_passphrase(new_passphrase)) {
        show_news(reserved_passphrase_message());
        return change_outcome::try_again;
    }
    if (new_factor < min_stretchfactor || new_factor > max_stretchfactor) {
        show_news(tr("The stretch factor must lie between 1 and 400."));
        return change_outcome::try_again;
    }

    // The old passphrase is proven against the check file, under the salt
    // and stretch factor in force.
    const wxString check_path = session_file(secrets_directory, check_file_name);
    longnumber old_key;
    old_key.lock_in_memory();
    if (!derive_passphrase_key(old_key, old_passphrase, passphrase_salt, stretchfactor))
        return change_outcome::try_again;
    longnumber old_check;
    old_check.lock_in_memory();
    old_check.copy_all(old_key);
    turn_into_check_value(old_check);
    longnumber stored;
    errno = 0;
    // A check file that could not be read proves nothing of the passphrase.
    if (!stored.load_lonufil(check_path) && errno != 0 && errno != ENOENT) {
        show_news(with_cause(tr("The check file could not be read:\n") + check_path + tr("\n changing rejected"),
                             errno));
        return change_outcome::try_again;
    }
    stored.setsize(1);
    stored.grow(4);
    if (!check_values_equal(old_check, stored)) {
        show_news(tr("current Password was incorrect!\n changing rejected"));
        return change_outcome::try_again;
    }

    longnumber new_key;
    new_key.lock_in_memory();
    if (!derive_passphrase_key(new_key, new_passphrase, new_salt, new_factor)) return change_outcome::try_again;
    longnumber new_check;
    new_check.lock_in_memory();
    new_check.copy_all(new_key);
    turn_into_check_value(new_check);

    longnumber salt_copy;
    salt_copy.copy_from(new_salt, 0);
    wxString salt_text;
    salt_copy.to_hex(salt_text);
    const bool salt_changes = longnumber::compare(new_salt, passphrase_salt) != 0 || new_factor != stretchfactor;

    // Everything the new key needs is staged beside the old files first, and
    // one journaled switch-over puts all of it in place: at every instant
    // either the old passphrase opens every file or the new one does.
    file_journal journal(qv::path_bytes(secrets_directory), change_journal_label);
    const std::string salt_path = qv::path_bytes(session_file(secrets_directory, salt_file_name));
    int error = 0;
    if (salt_changes && !stage_bytes(journal, salt_path, salt_file_text(salt_text, new_factor), error)) {
        show_news(with_cause(tr("The salt file could not be written:\n") + qv::path_text(salt_path), error));
        return change_outcome::try_again;
    }
    if (!stage_bytes(journal, qv::path_bytes(check_path), check_file_bytes(new_check), error)) {
        show_news(with_cause(tr("lonufil write error\n for: ") + check_path, error));
        return change_outcome::try_again;
    }
    if (salt_changes) {
        // The salt history gains its record with the same switch-over.
        const std::string history = qv::path_bytes(session_file(secrets_directory, old_salts_file_name));
        std::string earlier;
        // A history that is there but cannot be read would be replaced by
        // its last record alone: the change waits until it can be read.
        if (!read_small_file(history, earlier, error) && error != ENOENT) {
            show_news(with_cause(tr("The salt history could not be read:\n") +
                                     session_file(secrets_directory, old_salts_file_name) + tr("\n changing rejected"),
                                 error));
            return change_outcome::try_again;
        }
        if (!stage_bytes(journal, history, earlier + old_salt_record(salt_text), error))
            show_news(with_cause(tr("The salt history could not be written:\n") +
                                     session_file(secrets_directory, old_salts_file_name),
                                 error));
    }
    const std::string pool_path = qv::path_bytes(random_pool.pool_file_path());
    const std::string pool_staged = file_journal::staged_path(pool_path);
    if (!random_pool.needs_priming() && save_pool_under(new_key, pool_staged)) {
        errno = 0;
        if (!journal.stage(pool_path)) {
            // The pool keeps its file under the old key, as after a failed
            // save; the cause is told as the save tells its own.
            const int staging = errno;
            (void)remove_file(pool_staged);
            show_news(with_cause(tr("lonufil write error\n for: ") + qv::path_text(pool_path), staging));
        }
    }

    bool ignore_list = false;
    errno = 0;
    if (!stage_stores_recoding(secrets_directory, new_key, old_key, journal, ignore_list)) {
        const int cause = errno;
        journal.abandon();
        show_news(with_cause(tr("error in recoding! \n +reject to change pw and coding"), cause));
        return change_outcome::refused;
    }
    // The commit's own cause, taken at its failed call: its cleanups (and a
    // folder fsync the file system refuses) cannot stand in for it.
    switch (journal.commit()) {
        case journal_result::committed: break;
        case journal_result::rolled_back:
            show_news(with_cause(tr("error in recoding! \n +reject to change pw and coding"), journal.error()));
            return change_outcome::refused;
        case journal_result::pending:
            show_news(with_cause(tr("The passphrase change could not be completed now.\nThe next start completes or "
                                    "undoes it and tells which passphrase is then valid."),
                                 journal.error()));
            return change_outcome::refused;
    }
    if (ignore_list) forget_unverified_domains();

    if (salt_changes) {
        passphrase_salt.copy_from(new_salt, 0);
        stretchfactor = new_factor;
    }
    storage_key.lock_in_memory();
    storage_key.copy_from(new_key, 0);
    return change_outcome::changed;
}

}  // namespace qv
