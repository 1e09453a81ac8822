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
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "causes_fixture.h"
#include "journal.h"
#include "store_rewrite.h"

using qvtest::CapturedOutput;
using sessiontest::snapshot;
using namespace causestest;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

// Every message said while it lives, each one whole (a show_news, a timed
// message or a question is one), so that a row can tell which words a cause
// line stands with: printed one after the other they run together.
class told_messages : public qv::UserInterface {
public:
    told_messages() : saved_gui_(gui_messages) {
        gui_messages = 1;
        qv::install_user_interface(this);
    }
    ~told_messages() override {
        qv::install_user_interface(nullptr);
        gui_messages = saved_gui_;
    }
    told_messages(const told_messages&) = delete;
    told_messages& operator=(const told_messages&) = delete;

    std::vector<std::string> said;
    // All of it, one message a line block, as a row prints it.
    std::string text() const {
        std::string all;
        for (const std::string& m : said) all += m + "\n";
        return all;
    }

    void news(const wxString& text) override { said.push_back(text.utf8_string()); }
    int timed_message(const wxString& text, int) override {
        said.push_back(text.utf8_string());
        return 0;
    }
    int ask_yes_no(const wxString& question) override {
        said.push_back(question.utf8_string());
        return 0;
    }
    int ask_input(const wxString& question, wxString& answer, qv::InputEcho) override {
        said.push_back(question.utf8_string());
        answer.clear();
        return 0;
    }
    std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
        return std::make_unique<silent>();
    }
    wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                         const wxString&) override {
        return wxString();
    }
    void post_from_worker(const wxString& text, bool, int) override { said.push_back(text.utf8_string()); }

private:
    struct silent : qv::Progress {
        bool update(int, const wxString&) override { return true; }
    };
    unsigned char saved_gui_;
};

// The words of the messages that tell no failure: what a step that went
// well says, and the question of the blank stores (which a row that sees it
// fails on its own).
const char* const words_of_success[] = {"Private key securely stored", "public key also file saved",
                                        "Well then, so be it", "Converted ",
                                        "Ellipse list not found.", "ellipse list file read properly",
                                        // the notes of a first run over blank stores
                                        "could not convert any private Key", "This message may only appear upon first call",
                                        "Conversion successful",
                                        // a login's note of a plain key file it locked again
                                        "A plain key file was left unlocked (the program did not end normally); it is "
                                        "locked again"};

// The words of the file engines below a step (the ciphers, the hashes, a
// number file's reader), told before the step's own message, which names
// the cause: they name none of their own yet.
const char* const words_of_engines[] = {"Could not decipher file", "Error, couldn't get IV",
                                        "cipher file read error\ncannot continue", "Error reading File 8-O",
                                        "lonufil read error", "could not open file to seek terminator",
                                        "plainfile \n not opened error", "lonufil \n not opened for reading error",
                                        " opening file to sign failed"};

// The messages of a row that tell a failure without naming `cause` with
// their own words: each message that tells a failure carries its cause,
// not only some message of the row.
std::vector<std::string> told_without_cause(const std::vector<std::string>& said, const char* cause) {
    std::vector<std::string> bare;
    for (const std::string& m : said) {
        const auto holds = [&](const char* w) { return m.find(w) != std::string::npos; };
        if (std::any_of(std::begin(words_of_success), std::end(words_of_success), holds)) continue;
        if (m.find("Cause:") == std::string::npos &&
            std::any_of(std::begin(words_of_engines), std::end(words_of_engines), [&](const char* w) {
                return m.rfind(w, 0) == 0;
            }))
            continue;
        // The cause on a line of its own after the step's words.
        const std::size_t at = m.find(std::string("\n") + cause);
        if (at == std::string::npos || at == 0) bare.push_back(m);
    }
    return bare;
}

std::string listed(const std::vector<std::string>& messages) {
    std::string out;
    for (const std::string& m : messages) out += "[" + m + "]\n";
    return out;
}

