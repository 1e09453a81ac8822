// The signing and verifying dialogs driven by their events: files chosen,
// signatures written beside them and verified, the placeholder key refused,
// the idle timeout, and the verifying dialog closed while its worker runs.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dnd.h>

#include "app_settings.h"
#include "ecc_state.h"
#include "elliptic_verify.h"
#include "thrower.h"
#include "dialog_fixture.h"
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
using apptest::drop;
using apptest::text_box;
using apptest::WhenModal;
using namespace signtest;

namespace {

// Messages are printed and collected, questions and file choices take
// scripted answers, and the dialogs work on a context of the test's own: its
// own settings, keys and domain, and session calls that count.
class SignDialogsTest : public dlgtest::DialogTest {
protected:
    // The dialog constructors already read the current key, so it is set here, before a test
    // builds one. The pair is copied from alice_, which stays unchanged, so a test may overwrite
    // privkey_ and still verify against alice_.pub.
    void SetUp() override {
        dlgtest::DialogTest::SetUp();
        privkey_ = alice_.priv;
        pubkey_ = alice_.pub;
    }

    // Gives the dialog access to the members below, not to snapshots: tests read last_sign_dir_
    // and default_privkey_ after a click to see what the dialog wrote. The lambdas capture this,
    // so armed_, many_ and stored_privkey_ are read at the moment of the call. The fixture must
    // therefore outlive the dialog, which holds because dialogs are locals of the test body.
    qv::dialog_context context() {
        // The four calls go by position: the guard, the disarm, the private key load and the
        // public key load. The last one fails for whatever id it is given.
        qv::session_calls session{[this] { return armed_; }, [this] { ++disarms_; },
                                  [this](ell_privkey& out, const wxString& id) {
                                      // Logged before the outcome is decided, so a load that fails
                                      // is counted too.
                                      loads_.push_back(id);
                                      if (!stored_privkey_) return false;
                                      out = *stored_privkey_;
                                      return true;
                                  },
                                  [](ell_pubkey&, const wxString&) { return false; }};
        // Filled by position, so the order inside the braces must match the fields of
        // dialog_context. domain_ is given twice in the key group, so both entries work on the
        // same domain.
        qv::dialog_context c{session,
                             {docpath_, last_sign_dir_, default_privkey_, default_pubkey_, def_hash_, cryptpath_,
                              last_crypt_dir_, def_cip_},
                             {privkey_, pubkey_, domain_, secrets_, storage_key_, domain_},
                             [this](wxWindow*, const wxString&) { return many_; }};
        // The tick length is taken over here, unlike the values read through the lambdas. A test
        // that wants another one must set tick_ms_ before it calls context().
        c.idle_tick_milliseconds = tick_ms_;
        return c;
    }

