// The login, first-run and passphrase-change windows, filled in and
// confirmed as a user would, run modally for real.
#include <wx/spinctrl.h>
#include <wx/textctrl.h>

#include <functional>
#include <optional>
#include <vector>

#include "changPasphr.h"
#include "freed_text.h"
#include "guard.h"
#include "gui_helpers.h"
#include "hatch.h"
#include "hatching.h"
#include "login.h"
#include "mylogin.h"
#include "passphrase_change.h"
#include "secret_field.h"
#include "session_test_util.h"

using apptest::click;
using apptest::press_enter;
using apptest::text_box;
using apptest::WhenModal;
using qvtest::CapturedOutput;

namespace {

// The guard the program gives the passphrase change, as far as this layer
// has it: the armed guard.
bool session_guard() { return check_armed(); }

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new sessiontest::PoolEnvironment);

// The base fixture is set up before the assert guard is engaged, and the guard is released before
// the base is torn down, so the two nest.
class Windows : public sessiontest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        asserts_.emplace();
    }
    void TearDown() override {
        asserts_.reset();
        // mylogin::install() sets a prompt that outlives the test calling it. Clearing it here
        // keeps a later test from being answered by a login window it did not install.
        qv::set_login_prompt(nullptr);
        Fixture::TearDown();
    }
    // A hatched folder with blank key files, armed under "old pass".
    void hatch_folder() {
        (void)qvtest::said_while([&] { blank_key_stores(folder, sessiontest::startup_key()); });
        wxString salt;
        // begin_hatching comes first because it provides the salt from which the passphrase key is
        // made. hatch_and_imprint then moves the blank stores from the start-up key to that key.
        ASSERT_TRUE(qv::begin_hatching(salt));
        qv::hatch_answers no;
        // Answering 0 declines the first key pair, so the stores stay blank and no question has to
        // be answered.
        no.make_key_pair = [] { return 0; };
        ASSERT_EQ(qv::hatch_and_imprint("old pass", "old pass", no), qv::hatch_outcome::hatched);
    }
    // ChangeValue, unlike SetValue, sends no text event, so handlers that listen for edits do not
    // run. The tests rely on the button or Enter to make the dialog read its fields.
    static void type(wxDialog& d, long id, const wxString& text) { text_box(&d, id)->ChangeValue(text); }

private:
    // Optional so that its lifetime can begin in SetUp and end in TearDown rather than follow that
    // of the fixture object.
    std::optional<qvtest::ToolkitAssertsFail> asserts_;
};

TEST_F(Windows, LoginByButtonAndByEnterArmsAndClearsTheField) {
    const longnumber key = install_passphrase("login pass");
    wxString salt_hex;
    passphrase_salt.to_hex(salt_hex);
    for (bool by_enter : {false, true}) {
        // Put back in each round: otherwise the Enter round would find the 1 left by the button
        // round, and its check of armed would prove nothing.
        armed = 0;
        mylogin dialog(nullptr);
        EXPECT_TRUE(text_box(&dialog, mylogin::ID_TEXTCTRL1)->HasFlag(wxTE_PASSWORD));
        EXPECT_EQ(text_box(&dialog, mylogin::ID_TEXTCTRL2)->GetValue(), "Salt: " + salt_hex);
        EXPECT_FALSE(text_box(&dialog, mylogin::ID_TEXTCTRL2)->IsEnabled());
        // The action has to be registered before ShowModal, which blocks until the dialog ends. It
        // runs while the dialog is modal, so the click or Enter is what lets ShowModal return.
        WhenModal act(dialog, [&] {
            type(dialog, mylogin::ID_TEXTCTRL1, "login pass");
            if (by_enter)
                press_enter(&dialog, mylogin::ID_TEXTCTRL1);
            else
                click(&dialog, mylogin::ID_BUTTON1);
        });
        EXPECT_EQ(dialog.ShowModal(), 1);
        EXPECT_EQ(armed, 1);
        EXPECT_EQ(longnumber::compare(storage_key, key), 0);
        // The dialog lives on the stack, so its controls still exist after ShowModal has returned
        // and the emptied field can be read.
        EXPECT_EQ(text_box(&dialog, mylogin::ID_TEXTCTRL1)->GetValue(), "");
    }
}