struct cause_row {
    const char* what;             // and what the program said before
    operation op;
    qvtest::call_failure failing;
    const char* cause;
    bool without_hard_links = false;
    const char* also = nullptr;   // further words the message must hold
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
        {"passphrase change, an I/O error at the look at the names file's locked form (\"cipherfile corrupted?\", "
         "\"secret files must all be present\")",
         operation::change, {"stat", 7, EIO}, io_error},
        {"passphrase change, an I/O error at the look at the names file deciphered (\"cipherfile corrupted?\")",
         operation::change, {"stat", 8, EIO}, io_error},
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
        {"container decipher, an I/O error at the look at the container (\"intruder alert\", \"cannot unlock\")",
         operation::container, {"stat", 1, EIO}, io_error, false, "it stays locked as it was"},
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
        std::string said;
        std::vector<std::string> messages;
        {
            told_messages told;
            qvtest::failing_calls fs(plan);
            run(row.op);
            const std::vector<std::string> unfired = fs.unfired();
            const std::string failing = row.failing.nth > 1
                                            ? row.failing.name + "#" + std::to_string(row.failing.nth)
                                            : row.failing.name;
            EXPECT_EQ(std::count(unfired.begin(), unfired.end(), failing), 0) << "the planned failure never happened";
            said = told.text();
            messages = told.said;
        }
        EXPECT_NE(said.find(row.cause), std::string::npos) << "the cause is not named:\n" << said;
        EXPECT_EQ(told_without_cause(messages, row.cause), std::vector<std::string>())
            << "a failure told without its cause:\n" << listed(messages);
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
}  // namespace

void causestest::Causes::walk_every_failed_write(bool folder_fsync) {
    struct walked {
        const char* what;
        operation op;  // the folders it starts from
        std::function<void()> work;
        bool always_told;  // every failed write is told with its cause
    };
    const walked operations[] = {
        {"the key dialog's store of a key pair", operation::append,
         [&] { store_in_key_dialog(folder, two, false); }, true},
        {"the key dialog's store of a public key alone", operation::append,
         [&] { store_in_key_dialog(folder, two, true); }, true},
        {"the key append", operation::append, [&] { run(operation::append); }, true},
        {"the passphrase change", operation::change, [&] { run(operation::change); }, true},
    };
    const qvtest::call_failure no_folder_fsync{"fsync folder", 0, EINVAL};
    int rows = 0;
    for (const walked& w : operations) {
        {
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
                std::string said;
                std::vector<std::string> messages;
                {
                    told_messages told;
                    qvtest::failing_calls fs(plan);
                    w.work();
                    const std::vector<std::string> unfired = fs.unfired();
                    EXPECT_EQ(std::count(unfired.begin(), unfired.end(), call), 0)
                        << "the planned failure never happened";
                    said = told.text();
                    messages = told.said;
                }
                if (w.always_told) {
                    EXPECT_NE(said.find(cause), std::string::npos) << "the cause is not named:\n" << said;
                    // Each message with its own cause, not one cause for all.
                    EXPECT_EQ(told_without_cause(messages, cause), std::vector<std::string>())
                        << "a failure told without its cause:\n" << listed(messages);
                }
                EXPECT_EQ(occurrences(said, "Cause:"), occurrences(said, cause)) << "another cause:\n" << said;
                for (const char* wrong : wrong_causes)
                    EXPECT_EQ(said.find(wrong), std::string::npos) << "a wrong cause (" << wrong << "):\n" << said;
                check_nothing_lost(w.op);
            }
        }
    }
    std::printf("%d runs, each with a write or a read failing\n", rows);
    EXPECT_GE(rows, 20);
}