    Signer alice_;
    // The guard's answer. Set it to false before the dialog is built, since the constructor
    // already acts on it.
    bool armed_ = true;
    int disarms_ = 0;
    // What the chooser for several files returns. It is read at the click, so it can be filled or
    // emptied while a dialog is open; empty stands for no choice.
    std::vector<wxString> many_;
    std::vector<wxString> loads_;            // the ids the dialog asked the session to load
    const ell_privkey* stored_privkey_ = nullptr;   // what a load gives; none: the load fails
    int tick_ms_ = 6000;
    // The context's values.
    wxString docpath_, last_sign_dir_, default_privkey_, default_pubkey_;
    // An out-of-range default: -1 selects position 1 in the hash choice, the same as 0 does.
    std::int32_t def_hash_ = -1;
    wxString cryptpath_, last_crypt_dir_;
    std::int32_t def_cip_ = -1;
    // The current private key, shared with the dialog, which may replace it with the one the
    // session loads.
    ell_privkey privkey_;
    ell_pubkey pubkey_;
    // Besides serving the context, this object is registered by address in known_domains by
    // StoreKeyTest, so the entry has to go before the fixture does.
    ell_domain domain_;
    wxString secrets_;
    longnumber storage_key_;
};

// The cast is unchecked and FindWindow gives null when the id is absent, so pass a signing dialog
// only.
wxChoice* hash_choice(wxWindow* dialog) { return static_cast<wxChoice*>(dialog->FindWindow(sign_ellip::ID_CHOICE1)); }

// ---- signing dialog -------------------------------------------------------------

TEST_F(SignDialogsTest, ChosenFileIsSignedAndTheSignatureVerifies) {
    const std::string doc = document("report.txt", sample_text(5000));
    // The scripted path is queued first and is taken by the file chooser that ID_BUTTON1 opens
    // further down.
    qv::script_path(wxString::FromUTF8(doc.c_str()));
    sign_ellip dialog(nullptr, context());
    EXPECT_TRUE(dialog.precalc_running()) << "the worker starts with the dialog";
    EXPECT_FALSE(saw("precalc thread!")) << "a worker that started is not told as refused";
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "alice");
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL5)->GetValue(), "Alice_Example");
    click(&dialog, sign_ellip::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc.c_str()));
    // The remembered folder is the path up to its last slash, without the slash: "/x/report.txt"
    // gives "/x".
    EXPECT_EQ(last_sign_dir_, wxString::FromUTF8(doc.substr(0, doc.rfind('/')).c_str()));

    // Setting the selection from code sends no event, so the signing handler has to read the
    // choice when the button is pressed. Position 0 differs from the preset 1 that def_hash_ = -1
    // gives, so "Hash: sha2" in the file shows that the choice was used.
    hash_choice(&dialog)->SetSelection(0);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("Signature was created (*.ecsg) \n in directory of signed document."));
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified);
    EXPECT_NE(qvtest::read_file(doc + ".ecsg").find("Hash: sha2"), std::string::npos);
    // It was empty at the start; signing makes the id of the key used the new default.
    EXPECT_EQ(default_privkey_, "alice");
    EXPECT_EQ(dialog.idle_ticks(), 10);
    EXPECT_TRUE(dialog.precalc_running()) << "a new worker prepares the next signature";

    // A second press asks before replacing; "No" keeps the first signature.
    const std::string first = qvtest::read_file(doc + ".ecsg");
    // The signature file exists from the first press, so the question comes up. The checkbox is
    // off and the nonce is random, so signing again would give other bytes; equal content
    // therefore shows that the file was not replaced.
    qv::script_yes_no(0);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
}

// Signs one document twice with the same key, hash and word and expects identical bytes. Both runs
// go through the dialog, so the word has to be scripted before each press.
TEST_F(SignDialogsTest, DeterministicSignatureAsksForTheWordAndRepeatsItself) {
    const std::string doc = document("det.txt", sample_text(700));
    sign_ellip dialog(nullptr, context());
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    static_cast<wxCheckBox*>(dialog.FindWindow(sign_ellip::ID_CHECKBOX1))->SetValue(true);
    qv::script_input(1, "pepper");
    click(&dialog, sign_ellip::ID_BUTTON3);
    ASSERT_TRUE(saw("Give short determinate word"));
    const std::string first = qvtest::read_file(doc + ".ecsg");
    qv::script_input(1, "pepper");
    // "Yes" lets the second signature replace the first. With "No" the comparison below would hold
    // without showing that the signature repeats.
    qv::script_yes_no(1);
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(doc + ".ecsg"), first);
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified);
}

TEST_F(SignDialogsTest, PlaceholderKeyIsRefusedAndNothingIsWritten) {
    const std::string doc = document("nokey.txt", sample_text(100));
    // Both values are set before the dialog is built because its constructor tries to load the
    // default key. stored_privkey_ is null here, so loading "bob" fails, the placeholder stays and
    // the default id becomes "empty".
    privkey_ = ell_privkey();   // the placeholder a disarm leaves
    default_privkey_ = "bob";
    sign_ellip dialog(nullptr, context());
    EXPECT_TRUE(saw("Could not load default private key!"));
    EXPECT_EQ(default_privkey_, "empty");
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    click(&dialog, sign_ellip::ID_BUTTON3);
    EXPECT_TRUE(saw("No private key is loaded!"));
    // The run over several files is a separate way into signing and has to refuse the placeholder
    // as well; the check for a missing .ecsg below covers both buttons.
    many_ = {wxString::FromUTF8(doc.c_str())};
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8((doc + ".ecsg").c_str())));
    EXPECT_FALSE(saw("Signature was created"));
}

