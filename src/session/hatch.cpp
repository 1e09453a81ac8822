#include "hatch.h"

#include <cerrno>
#include <memory>
#include <string>

#include <sys/stat.h>

#include "curve.h"
#include "ecc_state.h"
#include "files.h"
#include "journal.h"
#include "jacobian.h"
#include "key_file_stage.h"
#include "key_files.h"
#include "key_stores.h"
#include "keys.h"
#include "messages.h"
#include "passphrase_files.h"
#include "path_text.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_state.h"
#include "store_recoding.h"
#include "text_utils.h"

namespace qv {

namespace {

// Whether "/salt.txt" holds the salt and stretch factor this run stretches
// with: a first run whose salt file was not written would lock the user out.
// `error` gets the errno of a read that failed (0 when the file was read).
bool salt_file_holds_current_salt(int& error) {
    const salt_file_contents file = read_salt_file(session_file(secrets_directory, salt_file_name));
    error = file.error;
    if (!file.salt_read || !file.factor_read || file.factor != stretchfactor) return false;
    wxString ours;
    passphrase_salt.to_hex(ours);
    return ours == file.salt_text;
}

// The first key pair on the built-in 768-bit domain, appended to the four key
// files under the new storage key.
void make_first_key_pair(const hatch_answers& answers) {
    if (answers.make_key_pair() == 0) return;
    wxString name;
    if (answers.holder_name(name) == 0) return;
    if (name.empty()) name = tr("John Doe");
    wxString id;
    suggest_key_id(name, id);
    name.Replace(" ", "_");
    id.Replace(" ", "_");

    ell_domain domain;
    domain.set_brennick_768_1();
    longnumber d;
    d.lock_in_memory();
    random_pool.rand_lonu(d, domain.q.current_len() + 3);
    d.mix(2, 0);
    d.reduce_if_ge(domain.q);
    ell_point A;
    A.assign(domain.G);
    ell_multiply(A, d, domain, 1);
    wxString x_hex, y_hex;
    A.x.to_hex(x_hex);
    A.y.to_hex(y_hex);
    id += "-" + x_hex.Left(4) + "-" + y_hex.Left(4);

    ell_privkey priv;
    priv.set(d, domain.name, id, name);
    priv.A.assign(A);
    d.clear();
    const ell_pubkey pub(A, domain.name, id, name);

    const wxString not_stored = tr("The first key pair could not be stored.\nThe passphrase is in force all the same.");
    errno = 0;
    const int used = check_key_name_in(secrets_directory, storage_key, id, false);
    // Names that could not be read for the system's cause are not names in
    // use: the pair is not stored, and the cause is told.
    if (used == -1 && errno != 0) {
        show_news(with_cause(not_stored, errno));
        return;
    }
    if (used == -1 || (used & 1)) {
        show_timed_message(tr("ID in use already for private key\nYou should try another Key ID!"), 20);
        return;
    }
    if (used & 2) {
        show_timed_message(tr("ID in use already for public key\nYou should try another Key ID!"), 20);
        return;
    }
    errno = 0;
    if (append_key_pair(secrets_directory, storage_key, priv, pub) != store_result::ok) {
        show_news(with_cause(not_stored, errno));
        return;
    }
    show_timed_message(tr("Private key securely stored\n in internal storage"), 3);
    show_timed_message(tr("public key also file saved to \nprotected internal storage!"), 2);
}

// The key files could not be moved to the new key: missing pairs may be
// replaced by blank ones, but a store whose partner is missing is kept.
hatch_outcome offer_blank_stores(const hatch_answers& answers) {
    if (answers.overwrite_with_blank() == 0) {
        show_news(tr("error recoding file structure\n no changes and exiting"));
        return hatch_outcome::refused;
    }
    for (const key_pair_files& pair : {private_pair(secrets_directory), public_pair(secrets_directory)}) {
        // A look that failed tells nothing of the files: none is blanked.
        if (pair.error != 0) {
            show_news(with_cause(tr("The key files could not be looked at or kept; nothing was blanked."), pair.error));
            return hatch_outcome::refused;
        }
        if (pair.first_there == pair.second_there) continue;
        show_news(tr("A key file is missing while its partner is there:\n") +
                  (pair.first_there ? pair.second : pair.first) +
                  tr("\nNothing was blanked. Restore the missing file from a backup."));
        return hatch_outcome::refused;
    }
    blank_key_stores(secrets_directory, storage_key);
    return hatch_outcome::refused;
}

}  // namespace

const char* const first_run_journal_label = "first run";

wxString reserved_passphrase_message() {
    return tr("This word is reserved by the program\nand cannot be a passphrase.\nPlease choose another one.");
}

hatch_answers asked_hatch_answers() {
    hatch_answers a;
    a.make_key_pair = [] { return ask_yes_no(tr("Should a new private/public keypair be generated ?")); };
    a.holder_name = [](wxString& name) {
        return ask_input(tr("Please give the name, by which your comm-partners will refer to you."), name);
    };
    a.overwrite_with_blank = [] {
        return ask_yes_no(tr("Secret files seem damaged or missing\n overwrite with blank(OK) or Cancel?"));
    };
    return a;
}

bool begin_hatching(wxString& salt_text) {
    // The folder that will hold the passphrase's files is the user's alone.
    ::chmod(qv::path_bytes(secrets_directory).c_str(), 0700);
    passphrase_salt.makerand(32);
    salt_text.clear();
    passphrase_salt.to_hex(salt_text);
    errno = 0;
    if (!write_salt_file(secrets_directory, salt_text, stretchfactor)) {
        const int cause = errno;
        show_news(with_cause(tr("The salt file could not be written:\n") + session_file(secrets_directory, salt_file_name),
                             cause));
        return false;
    }
    errno = 0;
    if (!append_old_salt(secrets_directory, salt_text)) {
        const int cause = errno;
        show_news(with_cause(tr("The salt history could not be written:\n") +
                                 session_file(secrets_directory, old_salts_file_name),
                             cause));
    }
    return true;
}

hatch_outcome hatch_and_imprint(const wxString& passphrase, const wxString& again, const hatch_answers& answers) {
    if (passphrase != again) {
        show_news(tr("two passphrase entries dont match"));
        return hatch_outcome::try_again;
    }
    if (passphrase.empty()) {
        show_news(tr("empty passphrase\nerror recoding file structure\n no changes and exiting."));
        return hatch_outcome::refused;
    }
    // The reserved word is not stretched: the stores would stay under a key
    // anybody can compute.
    if (is_reserved_passphrase(passphrase)) {
        show_news(reserved_passphrase_message());
        return hatch_outcome::try_again;
    }
    int reading = 0;
    if (!salt_file_holds_current_salt(reading)) {
        // A read that failed says nothing of what the file holds.
        show_news(reading != 0 ? with_cause(tr("The salt file could not be read:\n") +
                                                session_file(secrets_directory, salt_file_name) +
                                                tr("\nno changes and exiting"),
                                            reading)
                               : tr("The salt file does not hold the salt of this first run:\n") +
                                     session_file(secrets_directory, salt_file_name) + tr("\nno changes and exiting"));
        return hatch_outcome::refused;
    }

    longnumber key;
    key.lock_in_memory();
    if (!derive_passphrase_key(key, passphrase, passphrase_salt, stretchfactor)) return hatch_outcome::try_again;

    // The check file and the stores under the new key are staged first and
    // put in place by one journaled switch-over: the stores never sit under
    // a key that no check file vouches for, also when the process dies.
    longnumber check;
    check.lock_in_memory();
    check.copy_all(key);
    turn_into_check_value(check);
    const std::string check_path = qv::path_bytes(session_file(secrets_directory, check_file_name));
    file_journal journal(qv::path_bytes(secrets_directory), first_run_journal_label);
    errno = 0;
    if (!replace_file_atomically(file_journal::staged_path(check_path), check_file_bytes(check), 0600) ||
        !journal.stage(check_path)) {
        const int cause = errno;
        (void)remove_file(file_journal::staged_path(check_path));
        show_news(
            with_cause(tr("lonufil write error\n for: ") + session_file(secrets_directory, check_file_name), cause));
        return hatch_outcome::refused;
    }

    longnumber old_key;
    old_key.lock_in_memory();
    old_key.copy_all(storage_key);
    bool ignore_list = false;
    errno = 0;
    if (!stage_stores_recoding(secrets_directory, key, old_key, journal, ignore_list)) {
        const int cause = errno;
        journal.abandon();
        // Files that could not be moved for the system's cause are neither
        // damaged nor missing: nothing is offered to blank them.
        if (cause != 0) {
            show_news(with_cause(tr("error recoding file structure\n no changes and exiting"), cause));
            return hatch_outcome::refused;
        }
        return offer_blank_stores(answers);
    }
    errno = 0;
    if (journal.commit() != journal_result::committed) {
        show_news(with_cause(tr("lonufil write error\n for: ") + session_file(secrets_directory, check_file_name),
                             key_file_stage::commit_cause()));
        return hatch_outcome::refused;
    }
    if (ignore_list) forget_unverified_domains();
    storage_key.lock_in_memory();
    storage_key.copy_from(key, 0);
    key.clear();
    old_key.clear();

    make_first_key_pair(answers);

    armed = 1;
    last_activity = session_time_now();
    return hatch_outcome::hatched;
}

}  // namespace qv
