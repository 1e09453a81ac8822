// The signing and verifying dialogs driven by their events: files chosen,
// signatures written beside them and verified, the placeholder key refused,
// the idle timeout, and the verifying dialog closed while its worker runs.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dnd.h>

#include "app_settings.h"
#include "ecc_state.h"
#include "elliptic_verify.h"
#include "gui_helpers.h"
#include "container_test_util.h"
#include "key_files.h"
#include "key_stores.h"
#include "random_pool_instance.h"
#include "stored_keys.h"
#include "messages.h"
#include "program_values.h"
#include "sign_ellip.h"
#include "sign_files.h"
#include "sign_ops_util.h"
#include "verify_signature.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::GuiTest;
using apptest::text_box;
using apptest::WhenModal;
using namespace signtest;

namespace {

// Messages are printed and collected, questions and file choices take
// scripted answers, and the session calls are stand-ins that count.
class SignDialogsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        saved_gui_ = gui_messages;
        gui_messages = 0;
        saved_priv_ = current_privkey;
        saved_pub_ = current_pubkey;
        saved_domain_ = current_domain;
        saved_settings_ = {last_sign_dir, docpath, privkey, pubkey};
        saved_hash_ = def_hash;
        saved_guard_ = signing_session::guard;
        saved_disarm_ = signing_session::disarm;
        saved_load_ = signing_session::load_privkey;
        saved_many_ = signing_session::choose_many;
        saved_vguard_ = verifying_session::guard;
        saved_vload_ = verifying_session::load_pubkey;
        signing_session::guard = [this] { return armed_; };
        signing_session::disarm = [this] { ++disarms_; };
        signing_session::load_privkey = [](const wxString&) { return false; };
        signing_session::choose_many = [this](wxWindow*, const wxString&) { return many_; };
        verifying_session::guard = [this] { return armed_; };
        verifying_session::load_pubkey = [](ell_pubkey&, const wxString&) { return false; };
        current_privkey = alice_.priv;
        current_pubkey = alice_.pub;
        last_sign_dir = "";
        qv::clear_scripted_answers();
        qv::start_capturing_output();
    }
    void TearDown() override {
        qv::stop_capturing_output();
        qv::clear_scripted_answers();
        qv::install_user_interface(nullptr);
        sign_ellip::set_tick_period_for_tests(6000);
        signing_session::guard = saved_guard_;
        signing_session::disarm = saved_disarm_;
        signing_session::load_privkey = saved_load_;
        signing_session::choose_many = saved_many_;
        verifying_session::guard = saved_vguard_;
        verifying_session::load_pubkey = saved_vload_;
        current_privkey = saved_priv_;
        current_pubkey = saved_pub_;
        current_domain = saved_domain_;
        last_sign_dir = saved_settings_[0];
        docpath = saved_settings_[1];
        privkey = saved_settings_[2];
        pubkey = saved_settings_[3];
        def_hash = saved_hash_;
        gui_messages = saved_gui_;
        GuiTest::TearDown();
    }

    bool saw(const std::string& t) const { return qv::captured_output().find(t) != std::string::npos; }

    Signer alice_;
    bool armed_ = true;
    int disarms_ = 0;
    std::vector<wxString> many_;

private:
    unsigned char saved_gui_ = 0;
    ell_privkey saved_priv_;
    ell_pubkey saved_pub_;
    ell_domain saved_domain_;
    std::array<wxString, 4> saved_settings_;
    std::int32_t saved_hash_ = 0;
    std::function<bool()> saved_guard_, saved_vguard_;
    std::function<void()> saved_disarm_;
    std::function<bool(const wxString&)> saved_load_;
    std::function<std::vector<wxString>(wxWindow*, const wxString&)> saved_many_;
    std::function<bool(ell_pubkey&, const wxString&)> saved_vload_;
};