namespace {

TEST_F(Causes, EveryFailedWriteNamesTheFullDiskWhateverRunsAfterIt) { walk_every_failed_write(true); }

// The same on a file system that refuses a folder's fsync: the sanitizer
// builds leave it to the normal build, as the same calls fail in turn.
TEST_F(Causes, EveryFailedWriteWithoutFolderFsyncNamesTheFullDisk) { walk_every_failed_write(false); }

// Two calls of one operation failing, each with its own errno: the first
// one's cause is named, in every message that tells the failure, and the
// second's nowhere. The switch-over of the append, the change and the first
// run goes on past a failed rename to the next file, so its last two
// renames both fail.
TEST_F(Causes, OfTwoFailedCallsTheFirstOnesCauseIsNamed) {
    const struct {
        int error;
        const char* cause;
    } full{ENOSPC, full_disk}, failing_disk{EIO, io_error};
    int rows = 0;
    for (const operation op : {operation::append, operation::change, operation::first_run}) {
        prepare(op);
        std::vector<std::string> calls;
        (void)qvtest::said_while([&] {
            qvtest::failing_calls counting;
            ASSERT_TRUE(run(op));
            calls = counting.calls();
        });
        std::vector<std::string> renames;
        for (const std::string& c : calls)
            if (qvtest::occurrence_of(c, 0).name == "rename") renames.push_back(c);
        ASSERT_GE(renames.size(), 2u);
        std::vector<std::pair<std::string, std::string>> pairs = {{renames[renames.size() - 2], renames.back()}};
        for (const auto& [one, two] : pairs) {
            for (const bool disk_full_first : {true, false}) {
                const auto& first = disk_full_first ? full : failing_disk;
                const auto& second = disk_full_first ? failing_disk : full;
                SCOPED_TRACE(std::to_string(static_cast<int>(op)) + ": " + one + " failing with " +
                             std::to_string(first.error) + ", then " + two + " with " + std::to_string(second.error));
                ++rows;
                prepare(op);
                std::vector<std::string> messages;
                bool done = true;
                {
                    told_messages told;
                    qvtest::failing_calls fs({qvtest::occurrence_of(one, first.error),
                                              qvtest::occurrence_of(two, second.error)});
                    done = run(op);
                    EXPECT_EQ(fs.unfired(), std::vector<std::string>()) << "a planned failure never happened";
                    messages = told.said;
                }
                const std::string said = listed(messages);
                if (op != operation::first_run) {
                    EXPECT_FALSE(done);
                }
                EXPECT_NE(said.find(first.cause), std::string::npos) << "the first cause is not named:\n" << said;
                EXPECT_EQ(said.find(second.cause), std::string::npos) << "the second cause is named:\n" << said;
                EXPECT_EQ(told_without_cause(messages, first.cause), std::vector<std::string>())
                    << "a failure told without its cause:\n" << said;
                check_nothing_lost(op);
            }
        }
    }
    EXPECT_EQ(rows, 6);
}

// Where the first "rename" onto a staged name (".recode") stands among the
// counted calls: the observer sees the step just before its call.
const qvtest::failing_calls* counted_now = nullptr;
std::size_t staged_rename_at = SIZE_MAX;
void note_staged_rename(const char* step, const std::string& path) {
    const std::string staged = qv::journal_staged_suffix;
    if (staged_rename_at == SIZE_MAX && std::string(step) == "rename" && path.size() > staged.size() &&
        path.compare(path.size() - staged.size(), staged.size(), staged) == 0)
        staged_rename_at = counted_now->calls().size();
}

// A key file's new locked form that cannot be renamed to its staged name is
// copied there instead; when the copy's write fails too (with another
// errno), the rename failed first and its cause is the one named.
TEST_F(Causes, AStagedFormThatCannotBeRenamedNorCopiedNamesTheRenamesCause) {
    prepare(operation::append);
    std::string rename_call;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting;
        counted_now = &counting;
        staged_rename_at = SIZE_MAX;
        qv::set_file_step_observer(&note_staged_rename);
        EXPECT_TRUE(run(operation::append));
        qv::set_file_step_observer(nullptr);
        const std::vector<std::string> calls = counting.calls();
        for (std::size_t i = staged_rename_at; i < calls.size(); ++i)
            if (qvtest::occurrence_of(calls[i], 0).name == "rename") {
                rename_call = calls[i];
                break;
            }
    });
    ASSERT_FALSE(rename_call.empty()) << "no form was renamed to its staged name";
    // The copy's write, in a run where that rename fails.
    prepare(operation::append);
    std::string copy_write;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting({qvtest::occurrence_of(rename_call, EIO)});
        (void)run(operation::append);
        const std::vector<std::string> calls = counting.calls();
        const auto renamed = std::find(calls.begin(), calls.end(), rename_call);
        const auto write = std::find_if(renamed, calls.end(), [](const std::string& c) {
            return qvtest::occurrence_of(c, 0).name == "write";
        });
        if (write != calls.end()) copy_write = *write;
    });
    ASSERT_FALSE(copy_write.empty()) << "no copy was written after the failed rename";
    prepare(operation::append);
    std::vector<std::string> messages;
    bool done = true;
    {
        told_messages told;
        qvtest::failing_calls fs({qvtest::occurrence_of(rename_call, EIO), qvtest::occurrence_of(copy_write, ENOSPC)});
        done = run(operation::append);
        EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        messages = told.said;
    }
    EXPECT_FALSE(done);
    EXPECT_NE(listed(messages).find(io_error), std::string::npos) << listed(messages);
    EXPECT_EQ(listed(messages).find(full_disk), std::string::npos) << listed(messages);
    EXPECT_EQ(told_without_cause(messages, io_error), std::vector<std::string>()) << listed(messages);
    check_nothing_lost(operation::append);
}

