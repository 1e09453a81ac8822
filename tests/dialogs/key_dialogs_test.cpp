// The private-key dialogs driven by their events on a context of the test's
// own: the two key pickers (also as the signing and verifying dialogs open
// them), the key-pair dialog, the private-key list dialog and the key viewer.
// Their key files are real, in a secrets folder of the test.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>

#include <gtk/gtk.h>

#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/textdlg.h>
#include <wx/uiaction.h>

#include "Del_imp_priv.h"
#include "LoadEllKey.h"
#include "PWShow.h"
#include "dialog_fixture.h"
#include "failing_calls.h"
#include "ellip_ky_sav.h"
#include "elliptic_verify.h"
#include "ellky_load1.h"
#include "freed_text.h"
#include "secret_field.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"
#include "sign_ellip.h"
#include "sign_files.h"
#include "sign_ops_util.h"
#include "verify_signature.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::text_box;
using apptest::WhenModal;
using dlgtest::ActOn;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

class KeyDialogs : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        tray_ = wxString::FromUTF8(qvtest::fresh_dir("tray").c_str()) + "/";
    }

    // Three stored key pairs a, b, c on the default domain.
    std::vector<ell_privkey> three_keys() {
        std::vector<ell_privkey> keys;
        for (const char* id : {"kim-a", "kim-b", "kim-c"}) {
            keys.push_back(new_key(id, "Kim Example"));
            store(keys.back());
        }
        return keys;
    }
};

// ---- the private-key picker ------------------------------------------------------------

TEST_F(KeyDialogs, PrivatePickerListsTheStoreAndLoadsTheChosenKey) {
    const std::vector<ell_privkey> keys = three_keys();
    const ell_privkey before = privkey_;
    ellky_load1 picker(nullptr, context());
    EXPECT_EQ(picker.listed_ids(), wxArrayString(3, std::vector<wxString>{"kim-a", "kim-b", "kim-c"}.data()));
    EXPECT_EQ(list_of(&picker, ellky_load1::ID_LISTBOX1)->GetString(1), "kim-b  Kim_Example");

    click(&picker, ellky_load1::ID_BUTTON2);   // nothing selected
    EXPECT_TRUE(saw("nothing selected!\nDo nothing!"));
    EXPECT_EQ(privkey_.key_id, before.key_id);

    list_of(&picker, ellky_load1::ID_LISTBOX1)->SetSelection(1);
    click(&picker, ellky_load1::ID_BUTTON2);
    EXPECT_EQ(picker.GetReturnCode(), ellky_load1::loaded);
    EXPECT_EQ(privkey_.key_id, "kim-b");
    EXPECT_EQ(privkey_.holder_name, "Kim Example") << "the stored blank comes back";
    EXPECT_EQ(longnumber::compare(privkey_.d, keys[1].d), 0);
    EXPECT_TRUE(saw("new private key accepted."));
}

TEST_F(KeyDialogs, PrivatePickerClosesByItselfWithoutLoading) {
    (void)three_keys();
    picker_ms_ = 150;
    const wxString before = privkey_.key_id;
    ellky_load1 picker(nullptr, context());
    WhenModal guard(picker, [] {}, 5000);
    EXPECT_EQ(picker.ShowModal(), ellky_load1::not_loaded);
    EXPECT_TRUE(saw("Timeout\nWindow closing."));
    EXPECT_EQ(privkey_.key_id, before);
}

// ---- "Select other Key" and "Get Stored Pubkey" ------------------------------------------

TEST_F(KeyDialogs, SigningWithAKeyChosenInThePickerVerifiesWithItsStoredPublicKey) {
    const std::vector<ell_privkey> keys = three_keys();
    privkey_ = keys[0];
    const std::string doc = signtest::document("letter.txt", signtest::sample_text(3000));
    {
        sign_ellip dialog(nullptr, context());
        ActOn<ellky_load1> pick([](ellky_load1& p) {
            list_of(&p, ellky_load1::ID_LISTBOX1)->SetSelection(2);
            click(&p, ellky_load1::ID_BUTTON2);
        });
        click(&dialog, sign_ellip::ID_BUTTON2);
        EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "kim-c");
        EXPECT_EQ(default_privkey_, "kim-c");
        text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
        click(&dialog, sign_ellip::ID_BUTTON3);
        ASSERT_TRUE(saw("Signature was created"));
    }
    qvtest::CapturedOutput quiet;
    elliptic_verify dialog(nullptr, context());
    ActOn<LoadEllKey> pick([](LoadEllKey& p) {
        list_of(&p, LoadEllKey::ID_LISTBOX1)->SetSelection(2);
        click(&p, LoadEllKey::ID_BUTTON2);
    });
    click(&dialog, elliptic_verify::ID_BUTTON2);
    EXPECT_EQ(dialog.key_of_signer().key_id, "kim-c");
    EXPECT_EQ(default_pubkey_, "kim-c");
    EXPECT_EQ(pubkey_.key_id, "kim-c");
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", dialog.key_of_signer()), verdict::verified);
    std::string changed = qvtest::read_file(doc);
    changed[10] ^= 1;
    qvtest::write_file(doc, changed);
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", dialog.key_of_signer()), verdict::rejected);
}

