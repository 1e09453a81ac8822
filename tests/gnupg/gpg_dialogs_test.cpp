// The GnuPG dialogs against the real gpg in a private GNUPGHOME: keys made,
// listed, exported, imported and deleted; files signed and verified,
// enciphered and deciphered with the passphrase typed into the program's
// passphrase request. Messages are printed and collected; file choices take
// scripted answers.
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <filesystem>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ecc_state.h"
#include "gnupg_sign.h"
#include "freed_text.h"
#include "secret_field.h"
#include "gpg_add_pub.h"
#include "gpg_dec_dialog.h"
#include "gpg_dialog_frame.h"
#include "gpg_enc_dialog.h"
#include "gpg_home.h"
#include "gpg_keylist.h"
#include "gpg_manag_priv.h"
#include "gpg_new_keyDialog.h"
#include "gpg_runner.h"
#include "gpg_verify.h"
#include "gui_helpers.h"
#include "messages.h"
#include "program_values.h"
#include "pw_request.h"
#include "test_env.h"

using apptest::click;
using apptest::drop;
using apptest::GuiTest;
using apptest::text_box;
using apptest::WhenModal;

namespace {

// Reads the bytes as UTF-8 whatever the locale is. The text goes through c_str(), so it ends at
// the first NUL, and bytes that are not valid UTF-8 give an empty wxString.
wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    // directory_iterator promises no order, so the sort below is what lets two listings of an
    // unchanged folder compare equal. Subfolders are listed by name but not entered.
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Types the passphrase into every passphrase request that opens, and counts
// the requests.
class PassphraseTyper : public wxTimer {
public:
    // Read afresh for every request, so a test may change it between two clicks and the next
    // request gets the new text.
    std::string passphrase;
    // Counts requests answered, right or wrong passphrase alike. Tests use it both ways: 1 shows
    // that a command asked once, 0 that it stopped before asking.
    int typed = 0;
    // Runs from the event loop of the modal request itself, while the click that set GnuPG going
    // is still waiting further up the stack. That is why a timer does the typing: the test's own
    // code cannot continue until the request closes.
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* request = dynamic_cast<pw_request*>(w);
            // A request that is built but not yet shown, or one already ended, is still in the
            // window list. Pressing its button then would not answer anybody, so it is passed
            // over.
            if (request == nullptr || !request->IsModal()) continue;
            text_box(request, pw_request::ID_TEXTCTRL2)->ChangeValue(W(passphrase));
            click(request, pw_request::ID_BUTTON1);
            ++typed;
        }
    }
};

// Acts once on the first modal dialog of type T that opens.
template <class T>
class OnModal : public wxTimer {
public:
    // Polling starts with construction, every 50 ms, so the object has to exist before the click
    // that opens the dialog: that click does not return until the dialog is closed.
    explicit OnModal(std::function<void(T&)> act) : act_(std::move(act)) { Start(50); }
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<T*>(w);
            if (dialog == nullptr || !dialog->IsModal()) continue;
            // Stopped before acting, because the action may run an event loop of its own in which
            // this timer would fire again and act twice. The return afterwards leaves the window
            // list at once, as the action may have changed it.
            Stop();
            act_(*dialog);
            return;
        }
    }

private:
    std::function<void(T&)> act_;
};

// Gives every test its own GnuPG home, its own folder and empty key choices, and lends its fields
// to the dialogs through context(). What a dialog stores there can be read back from the fixture
// after a click.
class GpgDialogs : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        saved_gui_ = gui_messages;
        // With zero the dialogs' messages go to the captured output, where saw() looks for them,
        // and no message box stops the test. The old value is put back in TearDown.
        gui_messages = 0;
        gpgtest::enter_home();
        // The chosen keys are globals that outlive a test. Cleared here, a choice made by an
        // earlier test cannot point into this test's key lists.
        gpg_sec_index = gpg_pub_index = 0;
        gpg_sec_selected_id.clear();
        gpg_pub_selected_id.clear();
        // From here a passphrase wanted by GnuPG opens a pw_request window, which typer_ answers.
        // TearDown puts an empty source in its place, so later tests do not inherit the window.
        pw_request::install();
        typer_.passphrase = "alice pw";
        typer_.Start(50);
        dir_ = qvtest::fresh_dir("gpgdlg");
        // A test may fail before it has used up its scripted paths. Clearing them before and after
        // each test keeps a leftover from answering the wrong chooser.
        qv::clear_scripted_answers();
        qv::start_capturing_output();
    }
    void TearDown() override {
        qv::stop_capturing_output();
        qv::clear_scripted_answers();
        // Stopped while the fixture is whole, and the passphrase source is taken out before the
        // private home is left.
        typer_.Stop();
        install_passphrase_source(PassphraseSource());
        gpgtest::leave_home();
        gui_messages = saved_gui_;
        GuiTest::TearDown();
    }

    // Builds a new context on each call, but all of them work on the same fixture fields, so two
    // dialogs in one test share folders and choices. The lambdas hold this, and key_tray is a
    // pointer into the fixture: a dialog must not outlive the test.
    qv::dialog_context context() {
        // armed_ and refused_ are read when a dialog asks, not when the context is built, so
        // changing them affects dialogs already open. The two key loaders report failure and the
        // second call does nothing.
        qv::session_calls session{[this] { return armed_; }, [] {},
                                  [](ell_privkey&, const wxString&) { return false; },
                                  [](ell_pubkey&, const wxString&) { return false; },
                                  [this] { return refused_; }};
        qv::dialog_context c{session,
                             {docpath_, last_sign_dir_, privkey_id_, pubkey_id_, def_hash_, cryptpath_,
                              last_crypt_dir_, def_cip_},
                             {privkey_, pubkey_, domain_, secrets_, storage_key_, stretch_domain_},
                             [](wxWindow*, const wxString&) { return std::vector<wxString>(); }};
        c.key_tray = &key_tray_;
        return c;
    }

    // Writes the text under the test's own folder and hands back the full path, ready for a
    // scripted chooser or for the checks on derived names such as the path plus ".sig".
    std::string file(const std::string& name, const std::string& text) {
        const std::string path = dir_ + "/" + name;
        qvtest::write_file(path, text);
        return path;
    }
    // Searches everything captured since capturing last began, so a message once printed stays
    // found. A check that something was not said must therefore stand before the step that says
    // it.
    bool saw(const std::string& t) const { return qv::captured_output().find(t) != std::string::npos; }
    // True for files alone: a folder of that name counts as not existing.
    static bool exists(const std::string& path) { return wxFileName::FileExists(W(path)); }
    // Alice's key: an ed25519/cv25519 pair, quick to make.
    std::string make_alice() { return gpgtest::make_key("Alice <alice@example.org>", "alice pw"); }

    PassphraseTyper typer_;
    std::string dir_;
    // These two starting values let the dialogs run.
    // ARefusedSessionEndsTheDialogBeforeThePickerOpens changes them to end a dialog.
    bool armed_ = true;
    bool refused_ = false;
    // Lent to the dialogs through context(). Tests set some before opening a dialog, such as
    // docpath_ and key_tray_, and read others afterwards, such as last_sign_dir_ and
    // last_crypt_dir_.
    wxString docpath_, last_sign_dir_, privkey_id_, pubkey_id_, cryptpath_, last_crypt_dir_, key_tray_;
    std::int32_t def_hash_ = -1;
    std::int32_t def_cip_ = -1;
    wxString secrets_;
    // The ECC keys of the context are not used by these dialogs.
    ell_privkey privkey_;
    ell_pubkey pubkey_;
    ell_domain domain_;
    ell_domain stretch_domain_;
    longnumber storage_key_;