// A rewrite of the public pair (as the ring's deletion and the imports make
// it) whose switch-over fails at two renames: it fails, and errno holds the
// first one's cause after every cleanup.
TEST_F(Causes, ARewriteOfTheStoresGivesTheFirstCause) {
    prepare(operation::append);
    std::vector<store_replacement> files;
    for (const char* name : {public_names_file, public_store_file}) {
        bool ok = false;
        const std::string text = sessiontest::key_file_text(folder, name, storage_key, ok);
        ASSERT_TRUE(ok) << name;
        store_replacement r{name, {}};
        r.text.assign(text.data(), text.size());
        files.push_back(std::move(r));
    }
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting;
        ASSERT_TRUE(commit_store_rewrite(folder, storage_key, files));
        calls = counting.calls();
    });
    std::vector<std::string> renames;
    for (const std::string& c : calls)
        if (qvtest::occurrence_of(c, 0).name == "rename") renames.push_back(c);
    ASSERT_GE(renames.size(), 2u);
    for (const auto& errors : {std::make_pair(ENOSPC, EIO), std::make_pair(EIO, ENOSPC)}) {
        const int one = errors.first, two = errors.second;
        SCOPED_TRACE(std::to_string(one) + " then " + std::to_string(two));
        prepare(operation::append);
        const auto before = snapshot(dir);
        bool done = true;
        int cause = 0;
        (void)qvtest::said_while([&] {
            qvtest::failing_calls fs({qvtest::occurrence_of(renames[renames.size() - 2], one),
                                      qvtest::occurrence_of(renames.back(), two)});
            done = commit_store_rewrite(folder, storage_key, files);
            cause = errno;
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        });
        EXPECT_FALSE(done);
        EXPECT_EQ(cause, one);
        EXPECT_EQ(snapshot(dir), before) << "a key file changed";
    }
}

// A MAC file that cannot be opened, in the domain list's write and in a
// passphrase change that recodes the list's MAC: told once ("MAC File not
// opened error" with its cause, no "write error" after it), and every
// message of the step that failed names the same cause.
TEST_F(Causes, AMacFileThatCannotBeOpenedIsToldOnceAndItsCauseCarriedOn) {
    for (const operation op : {operation::domain_list, operation::change}) {
        const auto start = [&] {
            prepare(op);
            // The change recodes the MAC of a list that is there.
            if (op == operation::change) {
                (void)qvtest::said_while([&] { ASSERT_TRUE(run(operation::domain_list)); });
            }
        };
        start();
        std::vector<std::string> calls;
        (void)qvtest::said_while([&] {
            qvtest::failing_calls counting;
            ASSERT_TRUE(run(op));
            calls = counting.calls();
        });
        // The open of the MAC file's temporary: the one whose failure is told
        // so (sought from the end: only the journal's record comes after it).
        std::string mac_open;
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            const std::string& c = *it;
            if (qvtest::occurrence_of(c, 0).name != "openat") continue;
            start();
            told_messages told;
            qvtest::failing_calls fs({qvtest::occurrence_of(c, EMFILE)});
            (void)run(op);
            if (listed(told.said).find("MAC File\nnot opened error") != std::string::npos) {
                mac_open = c;
                break;
            }
        }
        ASSERT_FALSE(mac_open.empty()) << static_cast<int>(op) << ": no open is told as the MAC file's";
        SCOPED_TRACE(std::to_string(static_cast<int>(op)) + ": " + mac_open + " failing");
        start();
        std::vector<std::string> messages;
        bool done = true;
        {
            told_messages told;
            qvtest::failing_calls fs({qvtest::occurrence_of(mac_open, EMFILE)});
            done = run(op);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            messages = told.said;
        }
        const std::string cause = qv::failure_cause(EMFILE).utf8_string();
        EXPECT_FALSE(done);
        EXPECT_EQ(occurrences(listed(messages), "MAC File"), 1u) << listed(messages);
        EXPECT_EQ(occurrences(listed(messages), cause), occurrences(listed(messages), "Cause:")) << listed(messages);
        EXPECT_EQ(told_without_cause(messages, cause.c_str()), std::vector<std::string>()) << listed(messages);
        check_nothing_lost(op);
    }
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

