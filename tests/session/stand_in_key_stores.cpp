// TEST-ONLY STAND-IN for the key-store functions of key_stores.h, compiled
// into the session tests only while the container library does not provide
// them (CMake picks it when src/container/key_stores.cpp is absent). It keeps
// the files in their real locked forms, so the session's tests read the same
// results with it and with the real functions; it is not all-or-nothing on a
// failing lock, and it does not convert the scalars inside a private store
// (the stores it is given in these tests hold no records, or only records it
// appended under the same key).
#include <cstdio>
#include <string>

#include "files.h"
#include "key_files.h"
#include "key_stores.h"
#include "keys.h"
#include "locks.h"
#include "messages.h"

namespace {

const char* const marker_name = "Mjifs_0_5";
const char* const store_name = "D_jeu_8d";

wxString at(const wxString& folder, const char* name) { return folder + name; }
bool exists(const wxString& p) { return qv::file_exists(p.utf8_string()); }
bool public_store_locked(const wxString& folder) {
    return exists(at(folder, public_store_file) + "_cph") || exists(at(folder, public_store_file) + "_c3");
}

bool unlock_any(const wxString& path, const longnumber& key, bool public_store) {
    if (public_store) return unlock_file_keep(path, key, 0, 0, store_name);
    return legacy_unlock_file_keep(path, key, marker_name, false);
}

bool lock_any(const wxString& path, const longnumber& key, bool public_store) {
    if (public_store) {
        const bool ok = lock_file(path, key, store_name, 0);
        std::remove((path + "_c3").utf8_string().c_str());
        return ok;
    }
    return legacy_lock_file(path, key, marker_name, false);
}

bool append_text(const wxString& path, const wxString& text) {
    std::FILE* f = std::fopen(path.utf8_string().c_str(), "a");
    if (!f) return false;
    const std::string t = text.utf8_string();
    const bool ok = std::fwrite(t.data(), 1, t.size(), f) == t.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

store_result append_key_pair(const wxString& folder, const longnumber& key, const ell_privkey& priv,
                             const ell_pubkey& pub) {
    longnumber e;
    e.copy_from(priv.d, 0);
    e.grow(4);
    e.encipher(key, marker_name);
    wxString e_hex, x_hex, y_hex;
    e.to_hex(e_hex);
    ell_point A(pub.A);
    A.x.to_hex(x_hex);
    A.y.to_hex(y_hex);
    struct entry {
        const char* name;
        bool public_store;
        wxString text;
    } entries[] = {
        {private_names_file, false, wxString::Format("\n id: %s  Name: %s  ", priv.key_id, priv.holder_name)},
        {private_store_file, false,
         wxString::Format("\n id: %s  Name: %s DomainName: %s", priv.key_id, priv.holder_name, priv.domain_name) +
             wxString::Format("\n d: %s ", e_hex) + " \n"},
        {public_names_file, false, wxString::Format("id: %s  Name: %s  \n", pub.key_id, pub.holder_name)},
        {public_store_file, true,
         wxString::Format("id: %s  Name: %s DomName: %s\n", pub.key_id, pub.holder_name, pub.domain_name) +
             wxString::Format("Ax: %s \n Ay: %s \n \n", x_hex, y_hex)},
    };
    for (const entry& en : entries) {
        const wxString path = at(folder, en.name);
        if (!unlock_any(path, key, en.public_store)) return store_result::unlock_failed;
        if (!append_text(path, en.text)) return store_result::write_failed;
        if (!lock_any(path, key, en.public_store)) return store_result::lock_failed;
    }
    return store_result::ok;
}

bool blank_key_stores(const wxString& folder, const longnumber& key) {
    auto blank = [&](const char* first, const char* second, bool public_pair) {
        const bool whole = exists(at(folder, first) + "_c3") &&
                           (public_pair ? public_store_locked(folder) : exists(at(folder, second) + "_c3"));
        if (whole) return;
        for (const char* name : {first, second}) {
            const wxString path = at(folder, name);
            if (!qv::write_private_file(path.utf8_string(), "  ") || !legacy_lock_file(path, key, marker_name, false))
                show_news(wxString("error locking ") + name);
        }
        show_news(public_pair ? "resetted and blanked public keys" : "resetted and blanked private keys");
    };
    blank(private_names_file, private_store_file, false);
    blank(public_names_file, public_store_file, true);
    return true;
}

bool recode_key_stores(const wxString& folder, const longnumber& new_key, const longnumber& old_key,
                       const domain_mac_question&, const maintainer_check&) {
    const struct {
        const char* name;
        bool public_store;
    } files[] = {{private_names_file, false}, {private_store_file, false}, {public_names_file, false},
                 {public_store_file, true}};
    // Every file opened under the old key before any is locked again.
    int opened = 0;
    for (const auto& f : files) {
        if (!unlock_any(at(folder, f.name), old_key, f.public_store)) break;
        ++opened;
    }
    if (opened < 4) {
        for (int i = 0; i < opened; ++i) std::remove(at(folder, files[i].name).utf8_string().c_str());
        show_news("error unlocking ell_knamfile,knf_c3\nsecret files must all be present\nrecoding rejected");
        return false;
    }
    bool ok = true;
    for (const auto& f : files) ok = lock_any(at(folder, f.name), new_key, f.public_store) && ok;
    return ok;
}
