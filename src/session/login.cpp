/*
 * Turns a typed passphrase into an armed session, or refuses it. load_salt has to run first,
 * because try_passphrase stretches with the passphrase_salt and stretchfactor it leaves in the
 * shared session values. An attempt then reloads the check file, derives the key, reduces it to a
 * check value and compares the two; on a match the unreduced key becomes storage_key. Failures
 * come back as outcomes or through close_pending, and the caller has to act on them.
 */
#include "login.h"

#include <cerrno>

#include "files.h"
#include "key_files.h"
#include "messages.h"
#include "passphrase_files.h"
#include "path_text.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_state.h"

namespace qv {

// The steps do not return early, so one bad file can bring several messages. A missing file sets
// close_pending, is then read as holding nothing, and leaves salt_text empty and the stretch
// factor at 1.
void login_check::load_salt(wxString& salt_text) {
    const wxString path = session_file(secrets_directory, salt_file_name);
    int looked = 0;
    if (!is_regular_file(path, looked)) {
        // A look that failed is no missing salt: its cause is told.
        if (looked != 0)
            show_news(with_cause(tr("The salt file could not be read:\n") + path, looked));
        else
            show_news(tr("Fatal Error NO SALT found in Login 8-O\nNo access without correct salt!\nYou don't happen to have a backup copy somewhere?"));
        close_pending = true;
    }
    const salt_file_contents file = read_salt_file(path);
    salt_text.clear();
    if (!file.salt_read) {
        show_timed_message(with_cause(tr("error,\nsalt number could not be read !?"), file.error), 10);
    } else {
        salt_text = file.salt_text;
    }
    if (!passphrase_salt.from_hex(salt_text)) {
        show_news(tr("Fatal Error!\nLoading Salt failed!!\nNo access without correct salt!"));
        close_pending = true;
    }
    // The range is tested on the long before it is narrowed, so a huge number cannot wrap into a
    // valid one. 400 is kept; 0 and 401 bring the warning and become 1.
    if (file.factor_read && file.factor >= min_stretchfactor && file.factor <= max_stretchfactor) {
        stretchfactor = static_cast<int32_t>(file.factor);
    } else {
        show_timed_message(file.factor_read ? tr("warning,\nunreasonable Stretchfactor declared!\nassuming 1")
                                            : tr("warning,\nStretchfactor not specified!\nassuming 1"),
                           3);
        stretchfactor = 1;
    }
}

wxString forgotten_passphrase_help() {
    return tr("In case you forgot your passphrase but have leftover data\nfrom a previous installation causing unwanted passphrase requests\n") +
           tr("you may manually remove or empty the (sub-)directory:\n\n") + secrets_directory +
           tr("\n\n and do a fresh install to be able to reenter\ninto the regular hatching process.");
}

login_outcome login_check::attempt(const wxString& passphrase) {
    if (!load_check_file()) return login_outcome::refused;
    return try_passphrase(passphrase);
}

bool login_check::load_check_file() {
    const wxString path = session_file(secrets_directory, check_file_name);
    int looked = 0;
    if (!is_regular_file(path, looked)) {
        show_news(with_cause(tr("Error in Login 8-O"), looked));
        return false;
    }
    stored_.set_zero();
    // Cleared so that the message below cannot name the cause of some earlier call.
    errno = 0;
    if (!stored_.load_lonufil(path)) {
        show_news(with_cause(tr("Error 2 in Login 8-O"), errno));
        return false;
    }
    return true;
}

namespace {
// One plain file is enough to end the loop, since the relock is given the whole folder. Its result
// is dropped: a relock that fails does not undo the login.
void relock_plain_key_files_if_any() {
    if (!lock_key_files) return;  // the plain files are the stores
    for (const char* name : {private_names_file, private_store_file, public_names_file, public_store_file})
        // (A look that fails is left to the relock, which tells its cause.)
        if (!look_at(qv::path_bytes(secrets_directory + name)).absent()) {
            (void)relock_left_plain_key_files(secrets_directory, storage_key);
            return;
        }
}
}  // namespace

login_outcome login_check::try_passphrase(const wxString& passphrase) {
    longnumber key;
    key.lock_in_memory();
    if (!derive_passphrase_key(key, passphrase, passphrase_salt, stretchfactor)) return login_outcome::try_again;
    longnumber candidate;
    candidate.lock_in_memory();
    // The copy must be taken before the next line, which overwrites key in place with its check
    // value.
    candidate.copy_from(key, 0);
    turn_into_check_value(key);

    if (check_values_equal(key, stored_)) {
        // Adopted only now: a wrong passphrase never replaces the key in memory.
        storage_key.lock_in_memory();
        // The key has to be in place before the relock further down, which is handed storage_key.
        storage_key.copy_from(candidate, 0);
        candidate.clear();
        armed = 1;
        last_activity = session_time_now();
        // A plain key file that the start-up found without a locked form
        // is locked now that the key is known.
        relock_plain_key_files_if_any();
        return login_outcome::logged_in;
    }
    candidate.clear();
    show_timed_message(tr("Wrong Passphrase!"), 3);
    // Only a mismatch counts; a failed stretching has returned earlier. The first wrong passphrase
    // gives try_again, the second adds a hint, and the third shows the help and gives refused.
    ++failed_attempts;
    if (failed_attempts == 2) {
        show_timed_message(tr("If you just updated from prior ver 45\nand had special Characters in passphr,\n you may try to select legacy passphr treatment"), 5);
    } else if (failed_attempts >= 3) {
        show_timed_message(forgotten_passphrase_help(), 90);
        return login_outcome::refused;
    }
    return login_outcome::try_again;
}

}  // namespace qv