// The first run's key is made on brennick_768_1, another domain than the
// current one: picked, it signs there.
TEST_F(KeyDialogs, KeyOfTheFirstRunsDomainIsPickedAndSigns) {
    ell_domain brennick;
    brennick.set_brennick_768_1();
    ell_privkey first = new_key("first-key", "Tester", brennick);
    store(first, brennick);
    const std::string doc = signtest::document("first.txt", signtest::sample_text(500));
    sign_ellip dialog(nullptr, context());
    ActOn<ellky_load1> pick([](ellky_load1& p) {
        list_of(&p, ellky_load1::ID_LISTBOX1)->SetSelection(0);
        click(&p, ellky_load1::ID_BUTTON2);
    });
    click(&dialog, sign_ellip::ID_BUTTON2);
    EXPECT_EQ(privkey_.domain_name, "brennick_768_1");
    EXPECT_EQ(dialog.domain_for_signing().name, "brennick_768_1");
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("Signature was created")) << qv::captured_output();
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", public_part(first)), verdict::verified);
}

TEST_F(KeyDialogs, PublicPickerLeftWithoutChoiceKeepsTheKey) {
    (void)three_keys();
    const ell_pubkey before = pubkey_;
    ell_pubkey record = before;
    LoadEllKey picker(nullptr, &record, context());
    EXPECT_EQ(picker.listed().size(), 3u);
    // Load with nothing selected, and Load of a key the store no longer
    // gives: each is told, and the picker stays open for another choice.
    click(&picker, LoadEllKey::ID_BUTTON2);
    EXPECT_TRUE(saw("nothing selected!\nDo nothing!"));
    EXPECT_NE(picker.GetReturnCode(), wxID_CANCEL) << "closed after nothing was selected";
    ASSERT_EQ(std::remove((dir + public_store_file + "_cph").c_str()), 0);  // its locked form
    list_of(&picker, LoadEllKey::ID_LISTBOX1)->SetSelection(1);
    click(&picker, LoadEllKey::ID_BUTTON2);
    EXPECT_TRUE(saw("unlocking public key file failed, aborting")) << qv::captured_output();
    EXPECT_NE(picker.GetReturnCode(), wxID_CANCEL) << "closed after a refused key";
    click(&picker, LoadEllKey::ID_BUTTON1);
    EXPECT_EQ(picker.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(record.key_id, before.key_id);
}

// ---- the private-key list ------------------------------------------------------------------

TEST_F(KeyDialogs, ListDeletesTheSelectedKeyByItsId) {
    const std::vector<ell_privkey> keys = three_keys();
    {
        Del_imp_priv list(nullptr, context());
        EXPECT_EQ(list.listed_ids().size(), 3u);
        click(&list, Del_imp_priv::ID_BUTTON1);
        EXPECT_TRUE(saw("Nothing selected!\nDo nothing!"));
        list_of(&list, Del_imp_priv::ID_LISTBOX1)->SetSelection(1);
        click(&list, Del_imp_priv::ID_BUTTON1);
        EXPECT_EQ(list.GetReturnCode(), Del_imp_priv::changed);
    }
    Del_imp_priv again(nullptr, context());
    EXPECT_EQ(again.listed_ids(), wxArrayString(2, std::vector<wxString>{"kim-a", "kim-c"}.data()));
    EXPECT_TRUE(loads(keys[0]));
    EXPECT_TRUE(loads(keys[2]));
    EXPECT_FALSE(loads(keys[1]));
    EXPECT_TRUE(no_leftovers());
}

// The key in use and the default key deleted from the list: the signing
// dialog opened next has no key of that id and makes no signature with it.
TEST_F(KeyDialogs, DeletedCurrentKeySignsNothingAfterwards) {
    const std::vector<ell_privkey> keys = three_keys();
    privkey_ = keys[1];
    default_privkey_ = "kim-b";
    {
        Del_imp_priv list(nullptr, context());
        list_of(&list, Del_imp_priv::ID_LISTBOX1)->SetSelection(1);
        click(&list, Del_imp_priv::ID_BUTTON1);
        ASSERT_EQ(list.GetReturnCode(), Del_imp_priv::changed);
    }
    EXPECT_NE(privkey_.key_id, "kim-b");
    EXPECT_NE(longnumber::compare(privkey_.d, keys[1].d), 0);
    EXPECT_NE(default_privkey_, "kim-b");

    const std::string doc = signtest::document("after-delete.txt", signtest::sample_text(200));
    sign_ellip dialog(nullptr, context());
    EXPECT_NE(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "kim-b");
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    click(&dialog, sign_ellip::ID_BUTTON3);
    if (kstest::exists(doc + ".ecsg")) {
        EXPECT_NE(verify_signature(doc, doc + ".ecsg", public_part(keys[1])), verdict::verified);
    }
}

// A refused guard closes the list as its close box does, and touches nothing.
TEST_F(KeyDialogs, ListUnderARefusedGuardDeletesNothing) {
    (void)three_keys();
    const auto before = contents();
    Del_imp_priv list(nullptr, context());
    armed_ = false;
    list_of(&list, Del_imp_priv::ID_LISTBOX1)->SetSelection(0);
    click(&list, Del_imp_priv::ID_BUTTON1);
    EXPECT_EQ(list.GetReturnCode(), wxID_CANCEL);
    EXPECT_EQ(contents(), before);
}

// A user stuck in a nested window of an action (here the passphrase question,
// answered after the idle limit has passed) must not find the session disarmed
// under the action; the first tick after it disarms and closes.
TEST_F(KeyDialogs, IdleTicksDuringAnActionsNestedWindowDoNotDisarm) {
    struct SlowUi : qv::UserInterface {
        void news(const wxString&) override {}
        int timed_message(const wxString&, int) override { return 1; }
        int ask_yes_no(const wxString&) override { return 0; }
        int ask_input(const wxString&, wxString& answer, qv::InputEcho) override {
            (void)apptest::run_events_until([] { return false; }, 600);
            answer = "wrong";
            return 1;
        }
        std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
            return nullptr;
        }
        wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                             const wxString&) override {
            return path;
        }
        void post_from_worker(const wxString&, bool, int) override {}
        wxString path;
    } ui;
    ui.path = wxString::FromUTF8((qvtest::fresh_dir("imp") + "/none.prv_o5").c_str());
    tick_ms_ = 10;
    qv::install_user_interface(&ui);
    const unsigned char gui = gui_messages;
    gui_messages = 1;
    Del_imp_priv list(nullptr, context());
    int disarms_during = -1;
    WhenModal act(list, [&] {
        click(&list, Del_imp_priv::ID_BUTTON3);
        disarms_during = disarms_;
    });
    EXPECT_EQ(list.ShowModal(), Del_imp_priv::exited);
    gui_messages = gui;
    EXPECT_EQ(disarms_during, 0) << "no tick disarmed the session while the question was open";
    EXPECT_EQ(disarms_, 1) << "the first tick after the action disarmed";
}

