// A process killed at every file-system step of a passphrase change and of a
// key append, then a restart: exactly one passphrase opens every file with
// the same keys, and no plain key text is left anywhere. The same under a
// file-size limit and on a full file system, and a start-up over planted
// leftovers of every kind.
#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>

#include "builtin_domain_list.h"
#include "crash_domain_list.h"
#include "crash_password_cipher.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"
#include "failing_calls.h"
#include "guard.h"
#include "hatch.h"
#include "journal.h"
#include "killed_child.h"
#include "key_entry.h"
#include "key_pair.h"
#include "keys.h"
#include "login.h"
#include "mac_file.h"
#include "private_keys.h"
#include "public_key_ring.h"
#include "secret_key_export.h"
#include "passphrase_change.h"
#include "secure_buffer.h"
#include "session_test_util.h"
#include "startup_recovery.h"
#include "thread_setting.h"

using qvtest::CapturedOutput;
using sessiontest::snapshot;

namespace {

// The start-up removes private temporary folders of processes that are gone:
// the test's own live under its own TMPDIR, never the machine's.
class PrivateTmp : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string t = qvtest::temp_root() + "/tmp";
        std::filesystem::create_directories(t);
        ::setenv("TMPDIR", t.c_str(), 1);
    }
};
::testing::Environment* const tmp_env = ::testing::AddGlobalTestEnvironment(new PrivateTmp);
::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

const char* const key_one = "crashkey_one";
const char* const key_two = "crashkey_two";

using qvtest::child_run;

// Runs `op` in a child process, ended at step `at` (0: never), with its
// standard output quiet, no worker threads (they do not survive fork()) and
// under a file-size limit when one is given.
child_run run_in_child(const std::function<void()>& op, int at, rlim_t size_limit = 0) {
    return qvtest::run_in_killed_child(op, at, [size_limit] {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        static const int no_workers = 0;
        set_thread_setting(&no_workers);
        if (size_limit) {
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit lim{};
            lim.rlim_cur = lim.rlim_max = size_limit;
            ::setrlimit(RLIMIT_FSIZE, &lim);
        }
    });
}

// What a file system without hard links refuses (FAT on a USB stick, some
// network and user-space file systems).
const std::vector<qvtest::call_failure> no_hard_links = {{"link", 0, EPERM}, {"linkat", 0, EPERM}};

// How many calls `fs` failed of those the file system refuses all along
// (`refused`): a walk on a file system lacking a feature asserts that some
// run tried that feature, or the walk tests nothing of it.
int refusals(const qvtest::failing_calls& fs, const std::vector<qvtest::call_failure>& refused) {
    int n = 0;
    for (const qvtest::call_failure& f : refused) n += fs.failed(f.name);
    return n;
}
const char* never_refused = "no run tried what the file system lacks, so nothing was refused it: ";

// The calls of a run that a walk makes fail in turn. Each one would take
// the whole walk of a key-file change near a minute (every run relocks the
// key files), so by default each kind of call fails at four of its
// occurrences, its first, its last and two spread between (every one where
// it has no more; under the sanitizers, which look for faults rather than
// volume, its first and its last); QV_EVERY_CALL=1 walks every call.
std::vector<std::string> calls_to_fail(const std::vector<std::string>& calls) {
    if (std::getenv("QV_EVERY_CALL")) return calls;
#ifdef QV_SANITIZED
    constexpr int spread = 2;
#else
    constexpr int spread = 4;
#endif
    std::map<std::string, int> total;
    for (const std::string& c : calls) ++total[qvtest::occurrence_of(c, 0).name];
    std::vector<std::string> out;
    for (const std::string& c : calls) {
        const qvtest::call_failure o = qvtest::occurrence_of(c, 0);
        const int n = total[o.name];
        bool chosen = n <= spread;
        for (int i = 0; !chosen && i < spread; ++i) chosen = o.nth == 1 + (i * (n - 1) + (spread - 1) / 2) / (spread - 1);
        if (chosen) out.push_back(c);
    }
    return out;
}

// Runs `op` from the state `restore` makes, on the file system that refuses
// `refused`, once to count its calls and then once with each of
// calls_to_fail() failing in turn (EIO), and has `judge` look at what each
// run left; adds what the file system refused to `refused_times`. Gives how
// many calls failed.
int fail_every_call(const std::vector<qvtest::call_failure>& refused, const std::function<void()>& restore,
                    const std::function<void()>& op, const std::function<void(const std::string&)>& judge,
                    int& refused_times) {
    // Each run starts with nothing waiting to be printed, so that the calls
    // of every run come in the same order.
    const auto run = [&](const std::vector<qvtest::call_failure>& plan, const std::string& failing) {
        restore();
        std::fflush(stdout);
        CapturedOutput quiet;
        qvtest::failing_calls fs(plan);
        op();
        refused_times += refusals(fs, refused);
        const std::vector<std::string> unfired = fs.unfired();
        EXPECT_EQ(std::count(unfired.begin(), unfired.end(), failing), 0)
            << "the planned failure of " << failing << " never happened";
        return fs.calls();
    };
    const std::vector<std::string> calls = calls_to_fail(run(refused, ""));
    EXPECT_GT(calls.size(), 10u);
    for (const std::string& call : calls) {
        std::vector<qvtest::call_failure> plan = refused;
        plan.push_back(qvtest::occurrence_of(call, EIO));
        (void)run(plan, call);
        judge(call);
    }
    return static_cast<int>(calls.size());
}

// Every regular file under a folder, with its path.
std::vector<std::string> files_under(const std::string& root) {
    std::vector<std::string> out;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file(ec)) out.push_back(it->path().string());
    return out;
}

// A tmpfs of `size` mounted on the empty folder `where` (root only). The
// caller unmounts it.
bool mount_tmpfs(const std::string& where, const char* size) {
    const std::string options = std::string("size=") + size + ",mode=0700";
    return ::geteuid() == 0 && ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
}

std::set<std::string> names_in(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& [name, bytes] : snapshot(dir)) names.insert(name);
    return names;
}

