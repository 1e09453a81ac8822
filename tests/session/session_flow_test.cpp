// The first run and the passphrase change on real key files.
#include <sys/resource.h>

#include "guard.h"
#include "jacobian.h"
#include "hatch.h"
#include "login.h"
#include "journal.h"
#include "mac_file.h"
#include "passphrase_change.h"
#include "store_recoding.h"
#include "session_test_util.h"

using qvtest::CapturedOutput;
using sessiontest::snapshot;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

qv::hatch_answers answers(int pair, int name_result, const wxString& name, int blank) {
    qv::hatch_answers a;
    a.make_key_pair = [pair] { return pair; };
    a.holder_name = [name_result, name](wxString& n) {
        n = name;
        return name_result;
    };
    a.overwrite_with_blank = [blank] { return blank; };
    return a;
}
const qv::hatch_answers no_pair = answers(0, 0, "", 0);

// A new secrets folder as the start-up leaves it: blank key files under the
// start-up key.
class Hatch : public sessiontest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        ::chmod(dir.c_str(), 0755);
        (void)qvtest::said_while([&] { blank_key_stores(folder, sessiontest::startup_key()); });
    }
    bool logs_in(const wxString& passphrase) {
        qv::login_check check;
        wxString shown;
        check.load_salt(shown);
        return check.attempt(passphrase) == qv::login_outcome::logged_in;
    }
    wxString salt_text;
};

TEST_F(Hatch, NewFolderGetsItsFilesUnderThePassphraseKey) {
    ASSERT_TRUE(qv::begin_hatching(salt_text));
    EXPECT_EQ(salt_text.length(), 64u);   // unless the top byte drawn was zero, which the next line shows
    wxString hex;
    passphrase_salt.to_hex(hex);
    EXPECT_EQ(hex, salt_text);
    EXPECT_EQ(qvtest::read_file(path(salt_file_name)), " salt:" + salt_text.utf8_string() + " \n stretchfactor: 1 \n");
    EXPECT_EQ(qvtest::read_file(path(old_salts_file_name)), "\n salt:" + salt_text.utf8_string() + " \n");

    EXPECT_EQ(qv::hatch_and_imprint("first pass", "first pass", no_pair), qv::hatch_outcome::hatched);
    const longnumber key = key_of("first pass");
    EXPECT_EQ(longnumber::compare(storage_key, key), 0);
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(last_activity, static_cast<int32_t>(now));
    longnumber check;
    check.copy_all(key);
    qv::turn_into_check_value(check);
    EXPECT_EQ(qvtest::read_file(path(check_file_name)), qv::check_file_bytes(check));
    EXPECT_GE(qvtest::read_file(path(check_file_name)).size(), 35u);
    EXPECT_LE(qvtest::read_file(path(check_file_name)).size(), 36u);

    std::set<std::string> names;
    for (const auto& [name, bytes] : snapshot(dir)) {
        names.insert(name);
        EXPECT_EQ(sessiontest::mode_of(dir + "/" + name), 0600u) << name;
    }
    EXPECT_EQ(names, (std::set<std::string>{"salt.txt", "old_salts.txt", "paphr_hash.flea", "ell_knamfile.knf_c3",
                                            "ell_Keyfile.kyf_c3", "e_ell_knamfile.knf_c3", "e_ell_Keyfile.kyf_cph"}));
    EXPECT_EQ(sessiontest::mode_of(dir), 0700u);
    EXPECT_TRUE(sessiontest::stores_open_under(folder, key));
    EXPECT_FALSE(sessiontest::stores_open_under(folder, sessiontest::startup_key()));
    armed = 0;
    EXPECT_TRUE(logs_in("first pass"));
}

