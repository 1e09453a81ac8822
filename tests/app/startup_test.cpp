// The start-up sequence without a display: where the secrets folder and the
// key tray are found or made, the storage key's placeholder, the domain list,
// and the order of the whole sequence.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <wx/dir.h>
#include <wx/filefn.h>

#include "app_settings.h"
#include "captured_output.h"
#include "failing_calls.h"
#include "mac_file.h"
#include "messages.h"
#include "path_text.h"
#include "program_state.h"
#include "file_names.h"
#include "files.h"
#include "startup.h"
#include "test_env.h"

namespace {

// Text that is not valid UTF-8 gives an empty wxString here. A folder name with such bytes
// therefore has to be compared the other way round, through qv::path_bytes.
wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// Follows symbolic links, and answers false for a missing path as well as for any other failure of
// stat.
bool is_dir(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Only the nine permission bits, so a private folder gives 0700. A failed stat gives 0, which
// makes a missing folder fail a comparison with 0700 instead of passing unnoticed.
unsigned mode_of(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Each test runs in a fresh working folder with the globals at their initial
// values and no scripted answers left over, and the toolkit reads paths with
// the program's conversion, as the application installs it first thing.
class Startup : public testing::Test {
protected:
    // The working folder belongs to the whole process, so the old one is remembered before the
    // change. The change is needed because the tests use relative names such as "x_secrets" and
    // "qvn_config.txt", which must not touch anything outside the fresh folder.
    void SetUp() override {
        qv::install_file_name_conversion();
        char here[4096];
        ASSERT_NE(getcwd(here, sizeof here), nullptr);
        old_cwd_ = here;
        work_ = qvtest::fresh_dir("work");
        app_data_ = qvtest::fresh_dir("appdata");
        ASSERT_EQ(chdir(work_.c_str()), 0);
        secrets_directory = "x_secrets";
        key_tray_directory = "key_tray/";
        local_mode = 1;
        qv::clear_scripted_answers();
        known_domains.clear();
        qv::init_program_state();
    }
    // Puts back what the process shares: the file name conversion, the working folder, the two
    // folder globals, the domain list and the folder for output records. Without this the next
    // test would search from wherever this one ended.
    void TearDown() override {
        wxConvFileName = conversion_before_;
        qv::clear_scripted_answers();
        EXPECT_EQ(chdir(old_cwd_.c_str()), 0);
        secrets_directory = "x_secrets";
        key_tray_directory = "key_tray/";
        known_domains.clear();
        qv::set_output_record_folder("");
    }

    // Runs the real search, but with the test's application data folder and with a recorder in
    // place of the function that writes blank stores. Each call adds one folder and one key, so
    // the two lists stay in step by index. The recorder returns true, so the search sees the
    // stores as written.
    shell::search_result locate() {
        return shell::locate_folders(wx(app_data_), [this](const wxString& folder, const longnumber& key) {
            blank_calls.push_back(std::string(folder.utf8_str()));
            longnumber k;
            k.copy_from(key, 0);
            wxString hex;
            k.to_hex(hex);
            blank_keys.push_back(std::string(hex.utf8_str()));
            return true;
        });
    }

    // Initialised when the fixture object is constructed, which is before SetUp installs the
    // program's conversion. Read any later, it would hold the new conversion and TearDown would
    // restore nothing.
    wxMBConv* const conversion_before_ = wxConvFileName;
    std::string old_cwd_;
    std::string work_;
    std::string app_data_;
    std::vector<std::string> blank_calls;
    std::vector<std::string> blank_keys;
};

// "unarmed", first byte least significant.
const char* const placeholder_hex = "64656d72616e75";

// The marker file is empty, so its presence alone decides. The configuration file names another
// folder, and secrets_directory keeping its relative name shows that this file was not followed.
TEST_F(Startup, LocalMarkerWinsAndConsultsNothingElse) {
    ASSERT_TRUE(wxMkdir("x_secrets"));
    qvtest::write_file("x_secrets/local.flg", "");
    qvtest::write_file("qvn_config.txt", "secrets: /nowhere\n");
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::local);
    EXPECT_EQ(secrets_directory, "x_secrets");
    EXPECT_EQ(key_tray_directory, "key_tray/");
    EXPECT_EQ(local_mode, 1);
    EXPECT_TRUE(out.has("Local secrets subfolder found in: x_secrets"));
    EXPECT_FALSE(out.has("Standard program data folder is absent")) << "no question was asked";
    EXPECT_EQ(settings_file_path(), "x_secrets/settings.txt");
}

TEST_F(Startup, StandardFolderInTheAppDataFolder) {
    ASSERT_TRUE(is_dir(app_data_));
    // Both folders lie side by side under quorvn. The search reports the secrets folder without a
    // closing slash and the key tray with one, and the code that joins file names to them relies
    // on this difference.
    qv::make_private_directory(app_data_ + "/quorvn/x_secrets");
    qv::make_private_directory(app_data_ + "/quorvn/key_tray");
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::found);
    EXPECT_EQ(secrets_directory, wx(app_data_ + "/quorvn/x_secrets"));
    EXPECT_EQ(key_tray_directory, wx(app_data_ + "/quorvn/key_tray/"));
    EXPECT_EQ(local_mode, 0);
    EXPECT_TRUE(blank_calls.empty()) << "an existing folder gets no blank stores";
    EXPECT_TRUE(out.empty()) << out.text();
}

// The key tray is missing beside x_secrets but present one level higher, directly in the
// application data folder. That is told to the user, yet the search still counts as a success.
TEST_F(Startup, StandardFolderWithoutKeyTrayFallsBackToTheAppDataTray) {
    qv::make_private_directory(app_data_ + "/quorvn/x_secrets");
    qv::make_private_directory(app_data_ + "/key_tray");
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::found);
    EXPECT_TRUE(out.has("no key tray in parallel to x_secrets?!"));
    EXPECT_EQ(key_tray_directory, wx(app_data_ + "/key_tray/"));
}