// Both imports ask the passphrase in the toolkit's password entry dialog,
// each with its own message.
TEST_F(KeyDialogs, ImportsAskThePassphraseInThePasswordEntryDialog) {
    struct PassUi : qv::UserInterface {
        std::vector<std::pair<wxString, qv::InputEcho>> asked;
        wxString path;
        void news(const wxString&) override {}
        int timed_message(const wxString&, int) override { return 1; }
        int ask_yes_no(const wxString&) override { return 0; }
        int ask_input(const wxString& question, wxString& answer, qv::InputEcho echo) override {
            asked.emplace_back(question, echo);
            answer = "wrong";
            return 1;
        }
        std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
            return nullptr;
        }
        wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                             const wxString&) override {
            return path;
        }
        void post_from_worker(const wxString&, bool, int) override {}
    } ui;
    const std::string dir = qvtest::fresh_dir("imp");
    qvtest::write_file(dir + "/key.prv_o5", "not a key");
    ui.path = wxString::FromUTF8((dir + "/key.prv_o5").c_str());
    const unsigned char gui = gui_messages;
    {
        Del_imp_priv list(nullptr, context());
        ellip_ky_sav dialog(nullptr, context());
        qv::install_user_interface(&ui);
        gui_messages = 1;
        click(&list, Del_imp_priv::ID_BUTTON3);
        click(&dialog, ellip_ky_sav::ID_BUTTON8);
        gui_messages = gui;
        qv::install_user_interface(nullptr);
    }
    ASSERT_EQ(ui.asked.size(), 2u);
    EXPECT_EQ(ui.asked[0].first, "Give passphrase of private key emitting instance!");
    EXPECT_EQ(ui.asked[1].first, "Give private key export passwd!");
    for (const auto& a : ui.asked) EXPECT_EQ(a.second, qv::InputEcho::passphrase_dialog) << a.first;
}

// The password of an import, typed into the toolkit's password entry dialog,
// leaves no freed block holding any part of it once the import is done: into
// the key-pair dialog by OK or by Return, into the store from the list by
// Return. Each file was exported under that password with an id of its own
// (the list refuses an id the store has). The watch is on before the first
// character goes in. The control row reads the dialog's field by GetValue
// as well: the watch finds that copy.
TEST_F(KeyDialogs, ImportsLeaveNoFreedCopyOfThePassword) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    static const char password[] = "Import-4be1d0-DISTINCT password, past any short-string buffer";
    const wxString secret = password;
    // The windows' questions; the file named by the test, the messages kept.
    struct ImportUi : qv::WxUserInterface {
        wxString path;
        std::vector<wxString> told;
        void news(const wxString& text) override { told.push_back(text); }
        int timed_message(const wxString& text, int) override {
            told.push_back(text);
            return 1;
        }
        wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                             const wxString&) override {
            return path;
        }
        bool told_of(const char* text) const {
            for (const wxString& t : told)
                if (t.Contains(text)) return true;
            return false;
        }
    } ui;
    enum class into { dialog, store };
    const struct row {
        const char* what;
        into where;
        bool by_return;
        bool plain_read;
        const char* id;
        const char* told;
    } rows[] = {
        {"into the key-pair dialog by OK", into::dialog, false, false, "imp-ok", "Done, now don't forget"},
        {"into the key-pair dialog by Return", into::dialog, true, false, "imp-return", "Done, now don't forget"},
        {"into the store by Return", into::store, true, false, "imp-store", "Private key securely stored"},
        {"field read by GetValue", into::dialog, false, true, "imp-plain", "Done, now don't forget"},
    };
    const std::string dir = qvtest::fresh_dir("imports");
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        const ell_privkey exported = new_key(r.id, "Kim Example");
        const std::string file = dir + "/" + r.id;
        ASSERT_EQ(::export_secret_key(exported, secret, wxString::FromUTF8(file.c_str())), export_outcome::exported);
        ui.path = wxString::FromUTF8((file + ".ciph").c_str());
        ui.told.clear();
        std::optional<qvtest::FreedText> watch;
        apptest::Watcher watcher;
        watcher.answer = [&](wxDialog* d) {
            if (dynamic_cast<wxPasswordEntryDialog*>(d)) {
                // From its modal run's events.
                wxTheApp->CallAfter([&, d] {
                    wxTextCtrl* box = nullptr;
                    for (wxWindow* w : d->GetChildren())
                        if (auto* t = dynamic_cast<wxTextCtrl*>(w)) box = t;
                    ASSERT_NE(box, nullptr);
                    watch.emplace(secret);
                    qv::put_secret_field(*box, password, sizeof password - 1);
                    if (r.plain_read) (void)box->GetValue();
                    if (r.by_return)
                        apptest::press_return_key(box);
                    else
                        click(d, wxID_OK);
                });
            }
            return int(wxID_NONE);
        };
        const unsigned char gui = gui_messages;
        qv::install_user_interface(&ui);
        gui_messages = 1;
        if (r.where == into::store) {
            Del_imp_priv list(nullptr, context());
            click(&list, Del_imp_priv::ID_BUTTON3);
        } else {
            ellip_ky_sav dialog(nullptr, context());
            click(&dialog, ellip_ky_sav::ID_BUTTON8);
        }
        gui_messages = gui;
        qv::install_user_interface(nullptr);
        ASSERT_TRUE(watch.has_value()) << "the password was asked";
        const int blocks = watch->stop();
        EXPECT_TRUE(ui.told_of(r.told)) << r.told;
        if (r.where == into::dialog) {
            EXPECT_EQ(privkey_.key_id, r.id);
            EXPECT_EQ(longnumber::compare(privkey_.d, exported.d), 0);
        }
        if (r.plain_read)
            EXPECT_GT(blocks, 0);
        else
            EXPECT_EQ(blocks, 0);
    }
}