private:
    unsigned char saved_gui_ = 0;
};

}  // namespace

namespace {

// ---- names ----------------------------------------------------------------

TEST(GpgDialogNames, PlaintextNameDropsOnlyACipherEnding) {
    // Only the last ending goes, so report.pdf.gpg keeps its .pdf, and capitals do not matter, as
    // .PGP shows. A name that is nothing but an ending gives an empty result, since no file name
    // would be left.
    const struct {
        const char* cipher;
        const char* plain;
    } cases[] = {
        {"/d/report.pdf.gpg", "/d/report.pdf"}, {"/d/report.asc", "/d/report"}, {"/d/report.PGP", "/d/report"},
        {"/d/report.bin", ""},  // no known ending: the user names the output
        {"/d/letter", ""},      {".gpg", ""}, {"/d/.gpg", ""}, {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(gpgui::plain_name_of(c.cipher), c.plain) << c.cipher;
    // Each space turns into one underscore and runs are not shortened: the three spaces after
    // ABCD1234 become three underscores, the two between A and B become two.
    EXPECT_EQ(gpgui::export_name_of("ABCD1234   RSA 1024   A  B"), "ABCD1234___RSA_1024___A__B.asc");
}

// ---- key generation and the private-key manager -----------------------------

TEST_F(GpgDialogs, KeyGenerationChecksThePassphrasesThenMakesTheKey) {
    gpg_new_keyDialog maker(nullptr, -1);
    auto* length = static_cast<wxChoice*>(maker.FindWindow(gpg_new_keyDialog::ID_CHOICE2));
    EXPECT_EQ(length->GetStringSelection(), "3072");
    text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL1)->ChangeValue("Gen Test");
    text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL3)->ChangeValue("gen@example.org");
    text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL4)->ChangeValue("gen pw");
    // Differs from the other field by one capital, so the test also shows that the comparison
    // heeds case.
    text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL5)->ChangeValue("gen pW");
    length->SetSelection(0);  // 1024 bits: quick
    int result = -1;
    // Set up before ShowModal, which blocks until the dialog ends; the steps inside run from the
    // dialog's own event loop. The large limit leaves time for making an RSA key.
    WhenModal act(maker, [&] {
        click(&maker, gpg_new_keyDialog::ID_BUTTON1);
        // Differing passphrases: both fields emptied, the dialog stays.
        EXPECT_TRUE(saw("Passphrases don't match!"));
        EXPECT_EQ(text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL4)->GetValue(), "");
        EXPECT_EQ(text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL5)->GetValue(), "");
        EXPECT_TRUE(maker.IsModal());
        text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL4)->ChangeValue("gen pw");
        text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL5)->ChangeValue("gen pw");
        click(&maker, gpg_new_keyDialog::ID_BUTTON1);
    }, 120000);
    result = maker.ShowModal();
    EXPECT_EQ(result, gpg_new_keyDialog::key_made);
    // Refills the gpg_sec_ lists from the private home and returns how many keys there are. It is
    // an ASSERT because the lines below index entry 0.
    ASSERT_EQ(parse_secret_keys(), 1);
    EXPECT_TRUE(gpg_sec_display[0].Contains("RSA 1024")) << gpg_sec_display[0];
    EXPECT_TRUE(gpg_sec_display[0].Contains("Gen Test")) << gpg_sec_display[0];
    // The key is protected by the passphrase typed.
    const wxString fpr = gpg_sec_fpr[0];
    // GnuPG gives out a protected secret key only when the passphrase is right, so any output at
    // all proves that "gen pw" is the one in force.
    wxArrayString out = gpgtest::gpg({"--batch", "--yes", "--armor", "--export-secret-keys", fpr}, "gen pw");
    EXPECT_FALSE(out.empty());
}