TEST_F(Windows, LoginThirdWrongPassphraseEndsWithZero) {
    install_passphrase("login pass");
    CapturedOutput out;
    mylogin dialog(nullptr);
    std::vector<wxString> shown_after;
    WhenModal act(dialog, [&] {
        // All three attempts happen in one modal run. The first two refusals must leave the window
        // open for the next entry, and the third ends it with 0.
        for (const char* typed : {"a", "b", "c"}) {
            type(dialog, mylogin::ID_TEXTCTRL1, typed);
            click(&dialog, mylogin::ID_BUTTON1);
            // Read straight after the click, so that entry 0 is what the first refusal put in
            // place of the typed "a": the translated filler text.
            shown_after.push_back(text_box(&dialog, mylogin::ID_TEXTCTRL1)->GetValue());
        }
    });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(dialog.failed_attempts(), 3);
    EXPECT_EQ(out.count("Wrong Passphrase!"), 3u);
    ASSERT_EQ(shown_after.size(), 3u);
    EXPECT_EQ(shown_after[0], qv::tr(passphrase_filler));
    EXPECT_EQ(armed, 0);
}

TEST_F(Windows, LoginWithoutSaltClosesByItself) {
    CapturedOutput out;
    mylogin dialog(nullptr);
    // No passphrase was installed, so the constructor finds no salt. It has to ask for the close
    // itself, before the window is ever shown modally.
    EXPECT_TRUE(dialog.close_pending());
    // There is no action to run here: a window that waited for the user would not get past
    // ShowModal by itself.
    WhenModal guard(dialog, nullptr);
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_TRUE(out.has("Fatal Error NO SALT found in Login 8-O"));
}

TEST_F(Windows, TheGuardAsksThroughTheInstalledLoginWindow) {
    install_passphrase("login pass");
    last_activity = static_cast<int32_t>(now);   // disarmed, but not for idleness
    // From here check_armed() has a window to ask through; the click below must arm the program
    // before the guard can return true.
    mylogin::install();
    apptest::Watcher watcher;
    watcher.answer = [&](wxDialog* d) {
        if (auto* login = dynamic_cast<mylogin*>(d)) {
            // The answer is called before the login window's own event loop runs. CallAfter queues
            // the typing and the click for that loop, so they reach a window that is already
            // modal.
            wxTheApp->CallAfter([login] {
                text_box(login, mylogin::ID_TEXTCTRL1)->ChangeValue("login pass");
                click(login, mylogin::ID_BUTTON1);
            });
        }
        // wxID_NONE supplies no result on the dialog's behalf, so the real window is shown and its
        // own buttons decide the outcome.
        return wxID_NONE;
    };
    CapturedOutput out;
    EXPECT_TRUE(check_armed());
    EXPECT_EQ(armed, 1);
    EXPECT_TRUE(out.has("don't do that again"));
}

