// Temporaries beside the user's files: recorded in the record folder before
// they are made, and a start after a kill removes what a record names and
// nothing else.
#include <gtest/gtest.h>
#include <signal.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <linux/fs.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <climits>
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bytes_util.h"
#include "failing_calls.h"
#include "files.h"
#include "killed_child.h"
#include "ordinary_user.h"
#include "test_env.h"
#include "utf8.h"

namespace {

std::map<std::string, std::string> contents(const std::string& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d))
        out[e.path().filename().string()] = qvtest::read_file(e.path().string());
    return out;
}

using qvtest::run_killed;

// A record's values as the program writes them: hexadecimal bytes.
std::string hex_of(const std::string& s) {
    return qvtest::hex(reinterpret_cast<const unsigned char*>(s.data()), s.size());
}

struct Records : ::testing::Test {
    std::string records = qvtest::fresh_dir("records");
    std::string user = qvtest::fresh_dir("user");
    void SetUp() override { qv::set_output_record_folder(records); }
    void TearDown() override { qv::set_output_record_folder(""); }
    // The records in the record folder.
    std::size_t record_count() const {
        std::size_t n = 0;
        for (const auto& [name, bytes] : contents(records)) n += name.rfind(qv::output_record_prefix, 0) == 0;
        return n;
    }
    void write_output(const std::string& bytes, const std::string& name = "letter.txt") {
        qv::AtomicFile out(user + "/" + name, 0600, qv::ExistingFile::keep_as_old);
        ASSERT_TRUE(out.write(bytes));
        ASSERT_TRUE(out.commit());
    }
};

// While the output is written, a record names it; afterwards (committed or
// abandoned) no record is left. Outputs in the record folder itself or in
// the private temporary folder need none.
TEST_F(Records, AnOutputBesideAUsersFileIsRecordedWhileItIsWritten) {
    {
        qv::AtomicFile out(user + "/letter.txt");
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(contents(records).size(), 1u);
        EXPECT_EQ(record_count(), 1u);
        ASSERT_TRUE(out.write("the plaintext") && out.commit());
        EXPECT_TRUE(contents(records).empty());
    }
    {
        qv::AtomicFile out(user + "/dropped.txt");
        ASSERT_TRUE(out.write("half"));
        EXPECT_EQ(record_count(), 1u);
    }
    EXPECT_TRUE(contents(records).empty());
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "the plaintext"}}));
    for (const std::string& target : {records + "/program_file", qv::private_temp_path("made")}) {
        qv::AtomicFile out(target);
        ASSERT_TRUE(out.ok());
        EXPECT_EQ(record_count(), 0u) << target;
        ASSERT_TRUE(out.write("x") && out.commit());
    }
    // Without a record folder, nothing is recorded.
    qv::set_output_record_folder("");
    qv::AtomicFile out(user + "/other.txt");
    ASSERT_TRUE(out.ok());
    EXPECT_EQ(record_count(), 0u);
}

// A record of a process that still runs (another instance of the program,
// writing its output now) is left alone, and so is its temporary.
TEST_F(Records, AnOutputOfARunningInstanceIsLeftAlone) {
    qv::AtomicFile out(user + "/letter.txt");
    ASSERT_TRUE(out.write("being written"));
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    ASSERT_TRUE(out.commit());
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "being written"}}));
}

// An output that keeps an earlier file of its name, killed at every step and
// the recovery run (itself killed once at each of its steps first): the
// folder holds the earlier file alone, or the new file and the earlier one
// under "_old", and nothing else; no record is left.
// A name at the system's limit gets an "_old" name cut to fit, which the
// recovery takes back as well.
TEST_F(Records, KilledAtEveryStepTheFolderHoldsBeforeOrAfter) {
    for (const std::string& name : {std::string("letter.txt"), std::string(NAME_MAX, 'n')}) {
        SCOPED_TRACE(name.size());
        const std::string old = name.size() < NAME_MAX ? name + "_old" : name.substr(0, NAME_MAX - 4) + "_old";
        const std::map<std::string, std::string> before = {{name, "the earlier letter"}};
        const std::map<std::string, std::string> after = {{name, "the new letter"}, {old, "the earlier letter"}};
        const auto reset = [&] {
            std::filesystem::remove_all(user);
            std::filesystem::create_directories(user);
            qvtest::write_file(user + "/" + name, "the earlier letter");
        };
        reset();
        const int steps = run_killed([&] { write_output("the new letter", name); }, 0);
        EXPECT_EQ(contents(user), after);
        EXPECT_GE(steps, 4);
        for (int at = 1; at <= steps; ++at) {
            for (int recovery_killed_at = 0; recovery_killed_at <= 3; ++recovery_killed_at) {
                SCOPED_TRACE("killed at step " + std::to_string(at) + ", the recovery at " +
                             std::to_string(recovery_killed_at));
                reset();
                run_killed([&] { write_output("the new letter", name); }, at);
                if (recovery_killed_at) run_killed([&] { (void)qv::remove_recorded_outputs(records); }, recovery_killed_at);
                (void)qv::remove_recorded_outputs(records);
                const auto now = contents(user);
                EXPECT_TRUE(now == before || now == after) << ::testing::PrintToString(now);
                EXPECT_TRUE(contents(records).empty());
            }
        }
    }
}

// Records that name what the program did not make, or name it in a way it
// never does, remove nothing: a file not named as a temporary, a temporary
// in another folder than its target, a record cut short, a record of a
// finished output whose earlier file was kept.
TEST_F(Records, ARecordNeverRemovesWhatTheProgramDidNotMake) {
    const std::string other = qvtest::fresh_dir("other");
    const std::map<std::string, std::string> files = {
        {"notes.txt", "the user's notes"},
        {".notes.txt.tmpabcdefghij", "named like a temporary, in another folder than the record says"},
        {"letter.txt", "a finished output"},
        {"letter.txt_old", "the earlier letter it displaced"},
        {".cut.tmp0123456789", "named in a record cut short"},
    };
    for (const auto& [name, bytes] : files) qvtest::write_file(user + "/" + name, bytes);
    const std::string head = "quorvane-output 1\n";
    const std::map<std::string, std::string> planted = {
        {"a", head + "temp " + hex_of(user + "/notes.txt") + "\ntarget " + hex_of(user + "/x") + "\n"},
        {"b", head + "temp " + hex_of(user + "/.notes.txt.tmpabcdefghij") + "\ntarget " + hex_of(other + "/notes.txt") + "\n"},
        {"c", head + "temp " + hex_of(user + "/.letter.txt.tmpzzzzzzzzzz") + "\ntarget " + hex_of(user + "/letter.txt") +
                  "\nold " + hex_of(user + "/letter.txt_old") + "\n"},
        {"d", head + "temp " + hex_of(user + "/.cut.tmp0123456789")},
        {"e", "not a record\ntemp " + hex_of(user + "/.cut.tmp0123456789") + "\ntarget " + hex_of(user + "/cut") + "\n"},
    };
    for (const auto& [name, bytes] : planted) qvtest::write_file(records + "/" + qv::output_record_prefix + name, bytes);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(contents(user), files);
    EXPECT_TRUE(contents(records).empty());

    // The folder of a temporary is not there at this start (a disk not
    // mounted): its record stays until it is, and then does its work.
    const std::string away = qvtest::fresh_dir("away");
    const auto write_away = [&] {
        qv::AtomicFile out(away + "/letter.txt");
        ASSERT_TRUE(out.write("plaintext"));
        ASSERT_TRUE(out.commit());
    };
    ASSERT_EQ(run_killed(write_away, 0), 3);  // record, commit, dropping the record
    std::remove((away + "/letter.txt").c_str());
    run_killed(write_away, 2);
    ASSERT_EQ(contents(away).size(), 1u);
    const std::string held = away + ".unmounted";
    ASSERT_EQ(::rename(away.c_str(), held.c_str()), 0);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    // Its mount point is there, empty, before the disk is mounted on it.
    ASSERT_EQ(::mkdir(away.c_str(), 0700), 0);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    ASSERT_EQ(::rmdir(away.c_str()), 0);
    ASSERT_EQ(::rename(held.c_str(), away.c_str()), 0);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 1);
    EXPECT_TRUE(contents(records).empty());
    EXPECT_TRUE(contents(away).empty());
}

// ---- records that name what the program would not have written ----