class Crash : public sessiontest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        lock_key_files = 1;
        (void)qvtest::said_while([&] { blank_key_stores(folder, sessiontest::startup_key()); });
        wxString salt_text;
        qv::hatch_answers none;
        none.make_key_pair = [] { return 0; };
        none.holder_name = [](wxString&) { return 0; };
        none.overwrite_with_blank = [] { return 0; };
        (void)qvtest::said_while([&] {
            ASSERT_TRUE(qv::begin_hatching(salt_text));
            ASSERT_EQ(qv::hatch_and_imprint("old pass", "old pass", none), qv::hatch_outcome::hatched);
            current_domain.set_p256r1();
            one = ell_privkey::from_int(4242, current_domain, key_one, "Holder_One");
            two = ell_privkey::from_int(777, current_domain, key_two, "Holder_Two");
            ASSERT_EQ(append_key_pair(folder, storage_key, one, public_of(one)), store_result::ok);
            ASSERT_TRUE(qv::save_pool_if_armed());
        });
        old_key.copy_all(storage_key);
        old_salt.copy_all(passphrase_salt);
        new_salt.from_hex("0123456789abcdef0123456789abcdef");
        original = snapshot(dir);
        ASSERT_TRUE(original.count("randpool.rnpl"));
    }

    static ell_pubkey public_of(const ell_privkey& k) {
        return ell_pubkey::from_parts(k.A, k.domain_name, k.key_id, k.holder_name);
    }

    // The folder and the session as they were before the operation.
    void restore(const std::string& where) { restore(where, original); }
    void restore(const std::string& where, const std::map<std::string, std::string>& files) {
        qvtest::put_back_folder(where, files);
        storage_key.copy_all(old_key);
        passphrase_salt.copy_all(old_salt);
        stretchfactor = 1;
        armed = 1;
    }

    void change() {
        (void)qv::change_passphrase("old pass", "new pass", "new pass", new_salt, 2, [] { return 0; });
    }
    void append() { (void)append_key_pair(secrets_directory, storage_key, two, public_of(two)); }

    bool logs_in(const wxString& passphrase) {
        qv::login_check check;
        wxString shown;
        check.load_salt(shown);
        return !check.close_pending && check.attempt(passphrase) == qv::login_outcome::logged_in;
    }

    // Whether the keys of every store are the ones the operation may leave:
    // key one always, key two in all four files or in none.
    bool same_keys(const wxString& where, std::string& why) {
        std::vector<private_key_record> priv;
        std::vector<public_key_record> pub;
        std::vector<key_name_record> priv_names, pub_names;
        if (read_private_store(where, storage_key, priv) != store_read::ok ||
            read_public_store(where, storage_key, pub) != store_read::ok ||
            read_key_names(where, storage_key, true, priv_names) != store_read::ok ||
            read_key_names(where, storage_key, false, pub_names) != store_read::ok) {
            why = "a store does not open under the valid passphrase";
            return false;
        }
        auto count = [](const auto& records, const char* id) {
            int n = 0;
            for (const auto& r : records) n += r.id == id;
            return n;
        };
        for (const char* id : {key_one, key_two}) {
            const int n = count(priv, id);
            if (count(pub, id) != n || count(priv_names, id) != n || count(pub_names, id) != n ||
                n != (id == key_one ? 1 : n) || n > 1) {
                why = std::string("the four files disagree on ") + id;
                return false;
            }
        }
        for (const private_key_record& r : priv) {
            longnumber d;
            if (!decipher_stored_d(r.d, storage_key, d) ||
                !longnumber::equals(d, r.id == key_one ? one.d : two.d)) {
                why = "a private scalar changed";
                return false;
            }
        }
        return true;
    }

    // After the restart: what the start-up and a login make of the folder.
    // Counts a lockout (not exactly one passphrase opening every store with
    // the same keys) and a leftover (plain key text anywhere, or a file the
    // folder did not hold before).
    void check_restart(const std::string& where, bool passphrase_may_change, const std::string& trace) {
        SCOPED_TRACE(trace);
        const wxString w = wxString::FromUTF8(where.c_str());
        const auto fs = on_file_system();
        CapturedOutput out;
        const qv::startup_recovery_report report = qv::recover_secrets_folder(w);
        EXPECT_NE(report.journal, qv::startup_recovery_report::change::failed) << out.text();
        const auto look_for_leftovers = [&] {
            bool leftover = false;
            for (const std::string& root : {where, qv::private_temp_directory()})
                for (const std::string& f : files_under(root))
                    if (qvtest::read_file(f).find("crashkey") != std::string::npos) {
                        ADD_FAILURE() << "plain key text in " << f;
                        leftover = true;
                    }
            if (names_in(where) != names_in_original()) {
                std::string names;
                for (const std::string& n : names_in(where)) names += n + " ";
                ADD_FAILURE() << "files after the restart: " << names;
                leftover = true;
            }
            plain_leftovers += leftover;
        };
        if (!plain_until_login) look_for_leftovers();

        const bool old_opens = logs_in("old pass");
        longnumber old_found;
        old_found.copy_all(storage_key);
        const bool new_opens = passphrase_may_change && logs_in("new pass");
        if (old_opens && !new_opens) storage_key.copy_all(old_found);
        std::string why;
        bool locked_out = old_opens == new_opens;
        if (locked_out) why = old_opens ? "both passphrases open" : "no passphrase opens";
        if (!locked_out && !same_keys(w, why)) locked_out = true;
        if (!locked_out && qv::file_exists(where + "/randpool.rnpl")) {
            randpool reader(w, storage_key);
            if (!reader.load_pool(w + "/randpool.rnpl")) {
                locked_out = true;
                why = "the pool file does not open";
            }
        }
        if (locked_out) ADD_FAILURE() << why << "\n" << out.text();
        lockouts += locked_out;
        if (plain_until_login) look_for_leftovers();
        // What the user is told matches what opens.
        if (report.journal == qv::startup_recovery_report::change::completed && passphrase_may_change) {
            EXPECT_TRUE(out.has("the NEW passphrase is now valid") && new_opens) << out.text();
        }
        if (report.journal == qv::startup_recovery_report::change::undone && passphrase_may_change) {
            EXPECT_TRUE(out.has("the OLD passphrase is still valid") && old_opens) << out.text();
        }
    }

    std::set<std::string> names_in_original() const {
        std::set<std::string> names;
        for (const auto& [name, bytes] : original) names.insert(name);
        return names;
    }

    // Kills the operation at each of its steps in turn; gives the count.
    // Where root may mount one, the folder is a small tmpfs: a kill loses
    // nothing that the page cache holds, and the loop does not wait for the
    // disk at every fsync.
    int kill_at_every_step(const std::function<void()>& op, bool passphrase_may_change) {
        const std::string where = quick_folder();
        return kill_at_every_step(where, original, op, passphrase_may_change);
    }
    int kill_at_every_step(const std::string& where, const std::map<std::string, std::string>& start,
                           const std::function<void()>& op, bool passphrase_may_change) {
        restore(where, start);
        const child_run whole = run_in_child(on_file_system(op), 0);
        EXPECT_FALSE(whole.killed);
        EXPECT_GT(whole.steps, 4) << whole.log;
        check_restart(where, passphrase_may_change, "not killed");
        for (int step = 1; step <= whole.steps; ++step) {
            restore(where, start);
            const child_run r = run_in_child(on_file_system(op), step);
            EXPECT_TRUE(r.killed) << step;
            check_restart(where, passphrase_may_change, "killed at step " + std::to_string(step) + " of\n" + whole.log);
        }
        std::printf("%d steps, %d lockouts, %d plain leftovers\n", whole.steps, lockouts, plain_leftovers);
        return whole.steps;
    }

    // What a kill while logged in leaves: the plain text of each of the
    // key files `names` of the secrets folder `where`, without its locked form.
    void leave_plain(const std::string& where, const std::vector<const char*>& names) {
        const wxString w = wxString::FromUTF8(where.c_str());
        for (const char* name : names) {
            bool ok = false;
            const std::string text = sessiontest::key_file_text(w, name, storage_key, ok);
            ASSERT_TRUE(ok) << name;
            const std::string locked = where + name + (std::string(name) == public_store_file ? "_cph" : "_c3");
            ASSERT_EQ(std::remove(locked.c_str()), 0) << locked;
            qvtest::write_file(where + name, text);
        }
    }

    // fail_every_call() on the fixture's file system from the folder
    // `start`, with a restart after each run.
    int fail_every_call(const std::string& where, const std::map<std::string, std::string>& start,
                        const std::function<void()>& op, bool passphrase_may_change) {
        const int calls = ::fail_every_call(
            refused, [&] { restore(where, start); }, op,
            [&](const std::string& call) { check_restart(where, passphrase_may_change, call + " failing"); },
            refused_times);
        std::printf("%d calls failed in turn, %d lockouts, %d plain leftovers\n", calls, lockouts, plain_leftovers);
        return calls;
    }

    // The folder starts from plain key files that a kill while logged in
    // left: the start-up keeps them, and only the login locks them.
    bool plain_until_login = false;

    // The calls that the secrets folder's file system refuses (none: an
    // ordinary one), made to fail in the operation and in the restart alike.
    std::vector<qvtest::call_failure> refused;
    // While the plan lives; at its end, what it refused is added to
    // `refused_times`.
    using file_system_plan = std::unique_ptr<qvtest::failing_calls, std::function<void(qvtest::failing_calls*)>>;
    file_system_plan on_file_system(std::vector<qvtest::call_failure> also = {}) const {
        if (refused.empty() && also.empty()) return nullptr;
        also.insert(also.end(), refused.begin(), refused.end());
        return file_system_plan(new qvtest::failing_calls(also), [this](qvtest::failing_calls* fs) {
            refused_times += refusals(*fs, refused);
            delete fs;
        });
    }
    std::function<void()> on_file_system(const std::function<void()>& op) const {
        return [this, op] {
            const auto fs = on_file_system();
            op();
        };
    }
    mutable int refused_times = 0;

    // A tmpfs mounted for the test (made the secrets folder), or the test's
    // own folder where none can be mounted.
    std::string quick_folder() {
        const std::string mnt = qvtest::fresh_dir("quick");
        if (!mount_tmpfs(mnt, "4m")) return dir;
        mounted = mnt;
        secrets_directory = wxString::FromUTF8(mnt.c_str());
        return mnt;
    }
    void TearDown() override {
        if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
        Fixture::TearDown();
    }
    std::string mounted;

    ell_privkey one, two;
    longnumber old_key, old_salt, new_salt;
    std::map<std::string, std::string> original;
    int lockouts = 0;
    int plain_leftovers = 0;

    // One case of the walk on a file system without hard links (below).
    enum class without_links { change, append, login, finish, undo };
    void on_a_file_system_without_hard_links(without_links which);
};