// ---- the key-pair dialog -------------------------------------------------------------------

TEST_F(KeyDialogs, NewKeyIsStoredWithItsFixedIdAndThenListed) {
    ellip_ky_sav dialog(nullptr, context());
    click(&dialog, ellip_ky_sav::ID_BUTTON5);
    const wxString suffix = dialog.suffix_of_id();
    ASSERT_EQ(suffix.length(), 5u);
    EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->GetValue(), "ID?" + suffix);
    EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->GetValue(), "NAME?");
    EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL3)->GetValue(), "p256r1");

    click(&dialog, ellip_ky_sav::ID_BUTTON2);   // the placeholders are refused
    EXPECT_TRUE(saw("Surely you don't want to save a key with ID"));

    // Empty and over-long fields are refused before any file is touched.
    const auto before = contents();
    for (const wxString& name : {wxString(), wxString(300, 'n')}) {
        text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->ChangeValue("kim");
        text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->ChangeValue(name);
        click(&dialog, ellip_ky_sav::ID_BUTTON2);
        EXPECT_TRUE(saw("cannot be stored"));
        EXPECT_EQ(contents(), before);
    }

    text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->ChangeValue("Kim Example");
    qv::script_yes_no(0);   // "No": the id gets the suffix
    click(&dialog, ellip_ky_sav::ID_BUTTON2);
    EXPECT_TRUE(saw("Private key securely stored\n in internal storage"));
    EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->GetValue(), "kim" + suffix);
    EXPECT_EQ(privkey_.key_id, "kim" + suffix);
    EXPECT_TRUE(loads(privkey_));
    ellky_load1 picker(nullptr, context());
    EXPECT_EQ(picker.listed_ids(), wxArrayString(1, &privkey_.key_id));
}

// A full disk as the pair is stored: the dialog says the pair was not
// stored and why, never that its ID is taken, and no key file changes.
TEST_F(KeyDialogs, AFullDiskAtTheStoreIsToldAsNotStoredAndWhy) {
    ellip_ky_sav dialog(nullptr, context());
    click(&dialog, ellip_ky_sav::ID_BUTTON5);
    text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->ChangeValue("kim" + dialog.suffix_of_id());
    text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->ChangeValue("Kim Example");
    const auto before = contents();
    {
        qvtest::failing_calls fs({{"write", 1, ENOSPC}});
        click(&dialog, ellip_ky_sav::ID_BUTTON2);
        EXPECT_EQ(fs.unfired(), std::vector<std::string>());
    }
    EXPECT_TRUE(saw("The key pair was not stored: the key-name files could not be read to check its ID.\n"
                    "Every key file is as it was.\nCause: the disk is full."))
        << qv::captured_output();
    EXPECT_FALSE(saw("in use")) << qv::captured_output();
    EXPECT_EQ(contents(), before);
}

// The domain selector closed by its close box gives the toolkit's cancel
// code: a cancel, not an index.
TEST_F(KeyDialogs, DomainSelectorClosedIsACancel) {
    ellip_ky_sav dialog(nullptr, context());
    dynamic_cast<wxCheckBox*>(dialog.FindWindow(ellip_ky_sav::ID_CHECKBOX1))->SetValue(true);
    const struct {
        int answer;
        const char* domain;
        bool told;
    } cases[] = {{wxID_CANCEL, "p256r1", true}, {-1, "p256r1", true}, {1, "stretchdom_253", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        qv::stop_capturing_output();
        qv::start_capturing_output();
        domain_choice_ = c.answer;
        click(&dialog, ellip_ky_sav::ID_BUTTON5);
        EXPECT_EQ(saw("no new domain selected\nleave old default."), c.told);
        EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL3)->GetValue(), c.domain);
        EXPECT_EQ(dialog.working_domain().name, c.domain);
    }
}

