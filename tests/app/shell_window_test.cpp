// The main window under a real X server: its menu tree item by item, its
// look, a screenshot for review, "Logout and Quit", the About text, and the
// Settings dialog.
#include <gtest/gtest.h>

#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statusbr.h>
#include <wx/stdpaths.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "Settings.h"
#include "dialog_context.h"
#include "thrower.h"
#include "app_settings.h"
#include "captured_output.h"
#include "messages.h"
#include "gui_helpers.h"
#include "program_values.h"
#include "guard.h"
#include "session_link.h"
#include "session_state.h"
#include "tarnwickFrame.h"
#include "test_env.h"

using apptest::click;
using apptest::GuiTest;
using apptest::WhenModal;

namespace {

// Takes the folder from the running program's own path, so that the pictures are found from
// whatever working folder the tests are started in. GetPath gives no trailing slash, which is why
// callers add one in front of their part.
wxString build_folder() { return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath(); }


// The image folder is static state of tarnwickFrame and is read when a frame is built, so SetUp
// points it at the pictures before a test makes its frame. The frames are made with new and have
// no parent. wxWidgets deletes them only after Destroy or Close, later, from its list of pending
// deletions.
class MainWindow : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // A function-local static runs its initialiser once per process, while SetUp runs before
        // each test. The comma expression registers the image handlers and then yields true, only
        // so that there is a value to keep.
        static const bool handlers = (wxInitAllImageHandlers(), true);
        (void)handlers;
        // By default wxWidgets leaves the main loop when the last top-level window is deleted.
        // Here frames come and go within one process, and later tests still need to run events.
        wxTheApp->SetExitOnFrameDelete(false);
        // The pictures the build drew, beside the program in src/shell.
        tarnwickFrame::set_image_folder(build_folder() + "/../../src/shell");
    }
    // Undone in the reverse order of SetUp, so that a folder set by one test, such as the one
    // without pictures, does not reach the next fixture.
    void TearDown() override {
        tarnwickFrame::set_image_folder(wxString());
        GuiTest::TearDown();
    }
};

// The menu tree as the program's documents list it, written out here on its
// own. "enabled" is what this build offers: a command whose dialog is not
// built yet is greyed, and so are the six GnuPG commands at start.
struct expected_item {
    const char* path;   // menu title, then submenu title where there is one
    const char* label;
    const char* help;
    bool enabled;
};
// The order counts, because the rows are compared by index with what walk() collects. A submenu's
// own row comes first and its items follow directly: row 4 is crypto_operations under
// "ECC-crypto", rows 5 to 11 are its seven commands, and row 12 is ellip_keys. A new command needs
// its row at the same place here.
const expected_item menu_tree[] = {
    {"&File", "Logout and Quit\tAlt-F4", "Quit the application", true},
    {"&File", "Change Passphrase", "change to a new Passphrase and/or new Salt", true},
    {"&File", "Settings", "Change default signing and enciphering Directory", true},
    {"&File", "Seed/Rejuvenate RNG",
     "Manually Remix the Pseudo Randum Number Generator(should be done at least once per century ;-)", true},
    {"ECC-crypto", "crypto_operations", "", true},
    {"ECC-crypto/crypto_operations", "ellip_Sign", "", true},
    {"ECC-crypto/crypto_operations", "ellip_Verify", "", true},
    {"ECC-crypto/crypto_operations", "ellip_encrypt", "", true},
    {"ECC-crypto/crypto_operations", "ellip_decrypt", "", true},
    {"ECC-crypto/crypto_operations", "sign+encrypt", "", true},
    {"ECC-crypto/crypto_operations", "Make&Timestamp", "", true},
    {"ECC-crypto/crypto_operations", "Check&Timestamp", "", true},
    {"ECC-crypto", "ellip_keys", "", true},
    {"ECC-crypto/ellip_keys", "Create Privkey", "mostly used for creating new ECC-Keys ", true},
    {"ECC-crypto/ellip_keys", "Edit Pubkey List", "", true},
    {"ECC-crypto/ellip_keys", "Edit Privkey List", "", true},
    {"ECC-crypto/ellip_keys", "Load/Save_public", "Edit  and select Public ECC-Keys", true},
    {"ECC-crypto", "ellip_domain", "", true},
    {"ECC-crypto/ellip_domain", "DomainDialog", "Advanced Domain Editing", true},
    {"ECC-crypto/ellip_domain", "Check default domain safety", "Perform Safety Checks on the default Domain", true},
    {"ECC-crypto/ellip_domain", "View default domain parameters", "Show the Parameters of the Elliptic Curve", true},
    {"Invoke GnuPG", "Select Version", "", true},
    {"Invoke GnuPG", "Manage PubKeys", "", false},
    {"Invoke GnuPG", "Manage Privkeys", "", false},
    {"Invoke GnuPG", "GPG Sign", "", false},
    {"Invoke GnuPG", "GPG Verify", "", false},
    {"Invoke GnuPG", "GPG Encrypt", "", false},
    {"Invoke GnuPG", "GPG Decrypt", "", false},
    {"Accessories", "Hardened Password Encrypt", "Safest symmetric encryption available anywhere!", true},
    {"Accessories", "Create Hash from File", "Creates a the Hash Value and writes it to a File", true},
    {"Accessories", "Make Prime", "In case you need large Primes you can use this one :-)", true},
    {"Help", "About\tF1", "Show info about this application", true},
};

