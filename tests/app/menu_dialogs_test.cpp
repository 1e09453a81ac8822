// Every command of the main window's menu opened for real in a logged-in
// session on an X server, each window it shows laid out and drawn: the
// toolkit must find room for every control, so nothing it prints on standard
// error may be a GTK warning or critical (a control given less room than it
// needs shows as one).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cxxabi.h>
#include <typeinfo>
#include <string>

#include <wx/filedlg.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/msgdlg.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "captured_output.h"
#include "gui_helpers.h"
#include "program_ground.h"
#include "hatching.h"
#include "app_settings.h"
#include "mylogin.h"
#include "session_state.h"
#include "startup.h"
#include "ecc_state.h"
#include "program_values.h"
#include "messages.h"
#include "program_state.h"
#include "tarnwickFrame.h"
#include "test_env.h"

using apptest::click;

namespace {


// Standard error, file descriptor and all, sent to a file while it lives.
class StderrToFile {
public:
    explicit StderrToFile(const std::string& path) : path_(path) {
        std::fflush(stderr);
        saved_ = dup(2);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            dup2(fd, 2);
            close(fd);
        }
    }
    ~StderrToFile() { restore(); }
    // What reached standard error since the last call.
    std::string news() {
        std::fflush(stderr);
        const std::string all = qvtest::read_file(path_);
        const std::string fresh = all.substr(std::min(read_, all.size()));
        read_ = all.size();
        return fresh;
    }

private:
    void restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
    size_t read_ = 0;
};


// The first run's window, once shown, gets the passphrase typed twice and
// its button pressed.
void type_first_passphrase(hatching* h, const wxString& passphrase) {
    wxTheApp->CallAfter([h, &passphrase] {
        apptest::text_box(h, hatching::ID_TEXTCTRL1)->ChangeValue(passphrase);
        apptest::text_box(h, hatching::ID_TEXTCTRL2)->ChangeValue(passphrase);
        click(h, hatching::ID_BUTTON1);
    });
}

// Ends a window of the program once it has been on the screen, laid out and
// drawn, for a moment.
void end_when_shown(wxDialog* dialog) {
    wxWeakRef<wxDialog> ref(dialog);
    auto* timer = new wxTimer;
    auto* watch = new wxStopWatch;
    timer->Bind(wxEVT_TIMER, [ref, timer, watch](wxTimerEvent&) {
        if (!ref || !ref->IsModal()) {
            timer->Stop();
        } else if (!ref->IsShownOnScreen()) {
            watch->Start();
            return;
        } else if (watch->Time() < 300) {
            return;
        } else {
            ref->EndModal(wxID_CANCEL);
            timer->Stop();
        }
        wxTheApp->CallAfter([timer, watch] {
            delete timer;
            delete watch;
        });
    });
    timer->Start(50);
}

// The commands that tell their result in messages alone here: the domain
// checks, About, and the GnuPG private-key manager with no GnuPG key.
bool shows_messages_only(int row) {
    const std::string label = main_menu_rows[static_cast<size_t>(row)].label;
    return label == "Check default domain safety" || label == "View default domain parameters" ||
           label == "Manage Privkeys" || label.rfind("About", 0) == 0;
}

