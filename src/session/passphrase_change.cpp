#include "passphrase_change.h"

#include <cstdio>
#include <memory>
#include <string>

#include "files.h"
#include "hatch.h"
#include "messages.h"
#include "passphrase_files.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "secure_buffer.h"
#include "session_state.h"
#include "store_recoding.h"

namespace qv {

namespace {

std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// The whole of a small file, and whether it was there.
bool read_small_file(const std::string& path, std::string& out) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

// The random pool written under `key` to `path`. The pool locks its file
// under the storage key it was built with, so the key is lent to it for the
// one write; nothing else runs meanwhile.
bool save_pool_under(longnumber& key, const std::string& path) {
    storage_key.swap(key);
    random_pool.save_pool(wxString::FromUTF8(path.c_str()));
    storage_key.swap(key);
    return file_exists(path);
}

}  // namespace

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
    (void)stored.load_lonufil(check_path);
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

    // Everything the new key needs is written beside the old files first.
    const std::string salt_path = utf8(session_file(secrets_directory, salt_file_name));
    std::string old_salt_bytes;
    const bool had_salt_file = read_small_file(salt_path, old_salt_bytes);
    std::unique_ptr<AtomicFile> salt_file;
    if (salt_changes) {
        salt_file = std::make_unique<AtomicFile>(salt_path, 0600);
        if (!salt_file->ok() || !salt_file->write(salt_file_text(salt_text, new_factor))) {
            show_news(tr("The salt file could not be written:\n") + wxString::FromUTF8(salt_path.c_str()));
            return change_outcome::try_again;
        }
    }
    AtomicFile check_file(utf8(check_path), 0600);
    if (!check_file.ok() || !check_file.write(check_file_bytes(new_check))) {
        show_news(tr("lonufil write error\n for: ") + check_path);
        return change_outcome::try_again;
    }
    const std::string pool_path = utf8(random_pool.pool_file_path());
    const std::string pool_temp = pool_path + "_new";
    const bool pool_ready = !random_pool.needs_priming() && save_pool_under(new_key, pool_temp);
    auto drop_pool_temp = qv::on_exit([&] { std::remove(pool_temp.c_str()); });

    if (!recode_stores(secrets_directory, new_key, old_key)) {
        show_news(tr("error in recoding! \n +reject to change pw and coding"));
        return change_outcome::refused;
    }

    const bool salt_in_place = !salt_file || salt_file->commit();
    if (!salt_in_place || !check_file.commit()) {
        // Back to the old passphrase: the stores, and the salt file if it moved.
        if (salt_in_place && salt_file && had_salt_file)
            (void)replace_file_atomically(salt_path, old_salt_bytes, 0600);
        if (!recode_stores(secrets_directory, old_key, new_key))
            show_news(tr("The key files could not be moved back to the old passphrase."));
        show_news(tr("error in recoding! \n +reject to change pw and coding"));
        return change_outcome::refused;
    }
    if (pool_ready) {
        if (std::rename(pool_temp.c_str(), pool_path.c_str()) != 0)
            show_news(tr("The random pool file could not be replaced;\nthe pool will be primed anew at the next start."));
    }

    if (salt_changes) {
        passphrase_salt.copy_from(new_salt, 0);
        stretchfactor = new_factor;
        if (!append_old_salt(secrets_directory, salt_text))
            show_news(tr("The salt history could not be written:\n") +
                      session_file(secrets_directory, old_salts_file_name));
    }
    storage_key.lock_in_memory();
    storage_key.copy_from(new_key, 0);
    return change_outcome::changed;
}

}  // namespace qv
