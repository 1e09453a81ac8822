// Blank key files for a new secrets folder, and the move of every key file
// (and the domain list's MAC) from one storage key to another.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ecc_state.h"
#include "files.h"
#include "key_file_io.h"
#include "key_files.h"
#include "key_store_text.h"
#include "key_stores.h"
#include "locks.h"
#include "longnumber.h"
#include "mac_file.h"
#include "messages.h"
#include "program_values.h"
#include "secure_buffer.h"

using key_file_io::key_file;
using key_file_io::opened;

const char* const recode_staging_suffix = ".recode";

namespace {

constexpr const char* previous_suffix = ".recode_prev";
constexpr const char* domain_list_file = "/ellipse_list.els";

bool is_regular(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool copy_whole(const std::string& from, const std::string& to) {
    qv::secure_string bytes;
    return key_file_io::read_text(from, bytes) &&
           qv::replace_file_atomically(to, std::string(bytes.data(), bytes.size()));
}

// ---------------------------------------------------------------------------
// blank files

// Whether the pair already rests in its locked forms (with locking off: in
// its plain forms). A public store in its container counts as well.
bool pair_complete(const key_file& names, const key_file& store) {
    if (!lock_key_files) return qv::file_exists(names.plain.utf8_string()) && qv::file_exists(store.plain.utf8_string());
    return is_regular(key_file_io::marker_form(names)) && key_file_io::has_locked_form(store);
}

// Every form a file is about to be blanked over is kept under its first free
// "_old" name: a pair is made anew when one of its files is missing, and the
// other one may still hold keys.
void keep_earlier_forms(const key_file& f) {
    std::vector<std::string> forms = {f.plain.utf8_string()};
    if (lock_key_files) {
        forms.push_back(key_file_io::marker_form(f));
        if (f.container) forms.push_back(key_file_io::container_form(f));
    }
    for (const std::string& p : forms)
        if (qv::file_exists(p)) std::rename(p.c_str(), qv::free_old_name(p).c_str());
}

void blank_pair(const wxString& folder, const longnumber& key, const char* names_name, const char* store_name,
                const char* names_error, const char* store_error, const char* done) {
    const key_file names = key_file_io::in_folder(folder, names_name);
    const key_file store = key_file_io::in_folder(folder, store_name);
    if (pair_complete(names, store)) return;
    for (const auto& [f, error] : {std::make_pair(&names, names_error), std::make_pair(&store, store_error)}) {
        keep_earlier_forms(*f);
        (void)qv::write_private_file(f->plain.utf8_string(), "  ");
        // Both stores of a new folder rest in the marker form; the public
        // store moves to its container at its first unlock.
        if (lock_key_files && !legacy_lock_file(f->plain, key, qv::tr(key_file_io::marker_algorithm), false))
            show_news(qv::tr(error));
    }
    show_timed_message(qv::tr(done), 3);
}

// ---------------------------------------------------------------------------
// recoding

// A new locked form waiting beside the file it replaces.
struct staged_file {
    std::string target;
    std::string staging;
    std::string previous;        // a second name of the target while swapping
    bool had_target = false;
    std::string old_form;        // an older locked form to remove afterwards
};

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

// One key file: its locked form copied into the work folder, unlocked there
// under the old key, converted (the private store), locked under the new key,
// checked by unlocking it again, and copied beside the file it replaces.
bool stage_key_file(const wxString& folder, const std::string& work, const char* name, const longnumber& old_key,
                    const longnumber& new_key, const char* unlock_error, const char* lock_error,
                    std::vector<staged_file>& staged) {
    const key_file src = key_file_io::in_folder(folder, name);
    key_file tmp = key_file_io::in_folder(wxString::FromUTF8(work), name);
    staged_file s;
    std::string from, to;
    if (src.container && is_regular(key_file_io::container_form(src))) {
        from = key_file_io::container_form(src);
        to = key_file_io::container_form(tmp);
    } else if (is_regular(key_file_io::marker_form(src))) {
        from = key_file_io::marker_form(src);
        to = key_file_io::marker_form(tmp);
        if (src.container) s.old_form = from;
    }
    if (from.empty() || !copy_whole(from, to) || key_file_io::unlock(tmp, old_key) != opened::plain) {
        show_news(qv::tr(unlock_error));
        return false;
    }
    qv::secure_string text, fresh;
    const std::string plain = tmp.plain.utf8_string();
    bool ok = key_file_io::read_text(plain, text);
    if (ok && tmp.kind == key_file_kind::private_store)
        ok = recode_private_text(std::string(text.data(), text.size()), old_key, new_key, fresh);
    else
        fresh = text;
    if (!ok) {
        key_file_io::abandon(tmp, opened::plain);
        return false;
    }
    if (!qv::write_private_file(plain, std::string(fresh.data(), fresh.size())) ||
        !key_file_io::relock_changed(tmp, new_key)) {
        show_news(qv::tr(lock_error));
        return false;
    }
    // The new locked form must give back exactly what was locked.
    qv::secure_string back;
    const bool opens = key_file_io::unlock(tmp, new_key) == opened::plain && key_file_io::read_text(plain, back);
    (void)key_file_io::relock_unchanged(tmp, new_key);
    if (!opens || back != fresh) {
        show_news(qv::tr(lock_error));
        return false;
    }
    s.target = src.container ? key_file_io::container_form(src) : key_file_io::marker_form(src);
    s.staging = s.target + recode_staging_suffix;
    if (!copy_whole(src.container ? key_file_io::container_form(tmp) : key_file_io::marker_form(tmp), s.staging)) {
        ::unlink(s.staging.c_str());
        show_news(qv::tr(lock_error));
        return false;
    }
    staged.push_back(s);
    return true;
}

// The domain list's MAC under the new key, when the list is accepted. `ignore`
// is set when the user chose to ignore the list.
bool stage_domain_mac(const wxString& folder, const std::string& work, const longnumber& old_key,
                      const longnumber& new_key, const domain_mac_question& ask,
                      const maintainer_check& maintainer_signed, std::vector<staged_file>& staged, bool& ignore) {
    const wxString list = folder + qv::tr(domain_list_file);
    if (!qv::file_exists(list.utf8_string())) {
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
    if (!copy_whole(list.utf8_string(), copy) ||
        !write_mac_file(new_key, wxString::FromUTF8(copy), "sha4", "Zozud_l3"))
        return false;
    staged_file s;
    s.target = list.utf8_string() + ".mac";
    s.staging = s.target + recode_staging_suffix;
    if (!copy_whole(copy + ".mac", s.staging)) {
        ::unlink(s.staging.c_str());
        return false;
    }
    staged.push_back(s);
    return true;
}

void sync_folder(const wxString& folder) {
    const int fd = ::open(folder.utf8_string().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

// Puts every staged file in place, or none: each current file first gets a
// second name, so a failed rename can be undone.
bool swap_in(const wxString& folder, std::vector<staged_file>& staged) {
    std::size_t linked = 0;
    for (; linked < staged.size(); ++linked) {
        staged_file& s = staged[linked];
        s.previous = s.target + previous_suffix;
        ::unlink(s.previous.c_str());
        s.had_target = is_regular(s.target);
        if (s.had_target && ::link(s.target.c_str(), s.previous.c_str()) != 0) break;
    }
    std::size_t moved = 0;
    if (linked == staged.size())
        for (; moved < staged.size(); ++moved)
            if (std::rename(staged[moved].staging.c_str(), staged[moved].target.c_str()) != 0) break;
    const bool ok = moved == staged.size();
    if (!ok) {
        for (std::size_t i = 0; i < moved; ++i) {
            const staged_file& s = staged[i];
            if (s.had_target)
                std::rename(s.previous.c_str(), s.target.c_str());
            else
                ::unlink(s.target.c_str());
        }
    }
    for (std::size_t i = 0; i < linked; ++i)
        if (staged[i].had_target) ::unlink(staged[i].previous.c_str());
    for (const staged_file& s : staged) {
        ::unlink(s.staging.c_str());
        if (ok && !s.old_form.empty()) ::unlink(s.old_form.c_str());
    }
    sync_folder(folder);
    return ok;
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

bool recode_key_stores(const wxString& folder, const longnumber& new_key, const longnumber& old_key,
                       const domain_mac_question& ask, const maintainer_check& maintainer_signed) {
    if (!lock_key_files) return true;
    const std::string work = qv::private_temp_path("recode");
    if (!qv::make_private_directory(work)) {
        show_news(qv::tr("error unlocking ell_knamfile,knf_c3\nsecret files must all be present\nrecoding rejected"));
        return false;
    }
    auto clean = qv::on_exit([&] {
        std::error_code ec;
        std::filesystem::remove_all(work, ec);
    });
    static const key_file_step steps[] = {
        {private_names_file, "error unlocking ell_knamfile,knf_c3\nsecret files must all be present\nrecoding rejected",
         "error locking ell_knamfile"},
        {private_store_file, "error unlocking ell_Keyfile", "error locking ell_Keyfile"},
        {public_names_file, "error unlocking e_ell_knamfile", "error locking e_ell_knamfile"},
        {public_store_file, "error unlocking e_ell_Keyfile", "error locking e_ell_Keyfile"},
    };
    std::vector<staged_file> staged;
    auto reject = [&] {
        for (const staged_file& s : staged) ::unlink(s.staging.c_str());
        show_news(qv::tr("Recoding rejected: every key file stays as it was, under the old passphrase."));
        return false;
    };
    for (const key_file_step& step : steps)
        if (!stage_key_file(folder, work, step.name, old_key, new_key, step.unlock_error, step.lock_error, staged))
            return reject();
    bool ignore_list = false;
    if (!stage_domain_mac(folder, work, old_key, new_key, ask, maintainer_signed, staged, ignore_list))
        return reject();
    if (!swap_in(folder, staged)) {
        staged.clear();
        return reject();
    }
    if (ignore_list) {
        known_domains.clear();
        known_domains.add(&current_domain, 0);
        known_domains.add(&stretch_domain, 0);
    }
    return true;
}