// What one real item shows, copied into plain strings for comparison. The separator and checkable
// flags have no partner in expected_item, since both are expected to be false for every row.
struct seen_item {
    std::string path;
    std::string label;
    std::string help;
    bool enabled;
    bool separator;
    bool checkable;
};

// Walks depth first: an item is appended before the items of its submenu, which gives the order of
// menu_tree. The label becomes part of the path for the level below, so the items of ellip_keys
// get "ECC-crypto/ellip_keys".
void walk(wxMenu* menu, const std::string& path, std::vector<seen_item>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        // GetItemLabel keeps the mnemonic sign and the accelerator text behind the tab, so
        // "About\tF1" is compared whole. GetItemLabelText would drop both.
        out.push_back({path, std::string(item->GetItemLabel().utf8_str()), std::string(item->GetHelp().utf8_str()),
                       item->IsEnabled(), item->IsSeparator(), item->IsCheckable()});
        if (item->IsSubMenu())
            walk(item->GetSubMenu(), path + "/" + std::string(item->GetItemLabel().utf8_str()), out);
    }
}

TEST_F(MainWindow, MenuTreeItemByItem) {
    tarnwickFrame* frame = new tarnwickFrame(nullptr, -1, false);
    wxMenuBar* bar = frame->GetMenuBar();
    ASSERT_NE(bar, nullptr);
    const std::vector<std::string> titles = {"&File", "ECC-crypto", "Invoke GnuPG", "Accessories", "Help"};
    // Fatal on purpose: the loops and the fixed positions below index the menu bar, and a missing
    // menu would make them reach past its end.
    ASSERT_EQ(bar->GetMenuCount(), titles.size());
    std::vector<seen_item> seen;
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(std::string(bar->GetMenuLabel(i).utf8_str()), titles[i]);
        walk(bar->GetMenu(i), titles[i], seen);
    }
    // Also fatal, since the loop reads menu_tree by the index of the seen items. With one item too
    // many it would read behind the end of the array.
    ASSERT_EQ(seen.size(), std::size(menu_tree));
    for (size_t i = 0; i < seen.size(); ++i) {
        const expected_item& e = menu_tree[i];
        SCOPED_TRACE(e.label);
        EXPECT_EQ(seen[i].path, e.path);
        EXPECT_EQ(seen[i].label, e.label);
        EXPECT_EQ(seen[i].help, e.help);
        EXPECT_EQ(seen[i].enabled, e.enabled);
        EXPECT_FALSE(seen[i].separator);
        EXPECT_FALSE(seen[i].checkable);
    }
    // The two accelerators.
    wxMenuItem* quit = bar->GetMenu(0)->FindItemByPosition(0);
    // GetAccel returns a new object that the caller has to delete, or null when the label holds no
    // accelerator. The unique_ptr takes it over, and the assertion comes before the first use.
    std::unique_ptr<wxAcceleratorEntry> quit_accel(quit->GetAccel());
    ASSERT_TRUE(quit_accel);
    EXPECT_EQ(quit_accel->GetFlags(), wxACCEL_ALT);
    EXPECT_EQ(quit_accel->GetKeyCode(), WXK_F4);
    std::unique_ptr<wxAcceleratorEntry> about_accel(bar->GetMenu(4)->FindItemByPosition(0)->GetAccel());
    ASSERT_TRUE(about_accel);
    EXPECT_EQ(about_accel->GetFlags(), wxACCEL_NORMAL);
    EXPECT_EQ(about_accel->GetKeyCode(), WXK_F1);
    // "Select Version" switching GnuPG on enables the six GnuPG commands;
    // switching off greys them again.
    frame->set_gnupg_items_enabled(true);
    // Positions 0 to 6 are "Select Version" and the six commands. This loop starts at 0 because
    // all seven are enabled now. The next one starts at 1, because "Select Version" has to stay
    // enabled for GnuPG to be switched on again.
    for (int pos = 0; pos < 7; ++pos) EXPECT_TRUE(bar->GetMenu(2)->FindItemByPosition(pos)->IsEnabled());
    frame->set_gnupg_items_enabled(false);
    for (int pos = 1; pos < 7; ++pos) EXPECT_FALSE(bar->GetMenu(2)->FindItemByPosition(pos)->IsEnabled());
    EXPECT_TRUE(bar->GetMenu(2)->FindItemByPosition(0)->IsEnabled());
    frame->Destroy();
}

