// What the user reads when a step fails because a file call failed: a full
// disk (ENOSPC) or a failing disk (EIO) at the writes of a first run, a
// second key pair, a passphrase change, a login and the deciphering of an
// output. Every such message names the cause the system gave, in the same
// words wherever it is told, and none blames a damaged cipher file, missing
// secret files, fragments to clean or a key id in use; as before, nothing is
// lost and no plain key text is left.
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

#include "crash_password_cipher.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"
#include "failing_calls.h"
#include "hatch.h"
#include "key_entry.h"
#include "key_messages.h"
#include "key_pair.h"
#include "login.h"
#include "passphrase_change.h"
#include "session_test_util.h"
#include "startup_recovery.h"

using qvtest::CapturedOutput;
using sessiontest::snapshot;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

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
};

struct cause_row {
    const char* what;             // and what the program said before
    operation op;
    qvtest::call_failure failing;
    const char* cause;
    bool without_hard_links = false;
    const char* also = nullptr;   // further words the message must hold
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

    void run(operation op) {
        switch (op) {
            case operation::first_run:
                (void)qv::hatch_and_imprint("pass", "pass", answers(true));
                break;
            case operation::append:
                (void)append_key_pair(folder, storage_key, two, public_of(two));
                break;
            case operation::change: {
                longnumber new_salt;
                new_salt.from_hex("0123456789abcdef");
                (void)qv::change_passphrase("pass", "new pass", "new pass", new_salt, 2, [] { return 0; });
                break;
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
        for (const std::string& root : {dir, qv::private_temp_directory()}) {
            std::error_code ec;
            for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
                if (!it->is_regular_file(ec)) continue;
                const std::string bytes = qvtest::read_file(it->path().string());
                for (const char* plain : {"causekey", "Holder_", "First_Holder"})
                    EXPECT_EQ(bytes.find(plain), std::string::npos) << "plain key text in " << it->path();
            }
        }
        for (const auto& [name, bytes] : snapshot(user)) {
            const auto was = outputs.find(name);
            if (was != outputs.end())
                EXPECT_EQ(bytes, was->second) << name << " changed";
            else
                EXPECT_EQ(bytes, plain_text) << name << " is not the whole output";
        }
    }

    std::string user;
    std::map<std::string, std::string> fresh, hatched, outputs;
    longnumber salt, hatched_key;
    ell_privkey two, key_one_pair;
};

// Each row makes one call fail where the program used to blame the wrong
// thing (what it said is in the row's name).
TEST_F(Causes, AFailedCallIsToldByItsCause) {
    const cause_row rows[] = {
        {"first run, a full disk at the copy of the locked names file (\"secret files must all be present\")",
         operation::first_run, {"write", 2, ENOSPC}, full_disk},
        {"first run, an I/O error at the link of the locked names file (\"cipherfile corrupted?\")",
         operation::first_run, {"link", 1, EIO}, io_error},
        {"first run, a full disk at the relock of the names file (\"Manual cleaning ... mandatory\")",
         operation::first_run, {"write", 5, ENOSPC}, full_disk},
        {"first run without hard links, an I/O error at the copy for the key-name check (\"ID in use already\")",
         operation::first_run, {"link", 13, EIO}, io_error, true, "The first key pair could not be stored."},
        {"second key pair, a full disk at the unlock of the names file (\"cipherfile corrupted?\")",
         operation::append, {"write", 2, ENOSPC}, full_disk},
        {"second key pair, an I/O error at the link of the names file (\"cipherfile corrupted?\")",
         operation::append, {"link", 1, EIO}, io_error},
        {"second key pair, a full disk at the relock (\"Manual cleaning ... mandatory\")",
         operation::append, {"write", 4, ENOSPC}, full_disk},
        {"passphrase change, a full disk at the unlock of the names file (\"secret files must all be present\")",
         operation::change, {"write", 7, ENOSPC}, full_disk},
        {"passphrase change, an I/O error at the link of the names file (\"cipherfile corrupted?\")",
         operation::change, {"link", 1, EIO}, io_error},
        {"passphrase change, a full disk at the relock (\"Manual cleaning ... mandatory\")",
         operation::change, {"write", 9, ENOSPC}, full_disk},
        {"login, a full disk at the relock of a plain key file (\"Manual cleaning ... mandatory\")",
         operation::login, {"write", 1, ENOSPC}, full_disk},
        {"login, an I/O error at the fsync of the relock (\"Manual cleaning ... mandatory\")",
         operation::login, {"fsync", 1, EIO}, io_error},
        {"password decipher, a full disk at the output (\"deciphering FAILED!\" alone)",
         operation::password, {"write", 1, ENOSPC}, full_disk},
        {"password decipher, an I/O error at the output's fsync (\"deciphering FAILED!\" alone)",
         operation::password, {"fsync", 1, EIO}, io_error},
        {"container decipher, a full disk at the output (\"deciphering FAILED!\" alone)",
         operation::container, {"write", 1, ENOSPC}, full_disk},
        {"container decipher, an I/O error at the output's rename (\"deciphering FAILED!\" alone)",
         operation::container, {"rename", 1, EIO}, io_error},
        {"password decipher, an I/O error reading the cipher for its MAC (\"Wrong password or violation of "
         "ciphertext integrity!\")",
         operation::password, {"fread", 3, EIO}, io_error},
        {"password decipher, an I/O error reading the header (\"header mark not found!\")",
         operation::password, {"fread", 1, EIO}, io_error},
        {"container decipher, an I/O error reading the cipher for its MAC (\"cipher integrity violated!\")",
         operation::container, {"fread", 3, EIO}, io_error},
        {"decipher for a key, a full disk at the deciphered text (\"Could not decipher, aborting\" alone)",
         operation::elliptic, {"write", 1, ENOSPC}, full_disk},
        {"decipher for a key, an I/O error at the deciphered text's fsync (\"Could not decipher, aborting\" alone)",
         operation::elliptic, {"fsync", 1, EIO}, io_error},
    };
    for (const cause_row& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(row.op);
        std::vector<qvtest::call_failure> plan;
        if (row.without_hard_links) plan = no_hard_links;
        plan.push_back(row.failing);
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            qvtest::failing_calls fs(plan);
            run(row.op);
            const std::vector<std::string> unfired = fs.unfired();
            const std::string failing = row.failing.nth > 1
                                            ? row.failing.name + "#" + std::to_string(row.failing.nth)
                                            : row.failing.name;
            EXPECT_EQ(std::count(unfired.begin(), unfired.end(), failing), 0) << "the planned failure never happened";
            said = out.text();
        }
        EXPECT_NE(said.find(row.cause), std::string::npos) << "the cause is not named:\n" << said;
        if (row.also) {
            EXPECT_NE(said.find(row.also), std::string::npos) << said;
        }
        for (const char* wrong : wrong_causes)
            EXPECT_EQ(said.find(wrong), std::string::npos) << "a wrong cause (" << wrong << "):\n" << said;
        check_nothing_lost(row.op);
    }
}