TEST_F(Windows, HatchingWritesTheSaltAtOnceAndHatchesOnEnter) {
    (void)qvtest::said_while([&] { blank_key_stores(folder, sessiontest::startup_key()); });
    qv::hatch_answers no_key_pair = qv::asked_hatch_answers();
    // Replaces just the key pair question with a fixed 0; the other answers stay as
    // asked_hatch_answers() gives them.
    no_key_pair.make_key_pair = [] { return 0; };
    hatching dialog(nullptr, -1, wxDefaultPosition, wxDefaultSize, no_key_pair);
    wxString salt_hex;
    // Constructing the dialog has already drawn the salt. The field, the global and the salt file
    // are compared before ShowModal, which shows that the file does not wait for the passphrase to
    // be confirmed.
    passphrase_salt.to_hex(salt_hex);
    EXPECT_EQ(text_box(&dialog, hatching::ID_SALT_INI)->GetValue(), salt_hex);
    EXPECT_EQ(qvtest::read_file(path(salt_file_name)), " salt:" + salt_hex.utf8_string() + " \n stretchfactor: 1 \n");
    EXPECT_TRUE(text_box(&dialog, hatching::ID_TEXTCTRL1)->HasFlag(wxTE_PASSWORD));
    EXPECT_TRUE(text_box(&dialog, hatching::ID_TEXTCTRL2)->HasFlag(wxTE_PASSWORD));
    CapturedOutput out;
    wxString kept;
    WhenModal act(dialog, [&] {
        type(dialog, hatching::ID_TEXTCTRL1, "new pass");
        // One letter differs, so the first click must be refused with the window still open. The
        // second entry is read back as "new pasz" to show that a mismatch does not wipe what was
        // typed.
        type(dialog, hatching::ID_TEXTCTRL2, "new pasz");
        click(&dialog, hatching::ID_BUTTON1);
        kept = text_box(&dialog, hatching::ID_TEXTCTRL2)->GetValue();
        type(dialog, hatching::ID_SALT_INI, "00");   // shown only, never read back
        type(dialog, hatching::ID_TEXTCTRL2, "new pass");
        press_enter(&dialog, hatching::ID_TEXTCTRL2);
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_TRUE(out.has("two passphrase entries dont match"));
    EXPECT_EQ(kept, "new pasz");
    EXPECT_EQ(armed, 1);
    EXPECT_EQ(longnumber::compare(storage_key, key_of("new pass")), 0);
    EXPECT_TRUE(qv::file_exists(path(check_file_name)));
    EXPECT_EQ(text_box(&dialog, hatching::ID_TEXTCTRL1)->GetValue(), "");
    EXPECT_EQ(text_box(&dialog, hatching::ID_TEXTCTRL2)->GetValue(), "");
}

TEST_F(Windows, PassphraseChangeOpensWithTheCurrentValuesAndCancelKeepsThem) {
    hatch_folder();
    // Taken after hatching and before the dialog exists, so a write by the constructor, by drawing
    // a salt or by cancelling would show as a difference.
    const auto before = sessiontest::snapshot(dir);
    changPasphr dialog(nullptr, session_guard);
    wxString salt_hex;
    passphrase_salt.to_hex(salt_hex);
    EXPECT_EQ(text_box(&dialog, changPasphr::ID_TEXTCTRL5)->GetValue(), salt_hex);
    EXPECT_FALSE(text_box(&dialog, changPasphr::ID_TEXTCTRL5)->IsEnabled());
    for (long id : {changPasphr::ID_TEXTCTRL1, changPasphr::ID_TEXTCTRL2, changPasphr::ID_TEXTCTRL3})
        EXPECT_TRUE(text_box(&dialog, id)->HasFlag(wxTE_PASSWORD));
    auto* spin = dynamic_cast<wxSpinCtrl*>(dialog.FindWindow(changPasphr::ID_SPINCTRL1));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->GetValue(), 1);
    EXPECT_EQ(spin->GetMin(), 1);
    EXPECT_EQ(spin->GetMax(), 400);
    // The control clamps to its range instead of refusing: 401 becomes 400 and 0 becomes 1. These
    // are the same limits that change_passphrase enforces on the factor.
    spin->SetValue(401);
    EXPECT_EQ(spin->GetValue(), 400);
    spin->SetValue(0);
    EXPECT_EQ(spin->GetValue(), 1);
    wxString drawn;
    WhenModal act(dialog, [&] {
        type(dialog, changPasphr::ID_TEXTCTRL1, "old pass");
        // Draws a new salt into the field. With a drawn salt and a correct old passphrase pending,
        // the cancel that follows has something real to discard.
        click(&dialog, changPasphr::ID_BUTTON3);
        drawn = text_box(&dialog, changPasphr::ID_TEXTCTRL5)->GetValue();
        click(&dialog, changPasphr::ID_BUTTON1);
    });
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_NE(drawn, salt_hex);
    EXPECT_EQ(sessiontest::snapshot(dir), before);
    EXPECT_EQ(text_box(&dialog, changPasphr::ID_TEXTCTRL1)->GetValue(), "");
}

TEST_F(Windows, PassphraseChangeDoneByButtonAfterAWrongOldPassphrase) {
    hatch_folder();
    CapturedOutput out;
    changPasphr dialog(nullptr, session_guard);
    wxString drawn;
    WhenModal act(dialog, [&] {
        type(dialog, changPasphr::ID_TEXTCTRL1, "not it");
        type(dialog, changPasphr::ID_TEXTCTRL2, "brand new");
        type(dialog, changPasphr::ID_TEXTCTRL3, "brand new");
        click(&dialog, changPasphr::ID_BUTTON2);
        // Just the old passphrase is typed again. The second attempt can succeed only if the
        // refusal left both "brand new" entries in their fields.
        type(dialog, changPasphr::ID_TEXTCTRL1, "old pass");
        click(&dialog, changPasphr::ID_BUTTON3);
        drawn = text_box(&dialog, changPasphr::ID_TEXTCTRL5)->GetValue();
        dynamic_cast<wxSpinCtrl*>(dialog.FindWindow(changPasphr::ID_SPINCTRL1))->SetValue(2);
        press_enter(&dialog, changPasphr::ID_TEXTCTRL3);
    });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_TRUE(out.has("current Password was incorrect!")) << out.text();
    wxString salt_hex;
    passphrase_salt.to_hex(salt_hex);
    // The salt now in force must be the one the field showed after the draw, not a second one
    // drawn on confirming.
    EXPECT_EQ(salt_hex, drawn);
    EXPECT_EQ(stretchfactor, 2);
    // The key is derived with factor 2, the value set in the spin control, so this fails if the
    // change kept the old factor of 1.
    EXPECT_EQ(longnumber::compare(storage_key, key_of("brand new", 2)), 0);
    EXPECT_TRUE(sessiontest::stores_open_under(folder, storage_key));
    for (long id : {changPasphr::ID_TEXTCTRL1, changPasphr::ID_TEXTCTRL2, changPasphr::ID_TEXTCTRL3})
        EXPECT_EQ(text_box(&dialog, id)->GetValue(), "");
}

// Each window that takes the passphrase, filled in and confirmed by its
// button or by Return, leaves no freed block holding any part of it once it
// has closed. The watch is on before the first character goes in. The
// control row reads the field the toolkit's plain way as well: the watch
// finds that copy.
TEST_F(Windows, NoFreedBlockHoldsTheTypedPassphrase) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    // The text is 56 characters long, so a string holding it needs heap memory. A short one could
    // sit inside the string object and leave no freed block to find.
    const char secret_utf8[] = "Pass-7f3a9e-DISTINCT, typed past any short-string buffer";
    const wxString secret = secret_utf8;
    struct row {
        const char* what;
        // Each run is handed an empty watch and must start it. The watch belongs to the caller so
        // that it outlasts the window created inside the run.
        std::function<void(std::optional<qvtest::FreedText>&)> run;
        bool plain_read;
    };
    // Starts the watch, types the passphrase into the fields as typing puts
    // it in, and confirms: by the button, or by Return in the last field.
    auto confirmed = [&](wxDialog& d, std::vector<long> fields, long button, bool by_return, bool plain_read,
                         std::optional<qvtest::FreedText>& watch) {
        WhenModal act(d, [&] {
            // Started inside the modal action, after the folder and the window are prepared.
            // Blocks freed by that preparation, such as those of install_passphrase(secret), come
            // before the watch.
            watch.emplace(secret);
            // sizeof counts the closing zero byte, so 57 - 1 passes the 56 characters. The field
            // is filled from the char array, without the wxString that type() would need.
            for (long id : fields) qv::put_secret_field(*text_box(&d, id), secret_utf8, sizeof secret_utf8 - 1);
            // GetValue returns a wxString by value. The temporary is destroyed at the end of this
            // statement, and its freed buffer is the copy the control row expects to be found.
            if (plain_read) (void)text_box(&d, fields.front())->GetValue();
            if (by_return)
                apptest::press_return_key(text_box(&d, fields.back()));
            else
                click(&d, button);
        });
        return d.ShowModal();
    };
    // The change, from "old pass" to the secret.
    auto change = [&](bool by_return, std::optional<qvtest::FreedText>& watch) {
        // An earlier row may have left the folder under the secret. Hatching it again makes "old
        // pass" the current passphrase, which the change needs.
        hatch_folder();
        changPasphr d(nullptr, session_guard);
        // Filled in before the watch starts, as "old pass" is no part of the watched text.
        qv::put_secret_field(*text_box(&d, changPasphr::ID_TEXTCTRL1), "old pass", 8);
        EXPECT_EQ(confirmed(d, {changPasphr::ID_TEXTCTRL2, changPasphr::ID_TEXTCTRL3}, changPasphr::ID_BUTTON2,
                            by_return, false, watch),
                  1);
        EXPECT_TRUE(sessiontest::stores_open_under(folder, storage_key));
    };
    auto login = [&](bool by_return, bool plain_read, std::optional<qvtest::FreedText>& watch) {
        install_passphrase(secret);
        armed = 0;
        mylogin d(nullptr);
        EXPECT_EQ(confirmed(d, {mylogin::ID_TEXTCTRL1}, mylogin::ID_BUTTON1, by_return, plain_read, watch), 1);
        EXPECT_EQ(armed, 1);
    };
    auto first_run = [&](bool by_return, std::optional<qvtest::FreedText>& watch) {
        // A folder and key as before any first run, whatever the rows
        // before did.
        dir = qvtest::fresh_dir(by_return ? "first-run-return" : "first-run");
        folder = wxString::FromUTF8(dir.c_str());
        // The fixture's folder and the program's own setting must name the same new directory, or
        // the dialog would work on the files of the row before.
        secrets_directory = folder;
        storage_key.copy_all(sessiontest::startup_key());
        stretchfactor = 1;
        (void)qvtest::said_while([&] { blank_key_stores(folder, sessiontest::startup_key()); });
        qv::hatch_answers no_key_pair = qv::asked_hatch_answers();
        no_key_pair.make_key_pair = [] { return 0; };
        armed = 0;
        hatching d(nullptr, -1, wxDefaultPosition, wxDefaultSize, no_key_pair);
        (void)confirmed(d, {hatching::ID_TEXTCTRL1, hatching::ID_TEXTCTRL2}, hatching::ID_BUTTON1, by_return, false,
                        watch);
        // The result of ShowModal is dropped above, so arming is the proof that the first run went
        // through and the passphrase was really used.
        EXPECT_EQ(armed, 1);
    };
    const std::vector<row> rows = {
        {"passphrase change", [&](std::optional<qvtest::FreedText>& watch) { change(false, watch); }, false},
        {"passphrase change by Return", [&](std::optional<qvtest::FreedText>& watch) { change(true, watch); }, false},
        {"passphrase change cancelled", [&](std::optional<qvtest::FreedText>& watch) {
             // All three fields hold the secret and no change is attempted, so this row covers the
             // clearing done on the way out through cancel.
             changPasphr d(nullptr, session_guard);
             (void)confirmed(d, {changPasphr::ID_TEXTCTRL1, changPasphr::ID_TEXTCTRL2, changPasphr::ID_TEXTCTRL3},
                             changPasphr::ID_BUTTON1, false, false, watch);
         }, false},
        {"login", [&](std::optional<qvtest::FreedText>& watch) { login(false, false, watch); }, false},
        {"login by Return", [&](std::optional<qvtest::FreedText>& watch) { login(true, false, watch); }, false},
        {"login read the plain way", [&](std::optional<qvtest::FreedText>& watch) { login(false, true, watch); }, true},
        {"first run", [&](std::optional<qvtest::FreedText>& watch) { first_run(false, watch); }, false},
        {"first run by Return", [&](std::optional<qvtest::FreedText>& watch) { first_run(true, watch); }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        std::optional<qvtest::FreedText> watch;
        r.run(watch);  // the window is gone when this returns
        // The watch is empty if the modal action was not reached; reading it below would then be
        // undefined.
        ASSERT_TRUE(watch.has_value());
        // Stopped after the window's destructor has run, so blocks freed while its controls are
        // torn down are counted too.
        const int blocks = watch->stop();
        // The control row must find something. Without it, a watch that detects nothing would let
        // the rows that expect 0 pass.
        if (r.plain_read)
            EXPECT_GT(blocks, 0);
        else
            EXPECT_EQ(blocks, 0);
    }
}

}  // namespace
