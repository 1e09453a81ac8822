// Every action of a dialog that asks the session guard, in the real program
// (main window, program context, the login window as the guard's re-login):
// the command's dialog is opened from the menu, the session's clock is moved
// past the idle time, and the action is pressed. The re-login the guard asks
// for is refused three ways (cancelled, the close box, a wrong passphrase as
// often as the login allows): nothing more of the action may run. No further
// window opens, no file of the work folder (the secrets folder, the key tray,
// the outputs) is written or changed, no text box of the dialog holds the
// private key's digits when it ends, the dialog ends and the main window
// closes. A few actions are run with the re-login accepted too: they go on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include "Del_imp_priv.h"
#include "DeletePubEllky.h"
#include "DomainSelector.h"
#include "LoadSave_ell_pub.h"
#include "Settings.h"
#include "app_settings.h"
#include "captured_output.h"
#include "deciph_dialog.h"
#include "ecc_state.h"
#include "ellip_ky_sav.h"
#include "elliptic_encipher.h"
#include "elliptic_verify.h"
#include "enciph_n_authent.h"
#include "gpg_enc_dialog.h"
#include "gpg_verify.h"
#include "gui_helpers.h"
#include "hatching.h"
#include "messages.h"
#include "mylogin.h"
#include "program_ground.h"
#include "program_values.h"
#include "session_state.h"
#include "sign_ellip.h"
#include "tarnwickFrame.h"
#include "test_env.h"
#include "thrower.h"
#include "wx_user_interface.h"
#include "time_verify.h"
#include "timstamp.h"

using apptest::click;