std::string unhex(const std::string& hex) {
    const qvtest::Bytes bytes = qvtest::from_hex(hex);
    return std::string(bytes.begin(), bytes.end());
}

using fields = std::vector<std::pair<std::string, std::string>>;

std::string record_text(const fields& f) {
    std::string text = "quorvane-output 1\n";
    for (const auto& [kind, value] : f) text += kind + " " + hex_of(value) + "\n";
    return text;
}

// A folder's entries as what they are: a file with its bytes, a link with
// its target, a folder, anything else (a pipe: never opened).
std::map<std::string, std::string> entries(const std::string& d) {
    std::map<std::string, std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(d)) {
        const std::string path = e.path().string();
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0) continue;
        if (S_ISLNK(st.st_mode)) out[e.path().filename().string()] = "link to " + std::filesystem::read_symlink(path).string();
        else if (S_ISDIR(st.st_mode)) out[e.path().filename().string()] = "folder";
        else if (S_ISREG(st.st_mode)) out[e.path().filename().string()] = "file: " + qvtest::read_file(path);
        else out[e.path().filename().string()] = "other";
    }
    return out;
}

const char* const sound_temp = ".letter.txt.tmpabcdefghij";

// What a row's recovery runs as.
enum class runs_as { anyone, root, ordinary_user };

struct record_case {
    const char* what;
    // Makes the files in `u` (the target's folder) and `o` (another one)
    // and gives the record's fields. Unless they name the folder's device
    // and inode, or the row is `earlier`, the runner adds those of the
    // target's folder, as the writer does.
    std::function<fields(const std::string& u, const std::string& o)> make;
    std::set<std::string> removed = {};           // names in `u` that go
    std::map<std::string, std::string> renamed = {};  // names in `u` that change, to the new name
    runs_as who = runs_as::anyone;                // root: needs another user's file; an ordinary user: modes count
    bool stays = false;                           // the record is kept for a later start
    bool earlier = false;                         // a record of an earlier version: no device and inode
    bool unsearchable = false;                    // `u` is mode 000 while the recovery runs
    // Puts the record in place (default: a file of its text).
    std::function<void(const std::string& record, const std::string& text)> place = {};
};

void put(const std::string& path, const std::string& bytes) { qvtest::write_file(path, bytes); }

// The letter of the user and a temporary of its output, as the program names it.
void letter_and_temp(const std::string& u) {
    put(u + "/letter.txt", "the user's letter");
    put(u + "/" + sound_temp, "plaintext being written");
}

fields sound(const std::string& u, const std::string& old = "") {
    fields f = {{"temp", u + "/" + sound_temp}, {"target", u + "/letter.txt"}};
    if (!old.empty()) f.push_back({"old", old});
    return f;
}

// The user's letter and its temporary, named in a sound record.
fields letter_in_sound_record(const std::string& u, const std::string&) {
    letter_and_temp(u);
    return sound(u);
}

// The user's letter and its temporary, and a file of the user's named `name`
// that the record gives as the letter's temporary.
std::function<fields(const std::string&, const std::string&)> users_file_as_temporary(const std::string& name) {
    return [name](const std::string& u, const std::string&) {
        letter_and_temp(u);
        put(u + "/" + name, "the user's");
        return fields{{"temp", u + "/" + name}, {"target", u + "/letter.txt"}};
    };
}

// A temporary of the letter, and a file of the user's named `name` that the
// record gives as the letter's "_old" name.
std::function<fields(const std::string&, const std::string&)> users_file_as_old(const std::string& name) {
    return [name](const std::string& u, const std::string&) {
        put(u + "/" + sound_temp, "plaintext being written");
        put(u + "/" + name, "the user's copy");
        return sound(u, u + "/" + name);
    };
}

// The fields `f` with the device and inode of the folder `u` as a record
// written before its disk was mounted again holds them: another device
// number, the same inode.
fields remounted(const std::string& u, fields f) {
    struct stat st;
    EXPECT_EQ(::stat(u.c_str(), &st), 0);
    f.push_back({"dev", std::to_string(st.st_dev + 1)});
    f.push_back({"ino", std::to_string(st.st_ino)});
    return f;
}

