// Checks of new key ids against the locked key-name files, and the recovery of
// plain key files left by a crash.
#include "captured_output.h"
#include "container_test_util.h"
#include "failing_calls.h"
#include "key_files.h"
#include "locks.h"

#include <cerrno>
#include <cstring>
#include <vector>

using ctest::exists;
using qvtest::read_file;
using qvtest::write_file;

namespace {

class KeyNames : public ctest::Fixture {
protected:
    void put(const char* file, const std::string& text) {
        const std::string p = dir + file;
        write_file(p, text);
        ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(p), key, "Mjifs_0_5", false));
    }
    int check(const wxString& id) { return check_key_name_in(wxString::FromUTF8(dir), key, id, false); }
};

TEST_F(KeyNames, FindsIdsInEitherFile) {
    const std::string long_id(400, 'L');
    put(private_names_file, "  \n id: own1  Name: Ann  \n id: both  Name: Bob  \n id: " + long_id + "  Name: X  ");
    put(public_names_file, "id: both  Name: Bob  \r\nid: Peer  Name: Carl  \r\nid: last");
    struct id_case {
        std::string id;
        int result;
    };
    const id_case cases[] = {
        {"own1", 1}, {"both", 3}, {"Peer", 2}, {"peer", 0}, {"last", 2}, {"free", 0},
        {long_id, 1}, {long_id + "tail", 1},  // cut to 400 characters, with the alert
    };
    for (const id_case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(check(wxString::FromUTF8(c.id)), c.result);
        EXPECT_FALSE(exists(dir + private_names_file));
        EXPECT_FALSE(exists(dir + public_names_file));
        EXPECT_TRUE(exists(dir + std::string(private_names_file) + "_c3"));
    }
}

TEST_F(KeyNames, BlankFilesAndScanStops) {
    put(private_names_file, "  ");
    put(public_names_file, "id: a  Name: two words  \nid: after  Name: x  \n");
    EXPECT_EQ(check("a"), 2);
    EXPECT_EQ(check("after"), 0);  // the scan ends at the record with a blank in its name
    EXPECT_EQ(check("x"), 0);
}

// A file cut after a label: the scan stops at the end of the words, never
// past it (the sanitizer build checks every index of the word list).
TEST_F(KeyNames, FilesEndingInALabel) {
    for (const char* tail : {"id:", "id: z", "id: z Name:", "id: z  Name: n id:"}) {
        SCOPED_TRACE(tail);
        put(private_names_file, std::string("id: a  Name: b  \n") + tail);
        put(public_names_file, tail);
        EXPECT_EQ(check("a"), 1);
        EXPECT_EQ(check("z"), std::string(tail) == "id:" ? 0 : 3);
        EXPECT_EQ(check("free"), 0);
        EXPECT_EQ(check("Name:"), 0);
    }
}

TEST_F(KeyNames, FailedUnlockStopsAndKeepsTheStore) {
    put(private_names_file, "id: a  Name: b  \n");
    put(public_names_file, "id: c  Name: d  \n");
    const std::string locked = read_file(dir + public_names_file + std::string("_c3"));
    EXPECT_EQ(check_key_name_in(wxString::FromUTF8(dir), other, "a", false), -1);
    EXPECT_EQ(read_file(dir + public_names_file + std::string("_c3")), locked);
    EXPECT_FALSE(exists(dir + private_names_file));
    EXPECT_EQ(check("c"), 2);  // still opens with the right key
    // A missing private file: -1 before the public file is touched.
    std::remove((dir + private_names_file + std::string("_c3")).c_str());
    EXPECT_EQ(check("c"), -1);
}

TEST_F(KeyNames, FramingOfTheKeyFiles) {
    struct framing_case {
        std::string text;
        key_file_kind kind;
        bool parses;
    };
    const framing_case cases[] = {
        {"  ", key_file_kind::names, true},
        {"id: a  Name: b  \r\n", key_file_kind::names, true},
        {"\n id: a  Name: b DomainName: p\n d: 1f \n id: c Name: d DomainName: p d: 2e \n",
         key_file_kind::private_store, true},
        {"id: a  Name: b DomName: p\nAx: 1 \n Ay: 2 \n \n", key_file_kind::public_store, true},
        {"id: a  Name: b DomainName: p\nAx: 1 \n Ay: 2 \n \n", key_file_kind::public_store, false},
        {std::string("id: a\0b", 7), key_file_kind::names, false},
        {"\xff\xfe garbage", key_file_kind::names, false},
        {"Name: b id: a", key_file_kind::names, false},
    };
    for (const framing_case& c : cases) EXPECT_EQ(key_file_text_parses(c.text, c.kind), c.parses) << c.text;
}