namespace {

const wxString passphrase = "a long enough passphrase for the test";

// How the re-login is answered.
// Cancelled: the window's run ends with the toolkit's cancel code before
// anything is typed (the login window has no button of its own for it).
enum class way { cancel, close_box, wrong_passphrase, accept };

const char* way_name(way w) {
    switch (w) {
        case way::cancel: return "Cancelled";
        case way::close_box: return "CloseBox";
        case way::wrong_passphrase: return "WrongPassphrase";
        case way::accept: return "Accepted";
    }
    return "";
}

// A command of the menu and one action of its dialog that asks the guard.
struct row {
    const char* command;   // the menu command's label
    const char* action;    // the action, for the case's name
    const long* button;    // pressed in the command's dialog
    // With the re-login accepted: the kind of window the action then opens
    // (a class name, or "file" or "dir" for a chooser); none: not run so.
    const char* accepted_opens = nullptr;
};

const std::vector<row>& rows() {
    static const std::vector<row> all = {
        {"Create Privkey", "ShowPrivateKey", &ellip_ky_sav::ID_BUTTON9, "PWShow"},
        {"Create Privkey", "ExportSecretKey", &ellip_ky_sav::ID_BUTTON7},
        {"Create Privkey", "LoadStoredKey", &ellip_ky_sav::ID_BUTTON6, "ellky_load1"},
        {"Create Privkey", "MakeNewKey", &ellip_ky_sav::ID_BUTTON5},
        {"Create Privkey", "StoreInternally", &ellip_ky_sav::ID_BUTTON2},
        {"Create Privkey", "ProducePublicEntry", &ellip_ky_sav::ID_BUTTON10},
        {"Create Privkey", "ExportPublicPart", &ellip_ky_sav::ID_BUTTON3},
        {"Create Privkey", "ImportSecretKey", &ellip_ky_sav::ID_BUTTON8},
        {"Create Privkey", "Refresh", &ellip_ky_sav::ID_BUTTON4},
        {"ellip_encrypt", "SelectFile", &elliptic_encipher::ID_BUTTON1},
        {"ellip_encrypt", "KeyFromStore", &elliptic_encipher::ID_BUTTON2, "LoadEllKey"},
        {"ellip_encrypt", "KeyFromFile", &elliptic_encipher::ID_BUTTON3},
        {"ellip_encrypt", "Encipher", &elliptic_encipher::ID_BUTTON5},
        {"ellip_decrypt", "SelectCipherFile", &deciph_dialog::ID_BUTTON1},
        {"ellip_decrypt", "KeyFromStore", &deciph_dialog::ID_BUTTON2, "ellky_load1"},
        {"ellip_decrypt", "Decipher", &deciph_dialog::ID_BUTTON4},
        {"sign+encrypt", "SelectFile", &enciph_n_authent::ID_BUTTON2},
        {"sign+encrypt", "RecipientPicker", &enciph_n_authent::ID_BUTTON3},
        {"sign+encrypt", "SigningKeyPicker", &enciph_n_authent::ID_BUTTON4},
        {"sign+encrypt", "SignAndEncipher", &enciph_n_authent::ID_BUTTON5},
        {"ellip_Sign", "OtherKey", &sign_ellip::ID_BUTTON2},
        {"ellip_Sign", "Sign", &sign_ellip::ID_BUTTON3},
        {"ellip_Sign", "SignSeveral", &sign_ellip::ID_BUTTON5},
        {"ellip_Verify", "SelectFile", &elliptic_verify::ID_BUTTON1},
        {"ellip_Verify", "StoredKeyPicker", &elliptic_verify::ID_BUTTON2},
        {"ellip_Verify", "StoreTypedKey", &elliptic_verify::ID_BUTTON3},
        {"ellip_Verify", "KeyFile", &elliptic_verify::ID_BUTTON4},
        {"ellip_Verify", "Verify", &elliptic_verify::ID_BUTTON6},
        {"ellip_Verify", "DomainFile", &elliptic_verify::ID_BUTTON7},
        {"Make&Timestamp", "StamperKeyPicker", &timstamp::ID_BUTTON5},
        {"Make&Timestamp", "Stamp", &timstamp::ID_BUTTON2},
        {"Check&Timestamp", "SignerKeyPicker", &time_verify::ID_BUTTON5},
        {"Check&Timestamp", "Check", &time_verify::ID_BUTTON2},
        {"Edit Privkey List", "Delete", &Del_imp_priv::ID_BUTTON1},
        {"Edit Privkey List", "Import", &Del_imp_priv::ID_BUTTON3},
        {"Edit Pubkey List", "Delete", &DeletePubEllky::ID_BUTTON1},
        {"Edit Pubkey List", "MoveUp", &DeletePubEllky::ID_BUTTON4},
        {"Edit Pubkey List", "Import", &DeletePubEllky::ID_BUTTON3},
        {"Edit Pubkey List", "Export", &DeletePubEllky::ID_EXP_BUTTON},
        {"Load/Save_public", "SaveLocally", &LoadSave_ell_pub::ID_BUTTON1},
        {"Load/Save_public", "RingPicker", &LoadSave_ell_pub::ID_BUTTON2},
        {"Load/Save_public", "ImportFile", &LoadSave_ell_pub::ID_BUTTON3},
        {"DomainDialog", "ExitDiscard", &DomainSelector::ID_BUTTON2},
        {"DomainDialog", "MakePermanent", &DomainSelector::ID_BUTTON12},
        {"Settings", "Accept", &Settings::ID_BUTTON1},
        {"Settings", "SigningFolder", &Settings::ID_BUTTON2, "dir"},
        {"Settings", "CipherFolder", &Settings::ID_BUTTON4},
        {"GPG Encrypt", "RecipientPicker", &gpg_enc_dialog::ID_BUTTON6},
        {"GPG Verify", "SignerPicker", &gpg_verify::ID_BUTTON6},
    };
    return all;
}

struct refusal_case {
    const row* r;
    way how;
};

void PrintTo(const refusal_case& c, std::ostream* os) {
    *os << c.r->command << " / " << c.r->action << " / " << way_name(c.how);
}

std::vector<refusal_case> cases() {
    std::vector<refusal_case> out;
    for (const row& r : rows()) {
        for (way w : {way::cancel, way::close_box, way::wrong_passphrase}) out.push_back({&r, w});
        if (r.accepted_opens != nullptr) out.push_back({&r, way::accept});
    }
    return out;
}

std::string case_name(const testing::TestParamInfo<refusal_case>& info) {
    std::string name;
    for (const char* part : {info.param.r->command, "_", info.param.r->action, "_", way_name(info.param.how)})
        for (const char* c = part; *c != 0; ++c)
            if (std::isalnum(static_cast<unsigned char>(*c)) || *c == '_') name.push_back(*c);
    return name;
}

// What a window is, as the rows name it.
std::string kind_of(wxDialog* d) {
    if (dynamic_cast<wxMessageDialogBase*>(d) != nullptr) return "message";
    if (dynamic_cast<thrower*>(d) != nullptr) return "thrower";
    if (dynamic_cast<wxFileDialogBase*>(d) != nullptr) return "file";
    if (dynamic_cast<wxDirDialogBase*>(d) != nullptr) return "dir";
    return apptest::dialog_class_name(*d);
}

// The answer a window of the desktop or of the program's messages gets
// without running.
int answer_without_running(const std::string& kind) {
    if (kind == "message" || kind == "thrower") return wxID_OK;
    if (kind == "mylogin") return mylogin::not_logged_in;
    return wxID_CANCEL;
}

// Every regular file below `folder`, by its path, with its bytes.
std::map<std::string, std::string> files_below(const std::string& folder) {
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_regular_file(ec)) out[it->path().string()] = qvtest::read_file(it->path().string());
    }
    return out;
}

