// Blank key files for a new secrets folder, and the move of every key file
// (and the domain list's MAC) from one storage key to another.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ecc_state.h"
#include "files.h"
#include "journal.h"
#include "key_file_io.h"
#include "key_file_stage.h"
#include "key_files.h"
#include "key_store_text.h"
#include "key_stores.h"
#include "locks.h"
#include "longnumber.h"
#include "mac_file.h"
#include "messages.h"
#include "path_text.h"
#include "program_values.h"
#include "secure_buffer.h"

using key_file_io::key_file;
using key_file_io::opened;

const char* const recode_staging_suffix = ".recode";

namespace {

constexpr const char* domain_list_file = "/ellipse_list.els";

// ---------------------------------------------------------------------------
// blank files

// The forms of a key file that are looked at before its pair is blanked.
std::vector<std::string> forms_of(const key_file& f) {
    std::vector<std::string> forms = {qv::path_bytes(f.plain)};
    if (lock_key_files) {
        forms.push_back(key_file_io::marker_form(f));
        if (f.container) forms.push_back(key_file_io::container_form(f));
    }
    return forms;
}

// Whether the pair already rests in its locked forms (with locking off: in
// its plain forms); a public store in its container counts as well. A look
// that fails gives its errno in `error`: nothing is known of the pair then,
// and nothing of it may be blanked.
bool pair_complete(const key_file& names, const key_file& store, int& error) {
    error = 0;
    const auto regular = [&error](const std::string& path) {
        const qv::file_look found = qv::look_at(path);
        if (found.failed() && error == 0) error = found.error;
        return found.regular;
    };
    const auto there = [&error](const std::string& path) {
        const qv::file_look found = qv::look_at(path);
        if (found.failed() && error == 0) error = found.error;
        return found.there();
    };
    if (!lock_key_files) return there(qv::path_bytes(names.plain)) && there(qv::path_bytes(store.plain));
    return regular(key_file_io::marker_form(names)) &&
           (regular(key_file_io::marker_form(store)) || (store.container && regular(key_file_io::container_form(store))));
}

// Every form a file is about to be blanked over is kept under its first free
// "_old" name: a pair is made anew when one of its files is missing, and the
// other one may still hold keys. False, errno the cause, when a form could
// not be looked at or kept: nothing is blanked over it then.
bool keep_earlier_forms(const key_file& f) {
    for (const std::string& p : forms_of(f)) {
        const qv::file_look found = qv::look_at(p);
        if (found.failed()) {
            errno = found.error;
            return false;
        }
        if (!found.there()) continue;
        errno = 0;
        if (!qv::rename_file(p, qv::free_old_name(p))) return false;
    }
    return true;
}

void blank_pair(const wxString& folder, const longnumber& key, const char* names_name, const char* store_name,
                const char* names_error, const char* store_error, const char* done) {
    const key_file names = key_file_io::in_folder(folder, names_name);
    const key_file store = key_file_io::in_folder(folder, store_name);
    int looked = 0;
    const bool complete = pair_complete(names, store, looked);
    const auto not_blanked = [](int cause) {
        show_news(qv::with_cause(qv::tr("The key files could not be looked at or kept; nothing was blanked."), cause));
    };
    if (looked != 0) return not_blanked(looked);
    if (complete) return;
    for (const auto& [f, error] : {std::make_pair(&names, names_error), std::make_pair(&store, store_error)}) {
        if (!keep_earlier_forms(*f)) return not_blanked(errno);
        (void)qv::write_private_file(qv::path_bytes(f->plain), "  ");
        // Both stores of a new folder rest in the marker form; the public
        // store moves to its container at its first unlock.
        if (lock_key_files && !legacy_lock_file(f->plain, key, qv::tr(key_file_io::marker_algorithm), false))
            show_news(qv::tr(error));
    }
    show_timed_message(qv::tr(done), 3);
}

// ---------------------------------------------------------------------------
// recoding

// The private store's plain text under the new key, in the one-line layout.
// Refuses a store it cannot take over whole: a record that does not read, a d
// that does not decipher.
bool recode_private_text(const std::string& text, const longnumber& old_key, const longnumber& new_key,
                         qv::secure_string& out) {
    std::vector<private_key_record> records;
    if (!parse_private_store(text, records)) {
        show_news(qv::tr("Error in private key conversion\nsome keyinfo could not be read: recoding rejected, "
                         "nothing was changed."));
        return false;
    }
    int count = 0;
    for (private_key_record r : records) {
        longnumber d;
        d.lock_in_memory();
        if (!decipher_stored_d(r.d, old_key, d) || !encipher_stored_d(d, new_key, r.d)) {
            show_news(qv::tr("error reading d in recode Keyfile"));
            return false;
        }
        out += recoded_private_entry(r);
        ++count;
    }
    if (count == 0) show_news(qv::tr("could not convert any private Key"));
    show_timed_message(wxString::Format(qv::tr("Converted %d private keys"), count), 2);
    return true;
}

// The domain list's MAC under the new key, when the list is accepted. `ignore`
// is set when the user chose to ignore the list.
bool stage_domain_mac(const wxString& folder, const std::string& work, const longnumber& old_key,
                      const longnumber& new_key, const domain_mac_question& ask,
                      const maintainer_check& maintainer_signed, qv::file_journal& journal, bool& ignore) {
    const wxString list = folder + qv::tr(domain_list_file);
    // A look that fails is no missing list: its MAC would stay under the
    // old key. The recoding stops with the cause.
    const qv::file_look found = qv::look_at(qv::path_bytes(list));
    if (found.failed()) {
        errno = found.error;
        return false;
    }
    if (!found.there()) {
        show_timed_message(qv::tr("Ellipse list not found."), 3);
        return true;
    }
    bool accept = verify_mac_file(old_key, list, "default", true) || (maintainer_signed && maintainer_signed(list));
    if (!accept) {
        const int answer = ask ? ask() : 0;
        if (answer == 2) {
            accept = true;
        } else if (answer == 1) {
            show_timed_message(qv::tr("not implemented yet"), 2);
        } else {
            ignore = true;
        }
    }
    if (!accept) return true;
    // The MAC is made of a copy in the work folder and waits beside the MAC
    // file it replaces.
    const std::string copy = work + "/ellipse_list.els";
    if (!key_file_stage::copy_whole(qv::path_bytes(list), copy) ||
        !write_mac_file(new_key, qv::path_text(copy), "sha4", "Zozud_l3"))
        return false;
    const std::string target = qv::path_bytes(list) + ".mac";
    if (!key_file_stage::copy_whole(copy + ".mac", qv::file_journal::staged_path(target))) {
        (void)qv::remove_file(qv::file_journal::staged_path(target));
        return false;
    }
    return journal.stage(target);
}

struct key_file_step {
    const char* name;
    const char* unlock_error;
    const char* lock_error;
};

}  // namespace