wxChoice* hash_choice(wxWindow* dialog) { return static_cast<wxChoice*>(dialog->FindWindow(sign_ellip::ID_CHOICE1)); }

void drop(wxWindow* dialog, long field_id, const std::vector<wxString>& names) {
    wxWindow* field = dialog->FindWindow(field_id);
    // The event owns the array it is given.
    auto* files = new wxString[names.size()];
    std::copy(names.begin(), names.end(), files);
    wxDropFilesEvent event(wxEVT_DROP_FILES, static_cast<int>(names.size()), files);
    event.SetEventObject(field);
    field->GetEventHandler()->ProcessEvent(event);
}

// ---- signing dialog -------------------------------------------------------------

TEST_F(SignDialogsTest, ChosenFileIsSignedAndTheSignatureVerifies) {
    const std::string doc = document("report.txt", sample_text(5000));
    qv::script_path(wxString::FromUTF8(doc.c_str()));
    sign_ellip dialog(nullptr);
    EXPECT_TRUE(dialog.precalc_running()) << "the worker starts with the dialog";
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "alice");
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL5)->GetValue(), "Alice_Example");
    click(&dialog, sign_ellip::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc.c_str()));
    EXPECT_EQ(last_sign_dir, wxString::FromUTF8(doc.substr(0, doc.rfind('/')).c_str()));

    hash_choice(&dialog)->SetSelection(0);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("Signature was created (*.ecsg) \n in directory of signed document."));
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified);
    EXPECT_NE(qvtest::read_file(doc + ".ecsg").find("Hash: sha2"), std::string::npos);
    EXPECT_EQ(privkey, "alice");
    EXPECT_EQ(dialog.idle_ticks(), 10);
    EXPECT_TRUE(dialog.precalc_running()) << "a new worker prepares the next signature";

    // A second press asks before replacing; "No" keeps the first signature.
    const std::string first = qvtest::read_file(doc + ".ecsg");
    qv::script_yes_no(0);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
}

TEST_F(SignDialogsTest, DeterministicSignatureAsksForTheWordAndRepeatsItself) {
    const std::string doc = document("det.txt", sample_text(700));
    sign_ellip dialog(nullptr);
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    static_cast<wxCheckBox*>(dialog.FindWindow(sign_ellip::ID_CHECKBOX1))->SetValue(true);
    qv::script_input(1, "pepper");
    click(&dialog, sign_ellip::ID_BUTTON3);
    ASSERT_TRUE(saw("Give short determinate word"));
    const std::string first = qvtest::read_file(doc + ".ecsg");
    qv::script_input(1, "pepper");
    qv::script_yes_no(1);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified);
}

TEST_F(SignDialogsTest, PlaceholderKeyIsRefusedAndNothingIsWritten) {
    const std::string doc = document("nokey.txt", sample_text(100));
    current_privkey = ell_privkey();   // the start-up placeholder
    privkey = "bob";
    sign_ellip dialog(nullptr);
    EXPECT_TRUE(saw("Could not load default private key!"));
    EXPECT_EQ(privkey, "empty");
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("No private key is loaded!"));
    many_ = {wxString::FromUTF8(doc.c_str())};
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8((doc + ".ecsg").c_str())));
    EXPECT_FALSE(saw("Signature was created"));
}

TEST_F(SignDialogsTest, RefusalsOfTheSigningButton) {
    sign_ellip dialog(nullptr);
    struct refusal {
        std::string field;
        const char* seen;
    } cases[] = {
        {"/nonexistent/file.txt", "File to sign does not exist\naborting"},
        {"", "File to sign does not exist\naborting"},
    };
    for (const auto& c : cases) {
        text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(c.field.c_str()));
        click(&dialog, sign_ellip::ID_BUTTON3);
        EXPECT_TRUE(saw(c.seen)) << c.field;
    }
    // A key whose domain the program does not know signs nothing.
    const std::string doc = document("lost.txt", sample_text(100));
    current_privkey.domain_name = "nowhere";
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("SIGNING REFUSED!"));
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8((doc + ".ecsg").c_str())));
}