// Every text box below `w`.
void text_boxes(wxWindow* w, std::vector<wxTextCtrl*>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (auto* box = dynamic_cast<wxTextCtrl*>(child)) out.push_back(box);
        text_boxes(child, out);
    }
}

// Runs `act` once `dialog` is in its modal run; `limit_ms` after that, a
// dialog still running is ended with -99 (a broken case then fails, it does
// not hang).
void act_when_modal(wxDialog* dialog, std::function<void()> act, bool* stayed_open, int limit_ms = 60000) {
    wxWeakRef<wxDialog> ref(dialog);
    auto* timer = new wxTimer;
    auto* watch = new wxStopWatch;
    auto acted = std::make_shared<bool>(false);
    timer->Bind(wxEVT_TIMER, [=](wxTimerEvent&) {
        if (!ref) {
            timer->Stop();
        } else if (!*acted) {
            if (!ref->IsModal()) return;
            *acted = true;
            watch->Start();
            act();
            return;
        } else if (!ref->IsModal()) {
            timer->Stop();
        } else if (watch->Time() < limit_ms) {
            return;
        } else {
            *stayed_open = true;
            ref->EndModal(-99);
            timer->Stop();
        }
        wxTheApp->CallAfter([timer, watch] {
            delete timer;
            delete watch;
        });
    });
    timer->Start(30);
}

// Runs `act` on `dialog` at a tick once the dialog is in its modal run (not
// before: on a loaded machine a tick or a queued call can come while the
// window is still being shown), once, or with `repeat` at every tick while
// the run goes on; the timer ends with the run.
void on_its_run(wxDialog* dialog, std::function<void(wxDialog*)> act, bool repeat = false) {
    wxWeakRef<wxDialog> ref(dialog);
    auto* timer = new wxTimer;
    auto seen = std::make_shared<bool>(false);
    timer->Bind(wxEVT_TIMER, [ref, timer, seen, act, repeat](wxTimerEvent&) {
        const bool running = ref && ref->IsModal();
        if (running && (repeat || !*seen)) {
            *seen = true;
            act(ref.get());
            return;
        }
        if (ref && !*seen) return;  // not in its run yet
        if (running) return;        // acted once, still running
        timer->Stop();
        wxTheApp->CallAfter([timer] { delete timer; });
    });
    timer->Start(30);
}

// Types the passphrase into the login window once it runs and presses its
// button.
void log_in(mylogin* l, const wxString& typed) {
    on_its_run(l, [typed](wxDialog* d) {
        apptest::text_box(d, mylogin::ID_TEXTCTRL1)->ChangeValue(typed);
        click(d, mylogin::ID_BUTTON1);
    });
}

