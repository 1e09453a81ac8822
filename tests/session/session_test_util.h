// Shared set-up of the session tests: a fresh secrets folder, the session
// values reset, a clock the test sets, a primed pool, and helpers that put a
// passphrase in place and look at the key files.
#pragma once
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include <dirent.h>

#include "captured_output.h"
#include "ecc_state.h"
#include "files.h"
#include "key_files.h"
#include "key_stores.h"
#include "locks.h"
#include "messages.h"
#include "passphrase_files.h"
#include "program_state.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_state.h"
#include "stretch.h"
#include "test_env.h"

namespace sessiontest {

inline longnumber startup_key() {
    longnumber k;
    k.from_string_bytes(qv::tr(kyprep_placeholder_word));
    return k;
}

inline unsigned mode_of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Every file of a folder with its bytes.
inline std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> files;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            files[name] = qvtest::read_file(dir + "/" + name);
        }
        ::closedir(d);
    }
    return files;
}

// The plain text of a key file, unlocked under `key` (the locked form stays);
// "" with ok false when it does not unlock.
inline std::string key_file_text(const wxString& folder, const char* name, const longnumber& key, bool& ok) {
    const wxString path = folder + name;
    if (wxString(name) == public_store_file)
        ok = unlock_file_keep(path, key, 0, 1, "D_jeu_8d");
    else
        ok = legacy_unlock_file_keep(path, key, "Mjifs_0_5", false);
    if (!ok) return std::string();
    const std::string text = qvtest::read_file(path.utf8_string());
    std::remove(path.utf8_string().c_str());
    return text;
}

// Whether all four key files open under `key`.
inline bool stores_open_under(const wxString& folder, const longnumber& key) {
    for (const char* name : {private_names_file, private_store_file, public_names_file, public_store_file}) {
        bool ok = false;
        key_file_text(folder, name, key, ok);
        if (!ok) return false;
    }
    return true;
}

class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        gui_messages = 0;
        qv::clear_scripted_answers();
        dir = qvtest::fresh_dir("secrets");
        folder = wxString::FromUTF8(dir.c_str());
        old_secrets_ = secrets_directory;
        secrets_directory = folder;
        storage_key.copy_all(startup_key());
        stretch_domain.set_stretchdom_253();
        armed = 0;
        last_activity = 0;
        login_refused = 0;
        stretchfactor = 1;
        now = 1700000000;
        qv::set_session_clock([this] { return now; });
    }
    void TearDown() override {
        qv::set_session_clock(nullptr);
        qv::clear_scripted_answers();
        secrets_directory = old_secrets_;
        storage_key.copy_all(startup_key());
        armed = 0;
    }

    std::string path(const char* name) const { return dir + name; }

    // A hatched folder without key files: salt and check file for
    // `passphrase`; gives the passphrase key.
    longnumber install_passphrase(const wxString& passphrase, int32_t factor = 1) {
        passphrase_salt.makerand(32);
        stretchfactor = factor;
        wxString hex;
        passphrase_salt.to_hex(hex);
        EXPECT_TRUE(qv::write_salt_file(folder, hex, factor));
        longnumber key;
        EXPECT_TRUE(qv::derive_passphrase_key(key, passphrase, passphrase_salt, factor));
        longnumber check;
        check.copy_all(key);
        qv::turn_into_check_value(check);
        qvtest::write_file(path(check_file_name), qv::check_file_bytes(check));
        return key;
    }

    longnumber key_of(const wxString& passphrase, int32_t factor = -1) {
        longnumber key;
        EXPECT_TRUE(qv::derive_passphrase_key(key, passphrase, passphrase_salt, factor < 0 ? stretchfactor : factor));
        return key;
    }

    std::string dir;
    wxString folder;
    int64_t now = 0;

private:
    wxString old_secrets_;
};

// Primes the program's pool once per test program, with scripted answers, in
// a folder of its own, and connects the layers as the program does.
class PoolEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        gui_messages = 0;
        qv::init_program_state();
        const std::string d = qvtest::fresh_dir("pool");
        const wxString old = secrets_directory;
        secrets_directory = wxString::FromUTF8(d.c_str());
        qvtest::write_file(d + "/picture.jpg", "some picture bytes for the pool of the session tests");
        qv::script_path(wxString::FromUTF8((d + "/picture.jpg").c_str()));
        qv::script_input(1, "typed");
        ASSERT_TRUE(random_pool.prime_pool());
        std::remove((d + "/randpool.rnpl").c_str());
        secrets_directory = old;
        qv::clear_scripted_answers();
    }
};

}  // namespace sessiontest