TEST_F(Startup, NewFolderIsCreatedPrivateWithBlankStoresUnderThePlaceholder) {
    // Scripted answers stand in for the user: 1 agrees to the creation, 0 in later tests declines
    // it and sends the search on to the configuration file and the picker.
    qv::script_yes_no(1);
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::created);
    const std::string secrets = app_data_ + "/quorvn/x_secrets";
    EXPECT_TRUE(out.has("Standard program data folder is absent.\nShould empty version be created?"));
    EXPECT_TRUE(is_dir(secrets));
    EXPECT_TRUE(is_dir(app_data_ + "/quorvn/key_tray"));
    EXPECT_EQ(mode_of(secrets), 0700u);
    // The parent folder is made by the same search and has to be as private as the secrets folder
    // inside it.
    EXPECT_EQ(mode_of(app_data_ + "/quorvn"), 0700u);
    EXPECT_EQ(secrets_directory, wx(secrets));
    EXPECT_EQ(key_tray_directory, wx(app_data_ + "/quorvn/key_tray/"));
    ASSERT_EQ(blank_calls.size(), 1u);
    EXPECT_EQ(blank_calls[0], secrets);
    EXPECT_EQ(blank_keys[0], placeholder_hex);
}

TEST_F(Startup, FolderThatCannotBeCreatedEndsTheProgram) {
    // A plain file already bears the name of the folder to be made. Nothing can be created beneath
    // it, not even by root, so the failure does not depend on the user who runs the tests.
    qvtest::write_file(app_data_ + "/quorvn", "a file in the way");
    qv::script_yes_no(1);
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::aborted);
    EXPECT_TRUE(out.has("Fatal, could not create x_secrets directory ?!?\n aborting"));
    EXPECT_TRUE(blank_calls.empty());
}