// The default key is loaded while a placeholder is current, the start-up one
// as well as the one a disarm leaves; a real key stays.
TEST_F(SignDialogsTest, DefaultKeyIsLoadedOverEitherPlaceholder) {
    const struct {
        const char* what;
        ell_privkey current;
        bool loads;
    } cases[] = {
        {"start-up placeholder", ell_privkey(placeholder_privkey_scalar, domain_, "37", "37"), true},
        {"placeholder after a disarm", ell_privkey(), true},
        {"a key chosen earlier", alice_.priv, false},
    };
    // A load now succeeds and gives alice's key. The key chosen earlier is the same one, so all
    // three cases end with "alice" in the field, and loads_ is what tells them apart.
    stored_privkey_ = &alice_.priv;
    default_privkey_ = "alice";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set anew for each case, since the dialog of the case before has put the loaded key into
        // privkey_.
        privkey_ = c.current;
        loads_.clear();
        sign_ellip dialog(nullptr, context());
        // Comparing the whole list also catches a second load of the same id, not just a missing
        // one.
        EXPECT_EQ(loads_, c.loads ? std::vector<wxString>{"alice"} : std::vector<wxString>{});
        EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "alice");
        EXPECT_EQ(privkey_.key_id, "alice");
    }
}

// The word is asked only when a deterministic signature can be made: not
// for a random-nonce one, and not when the key is a placeholder or the file
// is not there.
TEST_F(SignDialogsTest, DeterminateWordIsAskedOnlyForASignatureThatCanBeMade) {
    const std::string doc = document("asked.txt", sample_text(200));
    const struct {
        const char* what;
        bool deterministic;
        bool placeholder;
        std::string file;
        bool asked;
    } cases[] = {
        {"deterministic, key and file", true, false, doc, true},
        {"random nonce", false, false, doc, false},
        {"deterministic, placeholder key", true, true, doc, false},
        {"deterministic, file missing", true, false, doc + "_missing", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // stored_privkey_ is null in this test, so a placeholder set here is not replaced by a
        // load when the dialog opens.
        privkey_ = c.placeholder ? ell_privkey() : alice_.priv;
        sign_ellip dialog(nullptr, context());
        text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(c.file.c_str()));
        static_cast<wxCheckBox*>(dialog.FindWindow(sign_ellip::ID_CHECKBOX1))->SetValue(c.deterministic);
        // The captured output grows over the cases and the first case does ask for the word.
        // Searching only what this click added keeps that earlier question from counting for the
        // later cases.
        const std::size_t before = qv::captured_output().size();
        click(&dialog, sign_ellip::ID_BUTTON3);
        const std::string said = qv::captured_output().substr(before);
        EXPECT_EQ(said.find("Give short determinate word") != std::string::npos, c.asked) << said;
    }
}

// The determinate word is a secret like a passphrase: asked masked.
TEST_F(SignDialogsTest, DeterminateWordIsAskedMasked) {
    // Stands in for the scripted interface, which does not show how an input was to be echoed. It
    // records the echo mode of each question, gives the same word each time and answers yes-or-no
    // questions with yes, so a signature already there does not stop the second run.
    struct EchoUi : qv::UserInterface {
        std::vector<qv::InputEcho> echoes;
        void news(const wxString&) override {}
        int timed_message(const wxString&, int) override { return 1; }
        int ask_yes_no(const wxString&) override { return 1; }
        int ask_input(const wxString&, wxString& answer, qv::InputEcho echo) override {
            echoes.push_back(echo);
            answer = "pepper";
            return 1;
        }
        std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
            return nullptr;
        }
        wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                             const wxString&) override {
            return wxString();
        }
        void post_from_worker(const wxString&, bool, int) override {}
    } ui;
    const std::string doc = document("masked.txt", sample_text(300));
    sign_ellip dialog(nullptr, context());
    text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    static_cast<wxCheckBox*>(dialog.FindWindow(sign_ellip::ID_CHECKBOX1))->SetValue(true);
    // Installed after the dialog is built, so only the two button presses reach it. It is a local
    // object and must be uninstalled before the test returns; gui_messages goes back to 0 first.
    qv::install_user_interface(&ui);
    gui_messages = 1;
    click(&dialog, sign_ellip::ID_BUTTON3);
    many_ = {wxString::FromUTF8(doc.c_str())};
    click(&dialog, sign_ellip::ID_BUTTON5);
    gui_messages = 0;
    qv::install_user_interface(nullptr);
    // Two entries: one question from the single signature and one from the run over several files,
    // both masked.
    EXPECT_EQ(ui.echoes, (std::vector<qv::InputEcho>{qv::InputEcho::masked, qv::InputEcho::masked}));
    EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified);
}