TEST_F(Crash, PassphraseChangeKilledAtEveryStep) {
    EXPECT_GT(kill_at_every_step([this] { change(); }, true), 10);
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

TEST_F(Crash, KeyAppendKilledAtEveryStep) {
    EXPECT_GT(kill_at_every_step([this] { append(); }, false), 4);
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

// The secrets folder on a file system without hard links: every operation
// that changes it, killed at every step and with every file call failing in
// turn, leaves exactly one passphrase opening every file with the same keys,
// no plain key text and no file the folder did not hold. Each case is a test
// of its own, so that the parts of the test program that run side by side
// share them.
void Crash::on_a_file_system_without_hard_links(without_links which) {
    refused = no_hard_links;
    const std::string where = quick_folder();
    const auto read_every_store = [this] {
        std::string why;
        (void)same_keys(secrets_directory, why);
    };
    // The change killed at its third rename after the intent record: some
    // files are in place, some still staged.
    const auto change_killed_half_way = [&] {
        const child_run whole = run_in_child(on_file_system([this] { change(); }), 0);
        restore(where);
        int at = 0, renames = 0;
        bool recorded = false;
        std::istringstream steps(whole.log);
        std::string line;
        for (int i = 1; at == 0 && std::getline(steps, line); ++i) {
            if (line == std::string("commit ") + (qv::journal_file_name + 1)) recorded = true;
            if (recorded && line.rfind("rename ", 0) == 0 && ++renames == 3) at = i;
        }
        ASSERT_GT(at, 0) << whole.log;
        (void)run_in_child(on_file_system([this] { change(); }), at);
        ASSERT_TRUE(qv::file_exists(where + qv::journal_file_name));
    };
    const struct {
        without_links which;
        const char* name;
        std::function<void()> prepare;  // from the fixture's folder
        std::function<void()> run;
        bool passphrase_may_change;
        bool plain_until_login = false;
    } cases[] = {
        {without_links::change, "a passphrase change", [] {}, [this] { change(); }, true},
        {without_links::append, "storing a key pair", [] {}, [this] { append(); }, false},
        {without_links::login, "a login over the plain key files a kill left, then every store read",
         [&] {
             const auto fs = on_file_system();
             leave_plain(where, {private_names_file, private_store_file, public_names_file, public_store_file});
         },
         [&] {
             (void)logs_in("old pass");
             read_every_store();
         },
         false, true},
        {without_links::finish, "the start-up finishing a change killed half-way", change_killed_half_way,
         [] { (void)qv::recover_secrets_folder(secrets_directory); }, true},
        {without_links::undo, "the start-up undoing a change killed half-way whose staged file is lost",
         [&] {
             change_killed_half_way();
             std::string lost;
             for (const auto& [name, bytes] : snapshot(where))
                 if (name.size() > 7 && name.compare(name.size() - 7, 7, ".recode") == 0) lost = name;
             ASSERT_FALSE(lost.empty());
             ASSERT_EQ(std::remove((where + "/" + lost).c_str()), 0);
         },
         [] { (void)qv::recover_secrets_folder(secrets_directory); }, true},
    };
    int ran = 0;
    for (const auto& c : cases) {
        if (c.which != which) continue;
        ++ran;
        SCOPED_TRACE(c.name);
        restore(where);
        (void)qvtest::said_while([&] { c.prepare(); });
        const std::map<std::string, std::string> start = snapshot(where);
        plain_until_login = c.plain_until_login;
        // (A start-up's recovery alone links nothing: the case's restarts
        // and logins are where its file system refuses.)
        const int refused_before = refused_times;
        (void)kill_at_every_step(where, start, c.run, c.passphrase_may_change);
        (void)fail_every_call(where, start, c.run, c.passphrase_may_change);
        EXPECT_GT(refused_times, refused_before) << never_refused << refused.front().name;
    }
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

TEST_F(Crash, OnAFileSystemWithoutHardLinksAPassphraseChange) {
    on_a_file_system_without_hard_links(without_links::change);
}
TEST_F(Crash, OnAFileSystemWithoutHardLinksStoringAKeyPair) {
    on_a_file_system_without_hard_links(without_links::append);
}
TEST_F(Crash, OnAFileSystemWithoutHardLinksALoginOverPlainKeyFiles) {
    on_a_file_system_without_hard_links(without_links::login);
}
TEST_F(Crash, OnAFileSystemWithoutHardLinksTheStartUpFinishingAChange) {
    on_a_file_system_without_hard_links(without_links::finish);
}
TEST_F(Crash, OnAFileSystemWithoutHardLinksTheStartUpUndoingAChange) {
    on_a_file_system_without_hard_links(without_links::undo);
}

// Everything a rewrite of the key files or the domain list may change, read
// as the program reads it under the valid key: each file's records in their
// order (private scalars deciphered), and the domain list's bytes when its
// MAC matches. Two folders with the same state hold the same keys.
std::string folder_state(const wxString& where, const longnumber& key) {
    std::vector<private_key_record> priv;
    std::vector<public_key_record> pub;
    std::vector<key_name_record> priv_names, pub_names;
    if (read_private_store(where, key, priv) != store_read::ok || read_public_store(where, key, pub) != store_read::ok ||
        read_key_names(where, key, true, priv_names) != store_read::ok ||
        read_key_names(where, key, false, pub_names) != store_read::ok)
        return "a key file does not open";
    std::string state;
    for (const key_name_record& r : priv_names) state += "private name " + r.id.utf8_string() + " " + r.name.utf8_string() + "\n";
    for (const key_name_record& r : pub_names) state += "public name " + r.id.utf8_string() + " " + r.name.utf8_string() + "\n";
    for (const private_key_record& r : priv) {
        longnumber d;
        wxString hex;
        if (!decipher_stored_d(r.d, key, d)) return "a private scalar does not decipher";
        d.to_hex(hex, 0);
        state += "private " + r.id.utf8_string() + " " + r.domain.utf8_string() + " " + hex.utf8_string() + "\n";
    }
    for (const public_key_record& r : pub)
        state += "public " + r.id.utf8_string() + " " + r.domain.utf8_string() + " " + r.ax.utf8_string() + " " +
                 r.ay.utf8_string() + "\n";
    const wxString list = crashtest::list_path(where);
    if (qv::file_exists(list.utf8_string())) {
        if (!verify_mac_file(key, list, "default", true)) return "the domain list's MAC does not match";
        state += qvtest::read_file(list.utf8_string());
    }
    return state;
}

// The entries of the private temporary folder.
std::set<std::string> temp_entries() {
    std::set<std::string> out;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(qv::private_temp_directory(), ec), end; !ec && it != end; it.increment(ec))
        out.insert(it->path().filename().string());
    return out;
}

// A forked child shares the test's private temporary folder. What a killed
// child left there belongs to a process that is gone: it moves into a folder
// named as that process's own would be, where the start-up looks for it.
void hand_over_child_temp(const std::set<std::string>& before, pid_t pid) {
    const std::string own = qv::private_temp_directory();
    const std::string gone = own.substr(0, own.find_last_of('/')) + "/qv-" + std::to_string(pid) + "-killed";
    for (const std::string& name : temp_entries())
        if (!before.count(name)) {
            std::filesystem::create_directories(gone);
            std::filesystem::rename(own + "/" + name, gone + "/" + name);
        }
}

// One rewrite of the table: what it starts from, and the rewrite itself.
struct rewrite_case {
    const char* name;
    std::function<void()> prepare;   // run on the fixture's folder before the snapshot
    std::function<void()> run;       // the rewrite, in the child
};

// The rewrites of the table, one test each, so that the program's shards
// share them out.
const char* const rewrite_names[] = {"delete_the_middle_of_three_private_keys", "import_a_secret_key",
                                     "store_a_key_pair", "delete_from_the_public_ring",
                                     "reorder_the_public_ring", "save_the_domain_list"};

class EveryRewrite : public Crash, public testing::WithParamInterface<int> {};

// Kills a rewrite at each of its file-system steps in turn, and runs it
// under file-size limits; after the start-up's recovery the folder holds the state before or the state after
// the rewrite, never a mix, with exactly the files of one of them and no
// plain key text under the secrets folder or the private temporary folder.
TEST_P(EveryRewrite, KilledAtEveryStep) {
    const ell_privkey three = ell_privkey::from_int(991, current_domain, "crashkey_three", "Holder_Three");
    const ell_privkey imported = ell_privkey::from_int(31337, current_domain, "crashkey_import", "Holder_Import");
    const std::string tray = qvtest::fresh_dir("tray");
    ASSERT_EQ(export_secret_key(imported, "transfer pass", wxString::FromUTF8(tray + "/exported"), 2),
              export_outcome::exported);
    const wxString transfer = wxString::FromUTF8(tray + "/exported.ciph");
    const auto three_pairs = [&] {
        ASSERT_EQ(append_key_pair(secrets_directory, storage_key, two, public_of(two)), store_result::ok);
        ASSERT_EQ(append_key_pair(secrets_directory, storage_key, three, public_of(three)), store_result::ok);
    };
    const auto builtin_list = [&] {
        ASSERT_EQ(write_builtin_domain_list(secrets_directory, storage_key), domain_list_outcome::written);
    };
    const std::vector<rewrite_case> cases = {
        {rewrite_names[0], three_pairs,
         [&] { (void)delete_private_key(secrets_directory, storage_key, key_two); }},
        {rewrite_names[1], [] {},
         [&] {
             secret_key_notes notes;
             (void)import_private_key(secrets_directory, storage_key, transfer, "transfer pass", notes);
         }},
        {rewrite_names[2], [] {},
         [&] {
             ell_privkey k = two;
             (void)store_key_pair(secrets_directory, storage_key, k, current_domain, key_id_suffix(k.A), [] { return 1; });
         }},
        {rewrite_names[3], three_pairs,
         [&] {
             ell_pubkey current = public_of(two);
             (void)delete_ring_key(secrets_directory, storage_key, {1, key_two}, current);
         }},
        {rewrite_names[4], three_pairs,
         [&] { (void)move_ring_key(secrets_directory, storage_key, {2, "crashkey_three"}, ring_move::top); }},
        {rewrite_names[5], builtin_list,
         [&] { crashtest::save_two_domains(secrets_directory, storage_key); }},
    };
    ASSERT_EQ(std::size(rewrite_names), cases.size());
    const std::string where = quick_folder();
    int total_steps = 0;
    {
        const rewrite_case& c = cases.at(static_cast<std::size_t>(GetParam()));
        SCOPED_TRACE(c.name);
        restore(where);
        (void)qvtest::said_while([&] { c.prepare(); });
        const std::map<std::string, std::string> start = snapshot(where);
        const std::string before = folder_state(secrets_directory, storage_key);
        const child_run whole = run_in_child(c.run, 0);
        ASSERT_FALSE(whole.killed);
        const std::string after = folder_state(secrets_directory, storage_key);
        const std::set<std::string> names_before = [&] {
            std::set<std::string> n;
            for (const auto& [name, bytes] : start) n.insert(name);
            return n;
        }();
        const std::set<std::string> names_after = names_in(where);
        ASSERT_NE(before, after) << "the rewrite changed nothing\n" << whole.log;
        EXPECT_GT(whole.steps, 3) << whole.log;
        total_steps += whole.steps;
        // The child ended at `step` (0: never) under a file-size limit
        // (0: none), then the start-up's recovery.
        const auto run_and_restart = [&](int step, rlim_t limit) {
            restore(where, start);
            const std::set<std::string> temp_before = temp_entries();
            const child_run r = run_in_child(c.run, step, limit);
            if (step > 0) { EXPECT_TRUE(r.killed); }
            hand_over_child_temp(temp_before, r.pid);
            CapturedOutput out;
            const qv::startup_recovery_report report = qv::recover_secrets_folder(secrets_directory);
            EXPECT_NE(report.journal, qv::startup_recovery_report::change::failed) << out.text();
            const std::string now = folder_state(secrets_directory, storage_key);
            const bool mixed = now != before && now != after;
            lockouts += mixed;
            if (mixed) ADD_FAILURE() << "neither the old nor the new state:\n" << now;
            bool leftover = names_in(where) != (now == after ? names_after : names_before);
            // Every private temporary folder: the test's own and a killed child's.
            const std::string temp_base = std::getenv("TMPDIR");
            for (const std::string& root : {where, temp_base})
                for (const std::string& f : files_under(root))
                    if (qvtest::read_file(f).find("crashkey") != std::string::npos) {
                        ADD_FAILURE() << "plain key text in " << f;
                        leftover = true;
                    }
            if (leftover) {
                std::string names;
                for (const std::string& n : names_in(where)) names += n + " ";
                ADD_FAILURE() << "files after the restart: " << names;
            }
            plain_leftovers += leftover;
        };
        for (int step = 1; step <= whole.steps; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step) + " of\n" + whole.log);
            run_and_restart(step, 0);
        }
        // A full disk: every write past the limit fails.
        for (rlim_t limit : {1, 300, 3000}) {
            SCOPED_TRACE("size limit " + std::to_string(limit));
            run_and_restart(0, limit);
        }
    }
    std::printf("%d steps, %d mixed states, %d leftovers\n", total_steps, lockouts, plain_leftovers);
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

INSTANTIATE_TEST_SUITE_P(Crash, EveryRewrite, testing::Range(0, static_cast<int>(std::size(rewrite_names))),
                         [](const testing::TestParamInfo<int>& i) { return std::string(rewrite_names[i.param]); });

// One decipher of the table: its cipher file (made once, in the user's
// folder) and the run itself, in the child.
struct decipher_case {
    const char* name;
    std::function<void(const std::string& user)> prepare;
    std::function<void(const std::string& user)> run;
};

// Whether the user's folder after a kill and the start-up holds what it held
// before, or that plus finished outputs of the run (`finished`: the folder
// after a run that was not killed), and nothing else: every file holds its
// earlier or its finished bytes, no earlier bytes are lost, and a name that
// keeps an earlier file appears only once the new file took its place.
std::string judge_user_folder(const std::map<std::string, std::string>& before,
                              const std::map<std::string, std::string>& finished,
                              const std::map<std::string, std::string>& now) {
    std::string why;
    for (const auto& [name, bytes] : now) {
        const auto b = before.find(name), f = finished.find(name);
        if (b == before.end() && f == finished.end()) why += "a file the run does not leave: " + name + "\n";
        else if ((b == before.end() || b->second != bytes) && (f == finished.end() || f->second != bytes))
            why += "neither the earlier nor the finished bytes: " + name + "\n";
        if (b == before.end() && name.size() > 4 && name.compare(name.size() - 4, 4, "_old") == 0) {
            const std::string displaced = name.substr(0, name.size() - 4);
            const auto d = now.find(displaced);
            if (d == now.end() || d->second != finished.at(displaced))
                why += "an earlier file's second name without the new file: " + name + "\n";
        }
    }
    for (const auto& [name, bytes] : before) {
        bool kept = false;
        for (const auto& [n, b] : now) kept = kept || b == bytes;
        if (!kept) why += "the earlier bytes of " + name + " are lost\n";
    }
    return why;
}

// A password decipher, an elliptic decipher of a block name, a stream name
// and aes, and a signed compound, each killed at every file-system step,
// into an empty folder and into one where the output's name is taken;
// where a file system can be mounted, the user's folder is one of its own,
// so the outputs are copied in beside their names. After the start-up the
// user's folder holds what it held before, or that plus finished outputs,
// and no plaintext is left anywhere.
TEST_F(Crash, DecipherKilledAtEveryStep) {
    const std::string where = quick_folder();
    restore(where);
    const std::string user = qvtest::fresh_dir("user");
    const bool own_file_system = mount_tmpfs(user, "16m");
    auto unmount = qv::on_exit([&] {
        if (own_file_system) ::umount2(user.c_str(), MNT_DETACH);
    });
    const std::string originals = qvtest::fresh_dir("originals");
    std::string letter;
    for (int i = 0; i < 300; ++i) letter += "a line only its reader may see, number " + std::to_string(i) + "\n";
    const std::string secret_line = "a line only its reader may see";
    qvtest::write_file(originals + "/letter.txt", letter);
    const ell_pubkey recipient = public_of(one);
    const auto elliptic = [&](const char* algorithm) {
        return [&, algorithm](const std::string& u) {
            encipher_request r;
            r.plain_path = wxString::FromUTF8(originals + "/letter.txt");
            r.cipher_path = wxString::FromUTF8(u + "/c.ell");
            r.algorithm = algorithm;
            r.recipient = recipient;
            r.show_progress = false;
            ASSERT_EQ(encipher_for_key(r, [] { return cap_answer(); }), encipher_outcome::enciphered);
        };
    };
    const auto decipher_elliptic = [&](const std::string& u) {
        decipher_request r;
        r.cipher_path = wxString::FromUTF8(u + "/c.ell");
        r.key = one;
        r.show_progress = false;
        decipher_report report;
        (void)decipher_elliptic_file(r, nullptr, [] { return cap_answer(); }, nullptr, report);
    };
    const std::vector<decipher_case> cases = {
        {"password decipher",
         [&](const std::string& u) {
             ASSERT_TRUE(crashtest::password_encipher(originals + "/letter.txt", "pass word"));
             qvtest::write_file(u + "/letter.txt_ciph", qvtest::read_file(originals + "/letter.txt_ciph"));
             std::remove((originals + "/letter.txt_ciph").c_str());
         },
         [&](const std::string& u) { crashtest::password_decipher(u + "/letter.txt_ciph", "pass word"); }},
        {"elliptic decipher, block name", elliptic("Zozud_l"), decipher_elliptic},
        {"elliptic decipher, stream name", elliptic("flightx"), decipher_elliptic},
        {"elliptic decipher, aes", elliptic("aes"), decipher_elliptic},
        {"signed compound",
         [&](const std::string& u) {
             sign_encipher_request r;
             r.document = wxString::FromUTF8(originals + "/letter.txt");
             r.cipher_path = wxString::FromUTF8(u + "/c.ell");
             r.algorithm = "F_cnt_1c";
             r.recipient = recipient;
             r.signer = two;
             r.show_progress = false;
             ASSERT_EQ(sign_and_encipher(r, [] { return true; }, [] { return cap_answer(); }), encipher_outcome::enciphered);
         },
         decipher_elliptic},
    };
    const auto clear_user = [&] {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(user, ec), end; !ec && it != end; it.increment(ec))
            std::filesystem::remove_all(it->path(), ec);
    };
    const auto put_back = [&](const std::map<std::string, std::string>& files) {
        clear_user();
        for (const auto& [name, bytes] : files) qvtest::write_file(user + "/" + name, bytes);
    };
    int total_steps = 0, faults = 0;
    for (const decipher_case& c : cases)
        for (bool taken : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (taken ? ", the output's name taken" : ", an empty folder"));
            restore(where);
            clear_user();
            (void)qvtest::said_while([&] { c.prepare(user); });
            if (taken) {
                qvtest::write_file(user + "/letter.txt", "an earlier letter of the user's");
                qvtest::write_file(user + "/letter.txt.ecsg", "an earlier signature of the user's");
            }
            const std::map<std::string, std::string> before = snapshot(user);
            const std::map<std::string, std::string> secrets_before = snapshot(where);
            const auto op = [&] {
                qv::set_output_record_folder(where);
                c.run(user);
            };
            const child_run whole = run_in_child(op, 0);
            ASSERT_FALSE(whole.killed);
            const std::map<std::string, std::string> finished = snapshot(user);
            ASSERT_TRUE(finished.count("letter.txt") && finished.at("letter.txt") == letter)
                << "the run did not restore the letter\n" << whole.log << "files: " << [&] {
                       std::string names;
                       for (const auto& [name, bytes] : finished) names += name + " ";
                       return names;
                   }();
            ASSERT_GE(whole.steps, 1) << whole.log;
            total_steps += whole.steps;
            for (int step = 1; step <= whole.steps; ++step) {
                SCOPED_TRACE("killed at step " + std::to_string(step) + " of\n" + whole.log);
                restore(where);
                put_back(before);
                const std::set<std::string> temp_before = temp_entries();
                const child_run r = run_in_child(op, step);
                EXPECT_TRUE(r.killed);
                hand_over_child_temp(temp_before, r.pid);
                CapturedOutput out;
                (void)qv::recover_secrets_folder(secrets_directory);
                const std::map<std::string, std::string> now = snapshot(user);
                std::string why = judge_user_folder(before, finished, now);
                if (names_in(where) != [&] {
                        std::set<std::string> n;
                        for (const auto& [name, bytes] : secrets_before) n.insert(name);
                        return n;
                    }())
                    why += "the secrets folder's names changed\n";
                const std::string temp_base = std::getenv("TMPDIR");
                for (const std::string& root : {where, temp_base, user})
                    for (const std::string& f : files_under(root))
                        if (f != user + "/letter.txt" && qvtest::read_file(f).find(secret_line) != std::string::npos)
                            why += "plaintext in " + f + "\n";
                if (!why.empty()) {
                    ++faults;
                    std::string names;
                    for (const auto& [name, bytes] : now) names += name + " ";
                    ADD_FAILURE() << why << "files: " << names;
                }
            }
        }
    std::printf("%d decipher steps%s, %d faults\n", total_steps,
                own_file_system ? " (the user's folder on a file system of its own)" : "", faults);
    EXPECT_EQ(faults, 0);
}