// The re-login refused or accepted as the case says, once its window runs
// (a cancel needs no run: see CaseWatcher).
void answer_login(mylogin* l, way how) {
    switch (how) {
        case way::close_box:
            on_its_run(l, [](wxDialog* d) { d->Close(); });
            break;
        case way::wrong_passphrase:
            // Typed wrong as often as the window lets; each press returns
            // once the try has been told.
            on_its_run(
                l,
                [](wxDialog* d) {
                    apptest::text_box(d, mylogin::ID_TEXTCTRL1)->ChangeValue("not the passphrase");
                    click(d, mylogin::ID_BUTTON1);
                },
                true);
            break;
        case way::accept:
            log_in(l, passphrase);
            break;
        case way::cancel:
            break;
    }
}

class ReloginRefusal : public apptest::GuiTest, public testing::WithParamInterface<refusal_case> {
protected:
    // The program's folders and its first run, once for the cases of this
    // process: each case then starts as a new process that logs in.
    static void SetUpTestSuite() {
        ground_ = apptest::prepare_program_ground();
        apptest::Watcher watcher;
        watcher.answer = [](wxDialog* d) -> int {
            if (auto* h = dynamic_cast<hatching*>(d)) {
                on_its_run(h, [](wxDialog* w) {
                    apptest::text_box(w, hatching::ID_TEXTCTRL1)->ChangeValue(passphrase);
                    apptest::text_box(w, hatching::ID_TEXTCTRL2)->ChangeValue(passphrase);
                    click(w, hatching::ID_BUTTON1);
                });
                return wxID_NONE;
            }
            return answer_without_running(kind_of(d));
        };
        qv::clear_scripted_answers();
        qv::script_yes_no(1);
        qv::script_path(wxString::FromUTF8(ground_.seed.c_str()));
        for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");
        qvtest::CapturedOutput out;
        auto* frame = new tarnwickFrame(nullptr, -1);
        first_run_ok_ = !frame->startup_failed() && armed == 1;
        wxWeakRef<tarnwickFrame> alive(frame);
        frame->Close(false);
        apptest::run_events_until([&] { return !alive; }, 3000);
        qv::clear_scripted_answers();
    }
    static void TearDownTestSuite() {
        login_refused = 0;
        EXPECT_EQ(chdir(ground_.here.c_str()), 0);
        tarnwickFrame::set_image_folder(wxString());
    }

    static apptest::ProgramGround ground_;
    static bool first_run_ok_;
};

apptest::ProgramGround ReloginRefusal::ground_;
bool ReloginRefusal::first_run_ok_ = false;

// Sees every window of a case. `after` lists what opened once the re-login
// window had closed.
struct CaseWatcher : apptest::Watcher {
    enum class phase { starting, opening, pressed, after_login };
    phase at = phase::starting;
    way how = way::cancel;
    const long* button = nullptr;
    std::string work;
    wxDialog* command_dialog = nullptr;
    bool stayed_open = false;
    bool login_asked = false;
    std::map<std::string, std::string> files_at_login;
    std::vector<std::string> after;
    std::string key_digits;             // the private key's digits as the press began
    std::vector<std::string> key_shown; // text boxes holding them as the dialog ended

    CaseWatcher() {
        answer = [this](wxDialog* d) { return enter(d); };
    }

    int enter(wxDialog* d) {
        const std::string kind = kind_of(d);
        if (at == phase::after_login) {
            const wxString text = kind == "thrower"
                                      ? apptest::text_box(d, thrower::ID_TEXTCTRL1)->GetValue()
                                      : (dynamic_cast<wxMessageDialogBase*>(d) != nullptr
                                             ? dynamic_cast<wxMessageDialogBase*>(d)->GetMessage()
                                             : wxString());
            after.push_back(kind + (text.empty() ? "" : " \"" + text.utf8_string() + "\""));
            return answer_without_running(kind);
        }
        if (auto* l = dynamic_cast<mylogin*>(d)) {
            if (at != phase::pressed) {
                log_in(l, passphrase);
                return wxID_NONE;
            }
            login_asked = true;
            // The guard has disarmed the session (the pool is saved then):
            // from here on nothing may change.
            files_at_login = files_below(work);
            if (how == way::cancel) {
                // Ended before it runs: Exit is not called for it.
                at = phase::after_login;
                return wxID_CANCEL;
            }
            answer_login(l, how);
            return wxID_NONE;
        }
        if (at == phase::opening && command_dialog == nullptr && kind != "message" && kind != "thrower" &&
            kind != "file" && kind != "dir") {
            command_dialog = d;
            act_when_modal(d, [this, d] { press(d); }, &stayed_open);
            return wxID_NONE;
        }
        return answer_without_running(kind);
    }