TEST_F(SignDialogsTest, RefusalsOfTheSigningButton) {
    sign_ellip dialog(nullptr, context());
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
    // Only the name is changed. The key is still a real one and the document exists, so the
    // refusal can come from neither of the earlier checks.
    privkey_.domain_name = "nowhere";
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
    // Inserted at index 1, the list becomes a, gone, b, c. With the missing file in the middle,
    // the run has to go on past a failure: 4 requests, 3 signed, 1 failed.
    many_.insert(many_.begin() + 1, wxString::FromUTF8((dir + "/gone.txt").c_str()));
    sign_ellip dialog(nullptr, context());
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_TRUE(saw("File to sign does not exist\nskipping."));
    EXPECT_TRUE(saw("signed 3 files out of 4 requests\n 1 signjobs failed."));
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) {
        const std::string doc = dir + "/" + name;
        EXPECT_EQ(verify_signature(doc, doc + ".ecsg", alice_.pub), verdict::verified) << name;
    }
    EXPECT_EQ(last_sign_dir_, wxString::FromUTF8(dir.c_str()));
    EXPECT_TRUE(dialog.precalc_running()) << "the worker is kept across the run";

    // The same dialog asks the chooser again at the next click and now gets an empty list, as
    // after a cancelled choice.
    many_.clear();
    click(&dialog, sign_ellip::ID_BUTTON5);
    EXPECT_TRUE(saw("No file selected, do nothing!"));
}

TEST_F(SignDialogsTest, HashPresetFollowsTheDefaultHash) {
    const struct {
        std::int32_t def;
        int position;
    } cases[] = {{0, 1}, {1, 2}, {2, 3}, {3, 7}, {4, 5}, {5, 6}, {-1, 1}, {6, 1}};
    // The preset is made when the dialog is built, hence a new dialog for each case. The mapping
    // is not a plain shift by one: 2 gives position 3, but 3 gives 7 and 4 gives 5. Values outside
    // 0 to 5, here -1 and 6, fall back to position 1.
    for (const auto& c : cases) {
        def_hash_ = c.def;
        sign_ellip dialog(nullptr, context());
        EXPECT_EQ(hash_choice(&dialog)->GetSelection(), c.position) << c.def;
    }
}

TEST_F(SignDialogsTest, DropsOfSeveralFilesFoldersAndMissingFilesAreRejected) {
    const std::string doc = document("dropped.txt", "x");
    sign_ellip dialog(nullptr, context());
    const wxString name = wxString::FromUTF8(doc.c_str());
    // Both names are the same existing file, so it is the count alone that gets the drop rejected.
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name, name});
    EXPECT_TRUE(saw("Can only enter single filename here.\nDrop rejected!"));
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {wxString::FromUTF8(qvtest::fresh_dir("folder").c_str())});
    EXPECT_TRUE(saw("This is a directory name!!"));
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name + "_missing"});
    EXPECT_TRUE(saw("File does not exist\nDrop rejected!"));
    // Checked after the three rejected drops together: none of them may have put a name into the
    // field. The valid drop that follows shows that the field still accepts one.
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), "");
    drop(&dialog, sign_ellip::ID_TEXTCTRL1, {name});
    EXPECT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->GetValue(), name);
}

TEST_F(SignDialogsTest, IdleTimeoutDisarmsAndEndsWithZero) {
    // Has to come before context(), which takes the tick length over. Nothing is clicked in this
    // test, so ShowModal returns only because the idle timer ends the dialog.
    tick_ms_ = 5;
    sign_ellip dialog(nullptr, context());
    ASSERT_TRUE(dialog.precalc_running());
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_EQ(disarms_, 1);
    EXPECT_TRUE(saw("Timeout"));
    EXPECT_FALSE(dialog.precalc_running());
}

TEST_F(SignDialogsTest, RefusedGuardEndsTheDialogAtOnce) {
    // With the guard refusing, the constructor starts no worker and ShowModal returns 0 without
    // any event from the test. That is the same result as after a timeout, while Cancel/Exit gives
    // 1.
    armed_ = false;
    sign_ellip dialog(nullptr, context());
    EXPECT_FALSE(dialog.precalc_running());
    EXPECT_EQ(dialog.ShowModal(), 0);
}

TEST_F(SignDialogsTest, CancelExitEndsWithOne) {
    sign_ellip dialog(nullptr, context());
    // The click has to wait until the dialog is modal, as it is meant to end the modal loop with a
    // result.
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
        // Signs directly, without the signing dialog, so the verifying tests do not depend on it.
        // EXPECT is used because ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(sign_document(alice_.priv, domain, doc, choice, nullptr, {}), sign_outcome::signed_file);
        return doc;
    }
    // The verdict field. The tests meet three texts in it: "Not evaluated yet", "Signature
    // Verified" and "Signature rejected".
    wxString result(elliptic_verify& dialog) { return text_box(&dialog, elliptic_verify::ID_TEXTCTRL8)->GetValue(); }
};