TEST_F(Crash, UnderAFileSizeLimit) {
    const std::string where = quick_folder();
    for (rlim_t limit : {1, 50, 200, 700, 2000, 6000, 20000}) {
        for (bool pass_change : {true, false}) {
            restore(where);
            (void)run_in_child([&] { pass_change ? change() : append(); }, 0, limit);
            check_restart(where, pass_change, "size limit " + std::to_string(limit));
        }
    }
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

TEST_F(Crash, OnAFullFileSystem) {
    const std::string mnt = qvtest::fresh_dir("full");
    if (!mount_tmpfs(mnt, "512k")) GTEST_SKIP() << "no small file system can be mounted here (it needs root)";
    auto unmount = qv::on_exit([&] { ::umount2(mnt.c_str(), MNT_DETACH); });
    const wxString old_folder = secrets_directory;
    secrets_directory = wxString::FromUTF8(mnt.c_str());
    auto back = qv::on_exit([&] { secrets_directory = old_folder; });
    for (long spare : {0L, 1024L, 4096L, 8192L, 16384L, 32768L, 65536L}) {
        for (bool pass_change : {true, false}) {
            restore(mnt);
            // Fill the file system, then give back `spare` bytes.
            const std::string filler = mnt + "/zz_filler";
            {
                const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                ASSERT_GE(fd, 0);
                const std::string block(4096, 'f');
                while (::write(fd, block.data(), block.size()) > 0) {
                }
                const off_t size = ::lseek(fd, 0, SEEK_END);
                ASSERT_EQ(::ftruncate(fd, size > spare ? size - spare : 0), 0);
                ::close(fd);
            }
            (void)run_in_child([&] { pass_change ? change() : append(); }, 0);
            ::unlink(filler.c_str());
            check_restart(mnt, pass_change, "spare bytes " + std::to_string(spare));
        }
    }
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(plain_leftovers, 0);
}

}  // namespace