// The calls a full disk makes fail: the ones that write or make a file, a
// name or a folder.
const std::set<std::string> full_disk_calls = {"open",   "openat", "fopen",     "write",  "pwrite", "writev",
                                               "fwrite", "fsync",  "fdatasync", "close",  "fclose", "ftruncate",
                                               "link",   "linkat", "renameat",  "rename", "mkdir",  "mkdtemp"};

// How many times `words` stands in `text`.
std::size_t times(const std::string& text, const std::string& words) {
    std::size_t n = 0;
    for (std::size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + words.size())) ++n;
    return n;
}

// Every write of a change of several files failing in turn with a full
// disk, not only the first file's: a change that fails names the disk full,
// and nothing said names any other cause or blames the files. (A cause
// dropped for the second, third or fourth key file of a recoding, or a
// staging copy that failed without a word, is seen here.)
}  // namespace

void causestest::Causes::walk_each_write_of_a_change(operation op) {
    {
        // A first run makes what the program makes once (a fopen more).
        prepare(op);
        (void)qvtest::said_while([&] { (void)run(op); });
        prepare(op);
        std::vector<std::string> calls;
        {
            CapturedOutput quiet;
            qvtest::failing_calls counting;
            ASSERT_TRUE(run(op)) << static_cast<int>(op);
            calls = counting.calls();
        }
        int failed_runs = 0;
        for (const std::string& counted : calls) {
            const qvtest::call_failure failing = qvtest::occurrence_of(counted, ENOSPC);
            if (!full_disk_calls.count(failing.name)) continue;
            SCOPED_TRACE(std::to_string(static_cast<int>(op)) + ": " + counted + " fails");
            prepare(op);
            std::string said;
            std::vector<std::string> messages;
            bool done = false;
            {
                told_messages told;
                qvtest::failing_calls fs({failing});
                done = run(op);
                EXPECT_EQ(fs.failed(), 1) << "the planned failure never happened";
                said = told.text();
                messages = told.said;
            }
            if (!done) {
                ++failed_runs;
                EXPECT_NE(said.find(full_disk), std::string::npos) << "the cause is not named:\n" << said;
            }
            EXPECT_EQ(told_without_cause(messages, full_disk), std::vector<std::string>())
                << "a failure told without its cause:\n" << listed(messages);
            EXPECT_EQ(times(said, "Cause:"), times(said, full_disk)) << "another cause named:\n" << said;
            for (const char* wrong : wrong_causes)
                EXPECT_EQ(said.find(wrong), std::string::npos) << "a wrong cause (" << wrong << "):\n" << said;
            if (::testing::Test::HasFailure()) return;
        }
        EXPECT_GT(failed_runs, 8) << "the walk failed too few runs to hold every file";
    }
}