// A folder that could not be made is told with the cause of the call that
// failed (a full disk, a failing disk), not with none or a missing file.
TEST_F(Startup, FolderThatCannotBeCreatedIsToldWithItsCause) {
    // The number in each failure says which mkdir call fails, counted from the start of the
    // search: 1 is quorvn, 2 x_secrets, 3 key_tray. A changed order of creation needs new numbers
    // here. Without the third folder the search still ends as created, while the first two end the
    // program.
    const struct {
        const char* what;
        qvtest::call_failure failing;
        shell::search_result result;
        const char* said;
    } rows[] = {
        {"the product folder, a full disk", {"mkdir", 1, ENOSPC}, shell::search_result::aborted,
         "Fatal, could not create x_secrets directory ?!?\n aborting\nCause: the disk is full."},
        {"the secrets folder, an I/O error", {"mkdir", 2, EIO}, shell::search_result::aborted,
         "Fatal, could not create x_secrets directory ?!?\n aborting\nCause: an I/O error of the disk."},
        {"the key tray, a full disk", {"mkdir", 3, ENOSPC}, shell::search_result::created,
         "Error, could not create key_tray directory\nCause: the disk is full."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The second row fails after quorvn has been made. If that folder stayed, the next search
        // would need one mkdir fewer and the third call would no longer be the key tray.
        std::filesystem::remove_all(app_data_ + "/quorvn");
        blank_calls.clear();
        qv::script_yes_no(1);
        qvtest::CapturedOutput out;
        shell::search_result result = shell::search_result::found;
        {
            // The failures last only for this inner block, so the checks and the clean-up of the
            // next turn use the real calls. The empty list of unfired failures shows that the
            // search reached the call that was to fail.
            qvtest::failing_calls fs({row.failing});
            result = locate();
            EXPECT_EQ(fs.unfired(), std::vector<std::string>());
        }
        EXPECT_EQ(result, row.result);
        EXPECT_TRUE(out.has(row.said)) << out.text();
        EXPECT_FALSE(out.has("No such file")) << out.text();
        secrets_directory = "x_secrets";
        key_tray_directory = "key_tray/";
    }
}

TEST_F(Startup, ConfigurationFileNamesTheFolder) {
    // The folder's name is taken as the file system's bytes, UTF-8 or not.
    for (const char* name : {"elsewhere", "caf\xe9"}) {
        SCOPED_TRACE(name);
        secrets_directory = "x_secrets";
        key_tray_directory = "key_tray/";
        const std::string base = qvtest::fresh_dir("elsewhere") + "/" + name;
        qv::make_private_directory(base + "/x_secrets");
        // The folder stands on the line after the keyword, behind a blank, and the lines end in
        // carriage return and newline. None of this may end up in the name. The file names the
        // parent folder, to which the search adds x_secrets and key_tray.
        qvtest::write_file("qvn_config.txt", "secrets:\r\n " + base + "\r\n");
        qv::script_yes_no(0);
        qvtest::CapturedOutput out;
        EXPECT_EQ(locate(), shell::search_result::found);
        EXPECT_TRUE(out.has("Well then \nI'll have to keep on searching elsewhere..."));
        EXPECT_EQ(qv::path_bytes(secrets_directory), base + "/x_secrets");
        EXPECT_EQ(qv::path_bytes(key_tray_directory), base + "/key_tray/");
        EXPECT_FALSE(is_dir(app_data_ + "/quorvn/x_secrets")) << "declining creates nothing";
    }
}

TEST_F(Startup, PickerAcceptsEitherLockedFormOfThePublicStore) {
    for (const char* form : {"e_ell_Keyfile.kyf_c3", "e_ell_Keyfile.kyf_cph"}) {
        secrets_directory = "x_secrets";
        const std::string chosen = qvtest::fresh_dir("chosen");
        // The content is no real locked store. The picker step goes by the file's name, and either
        // of the two names is enough.
        qvtest::write_file(chosen + "/" + form, "locked");
        qv::script_yes_no(0);
        // Picked with a closing slash, while the result is expected without one, like every other
        // secrets folder.
        qv::script_path(wx(chosen + "/"));
        qvtest::CapturedOutput out;
        EXPECT_EQ(locate(), shell::search_result::found) << form;
        EXPECT_EQ(secrets_directory, wx(chosen)) << form;
        EXPECT_TRUE(out.has("no config file found in Prog-Directory")) << form;
        EXPECT_TRUE(out.has("  seems correct.")) << form;
    }
}

// No path is scripted in any of the cases, so each search runs past the unusable file to a picker
// that is cancelled. The last case names a folder that does exist but holds no x_secrets, which
// gets a message of its own.
TEST_F(Startup, UnusableConfigurationFilesAreToldAndTheSearchGoesOn) {
    const struct {
        const char* what;
        std::string text;
        const char* told;
    } cases[] = {
        {"a leading blank", " secrets: /tmp\n", "qvn_config present, but malformed\nread-abort!"},
        {"no folder word", "secrets:\n", "qvn_config present, but malformed\nread-abort!"},
        {"an empty file", "", "qvn_config present, but malformed\nread-abort!"},
        {"a folder without x_secrets", "secrets: /proc/self", "qvn_config readable, but invaluable content"},
    };
    for (const auto& c : cases) {
        qvtest::write_file("qvn_config.txt", c.text);
        qv::script_yes_no(0);
        // The picker is cancelled: the program ends.
        qvtest::CapturedOutput out;
        EXPECT_EQ(locate(), shell::search_result::aborted) << c.what;
        EXPECT_TRUE(out.has(c.told)) << c.what << ": " << out.text();
        EXPECT_TRUE(out.has("Aborting")) << c.what;
    }
}

// A configuration file that is there but may not be opened: told, and the
// search goes on to the picker. Root opens every file, so the search runs in
// a child that is an ordinary user.
TEST_F(Startup, UnreadableConfigurationFileIsToldNotFatal) {
    qvtest::write_file("qvn_config.txt", "secrets: /tmp\n");
    chmod("qvn_config.txt", 0);
    // The folders on the way may be passed, so that the file is seen.
    const std::vector<std::string> on_the_way = {qvtest::temp_root(), work_, app_data_};
    std::vector<unsigned> modes;
    for (const std::string& d : on_the_way) {
        modes.push_back(mode_of(d));
        // To pass through a folder another user needs only its execute bit. Without it the file
        // could not even be seen, and the search would take it for missing instead of unreadable.
        chmod(d.c_str(), 0711);
    }
    // Text still in the buffer would be copied into the child by fork and could then be printed
    // twice.
    std::fflush(stdout);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group is given up first, because after setuid the process no longer has the right to
        // change it. If either call fails, the child ends with 9 instead of searching as root.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(9);
        qv::script_yes_no(0);
        qvtest::CapturedOutput out;
        // A failed expectation in the child would not reach the parent's test result, so each
        // finding gets a bit of its own in the exit code. A 6, for example, means that both the
        // message and the picker were missing.
        int rc = 0;
        if (locate() != shell::search_result::aborted) rc |= 1;
        if (!out.has("qvn_config present, but unreadable")) rc |= 2;
        if (!out.has("must select manually")) rc |= 4;
        // Ends the child at once, without the exit handlers and static destructors it shares with
        // the parent, and without going on to the remaining tests.
        _exit(rc);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // The modes are restored before the child's result is judged, because a failed ASSERT leaves
    // the function and would skip anything placed after it.
    for (std::size_t i = 0; i < on_the_way.size(); ++i) chmod(on_the_way[i].c_str(), modes[i]);
    chmod("qvn_config.txt", 0600);
    ASSERT_TRUE(WIFEXITED(status)) << "the search ended the process";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: not the end by the picker, 2: not told, 4: no picker, 9: no ordinary user";
}

TEST_F(Startup, PickedFolderWithoutTheStoreEndsTheProgram) {
    qv::script_yes_no(0);
    qv::script_path(wx(qvtest::fresh_dir("empty_choice")));
    qvtest::CapturedOutput out;
    EXPECT_EQ(locate(), shell::search_result::aborted);
    EXPECT_TRUE(out.has("All attemts to locate \nsecrets folder failed\nAborting!"));
}

// The root folder is a folder like any other, not a cancelled picker: it is
// looked at for the store (which it does not hold).
TEST_F(Startup, PickingTheRootFolderIsNoCancel) {
    for (const char* root : {"/", "//"}) {
        secrets_directory = "x_secrets";
        qv::script_yes_no(0);
        qv::script_path(root);
        qvtest::CapturedOutput out;
        EXPECT_EQ(locate(), shell::search_result::aborted) << root;
        EXPECT_TRUE(out.has("All attemts to locate \nsecrets folder failed\nAborting!")) << root << ": " << out.text();
    }
}

TEST_F(Startup, StorageKeyPlaceholderIsTheWordsBytes) {
    shell::set_storage_key_placeholder();
    wxString hex;
    storage_key.to_hex(hex);
    EXPECT_EQ(hex, placeholder_hex);
}

// Lists the names in their stored order, so a comparison with a vector also notices a changed
// order. Only the first count entries of items are in use.
std::vector<wxString> domain_names() {
    std::vector<wxString> names;
    for (int i = 0; i < known_domains.count; ++i) names.push_back(known_domains.items[static_cast<size_t>(i)]->name);
    return names;
}

TEST_F(Startup, MissingDomainListIsFilledWithTheBuiltInDomainsAndTold) {
    secrets_directory = wx(qvtest::fresh_dir("secrets"));
    qvtest::CapturedOutput out;
    shell::load_domain_list([] {
        // ADD_FAILURE records the failure and goes on, which FAIL could not do here: it returns
        // without a value, and this function has to return an int.
        ADD_FAILURE() << "no list, no question";
        return 2;
    });
    EXPECT_TRUE(out.has("Ellipse list not found."));
    EXPECT_TRUE(out.has("p256r1, stretchdom_253, stretchdom_1024 and brennick_768_1"));
    // The first key pair's domain is among them, so that key loads.
    EXPECT_EQ(domain_names(),
              (std::vector<wxString>{"p256r1", "stretchdom_253", "stretchdom_1024", "brennick_768_1"}));
}

class DomainList : public Startup {
protected:
    // Writes a list holding brennick_768_1 alone, together with a matching MAC. One entry is
    // enough to tell the file's list from the built-in domains, which are more.
    void SetUp() override {
        Startup::SetUp();
        secrets_directory = wx(qvtest::fresh_dir("secrets"));
        list_ = std::string(secrets_directory.utf8_str()) + "/ellipse_list.els";
        // A passphrase key: under the placeholder no MAC is trusted or written.
        storage_key.from_hex("2468ace02468ace0");
        ellipse_portfolio list;
        ell_domain brennick;
        brennick.set_brennick_768_1();
        list.add(&brennick, 0);
        // The list is saved first, since the MAC is computed over the finished file with the
        // storage key set above. Both steps are asserted, as without them the tests would meet a
        // missing list instead.
        ASSERT_TRUE(list.save(wx(list_)));
        ASSERT_TRUE(write_mac_file(storage_key, wx(list_), "sha4", "Zozud_l3"));
    }
    std::string list_;
};

TEST_F(DomainList, ListWithItsMacIsLoadedSilently) {
    qvtest::CapturedOutput out;
    shell::load_domain_list([] {
        ADD_FAILURE() << "a matching MAC asks nothing";
        return 0;
    });
    // The list reader's own notice is all the user sees.
    std::string said = out.text();
    const std::string notice = "ellipse list file read properly";
    // The reader's notice is cut out, and what remains may hold only line breaks. Any further
    // message would leave some other character and be found by the search below.
    if (said.find(notice) != std::string::npos) said.erase(said.find(notice), notice.size());
    EXPECT_EQ(said.find_first_not_of("\n"), std::string::npos) << out.text();
    ASSERT_EQ(known_domains.count, 1);
}

TEST_F(DomainList, MismatchIsDecidedByTheAnswer) {
    // Kept from before the key is changed, so it belongs to the old key and serves to bring back
    // the mismatch for each answer.
    const std::string mac_before = qvtest::read_file(list_ + ".mac");
    storage_key.from_hex("0123456789abcdef");   // another key: the MAC no longer matches
    // The answers lead to different lists: 0 to three built-in domains, -1 and 1 to two, and 2 to
    // the list in the file. Only 2 also writes a new MAC under the current key, so that the next
    // start no longer finds a mismatch.
    const struct {
        int answer;
        std::vector<wxString> names;
        bool remac;
    } cases[] = {
        {0, {"p256r1", "stretchdom_253", "stretchdom_1024"}, false},
        {-1, {"p256r1", "stretchdom_253"}, false},
        // "check all" does not exist: the list is not taken on trust
        {1, {"p256r1", "stretchdom_253"}, false},
        {2, {"brennick_768_1"}, true},
    };
    for (const auto& c : cases) {
        // Each turn starts from the same state. Above all the old MAC has to be written back:
        // after an answer of 2 the file would match the key, and the question would not be asked
        // again.
        known_domains.clear();
        stretch_domain.set_stretchdom_253();
        qvtest::write_file(list_ + ".mac", mac_before);
        int asked = 0;
        shell::load_domain_list([&] {
            ++asked;
            return c.answer;
        });
        EXPECT_EQ(asked, 1) << c.answer;
        const std::vector<wxString> names = domain_names();
        ASSERT_EQ(names.size(), c.names.size()) << c.answer;
        if (!c.remac) {
            EXPECT_EQ(names, c.names) << c.answer;
        }
        EXPECT_EQ(qvtest::read_file(list_ + ".mac") != mac_before, c.remac) << c.answer;
        if (c.remac) {
            EXPECT_TRUE(verify_mac_file(storage_key, wx(list_), wx(list_ + ".mac"), true));
        }
    }
}

TEST_F(Startup, SequenceRunsInOrderAndStopsAtARefusedLogin) {
    ASSERT_TRUE(wxMkdir("x_secrets"));
    qvtest::write_file("x_secrets/local.flg", "");
    qvtest::write_file("x_secrets/settings.txt", " docpath: /from_file \n");
    // A value that differs from the placeholder, with the domain and the maintainer key emptied
    // below. What the priming step then reports can only have been set by the sequence itself,
    // before that step.
    storage_key.from_hex("77");
    stretch_domain = ell_domain();
    maintainer_key = ell_pubkey();
    std::vector<std::string> steps;
    shell::startup_hooks hooks;
    hooks.make_blank_stores = [&](const wxString&, const longnumber&) {
        steps.push_back("blank");
        return true;
    };
    // Notes the globals at the moment of the call. That is how the order becomes visible:
    // placeholder, stretch domain and maintainer key have to be in place before the pool is primed
    // under them.
    hooks.prime_pool = [&] {
        wxString hex;
        longnumber k;
        k.copy_from(storage_key, 0);
        k.to_hex(hex);
        steps.push_back("prime under " + std::string(hex.utf8_str()) + " on " +
                        std::string(stretch_domain.name.utf8_str()) + " with " +
                        std::string(maintainer_key.key_id.utf8_str()));
        return true;
    };
    bool accept = false;
    // Captures accept by reference, so the same hook refuses the first run and accepts the second
    // once the variable has been changed.
    hooks.login = [&](bool has_passphrase) {
        steps.push_back(has_passphrase ? "login" : "first run");
        return accept;
    };
    hooks.ask_domain_mismatch = [] { return 0; };

    docpath = "/before";
    // Read before the run, because the pool belongs to the process and earlier tests may already
    // have primed it. The priming step is expected only if the flag was set.
    const bool pool_flagged = random_pool.needs_priming() != 0;
    EXPECT_FALSE(shell::run_startup_sequence(hooks));
    EXPECT_TRUE(storage_key.is_locked()) << "the key's pages are locked also after a refused login";
    EXPECT_EQ(docpath, "/before") << "no settings are read without a login";
    std::vector<std::string> expected;
    if (pool_flagged) expected.push_back(std::string("prime under ") + placeholder_hex + " on stretchdom_253 with master_01");
    expected.push_back("first run");
    EXPECT_EQ(steps, expected);

    // The file is empty, and its presence alone turns the first run into a login with an existing
    // passphrase. Hence the step changes from "first run" to "login".
    qvtest::write_file("x_secrets/paphr_hash.flea", "");
    accept = true;
    steps.clear();
    qvtest::CapturedOutput out;
    EXPECT_TRUE(shell::run_startup_sequence(hooks));
    // Only the last step is compared, which leaves open whether the pool was primed again before
    // the login.
    EXPECT_EQ(steps.back(), "login");
    EXPECT_EQ(docpath, "/from_file");
    EXPECT_TRUE(out.has("Ellipse list not found."));
    EXPECT_EQ(known_domains.count, 4) << "the built-in domains, the first key's among them";
    EXPECT_TRUE(known_domains.contains("brennick_768_1"));
    apply_settings(settings_values{});
}

// A first run gives the new secrets folder its domain list under the new
// storage key, so that the first key pair's domain is known at once.
TEST_F(Startup, FirstRunWritesTheBuiltInDomainList) {
    ASSERT_TRUE(wxMkdir("x_secrets"));
    qvtest::write_file("x_secrets/local.flg", "");
    shell::startup_hooks hooks;
    hooks.make_blank_stores = [](const wxString&, const longnumber&) { return true; };
    hooks.prime_pool = [] { return true; };
    hooks.login = [](bool has_passphrase) {
        EXPECT_FALSE(has_passphrase);
        // Stands for what a real first login does: it replaces the placeholder with a key of its
        // own. The list's MAC expected below depends on this, as none is written under the
        // placeholder.
        storage_key.from_string_bytes("the passphrase key of this first run");
        return true;
    };
    hooks.ask_domain_mismatch = [] { return 0; };
    known_domains.clear();
    qvtest::CapturedOutput out;
    EXPECT_TRUE(shell::run_startup_sequence(hooks));
    EXPECT_TRUE(wxFileExists("x_secrets/ellipse_list.els"));
    EXPECT_TRUE(wxFileExists("x_secrets/ellipse_list.els.mac"));
    EXPECT_FALSE(out.has("Ellipse list not found.")) << "the list written is loaded under its MAC";
    EXPECT_TRUE(known_domains.contains("brennick_768_1"));
    apply_settings(settings_values{});
    // From the start-up on, a temporary beside a user's file is recorded in
    // the secrets folder while it exists, so that a start after a kill
    // removes it.
    const auto records = [] {
        int n = 0;
        // The folder is opened anew at each call, so the count reflects the files present at that
        // moment. The pattern takes only names that begin with the record prefix and passes over
        // the list and its MAC.
        wxDir dir("x_secrets");
        wxString name;
        for (bool more = dir.GetFirst(&name, qv::output_record_prefix + wxString("*")); more; more = dir.GetNext(&name))
            ++n;
        return n;
    };
    {
        // The target lies in the working folder, outside x_secrets, so its temporary is one that
        // needs a record. The record appears as soon as the file is opened, before anything is
        // written.
        qv::AtomicFile letter(work_ + "/letter.txt");
        ASSERT_TRUE(letter.ok());
        EXPECT_EQ(records(), 1);
        ASSERT_TRUE(letter.write("x") && letter.commit());
    }
    // Counted after the block, when the commit is done and the object destroyed. A record left
    // behind would make the next start look for a temporary that no longer exists.
    EXPECT_EQ(records(), 0);
}

}  // namespace