// The key maker leaves no freed block holding any part of a typed passphrase
// once it has closed: after passphrases that differ (both fields emptied),
// when it is left with them typed, or once GnuPG has made the key with it.
// The watch is on before the first character goes in. The control
// row reads a field the toolkit's plain way as well: the watch finds that copy.
TEST_F(GpgDialogs, KeyMakerLeavesNoFreedCopyOfThePassphrase) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    // Static arrays are never freed, so the texts themselves cannot be counted as leftovers. They
    // must stay arrays: sizeof typed - 1 below gives the length without the closing NUL.
    static const char typed[] = "Gpg-New-Key-0b5e93-DISTINCT, past any short-string buffer";
    // The same text plus one character, so it differs from typed yet still contains it. A leftover
    // from either field is therefore a leftover of the secret watched for.
    static const char typed_other[] = "Gpg-New-Key-0b5e93-DISTINCT, past any short-string buffer!";
    // Lives until the end of the test, so its own buffer is not among the blocks freed while a
    // watch is on.
    const wxString secret = typed;
    struct row {
        const char* what;
        bool differ;
        bool make;
        bool plain_read;
    } rows[] = {
        {"passphrases differ", true, false, false},
        {"left with both typed", false, false, false},
        {"key made", false, true, false},
        {"left, field read the plain way", false, false, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Declared outside the inner block so that it outlives the dialog: the buffers freed while
        // the dialog is destroyed are watched too. It is optional because it can start only later,
        // from within the modal loop.
        std::optional<qvtest::FreedText> watch;
        {
            gpg_new_keyDialog maker(nullptr, -1);
            text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL1)->ChangeValue("Freed Test");
            text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL3)->ChangeValue("freed@example.org");
            static_cast<wxChoice*>(maker.FindWindow(gpg_new_keyDialog::ID_CHOICE2))->SetSelection(0);  // quick
            WhenModal act(maker, [&] {
                watch.emplace(secret);
                // ChangeValue would need a wxString holding the passphrase, and its buffer, freed
                // after the call, would be counted against the dialog. This call takes the plain
                // characters and their length.
                qv::put_secret_field(*text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL4), typed, sizeof typed - 1);
                const char* again = r.differ ? typed_other : typed;
                qv::put_secret_field(*text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL5), again, std::strlen(again));
                // The temporary wxString returned here is freed at the end of the statement with
                // the passphrase still in it, which is the copy the control row needs.
                if (r.plain_read) (void)text_box(&maker, gpg_new_keyDialog::ID_TEXTCTRL4)->GetValue();
                // The row with differing passphrases clicks both buttons: the first is refused and
                // leaves the dialog open, the second closes it. The row that makes the key clicks
                // only the first, which ends the dialog itself; the other two click only the
                // second.
                if (r.differ || r.make) click(&maker, gpg_new_keyDialog::ID_BUTTON1);
                if (!r.make) click(&maker, gpg_new_keyDialog::ID_BUTTON2);  // Cancel/Exit
            }, 120000);
            EXPECT_EQ(maker.ShowModal(), r.make ? gpg_new_keyDialog::key_made : gpg_new_keyDialog::not_made);
            if (r.differ) {
                EXPECT_TRUE(saw("Passphrases don't match!"));
            }
        }
        ASSERT_TRUE(watch.has_value());
        // Called after the inner block has closed, so the dialog and its controls are gone. The
        // result is the number of freed blocks in which the secret was found.
        const int blocks = watch->stop();
        if (r.plain_read) {
            // Without this row a count of zero in the others could simply mean that the watch sees
            // nothing.
            EXPECT_GT(blocks, 0);
        } else {
            EXPECT_EQ(blocks, 0);
        }
    }
    // The key made is protected by that passphrase.
    ASSERT_EQ(parse_secret_keys(), 1);
    // One of the four rows makes a key, hence the single key asserted above. Exporting it with the
    // watched text shows that the whole passphrase reached GnuPG, not a cut or emptied one.
    const wxArrayString out =
        gpgtest::gpg({"--batch", "--yes", "--armor", "--export-secret-keys", gpg_sec_fpr[0]}, secret.utf8_str().data());
    EXPECT_FALSE(out.empty());
}

// Nothing clicks a button here: ShowModal has to come back by itself when the ring holds no
// private key.
TEST_F(GpgDialogs, PrivateKeyManagerWithoutKeysEndsAtOnce) {
    gpg_manag_priv manager(nullptr, context(), -1);
    EXPECT_NE(manager.ShowModal(), gpg_manag_priv::chosen);
    EXPECT_TRUE(saw("No private Key present!"));
}

TEST_F(GpgDialogs, PrivateKeyManagerChoosesExportsAndDeletes) {
    make_alice();
    const std::string carol = gpgtest::make_key("Carol <carol@example.org>", "");
    key_tray_ = W(dir_);
    gpg_manag_priv manager(nullptr, context(), -1);
    auto* list = static_cast<wxListBox*>(manager.FindWindow(gpg_manag_priv::ID_LISTBOX1));
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);

    // Export with no line, then with a cancelled chooser: nothing is run.
    click(&manager, gpg_manag_priv::ID_BUTTON5);
    EXPECT_TRUE(saw("No key selected!"));
    list->SetSelection(0);
    // An empty scripted path stands for a chooser the user cancelled.
    qv::script_path("");
    click(&manager, gpg_manag_priv::ID_BUTTON5);
    // Still no request and no warning: a cancelled chooser is the user's decision and is not
    // reported as a failed export.
    EXPECT_EQ(typer_.typed, 0);
    EXPECT_FALSE(saw("Warning:no export!"));
    // Export into the chosen file, with Alice's passphrase typed.
    const std::string exported = dir_ + "/alice_secret.asc";
    qv::script_path(W(exported));
    click(&manager, gpg_manag_priv::ID_BUTTON5);
    EXPECT_EQ(typer_.typed, 1);
    ASSERT_TRUE(exists(exported));
    EXPECT_NE(qvtest::read_file(exported).find("BEGIN PGP PRIVATE KEY BLOCK"), std::string::npos);

    // Carol's key (line 1) exported, deleted (the list refilled, its first
    // line selected), imported again (the last line selected) and deleted.
    const std::string carol_file = dir_ + "/carol_secret.asc";
    list->SetSelection(1);
    qv::script_path(W(carol_file));
    click(&manager, gpg_manag_priv::ID_BUTTON5);
    ASSERT_TRUE(exists(carol_file));
    // The list goes from two lines to one, back to two by the import, and to one again. The second
    // round stops after the delete, so Alice's key is the last one left for the refusal checked
    // below.
    for (int round = 0; round < 2; ++round) {
        list->SetSelection(1);
        click(&manager, gpg_manag_priv::ID_BUTTON3);
        ASSERT_EQ(list->GetCount(), 1u);
        EXPECT_EQ(list->GetSelection(), 0);
        // The row count alone would not tell which key went; this makes sure that it was Carol's
        // and that Alice's is still there.
        for (const wxString& f : gpg_sec_fpr) EXPECT_NE(f, W(carol));
        if (round == 1) break;
        qv::script_path(W(carol_file));
        click(&manager, gpg_manag_priv::ID_BUTTON6);
        ASSERT_EQ(list->GetCount(), 2u);
        EXPECT_EQ(list->GetSelection(), 1);
        EXPECT_EQ(gpg_sec_fpr[1], W(carol));
    }
    // The last key is refused.
    click(&manager, gpg_manag_priv::ID_BUTTON3);
    EXPECT_TRUE(saw("will not delete last private key!"));
    EXPECT_EQ(list->GetCount(), 1u);

    // "Select for\nsigning" with no line is told and the manager stays;
    // with a line it stores the line and ends with 1.
    WhenModal act(manager, [&] {
        list->SetSelection(wxNOT_FOUND);
        click(&manager, gpg_manag_priv::ID_BUTTON4);
        EXPECT_TRUE(saw("nothing selected!"));
        EXPECT_TRUE(manager.IsModal()) << "ended with no key chosen";
        list->SetSelection(0);
        click(&manager, gpg_manag_priv::ID_BUTTON4);
    });
    EXPECT_EQ(manager.ShowModal(), gpg_manag_priv::chosen);
    // Both forms of the choice are stored, the line number and the key id, and they must name the
    // same key, since callers may read either.
    EXPECT_EQ(gpg_sec_index, 0);
    EXPECT_EQ(gpg_sec_selected_id, gpg_sec_keyid[0]);
}

// ---- signing and verifying ----------------------------------------------------

