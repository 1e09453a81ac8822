// The passphrase files, the login check, the session guard and disarming,
// without windows and without key files.
#include "guard.h"
#include "login.h"
#include "session_test_util.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <wx/arrstr.h>
#include <wx/translation.h>

#include "hatch.h"
#include "journal.h"
#include "passphrase_change.h"
#include "random_pool_instance.h"
#include "startup_recovery.h"
#include "stretch.h"

using qvtest::CapturedOutput;
using sessiontest::Fixture;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

// Adds nothing of its own to the fixture; the name only groups these tests into a suite.
class Files : public Fixture {};

// The texts are compared literally because their spaces and line ends are part of the layout. A
// history record also begins with a line break, so two records in a row are parted by an empty
// line.
TEST_F(Files, SaltFileTextAndHistoryRecordKeepTheirLayout) {
    EXPECT_EQ(qv::salt_file_text("00ab", 7), " salt:00ab \n stretchfactor: 7 \n");
    EXPECT_EQ(qv::old_salt_record("00ab"), "\n salt:00ab \n");
    ASSERT_TRUE(qv::write_salt_file(folder, "c0ffee", 3));
    ASSERT_TRUE(qv::append_old_salt(folder, "c0ffee"));
    ASSERT_TRUE(qv::append_old_salt(folder, "beef"));
    EXPECT_EQ(qvtest::read_file(path(salt_file_name)), " salt:c0ffee \n stretchfactor: 3 \n");
    EXPECT_EQ(qvtest::read_file(path(old_salts_file_name)), "\n salt:c0ffee \n\n salt:beef \n");
    // Mode 0600 lets only the owner read and write, and both the salt file and the history must
    // have it.
    EXPECT_EQ(sessiontest::mode_of(path(salt_file_name)), 0600u);
    EXPECT_EQ(sessiontest::mode_of(path(old_salts_file_name)), 0600u);
}

// A write the disk cuts short (write() gives fewer bytes than asked, with
// no error, at the end of the room; the next call fails with the cause) is
// a failed write: the history keeps its records as they were, no torn
// record, and the cause is in errno. The file size limit cuts the write
// short here as a full disk would.
TEST_F(Files, AShortWriteLeavesTheSaltHistoryAsItWasAndNamesItsCause) {
    ASSERT_TRUE(qv::append_old_salt(folder, "c0ffee"));
    // The history is 15 bytes and the record for "beef" 13, so the limit below comes to 15 + 6 =
    // 21 bytes: the record can start but not end.
    const std::string before = qvtest::read_file(path(old_salts_file_name));
    // Room for the history and half of the new record.
    const rlim_t room = before.size() + qv::old_salt_record("beef").size() / 2;
    struct rlimit was {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &was), 0);
    // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
    // limit fails with EFBIG instead.
    void (*const had)(int) = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit is lowered. The hard limit stays as it was, so the old soft limit can be
    // set again without privileges.
    struct rlimit cut = was;
    cut.rlim_cur = room;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &cut), 0);
    // Cleared first, so that the cause read afterwards cannot be left over from an earlier call.
    errno = 0;
    const bool appended = qv::append_old_salt(folder, "beef");
    // Taken at once, because restoring the limit and the signal handler may change errno.
    const int cause = errno;
    ::setrlimit(RLIMIT_FSIZE, &was);
    // Limit and handler are restored before the checks: both hold for the whole process, and a
    // failure report going to a file would otherwise meet the limit too.
    std::signal(SIGXFSZ, had);
    EXPECT_FALSE(appended) << "a write cut short was taken for done";
    EXPECT_EQ(cause, EFBIG) << "the cut write names no cause of its own";
    EXPECT_EQ(qvtest::read_file(path(old_salts_file_name)), before) << "the history does not hold what it held";
    EXPECT_EQ(sessiontest::mode_of(path(old_salts_file_name)), 0600u);
    // And with room again the record is added whole.
    ASSERT_TRUE(qv::append_old_salt(folder, "beef"));
    EXPECT_EQ(qvtest::read_file(path(old_salts_file_name)), before + "\n salt:beef \n");
}