// ---- a cause that no later call replaces ----

std::size_t occurrences(const std::string& text, const std::string& words) {
    std::size_t n = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size())) ++n;
    return n;
}

// The key dialog's "store" of the second key pair (or of its public part
// alone), told as the dialog tells it.
void store_in_key_dialog(const wxString& folder, const ell_privkey& pair, bool public_only) {
    ell_privkey k = pair;
    int error = 0;
    const store_outcome o =
        public_only ? store_public_entry(folder, storage_key, k, current_domain, key_id_suffix(k.A), [] { return 0; },
                                         [] { return 1; }, error)
                    : store_key_pair(folder, storage_key, k, current_domain, key_id_suffix(k.A), [] { return 1; },
                                     error);
    show_key_messages(store_messages(o, public_only, error));
}

// Every write (and folder made) of the key dialog's store, of the key append
// and of the passphrase change failing in turn for a full disk (and every read of the
// key dialog's store for an I/O error of the disk), on a file system that
// takes a folder's fsync and on one that refuses it (FUSE, network file
// systems: EINVAL, made durable another way): every cause named is the full
// disk, never a refused fsync ("Invalid argument", which a cleanup's folder
// sync put in the cause's place), a missing file, a taken ID or any other
// wrong cause; the key dialog names it for every call; nothing is lost.
TEST_F(Causes, EveryFailedWriteNamesTheFullDiskWhateverRunsAfterIt) {
    struct walked {
        const char* what;
        operation op;  // the folders it starts from
        std::function<void()> work;
        bool always_told;  // every failed write is told with its cause
    };
    // (The append alone and the change still pass over a few failed steps
    // without a cause: a staging copy that fails, the random pool's file.)
    const walked operations[] = {
        {"the key dialog's store of a key pair", operation::append,
         [&] { store_in_key_dialog(folder, two, false); }, true},
        {"the key dialog's store of a public key alone", operation::append,
         [&] { store_in_key_dialog(folder, two, true); }, true},
        {"the key append", operation::append, [&] { run(operation::append); }, false},
        {"the passphrase change", operation::change, [&] { run(operation::change); }, false},
    };
    const qvtest::call_failure no_folder_fsync{"fsync folder", 0, EINVAL};
    int rows = 0;
    for (const walked& w : operations) {
        for (const bool folder_fsync : {true, false}) {
            const std::vector<qvtest::call_failure> scene =
                folder_fsync ? std::vector<qvtest::call_failure>{} : std::vector<qvtest::call_failure>{no_folder_fsync};
            prepare(w.op);
            std::vector<std::string> calls;
            (void)qvtest::said_while([&] {
                qvtest::failing_calls fs(scene);
                w.work();
                calls = fs.calls();
            });
            for (const std::string& call : calls) {
                const std::string name = qvtest::occurrence_of(call, 0).name;
                const bool writing = name == "write" || name == "fwrite" || name == "mkdir";
                if (!writing && (!w.always_told || (name != "read" && name != "fread"))) continue;
                const int error = writing ? ENOSPC : EIO;
                const char* const cause = writing ? full_disk : io_error;
                SCOPED_TRACE(std::string(w.what) + ", " + call + (writing ? " failing with ENOSPC" : " failing with EIO") +
                             (folder_fsync ? "" : ", no folder fsync"));
                ++rows;
                prepare(w.op);
                std::vector<qvtest::call_failure> plan = scene;
                plan.push_back(qvtest::occurrence_of(call, error));
                std::fflush(stdout);
                std::string said;
                {
                    CapturedOutput out;
                    qvtest::failing_calls fs(plan);
                    w.work();
                    const std::vector<std::string> unfired = fs.unfired();
                    EXPECT_EQ(std::count(unfired.begin(), unfired.end(), call), 0)
                        << "the planned failure never happened";
                    said = out.text();
                }
                if (w.always_told) {
                    EXPECT_NE(said.find(cause), std::string::npos) << "the cause is not named:\n" << said;
                }
                EXPECT_EQ(occurrences(said, "Cause:"), occurrences(said, cause)) << "another cause:\n" << said;
                for (const char* wrong : wrong_causes)
                    EXPECT_EQ(said.find(wrong), std::string::npos) << "a wrong cause (" << wrong << "):\n" << said;
                check_nothing_lost(w.op);
            }
        }
    }
    std::printf("%d runs, each with a write or a read failing\n", rows);
    EXPECT_GE(rows, 40);
}