    void press(wxDialog* d) {
        wxString digits;
        current_privkey.d.to_hex(digits);
        key_digits = digits.Lower().utf8_string();
        last_activity -= inactivity_timeout + 100;
        at = phase::pressed;
        click(d, *button);
        // Accepted: the action went on; the test ends the dialog.
        if (how == way::accept && d->IsModal()) d->EndModal(wxID_CANCEL);
    }

    void Exit(wxDialog* d) override {
        apptest::Watcher::Exit(d);
        if (dynamic_cast<mylogin*>(d) != nullptr && at == phase::pressed) at = phase::after_login;
        if (d == command_dialog) {
            std::vector<wxTextCtrl*> boxes;
            text_boxes(d, boxes);
            for (wxTextCtrl* box : boxes) {
                const std::string value = box->GetValue().Lower().utf8_string();
                if (key_digits.size() >= 16 && value.find(key_digits) != std::string::npos)
                    key_shown.push_back(box->GetName().utf8_string());
            }
            command_dialog = nullptr;
        }
    }
};

TEST_P(ReloginRefusal, NothingMoreOfTheActionRuns) {
    ASSERT_TRUE(first_run_ok_);
    const refusal_case& c = GetParam();
    // As a new process begins: it logs in.
    apptest::begin_as_new_process();

    // Messages, questions and choosers are windows, as in the program.
    qv::install_window_messages();
    struct console_again {
        ~console_again() { qv::install_user_interface(nullptr); }
    } console_at_end;
    CaseWatcher watcher;
    watcher.how = c.how;
    watcher.button = c.r->button;
    watcher.work = ground_.work;
    qvtest::CapturedOutput out;
    auto* frame = new tarnwickFrame(nullptr, -1);
    ASSERT_FALSE(frame->startup_failed()) << out.text();
    ASSERT_EQ(armed, 1);
    wxWeakRef<tarnwickFrame> alive(frame);
    frame->Show();
    apptest::run_events_until([] { return false; }, 50);

    watcher.at = CaseWatcher::phase::opening;
    apptest::run_menu_command(frame, c.r->command);
    EXPECT_TRUE(watcher.login_asked) << "the press asked for no re-login";
    EXPECT_FALSE(watcher.stayed_open) << "the dialog stayed open";

    if (c.how == way::accept) {
        ASSERT_FALSE(watcher.after.empty()) << "the action opened nothing after the login";
        EXPECT_EQ(watcher.after.front(), c.r->accepted_opens) << testing::PrintToString(watcher.after);
        EXPECT_TRUE(alive) << "an accepted re-login closed the main window";
        EXPECT_EQ(login_refused, 0);
        if (alive) {
            frame->Close(false);
            apptest::run_events_until([&] { return !alive; }, 3000);
        }
        return;
    }
    EXPECT_TRUE(watcher.after.empty()) << "opened after the refusal: " << testing::PrintToString(watcher.after);
    EXPECT_TRUE(watcher.key_shown.empty()) << "text boxes holding the private key: "
                                           << testing::PrintToString(watcher.key_shown);
    EXPECT_TRUE(apptest::run_events_until([&] { return !alive; }, 3000)) << "the main window stays";
    if (alive) {
        frame->Close(false);
        apptest::run_events_until([&] { return !alive; }, 3000);
    }
    const std::map<std::string, std::string> now = files_below(ground_.work);
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : now) {
        auto was = watcher.files_at_login.find(path);
        if (was == watcher.files_at_login.end() || was->second != bytes) changed.push_back(path);
    }
    for (const auto& [path, bytes] : watcher.files_at_login)
        if (now.count(path) == 0) changed.push_back(path + " (removed)");
    EXPECT_TRUE(changed.empty()) << "written after the refusal: " << testing::PrintToString(changed);
}

INSTANTIATE_TEST_SUITE_P(EveryGuardedAction, ReloginRefusal, testing::ValuesIn(cases()), case_name);

}  // namespace