// What the login window reads from "/salt.txt".
TEST_F(Files, SaltFileReading) {
    const std::string long_salt(120, 'a');
    // The factor is read with the C prefixes, so 0x10 gives 16 and 010 gives 8. 400 is still
    // accepted; 401, 0 and negative values warn and fall back to 1 without closing the login. In
    // "0x-1z2" the characters that are no hex digits drop out, which leaves 012, the value 0x12.
    struct Case {
        std::string text;
        // A nullptr skips this comparison. The rows that close the login are checked against the
        // preset salt instead, and the over-long salt by its shown text after the loop.
        const char* salt_hex;   // what passphrase_salt holds afterwards
        int32_t factor;
        const char* message;    // a part of what is said, or ""
        bool close;
    } cases[] = {
        {" salt:0a1b \n stretchfactor: 400 \n", "0a1b", 400, "", false},
        {" salt:0a1b \r\n stretchfactor: 12 \r\n", "0a1b", 12, "", false},
        {" salt:0a1b \n stretchfactor: 0x10 \n", "0a1b", 16, "", false},
        {" salt:0a1b \n stretchfactor: 010 \n", "0a1b", 8, "", false},
        {" salt:0a1b \n stretchfactor: 401 \n", "0a1b", 1, "unreasonable Stretchfactor", false},
        {" salt:0a1b \n stretchfactor: 0 \n", "0a1b", 1, "unreasonable Stretchfactor", false},
        {" salt:0a1b \n stretchfactor: -5 \n", "0a1b", 1, "unreasonable Stretchfactor", false},
        {" salt:0a1b \n", "0a1b", 1, "Stretchfactor not specified", false},
        {" salt:0x-1z2 \n stretchfactor: 2 \n", "12", 2, "", false},
        {" salt:" + long_salt + " \n stretchfactor: 2 \n", nullptr, 1, "Stretchfactor not specified", false},
        {" nothing here \n", nullptr, 1, "salt number could not be read", true},
        {" salt:zz \n stretchfactor: 2 \n", nullptr, 2, "Loading Salt failed", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        qvtest::write_file(path(salt_file_name), c.text);
        // A known salt is put in before each load, so that a failed load can be seen to leave it
        // alone.
        passphrase_salt.from_hex("77");
        CapturedOutput out;
        // A new object for each row, since close_pending would otherwise carry over from the row
        // before.
        qv::login_check check;
        wxString shown;
        check.load_salt(shown);
        EXPECT_EQ(stretchfactor, c.factor);
        EXPECT_EQ(check.close_pending, c.close);
        wxString hex;
        passphrase_salt.to_hex(hex);
        if (c.salt_hex) {
            EXPECT_EQ(hex, c.salt_hex);
        }
        // A file that closes the login must not replace the salt, not even when its factor was
        // readable, as in the "zz" row, where the factor still becomes 2.
        if (c.close) {
            EXPECT_EQ(hex, "77");
        }
        if (*c.message) {
            EXPECT_TRUE(out.has(c.message)) << out.text();
        } else {
            EXPECT_FALSE(out.has("warning")) << out.text();
        }
    }
    // Only the first 100 characters of an over-long salt are taken.
    qvtest::write_file(path(salt_file_name), " salt:" + long_salt + " \n stretchfactor: 2 \n");
    qv::login_check check;
    wxString shown;
    check.load_salt(shown);
    // In the table the same text gave factor 1 and "not specified": the 20 characters left over
    // from the salt keep the factor line from being found.
    EXPECT_EQ(shown, wxString(std::string(100, 'a')));
}

// Without the file the login closes too, and the factor still ends at the harmless default of 1
// rather than at an unset value.
TEST_F(Files, MissingSaltFileClosesTheLogin) {
    CapturedOutput out;
    qv::login_check check;
    wxString shown;
    check.load_salt(shown);
    EXPECT_TRUE(check.close_pending);
    EXPECT_EQ(stretchfactor, 1);
    EXPECT_TRUE(out.has("Fatal Error NO SALT found in Login 8-O"));
}

TEST_F(Files, CheckValueDependsOnEveryInputAndComparesByValue) {
    longnumber salt;
    salt.from_hex("0102030405");
    // Derives the key and turns it into the check value in place, so the key itself is gone
    // afterwards. EXPECT_TRUE is used because an ASSERT cannot stand in a lambda that returns a
    // value.
    auto check_of = [&](const wxString& pass, const longnumber& s, int32_t factor) {
        longnumber k;
        EXPECT_TRUE(qv::derive_passphrase_key(k, pass, s, factor));
        EXPECT_EQ(k.capacity, static_cast<uint32_t>(kyprep_keylen + 2));
        qv::turn_into_check_value(k);
        return k;
    };
    longnumber a = check_of("correct horse", salt, 1);
    EXPECT_LE(a.current_len(), 32u);
    // The second value is derived anew from the same inputs, so this also shows that the
    // derivation has no random part. The checks after it change one input at a time: the last
    // letter, the factor, the last salt byte.
    EXPECT_TRUE(qv::check_values_equal(a, check_of("correct horse", salt, 1)));
    EXPECT_FALSE(qv::check_values_equal(a, check_of("correct horsf", salt, 1)));
    EXPECT_FALSE(qv::check_values_equal(a, check_of("correct horse", salt, 2)));
    longnumber other_salt;
    other_salt.from_hex("0102030406");
    EXPECT_FALSE(qv::check_values_equal(a, check_of("correct horse", other_salt, 1)));

    // The file holds the significant bytes and four zero bytes; a value whose
    // top byte is zero is one byte shorter and still reads back equal.
    const std::string bytes = qv::check_file_bytes(a);
    EXPECT_EQ(bytes.size(), a.current_len() + 4u);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    longnumber short_value;
    // The leading 00 is not significant, so 11 22 33 and the four zero bytes make a file of 7
    // bytes.
    short_value.from_hex("00112233");
    qvtest::write_file(path(check_file_name), qv::check_file_bytes(short_value));
    EXPECT_EQ(qvtest::read_file(path(check_file_name)).size(), 3u + 4u);
    longnumber loaded;
    // The loaded number may differ from the original in stored length, so equality has to go by
    // value and not by byte count.
    ASSERT_TRUE(loaded.load_lonufil(wxString::FromUTF8(path(check_file_name).c_str())));
    EXPECT_TRUE(qv::check_values_equal(short_value, loaded));
}

class Login : public Fixture {};

TEST_F(Login, WrongThreeTimesRefusesWithoutTouchingTheKeyThenTheRightOneArms) {
    const longnumber key = install_passphrase("the right one");
    // A copy of the key in use before any attempt; three failures must leave exactly this one in
    // place.
    const longnumber before(storage_key);
    CapturedOutput out;
    qv::login_check check;
    wxString shown;
    check.load_salt(shown);
    ASSERT_FALSE(check.close_pending);
    EXPECT_EQ(check.attempt("wrong 1"), qv::login_outcome::try_again);
    // The hint about older versions is held back on the first mistake and appears with the second.
    EXPECT_FALSE(out.has("prior ver 45"));
    EXPECT_EQ(check.attempt("wrong 2"), qv::login_outcome::try_again);
    EXPECT_TRUE(out.has("prior ver 45"));
    // The third failure is final: the outcome changes from try_again to refused, and by then the
    // secrets folder has been named to the user.
    EXPECT_EQ(check.attempt("wrong 3"), qv::login_outcome::refused);
    EXPECT_EQ(out.count("Wrong Passphrase!"), 3u);
    EXPECT_TRUE(out.has(std::string(secrets_directory.utf8_string())));
    EXPECT_EQ(check.failed_attempts, 3);
    EXPECT_EQ(longnumber::compare(storage_key, before), 0);
    EXPECT_EQ(armed, 0);

    // The count of failures belongs to the login_check object, so a new one starts at zero. It
    // needs its own load_salt before the first attempt.
    qv::login_check next;
    next.load_salt(shown);
    // The clock is set to a value of its own, so that last_activity can be seen to take the moment
    // of the login.
    now = 1700000123;
    EXPECT_EQ(next.attempt("the right one"), qv::login_outcome::logged_in);
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(last_activity, 1700000123);
    EXPECT_EQ(longnumber::compare(storage_key, key), 0);
    EXPECT_EQ(next.failed_attempts, 0);
}

// Even the right passphrase is refused at once, without try_again, when there is nothing to
// compare it with. The check file is read at each attempt: the same object reports one error when
// it is missing and another when it is there but cannot be loaded.
TEST_F(Login, CheckFileMissingOrUnreadableRefuses) {
    install_passphrase("pass");
    qv::login_check check;
    wxString shown;
    check.load_salt(shown);
    std::remove(path(check_file_name).c_str());
    std::string said = qvtest::said_while([&] { EXPECT_EQ(check.attempt("pass"), qv::login_outcome::refused); });
    EXPECT_NE(said.find("Error in Login 8-O"), std::string::npos);
    qvtest::write_file(path(check_file_name), std::string(60001, 'x'));
    said = qvtest::said_while([&] { EXPECT_EQ(check.attempt("pass"), qv::login_outcome::refused); });
    EXPECT_NE(said.find("Error 2 in Login 8-O"), std::string::npos);
    EXPECT_EQ(armed, 0);
}

TEST_F(Login, ThePlaceholderWordStillOpensAnOldFolder) {
    const longnumber key = install_passphrase(qv::tr(kyprep_placeholder_word));
    // Installing the placeholder word yields the very key that start-up puts in, and the login
    // must accept it all the same. The pool is not saved under this key, as the guard tests show.
    EXPECT_EQ(longnumber::compare(key, sessiontest::startup_key()), 0);
    qv::login_check check;
    wxString shown;
    check.load_salt(shown);
    EXPECT_EQ(check.attempt(qv::tr(kyprep_placeholder_word)), qv::login_outcome::logged_in);
    EXPECT_EQ(armed, 1);
}

class Guard : public Fixture {
protected:
    // The base set-up comes first because install_passphrase writes into the folder it prepares.
    void SetUp() override {
        Fixture::SetUp();
        key = install_passphrase("guard pass");
        arm();
    }
    // Sets the session state directly instead of logging in, so no scripted answer is used up.
    // Idle time counts from the current value of the test clock.
    void arm() {
        storage_key.copy_all(key);
        armed = 1;
        last_activity = static_cast<int32_t>(now);
    }
    longnumber key;
};

// The guard after some idle time, with the login answered as scripted.
TEST_F(Guard, CheckArmedTable) {
    // Up to 900 s of idle time passes; 901 s disarms and asks for the passphrase, and so does a
    // clock that went back by 1 s. A successful login after a timeout resets login_refused from 1
    // to 0, while one from a disarmed session leaves it at 1. Three wrong entries or a cancel set
    // it to 1 either way.
    struct Case {
        const char* what;
        bool armed_before;
        int64_t idle;              // seconds since last_activity (may be negative)
        std::vector<const char*> typed;   // passphrases typed; nullptr cancels
        unsigned char refused_before;
        bool result;
        bool asked;                // the login was asked for
        bool timed_out;            // the session was disarmed for idleness
        unsigned char refused_after;
    } cases[] = {
        {"899 s", true, 899, {}, 0, true, false, false, 0},
        {"900 s", true, 900, {}, 0, true, false, false, 0},
        {"901 s, right", true, 901, {"guard pass"}, 1, true, true, true, 0},
        {"901 s, wrong thrice", true, 901, {"x", "y", "z"}, 0, false, true, true, 1},
        {"901 s, cancelled", true, 901, {nullptr}, 0, false, true, true, 1},
        {"clock went back", true, -1, {"guard pass"}, 0, true, true, true, 0},
        {"disarmed, right", false, 10, {"guard pass"}, 1, true, true, false, 1},
        {"disarmed, wrong thrice", false, 10, {"a", "b", "c"}, 0, false, true, false, 1},
        {"disarmed, cancelled", false, 10, {nullptr}, 0, false, true, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row starts armed again, since the row before may have ended disarmed and the clock
        // keeps adding up.
        arm();
        // Done before the count is taken below, so that this disarming is not mistaken for one
        // made by the guard.
        if (!c.armed_before) disarm();
        login_refused = c.refused_before;
        const int32_t start = last_activity;
        // The answers are queued before the guard runs, because it asks for them within the call.
        // Code 1 confirms the typed text, code 0 cancels.
        for (const char* t : c.typed) qv::script_input(t ? 1 : 0, t ? wxString(t) : wxString());
        now += c.idle;
        // The count runs on through all rows, so only the difference is compared.
        const unsigned long disarms = qv::disarm_count();
        CapturedOutput out;
        EXPECT_EQ(check_armed(), c.result);
        // The dialogs learn from the count that their key was swapped out.
        EXPECT_EQ(qv::disarm_count() - disarms, c.timed_out ? 1UL : 0UL);
        EXPECT_EQ(out.has("Type your Passphrase:"), c.asked) << out.text();
        // This remark is expected exactly when the session was disarmed beforehand, not after a
        // timeout.
        EXPECT_EQ(out.has("don't do that again"), !c.armed_before);
        if (c.timed_out) {
            EXPECT_TRUE(out.has("unarmed because of long inactivity"));
        }
        if (!c.timed_out && c.armed_before) {
            EXPECT_FALSE(out.has("unarmed"));
        }
        EXPECT_EQ(login_refused, c.refused_after);
        EXPECT_EQ(armed, c.result ? 1 : 0);
        // Success renews last_activity even when no login was needed, as at 899 s, so the idle
        // time starts over. A failed check leaves the time alone and the passphrase key out of
        // storage_key.
        if (c.result) {
            EXPECT_EQ(last_activity, static_cast<int32_t>(now));
            EXPECT_EQ(longnumber::compare(storage_key, key), 0);
        } else {
            EXPECT_EQ(last_activity, start);
            EXPECT_NE(longnumber::compare(storage_key, key), 0);
        }
        // Answers a row did not use up must not reach the login of the next row.
        qv::clear_scripted_answers();
    }
}

TEST_F(Guard, RequestLoginWithoutCheckFileShowsNothing) {
    std::remove(path(check_file_name).c_str());
    disarm();
    CapturedOutput out;
    // With no check file there is nothing to log in against, so the request fails before any
    // window or message appears. The guard then counts this as a refused login.
    EXPECT_FALSE(request_login());
    EXPECT_TRUE(out.empty()) << out.text();
    now += 1000;
    EXPECT_FALSE(check_armed());
    EXPECT_EQ(login_refused, 1);
}

TEST_F(Guard, DisarmForgetsEverySecretAndSavesThePoolOnlyWhileArmed) {
    // The private key is loaded with a known secret, so that its replacement by the placeholder
    // can be seen.
    current_privkey.set(key, current_domain.name, "mine", "me");
    int wiped = 0;
    qv::add_disarm_wiper([&wiped] { ++wiped; });
    const std::string pool = path("/randpool.rnpl");
    const int32_t activity = last_activity;

    EXPECT_TRUE(disarm());
    // A default-made key carries the placeholder number; both the storage key and the private key
    // must end up equal to it.
    const ell_privkey placeholder;
    EXPECT_EQ(longnumber::compare(storage_key, placeholder.d), 0);
    EXPECT_EQ(longnumber::compare(current_privkey.d, placeholder.d), 0);
    EXPECT_EQ(current_privkey.key_id, "BSE");
    EXPECT_EQ(current_privkey.holder_name, "Zuz_Ore_Dozodez");
    EXPECT_EQ(armed, 0);
    // Disarming is no activity, so the time stays as it was.
    EXPECT_EQ(last_activity, activity);
    EXPECT_EQ(wiped, 1);
    EXPECT_TRUE(qv::storage_key_is_placeholder());
    // Saved once, while still armed, under the passphrase key.
    ASSERT_TRUE(qv::file_exists(pool));
    {
        // The pool can be read with the passphrase key, so it was saved before the placeholder
        // replaced that key. Swapping these two steps would break this.
        randpool reader(folder, key);
        EXPECT_TRUE(reader.load_pool(wxString::FromUTF8(pool.c_str())));
    }
    // Removed, so that a second save would show up as a new file.
    std::remove(pool.c_str());

    // Disarming twice is allowed and succeeds, but with the session already disarmed no pool is
    // written.
    EXPECT_TRUE(disarm());
    EXPECT_EQ(longnumber::compare(storage_key, placeholder.d), 0);
    EXPECT_FALSE(qv::save_pool_if_armed());
    EXPECT_FALSE(qv::file_exists(pool));
    // Armed under the start-up word is no passphrase key either.
    storage_key.copy_all(sessiontest::startup_key());
    // The flag alone is not enough for saving: the key must also differ from the placeholder.
    armed = 1;
    EXPECT_FALSE(qv::save_pool_if_armed());
    EXPECT_FALSE(qv::file_exists(pool));
}

// A message catalogue in memory: the few pairs given, UTF-8.
class PairsLoader : public wxTranslationsLoader {
public:
    // Builds a gettext MO image: a head of seven 32-bit words, the table of originals, the table
    // of translations, then the strings. For one given pair n is 2, so the tables start at 28 and
    // 44 and the strings at 60.
    explicit PairsLoader(std::vector<std::pair<std::string, std::string>> pairs) {
        // The entry with the empty original is the catalogue's header, which tells the reader the
        // character set. It counts as a pair, so it is inserted before n is taken.
        pairs.insert(pairs.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
        const auto n = static_cast<std::uint32_t>(pairs.size());
        std::vector<std::uint32_t> head = {0x950412de, 0, n, 28, 28 + 8 * n, 0, 0};
        std::string strings;
        std::vector<std::uint32_t> originals, translations;
        const std::uint32_t text_at = 28 + 16 * n;
        for (const auto& [from, to] : pairs) {
            // Each table entry holds a length without the closing zero and an offset from the
            // start of the image. The offset is taken before the string is appended, so it points
            // at its first byte.
            originals.insert(originals.end(), {static_cast<std::uint32_t>(from.size()),
                                               static_cast<std::uint32_t>(text_at + strings.size())});
            strings += from + '\0';
        }
        // A second pass, because all originals precede the translations; the offsets go on from
        // where the originals ended.
        for (const auto& [from, to] : pairs) {
            translations.insert(translations.end(), {static_cast<std::uint32_t>(to.size()),
                                                     static_cast<std::uint32_t>(text_at + strings.size())});
            strings += to + '\0';
        }
        // The words are written in the machine's own byte order, which a reader recognises by the
        // first word.
        for (const auto* table : {&head, &originals, &translations})
            for (std::uint32_t v : *table) data_.append(reinterpret_cast<const char*>(&v), sizeof v);
        data_ += strings;
    }
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
        // The buffer only points into data_ and owns nothing, so the loader has to outlive its
        // use. The domain and language do not change what is returned.
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(data_.data(), data_.size()), domain);
    }
    // The language listed here has to match the one set by SetLanguage, or AddCatalog finds
    // nothing to load.
    wxArrayString GetAvailableTranslations(const wxString&) const override {
        wxArrayString languages;
        languages.Add("de");
        return languages;
    }

private:
    std::string data_;
};

// The storage key's placeholder is recognised by the very bytes start-up puts
// in, whatever a loaded catalogue makes of the word.
TEST(Placeholder, StorageKeyWordIsRecognisedUnderACatalogue) {
    // This test runs without the fixture, so it saves the global storage key and puts it back
    // itself.
    longnumber saved;
    saved.copy_all(storage_key);
    auto* translations = new wxTranslations;
    // The translations object takes over the loader, and wxTranslations::Set takes over the
    // object, so Set(nullptr) at the end frees both.
    translations->SetLoader(
        new PairsLoader(std::vector<std::pair<std::string, std::string>>{{kyprep_placeholder_word, "entsichert"}}));
    translations->SetLanguage("de");
    wxTranslations::Set(translations);
    ASSERT_TRUE(translations->AddCatalog("quorvane"));
    // Without this the test would prove nothing: if the word stayed untranslated, a comparison
    // with the translated word would succeed as well.
    ASSERT_EQ(qv::tr(kyprep_placeholder_word), "entsichert") << "the catalogue is in use";
    // The untranslated bytes go in, as the recognition must not depend on the language.
    storage_key.from_string_bytes(kyprep_placeholder_word);
    EXPECT_TRUE(qv::storage_key_is_placeholder());
    wxTranslations::Set(nullptr);
    storage_key.copy_all(saved);
}

}  // namespace