const std::vector<record_case>& record_cases() {
    namespace fs = std::filesystem;
    static const std::vector<record_case> cases = {
        // Refused: the record is dropped, nothing it names is touched.
        {"old is the target",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             return sound(u, u + "/letter.txt");
         }},
        {"old is the target through '..'",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_directory(u + "/sub");
             return sound(u, u + "/sub/../letter.txt");
         }},
        {"old is the target through a linked folder",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_directory_symlink(u, u + "/here");
             return sound(u, u + "/here/letter.txt");
         }},
        {"old is a second name of the target, reached through '..'",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_directory(u + "/sub");
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             return sound(u, u + "/sub/../letter.txt_old");
         }},
        {"old is a hard link of the target under another name",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/copy.txt");
             return sound(u, u + "/copy.txt");
         }},
        {"old is in another folder",
         [](const std::string& u, const std::string& o) {
             put(u + "/" + sound_temp, "plaintext being written");
             put(o + "/letter.txt_old", "a file elsewhere");
             return sound(u, o + "/letter.txt_old");
         }},
        {"old is in a linked folder that leads elsewhere",
         [](const std::string& u, const std::string& o) {
             put(u + "/" + sound_temp, "plaintext being written");
             put(o + "/letter.txt_old", "a file elsewhere");
             fs::create_directory_symlink(o, u + "/away");
             return sound(u, u + "/away/letter.txt_old");
         }},
        {"old has another name", users_file_as_old("notes.txt")},
        {"old is numbered as the program never numbers", users_file_as_old("letter.txt_old02")},
        {"the temporary is not named as a temporary", users_file_as_temporary("notes.txt")},
        {"the temporary is named as another file's", users_file_as_temporary(".notes.txt.tmpabcdefghij")},
        {"the temporary's letters are not the program's", users_file_as_temporary(".letter.txt.tmpABCDEFGHIJ")},
        {"the temporary is in another folder",
         [](const std::string& u, const std::string& o) {
             letter_and_temp(u);
             put(o + "/" + sound_temp, "a file elsewhere");
             return fields{{"temp", o + "/" + sound_temp}, {"target", u + "/letter.txt"}};
         }},
        {"the temporary is in a linked folder that leads elsewhere",
         [](const std::string& u, const std::string& o) {
             letter_and_temp(u);
             put(o + "/" + sound_temp, "a file elsewhere");
             fs::create_directory_symlink(o, u + "/away");
             return fields{{"temp", u + "/away/" + sound_temp}, {"target", u + "/letter.txt"}};
         }},
        {"the paths are relative",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             const std::string rel = fs::relative(u).string();
             return fields{{"temp", rel + "/" + sound_temp}, {"target", rel + "/letter.txt"}};
         }},
        {"a NUL ends the names where the system reads them",
         [](const std::string& u, const std::string&) {
             put(u + "/.bashrc", "the user's settings");
             return fields{{"temp", u + "/.bashrc" + std::string(1, '\0') + ".tmpabcdefghij"},
                           {"target", u + "/bashrc" + std::string(1, '\0')}};
         }},
        {"a NUL makes the target its own old name",
         [](const std::string& u, const std::string& o) {
             put(u + "/notes.txt", "the user's notes");
             put(u + "/.notes.txt", "the user's other notes");
             fs::create_hard_link(u + "/notes.txt", o + "/notes.txt");
             const std::string nul(1, '\0');
             return fields{{"temp", u + "/.notes.txt" + nul + ".tmpabcdefghij"},
                           {"target", u + "/notes.txt" + nul},
                           {"old", u + "/notes.txt" + nul + "_old"}};
         }},
        {"the temporary keeps a shorter start of the target's name", users_file_as_temporary(".letter.tmpabcdefghij")},
        {"the temporary keeps one letter of the target's name", users_file_as_temporary(".l.tmpabcdefghij")},
        {"the temporary keeps none of the target's name", users_file_as_temporary("..tmpabcdefghij")},
        {"old has more digits than the program ever writes", users_file_as_old("letter.txt_old1234567890")},
        {"the names are in the record folder",
         [](const std::string& u, const std::string&) {
             const std::string records = fs::path(u).parent_path().string() + "/records";
             put(records + "/.key_file.tmpabcdefghij", "the program's own temporary");
             put(records + "/key_file_old", "the program's key file");
             return fields{{"temp", records + "/.key_file.tmpabcdefghij"},
                           {"target", records + "/key_file"},
                           {"old", records + "/key_file_old"}};
         }},
        {"the names are in a folder inside the record folder",
         [](const std::string& u, const std::string&) {
             const std::string work = fs::path(u).parent_path().string() + "/records/work";
             fs::create_directory(work);
             put(work + "/.key.tmpabcdefghij", "the program's own temporary");
             return fields{{"temp", work + "/.key.tmpabcdefghij"}, {"target", work + "/key"}};
         }},
        {"the record is a link to a pipe",
         letter_in_sound_record,
         {}, {}, runs_as::anyone, false, false, false,
         [](const std::string& record, const std::string&) {
             const std::string pipe = fs::path(record).parent_path().parent_path().string() + "/pipe";
             EXPECT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
             fs::create_symlink(pipe, record);
         }},
        {"the record is a link to a record elsewhere",
         letter_in_sound_record,
         {}, {}, runs_as::anyone, false, false, false,
         [](const std::string& record, const std::string& text) {
             const std::string elsewhere = fs::path(record).parent_path().parent_path().string() + "/record";
             put(elsewhere, text);
             fs::create_symlink(elsewhere, record);
         }},
        {"the record is a pipe",
         letter_in_sound_record,
         {}, {}, runs_as::anyone, false, false, false,
         [](const std::string& record, const std::string&) { EXPECT_EQ(::mkfifo(record.c_str(), 0600), 0); }},
        {"the record is another user's file",
         letter_in_sound_record,
         {}, {}, runs_as::root, false, false, false,
         [](const std::string& record, const std::string& text) {
             put(record, text);
             EXPECT_EQ(::chown(record.c_str(), 65533, 65533), 0);
         }},
        // The record holds, but a file it names is not what the program
        // made: that file stays; the program's own temporary goes.
        {"old is a second name of the target that has a third",
         [](const std::string& u, const std::string& o) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             fs::create_hard_link(u + "/letter.txt", o + "/letter.txt");
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp}},
        {"old is a link",
         [](const std::string& u, const std::string& o) {
             put(u + "/" + sound_temp, "plaintext being written");
             put(o + "/kept.txt", "a file elsewhere");
             fs::create_symlink(o + "/kept.txt", u + "/letter.txt_old");
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp}},
        {"old is a folder",
         [](const std::string& u, const std::string&) {
             put(u + "/" + sound_temp, "plaintext being written");
             fs::create_directory(u + "/letter.txt_old");
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp}},
        {"the temporary is a link",
         [](const std::string& u, const std::string& o) {
             put(u + "/letter.txt", "the user's letter");
             put(o + "/kept.txt", "a file elsewhere");
             fs::create_symlink(o + "/kept.txt", u + "/" + sound_temp);
             return sound(u);
         }},
        {"old is another user's file",
         [](const std::string& u, const std::string&) {
             put(u + "/" + sound_temp, "plaintext being written");
             put(u + "/letter.txt_old", "another user's file");
             EXPECT_EQ(::chown((u + "/letter.txt_old").c_str(), 65533, 65533), 0);
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp}, {}, runs_as::root},
        {"the temporary is another user's file",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             EXPECT_EQ(::chown((u + "/" + sound_temp).c_str(), 65533, 65533), 0);
             return sound(u);
         },
         {}, {}, runs_as::root},
        // Sound records, one of each kind of temporary.
        {"a temporary beside the user's letter",
         letter_in_sound_record,
         {sound_temp}},
        {"a temporary of a new file",
         [](const std::string& u, const std::string&) {
             put(u + "/" + sound_temp, "plaintext being written");
             return sound(u);
         },
         {sound_temp}},
        {"a temporary whose long name was cut",
         [](const std::string& u, const std::string&) {
             const std::string name(NAME_MAX - 5, 'n');
             const std::string temp = "." + name.substr(0, NAME_MAX - 15) + ".tmp0123456789";
             put(u + "/" + temp, "plaintext being written");
             return fields{{"temp", u + "/" + temp}, {"target", u + "/" + name}};
         },
         {"." + std::string(NAME_MAX - 15, 'n') + ".tmp0123456789"}},
        {"the second name a commit gave the earlier letter",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp, "letter.txt_old"}},
        // A commit by a second name, killed before the temporary's name went:
        // that hidden name of the output goes, the target's name keeps it.
        {"the temporary is a second name of the target",
         [](const std::string& u, const std::string&) {
             put(u + "/letter.txt", "the new letter");
             fs::create_hard_link(u + "/letter.txt", u + "/" + sound_temp);
             return sound(u);
         },
         {sound_temp}},
        {"the earlier letter moved aside, under a numbered name",
         [](const std::string& u, const std::string&) {
             put(u + "/" + sound_temp, "plaintext being written");
             put(u + "/letter.txt_old", "the user's first copy");
             put(u + "/letter.txt_old2", "the user's letter");
             return sound(u, u + "/letter.txt_old2");
         },
         {sound_temp},
         {{"letter.txt_old2", "letter.txt"}}},
        // The same file system mounted again under another device number:
        // the temporary alone goes, and only a file that can be nothing but
        // the writer's.
        {"the folder mounted again under another device number",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             return remounted(u, sound(u, u + "/letter.txt_old"));
         },
         {sound_temp}},
        {"mounted again, and the temporary has a second name",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/" + sound_temp, u + "/kept.txt");
             return remounted(u, sound(u));
         }},
        {"mounted again, and the temporary is a second name of the target",
         [](const std::string& u, const std::string&) {
             put(u + "/letter.txt", "the new letter");
             fs::create_hard_link(u + "/letter.txt", u + "/" + sound_temp);
             return remounted(u, sound(u));
         },
         {sound_temp}},
        {"mounted again, and the temporary is a link",
         [](const std::string& u, const std::string& o) {
             put(o + "/kept.txt", "a file elsewhere");
             fs::create_symlink(o + "/kept.txt", u + "/" + sound_temp);
             return remounted(u, sound(u));
         }},
        {"mounted again, and the temporary is another user's file",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             EXPECT_EQ(::chown((u + "/" + sound_temp).c_str(), 65533, 65533), 0);
             return remounted(u, sound(u));
         },
         {}, {}, runs_as::root},
        {"mounted again, in another user's folder",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             EXPECT_EQ(::chown(u.c_str(), 65533, 65533), 0);
             return remounted(u, sound(u));
         },
         {}, {}, runs_as::root, true},
        {"another device number and another folder at the path",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fields f = remounted(u, sound(u));
             f.back().second = std::to_string(std::stoull(f.back().second) + 1);
             return f;
         },
         {}, {}, runs_as::anyone, true},
        {"a record of an earlier version, without the folder's device and inode",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             return sound(u, u + "/letter.txt_old");
         },
         {sound_temp, "letter.txt_old"}, {}, runs_as::anyone, false, true},
        // The record may hold, but its folder cannot be reached as it was
        // written now: nothing is touched and the record stays.
        {"the folder is reached through a link",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             fs::create_hard_link(u + "/letter.txt", u + "/letter.txt_old");
             fs::create_directory_symlink(u, u + "/here");
             return fields{{"temp", u + "/here/" + sound_temp},
                           {"target", u + "/here/letter.txt"},
                           {"old", u + "/here/letter.txt_old"}};
         },
         {}, {}, runs_as::anyone, true},
        {"another folder stands at the folder's path (a disk not mounted yet)",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             struct stat st;
             EXPECT_EQ(::stat(u.c_str(), &st), 0);
             fields f = sound(u);
             f.push_back({"dev", std::to_string(st.st_dev)});
             f.push_back({"ino", std::to_string(st.st_ino + 1)});
             return f;
         },
         {}, {}, runs_as::anyone, true},
        {"the folder cannot be searched now",
         letter_in_sound_record,
         {}, {}, runs_as::ordinary_user, true, false, true},
        {"a record of an earlier version in another user's folder",
         [](const std::string& u, const std::string&) {
             letter_and_temp(u);
             EXPECT_EQ(::chown(u.c_str(), 65533, 65533), 0);
             return sound(u);
         },
         {}, {}, runs_as::root, true, true},
        {"a finished output and the earlier letter",
         [](const std::string& u, const std::string&) {
             put(u + "/letter.txt", "the new letter");
             put(u + "/letter.txt_old", "the user's letter");
             return sound(u, u + "/letter.txt_old");
         }},
    };
    return cases;
}