TEST_F(VerifyDialogTest, ChosenDocumentVerifiesAndAnAlteredOneIsRejected) {
    const std::string doc = signed_document("contract.txt");
    elliptic_verify dialog(nullptr, context());
    EXPECT_EQ(result(dialog), "Not evaluated yet");
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->GetValue(), "alice");
    qv::script_path(wxString::FromUTF8(doc.c_str()));
    click(&dialog, elliptic_verify::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->GetValue(), wxString::FromUTF8((doc + ".ecsg").c_str()));
    EXPECT_EQ(last_sign_dir_, wxString::FromUTF8(doc.substr(0, doc.rfind('/')).c_str()));

    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_EQ(result(dialog), "Signature Verified");
    EXPECT_TRUE(saw("Make sure you trust the"));
    EXPECT_TRUE(saw("Verified!\nHolder of public Key signed this file"));

    // 3000 is the default size in signed_document, so the file differs from the signed one by the
    // final "!" alone. The signature file and the dialog's fields stay as they are, so the second
    // press must read the document again.
    qvtest::write_file(doc, sample_text(3000) + "!");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_EQ(result(dialog), "Signature rejected");
    EXPECT_TRUE(saw("Rejected!\nSignature does not correspond\n to File and/or public Key."));
}

TEST_F(VerifyDialogTest, EarlyEndsLeaveTheResultAndSayWhy) {
    const std::string doc = signed_document("early.txt");
    elliptic_verify dialog(nullptr, context());
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".nothing").c_str()));
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("ECCS-Signature-File does not exist"));
    EXPECT_EQ(result(dialog), "Not evaluated yet");

    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".ecsg").c_str()));
    // Differs from the domain named in the signature only by its capitals, so the comparison is
    // sensitive to case.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL4)->ChangeValue("P256R1");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("Domain name conflict!\nSignature claimed domain: p256r1"));

    // A point that is not on the curve is rejected without hashing.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL4)->ChangeValue(alice_.pub.domain_name);
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL5)->ChangeValue("1234");
    click(&dialog, elliptic_verify::ID_BUTTON6);
    EXPECT_TRUE(saw("Public key is incompatible with own domain"));
    // Unlike the missing signature file above, which left "Not evaluated yet", an unusable key
    // counts as a verdict.
    EXPECT_EQ(result(dialog), "Signature rejected");
}

TEST_F(VerifyDialogTest, SignatureFileChosenAsDocumentAsksFirst) {
    const std::string doc = signed_document("memo.txt");
    elliptic_verify dialog(nullptr, context());
    qv::script_path(wxString::FromUTF8((doc + ".ecsg").c_str()));
    // The chosen "memo.txt.ecsg" then becomes "memo.txt" in the document field. The answer must be
    // queued before the click that raises the question.
    qv::script_yes_no(0);   // "No": take the document itself
    click(&dialog, elliptic_verify::ID_BUTTON1);
    EXPECT_TRUE(saw("Do you really want to verify a signature of"));
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc.c_str()));

    // Enter in the file field names the signature after the typed text.
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue("typed");
    // The name is formed from the text alone, "typed" plus ".ecsg"; no such file exists here.
    apptest::press_enter(&dialog, elliptic_verify::ID_TEXTCTRL1);
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->GetValue(), "typed.ecsg");
    EXPECT_TRUE(saw("signature file name updated!"));
}

TEST_F(VerifyDialogTest, ClosingWhileTheWorkerRunsIsSafe) {
    const std::string doc = signed_document("closing.txt", 200000);
    qv::install_window_messages();
    apptest::Watcher watcher;
    watcher.close_throwers = true;
    elliptic_verify dialog(nullptr, context());
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc.c_str()));
    text_box(&dialog, elliptic_verify::ID_TEXTCTRL9)->ChangeValue(wxString::FromUTF8((doc + ".ecsg").c_str()));
    // The close box pressed while the verification runs on its worker behind
    // the trust notice: the dialog ends once the handler has joined it.
    watcher.answer = [&](wxDialog* d) {
        // The watcher is asked about dialogs of more than one kind. The cast picks out the message
        // windows and the text picks out the trust notice, the one shown while the worker is busy.
        if (auto* t = dynamic_cast<thrower*>(d)) {
            if (apptest::text_box(t, thrower::ID_TEXTCTRL1)->GetValue().StartsWith("Make sure you trust the"))
                dialog.Close(false);
        }
        return static_cast<int>(wxID_NONE);
    };
    WhenModal act(dialog, [&] { click(&dialog, elliptic_verify::ID_BUTTON6); });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    // The dialog is a local object, so its fields can still be read after the modal loop has
    // ended. The verdict shows that closing did not cut the verification short.
    EXPECT_EQ(result(dialog), "Signature Verified");
    // Must be fatal: the next line indexes the list and would read past its end if fewer windows
    // had been seen.
    ASSERT_GE(watcher.seen.size(), 3u);
    EXPECT_TRUE(watcher.seen[1].text.StartsWith("Make sure you trust the"));
}

