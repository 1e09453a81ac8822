// The accessories one after the other in one logged-in session, as a user
// goes through them, with the program's own windows: timed messages that
// close by themselves, progress windows, message boxes. A file enciphered
// under a password and deciphered again (the reader, writer, MAC and worker
// threads of the password cipher beside the window thread), a decipher
// under a wrong password, hash files under every algorithm, an empty file
// and a long one with its progress window, then the prime tool opened from
// the menu; and once more after the session sat idle past its timeout and
// the login it asks for again was refused. Whatever one step leaves behind
// for later (a thread, a queued call, a timer, a window) must not touch
// memory that is gone; the sanitizer builds run this to see that.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/dirdlg.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include "advancd_symm.h"
#include "captured_output.h"
#include "get_prime.h"
#include "gui_helpers.h"
#include "hash_file.h"
#include "hatching.h"
#include "makehash.h"
#include "messages.h"
#include "mylogin.h"
#include "session_state.h"
#include "path_text.h"
#include "program_ground.h"
#include "program_values.h"
#include "tarnwickFrame.h"
#include "test_env.h"
#include "thrower.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::text_box;

namespace {

std::string pattern(std::size_t n, unsigned seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 1;
    for (char& c : s) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<char>(x);
    }
    return s;
}

// The size of the long files, in MiB: more than the few megabytes the
// password cipher's MAC ring holds, and enough for the hash's progress
// window to move; QV_SESSION_MIB asks for a longer run.
std::size_t long_file_bytes() {
    const char* v = std::getenv("QV_SESSION_MIB");
    const long mib = v != nullptr ? std::atol(v) : 0;
#ifdef QV_SANITIZED
    return static_cast<std::size_t>(mib > 0 ? mib : 5) << 20;
#else
    return static_cast<std::size_t>(mib > 0 ? mib : 9) << 20;
#endif
}

// The size of the file hashed under every algorithm: many blocks of the
// longest block hash either way. Under the sanitizers the one-way hashes of
// a megabyte took 40 s of each case's 120.
std::size_t every_hash_file_bytes() {
#ifdef QV_SANITIZED
    return std::size_t{128} << 10;
#else
    return std::size_t{1} << 20;
#endif
}

// Runs `act` on the dialog from its own modal run, once it has begun.
void in_its_run(wxDialog* dialog, std::function<void(wxDialog*)> act) {
    wxWeakRef<wxDialog> ref(dialog);
    wxTheApp->CallAfter([ref, act] {
        if (ref && ref->IsModal()) act(ref.get());
    });
}


void password_run(wxDialog* d, const std::string& file, const char* password, const char* again, long button) {
    text_box(d, advancd_symm::ID_TEXTCTRL1)->ChangeValue(qv::path_text(file));
    text_box(d, advancd_symm::ID_TEXTCTRL4)->ChangeValue(wxString::FromUTF8(password));
    text_box(d, advancd_symm::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(again));
    click(d, button);
}

void hash_run(wxDialog* d, const std::string& file, int choice) {
    text_box(d, makehash::ID_TEXTCTRL1)->ChangeValue(qv::path_text(file));
    static_cast<wxChoice*>(d->FindWindow(makehash::ID_CHOICE1))->SetSelection(choice);
    click(d, makehash::ID_BUTTON3);
}

// The cipher the password dialog uses (-1: the one it preselects, the
// stream cipher whose MAC is hashed on a thread of its own while the key
// stream is made on the workers; 0: AES, read and written on threads of its
// own) and the multithreading setting.
struct SessionCase {
    const char* what;
    int cipher;
    int use_mc;
};

class AccessoriesSession : public testing::TestWithParam<SessionCase> {};

INSTANTIATE_TEST_SUITE_P(Ciphers, AccessoriesSession,
                         testing::Values(SessionCase{"preselected", -1, 5}, SessionCase{"aes", 0, 10}),
                         [](const testing::TestParamInfo<SessionCase>& i) { return std::string(i.param.what); });