bool blank_key_stores(const wxString& folder, const longnumber& key) {
    blank_pair(folder, key, private_names_file, private_store_file, "error locking ell_knamfile",
               "error locking ell_Keyfile", "resetted and blanked private keys");
    blank_pair(folder, key, public_names_file, public_store_file, "error locking e_ell_knamfile",
               "error locking e_ell_Keyfile", "resetted and blanked public keys");
    return true;
}

bool blank_key_stores() { return blank_key_stores(secrets_directory, key_files_key()); }

bool stage_key_store_recoding(const wxString& folder, const longnumber& new_key, const longnumber& old_key,
                              const domain_mac_question& ask, const maintainer_check& maintainer_signed,
                              qv::file_journal& journal, bool& ignore_list) {
    ignore_list = false;
    if (!lock_key_files) return true;
    // The errno of a file call that failed reaches the caller after the
    // cleanups below (0 when none failed, or the content was refused).
    key_file_stage::cause_on_return cause;
    errno = 0;
    const std::string work = key_file_stage::fresh_work_folder(folder);
    auto clean = qv::on_exit([&] { key_file_stage::remove_work_folder(folder); });
    auto reject = [&] {
        journal.abandon();
        // The closing words name the cause of the step that failed as well.
        show_news(qv::with_cause(qv::tr("Recoding rejected: every key file stays as it was, under the old passphrase."),
                                 cause.error));
        return false;
    };
    // The first file that does not unlock ends the recoding. Only where no
    // file call failed may the files be missing or damaged; where one failed,
    // the system's cause is told instead, and every file is there and whole.
    static constexpr const char* first_unlock_error =
        "error unlocking ell_knamfile,knf_c3\nsecret files must all be present\nrecoding rejected";
    const auto unlock_error = [&](const char* text) {
        if (cause.error != 0 && text == first_unlock_error)
            return qv::with_cause(qv::tr("error unlocking ell_knamfile,knf_c3\nrecoding rejected"), cause.error);
        return qv::with_cause(qv::tr(text), cause.error);
    };
    if (work.empty()) {
        cause.error = errno;
        show_news(unlock_error(first_unlock_error));
        return reject();
    }
    static const key_file_step steps[] = {
        {private_names_file, first_unlock_error, "error locking ell_knamfile"},
        {private_store_file, "error unlocking ell_Keyfile", "error locking ell_Keyfile"},
        {public_names_file, "error unlocking e_ell_knamfile", "error locking e_ell_knamfile"},
        {public_store_file, "error unlocking e_ell_Keyfile", "error locking e_ell_Keyfile"},
    };
    for (const key_file_step& step : steps) {
        const key_file_stage::text_change change = [&](const std::string& text, qv::secure_string& out) {
            if (step.name == private_store_file) return recode_private_text(text, old_key, new_key, out);
            out.assign(text.data(), text.size());
            return true;
        };
        const key_file_stage::staged s =
            key_file_stage::stage_change(folder, work, step.name, old_key, new_key, false, change, journal);
        cause.error = s == key_file_stage::staged::ok ? 0 : errno;
        switch (s) {
            case key_file_stage::staged::ok: break;
            case key_file_stage::staged::unlock_failed: show_news(unlock_error(step.unlock_error)); return reject();
            case key_file_stage::staged::write_failed:
            case key_file_stage::staged::lock_failed:
                show_news(qv::with_cause(qv::tr(step.lock_error), cause.error));
                return reject();
        }
    }
    errno = 0;
    if (!stage_domain_mac(folder, work, old_key, new_key, ask, maintainer_signed, journal, ignore_list)) {
        cause.error = errno;
        if (cause.error != 0)
            show_news(qv::with_cause(qv::tr("The domain list's MAC could not be written."), cause.error));
        return reject();
    }
    return true;
}

void forget_unverified_domains() {
    known_domains.clear();
    known_domains.add(&current_domain, 0);
    known_domains.add(&stretch_domain, 0);
}

bool recode_key_stores(const wxString& folder, const longnumber& new_key, const longnumber& old_key,
                       const domain_mac_question& ask, const maintainer_check& maintainer_signed) {
    if (!lock_key_files) return true;
    qv::file_journal journal(qv::path_bytes(folder), "recode");
    bool ignore_list = false;
    if (!stage_key_store_recoding(folder, new_key, old_key, ask, maintainer_signed, journal, ignore_list))
        return false;
    errno = 0;
    switch (journal.commit()) {
        case qv::journal_result::committed: break;
        case qv::journal_result::rolled_back:
            show_news(qv::with_cause(
                qv::tr("Recoding rejected: every key file stays as it was, under the old passphrase."),
                key_file_stage::commit_cause()));
            return false;
        case qv::journal_result::pending:
            show_news(qv::with_cause(qv::tr("The key files could not all be put in place; the next start finishes or "
                                            "undoes the change."),
                                     key_file_stage::commit_cause()));
            return false;
    }
    if (ignore_list) forget_unverified_domains();
    return true;
}