TEST(MenuDialogs, EveryCommandOpensWithoutToolkitWarnings) {
    const apptest::ProgramGround ground = apptest::prepare_program_ground();
    const std::string &work = ground.work, &app_data = ground.app_data, &seed = ground.seed;
    (void)app_data;

    // The first run's own windows are shown too; its passphrase is typed.
    const wxString passphrase = "a long enough passphrase for the test";
    apptest::Watcher watcher;
    std::vector<std::string> shown;
    watcher.answer = [&](wxDialog* d) -> int {
        if (auto* h = dynamic_cast<hatching*>(d)) {
            type_first_passphrase(h, passphrase);
            return wxID_NONE;
        }
        // The desktop's own choosers and message boxes are not ours to lay out.
        if (dynamic_cast<wxMessageDialogBase*>(d)) return wxID_OK;
        if (dynamic_cast<wxFileDialogBase*>(d) || dynamic_cast<wxDirDialogBase*>(d)) return wxID_CANCEL;
        shown.push_back(apptest::dialog_class_name(*d) + " \"" + d->GetTitle().utf8_string() + "\"");
        end_when_shown(d);
        return wxID_NONE;
    };

    qv::clear_scripted_answers();
    qv::script_yes_no(1);
    qv::script_path(wxString::FromUTF8(seed.c_str()));
    for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");
    const std::string log = work + "/stderr.txt";
    {
        qvtest::CapturedOutput out;
        StderrToFile capture(log);
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
        ASSERT_FALSE(frame->startup_failed()) << out.text();
        frame->Show();
        apptest::run_events_until([] { return false; }, 300);
        // Every command but "Logout and Quit" (row 0), which ends the session.
        for (int row = 1; row < menu_row_count; ++row) {
            if (main_menu_rows[static_cast<size_t>(row)].handler == nullptr) continue;
            SCOPED_TRACE(main_menu_rows[static_cast<size_t>(row)].label);
            const size_t before = shown.size();
            wxCommandEvent command(wxEVT_MENU, tarnwickFrame::menu_id(row));
            command.SetEventObject(frame);
            frame->GetEventHandler()->ProcessEvent(command);
            apptest::run_events_until([] { return false; }, 100);
            if (!shows_messages_only(row)) {
                EXPECT_GT(shown.size(), before) << "the command showed no window of its own";
            }
            std::string windows;
            for (size_t i = before; i < shown.size(); ++i) windows += " " + shown[i];
            const std::string printed = capture.news();
            EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed << "windows:" << windows;
            EXPECT_EQ(printed.find("Gtk-WARNING"), std::string::npos) << printed << "windows:" << windows;
        }
        frame->Close(false);
        apptest::run_events_until([&] { return !wxPendingDelete.Member(frame); }, 2000);
        const std::string printed = capture.news();
        EXPECT_EQ(printed.find("Gtk-CRITICAL"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("Gtk-WARNING"), std::string::npos) << printed;
    }
    ASSERT_EQ(chdir(ground.here.c_str()), 0);
    tarnwickFrame::set_image_folder(wxString());
}


// The commands that run no session guard: they open what they open whatever
// the session's state.
bool runs_no_guard(const std::string& label) {
    return label.rfind("Logout and Quit", 0) == 0 || label == "Seed/Rejuvenate RNG" ||
           label == "Check default domain safety" || label == "View default domain parameters" ||
           label.rfind("About", 0) == 0;
}

// Every guarded command, after the session sat idle past its timeout and the
// login the guard asks for again was refused: the main window closes, and the
// command opens no dialog of its own on the way. A dialog on the handler's
// stack, with the main window as its parent, would be destroyed with the
// window while its modal run still went on.
TEST(MenuDialogs, ARefusedReloginClosesTheWindowAndOpensNoDialog) {
    const apptest::ProgramGround ground = apptest::prepare_program_ground();
    const wxString passphrase = "a long enough passphrase for the test";
    apptest::Watcher watcher;
    bool refuse = false;
    std::vector<std::string> opened;
    watcher.answer = [&](wxDialog* d) -> int {
        if (auto* h = dynamic_cast<hatching*>(d)) {
            type_first_passphrase(h, passphrase);
            return wxID_NONE;
        }
        if (auto* l = dynamic_cast<mylogin*>(d)) {
            if (refuse) return mylogin::not_logged_in;
            wxTheApp->CallAfter([l, &passphrase] {
                apptest::text_box(l, mylogin::ID_TEXTCTRL1)->ChangeValue(passphrase);
                click(l, mylogin::ID_BUTTON1);
            });
            return wxID_NONE;
        }
        if (dynamic_cast<wxMessageDialogBase*>(d)) return wxID_OK;
        if (dynamic_cast<wxFileDialogBase*>(d) || dynamic_cast<wxDirDialogBase*>(d)) return wxID_CANCEL;
        if (refuse) {
            // The command's own dialog: it runs, as it would for the user,
            // until the test ends it.
            opened.push_back(apptest::dialog_class_name(*d));
            end_when_shown(d);
            return wxID_NONE;
        }
        return wxID_OK;  // timed messages of the start-up
    };
    qv::clear_scripted_answers();
    qv::script_yes_no(1);
    qv::script_path(wxString::FromUTF8(ground.seed.c_str()));
    for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");

    for (int row = 1; row < menu_row_count; ++row) {
        const menu_row& r = main_menu_rows[static_cast<size_t>(row)];
        if (r.handler == nullptr || runs_no_guard(r.label)) continue;
        SCOPED_TRACE(r.label);
        // As a new process begins: the first row's start makes the program's
        // folder and passphrase, every later one logs in.
        apptest::begin_as_new_process();
        refuse = false;
        opened.clear();
        qvtest::CapturedOutput out;
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
        ASSERT_FALSE(frame->startup_failed()) << out.text();
        ASSERT_EQ(armed, 1);
        wxWeakRef<tarnwickFrame> alive(frame);
        frame->Show();
        apptest::run_events_until([] { return false; }, 100);

        last_activity -= inactivity_timeout + 100;
        refuse = true;
        wxCommandEvent command(wxEVT_MENU, tarnwickFrame::menu_id(row));
        command.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_TRUE(out.has("unarmed because of long inactivity")) << out.text();
        EXPECT_TRUE(apptest::run_events_until([&] { return !alive; }, 3000)) << "the main window stays";
        EXPECT_TRUE(opened.empty()) << testing::PrintToString(opened);
        if (alive) {
            frame->Close(false);
            apptest::run_events_until([&] { return !alive; }, 2000);
        }
    }
    login_refused = 0;
    ASSERT_EQ(chdir(ground.here.c_str()), 0);
    tarnwickFrame::set_image_folder(wxString());
}

}  // namespace