// A set drops duplicates, so its size reaches the full number only if no two identifiers are
// equal. If one menu row shared its number with the status bar, the size would be menu_row_count +
// 1.
TEST_F(MainWindow, IdentifiersAreDistinct) {
    std::set<long> ids = {tarnwickFrame::ID_STATICBITMAP2, tarnwickFrame::ID_STATUSBAR1};
    for (int row = 0; row < menu_row_count; ++row) ids.insert(tarnwickFrame::menu_id(row));
    EXPECT_EQ(ids.size(), static_cast<size_t>(menu_row_count + 2));
}

TEST_F(MainWindow, OpensWithItsLookAndLeavesAScreenshot) {
    tarnwickFrame* frame = new tarnwickFrame(nullptr, -1, false);
    EXPECT_EQ(frame->GetTitle(), "Crypto Tools");
    EXPECT_EQ(frame->GetName(), "id");
    EXPECT_EQ(frame->GetClientSize(), wxSize(532, 323));
    EXPECT_EQ(frame->GetBackgroundColour(), wxColour(209, 187, 245));
    EXPECT_EQ(gui_messages, 1);
    wxStatusBar* status = frame->GetStatusBar();
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->GetFieldsCount(), 1);
    EXPECT_EQ(status->GetId(), tarnwickFrame::ID_STATUSBAR1);
    auto* picture = dynamic_cast<wxStaticBitmap*>(frame->FindWindow(tarnwickFrame::ID_STATICBITMAP2));
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(picture->GetBitmap().IsOk()) << "the build's picture is found";
    // The picture is slightly larger than the client area checked above, 536 by 328 against 532 by
    // 323, so it covers the area completely when placed at its corner.
    EXPECT_EQ(picture->GetBitmap().GetSize(), wxSize(536, 328));
    EXPECT_GE(frame->GetIcons().GetIconCount(), 1u) << "the build's icon is found";

    frame->Show();
    frame->Raise();
    // The condition never comes true, so the wait uses up its whole limit. That gives the window
    // time to be mapped and painted before the screenshot is taken.
    apptest::run_events_until([] { return false; }, 800);
    const wxString shot_path = apptest::test_output_folder("shell_window_output") + "/main_window.png";
    EXPECT_TRUE(apptest::save_screenshot(frame, shot_path));
    EXPECT_TRUE(wxFileExists(shot_path));
    std::printf("screenshot: %s\n", static_cast<const char*>(shot_path.utf8_str()));
    frame->Destroy();
}

// With an empty folder the control must still exist under its identifier and only its bitmap be
// invalid. The frame is shown and events are run as well, because painting happens only then and
// would meet the invalid bitmap.
TEST_F(MainWindow, MissingPicturesAreNoCrash) {
    tarnwickFrame::set_image_folder(wxString::FromUTF8(qvtest::fresh_dir("no_pictures").c_str()));
    tarnwickFrame* frame = new tarnwickFrame(nullptr, -1, false);
    auto* picture = dynamic_cast<wxStaticBitmap*>(frame->FindWindow(tarnwickFrame::ID_STATICBITMAP2));
    ASSERT_NE(picture, nullptr);
    EXPECT_FALSE(picture->GetBitmap().IsOk());
    frame->Show();
    apptest::run_events_until([] { return false; }, 200);
    frame->Destroy();
}

