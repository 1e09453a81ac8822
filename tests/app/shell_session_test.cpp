// The whole program in one process, with the real main window, start-up
// sequence and session windows: a first run in an empty application-data
// folder, "Logout and Quit", and a second start that logs in.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <wx/choice.h>
#include <wx/dir.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/spinctrl.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include "advancd_symm.h"
#include "app_settings.h"
#include "captured_output.h"
#include "dialog_context.h"
#include "elliptic_encipher.h"
#include "enciph_n_authent.h"
#include "files.h"
#include "gui_helpers.h"
#include "program_ground.h"
#include "hatching.h"
#include "makehash.h"
#include "messages.h"
#include "mylogin.h"
#include "path_text.h"
#include "program_state.h"
#include "session_state.h"
#include "sign_ellip.h"
#include "startup.h"
#include "tarnwickFrame.h"
#include "test_env.h"

using apptest::click;

namespace {


void screenshot(wxWindow* window, const wxString& name) {
    apptest::run_events_until([] { return false; }, 600);
    EXPECT_TRUE(apptest::save_screenshot(window, apptest::test_output_folder("shell_session_output") + "/" + name));
}

void type(wxDialog* dialog, long id, const wxString& text) {
    auto* box = dynamic_cast<wxTextCtrl*>(dialog->FindWindow(id));
    ASSERT_NE(box, nullptr);
    box->ChangeValue(text);
}

// Every file of the folder whose name holds no locked-form marker and is not
// one of the files the program keeps in the clear.
std::vector<std::string> plain_key_files(const std::string& folder) {
    std::vector<std::string> plain;
    for (const char* name : {"ell_knamfile.knf", "e_ell_knamfile.knf", "ell_Keyfile.kyf", "e_ell_Keyfile.kyf"})
        if (wxFileExists(qv::path_text(folder + "/" + name))) plain.push_back(name);
    return plain;
}

// The entry that each dialog reading a default preselects, opened on the
// program's own context as the menu opens it.
struct preselections {
    int password_cipher, encipher_cipher, authent_cipher, authent_hash, signing_hash, hash_tool;
    bool operator==(const preselections& o) const {
        return password_cipher == o.password_cipher && encipher_cipher == o.encipher_cipher &&
               authent_cipher == o.authent_cipher && authent_hash == o.authent_hash &&
               signing_hash == o.signing_hash && hash_tool == o.hash_tool;
    }
};
std::ostream& operator<<(std::ostream& os, const preselections& p) {
    return os << "{password " << p.password_cipher << ", encipher " << p.encipher_cipher << ", authent "
              << p.authent_cipher << "/" << p.authent_hash << ", signing " << p.signing_hash << ", hash tool "
              << p.hash_tool << "}";
}
int selection(wxWindow* dialog, long id) {
    auto* choice = dynamic_cast<wxChoice*>(dialog->FindWindow(id));
    return choice != nullptr ? choice->GetSelection() : -2;
}
preselections dialog_preselections() {
    const qv::dialog_context context = qv::program_dialog_context();
    preselections p{};
    {
        advancd_symm d(nullptr, context);
        p.password_cipher = selection(&d, advancd_symm::ID_CHOICE1);
    }
    {
        elliptic_encipher d(nullptr, context);
        p.encipher_cipher = selection(&d, elliptic_encipher::ID_CHOICE1);
    }
    {
        enciph_n_authent d(nullptr, context);
        p.authent_cipher = selection(&d, enciph_n_authent::ID_CHOICE1);
        p.authent_hash = selection(&d, enciph_n_authent::ID_CHOICE2);
    }
    {
        sign_ellip d(nullptr, context);
        p.signing_hash = selection(&d, sign_ellip::ID_CHOICE1);
    }
    {
        makehash d(nullptr, context);
        p.hash_tool = selection(&d, makehash::ID_CHOICE1);
    }
    return p;
}

// "Do symmetric" on a letter with the cipher the dialog opens with; true when
// the cipher file was written.
bool encipher_under_password(const std::string& letter) {
    advancd_symm d(nullptr, qv::program_dialog_context());
    // Cheap stretching keeps the test quick; the cipher is left as preselected.
    static_cast<wxSpinCtrl*>(d.FindWindow(advancd_symm::ID_SPINCTRL1))->SetValue(1);
    apptest::text_box(&d, advancd_symm::ID_TEXTCTRL1)->ChangeValue(qv::path_text(letter));
    apptest::text_box(&d, advancd_symm::ID_TEXTCTRL4)->ChangeValue("first session password");
    apptest::text_box(&d, advancd_symm::ID_TEXTCTRL6)->ChangeValue("first session password");
    click(&d, advancd_symm::ID_BUTTON2);
    return wxFileExists(qv::path_text(letter + "_ciph"));
}

// Where the program finds its data folder: APPDATA, or HOME when neither
// APPDATA nor XDG_DATA_HOME is set; a folder whose name is not UTF-8 holds
// the very files the program makes and reads again.
struct DataPlace {
    const char* what;
    const char* folder;  // made inside the test's application-data folder; "" for that folder itself
    bool through_home;
};

class ShellSession : public testing::TestWithParam<DataPlace> {};

INSTANTIATE_TEST_SUITE_P(Places, ShellSession,
                         testing::Values(DataPlace{"appdata", "", false},
                                         DataPlace{"appdata_latin1", "caf\xe9 data", false},
                                         DataPlace{"home_latin1", "caf\xe9 home", true}),
                         [](const testing::TestParamInfo<DataPlace>& info) { return std::string(info.param.what); });

// The variables a test changes, given back as they were.
class SavedEnvironment {
public:
    SavedEnvironment() {
        for (const char* name : names)
            if (const char* v = std::getenv(name)) saved_.emplace_back(name, v);
    }
    ~SavedEnvironment() {
        for (const char* name : names) unsetenv(name);
        for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }

private:
    static constexpr const char* names[] = {"APPDATA", "HOME", "XDG_DATA_HOME"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

// The names of the files in `folder` that begin with `prefix`, read as bytes.
int files_beginning(const std::string& folder, const std::string& prefix) {
    int n = 0;
    if (DIR* d = ::opendir(folder.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::string(e->d_name).rfind(prefix, 0) == 0) ++n;
        ::closedir(d);
    }
    return n;
}

TEST_P(ShellSession, FirstRunThenLoginEndToEnd) {
    // What the application object does before it builds the main window.
    const SavedEnvironment environment;
    const apptest::ProgramFileNames names;
    const apptest::ProgramGround ground = apptest::prepare_program_ground();
    const std::string &work = ground.work, &seed = ground.seed;
    std::string app_data = ground.app_data;
    // As a new process begins (an earlier row of the table ran in this one).
    apptest::begin_as_new_process();
    const DataPlace& place = GetParam();
    if (*place.folder != '\0') {
        app_data += std::string("/") + place.folder;
        ASSERT_EQ(::mkdir(app_data.c_str(), 0700), 0);
        if (place.through_home) {
            setenv("HOME", app_data.c_str(), 1);
            unsetenv("APPDATA");
            unsetenv("XDG_DATA_HOME");
            app_data += "/.local/share";
        } else {
            setenv("APPDATA", app_data.c_str(), 1);
        }
    }

    const wxString passphrase = "a long enough passphrase for the test";
    apptest::Watcher watcher;
    int logins = 0;
    watcher.answer = [&](wxDialog* d) -> int {
        if (dynamic_cast<hatching*>(d)) {
            wxTheApp->CallAfter([d, &passphrase] {
                type(d, hatching::ID_TEXTCTRL1, passphrase);
                type(d, hatching::ID_TEXTCTRL2, passphrase);
                click(d, hatching::ID_BUTTON1);
            });
            return wxID_NONE;
        }
        if (dynamic_cast<mylogin*>(d)) {
            ++logins;
            wxTheApp->CallAfter([d, &passphrase] {
                type(d, mylogin::ID_TEXTCTRL1, "not the passphrase");
                click(d, mylogin::ID_BUTTON1);
                type(d, mylogin::ID_TEXTCTRL1, passphrase);
                click(d, mylogin::ID_BUTTON1);
            });
            return wxID_NONE;
        }
        return wxID_OK;   // message boxes and timed messages
    };

    // First run: the folder is made on request, the pool primed from a file.
    qv::clear_scripted_answers();
    qv::script_yes_no(1);
    qv::script_path(qv::path_text(seed));
    for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");
    const std::string secrets = app_data + "/quorvn/x_secrets";
    qvtest::write_file(work + "/letter.txt", "Dear Ada,\nthe key is under the mat.\n");
    preselections first_session{};
    {
        qvtest::CapturedOutput out;
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
        ASSERT_FALSE(frame->startup_failed()) << out.text();
        EXPECT_EQ(armed, 1);
        EXPECT_EQ(qv::path_bytes(secrets_directory), secrets);
        EXPECT_TRUE(out.has("Ellipse list not found.")) << out.text();
        frame->Show();
        screenshot(frame, "main_window_after_first_run.png");
        // The first session already works with the defaults its logout writes.
        first_session = dialog_preselections();
        EXPECT_NE(first_session.password_cipher, wxNOT_FOUND);
        EXPECT_TRUE(encipher_under_password(work + "/letter.txt")) << out.text();
        EXPECT_FALSE(out.has("No valid algorithm specified!")) << out.text();
        EXPECT_NE(qvtest::read_file(work + "/letter.txt_ciph").find("\nalgo: F_cnt_1c \n"), std::string::npos)
            << "enciphered under the default cipher";
        // A file written beside the user's is recorded in the secrets folder
        // while it is being written.
        {
            qv::AtomicFile note(work + "/note.txt");
            ASSERT_TRUE(note.ok());
            EXPECT_EQ(files_beginning(secrets, qv::output_record_prefix), 1);
            ASSERT_TRUE(note.write("x") && note.commit());
        }
        EXPECT_EQ(files_beginning(secrets, qv::output_record_prefix), 0);
        wxCommandEvent quit(wxEVT_MENU, tarnwickFrame::menu_id(0));
        quit.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(quit);
        EXPECT_TRUE(wxPendingDelete.Member(frame));
        apptest::run_events_until([&] { return !wxPendingDelete.Member(frame); }, 2000);
    }
    EXPECT_EQ(armed, 0) << "logging out disarms";
    EXPECT_EQ(qvtest::read_file(secrets + "/settings.txt"),
              " docpath: empty \n\n cryptpath: empty \n\n pubkey: empty \n\n privkey: empty \n\n"
              " def_cip: F_cnt_lc \n\n def_hash: Zozud_b \n\n use_MC: 5 \n");
    EXPECT_TRUE(wxFileExists(qv::path_text(secrets + "/randpool.rnpl")));
    EXPECT_TRUE(wxFileExists(qv::path_text(secrets + "/paphr_hash.flea")));
    EXPECT_TRUE(shell::holds_public_store(qv::path_text(secrets)));
    EXPECT_TRUE(plain_key_files(secrets).empty());
    struct stat st {};
    ASSERT_EQ(stat(secrets.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // Second start, as a new process would begin it: a wrong passphrase is
    // refused, the right one opens the main window.
    apptest::begin_as_new_process();
    {
        qvtest::CapturedOutput out;
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
        EXPECT_FALSE(frame->startup_failed()) << out.text();
        EXPECT_EQ(logins, 1);
        EXPECT_EQ(armed, 1);
        EXPECT_EQ(def_cip, 4) << "the settings were read";
        EXPECT_EQ(dialog_preselections(), first_session) << "the dialogs open as in the first session";
        frame->Show();
        screenshot(frame, "main_window_after_login.png");
        frame->Close(false);
        apptest::run_events_until([&] { return !wxPendingDelete.Member(frame); }, 2000);
    }
    ASSERT_EQ(chdir(ground.here.c_str()), 0);
    tarnwickFrame::set_image_folder(wxString());
}

}  // namespace
