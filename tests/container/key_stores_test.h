// Shared set-up of the key-store tests: a secrets folder with its four key
// files, keys on the default domain, and the plain text of a locked file.
#pragma once
#include <dirent.h>

#include <map>
#include <string>

#include "captured_output.h"
#include "container_test_util.h"
#include "ecc_state.h"
#include "hash_by_name.h"
#include "key_files.h"
#include "key_stores.h"
#include "keys.h"
#include "locks.h"
#include "lonu_lock.h"

namespace kstest {

using ctest::exists;
using qvtest::read_file;
using qvtest::write_file;

// Every regular file of a folder with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n != "." && n != "..") files[n] = read_file(dir + "/" + n);
        }
        closedir(d);
    }
    return files;
}

class StoreFixture : public ctest::Fixture {
protected:
    void SetUp() override {
        ctest::Fixture::SetUp();
        lock_key_files = 1;
        set_number_lock([](longnumber& value, const longnumber& k, const wxString& name) {
            return lonu_encipher(value, k, name) == 1;
        });
        folder = wxString::FromUTF8(dir);
        known_domains.clear();
        current_domain.set_p256r1();
    }
    void TearDown() override { lock_key_files = 1; }

    // The plain text of a key file, its locked form left as it was; "<locked>"
    // when it does not open under `k`.
    std::string plain_of(const char* name, const longnumber& k) {
        const std::string p = dir + name;
        const wxString w = wxString::FromUTF8(p);
        bool ok;
        if (exists(p + "_cph"))
            ok = unlock_file_keep(w, k, 0, 1, "D_jeu_8d");
        else
            ok = legacy_unlock_file_keep(w, k, "Mjifs_0_5", false);
        if (!ok) return "<locked>";
        const std::string text = read_file(p);
        std::remove(p.c_str());
        return text;
    }

    // A key pair on the default domain.
    static ell_privkey own_key(int32_t d, const char* id, const char* name) {
        return ell_privkey::from_int(d, current_domain, wxString::FromUTF8(id), wxString::FromUTF8(name));
    }
    static ell_pubkey public_of(const ell_privkey& k) {
        return ell_pubkey::from_parts(k.A, k.domain_name, k.key_id, k.holder_name);
    }

    bool no_plain_files() {
        for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
            if (exists(dir + n)) return false;
        return true;
    }

    wxString folder;
};

}  // namespace kstest