TEST_F(GpgDialogs, WithoutSecretKeySigningEndsByItselfWithZero) {
    gnupg_sign dialog(nullptr, context(), -1);
    EXPECT_TRUE(saw("Error, got empty keylist!\ncannot sign, aborting"));
    // No action is given, so this is only a time limit: if the dialog did not end by itself, the
    // guard would end it with another result and the check below would fail instead of the test
    // hanging.
    WhenModal guard(dialog, nullptr, 5000);
    EXPECT_EQ(dialog.ShowModal(), gnupg_sign::gnupg_stopped);
}

TEST_F(GpgDialogs, SignAFileThenVerifyItGoodAndTampered) {
    make_alice();
    const std::string doc = file("report.txt", "the quarterly report\n");
    docpath_ = W(dir_);
    {
        gnupg_sign dialog(nullptr, context(), -1);
        // The constructor has already read the key list and proposes its first key as the signer.
        EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL1)->GetValue(), gpg_sec_keyid[0]);
        // A cancelled chooser changes nothing.
        qv::script_path("");
        click(&dialog, gnupg_sign::ID_BUTTON2);
        EXPECT_TRUE(saw("file to gnupg-sign does not exist!\nDo Nothing."));
        EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL6)->GetValue(), "");
        qv::script_path(W(doc));
        click(&dialog, gnupg_sign::ID_BUTTON2);
        EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL6)->GetValue(), W(doc + ".sig"));
        EXPECT_FALSE(text_box(&dialog, gnupg_sign::ID_TEXTCTRL6)->IsEnabled());
        // Written by the dialog into the fixture's field through the context, not into a copy.
        EXPECT_EQ(last_sign_dir_, W(dir_));
        click(&dialog, gnupg_sign::ID_BUTTON4);
        EXPECT_EQ(typer_.typed, 1);
        EXPECT_TRUE(saw("GnuPG detached signature created."));
        ASSERT_TRUE(exists(doc + ".sig"));
        // The clicks above worked on a dialog that was never shown, as the handlers run directly.
        // Leaving it is different: a result exists only while ShowModal is running.
        WhenModal act(dialog, [&] { click(&dialog, gnupg_sign::ID_BUTTON3); });
        EXPECT_EQ(dialog.ShowModal(), gnupg_sign::exited);
    }
    gpg_verify dialog(nullptr, context(), -1);
    EXPECT_EQ(text_box(&dialog, gpg_verify::ID_TEXTCTRL4)->GetValue(), gpg_pub_keyid[0]);
    // One answer is enough: the document is chosen and the dialog works out the signature's name
    // by adding ".sig".
    qv::script_path(W(doc));
    click(&dialog, gpg_verify::ID_BUTTON5);
    EXPECT_EQ(text_box(&dialog, gpg_verify::ID_TEXTCTRL1)->GetValue(), W(doc + ".sig"));
    wxTextCtrl* verdict = text_box(&dialog, gpg_verify::ID_TEXTCTRL3);
    // Choosing a file resets the verdict, so a result for an earlier document cannot be taken for
    // this one.
    EXPECT_EQ(verdict->GetValue(), "New Job\nValidity of Signature not determined yet.");
    click(&dialog, gpg_verify::ID_BUTTON3);
    EXPECT_TRUE(verdict->GetValue().StartsWith("Signature verified!")) << verdict->GetValue();
    EXPECT_TRUE(verdict->GetValue().Contains("Alice")) << verdict->GetValue();
    EXPECT_EQ(verdict->GetBackgroundColour(), wxColour(120, 255, 120));
    // The document changed: a bad signature, on red.
    qvtest::write_file(doc, "the quarterly report, amended\n");
    click(&dialog, gpg_verify::ID_BUTTON3);
    EXPECT_EQ(verdict->GetValue(), "Bad Signature!");
    EXPECT_EQ(verdict->GetBackgroundColour(), wxColour(255, 120, 120));
    // Another presumed signer typed in: rejected, although the maths is good.
    qvtest::write_file(doc, "the quarterly report\n");
    // With the signed text back in place the signature itself is valid again, so the signer is the
    // only thing that can cause the rejection. Bob's key is real but did not sign this file.
    const std::string bob = gpgtest::make_key("Bob <bob@example.org>", "");
    text_box(&dialog, gpg_verify::ID_TEXTCTRL4)->ChangeValue(W(bob));
    click(&dialog, gpg_verify::ID_BUTTON3);
    EXPECT_TRUE(verdict->GetValue().StartsWith("Signature rejected!")) << verdict->GetValue();
}

TEST_F(GpgDialogs, AnotherKeyIsPickedInThePrivateKeyManager) {
    make_alice();
    gpgtest::make_key("Bob <bob@example.org>", "");
    gnupg_sign dialog(nullptr, context(), -1);
    ASSERT_EQ(gpg_sec_keyid.size(), 2u);
    EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL1)->GetValue(), gpg_sec_keyid[0]);
    OnModal<gpg_manag_priv> pick([](gpg_manag_priv& manager) {
        static_cast<wxListBox*>(manager.FindWindow(gpg_manag_priv::ID_LISTBOX1))->SetSelection(1);
        click(&manager, gpg_manag_priv::ID_BUTTON4);
    });
    click(&dialog, gnupg_sign::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL1)->GetValue(), gpg_sec_keyid[1]);
    EXPECT_EQ(text_box(&dialog, gnupg_sign::ID_TEXTCTRL2)->GetValue(), gpg_sec_display[1]);
    EXPECT_TRUE(gpg_sec_display[1].Contains("Bob")) << gpg_sec_display[1];
}

TEST_F(GpgDialogs, AFailedSignatureSwitchesGnupgOff) {
    make_alice();
    // Set for this test alone, since SetUp puts the right passphrase back for the next one.
    typer_.passphrase = "wrong";
    const std::string doc = file("memo.txt", "memo\n");
    gnupg_sign dialog(nullptr, context(), -1);
    qv::script_path(W(doc));
    click(&dialog, gnupg_sign::ID_BUTTON2);
    // The failed signature ends the dialog by itself, so the click must happen inside ShowModal
    // for the result gnupg_stopped to come out.
    WhenModal act(dialog, [&] { click(&dialog, gnupg_sign::ID_BUTTON4); }, 60000);
    EXPECT_EQ(dialog.ShowModal(), gnupg_sign::gnupg_stopped);
    EXPECT_TRUE(saw("Bad Passphrase"));
    // A global, so the effect reaches past this dialog: other GnuPG commands see the same
    // switched-off value.
    EXPECT_EQ(gpg_prefix, "none");
    EXPECT_FALSE(exists(doc + ".sig"));
}

// ---- the public-key manager -------------------------------------------------