TEST_P(AccessoriesSession, PasswordCipherBothWaysWrongPasswordHashesThenPrime) {
    const apptest::ProgramGround ground = apptest::prepare_program_ground();
    const std::string& work = ground.work;
    const wxString passphrase = "a long enough passphrase for the test";

    // The first run's windows: the passphrase typed; its questions and the
    // pool's file take the scripted answers (messages are printed until the
    // window messages are installed below). Later the accessories' own
    // dialogs are driven by `on_accessory`, and a login the guard asks for is
    // refused when `refuse_login` is set.
    apptest::Watcher watcher;
    std::vector<std::string> messages;
    std::vector<std::string> accessories;
    std::function<void(wxDialog*)> on_accessory;
    bool refuse_login = false;
    watcher.answer = [&](wxDialog* d) -> int {
        if (auto* h = dynamic_cast<hatching*>(d)) {
            in_its_run(h, [&passphrase](wxDialog* w) {
                text_box(w, hatching::ID_TEXTCTRL1)->ChangeValue(passphrase);
                text_box(w, hatching::ID_TEXTCTRL2)->ChangeValue(passphrase);
                click(w, hatching::ID_BUTTON1);
            });
            return wxID_NONE;
        }
        if (auto* l = dynamic_cast<mylogin*>(d)) {
            if (refuse_login) return mylogin::not_logged_in;
            in_its_run(l, [&passphrase](wxDialog* w) {
                text_box(w, mylogin::ID_TEXTCTRL1)->ChangeValue(passphrase);
                click(w, mylogin::ID_BUTTON1);
            });
            return wxID_NONE;
        }
        if (auto* m = dynamic_cast<wxMessageDialogBase*>(d)) {
            messages.push_back(m->GetMessage().utf8_string());
            return wxID_OK;
        }
        if (dynamic_cast<wxFileDialogBase*>(d) || dynamic_cast<wxDirDialogBase*>(d)) return wxID_CANCEL;
        if (auto* t = dynamic_cast<thrower*>(d)) {
            messages.push_back(text_box(t, thrower::ID_TEXTCTRL1)->GetValue().utf8_string());
            // The short ones close by their timers, as for the user; the
            // long ones are answered, or the run would take minutes.
            if (t->timer().IsRunning() && t->timer().GetInterval() > 3000)
                in_its_run(t, [](wxDialog* w) { click(w, thrower::ID_BUTTON1); });
            return wxID_NONE;
        }
        accessories.push_back(typeid(*d).name());
        if (on_accessory) {
            in_its_run(d, on_accessory);
            on_accessory = nullptr;
        } else {
            // Not one the test expects: ended so that the run goes on.
            in_its_run(d, [](wxDialog* w) { w->EndModal(wxID_CANCEL); });
        }
        return wxID_NONE;
    };
    auto said = [&](const std::string& text) {
        for (const std::string& m : messages)
            if (m.find(text) != std::string::npos) return true;
        return false;
    };

    qv::clear_scripted_answers();
    qv::script_yes_no(1);
    qv::script_path(qv::path_text(ground.seed));
    for (int i = 0; i < 4; ++i) qv::script_input(1, "typed characters for the pool");

    const int use_mc_before = use_MC;
    use_MC = GetParam().use_mc;
    const std::string letter = work + "/long letter.bin";
    const std::string plain = pattern(long_file_bytes() + 4321, 7);
    qvtest::write_file(letter, plain);
    const std::string every_hash_file = work + "/one.bin";
    qvtest::write_file(every_hash_file, pattern(every_hash_file_bytes(), 3));
    const std::string empty = work + "/empty.bin";
    qvtest::write_file(empty, "");

    {
        qvtest::CapturedOutput out;
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1);
        ASSERT_FALSE(frame->startup_failed()) << out.text();
        wxWeakRef<tarnwickFrame> alive(frame);
        frame->Show();
        apptest::run_events_until([] { return false; }, 300);
        qv::install_window_messages();

        // Enciphered under a password, deciphered under it, then a decipher
        // under a wrong one; the stretch factor is low to keep the run short.
        bool done = false;
        on_accessory = [&](wxDialog* d) {
            static_cast<wxSpinCtrl*>(d->FindWindow(advancd_symm::ID_SPINCTRL1))->SetValue(2);
            if (GetParam().cipher >= 0)
                static_cast<wxChoice*>(d->FindWindow(advancd_symm::ID_CHOICE1))->SetSelection(GetParam().cipher);
            password_run(d, letter, "the right password", "the right password", advancd_symm::ID_BUTTON2);
            EXPECT_EQ(0, std::remove(letter.c_str()));
            password_run(d, letter + "_ciph", "the right password", "", advancd_symm::ID_BUTTON2);
            EXPECT_TRUE(qvtest::read_file(letter) == plain) << "deciphered under the right password";
            password_run(d, letter + "_ciph", "a wrong password", "", advancd_symm::ID_BUTTON2);
            click(d, advancd_symm::ID_BUTTON1);
            done = true;
        };
        messages.clear();
        apptest::run_menu_command(frame, "Hardened Password Encrypt");
        EXPECT_TRUE(done);
        EXPECT_TRUE(said("deciphered.")) << testing::PrintToString(messages);
        EXPECT_TRUE(said("Wrong password or violation of ciphertext integrity!")) << testing::PrintToString(messages);

        // Hash files: a file of a megabyte (128 KiB under the sanitizers)
        // under every algorithm, the empty file, the long file under SHA-256
        // and then under Zozud_b with its progress window.
        done = false;
        on_accessory = [&](wxDialog* d) {
            for (int i = 0; i < hash_file_choice_count; ++i) hash_run(d, every_hash_file, i);
            hash_run(d, empty, hash_file_choice_count - 1);
            hash_run(d, letter, 0);
            hash_run(d, letter, hash_file_choice_count - 1);
            click(d, makehash::ID_BUTTON2);
            done = true;
        };
        messages.clear();
        apptest::run_menu_command(frame, "Create Hash from File");
        EXPECT_TRUE(done);
        EXPECT_TRUE(said("Cannot determine hash of empty (or near empty) file")) << testing::PrintToString(messages);
        for (int i = 0; i < hash_file_choice_count; ++i)
            EXPECT_TRUE(wxFileExists(hash_file_path(qv::path_text(every_hash_file), i))) << i;

        // The prime tool, opened from the menu after all that.
        done = false;
        on_accessory = [&](wxDialog* d) {
            click(d, get_prime::ID_BUTTON2);
            done = true;
        };
        apptest::run_menu_command(frame, "Make Prime");
        EXPECT_TRUE(done);

        // Once more after the session sat idle past its timeout: the guard
        // asks for the login again, and it is refused. The main window closes
        // and no prime tool opens on the way, since it would go with the
        // window while its modal run still goes on.
        last_activity -= inactivity_timeout + 100;
        refuse_login = true;
        accessories.clear();
        messages.clear();
        apptest::run_menu_command(frame, "Make Prime");
        EXPECT_TRUE(said("unarmed because of long inactivity")) << testing::PrintToString(messages);
        EXPECT_TRUE(accessories.empty()) << testing::PrintToString(accessories);
        // Whatever was queued for later runs now; the window goes.
        EXPECT_TRUE(apptest::run_events_until([&] { return !alive; }, 5000));
        qv::install_user_interface(nullptr);
        if (alive) {
            frame->Close(false);
            apptest::run_events_until([&] { return !alive; }, 2000);
        }
    }
    login_refused = 0;
    use_MC = use_mc_before;
    ASSERT_EQ(chdir(ground.here.c_str()), 0);
    tarnwickFrame::set_image_folder(wxString());
}

}  // namespace