namespace {

// A start-up over a folder that holds a leftover of every kind the program
// names, among files the program did not name: the leftovers go (or are put
// back where they are the only copy), the rest stays byte for byte, and the
// login locks a plain key file that has no locked form.
TEST_F(Crash, StartUpOverPlantedLeftovers) {
    restore(dir);
    const std::string plain_text = "\n id: " + std::string(key_one) + "  Name: Holder_One  ";
    const std::string X = dir + private_names_file, S = dir + private_store_file, P = dir + public_store_file;
    const std::string C3 = X + "_c3";
    const std::map<std::string, std::string> planted = {
        {"/randpool.rnpl_new", "an older change's pool file"},
        {"/.salt.txt.tmpabcdefghij", " salt:00 \n"},
        {"/.paphr_hash.flea.tmp0123456789", "half a check file"},
        {"/.e_ell_knamfile.knf_c3.tmpqwertyuiop", "half a locked file"},
        {private_store_file + std::string("_c3.recode_prev"), "a second name"},
        {private_store_file + std::string("_c3.recode"), "a staged store"},
        {"/e_ell_Keyfile.kyf_1b", "a container's cipher"},
        {"/e_ell_Keyfile.kyf_cph.new", "a container being built"},
        {private_store_file + std::string(".new"), plain_text},
        {"/.key_work/ell_knamfile.knf", plain_text},
        {"/.key_work/ell_Keyfile.kyf_c3", "a locked copy"},
    };
    // The program's own names with something else around them stay.
    const std::map<std::string, std::string> foreign = {
        {"/notes.txt", "the user's notes"},
        {"/.salt.txt.tmp", "not a name the program makes"},
        {"/.salt.txt.tmpABCDEFGHIJ", "capitals: not a name the program makes"},
        {"/my.recode.txt", "the user's"},
        {"/ell_knamfile.knf_old", "a copy the user keeps"},
    };
    for (const auto& m : {planted, foreign})
        for (const auto& [name, bytes] : m) {
            std::filesystem::create_directories(std::filesystem::path(dir + name).parent_path());
            qvtest::write_file(dir + name, bytes);
        }
    // A plain key file beside its locked form: a copy, removed.
    qvtest::write_file(X, plain_text);
    // A second name of a locked form whose first name is gone: put back.
    const std::string names_lock = qvtest::read_file(dir + public_names_file + std::string("_c3"));
    ASSERT_EQ(::rename((dir + public_names_file + std::string("_c3")).c_str(),
                       (dir + public_names_file + std::string(".new_c3")).c_str()),
              0);
    // A private temporary folder of a process that is gone, and one of a
    // process that runs. Those that earlier children of this test left go
    // first, so that the count below is this folder's alone.
    (void)qv::remove_stale_private_temp_folders();
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string tmp = std::getenv("TMPDIR");
    const std::string stale = tmp + "/qv-" + std::to_string(gone) + "-abcdef";
    const std::string alive = tmp + "/qv-" + std::to_string(::getppid()) + "-ghijkl";
    const std::string other = tmp + "/qv-other";
    for (const std::string& d : {stale, alive, other}) {
        std::filesystem::create_directories(d + "/recode.x");
        qvtest::write_file(d + "/recode.x/ell_Keyfile.kyf", plain_text);
    }

    CapturedOutput out;
    const qv::startup_recovery_report report = qv::recover_secrets_folder(folder);
    EXPECT_EQ(report.journal, qv::startup_recovery_report::change::none);
    EXPECT_EQ(report.plain_kept, 0);
    // Every leftover counted once: the planted files (the work folder as
    // one), the plain copy, the second name put back, the stale folder.
    EXPECT_EQ(report.leftovers_removed, static_cast<int>(planted.size()) - 1 + 1 + 1 + 1);
    for (const auto& [name, bytes] : planted) EXPECT_FALSE(qv::file_exists(dir + name)) << name;
    EXPECT_FALSE(qv::file_exists(dir + "/.key_work"));
    EXPECT_FALSE(qv::file_exists(X));
    for (const auto& [name, bytes] : foreign) EXPECT_EQ(qvtest::read_file(dir + name), bytes) << name;
    EXPECT_EQ(qvtest::read_file(dir + public_names_file + std::string("_c3")), names_lock);
    for (const auto& [name, bytes] : original) EXPECT_EQ(qvtest::read_file(dir + "/" + name), bytes) << name;
    EXPECT_FALSE(qv::file_exists(stale));
    EXPECT_TRUE(qv::file_exists(alive + "/recode.x/ell_Keyfile.kyf"));
    EXPECT_TRUE(qv::file_exists(other + "/recode.x/ell_Keyfile.kyf"));
    std::filesystem::remove_all(alive);
    std::filesystem::remove_all(other);
    EXPECT_TRUE(logs_in("old pass"));
    std::string why;
    EXPECT_TRUE(same_keys(folder, why)) << why;

    // A plain key file without a locked form is all there is of it: kept
    // at start-up, locked by the login.
    const std::string store_text = "\n id: " + std::string(key_two) + "  Name: Holder_Two  ";
    ASSERT_EQ(::rename(C3.c_str(), (C3 + ".aside").c_str()), 0);
    qvtest::write_file(X, store_text);
    const qv::startup_recovery_report kept = qv::recover_secrets_folder(folder);
    EXPECT_EQ(kept.plain_kept, 1);
    EXPECT_EQ(kept.leftovers_removed, 0);
    EXPECT_EQ(qvtest::read_file(X), store_text);
    EXPECT_TRUE(logs_in("old pass"));
    EXPECT_FALSE(qv::file_exists(X));
    std::vector<key_name_record> names;
    ASSERT_EQ(read_key_names(folder, storage_key, true, names), store_read::ok);
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(names[0].id, key_two);
}

// Plain key files without their locked forms, as a kill while logged in
// leaves them: the start-up keeps them, and the login locks every one of
// them, whichever of the four are there.
TEST_F(Crash, TheLoginLocksEveryPlainKeyFileItFinds) {
    const struct {
        const char* what;
        std::vector<const char*> plain;
    } cases[] = {
        {"all four", {private_names_file, private_store_file, public_names_file, public_store_file}},
        {"the names files", {private_names_file, public_names_file}},
        {"the public store", {public_store_file}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        restore(dir);
        leave_plain(dir, c.plain);
        CapturedOutput out;
        EXPECT_EQ(qv::recover_secrets_folder(folder).plain_kept, static_cast<int>(c.plain.size()));
        EXPECT_TRUE(logs_in("old pass"));
        for (const char* name : c.plain) EXPECT_FALSE(qv::file_exists(dir + name)) << name;
        EXPECT_EQ(names_in(dir), names_in_original());
        std::string why;
        EXPECT_TRUE(same_keys(folder, why)) << why;
    }
}

// The journal's intent record names what the start-up must do; a change
// that a restart finds with a staged file missing is undone whole, also
// when some of its files were already in place.
TEST_F(Crash, AJournalWithAStagedFileMissingIsUndone) {
    restore(dir);
    // Kill the change just before its third rename after the intent record:
    // two files are in place by then.
    const child_run whole = run_in_child([this] { change(); }, 0);
    restore(dir);
    int second_rename = 0, renames = 0;
    bool recorded = false;
    std::istringstream steps(whole.log);
    std::string line;
    for (int i = 1; std::getline(steps, line); ++i) {
        if (line == std::string("commit ") + (qv::journal_file_name + 1)) recorded = true;
        if (recorded && line.rfind("rename ", 0) == 0 && ++renames == 3) {
            second_rename = i;
            break;
        }
    }
    ASSERT_GT(second_rename, 0) << whole.log;
    (void)run_in_child([this] { change(); }, second_rename);
    ASSERT_TRUE(qv::file_exists(dir + qv::journal_file_name));
    // One staged file that has not reached its place is lost.
    std::string lost;
    for (const auto& [name, bytes] : snapshot(dir))
        if (name.size() > 7 && name.compare(name.size() - 7, 7, ".recode") == 0) lost = name;
    ASSERT_FALSE(lost.empty());
    std::remove((dir + "/" + lost).c_str());
    check_restart(dir, true, "staged file lost: " + lost);
    EXPECT_TRUE(logs_in("old pass"));
    EXPECT_EQ(lockouts + plain_leftovers, 0);
}

}  // namespace

namespace {

// The first run killed at every step: after the restart the folder is either
// still new (no check file, the blank stores under the start-up key, and the
// first run starts again) or hatched (the passphrase opens every store).
class FirstRun : public sessiontest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        const std::string mnt = qvtest::fresh_dir("quick");
        if (!mount_tmpfs(mnt, "4m")) return;
        mounted = mnt;
        dir = mnt;
        folder = secrets_directory = wxString::FromUTF8(mnt.c_str());
    }
    void TearDown() override {
        if (!mounted.empty()) ::umount2(mounted.c_str(), MNT_DETACH);
        Fixture::TearDown();
    }
    std::string mounted;
};