TEST_F(GpgDialogs, PublicKeysAreImportedFromFileAndPasteDeletedAndExported) {
    make_alice();
    // Bob's public key in a file, then Bob gone from the ring.
    const std::string bob = gpgtest::make_key("Bob <bob@example.org>", "");
    const std::string bob_file = dir_ + "/bob.asc";
    (void)gpgtest::gpg({"--armor", "--output", W(bob_file), "--export", W(bob)});
    // Kept in memory now because it is pasted into the manager much later, when the file import
    // has already been tested.
    const std::string text = qvtest::read_file(bob_file);
    (void)gpgtest::gpg({"--batch", "--yes", "--delete-secret-and-public-key", W(bob)});

    key_tray_ = W(dir_);
    const std::string cwd = std::filesystem::current_path().string();
    gpg_add_pub manager(nullptr, context(), -1);
    auto* list = static_cast<wxListBox*>(manager.FindWindow(gpg_add_pub::ID_LISTBOX1));
    ASSERT_EQ(list->GetCount(), 1u);
    // From the file: the refilled list has its last line selected.
    qv::script_path(W(bob_file));
    click(&manager, gpg_add_pub::ID_BUTTON2);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_EQ(list->GetSelection(), 1);
    // Alice has her secret key: refused.
    list->SetSelection(0);
    click(&manager, gpg_add_pub::ID_BUTTON4);
    EXPECT_TRUE(saw("will not delete,\nprivate key associated!"));
    EXPECT_EQ(list->GetCount(), 2u);
    // Bob's key certified with Alice's, her passphrase typed.
    const int bob_line = gpg_pub_fpr[0] == W(bob) ? 0 : 1;
    // A list line and an index into gpg_pub_fpr are the same number, so the line is found by
    // fingerprint and no order of the ring is assumed.
    list->SetSelection(bob_line);
    click(&manager, gpg_add_pub::ID_BUTTON6);
    EXPECT_EQ(typer_.typed, 1);
    EXPECT_TRUE(saw("Public key signed"));
    // Bob's line goes.
    list->SetSelection(bob_line);
    click(&manager, gpg_add_pub::ID_BUTTON4);
    ASSERT_EQ(list->GetCount(), 1u);
    // Nothing is selected after a delete here, unlike in the private-key manager, which selects
    // its first line. A second click on delete therefore has no key to act on.
    EXPECT_EQ(list->GetSelection(), wxNOT_FOUND);
    // Pasted back in, through a file that is never in the working folder.
    text_box(&manager, gpg_add_pub::ID_TEXTCTRL2)->ChangeValue(W(text));
    click(&manager, gpg_add_pub::ID_BUTTON3);
    ASSERT_EQ(list->GetCount(), 2u);
    EXPECT_FALSE(exists(cwd + "/tmp_imp.asc"));
    // Has to stand before the second paste, which prints this very message; afterwards saw() would
    // find it whatever the first paste did.
    EXPECT_FALSE(saw("Import failed!"));
    // The same key again: GnuPG changes nothing, the import is refused.
    click(&manager, gpg_add_pub::ID_BUTTON3);
    EXPECT_TRUE(saw("Import failed!"));
    // Too many lines.
    wxString lines;
    for (int i = 0; i < 2001; ++i) lines << "x\n";
    // The last newline is cut off, leaving 2000 newlines and so 2001 lines, one more than the
    // limit. With it kept there would be a further, empty line.
    text_box(&manager, gpg_add_pub::ID_TEXTCTRL2)->ChangeValue(lines.Left(lines.length() - 1));
    click(&manager, gpg_add_pub::ID_BUTTON3);
    EXPECT_TRUE(saw("more than 2000 lines"));
    // Export the selected key; a cancelled chooser exports nothing.
    list->SetSelection(0);
    qv::script_path("");
    click(&manager, gpg_add_pub::ID_BUTTON5);
    EXPECT_FALSE(saw("Warning:no export!"));
    const std::string exported = dir_ + "/first.asc";
    qv::script_path(W(exported));
    click(&manager, gpg_add_pub::ID_BUTTON5);
    ASSERT_TRUE(exists(exported));
    EXPECT_NE(qvtest::read_file(exported).find("BEGIN PGP PUBLIC KEY BLOCK"), std::string::npos);
    // Importing, certifying, deleting and exporting have selected several lines, yet the stored
    // choice has not moved. The 1 expected at the end can thus come only from the choosing button.
    EXPECT_EQ(gpg_pub_index, 0);
    // Double-click-free choice: "Exit\nUse sel. key" stores the line.
    WhenModal act(manager, [&] {
        list->SetSelection(1);
        click(&manager, gpg_add_pub::ID_BUTTON1);
    });
    EXPECT_EQ(manager.ShowModal(), gpg_add_pub::chosen);
    EXPECT_EQ(gpg_pub_index, 1);
    EXPECT_EQ(gpg_pub_selected_id, gpg_pub_keyid[1]);
}

// ---- enciphering and deciphering ------------------------------------------------