TEST_F(MainWindow, LogoutAndQuitWritesTheDefaultSettingsAndCloses) {
    const wxString saved = secrets_directory;
    secrets_directory = wxString::FromUTF8(qvtest::fresh_dir("secrets").c_str());
    // The settings are globals that earlier tests may have changed. Setting them to their defaults
    // makes the exact text of the written file predictable.
    apply_settings(settings_values{});
    tarnwickFrame* frame = new tarnwickFrame(nullptr, -1, false);
    frame->Show();
    // Row 0 of the menu is "Logout and Quit". The event goes straight to the frame's handler and
    // is processed before ProcessEvent returns, so its effects can be checked on the next line.
    wxCommandEvent quit(wxEVT_MENU, tarnwickFrame::menu_id(0));
    quit.SetEventObject(frame);
    frame->GetEventHandler()->ProcessEvent(quit);
    // A closed frame is not deleted at once but put on wxPendingDelete. The pointer may therefore
    // still be looked up here, and membership in the list is the sign that the window has closed.
    EXPECT_TRUE(wxPendingDelete.Member(frame)) << "the window closes";
    EXPECT_EQ(qvtest::read_file(std::string(secrets_directory.utf8_str()) + "/settings.txt"),
              " docpath: empty \n\n cryptpath: empty \n\n pubkey: empty \n\n privkey: empty \n\n"
              " def_cip: F_cnt_lc \n\n def_hash: Zozud_b \n\n use_MC: 5 \n");
    EXPECT_FALSE(wxFileExists(secrets_directory + "/randpool.rnpl")) << "no pool is saved outside a session";
    // Lets the event loop delete the pending frame while the secrets folder is still the test's
    // own. Only then is the former folder put back.
    apptest::run_events_until([] { return false; }, 100);
    secrets_directory = saved;
    apply_settings(settings_values{});
}

TEST_F(MainWindow, AboutTextBeginsWithTheToolkitVersion) {
    const std::string text(about_text().utf8_str());
    const std::string head = std::string(build_info_text(false).utf8_str()) + "-Linux-Unicode build\nQuorvane b58 \n";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.find("wxWidgets 3.2"), 0u);
    EXPECT_NE(text.find(" version \"Vossel\" including Timestamping\n"), std::string::npos);
    // 21 is the length of the expected ending, with the newline counted as one character, and has
    // to change together with it. On a text shorter than that the unsigned subtraction would wrap
    // round and substr would throw std::out_of_range.
    EXPECT_EQ(text.substr(text.size() - 21), "\n build_11_10_25, b58");
}

// ---- a login refused in a dialog ---------------------------------------------

// The main window in a live session (armed, just used), with a secrets folder
// of the test's own.
class RefusedLoginInADialog : public MainWindow {
protected:
    void SetUp() override {
        MainWindow::SetUp();
        saved_secrets_ = secrets_directory;
        secrets_directory = wxString::FromUTF8(qvtest::fresh_dir("refused_login").c_str());
    }
    // The login prompt, armed and login_refused are globals shared with the other fixtures. They
    // are put back to "no session" before the secrets folder is restored and the base class cleans
    // up.
    void TearDown() override {
        qv::set_login_prompt(nullptr);
        armed = 0;
        login_refused = 0;
        secrets_directory = saved_secrets_;
        MainWindow::TearDown();
    }
    wxString saved_secrets_;
};

// Gives the index in main_menu_rows, which is the number menu_id() takes, so a test can name a
// command by its label. The label must match exactly; the first match counts, and -1 means there
// is none, which the caller has to check before using it.
int menu_row_of(const char* label) {
    for (int row = 0; row < menu_row_count; ++row)
        if (std::string(main_menu_rows[static_cast<size_t>(row)].label) == label) return row;
    return -1;
}