// The first run killed at every step, on an ordinary file system and on one
// without hard links, and there with its file calls failing in turn.
TEST_F(FirstRun, KilledAtEveryStep) {
    std::map<std::string, std::string> fresh;
    (void)qvtest::said_while([&] {
        blank_key_stores(folder, sessiontest::startup_key());
        wxString salt_text;
        ASSERT_TRUE(qv::begin_hatching(salt_text));
    });
    fresh = snapshot(dir);
    const longnumber salt_before = passphrase_salt;
    auto restore = [&] {
        std::error_code ec;
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
            std::filesystem::remove_all(it->path(), ec);
        for (const auto& [name, bytes] : fresh) qvtest::write_file(dir + "/" + name, bytes);
        storage_key.copy_all(sessiontest::startup_key());
        passphrase_salt.copy_all(salt_before);
    };
    const auto op = [] {
        qv::hatch_answers none;
        none.make_key_pair = [] { return 0; };
        none.holder_name = [](wxString&) { return 0; };
        none.overwrite_with_blank = [] { return 0; };
        (void)qv::hatch_and_imprint("first pass", "first pass", none);
    };
    int lockouts = 0, leftovers = 0, refused_times = 0;
    // After the start-up: still new (no check file, the blank stores under
    // the start-up key, and the first run starts again) or hatched (the
    // passphrase opens every store), with no file of either state's left.
    const auto judge = [&](const std::vector<qvtest::call_failure>& refused) {
        const qvtest::failing_calls fs(refused);
        (void)qvtest::said_while([&] { (void)qv::recover_secrets_folder(folder); });
        refused_times += refusals(fs, refused);
        const bool hatched = qv::file_exists(path(check_file_name));
        std::set<std::string> expected;
        for (const auto& [name, bytes] : fresh) expected.insert(name);
        if (hatched) {
            // The public store moved to its container with the switch-over.
            expected.insert(check_file_name + 1);
            expected.erase("e_ell_Keyfile.kyf_c3");
            expected.insert("e_ell_Keyfile.kyf_cph");
        }
        if (names_in(dir) != expected) {
            ++leftovers;
            std::string names;
            for (const std::string& n : names_in(dir)) names += n + " ";
            ADD_FAILURE() << names;
        }
        bool opens = false;
        (void)qvtest::said_while([&] {
            if (!hatched) {
                opens = sessiontest::stores_open_under(folder, sessiontest::startup_key());
                return;
            }
            qv::login_check check;
            wxString shown;
            check.load_salt(shown);
            opens = check.attempt("first pass") == qv::login_outcome::logged_in &&
                    sessiontest::stores_open_under(folder, storage_key);
        });
        if (!opens) ADD_FAILURE() << (hatched ? "the passphrase does not open every store" : "the blank stores do not open");
        lockouts += !opens;
    };
    for (const auto& row : std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>>{
             {"an ordinary file system", {}}, {"a file system without hard links", no_hard_links}}) {
        // (Named references: a lambda may not take a structured binding.)
        const std::string& what = row.first;
        const std::vector<qvtest::call_failure>& refused = row.second;
        SCOPED_TRACE(what);
        const auto on_file_system = [&] {
            const qvtest::failing_calls fs(refused);
            op();
            if (!refused.empty()) {
                EXPECT_GT(refusals(fs, refused), 0) << never_refused << refused.front().name;
            }
        };
        restore();
        const child_run whole = run_in_child(on_file_system, 0);
        ASSERT_GT(whole.steps, 4);
        EXPECT_TRUE(qv::file_exists(path(check_file_name))) << "the first run did not hatch\n" << whole.log;
        for (int step = 1; step <= whole.steps + 1; ++step) {
            SCOPED_TRACE("killed at step " + std::to_string(step) + " of\n" + whole.log);
            restore();
            (void)run_in_child(on_file_system, step);
            judge(refused);
        }
        std::printf("first run on %s: %d steps, %d lockouts, %d leftovers\n", what.c_str(), whole.steps, lockouts,
                    leftovers);
        if (refused.empty()) continue;
        const int calls = fail_every_call(refused, restore, op, [&](const std::string& call) {
            SCOPED_TRACE(call + " failing");
            judge(refused);
        }, refused_times);
        // (The start-ups link nothing; the first runs do.)
        EXPECT_GT(refused_times, 0) << never_refused << refused.front().name;
        std::printf("first run on %s: %d calls failing in turn, %d lockouts, %d leftovers\n", what.c_str(), calls,
                    lockouts, leftovers);
    }
    EXPECT_EQ(lockouts, 0);
    EXPECT_EQ(leftovers, 0);
}