TEST_F(GpgDialogs, EncipherForAKeyThenDecipherWithThePassphrase) {
    make_alice();
    const std::string plain = file("letter.txt", "dear alice\n");
    cryptpath_ = W(dir_);
    {
        gpg_enc_dialog dialog(nullptr, context(), -1);
        EXPECT_EQ(text_box(&dialog, gpg_enc_dialog::ID_TEXTCTRL4)->GetValue(), gpg_pub_keyid[0]);
        qv::script_path(W(plain));
        click(&dialog, gpg_enc_dialog::ID_BUTTON5);
        EXPECT_EQ(text_box(&dialog, gpg_enc_dialog::ID_TEXTCTRL1)->GetValue(), W(plain + ".gpg"));
        EXPECT_EQ(last_crypt_dir_, W(dir_));
        click(&dialog, gpg_enc_dialog::ID_BUTTON3);
        EXPECT_TRUE(saw("encoding successful"));
        ASSERT_TRUE(exists(plain + ".gpg"));
        // The cipher is ASCII-armoured text although its name ends in .gpg.
        EXPECT_NE(qvtest::read_file(plain + ".gpg").find("BEGIN PGP MESSAGE"), std::string::npos);
        // The cipher is there now: refused before GnuPG runs, and the folder
        // stays as it was (the cipher kept, no earlier copy put aside).
        const std::string cipher = qvtest::read_file(plain + ".gpg");
        // The whole folder is compared, not just the cipher, so a copy put aside under any name
        // would show up as an extra entry.
        const std::vector<std::string> before = names_in(dir_);
        click(&dialog, gpg_enc_dialog::ID_BUTTON3);
        EXPECT_TRUE(saw("Cipher already exists"));
        EXPECT_EQ(qvtest::read_file(plain + ".gpg"), cipher);
        EXPECT_EQ(names_in(dir_), before);
        // An unknown recipient: the layer's verdict, not success.
        text_box(&dialog, gpg_enc_dialog::ID_TEXTCTRL1)->ChangeValue(W(plain + ".2.gpg"));
        // The output name was changed first: with the old one the existing cipher would be refused
        // before this recipient was ever tried.
        text_box(&dialog, gpg_enc_dialog::ID_TEXTCTRL4)->ChangeValue("0123456789ABCDEF");
        click(&dialog, gpg_enc_dialog::ID_BUTTON3);
        EXPECT_TRUE(saw("encoding not successful"));
        EXPECT_FALSE(exists(plain + ".2.gpg"));
    }
    const std::string original = qvtest::read_file(plain);
    // Puts a different file where the deciphered text will go, so that the run below meets an
    // occupied name. The original text is kept for the comparison.
    qvtest::write_file(plain, "a file the user keeps\n");
    gpg_dec_dialog dialog(nullptr, context(), -1);
    qv::script_path(W(plain + ".gpg"));
    click(&dialog, gpg_dec_dialog::ID_BUTTON2);
    EXPECT_EQ(text_box(&dialog, gpg_dec_dialog::ID_TEXTCTRL6)->GetValue(), W(plain));
    click(&dialog, gpg_dec_dialog::ID_BUTTON4);
    // The first request of the whole test, so enciphering for Alice's public key asked for no
    // passphrase.
    EXPECT_EQ(typer_.typed, 1);
    EXPECT_TRUE(saw("GnuPG Cipher decoded."));
    EXPECT_EQ(qvtest::read_file(plain), original);
    // The file that stood there is kept, not overwritten.
    int kept = 0;
    // The name under which the old file is kept is not assumed: any other file in the folder with
    // its content counts, and there has to be exactly one.
    for (const auto& entry : std::filesystem::directory_iterator(dir_))
        if (entry.path().string() != plain && qvtest::read_file(entry.path().string()) == "a file the user keeps\n")
            ++kept;
    EXPECT_EQ(kept, 1);
    // A wrong passphrase: the layer's verdict.
    typer_.passphrase = "wrong";
    // The same cipher was deciphered a moment ago. This fails as expected only because the
    // passphrase is asked for again and not remembered from that run.
    click(&dialog, gpg_dec_dialog::ID_BUTTON4);
    EXPECT_TRUE(saw("Could not decode"));
}

TEST_F(GpgDialogs, DecipheringACipherWithoutKnownEndingAsksForTheName) {
    make_alice();
    const std::string plain = file("data.txt", "payload\n");
    (void)gpgtest::gpg({"--batch", "--yes", "--trust-model", "always", "--recipient", "alice@example.org",
                        "--output", W(dir_ + "/data.bin"), "--encrypt", W(plain)});
    gpg_dec_dialog dialog(nullptr, context(), -1);
    qv::script_path(W(dir_ + "/data.bin"));
    click(&dialog, gpg_dec_dialog::ID_BUTTON2);
    // The ending .bin is not a known cipher ending, so no output name is proposed and the field
    // stays empty until the user is asked.
    EXPECT_EQ(text_box(&dialog, gpg_dec_dialog::ID_TEXTCTRL6)->GetValue(), "");
    // The chooser cancelled: nothing runs, nothing is written.
    qv::script_path("");
    click(&dialog, gpg_dec_dialog::ID_BUTTON4);
    EXPECT_EQ(typer_.typed, 0);
    // Neither name that cutting letters off data.bin would give has appeared: no name was made up
    // when the chooser was cancelled.
    EXPECT_FALSE(exists(dir_ + "/data"));
    EXPECT_FALSE(exists(dir_ + "/data.b"));
    // A name chosen: deciphered there.
    qv::script_path(W(dir_ + "/chosen.txt"));
    click(&dialog, gpg_dec_dialog::ID_BUTTON4);
    EXPECT_EQ(typer_.typed, 1);
    EXPECT_EQ(qvtest::read_file(dir_ + "/chosen.txt"), "payload\n");
    // A cancelled cipher chooser: the message, the fields as they were.
    qv::script_path("");
    click(&dialog, gpg_dec_dialog::ID_BUTTON2);
    EXPECT_TRUE(saw("file to decipher does not exist!\nDo Nothing."));
    EXPECT_EQ(text_box(&dialog, gpg_dec_dialog::ID_TEXTCTRL3)->GetValue(), W(dir_ + "/data.bin"));
}

// ---- drops ------------------------------------------------------------------------

TEST_F(GpgDialogs, ADropTakesOneExistingFileOnly) {
    make_alice();
    const std::string a = file("a.txt", "a"), b = file("b.txt", "b");
    gnupg_sign sign(nullptr, context(), -1);
    gpg_dec_dialog decipher(nullptr, context(), -1);
    // Three reasons for refusal: two names at once, a folder, and a file that does not exist. Each
    // has its own message and must leave the field empty.
    const struct {
        std::vector<wxString> names;
        const char* message;
    } refused[] = {
        {{W(a), W(b)}, "Can only enter single filename here.\nDrop rejected!"},
        {{W(dir_)}, "Directoryname!\nCan only enter single filename here.\nDrop rejected!"},
        {{W(dir_ + "/missing")}, "File does not exist\nDrop rejected!"},
    };
    for (const auto& r : refused) {
        // Capturing starts anew for each row, so a row finds only its own message. It matters
        // because the text for two names is also the ending of the text for a folder.
        qv::stop_capturing_output();
        qv::start_capturing_output();
        drop(&sign, gnupg_sign::ID_TEXTCTRL3, r.names);
        EXPECT_TRUE(saw(r.message)) << r.message;
        EXPECT_EQ(text_box(&sign, gnupg_sign::ID_TEXTCTRL3)->GetValue(), "");
    }
    drop(&sign, gnupg_sign::ID_TEXTCTRL3, {W(a)});
    EXPECT_EQ(text_box(&sign, gnupg_sign::ID_TEXTCTRL3)->GetValue(), W(a));
    EXPECT_EQ(text_box(&sign, gnupg_sign::ID_TEXTCTRL6)->GetValue(), W(a + ".sig"));
    EXPECT_EQ(last_sign_dir_, W(dir_));
    // a.txt.gpg does not exist yet, so this drop is refused. Once the file is written the same
    // drop is taken and a.txt is proposed; its content "x" is no cipher, so a drop looks at
    // existence and not at content.
    drop(&decipher, gpg_dec_dialog::ID_TEXTCTRL3, {W(a + ".gpg")});
    EXPECT_EQ(text_box(&decipher, gpg_dec_dialog::ID_TEXTCTRL6)->GetValue(), "");
    qvtest::write_file(a + ".gpg", "x");
    drop(&decipher, gpg_dec_dialog::ID_TEXTCTRL3, {W(a + ".gpg")});
    EXPECT_EQ(text_box(&decipher, gpg_dec_dialog::ID_TEXTCTRL6)->GetValue(), W(a));
    EXPECT_EQ(last_crypt_dir_, W(dir_));
}