// A dialog whose session expired and whose new login was refused (as its
// guard finds it) ends, and then the main window closes too; a login that
// went through leaves it open.
TEST_F(RefusedLoginInADialog, MainWindowClosesAfterTheDialog) {
    const struct {
        const char* command;
        const char* dialog;
        bool refused;
    } rows[] = {
        {"sign+encrypt", "enciph_n_authent", true},
        {"sign+encrypt", "enciph_n_authent", false},
        {"ellip_Verify", "elliptic_verify", true},
        {"ellip_encrypt", "elliptic_encipher", true},
        {"ellip_decrypt", "deciph_dialog", true},
        {"Create Privkey", "ellip_ky_sav", true},
        {"Load/Save_public", "LoadSave_ell_pub", true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.command) + (r.refused ? ", refused" : ", logged in"));
        const int row = menu_row_of(r.command);
        ASSERT_GE(row, 0);
        // Each row starts a live session anew, because a refused row leaves login_refused at 1 and
        // the session expired. The prompt's answer 0 counts as a refusal, but it matters only in
        // rows where the session is made to expire.
        armed = 1;
        login_refused = 0;
        last_activity = qv::session_time_now();
        qv::set_login_prompt([] { return 0; });
        tarnwickFrame* frame = new tarnwickFrame(nullptr, -1, false);
        frame->Show();
        std::string opened;
        apptest::Watcher watcher;
        // Called for each dialog that comes up. Message boxes are confirmed and file or folder
        // choosers cancelled. The first other dialog is the one under test and is kept open; once
        // its name is in opened, whatever follows it is cancelled.
        watcher.answer = [&](wxDialog* d) -> int {
            if (dynamic_cast<wxMessageDialogBase*>(d) || dynamic_cast<thrower*>(d)) return wxID_OK;
            if (!opened.empty() || dynamic_cast<wxFileDialogBase*>(d) || dynamic_cast<wxDirDialogBase*>(d))
                return wxID_CANCEL;
            // Gives the name of the object's real class, not of wxDialog. The form of that name
            // depends on the compiler, so it is only searched for the class name in the table and
            // not compared whole.
            opened = typeid(*d).name();
            // The weak reference turns null if the dialog is destroyed before the queued call
            // runs. A plain pointer would then dangle.
            wxWeakRef<wxDialog> dialog(d);
            const bool refuse = r.refused;
            // Queued rather than done here, so that it runs from the event loop after this answer
            // has been given, while the dialog is open. The captures are copies, since the call
            // outlives this function's locals.
            wxTheApp->CallAfter([dialog, refuse] {
                if (!dialog) return;
                // Puts the last use 10 beyond the allowed idle time. If the timeout were 300 and
                // the time now 1000, last_activity would become 690, an idle time of 310, so the
                // guard finds the session expired.
                if (refuse) last_activity = qv::session_time_now() - inactivity_timeout - 10;
                EXPECT_EQ(qv::program_dialog_context().session.guard(), !refuse);
                // The dialog is ended in the same way in both cases. Whether the main window
                // closes afterwards therefore depends on the refused login alone, not on the
                // dialog's return code.
                dialog->EndModal(wxID_CANCEL);
            });
            return wxID_NONE;
        };
        wxCommandEvent command(wxEVT_MENU, tarnwickFrame::menu_id(row));
        command.SetEventObject(frame);
        frame->GetEventHandler()->ProcessEvent(command);
        EXPECT_NE(opened.find(r.dialog), std::string::npos) << "the command opened its dialog: " << opened;
        EXPECT_EQ(login_refused, r.refused ? 1 : 0);
        const bool closed = wxPendingDelete.Member(frame);
        EXPECT_EQ(closed, r.refused) << "the main window closes";
        // A closed frame is already waiting for its deletion, so only one that stayed open is
        // destroyed here. The wait below then runs events until the frame is gone and the next row
        // starts without it. It only compares the pointer and never follows it.
        if (!closed) frame->Destroy();
        apptest::run_events_until([&] { return !wxPendingDelete.Member(frame); }, 2000);
    }
}

// The dialogs' context counts every disarm (the guard's for idleness, the
// end of the session): a dialog learns from it that its key was swapped out.
TEST_F(RefusedLoginInADialog, TheDialogsContextCountsEveryDisarm) {
    const qv::dialog_context context = qv::program_dialog_context();
    // The counter runs on through the whole process, so only the difference to this first reading
    // is checked. The refused guard adds one, and end_session adds another although the guard has
    // already disarmed the session.
    const unsigned long before = context.session.disarms();
    armed = 1;
    login_refused = 0;
    last_activity = qv::session_time_now() - inactivity_timeout - 10;
    qv::set_login_prompt([] { return 0; });
    EXPECT_FALSE(context.session.guard());
    EXPECT_EQ(context.session.disarms(), before + 1);
    shell::end_session();
    EXPECT_EQ(context.session.disarms(), before + 2);
}

// ---- Settings ----------------------------------------------------------------

