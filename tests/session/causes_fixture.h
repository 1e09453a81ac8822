// The fixture of the causes walks: a secrets folder hatched with one key
// pair, a password cipher file, a container and a file enciphered for the
// key, each operation run from them, and the check that nothing is lost.
// Shared by the test files of session_causes_test.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "builtin_domain_list.h"
#include "crash_password_cipher.h"
#include "domain_list.h"
#include "domain_management.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"
#include "failing_calls.h"
#include "hatch.h"
#include "key_entry.h"
#include "key_messages.h"
#include "key_pair.h"
#include "login.h"
#include "mac_file.h"
#include "passphrase_change.h"
#include "random_pool_instance.h"
#include "session_test_util.h"
#include "startup_recovery.h"

namespace causestest {

using qvtest::CapturedOutput;
using sessiontest::snapshot;

// The words of the causes, as every message names them.
const char* const full_disk = "Cause: the disk is full.";
const char* const io_error = "Cause: an I/O error of the disk.";

// What no message may say when the cause was the disk.
const char* const wrong_causes[] = {"corrupted",          "must all be present", "Manual cleaning",
                                    "ID in use already",  "damaged or missing",  "Wrong password",
                                    "integrity violated", "header mark not found"};

const std::vector<qvtest::call_failure> no_hard_links = {{"link", 0, EPERM}, {"linkat", 0, EPERM}};

const char* const key_one = "causekey_one";
const char* const holder_two = "Holder_Two";
const std::string plain_text(5000, 'p');

enum class operation {
    first_run,    // the first run, with a first key pair
    append,       // a second key pair stored
    change,       // a passphrase change
    login,        // a login over plain key files a kill left
    password,     // a password cipher file deciphered
    container,    // a container deciphered
    elliptic,     // a file enciphered for a key deciphered (a block name, "Zozud_l")
    domain_list,  // the built-in domain list and its MAC written (after a first run)
};

class Causes : public sessiontest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        lock_key_files = 1;
        user = qvtest::fresh_dir("user");
        (void)qvtest::said_while([&] {
            blank_key_stores(folder, sessiontest::startup_key());
            wxString salt_text;
            ASSERT_TRUE(qv::begin_hatching(salt_text));
        });
        fresh = snapshot(dir);
        salt.copy_all(passphrase_salt);
        (void)qvtest::said_while([&] {
            ASSERT_EQ(qv::hatch_and_imprint("pass", "pass", answers(false)), qv::hatch_outcome::hatched);
            current_domain.set_p256r1();
            const ell_privkey one = ell_privkey::from_int(4242, current_domain, key_one, "Holder_One");
            ASSERT_EQ(append_key_pair(folder, storage_key, one, public_of(one)), store_result::ok);
            // The outputs: a password cipher file and a container.
            qvtest::write_file(user + "/plain.txt", plain_text);
            ASSERT_TRUE(crashtest::password_encipher(user + "/plain.txt", "pw"));
            ASSERT_EQ(std::rename((user + "/plain.txt").c_str(), (user + "/doc.txt").c_str()), 0);
            ASSERT_TRUE(lock_file(wxString::FromUTF8(user + "/doc.txt"), storage_key, "D_jeu_8d", 0));
            key_one_pair = one;
            const std::string originals = qvtest::fresh_dir("originals");
            qvtest::write_file(originals + "/letter.txt", plain_text);
            encipher_request r;
            r.plain_path = wxString::FromUTF8(originals + "/letter.txt");
            r.cipher_path = wxString::FromUTF8(user + "/c.ell");
            r.algorithm = "Zozud_l";
            r.recipient = public_of(one);
            r.show_progress = false;
            ASSERT_EQ(encipher_for_key(r, [] { return cap_answer(); }), encipher_outcome::enciphered);
        });
        hatched = snapshot(dir);
        hatched_key.copy_all(storage_key);
        outputs = snapshot(user);
        ASSERT_TRUE(outputs.count("plain.txt_ciph") && outputs.count("doc.txt_cph")) << outputs.size();
        two = ell_privkey::from_int(777, current_domain, "causekey_two", holder_two);
    }

    static ell_pubkey public_of(const ell_privkey& k) {
        return ell_pubkey::from_parts(k.A, k.domain_name, k.key_id, k.holder_name);
    }

    static qv::hatch_answers answers(bool pair) {
        qv::hatch_answers a;
        a.make_key_pair = [pair] { return pair ? 1 : 0; };
        a.holder_name = [](wxString& name) {
            name = "First Holder";
            return 1;
        };
        // Said, so that a row sees it asked where the files are whole.
        a.overwrite_with_blank = [] {
            show_news("Secret files seem damaged or missing\n overwrite with blank(OK) or Cancel?");
            return 0;
        };
        return a;
    }

    void put_back(const std::string& where, const std::map<std::string, std::string>& files) {
        qvtest::put_back_folder(where, files);
    }

    // The folders as the row's operation starts from them.
    void prepare(operation op) {
        put_back(user, outputs);
        passphrase_salt.copy_all(salt);
        stretchfactor = 1;
        if (op == operation::first_run) {
            put_back(dir, fresh);
            storage_key.copy_all(sessiontest::startup_key());
            armed = 0;
            return;
        }
        put_back(dir, hatched);
        storage_key.copy_all(hatched_key);
        armed = 1;
        if (op != operation::login) return;
        // A kill while logged in left the names files plain, without their
        // locked forms: the login locks them.
        for (const char* name : {private_names_file, public_names_file}) {
            bool ok = false;
            const std::string text = sessiontest::key_file_text(folder, name, storage_key, ok);
            ASSERT_TRUE(ok) << name;
            ASSERT_EQ(std::remove((dir + name + std::string("_c3")).c_str()), 0);
            qvtest::write_file(dir + name, text);
        }
    }

    // Whether the operation did what it was asked (for the three that change
    // several files; true for the others).
    bool run(operation op) {
        switch (op) {
            case operation::first_run:
                (void)qv::hatch_and_imprint("pass", "pass", answers(true));
                break;
            case operation::append:
                return append_key_pair(folder, storage_key, two, public_of(two)) == store_result::ok;
            case operation::change: {
                longnumber new_salt;
                new_salt.from_hex("0123456789abcdef");
                return qv::change_passphrase("pass", "new pass", "new pass", new_salt, 2, [] { return 0; }) ==
                       qv::change_outcome::changed;
            }
            case operation::domain_list: {
                for (const char* name : {"/ellipse_list.els", "/ellipse_list.els.mac"}) std::remove((dir + name).c_str());
                return write_builtin_domain_list(folder, storage_key) == domain_list_outcome::written;
            }
            case operation::login: {
                qv::login_check check;
                wxString shown;
                check.load_salt(shown);
                (void)check.attempt("pass");
                break;
            }
            case operation::password:
                crashtest::password_decipher(user + "/plain.txt_ciph", "pw");
                break;
            case operation::container:
                (void)unlock_file(wxString::FromUTF8(user + "/doc.txt"), hatched_key, 0, 1, 0, "D_jeu_8d");
                break;
            case operation::elliptic: {
                decipher_request r;
                r.cipher_path = wxString::FromUTF8(user + "/c.ell");
                r.key = key_one_pair;
                r.show_progress = false;
                decipher_report report;
                const decipher_outcome o =
                    decipher_elliptic_file(r, nullptr, [] { return cap_answer(); }, nullptr, report);
                show_decipher_outcome(o, report.error);
                break;
            }
        }
        return true;
    }

    // No key text in plain in the secrets folder or the private temporary one.
    void no_plain_key_text() {
        for (const std::string& root : {dir, qv::private_temp_directory()}) {
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                const std::string bytes = qvtest::read_file(it->path().string());
                for (const char* plain : {"causekey", "Holder_", "First_Holder"})
                    EXPECT_EQ(bytes.find(plain), std::string::npos) << "plain key text in " << it->path();
            }
        }
    }

    // Nothing lost: after a restart the folder opens under one passphrase
    // with its keys, every cipher file is as it was and an output is whole
    // or absent; no plain key text anywhere.
    void check_nothing_lost(operation op) {
        (void)qvtest::said_while([&] {
            (void)qv::recover_secrets_folder(folder);
            if (op == operation::first_run && !qv::file_exists(path(check_file_name))) {
                EXPECT_TRUE(sessiontest::stores_open_under(folder, sessiontest::startup_key()));
                return;
            }
            qv::login_check check;
            wxString shown;
            check.load_salt(shown);
            const bool old_opens = check.attempt("pass") == qv::login_outcome::logged_in;
            if (!old_opens) {
                check.load_salt(shown);
                EXPECT_EQ(check.attempt("new pass"), qv::login_outcome::logged_in) << "no passphrase opens";
            }
            EXPECT_TRUE(sessiontest::stores_open_under(folder, storage_key)) << "a store does not open";
            if (op == operation::first_run) return;
            std::vector<private_key_record> priv;
            ASSERT_EQ(read_private_store(folder, storage_key, priv), store_read::ok);
            EXPECT_TRUE(std::any_of(priv.begin(), priv.end(), [](const auto& r) { return r.id == key_one; }))
                << "the first key is lost";
        });
        no_plain_key_text();
        for (const auto& [name, bytes] : snapshot(user)) {
            const auto was = outputs.find(name);
            if (was != outputs.end())
                EXPECT_EQ(bytes, was->second) << name << " changed";
            else
                EXPECT_EQ(bytes, plain_text) << name << " is not the whole output";
        }
    }

    // The walks of failure_causes_test.cpp that run as several tests (one a
    // file system, one an operation), so that each half runs where it adds
    // something and the shards share them.
    void walk_every_failed_write(bool folder_fsync);
    void walk_each_write_of_a_change(operation op);

    std::string user;
    std::map<std::string, std::string> fresh, hatched, outputs;
    longnumber salt, hatched_key;
    ell_privkey two, key_one_pair;
};

}  // namespace causestest