TEST_F(Hatch, FirstKeyPairIsAppendedToTheFourFiles) {
    ASSERT_TRUE(qv::begin_hatching(salt_text));
    EXPECT_EQ(qv::hatch_and_imprint("pair pass", "pair pass", answers(1, 1, "", 1)), qv::hatch_outcome::hatched);
    bool ok = false;
    const std::string names = sessiontest::key_file_text(folder, private_names_file, storage_key, ok);
    ASSERT_TRUE(ok);
    const std::string store = sessiontest::key_file_text(folder, private_store_file, storage_key, ok);
    ASSERT_TRUE(ok);
    const std::string pub = sessiontest::key_file_text(folder, public_store_file, storage_key, ok);
    ASSERT_TRUE(ok);
    // "John Doe" by default: id "JoDo-xxxx-yyyy" from the public point.
    char id[200] = {0}, name[200] = {0}, dom[200] = {0}, x[400] = {0}, y[400] = {0}, d[400] = {0};
    ASSERT_EQ(std::sscanf(pub.c_str(), " id: %199s Name: %199s DomName: %199s Ax: %399s Ay: %399s", id, name, dom, x, y), 5)
        << pub;
    EXPECT_EQ(std::string(name), "John_Doe");
    EXPECT_EQ(std::string(dom), "brennick_768_1");
    EXPECT_EQ(std::string(id), "JoDo-" + std::string(x, 4) + "-" + std::string(y, 4));
    EXPECT_NE(names.find(" id: " + std::string(id) + "  Name: John_Doe  "), std::string::npos) << names;
    ASSERT_NE(std::sscanf(store.c_str(), " id: %*s Name: %*s DomainName: %199s d: %399s", dom, d), EOF) << store;
    EXPECT_EQ(std::string(dom), "brennick_768_1");
    // d deciphers to the scalar of the public point.
    longnumber scalar;
    ASSERT_TRUE(scalar.from_hex(d));
    scalar.decipher(storage_key, "Mjifs_0_5");
    ell_domain D;
    D.set_brennick_768_1();
    EXPECT_LT(longnumber::compare(scalar, D.q), 0);
    // Drawn from all the random bytes it asks for (more than q has, then
    // reduced): a draw a few bytes short would leave a scalar 24 bits
    // shorter than q. A full draw falls 20 bits short once in a million.
    EXPECT_GT(scalar.topbit(), D.q.topbit() - 20);
    ell_point A;
    A.assign(D.G);
    ell_multiply(A, scalar, D, 0);
    wxString ax, ay;
    A.x.to_hex(ax);
    A.y.to_hex(ay);
    EXPECT_EQ(ax.utf8_string(), std::string(x));
    EXPECT_EQ(ay.utf8_string(), std::string(y));
}