namespace {

TEST_F(Causes, EachWriteOfAKeyAppendFailingInTurnNamesTheDisk) { walk_each_write_of_a_change(operation::append); }
TEST_F(Causes, EachWriteOfAPassphraseChangeFailingInTurnNamesTheDisk) {
    walk_each_write_of_a_change(operation::change);
}
TEST_F(Causes, EachWriteOfTheBuiltInDomainListFailingInTurnNamesTheDisk) {
    walk_each_write_of_a_change(operation::domain_list);
}

enum class damage { changed_byte, cut, wrong_key };

// A failure of content, not of a call: a key file or a cipher file with a
// changed byte, cut short, or locked under another key. What is said names
// no system cause (no "Cause:" line), and nothing changes. Every key file of
// the recoding and of the append is damaged in turn, not only the first.
TEST_F(Causes, AContentFailureNamesNoCause) {
    struct content_row {
        operation op;
        const char* file;   // in the secrets folder when it starts with '/', else in the user's folder
        damage how;
    };
    std::vector<content_row> rows;
    const char* const key_files[] = {private_names_file, private_store_file, public_names_file, public_store_file};
    for (const operation op : {operation::change, operation::append})
        for (const char* name : key_files)
            for (const damage how : {damage::changed_byte, damage::cut, damage::wrong_key})
                rows.push_back({op, name, how});
    for (const operation op : {operation::password, operation::container})
        for (const damage how : {damage::changed_byte, damage::cut})
            rows.push_back({op, op == operation::password ? "plain.txt_ciph" : "doc.txt_cph", how});
    // (Nothing in a file enciphered for a key authenticates its body: only
    // a cut one is refused.)
    rows.push_back({operation::elliptic, "c.ell", damage::cut});

    longnumber other_key;
    other_key.from_hex("5a5a5a5a0123456789abcdef0123456789abcdef");
    for (const content_row& row : rows) {
        const bool key_file = row.file[0] == '/';
        SCOPED_TRACE(std::to_string(static_cast<int>(row.op)) + " " + row.file + " damage " +
                     std::to_string(static_cast<int>(row.how)));
        prepare(row.op);
        const std::string locked = key_file ? dir + row.file + std::string(row.file == public_store_file ? "_cph" : "_c3")
                                            : user + "/" + row.file;
        if (row.how == damage::wrong_key) {
            // The same text, locked under another key.
            (void)qvtest::said_while([&] {
                bool ok = false;
                const std::string text = sessiontest::key_file_text(folder, row.file, storage_key, ok);
                ASSERT_TRUE(ok);
                qvtest::write_file(dir + row.file, text);
                const wxString plain = wxString::FromUTF8(dir + row.file);
                ASSERT_TRUE(row.file == public_store_file ? lock_file(plain, other_key, "D_jeu_8d", 0)
                                                          : legacy_lock_file(plain, other_key, "Mjifs_0_5", false));
            });
        } else {
            std::string bytes = qvtest::read_file(locked);
            ASSERT_GT(bytes.size(), 64u);
            if (row.how == damage::changed_byte)
                bytes[bytes.size() - 20] ^= 0x01;
            else
                bytes.resize(bytes.size() - 7);
            qvtest::write_file(locked, bytes);
        }
        const auto secrets_before = snapshot(dir), user_before = snapshot(user);
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            // A stale errno from before must not become the cause either.
            errno = EXDEV;
            const bool done = run(row.op);
            if (key_file) EXPECT_FALSE(done);
            said = out.text();
        }
        EXPECT_FALSE(said.empty()) << "the failure is not told";
        EXPECT_EQ(said.find("Cause:"), std::string::npos) << "a system cause for a failure of content:\n" << said;
        EXPECT_EQ(snapshot(dir), secrets_before) << "a secret file changed";
        EXPECT_EQ(snapshot(user), user_before) << "an output was left";
    }
}

// A salt history that is there but fails to read: the change is refused and
// names the cause; the history keeps its earlier records (written again, it
// would have held its last record alone) and no secret file changes.
TEST_F(Causes, AnUnreadableSaltHistoryStopsTheChangeAndKeepsIt) {
    prepare(operation::change);
    const std::string history = dir + "/old_salts.txt";
    qvtest::write_file(history, "an earlier record\n");
    const auto secrets_before = snapshot(dir);
    std::fflush(stdout);
    std::string said;
    bool done = true;
    {
        CapturedOutput out;
        // The history's read: after the check file's and the two read-backs
        // of the staged salt and check files.
        qvtest::failing_calls fs({{"fread", 6, EIO}});
        done = run(operation::change);
        EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        said = out.text();
    }
    EXPECT_FALSE(done);
    EXPECT_NE(said.find("The salt history could not be read"), std::string::npos) << said;
    EXPECT_NE(said.find(io_error), std::string::npos) << said;
    EXPECT_EQ(qvtest::read_file(history), "an earlier record\n");
    EXPECT_EQ(snapshot(dir), secrets_before) << "a secret file changed";
}

