// A look (stat) that fails is never taken for "not there": each look of a
// first run, a key append, a passphrase change, an import, an export and
// the start-up recovery failing in turn with an I/O error of the disk. What
// stops names the disk's cause, nothing says a key ID is in use, a container
// holds no cipher or a file is missing, nothing offers to blank the secret
// files, and nothing is los
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <functional>
#include <string>
#include <vector>

#include "causes_fixture.h"
#include "key_messages.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"

using namespace causestest;

namespace {

std::size_t times(const std::string& text, const std::string& words) {
    std::size_t n = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size())) ++n;
    return n;
}

// What no message may say where a look failed.
const char* const untrue_words[] = {"does not exist",  "doesn't exist",     "not found",      "holds no cipher",
                                    "Could not find",  "NO SALT",           "Ellipse list not found",
                                    "is missing while"};

class FailedLooks : public Causes {
protected:
    void SetUp() override {
        Causes::SetUp();
        if (HasFatalFailure()) return;
        tray = qvtest::fresh_dir("tray");
        const ell_privkey imported = ell_privkey::from_int(31337, current_domain, "causekey_import", "Holder_Import");
        (void)qvtest::said_while([&] {
            ASSERT_EQ(export_secret_key(imported, "transfer pass", wxString::FromUTF8(tray + "/exported"), 2),
                      export_outcome::exported);
        });
        tray_files = snapshot(tray);
    }

    void walk(const struct walked& w);

    const qvtest::failing_calls* watching = nullptr;  // the calls of the run with none failing
    int looks_before_pair = 0;                        // its looks before the first run's key pair

    std::string tray;
    std::map<std::string, std::string> tray_files;
};

struct walked {
    const char* what;
    operation from;  // the folders it starts from
    // The work; true when it did what it was asked.
    std::function<bool()> work;
    // The last look walked (stat#n), asked after the run with no call
    // failing; none: every look.
    std::function<int()> last_look = nullptr;
};

// The walk: the work once with no call failing, then once for each look
// (stat) it makes, that look failing with EIO.
void FailedLooks::walk(const walked& w) {
    prepare(w.from);
    put_back(tray, tray_files);
    std::vector<std::string> calls;
    std::fflush(stdout);
    std::string usual;  // what it says with no call failing
    {
        CapturedOutput out;
        qvtest::failing_calls counting;
        watching = &counting;
        EXPECT_TRUE(w.work()) << w.what << " fails with no call failing";
        watching = nullptr;
        calls = counting.calls();
        usual = out.text();
    }
    const int last = w.last_look ? w.last_look() : 0;
    // Words said more often than with no call failing.
    const auto more = [&usual](const std::string& said, const char* words) {
        return times(said, words) > times(usual, words);
    };
    int looks = 0, changed = 0;
    for (const std::string& call : calls) {
        const qvtest::call_failure failing = qvtest::occurrence_of(call, EIO);
        if (failing.name != "stat" || (last > 0 && failing.nth > last)) continue;
        ++looks;
        SCOPED_TRACE(std::string(w.what) + ", " + call + " failing with EIO");
        prepare(w.from);
        put_back(tray, tray_files);
        std::fflush(stdout);
        std::string said;
        bool done = false;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({failing});
            done = w.work();
            EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "the planned failure never happened";
            said = out.text();
        }
        // What stops, or tells of a step not done, names the cause.
        bool told_failure = !done;
        for (const char* words : {"could not", "Could not", "aborting", "rejected", "FAILED", "Error"})
            told_failure = told_failure || more(said, words);
        if (told_failure) {
            EXPECT_NE(said.find(io_error), std::string::npos) << "the cause is not named:\n" << said;
        }
        EXPECT_EQ(said.find("Cause:"), said.find(io_error)) << "another cause named:\n" << said;
        for (const char* wrong : wrong_causes)
            EXPECT_EQ(said.find(wrong), std::string::npos) << "a wrong cause (" << wrong << "):\n" << said;
        for (const char* wrong : untrue_words)
            EXPECT_FALSE(more(said, wrong)) << "an untrue word (" << wrong << "):\n" << said;
        if (more(said, "aborting") || more(said, "Aborting")) {
            EXPECT_EQ(said.find("exported to"), std::string::npos) << "success after a failure:\n" << said;
        }
        // A look whose failure changed nothing that was said or done is
        // checked for plain key text alone (the whole check, a restart and
        // a login, is for a run that went otherwise).
        if (done && said == usual) {
            no_plain_key_text();
        } else {
            ++changed;
            check_nothing_lost(w.from == operation::login ? operation::append : w.from);
        }
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(looks, 0) << w.what << " makes no look";
    std::printf("%s: %d runs, each with a look failing, %d of them told or stopped\n", w.what, looks, changed);
}