// The entries of the record folder that are not records.
std::map<std::string, std::string> beside_records(const std::string& records) {
    std::map<std::string, std::string> out = entries(records);
    for (auto it = out.begin(); it != out.end();)
        it = it->first.rfind(qv::output_record_prefix, 0) == 0 ? out.erase(it) : std::next(it);
    return out;
}

std::size_t records_in(const std::string& records) { return entries(records).size() - beside_records(records).size(); }

// Runs every row in folders under `base`; gives how many rows went wrong.
int run_record_cases(const std::string& base) {
    int wrong = 0;
    int row = 0;
    const bool root = ::geteuid() == 0;
    for (const record_case& c : record_cases()) {
        if ((c.who == runs_as::root && !root) || (c.who == runs_as::ordinary_user && root)) continue;
        SCOPED_TRACE(std::string(c.what) + (root ? ", as root" : ", as an ordinary user"));
        const std::string top = base + "/" + std::to_string(row++);
        const std::string u = top + "/user", o = top + "/other", records = top + "/records";
        for (const std::string& d : {u, o, records}) std::filesystem::create_directories(d);
        fields f = c.make(u, o);
        const bool named = std::any_of(f.begin(), f.end(), [](const auto& kv) { return kv.first == "dev"; });
        const auto target = std::find_if(f.begin(), f.end(), [](const auto& kv) { return kv.first == "target"; });
        struct stat folder;
        if (!c.earlier && !named && target != f.end() &&
            ::stat(target->second.substr(0, target->second.rfind('/')).c_str(), &folder) == 0) {
            f.push_back({"dev", std::to_string(folder.st_dev)});
            f.push_back({"ino", std::to_string(folder.st_ino)});
        }
        const std::string record = records + "/" + qv::output_record_prefix + "x";
        if (c.place) c.place(record, record_text(f));
        else qvtest::write_file(record, record_text(f));
        std::map<std::string, std::string> expected = entries(u);
        const std::map<std::string, std::string> elsewhere = entries(o), beside = beside_records(records);
        for (const std::string& name : c.removed) expected.erase(name);
        for (const auto& [from, to] : c.renamed) {
            expected[to] = expected[from];
            expected.erase(from);
        }
        if (c.unsearchable) ::chmod(u.c_str(), 0);
        ::alarm(30);  // a recovery that waits on something ends the test
        const int done = qv::remove_recorded_outputs(records);
        ::alarm(0);
        if (c.unsearchable) ::chmod(u.c_str(), 0700);
        const bool right = entries(u) == expected && entries(o) == elsewhere && beside_records(records) == beside &&
                           records_in(records) == (c.stays ? 1u : 0u) &&
                           done == static_cast<int>(c.removed.size() + c.renamed.size());
        EXPECT_TRUE(right) << "now: " << ::testing::PrintToString(entries(u)) << "\nexpected "
                           << ::testing::PrintToString(expected) << "\n" << done << " done, "
                           << records_in(records) << " records left";
        wrong += !right;
    }
    return wrong;
}

// Every row, run by this process and (when it is root) again by an ordinary
// user in a folder of its own: only the program's own temporaries and the
// names its commit gave go or come back.
TEST_F(Records, OnlyTheNamesTheProgramWritesAreActedOn) {
    EXPECT_EQ(run_record_cases(qvtest::fresh_dir("cases")), 0);
    if (::geteuid() != 0) return;
    const std::string base = qvtest::fresh_dir("cases-of-a-user");
    ASSERT_EQ(::chown(base.c_str(), 65534, 65534), 0);
    EXPECT_EQ(qvtest::as_ordinary_user([&] { return run_record_cases(base) == 0 ? 0 : 1; }), 0)
        << "1: a row went wrong for an ordinary user, 2: a row could not be set up, 9: no ordinary user";
}

// A folder its user may write and search but not read opens only as a path,
// which cannot be fsynced: the writer makes its changes durable all the same,
// so outputs there are written and abandoned as anywhere, and no record is
// left behind.
TEST_F(Records, AnOutputInAFolderThatCannotBeReadIsMadeDurable) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as another user";
    const std::string base = qvtest::fresh_dir("unreadable");
    const std::string own_records = base + "/records", drop = base + "/drop";
    for (const std::string& d : {base, own_records, drop}) {
        std::filesystem::create_directories(d);
        ASSERT_EQ(::chown(d.c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(::chmod(drop.c_str(), 0300), 0);
    const int status = qvtest::as_ordinary_user([&] {
        qv::set_output_record_folder(own_records);
        {
            qv::AtomicFile out(drop + "/letter.txt");
            if (!out.write("plaintext")) return 3;
            if (!out.commit()) return 4;
        }
        {
            qv::AtomicFile out(drop + "/dropped.txt");
            if (!out.write("half")) return 3;
        }
        return contents(own_records).empty() ? 0 : 5;
    });
    ::chmod(drop.c_str(), 0700);
    EXPECT_EQ(status, 0) << "3: not written, 4: not committed, 5: a record was left, 9: no ordinary user";
    EXPECT_EQ(contents(drop), (std::map<std::string, std::string>{{"letter.txt", "plaintext"}}));
}

// A process id given to another process after the writer was killed: the
// record holds the writer's start time and boot too, so its temporary goes at
// the next start. The record of the writer itself, still running, stays, and
// so does a record of an earlier version, which names the process by its id.
TEST_F(Records, AProcessIdGivenToAnotherProcessKeepsNoTemporary) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    std::fflush(stdout);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        qv::AtomicFile out(user + "/letter.txt");
        const bool ok = out.write("plaintext");
        (void)!::write(ready[1], &ok, 1);
        ::alarm(60);  // never outlives the test by long
        for (;;) ::pause();
    }
    // Ended however the test ends.
    struct ender {
        pid_t pid;
        ~ender() {
            if (::kill(pid, SIGKILL) == 0) ::waitpid(pid, nullptr, 0);
        }
    } end_writer{writer};
    bool written = false;
    ASSERT_EQ(::read(ready[0], &written, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    ASSERT_TRUE(written);
    ASSERT_EQ(record_count(), 1u);
    std::map<std::string, std::string> genuine;
    for (const auto& [name, text] : contents(records))
        for (std::size_t at = text.find('\n') + 1, nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) {
            const std::string line = text.substr(at, nl - at);
            genuine[line.substr(0, line.find(' '))] = unhex(line.substr(line.find(' ') + 1));
        }
    ASSERT_EQ(genuine["pid"], std::to_string(writer));
    ASSERT_FALSE(genuine["start"].empty());
    ASSERT_FALSE(genuine["boot"].empty());
    const std::string later_start = std::to_string(std::stoull(genuine["start"]) + 1);
    const std::map<std::string, fields> rows = {
        {"another start time", {{"pid", genuine["pid"]}, {"start", later_start}, {"boot", genuine["boot"]}}},
        {"another boot", {{"pid", genuine["pid"]}, {"start", genuine["start"]}, {"boot", "00000000-1111-4222-8333-444444444444"}}},
        {"an earlier version", {{"pid", genuine["pid"]}}},
    };
    int n = 0;
    std::map<std::string, std::string> temp_of;
    for (auto [what, f] : rows) {
        const std::string target = user + "/copy" + std::to_string(n++) + ".txt";
        temp_of[what] = "." + target.substr(user.size() + 1) + ".tmpabcdefghij";
        put(user + "/" + temp_of[what], "plaintext");
        f.push_back({"temp", user + "/" + temp_of[what]});
        f.push_back({"target", target});
        qvtest::write_file(records + "/" + qv::output_record_prefix + std::to_string(n), record_text(f));
    }
    const std::string writers_temp = qvtest::read_file(genuine["temp"]) == "plaintext" ? genuine["temp"] : "";
    ASSERT_FALSE(writers_temp.empty());
    EXPECT_EQ(qv::remove_recorded_outputs(records), 2);
    EXPECT_FALSE(qv::file_exists(user + "/" + temp_of["another start time"]));
    EXPECT_FALSE(qv::file_exists(user + "/" + temp_of["another boot"]));
    EXPECT_TRUE(qv::file_exists(user + "/" + temp_of["an earlier version"]));
    EXPECT_TRUE(qv::file_exists(writers_temp));
    EXPECT_EQ(record_count(), 2u);
    // The writer killed: the next start removes what it left.
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    ASSERT_EQ(::waitpid(writer, nullptr, 0), writer);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 2);
    EXPECT_TRUE(contents(user).empty()) << ::testing::PrintToString(contents(user));
    EXPECT_EQ(record_count(), 0u);
}

// The folder a record names is swapped, again and again, for a link to
// another folder that holds files of the same names while the recovery
// runs: the other folder is never touched, and the recovery still does its
// work whenever it finds the folder itself.
TEST_F(Records, AFolderSwappedForALinkLeavesTheFilesItLeadsToAlone) {
    const std::string top = qvtest::fresh_dir("swapped");
    const std::string u = top + "/user", held = top + "/held", o = top + "/other";
    for (const std::string& d : {u, o}) std::filesystem::create_directories(d);
    // Elsewhere: what a recovery led there would remove or rename.
    put(o + "/.x.tmpabcdefghij", "theirs");
    put(o + "/x_old", "their earlier x");
    put(o + "/.y.tmpabcdefghij", "theirs");
    put(o + "/y", "their y");
    std::filesystem::create_hard_link(o + "/y", o + "/y_old");
    const std::map<std::string, std::string> elsewhere = entries(o);
    struct stat st;
    ASSERT_EQ(::stat(u.c_str(), &st), 0);
    const fields ids = {{"dev", std::to_string(st.st_dev)}, {"ino", std::to_string(st.st_ino)}};
    const auto with = [](fields f, const fields& more) {
        f.insert(f.end(), more.begin(), more.end());
        return f;
    };
    const fields x = {{"temp", u + "/.x.tmpabcdefghij"}, {"target", u + "/x"}, {"old", u + "/x_old"}};
    const fields y = {{"temp", u + "/.y.tmpabcdefghij"}, {"target", u + "/y"}, {"old", u + "/y_old"}};
    const std::map<std::string, std::string> planted = {
        {"x", record_text(with(x, ids))}, {"y", record_text(with(y, ids))},
        {"x-earlier", record_text(x)}, {"y-earlier", record_text(y)}};
    // The user's own folder, held open so that it is filled wherever it is.
    const int mine = ::open(u.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(mine, 0);
    const std::string own = "/proc/self/fd/" + std::to_string(mine);
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            if (::rename(u.c_str(), held.c_str()) != 0) continue;
            (void)::symlink(o.c_str(), u.c_str());
            (void)::unlink(u.c_str());
            (void)::rename(held.c_str(), u.c_str());
        }
    });
    int done = 0, rounds = 0;
    for (const auto start = std::chrono::steady_clock::now();
         std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++rounds) {
        put(own + "/.x.tmpabcdefghij", "plaintext");
        if (!qv::file_exists(own + "/x") && !qv::file_exists(own + "/x_old")) put(own + "/x_old", "the earlier x");
        put(own + "/.y.tmpabcdefghij", "plaintext");
        if (!qv::file_exists(own + "/y")) put(own + "/y", "the user's y");
        if (!qv::file_exists(own + "/y_old")) std::filesystem::create_hard_link(own + "/y", own + "/y_old");
        for (const auto& [name, text] : planted) qvtest::write_file(records + "/" + qv::output_record_prefix + name, text);
        done += qv::remove_recorded_outputs(records);
        if (entries(o) != elsewhere) break;
    }
    stop = true;
    swapper.join();
    ::close(mine);
    std::printf("%d recoveries beside the swapping, %d files removed or put back\n", rounds, done);
    EXPECT_EQ(entries(o), elsewhere);
    EXPECT_GT(done, 0) << "the recovery never reached the folder itself";
}