// A salt history that is there but cannot be opened (no right to it, no
// descriptor left, a failing disk) is no empty history: the change stops
// with the cause and the history keeps its records. One that is not there
// at all is begun with the new record.
TEST_F(Causes, ASaltHistoryThatCannotBeOpenedStopsTheChangeAndOneNotThereIsBegun) {
    const std::string history = dir + "/old_salts.txt";
    // Which open is the history's: the one whose failure the change tells so.
    prepare(operation::change);
    qvtest::write_file(history, "an earlier record\n");
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls counting;
        ASSERT_TRUE(run(operation::change));
        calls = counting.calls();
    });
    std::string history_open;
    for (const std::string& c : calls) {
        if (qvtest::occurrence_of(c, 0).name != "fopen") continue;
        prepare(operation::change);
        qvtest::write_file(history, "an earlier record\n");
        told_messages told;
        qvtest::failing_calls fs({qvtest::occurrence_of(c, EIO)});
        (void)run(operation::change);
        if (listed(told.said).find("The salt history could not be read") != std::string::npos) {
            history_open = c;
            break;
        }
    }
    ASSERT_FALSE(history_open.empty()) << "no open of the history is told as such";
    for (const int error : {EACCES, EMFILE, EIO}) {
        SCOPED_TRACE(history_open + " failing with " + std::to_string(error));
        prepare(operation::change);
        qvtest::write_file(history, "an earlier record\n");
        const auto secrets_before = snapshot(dir);
        std::vector<std::string> messages;
        bool done = true;
        {
            told_messages told;
            qvtest::failing_calls fs({qvtest::occurrence_of(history_open, error)});
            done = run(operation::change);
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
            messages = told.said;
        }
        EXPECT_FALSE(done) << "the change went on over a history it could not open";
        const std::string cause = qv::failure_cause(error).utf8_string();
        const auto told_so = std::find_if(messages.begin(), messages.end(), [&](const std::string& m) {
            return m.rfind("The salt history could not be read", 0) == 0 && m.find("\n" + cause) != std::string::npos;
        });
        EXPECT_NE(told_so, messages.end()) << listed(messages);
        EXPECT_EQ(qvtest::read_file(history), "an earlier record\n");
        EXPECT_EQ(snapshot(dir), secrets_before) << "a secret file changed";
    }
    // Not there at all: the change goes on, and the history begins with it.
    prepare(operation::change);
    std::remove(history.c_str());
    bool done = false;
    (void)qvtest::said_while([&] { done = run(operation::change); });
    EXPECT_TRUE(done);
    EXPECT_EQ(qvtest::read_file(history), "\n salt:0123456789abcdef \n");
}