TEST_F(SignDialogsTest, MultipleSignaturesSignEveryFileThatIsThere) {
    const std::string dir = qvtest::fresh_dir("many");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        qvtest::write_file(dir + "/" + name, sample_text(400, name[0]));
        many_.push_back(wxString::FromUTF8((dir + "/" + name).c_str()));
    }
    many_.insert(many_.begin() + 1, wxString::FromUTF8((dir + "/gone.txt").c_str()));
    sign_ellip dialog(nullptr);
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_TRUE(saw("File to sign does not exist\nskipping."));
    EXPECT_TRUE(saw("signed 3 files out of 4 requests\n 1 signjobs failed."));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const std::string doc = dir + "/" + name;
        EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified) << name;
    }
    EXPECT_EQ(last_sign_dir, wxString::FromUTF8(dir.c_str()));
    EXPECT_TRUE(dialog.precalc_running()) << "the worker is kept across the run";

    many_.clear();
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_TRUE(saw("No file selected, do nothing!"));
}

TEST_F(SignDialogsTest, HashPresetFollowsTheDefaultHash) {
    const struct {
        std::int32_t def;
        int position;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 7}, {4, 5}, {5, 6}, {-1, 1}, {6, 1}};
    for (const auto& c : cases) {
        def_hash = c.def;
        sign_ellip dialog(nullptr);
        EXPECT_EQ(hash_choice(&dialog)->GetSelection(), c.position) << c.def;
    }
    EXPECT_EQ(sign_ellip::hash_name_at(7), "Zozud_b");
    EXPECT_EQ(sign_ellip::hash_name_at(-1), "");
}

TEST_F(SignDialogsTest, DropsOfSeveralFilesFoldersAndMissingFilesAreRejected) {
    const std::string doc = document("dropped.txt", "x");
    sign_ellip dialog(nullptr);
    const wxString name = wxString::FromUTF8(doc.c_str());
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name, name});
    EXPECT_TRUE(saw("Can only enter single filename here.\nDrop rejected!"));
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {wxString::FromUTF8(qvtest::fresh_dir("folder").c_str())});
    EXPECT_TRUE(saw("This is a directory name!!"));
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name + "_missing"});
    EXPECT_TRUE(saw("File does not exist\nDrop rejected!"));
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), "");
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name});
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), name);
}

TEST_F(SignDialogsTest, IdleTimeoutDisarmsAndEndsWithZero) {
    sign_ellip::set_tick_period_for_tests(5);
    sign_ellip dialog(nullptr);
    ASSERT_TRUE(dialog.precalc_running());
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(disarms_, 1);
    EXPECT_TRUE(saw("Timeout"));
    EXPECT_FALSE(dialog.precalc_running());
}

TEST_F(SignDialogsTest, RefusedGuardEndsTheDialogAtOnce) {
    armed_ = false;
    sign_ellip dialog(nullptr);
    EXPECT_FALSE(dialog.precalc_running());
    EXPECT_EQ(dialog.ShowModal(), 0);
}

TEST_F(SignDialogsTest, CancelExitEndsWithOne) {
    sign_ellip dialog(nullptr);
    WhenModal exit(dialog, [&] { click(&dialog, sign_ellip::ID_BUTTON4); });
    EXPECT_EQ(dialog.ShowModal(), 1);
    EXPECT_FALSE(dialog.precalc_running());
}

// ---- verifying dialog -----------------------------------------------------------

class VerifyDialogTest : public SignDialogsTest {
protected:
    // A document signed by alice, with its signature beside it.
    std::string signed_document(const std::string& name, std::size_t size = 3000) {
        const std::string doc = document(name, sample_text(size));
        ell_domain domain;
        sign_choice choice;
        choice.hash_name = "sha4";
        EXPECT_EQ(sign_document(alice_.priv, domain, doc, choice, nullptr, {}), sign_outcome::signed_file);
        return doc;
    }
    wxString result(elliptic_verify& dialog) { return text_box(&dialog, elliptic_verify::ID_TEXTCTRL8)->GetValue(); }
};