// The export password is typed twice and refused empty or unequal; the file
// exported imports back as the same key.
TEST_F(KeyDialogs, SecretKeyExportAsksTwiceAndImportsBack) {
    std::vector<ell_privkey> keys = three_keys();
    privkey_ = keys[1];
    const std::string out = qvtest::fresh_dir("export") + "/backup";
    ellip_ky_sav dialog(nullptr, context());
    const struct {
        const char* first;
        const char* second;
        const char* told;
    } refusals[] = {{"one", "two", "The two passwords differ."}, {"", "", "An empty password is refused"}};
    for (const auto& r : refusals) {
        qv::script_input(1, r.first);
        qv::script_input(1, r.second);
        qv::script_path(wxString::FromUTF8(out.c_str()));
        click(&dialog, ellip_ky_sav::ID_BUTTON7);
        EXPECT_TRUE(saw(r.told)) << r.told;
        EXPECT_FALSE(kstest::exists(out + ".ciph"));
    }
    qv::clear_scripted_answers();
    qv::script_input(1, "good words");
    qv::script_input(1, "good words");
    qv::script_path(wxString::FromUTF8(out.c_str()));
    click(&dialog, ellip_ky_sav::ID_BUTTON7);
    ASSERT_TRUE(kstest::exists(out + ".ciph"));
    EXPECT_TRUE(saw("Secret key exported to"));

    // Back in through the key dialog: the same key; its id stays, since a
    // stored public key carries it too.
    privkey_ = keys[0];
    qv::script_path(wxString::FromUTF8((out + ".ciph").c_str()));
    qv::script_input(1, "good words");
    click(&dialog, ellip_ky_sav::ID_BUTTON8);
    EXPECT_TRUE(saw("Done, now don't forget to save locally!"));
    EXPECT_EQ(longnumber::compare(privkey_.d, keys[1].d), 0);
    EXPECT_EQ(privkey_.key_id, "kim-b");
}