// A secrets folder on a file system without hard links is made (with its
// first key pair), logged into, given a second key pair and a new
// passphrase, and opens under that passphrase alone, with both pairs.
TEST_F(FirstRun, AFolderWithoutHardLinksIsMadeAndServes) {
    const qvtest::failing_calls fs(no_hard_links);
    CapturedOutput out;
    ASSERT_TRUE(blank_key_stores(folder, sessiontest::startup_key()));
    wxString salt_text;
    ASSERT_TRUE(qv::begin_hatching(salt_text));
    qv::hatch_answers answers;
    answers.make_key_pair = [] { return 1; };
    answers.holder_name = [](wxString& name) {
        name = "First Holder";
        return 1;
    };
    answers.overwrite_with_blank = [] { return 0; };
    ASSERT_EQ(qv::hatch_and_imprint("first pass", "first pass", answers), qv::hatch_outcome::hatched) << out.text();
    const auto logs_in = [](const wxString& passphrase) {
        qv::login_check check;
        wxString shown;
        check.load_salt(shown);
        return !check.close_pending && check.attempt(passphrase) == qv::login_outcome::logged_in;
    };
    ASSERT_TRUE(logs_in("first pass")) << out.text();
    current_domain.set_p256r1();
    const ell_privkey second = ell_privkey::from_int(4242, current_domain, "second_pair", "Second_Holder");
    ASSERT_EQ(append_key_pair(folder, storage_key, second,
                              ell_pubkey::from_parts(second.A, second.domain_name, second.key_id, second.holder_name)),
              store_result::ok)
        << out.text();
    longnumber new_salt;
    new_salt.from_hex("0123456789abcdef0123456789abcdef");
    ASSERT_EQ(qv::change_passphrase("first pass", "second pass", "second pass", new_salt, 2, [] { return 0; }),
              qv::change_outcome::changed)
        << out.text();
    EXPECT_EQ(qv::recover_secrets_folder(folder).journal, qv::startup_recovery_report::change::none);
    EXPECT_FALSE(logs_in("first pass"));
    ASSERT_TRUE(logs_in("second pass")) << out.text();
    std::vector<private_key_record> priv;
    std::vector<public_key_record> pub;
    ASSERT_EQ(read_private_store(folder, storage_key, priv), store_read::ok) << out.text();
    ASSERT_EQ(read_public_store(folder, storage_key, pub), store_read::ok) << out.text();
    ASSERT_EQ(priv.size(), 2u);
    ASSERT_EQ(pub.size(), 2u);
    EXPECT_NE(priv[0].name.Find("First_Holder"), wxNOT_FOUND);
    EXPECT_EQ(priv[1].id, "second_pair");
    longnumber d;
    ASSERT_TRUE(decipher_stored_d(priv[1].d, storage_key, d));
    EXPECT_TRUE(longnumber::equals(d, second.d));
    EXPECT_TRUE(sessiontest::stores_open_under(folder, storage_key));
    // The file system refused its links all along, and no plain key file
    // stayed.
    EXPECT_GT(refusals(fs, no_hard_links), 0) << never_refused << no_hard_links.front().name;
    for (const std::string& name : names_in(dir))
        EXPECT_TRUE(name.size() > 4 && (name.compare(name.size() - 3, 3, "_c3") == 0 ||
                                        name.compare(name.size() - 4, 4, "_cph") == 0 ||
                                        name.find("salt") != std::string::npos || name.find("paphr") != std::string::npos ||
                                        name.find("randpool") != std::string::npos))
            << name;
}

}  // namespace