TEST_F(VerifyDialogTest, ChosenDocumentVerifiesAndAnAlteredOneIsRejected) {
    const std::string doc = signed_document("contract.txt");
    elliptic_verify dialog(nullptr);
    EXPECT_EQ(result(dialog), "Not evaluated yet");
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->GetValue(), "alice");
    qv::script_path(wxString::FromUTF8(doc.c_str()));
    click(&dialog, elliptic_verify::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->GetValue(), wxString::FromUTF8((doc + ".ecsg").c_str()));
    EXPECT_EQ(last_sign_dir, wxString::FromUTF8(doc.substr(0, doc.rfind('/')).c_str()));

    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_EQ(result(dialog), "Signature Verified");
    EXPECT_TRUE(saw("Make sure you trust the"));
    EXPECT_TRUE(saw("Verified!\nHolder of public Key signed this file"));

    qvtest::write_file(doc, sample_text(3000) + "!");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_EQ(result(dialog), "Signature rejected");
    EXPECT_TRUE(saw("Rejected!\nSignature does not correspond\n to File and/or public Key."));
}

TEST_F(VerifyDialogTest, EarlyEndsLeaveTheResultAndSayWhy) {
    const std::string doc = signed_document("early.txt");
    elliptic_verify dialog(nullptr);
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".nothing").c_str()));
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("ECCS-Signature-File does not exist"));
    EXPECT_EQ(result(dialog), "Not evaluated yet");

    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".ecsg").c_str()));
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL4)->ChangeValue("P256R1");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("Domain name conflict!\nSignature claimed domain: p256r1"));

    // A point that is not on the curve is rejected without hashing.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL4)->ChangeValue(alice_.pub.domain_name);
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL5)->ChangeValue("1234");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("Public key is incompatible with own domain"));
    EXPECT_EQ(result(dialog), "Signature rejected");
}

TEST_F(VerifyDialogTest, SignatureFileChosenAsDocumentAsksFirst) {
    const std::string doc = signed_document("memo.txt");
    elliptic_verify dialog(nullptr);
    qv::script_path(wxString::FromUTF8((doc + ".ecsg").c_str()));
    qv::script_yes_no(0);   // "No": take the document itself
    click(&dialog, elliptic_verify::ID_BUTTON1);
    EXPECT_TRUE(saw("Do you really want to verify a signature of"));
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc.c_str()));

    // Enter in the file field names the signature after the typed text.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue("typed");
    apptest::press_enter(&dialog, elliptic_verify::ID_TEXTCTRL1);
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->GetValue(), "typed.ecsg");
    EXPECT_TRUE(saw("signature file name updated!"));
}