// "export public part" writes the stored key's public point, id, holder and
// domain as a ".pell" file where the user chose; a key that is not stored
// is refused, and nothing is written.
TEST_F(KeyDialogs, PublicPartOfAStoredKeyIsExported) {
    std::vector<ell_privkey> keys = three_keys();
    const std::string tray = qvtest::fresh_dir("pell");
    struct row {
        const char* what;
        bool stored;
        const char* told;
    } rows[] = {
        {"a stored key", true, "Public key exported to"},
        {"a key not stored", false, "There is not yet a private key stored locally with this ID!"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        privkey_ = r.stored ? keys[1] : new_key("kim-z", "Zed");
        const std::string out = tray + "/" + privkey_.key_id.utf8_string() + ".pell";
        ellip_ky_sav dialog(nullptr, context());
        qv::clear_scripted_answers();
        qv::script_path(wxString::FromUTF8(out.c_str()));
        click(&dialog, ellip_ky_sav::ID_BUTTON3);
        qv::clear_scripted_answers();
        EXPECT_TRUE(saw(r.told)) << r.told;
        if (!r.stored) {
            EXPECT_FALSE(kstest::exists(out));
            continue;
        }
        ASSERT_TRUE(kstest::exists(out));
        const ell_pubkey pub = ell_pubkey::from_parts(keys[1].A, keys[1].domain_name, keys[1].key_id, keys[1].holder_name);
        EXPECT_EQ(qvtest::read_file(out), pell_text(pub));
    }
}

// A key-name file that cannot be read at the export's first check ends the
// export with the file and the cause: no word of success follows, and no
// file is written. Every look and read of the press fails in turn.
TEST_F(KeyDialogs, AFailedNamesCheckEndsThePublicPartsExport) {
    std::vector<ell_privkey> keys = three_keys();
    privkey_ = keys[1];
    const std::string out = qvtest::fresh_dir("pell") + "/kim-b.pell";
    ellip_ky_sav dialog(nullptr, context());
    std::vector<std::string> calls;
    {
        qv::script_path(wxString::FromUTF8(out.c_str()));
        qvtest::failing_calls none;
        click(&dialog, ellip_ky_sav::ID_BUTTON3);
        calls = none.calls();
        qv::clear_scripted_answers();
    }
    ASSERT_TRUE(saw("Public key exported to")) << qv::captured_output();
    std::remove(out.c_str());
    int names_told = 0;
    for (const std::string& call : calls) {
        const qvtest::call_failure f = qvtest::occurrence_of(call, EIO);
        if (f.name != "stat" && f.name != "fopen" && f.name != "fread" && f.name != "open" && f.name != "read")
            continue;
        SCOPED_TRACE(call);
        qv::stop_capturing_output();
        qv::start_capturing_output();
        qv::script_path(wxString::FromUTF8(out.c_str()));
        {
            qvtest::failing_calls plan({f});
            click(&dialog, ellip_ky_sav::ID_BUTTON3);
            EXPECT_EQ(plan.unfired(), std::vector<std::string>());
        }
        qv::clear_scripted_answers();
        const std::string said = qv::captured_output();
        if (said.find("key name file\naborting!\nCause: an I/O error of the disk.") != std::string::npos) {
            ++names_told;
            EXPECT_FALSE(saw("Public key exported")) << said;
            EXPECT_FALSE(kstest::exists(out)) << said;
        }
        EXPECT_FALSE(saw("There is not yet a private key stored")) << said;
        std::remove(out.c_str());
    }
    EXPECT_GT(names_told, 0);
}

// ---- the viewer ----------------------------------------------------------------------------

// Enter typed into the viewer starts a new line; the viewer stays open and
// the lines come back joined on "Exit and update". The typing is real key
// presses, and each step is taken from the viewer's own modal run. Key
// presses go to whichever window has the focus on the display, so this test
// runs on an X server of its own (the test list starts it so, with
// QV_OWN_DISPLAY set), never beside other tests' windows.
TEST_F(KeyDialogs, EnterInTheViewerStartsANewLine) {
    if (std::getenv("QV_OWN_DISPLAY") == nullptr) GTEST_SKIP() << "typed keys need a display of their own";
    struct Steps : wxTimer {
        std::function<bool()> step;
        void Notify() override {
            if (step()) Stop();
        }
    } steps;
    wxString text = "ab12";
    PWShow viewer(&text, nullptr);
    wxUIActionSimulator typing;
    wxTextCtrl* box = text_box(&viewer, PWShow::ID_TEXTCTRL1);
    int phase = 0, ticks = 0;
    wxString seen;
    steps.step = [&] {
        if (!viewer.IsModal()) return false;
        if (++ticks > 100) {
            viewer.EndModal(-99);
            return true;
        }
        if (phase == 0) {
            // Keys reach the box only once the window is up and the box has
            // the focus.
            box->SetFocus();
            box->SetInsertionPointEnd();
            if (ticks < 6 || !box->HasFocus()) return false;
            typing.Char(WXK_RETURN);
            phase = 1;
        } else if (phase == 1 && box->GetValue().Contains("\n")) {
            typing.Text("cd");
            phase = 2;
        } else if (phase == 2 && box->GetValue().Contains("cd")) {
            seen = box->GetValue();
            click(&viewer, PWShow::ID_BUTTON2);
            return true;
        }
        return false;
    };
    steps.Start(50);
    EXPECT_EQ(viewer.ShowModal(), 1);
    steps.Stop();
    EXPECT_EQ(phase, 2) << "the viewer closed on Enter";
    EXPECT_EQ(seen, "ab12\ncd");
    EXPECT_EQ(text, "ab12cd");
}

// The key-pair dialog's secret-key box and the viewer it opens leave no
// freed block holding any part of the secret key's hex text once they have
// closed: the viewer cancelled or updated, the public component refreshed by
// its button or by Return in the box. The key has 256 digits, long enough
// for any buffer that grows while it is read to give back blocks. The watch
// is on before the first digit goes in. The viewer's multi-line box lays
// each line out in a copy that the toolkit frees unwiped itself: those are
// counted apart. The control rows read a box the toolkit's plain way, or
// the viewer's box through the toolkit's whole-text call: the watch finds
// those copies.
TEST_F(KeyDialogs, NoFreedBlockHoldsTheSecretKeyText) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    // Lower case and no leading zero: the box and the viewer show it as it
    // is (a refresh brings it below the domain's order).
    static const char digits[] =
        "7527e9b55508530ff0a562ae0c9abe099d78650604743bef96b5a4ccacf0b230e37aa4d3883cbfa1c2e8cc7551cadfb410592979"
        "1593f8cb985d8f4ade07b0d4db4dcb5da3b781850d8760cad0aa04b853573bec15b19e8c3a5a8a767f9e0ab3572f61461586bf0f"
        "99a4e41612fac60dab666f700d1c989f92365ca368669f88";
    static_assert(sizeof digits - 1 == 256, "a 256-digit key");
    const wxString secret = digits;
    enum class read { ours, plain, whole_text };
    struct row {
        const char* what;
        long button;        // of the key-pair dialog
        bool by_return;     // Return in the secret-key box instead
        long viewer_button;
        read how;           // the control: a read through the toolkit's text calls
        bool typed_in_viewer = false;  // emptied and typed again, key by key
    } rows[] = {
        {"key viewer, cancelled", ellip_ky_sav::ID_BUTTON9, false, PWShow::ID_BUTTON1, read::ours},
        {"key viewer, updated", ellip_ky_sav::ID_BUTTON9, false, PWShow::ID_BUTTON2, read::ours},
        {"key viewer, typed into and updated", ellip_ky_sav::ID_BUTTON9, false, PWShow::ID_BUTTON2, read::ours,
         true},
        {"key viewer read the plain way", ellip_ky_sav::ID_BUTTON9, false, PWShow::ID_BUTTON1, read::plain},
        {"key viewer read by the whole-text call", ellip_ky_sav::ID_BUTTON9, false, PWShow::ID_BUTTON1,
         read::whole_text},
        {"public component from the typed key", ellip_ky_sav::ID_BUTTON4, false, 0, read::ours},
        {"public component by Return", 0, true, 0, read::ours},
        {"public component, box read the plain way", ellip_ky_sav::ID_BUTTON4, false, 0, read::plain},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        qv::secret_text shown;
        std::optional<qvtest::FreedText> watch;
        bool refreshed = false;
        {
            ellip_ky_sav dialog(nullptr, context());
            wxTextCtrl* box = text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL4);
            ActOn<PWShow> view([&](PWShow& viewer) {
                wxTextCtrl* key_box = text_box(&viewer, PWShow::ID_TEXTCTRL1);
                qv::read_secret_field(*key_box, shown);
                if (r.typed_in_viewer) {
                    qv::empty_secret_field(*key_box);
                    GtkTextBuffer* buffer =
                        gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(key_box->GetHandle()))));
                    for (const char* c = digits; *c; ++c)
                        (void)gtk_text_buffer_insert_interactive_at_cursor(buffer, c, 1, TRUE);
                }
                if (r.how == read::plain) (void)key_box->GetValue();
                if (r.how == read::whole_text) {
                    GtkTextBuffer* buffer =
                        gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(key_box->GetHandle()))));
                    GtkTextIter start, end;
                    gtk_text_buffer_get_bounds(buffer, &start, &end);
                    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
                    // Its own copy wiped: only the blocks it outgrew can show.
                    qv::secure_wipe(text, std::strlen(text));
                    g_free(text);
                }
                click(&viewer, r.viewer_button);
            });
            watch.emplace(secret);
            qv::put_secret_field(*box, digits, sizeof digits - 1);
            if (r.how == read::plain && r.button != ellip_ky_sav::ID_BUTTON9) (void)box->GetValue();
            if (r.by_return) {
                dialog.Show();  // keys reach a shown window only
                apptest::press_return_key(box);
            } else {
                click(&dialog, r.button);
            }
            refreshed = r.button != ellip_ky_sav::ID_BUTTON9 || r.viewer_button == PWShow::ID_BUTTON2;
            if (r.button == ellip_ky_sav::ID_BUTTON9) {
                EXPECT_EQ(shown.str(), secret) << "the viewer showed the text";
            }
            qv::secret_text kept;
            qv::read_secret_field(*box, kept);
            if (refreshed) {
                EXPECT_NE(kept.str(), secret) << "brought below the order";
            } else {
                EXPECT_EQ(kept.str(), secret);
            }
        }
        const int blocks = watch->stop();
        const int ours = blocks - watch->in_text_layout();
        if (r.how != read::ours)
            EXPECT_GT(ours, 0);
        else
            EXPECT_EQ(ours, 0) << "of " << blocks << " in all";
    }
}