// The key dialog's store whose ID check could not read a key-name file:
// the pair was not stored, for the cause the system gave; the ID is not
// said to be taken. A names file that does not open under the storage key
// (no call failed) names no cause.
TEST_F(Causes, TheKeyDialogsStoreTellsAnUncheckedIdAsNotStoredAndWhy) {
    const struct {
        const char* what;
        std::vector<qvtest::call_failure> plan;
        bool public_only;
        const char* cause;  // nullptr: none
    } rows[] = {
        {"a full disk at the copy of the names file", {{"write", 1, ENOSPC}}, false, full_disk},
        {"an I/O error at its link", {{"link", 1, EIO}}, false, io_error},
        {"a public key alone, a full disk at the copy", {{"write", 1, ENOSPC}}, true, full_disk},
        {"a names file that does not open under the key", {}, false, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(operation::append);
        longnumber wrong;
        if (!row.cause) {
            wrong.from_hex("123456789abcdef0123456789abcdef");
            storage_key.copy_all(wrong);
        }
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            qvtest::failing_calls fs(row.plan);
            store_in_key_dialog(folder, two, row.public_only);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            said = out.text();
        }
        EXPECT_NE(said.find(row.public_only ? "The public key was not stored: the key-name files could not be read "
                                              "to check its ID."
                                            : "The key pair was not stored: the key-name files could not be read to "
                                              "check its ID."),
                  std::string::npos)
            << said;
        EXPECT_EQ(said.find("in use"), std::string::npos) << said;
        if (row.cause) {
            EXPECT_NE(said.find(row.cause), std::string::npos) << said;
        } else {
            EXPECT_EQ(said.find("Cause:"), std::string::npos) << said;
        }
        storage_key.copy_all(hatched_key);
        check_nothing_lost(operation::append);
    }
}