// A record swapped, again and again, for a link to a pipe that nobody
// writes while the recovery runs: every start ends.
TEST_F(Records, ARecordSwappedForALinkToAPipeNeverHoldsUpTheStart) {
    const std::string top = qvtest::fresh_dir("piped");
    const std::string pipe = top + "/pipe", link = top + "/link", ready = top + "/ready";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string record = records + "/" + qv::output_record_prefix + "x";
    const std::string text = record_text(sound(user));
    std::fflush(stdout);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < std::chrono::seconds(2))
            (void)qv::remove_recorded_outputs(records);
        ::_exit(0);
    }
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) {
            qvtest::write_file(ready, text);
            (void)::rename(ready.c_str(), record.c_str());
            (void)::symlink(pipe.c_str(), link.c_str());
            (void)::rename(link.c_str(), record.c_str());
        }
    });
    int status = 0;
    pid_t ended = 0;
    for (int waited = 0; waited < 300 && (ended = ::waitpid(child, &status, WNOHANG)) == 0; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
    swapper.join();
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    EXPECT_EQ(ended, child) << "the recovery waited on the pipe";
}

// A folder reached by a short path through links whose own path is longer
// than the system takes at once: the record names that path, and the
// recovery walks it step by step to remove the temporary.
TEST_F(Records, ATemporaryInAFolderWhosePathIsOverTheLimitIsRemoved) {
    const std::string top = qvtest::fresh_dir("long");
    const std::string step(250, 'd');
    // Two chains of twelve folders, each reached by a link of a relative
    // path: the folder at the end lies 6,000 bytes deep.
    std::vector<int> chain = {::open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)};
    std::string half;
    for (int i = 0; i < 12; ++i) half += (i ? "/" : "") + step;
    for (int i = 0; i < 24; ++i) {
        ASSERT_EQ(::mkdirat(chain.back(), step.c_str(), 0700), 0);
        chain.push_back(::openat(chain.back(), step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_GE(chain.back(), 0);
    }
    ASSERT_EQ(::symlinkat(half.c_str(), chain[0], "a"), 0);
    ASSERT_EQ(::symlinkat(half.c_str(), chain[12], "b"), 0);
    const std::string there = top + "/a/b";
    const auto write_there = [&] {
        qv::AtomicFile out(there + "/letter.txt");
        ASSERT_TRUE(out.write("plaintext"));
        ASSERT_TRUE(out.commit());
    };
    ASSERT_EQ(run_killed(write_there, 0), 3);  // record, commit, dropping the record
    ASSERT_EQ(::unlinkat(chain.back(), "letter.txt", 0), 0);
    run_killed(write_there, 2);
    ASSERT_EQ(contents(there).size(), 1u);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 1);
    EXPECT_TRUE(contents(there).empty());
    EXPECT_EQ(record_count(), 0u);
    // The deep chain goes from the bottom up: its paths are too long to
    // remove it by name.
    for (std::size_t i = chain.size() - 1; i > 0; --i) {
        if (i == 12) ::unlinkat(chain[i], "b", 0);
        ::close(chain[i]);
        ::unlinkat(chain[i - 1], step.c_str(), AT_REMOVEDIR);
    }
    ::unlinkat(chain[0], "a", 0);
    ::close(chain[0]);
}