// A text that begins with a character of several bytes goes into the
// viewer's box and comes back from "Exit and update" whole.
TEST_F(KeyDialogs, ViewerShowsAndGivesBackTextOfAnyCharacterWidth) {
    for (const char* utf8 : {"ab12cd", "\xc3\xa4pfel", "\xe2\x82\xacuro", "\xf0\x9f\x94\x91key"}) {
        const wxString typed = wxString::FromUTF8(utf8);
        SCOPED_TRACE(utf8);
        wxString text = typed;
        PWShow viewer(&text, nullptr);
        qv::secret_text shown;
        qv::read_secret_field(*text_box(&viewer, PWShow::ID_TEXTCTRL1), shown);
        EXPECT_EQ(shown.str(), typed);
        click(&viewer, PWShow::ID_BUTTON2);
        EXPECT_EQ(viewer.GetReturnCode(), PWShow::updated);
        EXPECT_EQ(text, typed);
    }
}

TEST_F(KeyDialogs, ViewerGivesBackTheJoinedLinesOnlyOnUpdate) {
    wxString text = "ab12";
    {
        PWShow viewer(&text, nullptr);
        text_box(&viewer, PWShow::ID_TEXTCTRL1)->ChangeValue("ab\ncd\nef");
        click(&viewer, PWShow::ID_BUTTON1);
        EXPECT_EQ(viewer.GetReturnCode(), PWShow::unchanged);
        EXPECT_EQ(text, "ab12");
        click(&viewer, PWShow::ID_BUTTON2);
        EXPECT_EQ(viewer.GetReturnCode(), PWShow::updated);
        EXPECT_EQ(text, "abcdef");
    }
    PWShow timed(&text, nullptr, -1, wxDefaultPosition, wxDefaultSize, 100);
    WhenModal guard(timed, [] {}, 5000);
    EXPECT_EQ(timed.ShowModal(), PWShow::unchanged);
    EXPECT_TRUE(saw("Timeout\nnothing changed!"));
    EXPECT_EQ(text, "abcdef");
}

}  // namespace

// ---- the viewer's box after edits in the middle --------------------------------------------

namespace {

std::string buffer_text(GtkTextBuffer* buffer) {
    GtkTextIter start, end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, TRUE);
    std::string out = text;
    g_free(text);
    return out;
}

// The buffer keeps its text in segments; one ends where a tag begins or ends
// and at the end of a line. The offset of the first character that shares a
// segment with the one before it; -1 when each has one of its own.
int first_joined_character(GtkTextBuffer* buffer) {
    GtkTextIter at;
    gtk_text_buffer_get_start_iter(buffer, &at);
    while (gtk_text_iter_forward_char(&at) && !gtk_text_iter_is_end(&at))
        if (!gtk_text_iter_starts_line(&at) && !gtk_text_iter_toggles_tag(&at, nullptr))
            return gtk_text_iter_get_offset(&at);
    return -1;
}

void select_range(GtkTextBuffer* buffer, int from, int to) {
    GtkTextIter a, b;
    gtk_text_buffer_get_iter_at_offset(buffer, &a, from);
    gtk_text_buffer_get_iter_at_offset(buffer, &b, to);
    gtk_text_buffer_select_range(buffer, &a, &b);
}

void type_keys(wxTextCtrl* box, const char* text) {
    for (const char* c = text; *c; ++c)
        apptest::press_key(box, *c == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(static_cast<guint32>(*c)));
}