TEST_F(VerifyDialogTest, ClosingWhileTheWorkerRunsIsSafe) {
    const std::string doc = signed_document("closing.txt", 200000);
    qv::install_window_messages();
    apptest::Watcher watcher;
    watcher.close_throwers = true;
    elliptic_verify dialog(nullptr);
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".ecsg").c_str()));
    // A refused guard asks the dialog to close as the press begins; the
    // verification still runs on its worker behind the trust notice, and the
    // dialog ends once the handler has joined it.
    WhenModal act(dialog, [&] {
        armed_ = false;
        click(&dialog, elliptic_verify::ID_BUTTON6);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(result(dialog), "Signature Verified");
    ASSERT_GE(watcher.seen.size(), 3u);
    EXPECT_TRUE(watcher.seen[1].text.StartsWith("Make sure you trust the"));
}

TEST_F(VerifyDialogTest, DomainFileAndKeyFileRefusals) {
    elliptic_verify dialog(nullptr);
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL8)->ChangeValue("Signature rejected");
    // A cancelled chooser changes nothing.
    click(&dialog, elliptic_verify::ID_BUTTON7);
    EXPECT_EQ(result(dialog), "Signature rejected");
    qv::script_path("/nonexistent/domain.elps");
    click(&dialog, elliptic_verify::ID_BUTTON7);
    EXPECT_TRUE(saw("Error, File does not exist!\n do nothing"));

    // A key file that cannot be read leaves the key as it was.
    const ell_pubkey before = dialog.key_of_signer();
    qv::script_path("/nonexistent/key.pell");
    click(&dialog, elliptic_verify::ID_BUTTON4);
    EXPECT_TRUE(saw("Rejecting key!\naborting load."));
    EXPECT_EQ(dialog.key_of_signer().key_id, before.key_id);

    // Storing a key of an unknown domain is refused.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL4)->ChangeValue("nowhere");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("CAN NOT Validate Key, will not import !"));
}

}  // namespace

namespace {

// Storing the shown key into the program's public key files, in a private
// secrets folder with locked blank stores under a test key.
class StoreKeyTest : public VerifyDialogTest {
protected:
    void SetUp() override {
        VerifyDialogTest::SetUp();
        ctest::install_random();
        saved_secrets_ = secrets_directory;
        saved_lock_ = lock_key_files;
        saved_key_.copy_all(storage_key);
        secrets_directory = wxString::FromUTF8(qvtest::fresh_dir("secrets").c_str());
        lock_key_files = 1;
        ASSERT_TRUE(storage_key.from_hex("0123456789abcdef0123456789abcdef"));
        ASSERT_TRUE(blank_key_stores(secrets_directory, storage_key));
        ASSERT_GE(known_domains.add(&current_domain, 0), 0);
        added_domain_ = true;
    }
    void TearDown() override {
        if (added_domain_) known_domains.clear();
        storage_key.copy_all(saved_key_);
        lock_key_files = saved_lock_;
        secrets_directory = saved_secrets_;
        VerifyDialogTest::TearDown();
    }
    void type_key(elliptic_verify& dialog, const wxString& id) {
        text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->ChangeValue(id);
        text_box(&dialog, elliptic_verify::ID_TEXTCTRL3)->ChangeValue("Bob Builder");
    }
    std::string store_path() const { return (secrets_directory + public_store_file).ToStdString(); }

private:
    wxString saved_secrets_;
    unsigned char saved_lock_ = 0;
    longnumber saved_key_;
    bool added_domain_ = false;
};

TEST_F(StoreKeyTest, StoredKeyLoadsBackAndItsIdIsThenTaken) {
    elliptic_verify dialog(nullptr);
    type_key(dialog, "bob key");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    ell_pubkey back;
    ASSERT_TRUE(read_stored_pubkey_in(secrets_directory, storage_key, back, "bob_key"));
    EXPECT_EQ(back.holder_name, "Bob_Builder");
    EXPECT_EQ(signtest::hex_of(back.A.x), signtest::hex_of(alice_.pub.A.x));
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->GetValue(), "bob key") << "the field keeps its blank";

    const std::string locked = qvtest::read_file(store_path() + "_cph");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("This key ID is already in use"));
    EXPECT_EQ(qvtest::read_file(store_path() + "_cph"), locked);
}

TEST_F(StoreKeyTest, KeyIsRefusedWhenTheLockedStoreDoesNotOpen) {
    const std::string damaged = "not a container at all";
    qvtest::write_file(store_path() + "_cph", damaged);
    elliptic_verify dialog(nullptr);
    type_key(dialog, "carol");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("could not be opened or written"));
    EXPECT_EQ(qvtest::read_file(store_path() + "_cph"), damaged) << "no fresh store replaces the locked one";
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(store_path().c_str())));
}

}  // namespace