// The tests are in this order so that gtest's shards (one in four, in
// turn) put the longer walks beside the causes table's lighter tests.
TEST_F(FailedLooks, APassphraseChange) {
    walk({"a passphrase change", operation::change, [this] { return run(operation::change); }});
}

TEST_F(FailedLooks, TheStartUpRecoveryAndALogin) {
    walk({"the start-up recovery and a login", operation::login, [this] {
              // A plain copy beside its locked form, as a kill leaves one,
              // and the names files plain without theirs, which the login
              // locks.
              qvtest::write_file(dir + private_store_file, "a stale plain copy");
              (void)qv::recover_secrets_folder(folder);
              armed = 0;
              run(operation::login);
              return armed == 1;
          }});
}

TEST_F(FailedLooks, ALoginOverPlainKeyFiles) {
    walk({"a login over plain key files", operation::login, [this] {
              armed = 0;
              run(operation::login);
              return armed == 1;
          }});
}

TEST_F(FailedLooks, AKeyAppend) {
    // As the key dialog stores a second pair, and tells what came of it.
    walk({"a key append (the key dialog's store)", operation::append, [this] {
              ell_privkey k = two;
              int error = 0;
              const store_outcome o = store_key_pair(folder, storage_key, k, current_domain, key_id_suffix(k.A),
                                                     [] { return 1; }, error);
              show_key_messages(store_messages(o, false, error));
              return o == store_outcome::stored;
          }});
}

TEST_F(FailedLooks, AFirstRun) {
    // The looks up to the first pair's ID check and its own: what follows is
    // the key append, walked on its own below.
    qv::hatch_answers asked = answers(true);
    const auto holder_name = asked.holder_name;
    asked.holder_name = [this, holder_name](wxString& name) {
        if (watching) {
            const std::vector<std::string> so_far = watching->calls();
            looks_before_pair = static_cast<int>(std::count_if(so_far.begin(), so_far.end(), [](const std::string& c) {
                return qvtest::occurrence_of(c, 0).name == "stat";
            }));
        }
        return holder_name(name);
    };
    walk({"a first run with a first key pair, to its ID check", operation::first_run,
          [&asked] { return qv::hatch_and_imprint("pass", "pass", asked) == qv::hatch_outcome::hatched && armed == 1; },
          [this] {
              // The looks of the ID check, counted on their own.
              prepare(operation::append);
              int id_check = 0;
              (void)qvtest::said_while([&] {
                  qvtest::failing_calls counting;
                  EXPECT_EQ(check_key_name_in(folder, storage_key, "causekey_free", false), 0);
                  id_check = counting.failed();  // (0: nothing fails)
                  for (const std::string& c : counting.calls()) id_check += qvtest::occurrence_of(c, 0).name == "stat";
              });
              EXPECT_GT(looks_before_pair, 0);
              EXPECT_GT(id_check, 3);
              return looks_before_pair + id_check;
          }});
}

