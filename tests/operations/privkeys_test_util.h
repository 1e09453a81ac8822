// Shared set-up of the private-key operation tests: a secrets folder with
// blank key files under a storage key, the built-in domains known, the
// program's pool primed once per test program, and helpers that look at the
// files as the user would find them.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <cstdio>
#include <functional>
#include <map>
#include <string>

#include "builtin_domain_list.h"
#include "captured_output.h"
#include "key_stores_test.h"
#include "ops_test_util.h"
#include "ecc_state.h"
#include "files.h"
#include "journal.h"
#include "key_entry.h"
#include "key_files.h"
#include "key_pair.h"
#include "key_stores.h"
#include "keys.h"
#include "locks.h"
#include "messages.h"
#include "program_state.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "session_test_util.h"
#include "stored_keys.h"
#include "test_env.h"

namespace pktest {

using qvtest::read_file;
using qvtest::write_file;

using kstest::exists;
using kstest::snapshot;

inline longnumber key_from(const char* text) {
    longnumber k;
    k.from_string_bytes(text);
    return k;
}

// Gives a folder and everything below it to a user.
inline void chown_tree(const std::string& top, uid_t uid) {
    std::error_code ec;
    chown(top.c_str(), uid, uid);
    for (auto it = std::filesystem::recursive_directory_iterator(top, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        lchown(it->path().c_str(), uid, uid);
}

// The outcome of `fn` run in a child process under a file-size limit of
// `limit` bytes (writes past it fail as on a full disk), or with the folder
// `readonly` made unwritable for it. Returns the child's exit code, or -1.
inline int in_child(const std::function<int()>& fn, long limit = -1, const std::string& readonly = "") {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        // A write that fails must end the operation, never loop: a child
        // still running after a minute is ended and counts as a failure.
        ::alarm(60);
        if (limit >= 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit r{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_FSIZE, &r);
        }
        if (!readonly.empty()) {
            // Root writes anywhere: the child becomes an ordinary user who
            // owns the test's files and its work folders, and then takes the
            // right to write from the folder.
            if (geteuid() == 0) {
                chown_tree(qv::private_temp_directory(), 65534);
                chown_tree(qvtest::temp_root(), 65534);
                if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
            }
            chmod(readonly.c_str(), 0500);
        }
        const int rc = fn();
        _exit(rc);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    if (!readonly.empty()) {
        chmod(readonly.c_str(), 0700);
        if (geteuid() == 0) {
            chown_tree(qv::private_temp_directory(), 0);
            chown_tree(qvtest::temp_root(), 0);
        }
    }
    return WEXITSTATUS(status);
}

// The program's pool, primed once per test program.
using PoolEnvironment = sessiontest::PoolEnvironment;

// A secrets folder (`dir`, `folder`) with blank key files under `key`.
class Fixture : public kstest::StoreFixture {
protected:
    void SetUp() override {
        kstest::StoreFixture::SetUp();
        stretch_domain.set_stretchdom_253();
        add_builtin_domains(known_domains);
        {
            qvtest::CapturedOutput quiet;
            ASSERT_TRUE(blank_key_stores(folder, key));
        }
    }

    // A new key on `domain` with the given id and name.
    static ell_privkey new_key(const char* id, const char* name, const ell_domain& domain = ell_domain()) {
        ell_privkey k;
        EXPECT_EQ(make_new_key(domain, k), new_key_outcome::made);
        k.key_id = wxString::FromUTF8(id);
        k.holder_name = wxString::FromUTF8(name);
        return k;
    }

    // Stores a key pair, keeping the typed id.
    void store(ell_privkey& k, const ell_domain& domain = ell_domain()) {
        ASSERT_EQ(store_key_pair(folder, key, k, domain, key_id_suffix(k.A), [] { return 1; }),
                  store_outcome::stored);
    }

    // The plain texts of the four key files (what they hold, whatever the
    // bytes of their locked forms).
    std::map<std::string, std::string> contents() {
        std::map<std::string, std::string> out;
        for (const char* n : {private_names_file, private_store_file, public_names_file, public_store_file})
            out[n] = plain_of(n, key);
        return out;
    }

    // No plain key file in the secrets folder, no staged file or intent
    // record of a switch-over, no work folder, and no work folder of the operations left in the private temporary folder.
    bool no_leftovers() {
        for (const auto& f : snapshot(dir)) {
            const std::string& n = f.first;
            bool left = n.find(qv::journal_staged_suffix) != std::string::npos || n.find(".new") != std::string::npos ||
                        "/" + n == qv::journal_file_name || n.find(".key_work") != std::string::npos ||
                        n.find("_old") != std::string::npos || n.find(".conv") != std::string::npos;
            for (const char* plain : {private_names_file, private_store_file, public_names_file, public_store_file})
                if ("/" + n == plain) left = true;
            if (left) {
                ADD_FAILURE() << "left in the secrets folder: " << n;
                return false;
            }
        }
        DIR* d = opendir(qv::private_temp_directory().c_str());
        bool clean = true;
        while (dirent* e = d ? readdir(d) : nullptr)
            if (std::string(e->d_name).rfind("keyfile", 0) == 0) clean = false;
        if (d) closedir(d);
        return clean;
    }

    // Whether the stored key of this id loads with exactly this d.
    bool loads(const ell_privkey& k) {
        ell_privkey back;
        qvtest::CapturedOutput quiet;
        return read_stored_privkey_in(folder, key, back, k.key_id) && longnumber::compare(back.d, k.d) == 0 &&
               back.domain_name == k.domain_name;
    }
};

}  // namespace pktest