TEST_F(VerifyDialogTest, DomainFileAndKeyFileRefusals) {
    elliptic_verify dialog(nullptr, context());
    // A text other than the initial one, so that a handler resetting the verdict after a cancelled
    // choice would show.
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
    // The old lock setting is saved before it is changed, and the folder and storage key are set
    // before the blank stores are made from them. A failed ASSERT skips the test body but TearDown
    // still runs, so added_domain_ is set only after the domain has been added.
    void SetUp() override {
        VerifyDialogTest::SetUp();
        ctest::install_random();
        saved_lock_ = lock_key_files;
        secrets_ = wxString::FromUTF8(qvtest::fresh_dir("secrets").c_str());
        lock_key_files = 1;
        ASSERT_TRUE(storage_key_.from_hex("0123456789abcdef0123456789abcdef"));
        ASSERT_TRUE(blank_key_stores(secrets_, storage_key_));
        ASSERT_GE(known_domains.add(&domain_, 0), 0);
        added_domain_ = true;
    }
    void TearDown() override {
        // Empties the whole list, not just this test's entry. It must happen while domain_ is
        // alive, as the list was given its address.
        if (added_domain_) known_domains.clear();
        lock_key_files = saved_lock_;
        VerifyDialogTest::TearDown();
    }
    // Changes the id and the holder only; the other fields keep alice's key, so what gets stored
    // is her point under Bob's name. The blank in the holder name is intended, to show how it is
    // stored.
    void type_key(elliptic_verify& dialog, const wxString& id) {
        text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->ChangeValue(id);
        text_box(&dialog, elliptic_verify::ID_TEXTCTRL3)->ChangeValue("Bob Builder");
    }
    // The path of the plain store; the locked one has "_cph" added to it.
    std::string store_path() const { return (secrets_ + public_store_file).ToStdString(); }

private:
    unsigned char saved_lock_ = 0;
    bool added_domain_ = false;
};

TEST_F(StoreKeyTest, StoredKeyLoadsBackAndItsIdIsThenTaken) {
    elliptic_verify dialog(nullptr, context());
    type_key(dialog, "bob key");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    ell_pubkey back;
    // Blanks become underscores on storing: "bob key" is found as "bob_key" and "Bob Builder"
    // comes back as "Bob_Builder".
    ASSERT_TRUE(read_stored_pubkey_in(secrets_, storage_key_, back, "bob_key"));
    EXPECT_EQ(back.holder_name, "Bob_Builder");
    EXPECT_EQ(signtest::hex_of(back.A.x), signtest::hex_of(alice_.pub.A.x));
    EXPECT_EQ(text_box(&dialog, elliptic_verify::ID_TEXTCTRL2)->GetValue(), "bob key") << "the field keeps its blank";

    // Taken after the first store, so equal bytes after the second press show that the refusal
    // left the locked file untouched.
    const std::string locked = qvtest::read_file(store_path() + "_cph");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("This key ID is already in use"));
    EXPECT_EQ(qvtest::read_file(store_path() + "_cph"), locked);
}

TEST_F(StoreKeyTest, KeyIsRefusedWhenTheLockedStoreDoesNotOpen) {
    const std::string damaged = "not a container at all";
    // Replaces the valid locked store that SetUp made, so opening it under the right storage key
    // fails.
    qvtest::write_file(store_path() + "_cph", damaged);
    elliptic_verify dialog(nullptr, context());
    type_key(dialog, "carol");
    click(&dialog, elliptic_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("could not be opened or written"));
    EXPECT_EQ(qvtest::read_file(store_path() + "_cph"), damaged) << "no fresh store replaces the locked one";
    // No plain store may be left behind either, since it would hold the keys beside the locked
    // file.
    EXPECT_FALSE(wxFileExists(wxString::FromUTF8(store_path().c_str())));
}

}  // namespace