// A container deciphered where an earlier output stands, each look failing
// in turn: the earlier file is never replaced. It is kept under its "_old"
// name beside the whole output, or the decipher stops with the cause and
// leaves it as it was.
TEST_F(FailedLooks, AnEarlierOutputIsNeverReplacedOnAFailedLook) {
    const std::string earlier = user + "/doc.txt";
    const auto decipher = [&] {
        return unlock_file(wxString::FromUTF8(earlier), hatched_key, 0, 1, 0, "D_jeu_8d");
    };
    prepare(operation::container);
    qvtest::write_file(earlier, "an earlier file");
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting;
        ASSERT_TRUE(decipher());
        calls = counting.calls();
    });
    int looks = 0;
    for (const std::string& call : calls) {
        const qvtest::call_failure failing = qvtest::occurrence_of(call, EIO);
        if (failing.name != "stat") continue;
        ++looks;
        SCOPED_TRACE(call + " failing with EIO");
        prepare(operation::container);
        qvtest::write_file(earlier, "an earlier file");
        std::fflush(stdout);
        std::string said;
        bool done = false;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({failing});
            done = decipher();
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            said = out.text();
        }
        const auto now = snapshot(user);
        if (done) {
            EXPECT_EQ(now.at("doc.txt"), plain_text);
            ASSERT_TRUE(now.count("doc.txt_old")) << "the earlier file is gone";
            EXPECT_EQ(now.at("doc.txt_old"), "an earlier file");
        } else {
            EXPECT_EQ(now.at("doc.txt"), "an earlier file") << "the earlier file was replaced";
            EXPECT_EQ(now.count("doc.txt_old"), 0u);
            EXPECT_NE(said.find(io_error), std::string::npos) << "the cause is not named:\n" << said;
        }
        EXPECT_EQ(now.at("doc.txt_cph"), outputs.at("doc.txt_cph")) << "the container changed";
    }
    EXPECT_GE(looks, 3);
}

// The blank stores made over a folder whose stores are whole (as the
// start-up makes them where it finds none), each look failing in turn:
// nothing is blanked or moved, and the cause is told.
TEST_F(FailedLooks, NoStoreIsBlankedOnAFailedLook) {
    prepare(operation::append);
    const auto before = snapshot(dir);
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting;
        (void)blank_key_stores(folder, storage_key);
        calls = counting.calls();
    });
    ASSERT_EQ(snapshot(dir), before) << "whole stores were blanked";
    int looks = 0;
    for (const std::string& call : calls) {
        const qvtest::call_failure failing = qvtest::occurrence_of(call, EIO);
        if (failing.name != "stat") continue;
        ++looks;
        SCOPED_TRACE(call + " failing with EIO");
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({failing});
            (void)blank_key_stores(folder, storage_key);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            said = out.text();
        }
        EXPECT_EQ(snapshot(dir), before) << "a store was blanked or moved";
        EXPECT_NE(said.find(io_error), std::string::npos) << said;
    }
    EXPECT_GE(looks, 2);
}

// The imports and the export of a public part: the names files, the store
// and the transfer file looked at in turn.
TEST_F(FailedLooks, TheListsImport) {
    walk({"the private-key list's import", operation::append, [this] {
              secret_key_notes notes;
              const import_outcome o = import_private_key(folder, storage_key, wxString::FromUTF8(tray + "/exported.ciph"),
                                                          "transfer pass", notes);
              show_key_messages(import_messages(o, notes, true, "causekey_import", false));
              return o == import_outcome::imported;
          }});
}

TEST_F(FailedLooks, TheKeyDialogsImport) {
    walk({"the key dialog's import", operation::append, [this] {
              secret_key_notes notes;
              ell_privkey k;
              bool changed = false;
              const import_outcome o = import_secret_key(folder, storage_key, wxString::FromUTF8(tray + "/exported.ciph"),
                                                         "transfer pass", k, notes, changed);
              show_key_messages(import_messages(o, notes, false, "causekey_import", changed));
              return o == import_outcome::imported;
          }});
}

TEST_F(FailedLooks, TheExportOfAPublicPart) {
    walk({"the export of a public part", operation::append, [this] {
              ell_privkey k = key_one_pair;
              const wxString out = wxString::FromUTF8(tray + "/one.pell");
              int error = 0;
              const char* failed_file = nullptr;
              const pell_export_outcome o =
                  export_public_part(folder, storage_key, k, current_domain, out, error, failed_file);
              show_key_messages(pell_export_messages(o, out, error, failed_file));
              return o == pell_export_outcome::exported;
          }});
}

}  // namespace