TEST_F(KeyNames, PlainFilesLeftByACrashAreLockedAgain) {
    write_file(dir + private_names_file, "id: a  Name: b  \n");
    write_file(dir + public_store_file, "id: a  Name: b DomName: p\nAx: 1 \n Ay: 2 \n \n");
    EXPECT_EQ(relock_left_plain_key_files(wxString::FromUTF8(dir), key), 2);
    EXPECT_FALSE(exists(dir + private_names_file));
    EXPECT_FALSE(exists(dir + public_store_file));
    EXPECT_TRUE(exists(dir + private_names_file + std::string("_c3")));
    EXPECT_TRUE(exists(dir + public_store_file + std::string("_cph")));
    EXPECT_EQ(relock_left_plain_key_files(wxString::FromUTF8(dir), key), 0);
}

// Each plain file is checked with the labels of the file whose name it has:
// a file that is not what its name says is reported and left as it is,
// never locked in the store's place.
TEST_F(KeyNames, APlainFileIsLockedOnlyWhenItIsWhatItsNameSays) {
    const std::string names_text = "id: a  Name: b  \n id: c  Name: d  \n";
    const std::string private_text = "id: a  Name: b DomainName: p\n d: 1f \n";
    const std::string public_text = "id: a  Name: b DomName: p\nAx: 1 \n Ay: 2 \n";
    struct plain_case {
        const char* file;
        std::string text;
        bool locked;
    };
    const plain_case cases[] = {
        {private_names_file, names_text, true},
        {private_store_file, private_text, true},
        {private_store_file, names_text, false},
        {private_store_file, public_text, false},
        {public_names_file, names_text, true},
        {public_store_file, public_text, true},
        {public_store_file, private_text, false},
    };
    for (const plain_case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + c.text);
        const std::string d = qvtest::fresh_dir("plain");
        const std::string X = d + c.file;
        const std::string locked_form = X + (c.file == public_store_file ? "_cph" : "_c3");
        write_file(X, c.text);
        qvtest::CapturedOutput out;
        EXPECT_EQ(relock_left_plain_key_files(wxString::FromUTF8(d), key), 1);
        EXPECT_EQ(out.has("could not be locked"), !c.locked) << out.text();
        EXPECT_EQ(exists(locked_form), c.locked);
        EXPECT_EQ(exists(X), !c.locked);
        if (!c.locked) {
            EXPECT_EQ(read_file(X), c.text);
        }
    }
}

TEST_F(KeyNames, MarkerLockRefusesOverlongPathsAndUnknownNames) {
    // The engines take paths up to 398 characters.
    const std::string longest = ctest::long_path(dir, 395, 'a');
    write_file(longest, "id: a  Name: b  ");
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(longest), key, "Mjifs_0_5", false));
    ASSERT_TRUE(legacy_unlock_file(wxString::FromUTF8(longest), key, "Mjifs_0_5", false, true));
    EXPECT_EQ(read_file(longest), "id: a  Name: b  ");
    const std::string ok = dir + "/short";
    write_file(ok, "id: a  Name: b  ");
    const std::string too_long = ctest::long_path(dir, 801, 'b');
    write_file(too_long, "x");
    EXPECT_FALSE(legacy_lock_file(wxString::FromUTF8(too_long), key, "Mjifs_0_5", false));
    EXPECT_TRUE(exists(too_long));
    EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(ok), key, "nonsense", false, true));
    // A wrong key writes nothing and keeps the locked file.
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(ok), key, "Mjifs_0_5", false));
    const std::string c = read_file(ok + "_c3");
    EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(ok), other, "Mjifs_0_5", false, true,
                                    [](const std::string& p) { return key_file_parses(p, key_file_kind::names); }));
    EXPECT_FALSE(exists(ok));
    EXPECT_EQ(read_file(ok + "_c3"), c);
}

// The deciphered file is gone when its turn comes to take the plaintext's
// name, after the user's file there was moved aside: that file is put back
// under its own name, and the locked form stays.
std::string final_target;
void lose_the_deciphered_file(const char* step, const std::string& path) {
    if (std::strcmp(step, "rename") == 0 && path == final_target) std::remove((path + ".new").c_str());
}

TEST_F(KeyNames, AFailedFinalRenamePutsTheExistingPlaintextBack) {
    const std::string X = dir + "/names";
    write_file(X, "id: a  Name: b  ");
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false));
    const std::string locked = read_file(X + "_c3");
    write_file(X, "the user's own file");
    final_target = X;
    qv::set_file_step_observer(&lose_the_deciphered_file);
    const std::string said = qvtest::said_while(
        [&] { EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false, true)); });
    qv::set_file_step_observer(nullptr);
    EXPECT_NE(said.find("error deciphering"), std::string::npos) << said;
    EXPECT_EQ(read_file(X), "the user's own file");
    EXPECT_FALSE(exists(X + "_old"));
    EXPECT_EQ(read_file(X + "_c3"), locked);
}