// The writers (and a reader) of one file, each with a call failing: every
// one names the cause of the call that failed.
TEST_F(Causes, EachStepOfOneFileNamesTheCause) {
    const std::string scratch = qvtest::fresh_dir("one_file");
    const wxString at = wxString::FromUTF8(scratch);
    longnumber number;
    number.from_hex("0123456789abcdef0123456789abcdef");
    ellipse_portfolio builtins;
    add_builtin_domains(builtins);
    qvtest::write_file(scratch + "/listed.els", "some text");
    const struct {
        const char* what;
        qvtest::call_failure failing;
        const char* told;
        const char* cause;
        std::function<void()> write;
    } rows[] = {
        {"the salt file", {"write", 1, ENOSPC}, "The salt file could not be written", full_disk,
         [] {
             wxString salt;
             (void)qv::begin_hatching(salt);
         }},
        {"the salt history", {"write", 2, EIO}, "The salt history could not be written", io_error,
         [] {
             wxString salt;
             (void)qv::begin_hatching(salt);
         }},
        {"the salt file read by the first run (\"does not hold the salt\")", {"fopen", 1, EIO},
         "The salt file could not be read", io_error,
         [] { (void)qv::hatch_and_imprint("pass", "pass", answers(false)); }},
        {"a number file", {"write", 1, ENOSPC}, "lonufil write error", full_disk,
         [&] { (void)number.save_lonufil(at + "/number.bin"); }},
        {"a number file's fsync", {"fsync", 1, EIO}, "lonufil write error", io_error,
         [&] { (void)number.save_lonufil(at + "/number.bin"); }},
        {"the pool file", {"write", 1, ENOSPC}, "lonufil write error", full_disk,
         [&] { (void)random_pool.save_pool(at + "/pool.bin"); }},
        {"a MAC file", {"write", 1, ENOSPC}, "MAC File\nwrite error", full_disk,
         [&] { (void)write_mac_file(storage_key, at + "/listed.els", "sha4", "Zozud_l3"); }},
        {"a MAC file's hash", {"fopen", 1, EIO}, "Could not make MAC", io_error,
         [&] { (void)write_mac_file(storage_key, at + "/listed.els", "sha4", "Zozud_l3"); }},
        {"a domain list", {"write", 1, ENOSPC}, "could not open domain-list file for writing", full_disk,
         [&] { (void)builtins.save(at + "/list.els"); }},
        {"a domain list read", {"fopen", 1, EIO}, "could not open domain-list file", io_error,
         [&] {
             ellipse_portfolio read;
             (void)read.load(at + "/listed.els", 0);
         }},
        {"a domain exported", {"write", 2, ENOSPC}, "could not open domain file for writing", full_disk,
         [&] { (void)export_domain(*builtins.items[0], at); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        prepare(operation::first_run);
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({row.failing});
            row.write();
            EXPECT_EQ(fs.failed(), 1) << "the planned failure never happened";
            said = out.text();
        }
        const std::size_t told = said.find(row.told);
        ASSERT_NE(told, std::string::npos) << said;
        // The cause stands on the line after the words.
        EXPECT_EQ(said.find(row.cause, told), said.find(std::string("\n") + row.cause, told) + 1) << said;
        EXPECT_EQ(times(said, "Cause:"), times(said, row.cause)) << "another cause named:\n" << said;
    }
}

// A plain file that was locked but could not be removed: the user cleans a
// key file by hand, but a blank store holds no key text, and the words say
// so.
TEST_F(Causes, ABlankStoreLeftPlainIsNoKeyTextToClean) {
    const std::string blank = qvtest::fresh_dir("blank");
    const std::string keyed = qvtest::fresh_dir("keyed");
    qvtest::write_file(keyed + "/names", "\n id: causekey_one  Name: Holder_One  ");
    const struct {
        const char* what;
        std::function<void()> lock;
        const char* says;
        const char* never;
    } rows[] = {
        {"a new folder's blank stores", [&] { (void)blank_key_stores(wxString::FromUTF8(blank), storage_key); },
         "It holds no key text: there is nothing to clean by hand.", "must clean manually"},
        {"a key file with key text",
         [&] { (void)legacy_lock_file(wxString::FromUTF8(keyed + "/names"), storage_key, "Mjifs_0_5", false); },
         "must clean manually", "nothing to clean by hand"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::fflush(stdout);
        std::string said;
        {
            CapturedOutput out;
            qvtest::failing_calls fs({{"remove", 1, EIO}});
            row.lock();
            EXPECT_EQ(fs.failed(), 1) << "the planned failure never happened";
            said = out.text();
        }
        EXPECT_NE(said.find(row.says), std::string::npos) << said;
        EXPECT_NE(said.find(io_error), std::string::npos) << said;
        EXPECT_EQ(said.find(row.never), std::string::npos) << said;
    }
}

// A removal of the plaintext after its lock that fails is a failure, also
// where a look at the file would fail as well: no look stands in for the
// removal's own answer.
TEST_F(Causes, AFailedRemovalIsNotTakenForDone) {
    const std::string keyed = qvtest::fresh_dir("removal");
    const std::string plain = keyed + "/names";
    const auto lock = [&] {
        qvtest::write_file(plain, "\n id: causekey_one  Name: Holder_One  ");
        std::remove((plain + "_c3").c_str());
        return legacy_lock_file(wxString::FromUTF8(plain), storage_key, "Mjifs_0_5", false);
    };
    // The removal of the plaintext is the lock's last "remove"; then the
    // calls of a lock where it fails, and a look after it (where the lock
    // makes one) failing too.
    std::vector<std::string> calls;
    (void)qvtest::said_while([&] {
        qvtest::failing_calls fs;
        ASSERT_TRUE(lock());
        calls = fs.calls();
    });
    const auto last_remove = std::find_if(calls.rbegin(), calls.rend(),
                                          [](const std::string& c) { return c.rfind("remove", 0) == 0; });
    ASSERT_NE(last_remove, calls.rend());
    // A copy: `calls` is filled again below.
    const std::string removal_call = *last_remove;
    std::vector<qvtest::call_failure> plan = {qvtest::occurrence_of(removal_call, EIO)};
    (void)qvtest::said_while([&] {
        qvtest::failing_calls fs(plan);
        EXPECT_FALSE(lock());
        calls = fs.calls();
    });
    const auto removal = std::find(calls.begin(), calls.end(), removal_call);
    ASSERT_NE(removal, calls.end());
    for (auto it = removal; it != calls.end(); ++it)
        if (it->rfind("stat", 0) == 0) {
            plan.push_back(qvtest::occurrence_of(*it, EIO));
            break;
        }
    std::fflush(stdout);
    std::string said;
    bool locked = true;
    {
        CapturedOutput out;
        qvtest::failing_calls fs(plan);
        locked = lock();
        EXPECT_TRUE(fs.unfired().empty());
        said = out.text();
    }
    EXPECT_FALSE(locked) << "a removal that failed was taken for done";
    EXPECT_NE(said.find("must clean manually"), std::string::npos) << said;
    EXPECT_NE(said.find(io_error), std::string::npos) << said;
    EXPECT_TRUE(qv::file_exists(plain)) << "the plain file is there to clean";
}

}  // namespace