// ---- the session guard ------------------------------------------------------------

TEST_F(GpgDialogs, ARefusedSessionEndsTheDialogBeforeThePickerOpens) {
    make_alice();
    for (int refusal = 0; refusal < 2; ++refusal) {
        // The first round has the session unarmed and not refused, the second armed and refused,
        // so each condition alone must be enough to end the dialog.
        armed_ = refusal != 0;
        refused_ = refusal != 0;
        int pickers = 0;
        apptest::Watcher watcher;
        watcher.answer = [&](wxDialog* d) {
            if (dynamic_cast<gpg_add_pub*>(d) != nullptr) ++pickers;
            // wxID_NONE leaves the dialog running: the watcher only counts key pickers and does
            // not close the dialog under test.
            return wxID_NONE;
        };
        {
            gpg_enc_dialog dialog(nullptr, context(), -1);
            WhenModal act(dialog, [&] { click(&dialog, gpg_enc_dialog::ID_BUTTON6); });
            EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        }
        {
            gpg_verify dialog(nullptr, context(), -1);
            WhenModal act(dialog, [&] { click(&dialog, gpg_verify::ID_BUTTON6); });
            EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
        }
        EXPECT_EQ(pickers, 0);
    }
}

// ---- GnuPG absent -------------------------------------------------------------------

// Every message and question, in the order the dialogs raise them.
class RecordingInterface : public qv::UserInterface {
public:
    // The start of each entry tells its kind: "say:" for a message, "ask:" for a question,
    // "choose:" for a file chooser, and "dialog:" for a window noted by the watcher. The test
    // checks both these kinds and their order.
    std::vector<std::string> log;
    void news(const wxString& text) override { log.push_back("say:" + std::string(text.utf8_str())); }
    int timed_message(const wxString& text, int) override {
        news(text);
        return 0;
    }
    int ask_yes_no(const wxString& question) override {
        log.push_back("ask:" + std::string(question.utf8_str()));
        return 0;
    }
    int ask_input(const wxString& question, wxString& answer, qv::InputEcho) override {
        log.push_back("ask:" + std::string(question.utf8_str()));
        answer.clear();
        return 0;
    }
    std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
        // Progress is not logged, as it asks the user nothing; update returns true so that work is
        // never cut short by it.
        struct Silent : qv::Progress {
            bool update(int, const wxString&) override { return true; }
        };
        return std::make_unique<Silent>();
    }
    wxString choose_path(qv::FileChoice, const wxString& message, const wxString&, const wxString&,
                         const wxString&) override {
        // Logged before answering, so a chooser leaves its mark even when the path it returns is
        // then refused or unused.
        log.push_back("choose:" + std::string(message.utf8_str()));
        return W(chosen);
    }
    void post_from_worker(const wxString& text, bool, int) override { news(text); }
    // The path every chooser returns. A row that imports or exports sets it first; other rows keep
    // the value from before.
    std::string chosen;
};