// Ten thousand records of killed writers, each with its temporary, all on
// disk as after a crash: one start removes them all and makes the changes
// durable with one fsync of each folder, not one a record. The time is
// printed beside that of removing the same files with plain unlink().
TEST_F(Records, TenThousandRecordsSettleWithOneFsyncOfEachFolder) {
    constexpr int count = 10000;
    struct stat st;
    ASSERT_EQ(::stat(user.c_str(), &st), 0);
    const auto temp_of = [](int i) { return ".file" + std::to_string(i) + ".tmp" + std::string(10, 'a'); };
    const auto record_of = [&](int i) { return records + "/" + qv::output_record_prefix + std::to_string(i); };
    const auto make_temporaries = [&] {
        for (int i = 0; i < count; ++i) put(user + "/" + temp_of(i), "plaintext");
    };
    const auto make_records = [&] {
        for (int i = 0; i < count; ++i)
            qvtest::write_file(record_of(i), record_text({{"dev", std::to_string(st.st_dev)},
                                                          {"ino", std::to_string(st.st_ino)},
                                                          {"temp", user + "/" + temp_of(i)},
                                                          {"target", user + "/file" + std::to_string(i)}}));
    };
    // As after a crash: what is to be removed is on disk already.
    const auto on_disk = [&] {
        const int fd = ::open(user.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::syncfs(fd), 0);
        ::close(fd);
    };
    const auto since = [](std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    // The floors: plain unlink of the temporaries, and of the temporaries and
    // the records (every file the recovery removes).
    make_temporaries();
    on_disk();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) ASSERT_EQ(::unlink((user + "/" + temp_of(i)).c_str()), 0);
    const double temporaries_only = since(start);
    make_temporaries();
    make_records();
    on_disk();
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(::unlink((user + "/" + temp_of(i)).c_str()), 0);
        ASSERT_EQ(::unlink(record_of(i).c_str()), 0);
    }
    const double both = since(start);

    make_temporaries();
    make_records();
    on_disk();
    const std::uint64_t syncs = qv::folder_syncs();
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(qv::remove_recorded_outputs(records), count);
    const double seconds = since(start);
    std::printf("%d records settled in %.2f s with %llu folder fsyncs; plain unlink of the same temporaries: "
                "%.2f s (%.1fx), of the temporaries and the records: %.2f s (%.1fx)\n",
                count, seconds, static_cast<unsigned long long>(qv::folder_syncs() - syncs), temporaries_only,
                temporaries_only > 0 ? seconds / temporaries_only : 0.0, both, both > 0 ? seconds / both : 0.0);
    EXPECT_EQ(qv::folder_syncs() - syncs, 2u);  // the user's folder, the record folder
    EXPECT_TRUE(contents(user).empty());
    EXPECT_TRUE(contents(records).empty());
}

// A writer and a second start of the program at once, again and again: the
// start never takes away the record of the running writer (one it finds
// half written included), so a kill of the writer at any instant leaves its
// temporary named in a record. Where the file system makes no nameless
// files, the record is written under a name of its own first: the start's
// sweep of the program's temporaries in the record folder leaves that to
// its writer too, and the writer's output never fails for it.
TEST_F(Records, ASecondStartNeverTakesAwayTheRecordOfARunningWriter) {
    for (const bool nameless : {true, false}) {
        SCOPED_TRACE(nameless ? "nameless records" : "no nameless files");
        // The second start is a process of its own, forked while this one
        // has no other thread: a child forked beside a running thread can
        // inherit a lock that thread held, and wait on it for ever.
        int stop[2], count[2];
        ASSERT_EQ(::pipe(stop), 0);
        ASSERT_EQ(::pipe(count), 0);
        std::fflush(stdout);
        const pid_t second_start = ::fork();
        ASSERT_GE(second_start, 0);
        if (second_start == 0) {
            ::close(stop[1]);
            ::close(count[0]);
            long starts = 0;
            // Until this process closes its end of `stop` (or ends), and at
            // most a minute; as a start does, the program's temporaries of
            // the record folder first, then the records.
            pollfd told = {stop[0], POLLIN, 0};
            for (const auto start = std::chrono::steady_clock::now();
                 ::poll(&told, 1, 0) == 0 && std::chrono::steady_clock::now() - start < std::chrono::minutes(1);
                 ++starts) {
                (void)qv::remove_atomic_file_temporaries(records);
                (void)qv::remove_recorded_outputs(records);
            }
            const std::string text = std::to_string(starts);
            (void)!::write(count[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(stop[0]);
        ::close(count[1]);
        int written = 0;
        [&] {
            qvtest::failing_calls file_system(
                nameless ? std::vector<qvtest::call_failure>{}
                         : std::vector<qvtest::call_failure>{{"openat O_TMPFILE", 0, EOPNOTSUPP}});
            for (const auto start = std::chrono::steady_clock::now();
                 std::chrono::steady_clock::now() - start < std::chrono::seconds(3); ++written) {
                qv::AtomicFile out(user + "/letter.txt");
                ASSERT_TRUE(out.ok()) << "after " << written << " outputs";
                ASSERT_EQ(record_count(), 1u) << "after " << written << " outputs";
            }
            if (!nameless) {
                EXPECT_GT(file_system.failed("openat O_TMPFILE"), 0)
                    << "no output tried a nameless record (openat O_TMPFILE), so none was refused it";
            }
        }();
        ::close(stop[1]);
        char buf[32] = {};
        (void)!::read(count[0], buf, sizeof buf - 1);
        ::close(count[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(second_start, &status, 0), second_start);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        std::printf("%d outputs begun beside the second start, %s recoveries ran\n", written, buf);
        EXPECT_GT(std::atol(buf), 0) << "the second start never ran";
        EXPECT_TRUE(contents(user).empty());
        EXPECT_TRUE(contents(records).empty());
    }
}

// A record a killed writer left under its name of its own (before it was
// renamed in) goes at the next start; one whose writer runs stays, and so
// does anything else that only looks like one.
TEST_F(Records, ARecordWrittenAsideGoesOnlyOnceItsWriterIsGone) {
    std::fflush(stdout);
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string aside = std::string(".") + qv::output_record_prefix + "aside.";
    const std::string of_gone = aside + std::to_string(gone) + "..abcdefghij";
    const std::string of_running = aside + std::to_string(::getpid()) + "..abcdefghij";
    const std::string unlike = aside + "12x..abcdefghij";
    for (const std::string& name : {of_gone, of_running, unlike}) qvtest::write_file(records + "/" + name, "quorvane-output 1\npid");
    (void)qv::remove_atomic_file_temporaries(records);
    (void)qv::remove_recorded_outputs(records);
    EXPECT_FALSE(qv::file_exists(records + "/" + of_gone));
    EXPECT_TRUE(qv::file_exists(records + "/" + of_running));
    EXPECT_TRUE(qv::file_exists(records + "/" + unlike));
}

// Two names of 252 bytes or more that share their first 251 get one cut
// "_old" name. A writer of the first killed after noting that name and
// before giving it, a writer of the second whose earlier copy then takes
// it, the first file removed by the user: the next start leaves the second
// file's earlier copy where it is, under that name.
TEST_F(Records, ATakeBackActsOnlyOnTheFileTheRecordNoted) {
    const std::string common(NAME_MAX - 4, 'c');
    const std::string first = common + "a", second = common + "b", shared_old = common + "_old";
    ASSERT_EQ(qv::old_name(first, 1), shared_old);
    ASSERT_EQ(qv::old_name(second, 1), shared_old);
    qvtest::write_file(user + "/" + first, "the first's earlier copy");
    qvtest::write_file(user + "/" + second, "the second's earlier copy");
    const qvtest::child_run whole = qvtest::run_in_killed_child([&] { write_output("the first, new", first); }, 0);
    int link_step = 0;
    for (std::size_t at = 0, step = 1; at < whole.log.size(); at = whole.log.find('\n', at) + 1, ++step)
        if (whole.log.compare(at, 5, "link ") == 0) link_step = static_cast<int>(step);
    ASSERT_GT(link_step, 0) << whole.log;
    qvtest::write_file(user + "/" + first, "the first's earlier copy");
    ::unlink((user + "/" + shared_old).c_str());
    run_killed([&] { write_output("the first, new", first); }, link_step);
    write_output("the second, new", second);
    ASSERT_EQ(::unlink((user + "/" + first).c_str()), 0);
    (void)qv::remove_recorded_outputs(records);
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{second, "the second, new"},
                                                                   {shared_old, "the second's earlier copy"}}));
    EXPECT_EQ(record_count(), 0u);
}

// Keeping the earlier copy when nothing stood at the target's name: a file
// put there while the output is committed is kept as the earlier copy, not
// overwritten; on a file system without the rename that never replaces too,
// where the second name that stands for it is refused as the name is taken.
TEST_F(Records, AFileMadeAtTheTargetWhileCommittingIsKept) {
    static std::string newcomer;
    newcomer = user + "/letter.txt";
    for (const auto& [what, plan] : std::vector<std::pair<std::string, std::vector<qvtest::call_failure>>>{
             {"ordinary", {}}, {"no rename that never replaces", {{"renameat2", 0, EINVAL}}}}) {
        SCOPED_TRACE(what);
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
        qv::set_file_step_observer([](const char* step, const std::string& path) {
            if (std::string(step) == "commit" && path == newcomer && !qv::file_exists(newcomer))
                qvtest::write_file(newcomer, "made meanwhile");
        });
        {
            qvtest::failing_calls fs(plan);
            qv::AtomicFile out(newcomer, 0600, qv::ExistingFile::keep_as_old);
            ASSERT_TRUE(out.write("the new letter"));
            EXPECT_TRUE(out.commit());
            EXPECT_EQ(out.kept_old(), newcomer + "_old");
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        }
        qv::set_file_step_observer(nullptr);
        EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "the new letter"},
                                                                       {"letter.txt_old", "made meanwhile"}}));
        EXPECT_EQ(record_count(), 0u);
    }
}