namespace {

// A change whose record the start-up can neither finish nor undo: the user
// is told so, and nothing says that either passphrase is the valid one.
TEST_F(Files, AnUnsettledChangeClaimsNoPassphrase) {
    // Both kinds of change are tried, since each label could lead to its own wording.
    for (const char* label : {qv::change_journal_label, qv::first_run_journal_label}) {
        SCOPED_TRACE(label);
        // The intent record cut before its end.
        qvtest::write_file(dir + qv::journal_file_name,
                           std::string("quorvane-journal 1\nlabel ") + label + "\nreplace 1 5 abc a\n");
        qvtest::CapturedOutput out;
        const qv::startup_recovery_report report = qv::recover_secrets_folder(folder);
        EXPECT_EQ(report.journal, qv::startup_recovery_report::change::failed);
        EXPECT_TRUE(out.has("could not be finished or undone")) << out.text();
        // Parts of the messages for a finished or undone change; with the outcome unknown, one of
        // them could send the user to the wrong passphrase.
        for (const char* claim : {"passphrase is still valid", "passphrase is now valid", "passphrase chosen there",
                                  "was undone", "was completed"})
            EXPECT_FALSE(out.has(claim)) << claim << "\n" << out.text();
        EXPECT_TRUE(qv::file_exists(dir + qv::journal_file_name));   // tried again at the next start
        // Recovery leaves the journal in place after a failure, so it is removed here before the
        // next label.
        std::remove((dir + qv::journal_file_name).c_str());
    }
}

}  // namespace