// With no gpg to run (a PATH without it), every command of the GnuPG menu,
// and every command of its dialogs that runs gpg, says so first: before a
// key list's complaint, a chooser, a passphrase request, a confirmation or
// another dialog.
TEST_F(GpgDialogs, WithoutGnupgEveryCommandSaysSoBeforeAskingAnything) {
    make_alice();
    const std::string doc = file("doc.txt", "a document\n");
    const std::string sig = doc + ".sig", cipher = doc + ".gpg";
    // Placeholder contents are enough, for these files only have to exist: each command must stop
    // before GnuPG reads them.
    qvtest::write_file(sig, "not a signature");
    qvtest::write_file(cipher, "not a cipher");
    const std::string key_file = file("key.asc", "not a key");

    RecordingInterface recorder;
    recorder.chosen = dir_ + "/chosen.asc";
    qv::install_user_interface(&recorder);
    // Messages now go to the recorder and not to the captured output the other tests read, so they
    // fall into one order with questions and choosers.
    gui_messages = 1;
    // Takes the place of the request window installed in SetUp. It notes the question and returns
    // false, so no passphrase is given and typer_ has nothing to answer.
    install_passphrase_source([&](const wxString& prompt, qv::secure_string&) {
        recorder.log.push_back("ask:passphrase " + std::string(prompt.utf8_str()));
        return false;
    });
    apptest::Watcher watcher;
    wxDialog* running = nullptr;   // the dialog a row runs modally itself
    // The dialog a row shows itself is left alone. Another dialog means the command went on
    // without gpg: it is logged and cancelled, so the test does not hang on it.
    watcher.answer = [&](wxDialog* d) {
        if (d == running) return static_cast<int>(wxID_NONE);
        recorder.log.push_back(std::string("dialog:") + typeid(*d).name());
        return static_cast<int>(wxID_CANCEL);
    };

    const std::string empty_path = qvtest::fresh_dir("no-gpg");
    // Copied into a string at once, because the setenv calls below may make the pointer from
    // getenv invalid.
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    // Clearing the log here drops whatever a dialog said while it opened with gpg still present,
    // so the first entry left comes from the command itself.
    auto gpg_gone = [&] {
        setenv("PATH", empty_path.c_str(), 1);
        recorder.log.clear();
    };
    // Runs a dialog opened without gpg: it ends by itself (the guard's -99
    // when it does not).
    auto opened = [&](wxDialog& dialog) {
        running = &dialog;
        WhenModal guard(dialog, nullptr, 5000);
        // Every other result is accepted: what matters is that the dialog ended itself and that
        // the log starts with the right message.
        EXPECT_NE(dialog.ShowModal(), -99);
        running = nullptr;
    };
    auto pub_list = [](wxDialog& d) { return static_cast<wxListBox*>(d.FindWindow(gpg_add_pub::ID_LISTBOX1)); };
    auto sec_list = [](wxDialog& d) { return static_cast<wxListBox*>(d.FindWindow(gpg_manag_priv::ID_LISTBOX1)); };

    // The place of gpg_gone() in a row decides what is tested: before the constructor, the opening
    // of a dialog; after it and after the fields are filled, the single command clicked next.
    const struct {
        const char* command;
        std::function<void()> run;
    } rows[] = {
        // The menu's commands, opened with gpg absent.
        {"GPG Sign", [&] { gpg_gone(); gnupg_sign d(nullptr, context(), -1); opened(d); }},
        {"GPG Verify", [&] { gpg_gone(); gpg_verify d(nullptr, context(), -1); opened(d); }},
        {"GPG Encrypt", [&] { gpg_gone(); gpg_enc_dialog d(nullptr, context(), -1); opened(d); }},
        {"GPG Decrypt", [&] { gpg_gone(); gpg_dec_dialog d(nullptr, context(), -1); opened(d); }},
        {"Manage Privkeys", [&] { gpg_gone(); gpg_manag_priv d(nullptr, context(), -1); opened(d); }},
        {"Manage PubKeys", [&] { gpg_gone(); gpg_add_pub d(nullptr, context(), -1); opened(d); }},
        // The dialogs' commands, gpg gone after the dialog opened.
        {"Do Sign", [&] {
             // Opened with gpg present, so a key is filled in, and given complete file names.
             // Nothing but the missing gpg is left to complain about.
             gnupg_sign d(nullptr, context(), -1);
             text_box(&d, gnupg_sign::ID_TEXTCTRL3)->ChangeValue(W(doc));
             text_box(&d, gnupg_sign::ID_TEXTCTRL6)->ChangeValue(W(doc + ".new.sig"));
             gpg_gone();
             click(&d, gnupg_sign::ID_BUTTON4);
         }},
        {"Verify", [&] {
             gpg_verify d(nullptr, context(), -1);
             text_box(&d, gpg_verify::ID_TEXTCTRL2)->ChangeValue(W(doc));
             text_box(&d, gpg_verify::ID_TEXTCTRL1)->ChangeValue(W(sig));
             gpg_gone();
             click(&d, gpg_verify::ID_BUTTON3);
         }},
        {"Encipher", [&] {
             gpg_enc_dialog d(nullptr, context(), -1);
             text_box(&d, gpg_enc_dialog::ID_TEXTCTRL2)->ChangeValue(W(doc));
             text_box(&d, gpg_enc_dialog::ID_TEXTCTRL1)->ChangeValue(W(doc + ".new.gpg"));
             gpg_gone();
             click(&d, gpg_enc_dialog::ID_BUTTON3);
         }},
        {"Decipher", [&] {
             gpg_dec_dialog d(nullptr, context(), -1);
             // The output name is left empty on purpose: as the test for unknown endings shows,
             // this button then asks for one, so a chooser opened too early would be seen in the
             // log.
             text_box(&d, gpg_dec_dialog::ID_TEXTCTRL3)->ChangeValue(W(cipher));
             gpg_gone();
             click(&d, gpg_dec_dialog::ID_BUTTON4);
         }},
        {"private key export", [&] {
             gpg_manag_priv d(nullptr, context(), -1);
             sec_list(d)->SetSelection(0);
             gpg_gone();
             click(&d, gpg_manag_priv::ID_BUTTON5);
         }},
        {"private key delete", [&] {
             gpg_manag_priv d(nullptr, context(), -1);
             sec_list(d)->SetSelection(0);
             gpg_gone();
             click(&d, gpg_manag_priv::ID_BUTTON3);
         }},
        {"private key import", [&] {
             gpg_manag_priv d(nullptr, context(), -1);
             // An existing file, so that an import has no missing file to report in place of the
             // missing gpg.
             recorder.chosen = key_file;
             gpg_gone();
             click(&d, gpg_manag_priv::ID_BUTTON6);
         }},
        {"key generation from the manager", [&] {
             gpg_manag_priv d(nullptr, context(), -1);
             gpg_gone();
             // This button would open the key maker; if it did, the watcher would log it as a
             // "dialog:" entry and the row would fail.
             click(&d, gpg_manag_priv::ID_BUTTON2);
         }},
        {"key generation", [&] {
             gpg_new_keyDialog d(nullptr, -1);
             text_box(&d, gpg_new_keyDialog::ID_TEXTCTRL1)->ChangeValue("No Gpg");
             text_box(&d, gpg_new_keyDialog::ID_TEXTCTRL3)->ChangeValue("none@example.org");
             gpg_gone();
             click(&d, gpg_new_keyDialog::ID_BUTTON1);
         }},
        {"public key certification", [&] {
             gpg_add_pub d(nullptr, context(), -1);
             pub_list(d)->SetSelection(0);
             gpg_gone();
             click(&d, gpg_add_pub::ID_BUTTON6);
         }},
        {"public key delete", [&] {
             gpg_add_pub d(nullptr, context(), -1);
             pub_list(d)->SetSelection(0);
             gpg_gone();
             click(&d, gpg_add_pub::ID_BUTTON4);
         }},
        {"public key import", [&] {
             gpg_add_pub d(nullptr, context(), -1);
             recorder.chosen = key_file;
             gpg_gone();
             click(&d, gpg_add_pub::ID_BUTTON2);
         }},
        {"public key paste", [&] {
             gpg_add_pub d(nullptr, context(), -1);
             text_box(&d, gpg_add_pub::ID_TEXTCTRL2)->ChangeValue("not a key");
             gpg_gone();
             click(&d, gpg_add_pub::ID_BUTTON3);
         }},
        {"public key export", [&] {
             gpg_add_pub d(nullptr, context(), -1);
             pub_list(d)->SetSelection(0);
             // Set to a name checked after the loop: an export that got as far as writing would
             // leave this file behind.
             recorder.chosen = dir_ + "/exported.asc";
             gpg_gone();
             click(&d, gpg_add_pub::ID_BUTTON5);
         }},
    };
    for (const auto& r : rows) {
        // A row may leave GnuPG switched off or a found path remembered. Both are reset so that
        // the next row searches PATH again and does not fail, or pass, because of the one before.
        gpg_prefix = "gpg ";
        gpg_chosen_path.clear();
        r.run();
        // Put back before any check, since a failing ASSERT leaves the test at once. The next row
        // also needs gpg to open its dialog.
        setenv("PATH", saved_path.c_str(), 1);
        std::string seen;
        for (const std::string& entry : recorder.log) seen += "\n  " + entry;
        // front() on an empty log would be undefined, so this has to stop the test and not merely
        // note a failure.
        ASSERT_FALSE(recorder.log.empty()) << r.command;
        EXPECT_EQ(recorder.log.front(), "say:Could not run GnuPG!") << r.command << seen;
        // rfind with position 0 matches only at the start, so an "ask:", "choose:" or "dialog:"
        // entry anywhere in the log fails the row, not just one in first place.
        for (const std::string& entry : recorder.log)
            EXPECT_EQ(entry.rfind("say:", 0), 0u) << r.command << ": asked " << entry;
    }
    EXPECT_FALSE(exists(dir_ + "/exported.asc"));
    EXPECT_FALSE(exists(doc + ".new.sig"));
    EXPECT_FALSE(exists(doc + ".new.gpg"));
    // The recorder is a local object; it has to be taken out before the function ends, or the
    // program would keep a pointer to a destroyed interface.
    qv::install_user_interface(nullptr);
    gui_messages = 0;
}

}  // namespace