// Where the file system has no rename that never replaces, a new output goes
// in place as a second name, and then the temporary's name goes. A writer
// killed between the two leaves that name as a hidden second name of the
// finished output: the next start takes it away (the output keeps its own
// name), and only then drops the record.
TEST_F(Records, AKillBetweenTheSecondNameAndTheTemporarysRemovalLeavesNoHiddenName) {
    const auto write_new = [&] {
        qvtest::failing_calls no_unreplacing_rename({{"renameat2", 0, EINVAL}});
        write_output("the new letter");
        EXPECT_GT(no_unreplacing_rename.failed("renameat2"), 0)
            << "the output never tried a rename that never replaces (renameat2), so none was refused it";
    };
    // The step between the two: the removal of the temporary's name.
    const qvtest::child_run whole = qvtest::run_in_killed_child(write_new, 0);
    int between = 0;
    for (std::size_t at = 0, step = 1; at < whole.log.size(); at = whole.log.find('\n', at) + 1, ++step)
        if (whole.log.compare(at, 7, "remove ") == 0 &&
            qv::is_temporary_name(whole.log.substr(at + 7, whole.log.find('\n', at) - at - 7)))
            between = static_cast<int>(step);
    ASSERT_GT(between, 0) << "no removal of the temporary's name after its second name:\n" << whole.log;
    std::filesystem::remove(user + "/letter.txt");

    ASSERT_TRUE(qvtest::run_in_killed_child(write_new, between).killed);
    const std::map<std::string, std::string> left = contents(user);
    ASSERT_EQ(left.size(), 2u) << "not the state of the kill: " << ::testing::PrintToString(left);
    for (const auto& [name, bytes] : left) EXPECT_EQ(bytes, "the new letter") << name;
    ASSERT_EQ(record_count(), 1u);

    (void)qv::remove_recorded_outputs(records);
    EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{"letter.txt", "the new letter"}}))
        << "a second name of the output is left";
    struct stat st;
    ASSERT_EQ(::stat((user + "/letter.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
    EXPECT_EQ(record_count(), 0u);
}

// A commit whose rename into place fails and whose take-back of the "_old"
// name fails too (two failing calls in one run): the temporary and the record
// both stay, by which the next start knows the commit unfinished, and that
// start gives the earlier letter its own name back, alone. On a file system
// without hard links the earlier letter was moved aside, and is moved back.
TEST_F(Records, ACommitWhoseRenameAndTakeBackBothFailIsFinishedByTheNextStart) {
    using plan = std::vector<qvtest::call_failure>;
    struct row {
        const char* what;
        plan file_system;        // what the file system refuses throughout
        const char* take_back;   // the call of the take-back that fails
    };
    const std::vector<row> rows = {
        {"an ordinary file system: the second name cannot be removed", {}, "unlinkat"},
        {"no hard links: the earlier letter cannot be moved back", {{"linkat", 0, EPERM}, {"link", 0, EPERM}}, "renameat2"},
    };
    const std::string letter = user + "/letter.txt";
    const std::map<std::string, std::string> before = {{"letter.txt", "the earlier letter"}};
    const auto write_failing = [&](const row& r, const plan& failing) {
        qvtest::write_file(letter, "the earlier letter");
        qvtest::failing_calls fs(failing);
        bool committed;
        {
            qv::AtomicFile out(letter, 0600, qv::ExistingFile::keep_as_old);
            EXPECT_TRUE(out.write("the new letter"));
            committed = out.commit();
        }
        EXPECT_FALSE(committed);
        // Each planned occurrence failed, and the file system refused its
        // missing feature at least once.
        const std::vector<std::string> unfired = fs.unfired();
        int refused = 0;
        for (const qvtest::call_failure& f : failing) {
            if (f.nth == 0) {
                refused += fs.failed(f.name);
                continue;
            }
            const std::string counted = f.name + (f.nth > 1 ? "#" + std::to_string(f.nth) : "");
            EXPECT_EQ(std::count(unfired.begin(), unfired.end(), counted), 0)
                << "the planned failure of " << counted << " did not happen";
        }
        if (!r.file_system.empty()) {
            EXPECT_GT(refused, 0) << "the commit never tried what the file system lacks ("
                                  << r.file_system.front().name << "), so nothing was refused it";
        }
        return fs.calls();
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // The rename into place failing alone: the take-back's call is the
        // first of its name after that rename.
        plan failing = r.file_system;
        failing.push_back({"renameat", 1, EIO});
        const std::vector<std::string> calls = write_failing(r, failing);
        EXPECT_EQ(contents(user), before);
        const auto rename = std::find(calls.begin(), calls.end(), "renameat");
        ASSERT_NE(rename, calls.end());
        const auto take_back = std::find_if(rename, calls.end(), [&](const std::string& c) {
            return c.substr(0, c.find('#')) == r.take_back;
        });
        ASSERT_NE(take_back, calls.end()) << ::testing::PrintToString(calls);
        failing.push_back(qvtest::occurrence_of(*take_back, EIO));

        // Both failing, in a process of its own, so that the next start
        // finds its writer gone.
        run_killed([&] { (void)write_failing(r, failing); }, 0);
        EXPECT_EQ(record_count(), 1u) << "the record went with the commit unfinished";
        const std::map<std::string, std::string> left = contents(user);
        EXPECT_TRUE(std::any_of(left.begin(), left.end(), [](const auto& e) { return qv::is_temporary_name(e.first); }))
            << "the temporary went while the record stays: " << ::testing::PrintToString(left);

        (void)qv::remove_atomic_file_temporaries(records);
        (void)qv::remove_recorded_outputs(records);
        EXPECT_EQ(contents(user), before);
        EXPECT_EQ(record_count(), 0u);
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
    }
}

// Names cut to fit are cut between two characters where the name is UTF-8
// (and at the byte where it is not); the names earlier versions cut at the
// byte are still known as the program's own.
TEST_F(Records, NamesAreCutBetweenCharacters) {
    const std::string e_acute = "\xc3\xa9";
    struct row {
        std::string name;
        bool utf8;
    };
    const std::vector<row> rows = {
        {std::string(NAME_MAX - 5, 'n') + e_acute + "xxx", true},                       // "_old" cuts at 251
        {std::string(NAME_MAX - 16, 'n') + e_acute + std::string(14, 'x'), true},       // a temporary cuts at 240
        // Latin-1: cut at the byte.
        {std::string(NAME_MAX - 16, 'n') + "\xe9" + std::string(10, 'n') + "\xe9" + std::string(4, 'x'), false},
    };
    const auto legacy_old = [](const std::string& name) { return name.substr(0, NAME_MAX - 4) + "_old"; };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name.size());
        ASSERT_EQ(r.name.size(), static_cast<std::size_t>(NAME_MAX));
        const std::string old = qv::old_name(r.name, 1), temp = qv::temporary_name(r.name, "abcdefghij");
        EXPECT_LE(old.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_LE(temp.size(), static_cast<std::size_t>(NAME_MAX));
        EXPECT_EQ(qv::is_utf8(old), r.utf8);
        EXPECT_EQ(qv::is_utf8(temp), r.utf8);
        EXPECT_TRUE(qv::is_old_name_for(old, r.name));
        EXPECT_TRUE(qv::is_temporary_name_for(temp, r.name));
        // As earlier versions cut them.
        EXPECT_TRUE(qv::is_old_name_for(legacy_old(r.name), r.name));
        EXPECT_TRUE(qv::is_temporary_name_for("." + r.name.substr(0, NAME_MAX - 15) + ".tmpabcdefghij", r.name));
        // Written twice, the earlier copy under that name.
        qvtest::write_file(user + "/" + r.name, "first");
        write_output("second", r.name);
        EXPECT_EQ(contents(user), (std::map<std::string, std::string>{{r.name, "second"}, {old, "first"}}));
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
    }
}

// Step by step, what is synced before a record counts or goes: the record
// folder once the record is made (before the temporary exists), the
// target's folder once the temporary is renamed or removed, and once the
// earlier file has its second name, each before the record is dropped.
TEST_F(Records, EveryChangeIsOnDiskBeforeItsRecordCountsOrGoes) {
    static std::vector<std::pair<std::string, std::uint64_t>> steps;  // step, folder syncs before it
    static std::string record_prefix;
    record_prefix = records + "/" + qv::output_record_prefix;
    qv::set_file_step_observer([](const char* step, const std::string& path) {
        const bool record = path.rfind(record_prefix, 0) == 0;
        steps.emplace_back(std::string(step) + (record ? " record" : ""), qv::folder_syncs());
    });
    struct row {
        const char* what;
        std::function<void()> write;
        // The steps and the folder syncs between the start and each.
        std::vector<std::pair<std::string, std::uint64_t>> expected;
        std::uint64_t syncs_after;
    };
    const std::string letter = user + "/letter.txt";
    const std::vector<row> rows = {
        {"begun, then abandoned",
         [&] {
             qv::AtomicFile out(letter);
             ASSERT_EQ(qv::folder_syncs() - steps.front().second, 1u) << "the new record is not on disk";
             ASSERT_TRUE(out.write("plaintext"));
         },
         {{"record record", 0}, {"remove record", 2}}, 3},
        {"committed as a new file",
         [&] {
             std::remove(letter.c_str());
             qv::AtomicFile out(letter);
             ASSERT_TRUE(out.write("plaintext") && out.commit());
         },
         {{"record record", 0}, {"commit", 1}, {"remove record", 2}}, 3},
        {"committed beside an earlier file kept as old",
         [&] {
             qvtest::write_file(letter, "the earlier letter");
             qv::AtomicFile out(letter, 0600, qv::ExistingFile::keep_as_old);
             ASSERT_TRUE(out.write("plaintext") && out.commit());
         },
         {{"record record", 0}, {"record record", 1}, {"link", 1}, {"commit", 2}, {"remove record", 3}}, 4},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        steps.clear();
        const std::uint64_t start = qv::folder_syncs();
        steps.emplace_back("start", start);
        r.write();
        std::vector<std::pair<std::string, std::uint64_t>> seen;
        for (std::size_t i = 1; i < steps.size(); ++i) seen.emplace_back(steps[i].first, steps[i].second - start);
        EXPECT_EQ(seen, r.expected);
        EXPECT_EQ(qv::folder_syncs() - start, r.syncs_after);
        EXPECT_EQ(record_count(), 0u);
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
    }
    qv::set_file_step_observer(nullptr);
}

// A record that cannot be read now for a passing reason (here: no
// descriptor left, as under a load of open files) stays, with its
// temporary, for a start that can read it.
TEST_F(Records, ARecordThatCannotBeReadForAPassingReasonStays) {
    const auto write_killed = [&] {
        qv::AtomicFile out(user + "/letter.txt");
        ASSERT_TRUE(out.write("plaintext"));
        ASSERT_TRUE(out.commit());
    };
    run_killed(write_killed, 2);  // at the commit
    ASSERT_EQ(contents(user).size(), 1u);
    ASSERT_EQ(record_count(), 1u);
    run_killed(
        [&] {
            // Every descriptor is taken when the record is to be opened.
            qv::set_file_step_observer([](const char* step, const std::string&) {
                if (std::string(step) != "read") return;
                const int lowest_free = ::dup(0);
                ::close(lowest_free);
                struct rlimit limit;
                ::getrlimit(RLIMIT_NOFILE, &limit);
                limit.rlim_cur = static_cast<rlim_t>(lowest_free);
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
            EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
        },
        0);
    EXPECT_EQ(record_count(), 1u);
    EXPECT_EQ(contents(user).size(), 1u);
    EXPECT_EQ(qv::remove_recorded_outputs(records), 1);
    EXPECT_TRUE(contents(user).empty());
    EXPECT_EQ(record_count(), 0u);
}

// A temporary that cannot be removed now (here: made immutable) keeps its
// record: the next start removes it.
TEST_F(Records, ATemporaryThatCannotBeRemovedNowKeepsItsRecord) {
    run_killed(
        [&] {
            qv::AtomicFile out(user + "/letter.txt");
            ASSERT_TRUE(out.write("plaintext"));
            ASSERT_TRUE(out.commit());
        },
        2);
    ASSERT_EQ(contents(user).size(), 1u);
    const std::string temp = user + "/" + contents(user).begin()->first;
    const auto immutable = [&](bool on) {
        const int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        const bool done = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 &&
                          (flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL,
                           ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0);
        if (fd >= 0) ::close(fd);
        return done;
    };
    if (!immutable(true)) GTEST_SKIP() << "files cannot be made immutable here";
    EXPECT_EQ(qv::remove_recorded_outputs(records), 0);
    EXPECT_EQ(record_count(), 1u);
    ASSERT_TRUE(immutable(false));
    EXPECT_EQ(qv::remove_recorded_outputs(records), 1);
    EXPECT_TRUE(contents(user).empty());
    EXPECT_EQ(record_count(), 0u);
}

// Keeping the earlier copy: the "_old" names of any name the system takes
// fit and are the ones the recovery accepts; a link at such a name, even one
// that leads nowhere, takes it; and with anything but a file at the
// target's name (a folder, a link) the write fails and nothing is moved.
TEST_F(Records, TheEarlierCopyIsKeptUnderANameThatFitsAndOnlyAFileIsKept) {
    for (std::size_t length : {1u, 200u, 250u, 251u, 252u, 253u, 254u, 255u}) {
        const std::string name(length, 'n');
        for (unsigned n : {1u, 2u, 10u, 999999999u}) {
            const std::string old = qv::old_name(name, n);
            EXPECT_LE(old.size(), static_cast<std::size_t>(NAME_MAX)) << length << " " << n;
            EXPECT_TRUE(qv::is_old_name_for(old, name)) << length << " " << n;
            EXPECT_NE(old, qv::old_name(name, n + 1));
        }
        qvtest::write_file(user + "/" + name, "first");
        write_output("second", name);
        write_output("third", name);
        const std::map<std::string, std::string> kept = {
            {name, "third"}, {qv::old_name(name, 1), "first"}, {qv::old_name(name, 2), "second"}};
        EXPECT_EQ(contents(user), kept) << length;
        std::filesystem::remove_all(user);
        std::filesystem::create_directories(user);
    }
    // A link that leads nowhere at the first "_old" name.
    qvtest::write_file(user + "/letter.txt", "the earlier letter");
    ASSERT_EQ(::symlink("nowhere", (user + "/letter.txt_old").c_str()), 0);
    write_output("the new letter");
    EXPECT_EQ(entries(user), (std::map<std::string, std::string>{{"letter.txt", "file: the new letter"},
                                                                  {"letter.txt_old", "link to nowhere"},
                                                                  {"letter.txt_old2", "file: the earlier letter"}}));
    // Not a file at the target's name: there when the write begins, or put
    // there while it runs.
    const auto folder_there = [&] {
        ASSERT_EQ(::mkdir((user + "/out").c_str(), 0700), 0);
        qvtest::write_file(user + "/out/inside", "the user's");
    };
    const auto link_there = [&] { ASSERT_EQ(::symlink("letter.txt", (user + "/out").c_str()), 0); };
    for (const auto& [what, make] : std::map<std::string, std::function<void()>>{{"a folder", folder_there},
                                                                                 {"a link", link_there}}) {
        for (bool meanwhile : {false, true}) {
            SCOPED_TRACE(what + (meanwhile ? ", put there meanwhile" : ""));
            std::map<std::string, std::string> before;
            if (!meanwhile) make(), before = entries(user);
            {
                qv::AtomicFile out(user + "/out", 0600, qv::ExistingFile::keep_as_old);
                EXPECT_EQ(out.ok(), meanwhile) << "the write began";
                if (meanwhile) {
                    make();
                    before = entries(user);
                    before.erase(out.temp_path().substr(user.size() + 1));
                }
                EXPECT_FALSE(out.write("plaintext") && out.commit());
            }
            EXPECT_EQ(entries(user), before);
            EXPECT_FALSE(qv::file_exists(user + "/out_old"));
            EXPECT_EQ(record_count(), 0u);
            std::filesystem::remove_all(user + "/out");
            ::unlink((user + "/out").c_str());
        }
    }
}

}  // namespace