// The check of a new key's ID against the key-name files, each write, link
// and read failing in turn: a failed write or link (of the plain copy the
// unlock makes) is never told as a read of the names file, a failed read
// of that copy is, and each names its cause.
TEST_F(Causes, TheIdCheckTellsAFailedWriteAsNoRead) {
    prepare(operation::append);
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls fs;
        EXPECT_EQ(check_key_name_in(folder, storage_key, "causekey_free", false), 0);
        calls = fs.calls();
    });
    int writes = 0, reads = 0;
    for (const std::string& call : calls) {
        const std::string name = qvtest::occurrence_of(call, 0).name;
        const bool writing = name == "write" || name == "link" || name == "rename";
        if (!writing && name != "fread" && name != "read") continue;
        SCOPED_TRACE(call + " failing");
        prepare(operation::append);
        std::fflush(stdout);
        std::string said;
        int used = 0;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({qvtest::occurrence_of(call, writing && name == "write" ? ENOSPC : EIO)});
            used = check_key_name_in(folder, storage_key, "causekey_free", false);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            said = out.text();
        }
        if (used == 0) continue;  // a failure the check could pass over
        EXPECT_EQ(used, -1);
        EXPECT_NE(said.find(writing && name == "write" ? full_disk : io_error), std::string::npos) << said;
        if (writing) {
            ++writes;
            EXPECT_EQ(said.find("Could not read"), std::string::npos) << said;
        } else if (said.find("Could not read") != std::string::npos) {
            ++reads;
        }
    }
    EXPECT_GE(writes, 3);
    EXPECT_GE(reads, 2) << "a failed read of the plain copy is told as a read";
}

// The one cause line, the same for every message, and the message helpers,
// which a failing step calls before it hands its errno to its caller.
TEST(CauseLine, NamesTheSystemsCauseAndTheHelpersKeepErrno) {
    const struct {
        int error;
        const char* words;
    } causes[] = {
        {ENOSPC, "Cause: the disk is full."},
        {EDQUOT, "Cause: no room is left for this user on the disk (quota)."},
        {EIO, "Cause: an I/O error of the disk."},
        {EROFS, "Cause: the system reported: Read-only file system."},
        {0, ""},
    };
    for (const auto& c : causes) {
        EXPECT_EQ(qv::failure_cause(c.error).utf8_string(), c.words) << c.error;
        EXPECT_EQ(qv::with_cause("Step failed.", c.error).utf8_string(),
                  c.error ? std::string("Step failed.\n") + c.words : std::string("Step failed."));
    }
    gui_messages = 0;
    qvtest::CapturedOutput quiet;
    const std::function<void()> helpers[] = {
        [] { show_news("news"); },
        [] { show_timed_message("timed", 1); },
        [] { (void)qv::ask_yes_no("question"); },
        [] { qv::show_message_box("box", "caption"); },
        [] { (void)qv::failure_cause(EACCES); },
    };
    // Printed to a full device, each print fails with ENOSPC itself.
    std::fflush(stdout);
    const int saved_stdout = ::dup(1);
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ::dup2(full, 1);
    std::vector<int> after;
    for (const auto& helper : helpers) {
        errno = EIO;
        helper();
        after.push_back(errno);
    }
    std::fflush(stdout);
    std::clearerr(stdout);
    ::dup2(saved_stdout, 1);
    ::close(saved_stdout);
    ::close(full);
    for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], EIO) << "helper " << i;
}

}  // namespace