// A clipboard of the test's own: the display's clipboard is shared with the
// windows of the tests that run beside this one.
GtkClipboard* own_clipboard() {
    return gtk_clipboard_get_for_display(gdk_display_get_default(),
                                         gdk_atom_intern_static_string("QV_KEY_DIALOGS_TEST"));
}

// Pastes the clipboard at the cursor, over the selection, as the view's
// paste does, and waits up to a deadline for `expected` to be the text.
void paste(GtkTextBuffer* buffer, const std::string& expected) {
    gtk_text_buffer_paste_clipboard(buffer, own_clipboard(), nullptr, TRUE);
    const gint64 deadline = g_get_monotonic_time() + 10 * G_USEC_PER_SEC;
    while (buffer_text(buffer) != expected && g_get_monotonic_time() < deadline)
        g_main_context_iteration(nullptr, FALSE);
}

// The viewer's multi-line box frees the segments of its text unwiped as it
// joins or splits them, so each character of a key is kept in a segment of
// its own. That holds after the user's edits in the middle of the key too:
// characters typed or deleted there, a range selected and typed over or
// deleted, text pasted in, from elsewhere or cut or copied out of the box
// itself (a pasted text arrives as one segment, which is split at once).
TEST_F(KeyDialogs, ViewerKeepsEachCharacterInASegmentOfItsOwnAfterEdits) {
    using edit = std::function<void(wxTextCtrl*, GtkTextBuffer*, const std::string& expected)>;
    const auto type = [](const char* keys) -> edit {
        return [keys](wxTextCtrl* box, GtkTextBuffer*, const std::string&) { type_keys(box, keys); };
    };
    const auto key = [](guint keyval) -> edit {
        return [keyval](wxTextCtrl* box, GtkTextBuffer*, const std::string&) { apptest::press_key(box, keyval); };
    };
    const auto paste_text = [](const char* text) -> edit {
        return [text](wxTextCtrl*, GtkTextBuffer* buffer, const std::string& expected) {
            gtk_clipboard_set_text(own_clipboard(), text, -1);
            paste(buffer, expected);
        };
    };
    // The range from `from` to `to` cut or copied, then pasted at `at`.
    const auto moved = [](bool cut, int from, int to, int at) -> edit {
        return [=](wxTextCtrl*, GtkTextBuffer* buffer, const std::string& expected) {
            select_range(buffer, from, to);
            if (cut)
                gtk_text_buffer_cut_clipboard(buffer, own_clipboard(), TRUE);
            else
                gtk_text_buffer_copy_clipboard(buffer, own_clipboard());
            GtkTextIter place;
            gtk_text_buffer_get_iter_at_offset(buffer, &place, at);
            gtk_text_buffer_place_cursor(buffer, &place);
            paste(buffer, expected);
        };
    };
    static const char key_text[] = "0123456789abcdef0123456789abcdef";
    struct row {
        const char* what;
        int from, to;  // the selection; the cursor alone where they are equal
        edit act;
        const char* expected;
    } rows[] = {
        {"one typed", 5, 5, type("x"), "01234x56789abcdef0123456789abcdef"},
        {"three typed", 5, 5, type("xyz"), "01234xyz56789abcdef0123456789abcdef"},
        {"a new line typed", 16, 16, type("\n"), "0123456789abcdef\n0123456789abcdef"},
        {"one deleted", 5, 5, key(GDK_KEY_Delete), "012346789abcdef0123456789abcdef"},
        {"one taken by Backspace", 5, 5, key(GDK_KEY_BackSpace), "012356789abcdef0123456789abcdef"},
        {"the first deleted", 0, 0, key(GDK_KEY_Delete), "123456789abcdef0123456789abcdef"},
        {"the last taken by Backspace", 32, 32, key(GDK_KEY_BackSpace), "0123456789abcdef0123456789abcde"},
        {"a range deleted", 3, 9, key(GDK_KEY_Delete), "0129abcdef0123456789abcdef"},
        {"a range typed over", 3, 9, type("q"), "012q9abcdef0123456789abcdef"},
        {"a range typed over by three", 3, 9, type("qrs"), "012qrs9abcdef0123456789abcdef"},
        {"pasted", 5, 5, paste_text("PQRS"), "01234PQRS56789abcdef0123456789abcdef"},
        {"pasted over a range", 3, 9, paste_text("PQ"), "012PQ9abcdef0123456789abcdef"},
        {"copied from the box and pasted", 0, 0, moved(false, 2, 6, 10), "01234567892345abcdef0123456789abcdef"},
        {"cut from the box and pasted", 0, 0, moved(true, 2, 6, 10), "016789abcd2345ef0123456789abcdef"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        wxString text = key_text;
        PWShow viewer(&text, nullptr);
        viewer.Show();  // keys reach a shown window only
        wxTextCtrl* box = text_box(&viewer, PWShow::ID_TEXTCTRL1);
        GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(gtk_bin_get_child(GTK_BIN(box->GetHandle()))));
        ASSERT_EQ(-1, first_joined_character(buffer)) << "as put in";
        select_range(buffer, r.from, r.to);
        r.act(box, buffer, r.expected);
        ASSERT_EQ(std::string(r.expected), buffer_text(buffer));
        EXPECT_EQ(-1, first_joined_character(buffer)) << "in " << r.expected;
    }
}

}  // namespace