// The 800-character limit of the marker lock, at exactly the limit: every
// file exists, so only the length decides whether the limit speaks. (Paths
// this long fail later in the engines, which take 398 characters.)
TEST_F(KeyNames, MarkerLockPathLimitAtExactlyEightHundred) {
    struct limit_case {
        std::size_t length;  // of the path the lock is given
        bool unlock;         // the unlock counts the marker "_c3" as well
        bool refused_as_long;
    };
    const limit_case cases[] = {
        {800, false, false}, {801, false, true}, {797, true, false}, {798, true, true},
    };
    for (const limit_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.length) + (c.unlock ? " unlock" : " lock"));
        const std::string p = ctest::long_path(dir, c.length, c.unlock ? 'u' : 'l');
        ASSERT_EQ(p.size(), c.length);
        write_file(c.unlock ? p + "_c3" : p, "id: a  Name: b  ");
        const std::string said = qvtest::said_while([&] {
            if (c.unlock)
                EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(p), key, "Mjifs_0_5", false, true));
            else
                EXPECT_FALSE(legacy_lock_file(wxString::FromUTF8(p), key, "Mjifs_0_5", false));
        });
        EXPECT_EQ(said.find("Filename excessively long") != std::string::npos, c.refused_as_long) << said;
        EXPECT_EQ(read_file(c.unlock ? p + "_c3" : p), "id: a  Name: b  ");
    }
}

}  // namespace

namespace {

// A key-name file that is not there is told as missing; one whose read fails
// is told as unreadable, with the system's cause. errno carries the cause
// to the caller (0 for a missing file).
TEST_F(KeyNames, AMissingNameFileIsToldAsMissingAndAFailedReadByItsCause) {
    struct missing_case {
        const char* what;
        const char* gone;                  // the file whose locked form is removed
        std::vector<qvtest::call_failure> plan;
        const char* said;                  // what the check says
        int error;                         // errno after the check
    };
    const missing_case cases[] = {
        {"no private name file", private_names_file, {}, "Could not find private key name file", 0},
        {"no public name file", public_names_file, {}, "Could not find public key name file", 0},
        {"the private file's read failing", nullptr, {{"fopen", 2, EIO}},  // the first is the unlock's check
         "Could not read private key name file\naborting!\nCause: an I/O error of the disk.", EIO},
    };
    for (const missing_case& c : cases) {
        SCOPED_TRACE(c.what);
        put(private_names_file, "id: a  Name: b  \n");
        put(public_names_file, "id: c  Name: d  \n");
        if (c.gone) std::remove((dir + c.gone + std::string("_c3")).c_str());
        int error = -1;
        const std::string said = qvtest::said_while([&] {
            qvtest::failing_calls failing(c.plan);
            EXPECT_EQ(check("free"), -1);
            error = errno;
            EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        });
        EXPECT_NE(said.find(c.said), std::string::npos) << said;
        EXPECT_EQ(said.find(c.error == 0 ? "Could not read" : "Could not find"), std::string::npos) << said;
        EXPECT_EQ(error, c.error);
        EXPECT_FALSE(exists(dir + private_names_file));
        EXPECT_FALSE(exists(dir + public_names_file));
    }
}

// The marker unlock's check reads what was deciphered: a read that fails
// there says nothing of the key or the file. It is told as the read's
// failure, with its cause, and the locked form stays as it was.
TEST_F(KeyNames, AFailedReadInTheUnlocksCheckIsNotAWrongKey) {
    const std::string X = dir + "/names";
    const auto names = [](const std::string& p) { return key_file_parses(p, key_file_kind::names); };
    for (const char* call : {"fopen", "fread"}) {
        SCOPED_TRACE(call);
        write_file(X, "id: a  Name: b  ");
        ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false));
        const std::string locked = read_file(X + "_c3");
        int error = 0;
        const std::string said = qvtest::said_while([&] {
            qvtest::failing_calls failing({{call, 1, EIO}});
            EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false, true, names));
            error = errno;
            EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
        });
        EXPECT_EQ(error, EIO);
        EXPECT_NE(said.find("Cause: an I/O error of the disk."), std::string::npos) << said;
        EXPECT_EQ(said.find("Wrong key"), std::string::npos) << said;
        EXPECT_EQ(said.find("corrupted"), std::string::npos) << said;
        EXPECT_FALSE(exists(X));
        EXPECT_EQ(read_file(X + "_c3"), locked);
        std::remove((X + "_c3").c_str());
    }
    // The control: a text that the check reads whole but that is not in the
    // form of the file is told as a wrong key or damaged file, with no cause.
    write_file(X, "Name: b id: a");
    ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false));
    const std::string wrong = qvtest::said_while(
        [&] { EXPECT_FALSE(legacy_unlock_file(wxString::FromUTF8(X), key, "Mjifs_0_5", false, true, names)); });
    EXPECT_NE(wrong.find("Wrong key or damaged file"), std::string::npos) << wrong;
    EXPECT_EQ(wrong.find("Cause:"), std::string::npos) << wrong;
}

}  // namespace