TEST_F(Hatch, EntriesThatAreRefused) {
    ASSERT_TRUE(qv::begin_hatching(salt_text));
    const auto before = snapshot(dir);
    struct Case {
        const char* pass;
        const char* again;
        qv::hatch_outcome outcome;
        const char* said;
    } cases[] = {
        {"one", "two", qv::hatch_outcome::try_again, "two passphrase entries dont match"},
        {"", "", qv::hatch_outcome::refused, "empty passphrase\nerror recoding file structure"},
        {kyprep_placeholder_word, kyprep_placeholder_word, qv::hatch_outcome::try_again, "reserved"},
        {passphrase_filler, passphrase_filler, qv::hatch_outcome::try_again, "reserved"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        CapturedOutput out;
        EXPECT_EQ(qv::hatch_and_imprint(qv::tr(c.pass), qv::tr(c.again), no_pair), c.outcome);
        EXPECT_TRUE(out.has(c.said)) << out.text();
        EXPECT_EQ(snapshot(dir), before);
        EXPECT_EQ(armed, 0);
        EXPECT_EQ(longnumber::compare(storage_key, sessiontest::startup_key()), 0);
    }
}

TEST_F(Hatch, MissingPairIsBlankedOnRequestButAStoreWithoutItsPartnerIsKept) {
    ASSERT_TRUE(qv::begin_hatching(salt_text));
    // The private pair gone entirely: blanked on "Ok", kept on "No".
    std::remove(path("/ell_knamfile.knf_c3").c_str());
    std::remove(path("/ell_Keyfile.kyf_c3").c_str());
    const auto before = snapshot(dir);
    {
        CapturedOutput out;
        EXPECT_EQ(qv::hatch_and_imprint("p", "p", answers(0, 0, "", 0)), qv::hatch_outcome::refused);
        EXPECT_TRUE(out.has("error recoding file structure\n no changes and exiting")) << out.text();
        EXPECT_EQ(snapshot(dir), before);
    }
    {
        CapturedOutput out;
        EXPECT_EQ(qv::hatch_and_imprint("p", "p", answers(0, 0, "", 1)), qv::hatch_outcome::refused);
        EXPECT_TRUE(out.has("resetted and blanked private keys")) << out.text();
        EXPECT_FALSE(out.has("resetted and blanked public keys")) << out.text();
        EXPECT_TRUE(qv::file_exists(path("/ell_knamfile.knf_c3")));
        EXPECT_FALSE(qv::file_exists(path(check_file_name)));
        EXPECT_EQ(armed, 0);
    }
    // One public file gone: its partner is never overwritten.
    std::remove(path("/e_ell_knamfile.knf_c3").c_str());
    const auto kept = snapshot(dir);
    CapturedOutput out;
    EXPECT_EQ(qv::hatch_and_imprint("p", "p", answers(0, 0, "", 1)), qv::hatch_outcome::refused);
    EXPECT_TRUE(out.has("e_ell_knamfile.knf_c3")) << out.text();
    EXPECT_FALSE(out.has("resetted and blanked")) << out.text();
    EXPECT_EQ(snapshot(dir), kept);
    // The next first run still finds the stores under the start-up key.
    EXPECT_EQ(longnumber::compare(storage_key, sessiontest::startup_key()), 0);
}

class Change : public Hatch {
protected:
    void SetUp() override {
        Hatch::SetUp();
        ASSERT_TRUE(qv::begin_hatching(salt_text));
        ASSERT_EQ(qv::hatch_and_imprint("old pass", "old pass", no_pair), qv::hatch_outcome::hatched);
        ASSERT_TRUE(qv::save_pool_if_armed());
        old_key.copy_all(storage_key);
    }
    qv::change_outcome change(const wxString& old_pass, const wxString& new_pass, const wxString& again,
                              const longnumber& salt, int32_t factor, int confirm = 0) {
        return qv::change_passphrase(old_pass, new_pass, again, salt, factor, [confirm] { return confirm; });
    }
    longnumber old_key;
};

TEST_F(Change, OnlyTheNewPassphraseOpensAndEveryStoreAndThePoolFollow) {
    longnumber salt;
    salt.from_hex("00112233445566778899aabbccddeeff");
    EXPECT_EQ(change("old pass", "new pass", "new pass", salt, 2), qv::change_outcome::changed);
    longnumber new_key;
    ASSERT_TRUE(qv::derive_passphrase_key(new_key, "new pass", salt, 2));
    EXPECT_EQ(longnumber::compare(storage_key, new_key), 0);
    EXPECT_EQ(stretchfactor, 2);
    EXPECT_EQ(longnumber::compare(passphrase_salt, salt), 0);
    EXPECT_EQ(qvtest::read_file(path(salt_file_name)), " salt:112233445566778899aabbccddeeff \n stretchfactor: 2 \n");
    EXPECT_EQ(qvtest::read_file(path(old_salts_file_name)),
              "\n salt:" + salt_text.utf8_string() + " \n\n salt:112233445566778899aabbccddeeff \n");
    EXPECT_TRUE(sessiontest::stores_open_under(folder, new_key));
    EXPECT_FALSE(sessiontest::stores_open_under(folder, old_key));
    randpool reader(folder, new_key);
    EXPECT_TRUE(reader.load_pool(wxString::FromUTF8(path("/randpool.rnpl").c_str())));
    for (const auto& [name, bytes] : snapshot(dir)) EXPECT_EQ(sessiontest::mode_of(dir + "/" + name), 0600u) << name;

    passphrase_salt.set_zero();
    stretchfactor = 1;
    armed = 0;
    EXPECT_FALSE(logs_in("old pass"));
    EXPECT_TRUE(logs_in("new pass"));
    EXPECT_EQ(stretchfactor, 2);
}

TEST_F(Change, SameSaltAndFactorLeaveTheSaltFilesAlone) {
    const auto before = snapshot(dir);
    EXPECT_EQ(change("old pass", "other pass", "other pass", passphrase_salt, stretchfactor),
              qv::change_outcome::changed);
    const auto after = snapshot(dir);
    EXPECT_EQ(after.at("salt.txt"), before.at("salt.txt"));
    EXPECT_EQ(after.at("old_salts.txt"), before.at("old_salts.txt"));
    EXPECT_NE(after.at("paphr_hash.flea"), before.at("paphr_hash.flea"));
    armed = 0;
    EXPECT_TRUE(logs_in("other pass"));
}

TEST_F(Change, EntriesThatChangeNothing) {
    const auto before = snapshot(dir);
    longnumber salt;
    salt.from_hex("abcdef");
    struct Case {
        const char* old_pass;
        const char* new_pass;
        const char* again;
        int32_t factor;
        int confirm;
        const char* said;
    } cases[] = {
        {"wrong", "new", "new", 1, 0, "current Password was incorrect!\n changing rejected"},
        {"old pass", "new", "neu", 1, 0, "two new passphrase entries dont match"},
        {"old pass", "", "", 1, 0, "Aborting ..try again"},
        {"old pass", "", "x", 1, 1, "two new passphrase entries dont match"},
        {"old pass", kyprep_placeholder_word, kyprep_placeholder_word, 1, 0, "reserved"},
        {"old pass", "new", "new", 0, 0, "between 1 and 400"},
        {"old pass", "new", "new", 401, 0, "between 1 and 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        CapturedOutput out;
        EXPECT_EQ(change(qv::tr(c.old_pass), qv::tr(c.new_pass), qv::tr(c.again), salt, c.factor, c.confirm),
                  qv::change_outcome::try_again);
        EXPECT_TRUE(out.has(c.said)) << out.text();
        EXPECT_EQ(snapshot(dir), before);
        EXPECT_EQ(longnumber::compare(storage_key, old_key), 0);
        EXPECT_EQ(stretchfactor, 1);
    }
    // Missing check file: the reader's message, then the refusal.
    std::remove(path(check_file_name).c_str());
    CapturedOutput out;
    EXPECT_EQ(change("old pass", "new", "new", salt, 1), qv::change_outcome::try_again);
    EXPECT_TRUE(out.has("not opened for reading")) << out.text();
    EXPECT_TRUE(out.has("current Password was incorrect!")) << out.text();
}

TEST_F(Change, AnEmptyPassphraseWhenConfirmed) {
    CapturedOutput out;
    EXPECT_EQ(change("old pass", "", "", passphrase_salt, 1, 1), qv::change_outcome::changed);
    EXPECT_TRUE(out.has("Well then, so be it")) << out.text();
    armed = 0;
    EXPECT_TRUE(logs_in(""));
}

TEST_F(Change, FailureMidRecodeLeavesTheOldPassphraseOpeningEverything) {
    // The last store does not open: the first three were already done when
    // the recoding gives up.
    const std::string store = path("/e_ell_Keyfile.kyf_cph");
    std::string bytes = qvtest::read_file(store);
    bytes[bytes.size() - 10] ^= 0x5a;
    qvtest::write_file(store, bytes);
    const auto before = snapshot(dir);
    longnumber salt;
    salt.from_hex("abcdef");
    CapturedOutput out;
    EXPECT_EQ(change("old pass", "new pass", "new pass", salt, 3), qv::change_outcome::refused);
    EXPECT_TRUE(out.has("error in recoding!")) << out.text();
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(longnumber::compare(storage_key, old_key), 0);
    EXPECT_EQ(stretchfactor, 1);
    for (const char* name : {private_names_file, private_store_file, public_names_file}) {
        bool ok = false;
        sessiontest::key_file_text(folder, name, old_key, ok);
        EXPECT_TRUE(ok) << name;
    }
    armed = 0;
    EXPECT_TRUE(logs_in("old pass"));
}

// With no maintainer check installed, a domain list whose MAC does not
// verify is trusted by nothing: its MAC stays as it was and only the built-in
// domains are kept. An installed check that vouches for it is what makes the
// MAC move to the new key.
TEST_F(Change, WithoutAMaintainerCheckNoDomainListIsTrusted) {
    const std::string list = path("/ellipse_list.els");
    qvtest::write_file(list, "a domain list nobody vouches for\n");
    longnumber stranger;
    stranger.from_hex("5151515151515151515151515151515151515151");
    ASSERT_TRUE(write_mac_file(stranger, wxString::FromUTF8(list.c_str()), "sha4", "Zozud_l3"));
    const std::string mac = qvtest::read_file(list + ".mac");
    ell_domain extra;
    extra.set_brennick_768_1();
    known_domains.add(&extra, 0);
    qv::set_recode_questions(nullptr, nullptr);
    longnumber salt;
    salt.from_hex("abcdef");
    (void)qvtest::said_while([&] {
        EXPECT_EQ(change("old pass", "new pass", "new pass", salt, 1), qv::change_outcome::changed);
    });
    EXPECT_EQ(qvtest::read_file(list + ".mac"), mac);
    EXPECT_FALSE(known_domains.contains("brennick_768_1"));
    EXPECT_TRUE(known_domains.contains(stretch_domain.name));

    // The same list vouched for by the installed check: its MAC follows the key.
    qv::set_recode_questions(nullptr, [](const wxString&) { return true; });
    (void)qvtest::said_while([&] {
        EXPECT_EQ(change("new pass", "third pass", "third pass", salt, 1), qv::change_outcome::changed);
    });
    qv::set_recode_questions(nullptr, nullptr);
    EXPECT_TRUE(verify_mac_file(storage_key, wxString::FromUTF8(list.c_str()), "default", true));
}

// The check file's switch-over step fails (its staged file is gone when its
// turn comes) in a folder that had no salt file: the change is undone whole,
// and no salt file, empty or not, is left where there was none.
namespace failing_step {
std::string staged_to_lose;
void lose_staged(const char* step, const std::string& target) {
    if (std::string(step) == "rename" && target == staged_to_lose) std::remove((target + ".recode").c_str());
}
}  // namespace failing_step

TEST_F(Change, AFailedCheckFileSwitchLeavesNoSaltFileWhereThereWasNone) {
    std::remove(path(salt_file_name).c_str());
    const auto before = snapshot(dir);
    failing_step::staged_to_lose = path(check_file_name);
    qv::set_file_step_observer(&failing_step::lose_staged);
    longnumber salt;
    salt.from_hex("00112233445566778899aabbccddeeff");
    CapturedOutput out;
    EXPECT_EQ(change("old pass", "new pass", "new pass", salt, 2), qv::change_outcome::refused);
    qv::set_file_step_observer(nullptr);
    EXPECT_TRUE(out.has("error in recoding!")) << out.text();
    EXPECT_FALSE(qv::file_exists(path(salt_file_name)));
    EXPECT_EQ(snapshot(dir), before);
    EXPECT_EQ(longnumber::compare(storage_key, old_key), 0);
    EXPECT_TRUE(sessiontest::stores_open_under(folder, old_key));
}

// A staged file that is written but cannot be read back into the change (the
// process has no file left to open it with) is not left behind: the change
// goes on without it or is refused, and no ".recode" file stays.
namespace unreadable_stage {
std::string staged;
rlimit saved{};
bool starved = false;
void restore() {
    if (starved) ::setrlimit(RLIMIT_NOFILE, &saved);
    starved = false;
}
// No new file can be opened from the moment `staged` is put in place up to
// the next step.
void starve_after(const char* step, const std::string& path) {
    restore();
    if (std::string(step) != "commit" || path != staged || ::getrlimit(RLIMIT_NOFILE, &saved) != 0) return;
    rlimit none = saved;
    none.rlim_cur = 0;
    starved = ::setrlimit(RLIMIT_NOFILE, &none) == 0;
}
}  // namespace unreadable_stage

TEST_F(Change, AStagedFileTheChangeCannotTakeIsNotLeftBehind) {
    // A pool or salt history that cannot be staged is left out of the change,
    // and the failure is told with its cause.
    const struct {
        const char* file;
        qv::change_outcome outcome;
        const char* said;
    } cases[] = {
        {salt_file_name, qv::change_outcome::try_again, "The salt file could not be written"},
        {check_file_name, qv::change_outcome::try_again, "lonufil write error"},
        {old_salts_file_name, qv::change_outcome::changed, "The salt history could not be written"},
        {"/randpool.rnpl", qv::change_outcome::changed, "lonufil write error\n for: "},
    };
    wxString pass = "old pass";
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const wxString next = wxString::Format("pass %d", ++round);
        longnumber salt;
        salt.from_hex(wxString::Format("abcdef%02d", round));
        unreadable_stage::staged = path(c.file) + qv::journal_staged_suffix;
        qv::set_file_step_observer(&unreadable_stage::starve_after);
        CapturedOutput out;
        const qv::change_outcome outcome = change(pass, next, next, salt, 1);
        qv::set_file_step_observer(nullptr);
        unreadable_stage::restore();
        EXPECT_EQ(outcome, c.outcome);
        EXPECT_TRUE(out.has(c.said)) << out.text();
        EXPECT_TRUE(out.has("Cause: the system reported: Too many open files.")) << out.text();
        for (const auto& [name, bytes] : snapshot(dir))
            EXPECT_EQ(name.find(qv::journal_staged_suffix), std::string::npos) << name;
        if (outcome == qv::change_outcome::changed) pass = next;
        armed = 0;
        EXPECT_TRUE(logs_in(pass));
    }
}

}  // namespace