class SettingsDialog : public GuiTest {
protected:
    // The current settings are copied before a test applies its own, and TearDown applies the copy
    // again. The session must be live, or the dialog's guard would ask for a login as soon as a
    // button is used.
    void SetUp() override {
        GuiTest::SetUp();
        saved_ = current_settings();
        // A live session: armed, and just used.
        armed = 1;
        login_refused = 0;
        last_activity = qv::session_time_now();
    }
    void TearDown() override {
        apply_settings(saved_);
        qv::set_login_prompt(nullptr);
        armed = 0;
        login_refused = 0;
        GuiTest::TearDown();
    }
    // The session left idle past its time, and the new login refused.
    void expire_session() {
        last_activity = qv::session_time_now() - inactivity_timeout - 10;
        qv::set_login_prompt([] { return 0; });
    }
    settings_values saved_;
};

TEST_F(SettingsDialog, ShowsTheValuesAndAcceptTakesThemOver) {
    settings_values v;
    v.docpath = "/docs";
    v.cryptpath = "/crypt";
    v.def_cip = -1;
    // Out of range on purpose: the hash list has 6 entries, 0 to 5, so 9 selects nothing, just as
    // -1 does for the cipher.
    v.def_hash = 9;
    v.use_MC = 7;
    apply_settings(v);
    Settings dialog(nullptr, qv::program_dialog_context());
    auto* cipher = dynamic_cast<wxChoice*>(dialog.FindWindow(Settings::ID_CHOICE1));
    auto* hash = dynamic_cast<wxChoice*>(dialog.FindWindow(Settings::ID_CHOICE2));
    auto* spin = dynamic_cast<wxSpinCtrl*>(dialog.FindWindow(Settings::ID_MC_SPIN));
    ASSERT_TRUE(cipher && hash && spin);
    EXPECT_EQ(apptest::text_box(&dialog, Settings::ID_TEXTCTRL1)->GetValue(), "/docs");
    EXPECT_EQ(apptest::text_box(&dialog, Settings::ID_TEXTCTRL2)->GetValue(), "/crypt");
    EXPECT_EQ(cipher->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(hash->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(spin->GetValue(), 7);
    EXPECT_EQ(spin->GetMin(), 0);
    EXPECT_EQ(spin->GetMax(), 10);
    ASSERT_EQ(cipher->GetCount(), 9u);
    EXPECT_EQ(cipher->GetString(3), "F_cnt_lb");
    EXPECT_EQ(cipher->GetString(2), "flight_x");
    ASSERT_EQ(hash->GetCount(), 6u);
    EXPECT_EQ(hash->GetString(5), "Zozud_d");

    // ShowModal blocks until the dialog ends, so the clicks have to be set up before it and run
    // from inside its event loop.
    WhenModal act(dialog, [&] {
        apptest::text_box(&dialog, Settings::ID_TEXTCTRL1)->ChangeValue("/new docs");
        apptest::text_box(&dialog, Settings::ID_TEXTCTRL2)->ChangeValue("");
        cipher->SetSelection(8);
        spin->SetValue(0);
        click(&dialog, Settings::ID_BUTTON1);
    });
    // Accepting also returns wxID_CANCEL, so the return code cannot tell accept from cancel. Only
    // the globals show which of the two took place.
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL) << "the dialog ends through a close request";
    EXPECT_EQ(docpath, "/new docs");
    EXPECT_EQ(cryptpath, "");
    EXPECT_EQ(def_cip, 8);
    // The hash choice was never touched and had no selection, which wxWidgets reports as
    // wxNOT_FOUND, that is -1. Accepting takes this over, so the 9 set at the start becomes -1.
    EXPECT_EQ(def_hash, -1);
    EXPECT_EQ(use_MC, 0);
}

TEST_F(SettingsDialog, CancelChangesNothing) {
    settings_values v;
    v.docpath = "/docs";
    v.def_cip = 2;
    apply_settings(v);
    Settings dialog(nullptr, qv::program_dialog_context());
    WhenModal act(dialog, [&] {
        apptest::text_box(&dialog, Settings::ID_TEXTCTRL1)->ChangeValue("/typed");
        click(&dialog, Settings::ID_BUTTON3);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(docpath, "/docs");
    EXPECT_EQ(def_cip, 2);
}

TEST_F(SettingsDialog, FolderChooserSetsAtOnceAndCancelRestoresTheField) {
    apply_settings(settings_values{});
    docpath = "/docs";
    cryptpath = "/crypt";
    const wxString chosen = wxString::FromUTF8(qvtest::fresh_dir("chosen").c_str());
    qv::clear_scripted_answers();
    qv::script_path(chosen);   // the first chooser; the second is cancelled
    qvtest::CapturedOutput out;
    Settings dialog(nullptr, qv::program_dialog_context());
    WhenModal act(dialog, [&] {
        click(&dialog, Settings::ID_BUTTON2);
        // Typed text that differs from the stored "/crypt". Without it, a cancelled chooser that
        // left the field alone would look the same as one that restored it.
        apptest::text_box(&dialog, Settings::ID_TEXTCTRL2)->ChangeValue("/typed");
        click(&dialog, Settings::ID_BUTTON4);
        click(&dialog, Settings::ID_BUTTON3);   // "Exit/Cancel"
    });
    (void)dialog.ShowModal();
    EXPECT_EQ(docpath, chosen) << "a chosen folder stays, also after Exit/Cancel";
    // The dialog is a local object and outlives ShowModal, so its fields can still be read after
    // it has closed.
    EXPECT_EQ(apptest::text_box(&dialog, Settings::ID_TEXTCTRL1)->GetValue(), chosen);
    EXPECT_EQ(cryptpath, "/crypt");
    EXPECT_EQ(apptest::text_box(&dialog, Settings::ID_TEXTCTRL2)->GetValue(), "/crypt")
        << "the typed text gives way to the kept value";
    EXPECT_TRUE(out.has("cancelled, old value retained"));
}

// In a live session a chosen folder leaves the dialog open; in one that
// expired (its new login refused) the dialog closes and neither a chooser
// nor "Exit/accept" changes any value.
TEST_F(SettingsDialog, AnExpiredSessionChangesNothing) {
    struct row {
        const char* what;
        bool expired;
        long button;
    } rows[] = {
        {"live, signing folder", false, Settings::ID_BUTTON2},
        {"live, cipher folder", false, Settings::ID_BUTTON4},
        {"expired, signing folder", true, Settings::ID_BUTTON2},
        {"expired, cipher folder", true, Settings::ID_BUTTON4},
        {"expired, accept", true, Settings::ID_BUTTON1},
    };
    const wxString chosen = wxString::FromUTF8(qvtest::fresh_dir("chosen").c_str());
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        settings_values v;
        v.docpath = "/docs";
        v.cryptpath = "/crypt";
        v.def_cip = 2;
        v.use_MC = 5;
        apply_settings(v);
        // An expired row leaves an old last_activity and a refusing prompt behind, so each turn
        // sets up a live session without a prompt. Expiry then happens inside the open dialog, as
        // it would for a user who left it standing.
        armed = 1;
        last_activity = qv::session_time_now();
        qv::set_login_prompt(nullptr);
        qv::clear_scripted_answers();
        qv::script_path(chosen);
        qvtest::CapturedOutput out;
        Settings dialog(nullptr, qv::program_dialog_context());
        bool open_after = false;
        WhenModal act(dialog, [&] {
            if (r.expired) expire_session();
            // The typed text and selection 7 differ from the stored "/docs" and 2, so taking over
            // either of them in an expired session would show in the checks below.
            apptest::text_box(&dialog, Settings::ID_TEXTCTRL1)->ChangeValue("/typed");
            dynamic_cast<wxChoice*>(dialog.FindWindow(Settings::ID_CHOICE1))->SetSelection(7);
            click(&dialog, r.button);
            // Tells whether the click has ended the dialog. If it is still open it is left through
            // "Exit/Cancel", since otherwise ShowModal would not return; a closed one must not be
            // clicked again.
            open_after = dialog.IsModal();
            if (open_after) click(&dialog, Settings::ID_BUTTON3);
        });
        (void)dialog.ShowModal();
        // In the expired rows no chooser should take the scripted path. It is dropped here so that
        // it cannot answer a chooser in a later test.
        qv::clear_scripted_answers();
        EXPECT_EQ(open_after, !r.expired);
        if (r.expired) {
            EXPECT_EQ(docpath, "/docs");
            EXPECT_EQ(cryptpath, "/crypt");
            EXPECT_EQ(def_cip, 2);
            EXPECT_EQ(login_refused, 1);
        } else {
            EXPECT_EQ(r.button == Settings::ID_BUTTON2 ? docpath : cryptpath, chosen);
        }
    }
}

}  // namespace
