// The two enciphering dialogs and the cap question driven by their events on
// a context of the test's own, with real key stores: a file enciphered for a
// stored key, for a key picked from the store and from a ".pell" file, capped
// by a key word and intrinsically, signed and enciphered in one step, and the
// presets, the refusals and the timed close. Every cipher file written is
// deciphered again with the recipient's private key.
#include <cstdio>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/listbox.h>

#include "Cap_Questn.h"
#include "LoadEllKey.h"
#include "dialog_fixture.h"
#include "elliptic_encipher.h"
#include "elliptic_test_util.h"
#include "enciph_n_authent.h"
#include "ellky_load1.h"
#include "sign_ops_util.h"

using apptest::click;
using apptest::drop;
using apptest::text_box;
using dlgtest::ActOn;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

// The buffer utf8_str() hands back may live only for the full expression, so the text is copied
// into a std::string before returning.
std::string utf8(const wxString& s) { return std::string(s.utf8_str()); }

// Shared ground for both dialogs. The tests steer a dialog by setting inherited fields such as
// default_pubkey_, def_cip_, tick_ms_ or armed_, and read fields such as pubkey_, default_pubkey_
// and last_crypt_dir_ afterwards to see what it wrote back through context(). Alice and Bob are
// both in the store, so a test can tell the preset recipient from one chosen later.
class EncipherDialogs : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        enctest::install_engine_source();
        // Bob is the recipient a dialog starts with. The dialogs look the id up while they are
        // being constructed, so a test that wants another default changes this field before it
        // builds its dialog.
        default_pubkey_ = "bob-2";
        docs_ = qvtest::fresh_dir("docs");
        out_ = qvtest::fresh_dir("out");
        alice_ = new_key("alice-1", "Alice Example");
        bob_ = new_key("bob-2", "Bob Example");
        store(alice_);
        store(bob_);
    }

    std::string document(const std::string& name, const std::string& content) {
        const std::string path = docs_ + "/" + name;
        qvtest::write_file(path, content);
        return path;
    }

    // Deciphers `cipher` with `priv` and returns what comes back; fails the
    // test when it does not open.
    enctest::restored open(const std::string& cipher, const ell_privkey& priv, const wxString& cap = wxString()) {
        // A failed opening is reported with EXPECT, since a fatal ASSERT cannot be used in a
        // function that returns a value. The test therefore goes on with whatever `out` holds, and
        // checks on it may fail as a consequence.
        enctest::restored out;
        std::string why;
        EXPECT_TRUE(enctest::decipher_elliptic(cipher, priv, cap, false, out, why)) << why;
        return out;
    }

    // A ".pell" file of `k`'s public point under the domain name `domain`;
    // `flip` moves the point off its curve.
    wxString pell_file(const std::string& name, const ell_privkey& k, const std::string& domain, bool flip) {
        // Only the last hex digit of Ay changes: '1' becomes '2' and anything else becomes '1', so
        // the digit is sure to differ. For example "..a7" turns into "..a1" and "..c1" into
        // "..c2". A given Ax has at most two fitting Ay values, so such a small step leaves the
        // curve.
        std::string y = signtest::hex_of(k.A.y);
        if (flip) y.back() = y.back() == '1' ? '2' : '1';
        const std::string path = docs_ + "/" + name;
        // The holder is written as plain "Alice" while the stored key says "Alice Example"; a
        // dialog showing "Alice" must have taken the name from this file and not from the store.
        qvtest::write_file(path, "ID_of_key: " + utf8(k.key_id) + "\nName_of_Keyholder: Alice\n"
                                 "EllipCurve_Domain_Name: " + domain + "\nAx: " + signtest::hex_of(k.A.x) +
                                 "\nAy: " + y + "\n");
        return wxString::FromUTF8(path);
    }

    std::string docs_, out_;   // documents; cipher files (opened where they lie)
    ell_privkey alice_, bob_;
};

// The cast is unchecked: `id` must belong to a wxChoice inside `dialog`. FindWindow returns null
// for an id it cannot find, and the callers dereference the result at once. The same holds for
// box_of.
wxChoice* choice_of(wxWindow* dialog, long id) { return static_cast<wxChoice*>(dialog->FindWindow(id)); }
wxCheckBox* box_of(wxWindow* dialog, long id) { return static_cast<wxCheckBox*>(dialog->FindWindow(id)); }

// ---- the encipher dialog ---------------------------------------------------------------

TEST_F(EncipherDialogs, ChosenFileIsEncipheredForTheDefaultKeyAndOpensAgain) {
    // The blank in the file name is deliberate: the name carried inside the cipher file comes back
    // as "letter_one.txt", just as "Bob Example" is shown as "Bob_Example".
    const std::string doc = document("letter one.txt", signtest::sample_text(3000));
    // Set before the dialog exists, because the constructor turns it into the preselected cipher;
    // 0 leads to the AES entry checked below.
    def_cip_ = 0;
    elliptic_encipher dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL2)->GetValue(), "bob-2");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL3)->GetValue(), "Bob_Example");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL7)->GetValue(), "p256r1");
    EXPECT_FALSE(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL7)->IsEnabled());
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL4)->GetValue(),
              wxString::FromUTF8(signtest::hex_of(bob_.A.x).c_str()));
    EXPECT_EQ(pubkey_.key_id, "bob-2");
    EXPECT_EQ(choice_of(&dialog, elliptic_encipher::ID_CHOICE1)->GetStringSelection(), "AES  (CBC,Bl:16b, key:32b)");

    // The answer for the file chooser has to be queued before the click that opens it; with
    // nothing queued the chooser counts as cancelled.
    qv::script_path(wxString::FromUTF8(doc));
    click(&dialog, elliptic_encipher::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc));
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(docs_));
    // The dialog proposes the cipher name itself, so the test reads it from the field and only
    // requires that it lies in the document's folder. rfind with position 0 matches at the very
    // start or not at all, which makes it a "starts with" test.
    const std::string cipher = utf8(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->GetValue());
    EXPECT_EQ(cipher.rfind(docs_ + "/", 0), 0u) << cipher;

    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_TRUE(saw("enciphered")) << qv::captured_output();
    // Without a cap the file begins with a readable header naming the recipient's key id and
    // domain. The capped case further down checks that this header is gone.
    EXPECT_EQ(qvtest::read_file(cipher).rfind("kid: bob-2 domnam: p256r1\n Bx: ", 0), 0u);
    // Opening with Bob's private key shows that the file was made for the key displayed, and gives
    // back algorithm, name and content to compare with what went in.
    const enctest::restored back = open(cipher, bob_);
    EXPECT_EQ(back.algorithm, "aes");
    EXPECT_EQ(back.name, "letter_one.txt");
    EXPECT_EQ(qvtest::read_file(back.path), signtest::sample_text(3000));
}

TEST_F(EncipherDialogs, KeyPickedFromTheStoreBecomesTheRecipient) {
    const std::string doc = document("note.txt", "for alice only");
    elliptic_encipher dialog(nullptr, context());
    // The handler must be in place before the click below, since the picker is opened and answered
    // within that click.
    ActOn<LoadEllKey> pick([](LoadEllKey& p) {
        const wxArrayString& ids = p.listed();
        // The row is looked up by key id, so the test does not depend on the order in which the
        // store lists its keys. This relies on listed() running parallel to the rows of the list
        // box.
        static_cast<wxListBox*>(p.FindWindow(LoadEllKey::ID_LISTBOX1))->SetSelection(ids.Index("alice-1"));
        click(&p, LoadEllKey::ID_BUTTON2);
    });
    click(&dialog, elliptic_encipher::ID_BUTTON2);
    EXPECT_EQ(dialog.recipient().key_id, "alice-1");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL2)->GetValue(), "alice-1");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL5)->GetValue(),
              wxString::FromUTF8(signtest::hex_of(alice_.A.y).c_str()));
    EXPECT_EQ(pubkey_.key_id, "alice-1");
    // A key picked from the store also becomes the new default; one read from a ".pell" file does
    // not, as PellFileKeyIsTakenOrRefused checks.
    EXPECT_EQ(default_pubkey_, "alice-1");

    // ChangeValue, unlike SetValue, sends no text event, so the field is filled without running
    // any handler bound to text changes.
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc));
    const std::string cipher = out_ + "/out.cip";
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(cipher));
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    // The file opens with Alice's key although Bob was the recipient at the start, so the pick
    // reached the enciphering and not just the fields.
    EXPECT_EQ(qvtest::read_file(open(cipher, alice_).path), "for alice only");
}

TEST_F(EncipherDialogs, CappedByAKeyWordAndIntrinsically) {
    const std::string doc = document("secret.bin", signtest::sample_text(777));
    elliptic_encipher dialog(nullptr, context());
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc));
    box_of(&dialog, elliptic_encipher::ID_NADABOX)->SetValue(true);
    // The two cases also cover both ways of accepting: "sesame" is confirmed with the button, the
    // untouched "intrinsic" with the Enter key.
    const struct {
        const char* typed;   // nullptr: keep "intrinsic"
        bool enter;
    } cases[] = {{"sesame", false}, {nullptr, true}};
    // Gives each case its own file, "capped0" and "capped1", so the second cannot pass on what the
    // first one wrote.
    int n = 0;
    for (const auto& c : cases) {
        const std::string cipher = out_ + "/capped" + std::to_string(n++);
        text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(cipher));
        wxString shown;
        ActOn<Cap_Questn> answer([&](Cap_Questn& q) {
            wxTextCtrl* field = text_box(&q, Cap_Questn::ID_TEXTCTRL1);
            // Taken before anything is typed and compared after the click. In the second round it
            // must be "intrinsic" again, which shows that "sesame" from the first round is not
            // carried over.
            shown = field->GetValue();
            if (c.typed) field->ChangeValue(c.typed);
            if (c.enter)
                apptest::press_enter(&q, Cap_Questn::ID_TEXTCTRL1);
            else
                click(&q, Cap_Questn::ID_BUTTON2);
        });
        click(&dialog, elliptic_encipher::ID_BUTTON5);
        EXPECT_EQ(shown, "intrinsic");
        const std::string bytes = qvtest::read_file(cipher);
        EXPECT_EQ(bytes.find("kid:"), std::string::npos) << "a capped file shows no header";
        // A file capped with the preset opens by giving the word "intrinsic" itself, so both cases
        // can go through the same call.
        const wxString word = c.typed ? wxString(c.typed) : wxString("intrinsic");
        EXPECT_EQ(qvtest::read_file(open(cipher, bob_, word).path), signtest::sample_text(777));
    }

    // "Abort" refuses: nothing is written.
    const std::string refused = docs_ + "/refused";
    // A fresh name, so that a file left by the accepted cases cannot be mistaken for one written
    // after the abort.
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(refused));
    ActOn<Cap_Questn> abort([](Cap_Questn& q) { click(&q, Cap_Questn::ID_BUTTON1); });
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_TRUE(saw("Aborted, do nothing!"));
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(refused)));
}

TEST_F(EncipherDialogs, CapQuestionWritesTheCallersVariablesOnlyWhenItEnds) {
    // The three endings differ in what becomes of the caller's word: accepting stores "typed",
    // aborting empties it, and the close box leaves "second try" as it was, although "typed" stood
    // in the field each time.
    struct {
        long press;          // button, or -1 for the close box
        bool tick;
        int result;
        const char* word;
        bool legacy;
    } cases[] = {{Cap_Questn::ID_BUTTON2, true, Cap_Questn::capped, "typed", true},
                 {Cap_Questn::ID_BUTTON1, true, Cap_Questn::aborted, "", true},
                 {-1, true, wxID_CANCEL, "second try", true}};
    for (const auto& c : cases) {
        wxString word = "second try";
        bool legacy = true;   // the box starts unticked whatever the caller holds
        Cap_Questn q(nullptr, "cipher will be REZE-Capped, give REZE-Cap key!", &word, &legacy, -1);
        EXPECT_EQ(text_box(&q, Cap_Questn::ID_TEXTCTRL1)->GetValue(), "second try");
        EXPECT_FALSE(box_of(&q, Cap_Questn::ID_CHECKBOX1)->GetValue());
        // Has to be set up before ShowModal, which does not return until the dialog ends; the
        // steps inside run while it is modal.
        apptest::WhenModal act(q, [&] {
            text_box(&q, Cap_Questn::ID_TEXTCTRL1)->ChangeValue("typed");
            box_of(&q, Cap_Questn::ID_CHECKBOX1)->SetValue(c.tick);
            // Any negative `press` means the close box, which works as long as no button id is
            // negative. Close() ends the modal loop with wxID_CANCEL, the result the third case
            // expects.
            if (c.press < 0)
                q.Close();
            else
                click(&q, c.press);
        });
        EXPECT_EQ(q.ShowModal(), c.result);
        EXPECT_EQ(word, c.word);
        EXPECT_EQ(legacy, c.legacy);
    }
}

TEST_F(EncipherDialogs, RefusalsWriteNothing) {
    const std::string doc = document("a.txt", "abc");
    elliptic_encipher dialog(nullptr, context());
    // This name stays in use for the refusals below, so one check that it does not exist can speak
    // for several presses.
    const std::string cipher = docs_ + "/never";
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(cipher));

    // No such file; then a point edited off the curve; then the plaintext
    // named as the cipher file.
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(docs_ + "/missing"));
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_TRUE(saw("file to encipher does not exist!\nDo Nothing."));
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc));
    // The valid Ay is kept so that it can be put back afterwards; otherwise the next press would
    // be refused for the bad point and not for the file name. The digit swap follows the same rule
    // as in pell_file.
    const wxString y = text_box(&dialog, elliptic_encipher::ID_TEXTCTRL5)->GetValue();
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL5)->ChangeValue(y.Left(y.length() - 1) + (y.Last() == '1' ? "2" : "1"));
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_TRUE(saw("Public key is incompatible with current domain\n will not encipher"));
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL5)->ChangeValue(y);
    // With input and output the same path, enciphering would destroy the document, so the check is
    // that it still reads "abc".
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(doc));
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_EQ(qvtest::read_file(doc), "abc");
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(cipher)));

    // A refused guard: nothing is enciphered, nothing more is said, and the
    // dialog is ending; a press after it runs nothing either.
    armed_ = false;
    text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(cipher));
    // Silence is checked by comparing the whole output before and after the press. saw() can only
    // tell whether one particular text turned up, not that nothing was added.
    const std::string said = qv::captured_output();
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(cipher)));
    EXPECT_EQ(qv::captured_output(), said);
    EXPECT_TRUE(dialog.refused());
    // The guard would now agree again, so if the second press writes nothing, it is because the
    // dialog remembers its refusal.
    armed_ = true;
    click(&dialog, elliptic_encipher::ID_BUTTON5);
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(cipher)));
}

TEST_F(EncipherDialogs, DropsAndTheCancelledChooser) {
    const std::string doc = document("dropped.txt", "x");
    elliptic_encipher dialog(nullptr, context());
    click(&dialog, elliptic_encipher::ID_BUTTON1);   // nothing scripted: cancelled
    EXPECT_TRUE(saw("No file selcted\naborting!"));
    // A cancelled chooser must not touch the remembered folder; it is set only once a file is
    // accepted, as the last drop below shows.
    EXPECT_TRUE(last_crypt_dir_.empty());
    drop(&dialog, elliptic_encipher::ID_TEXTCTRL1, {wxString::FromUTF8(docs_)});
    EXPECT_TRUE(saw("Directoryname!\nCan only enter single filename here.\nMust build archive of directory and "
                    "encrypt.\nDrop rejected!"));
    // The same file twice is still two names: the number of dropped paths decides, not whether
    // they differ.
    drop(&dialog, elliptic_encipher::ID_TEXTCTRL1, {wxString::FromUTF8(doc), wxString::FromUTF8(doc)});
    EXPECT_TRUE(saw("Can only enter single filename here.\nDrop rejected!"));
    // Checked after both rejected drops, so neither the folder nor the pair of files may have left
    // anything in the field.
    EXPECT_TRUE(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->GetValue().empty());
    drop(&dialog, elliptic_encipher::ID_TEXTCTRL1, {wxString::FromUTF8(doc)});
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(doc));
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(docs_));
    // An accepted drop does the same as the chooser: it fills in the document, remembers its
    // folder and proposes a cipher name there.
    EXPECT_TRUE(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL6)->GetValue().StartsWith(wxString::FromUTF8(docs_)));
}

TEST_F(EncipherDialogs, PellFileKeyIsTakenOrRefused) {
    elliptic_encipher dialog(nullptr, context());
    // The two unusable files come first, one with a point off the curve of a known domain, one
    // with a good point under an unknown domain. The recipient is checked after both, and must
    // still be Bob; had the good file come first, a wrongly accepted key of Alice's would go
    // unnoticed.
    qv::script_path(pell_file("off.pell", alice_, "p256r1", true));
    click(&dialog, elliptic_encipher::ID_BUTTON3);
    qv::script_path(pell_file("unknown.pell", alice_, "nowhere17", false));
    click(&dialog, elliptic_encipher::ID_BUTTON3);
    EXPECT_TRUE(saw("unknown key domain name!\nwont be able to encipher with this key."));
    EXPECT_EQ(dialog.recipient().key_id, "bob-2");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL2)->GetValue(), "bob-2");
    qv::script_path(pell_file("good.pell", alice_, "p256r1", false));
    click(&dialog, elliptic_encipher::ID_BUTTON3);
    EXPECT_EQ(dialog.recipient().key_id, "alice-1");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL3)->GetValue(), "Alice");
    EXPECT_EQ(pubkey_.key_id, "alice-1");
    EXPECT_EQ(default_pubkey_, "bob-2") << "a key from a file is not made the default";
}

// With no recipient yet, a ".pell" file under an unknown domain is told
// once: the notice, and no second window about the key left in place.
TEST_F(EncipherDialogs, PellFileOfAnUnknownDomainBeforeAnyRecipient) {
    // No key of this name is stored, so the dialog starts with the "Trivial" placeholder and has
    // no valid recipient to fall back on.
    default_pubkey_ = "nobody";
    elliptic_encipher dialog(nullptr, context());
    qv::script_path(pell_file("unknown.pell", alice_, "nowhere17", false));
    click(&dialog, elliptic_encipher::ID_BUTTON3);
    EXPECT_TRUE(saw("unknown key domain name!\nwont be able to encipher with this key."));
    // The fragment is part of the message "Public key is incompatible with current domain" that an
    // off-curve point brings up in RefusalsWriteNothing, so it would catch that second notice
    // here.
    EXPECT_FALSE(saw("key is incompatible with current domain")) << qv::captured_output();
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL2)->GetValue(), "Trivial");
}

TEST_F(EncipherDialogs, CipherPresetsFollowTheSettings) {
    // The dialogs list their ciphers in different orders, so one setting leads to two row numbers:
    // 0 selects row 3 in the first dialog and row 4 in the second. The values -1 and 9 probe both
    // ends and land on the same fallback rows, 9 and 6. The value 8 shares row 9 in the first
    // dialog but has row 10 in the second, so it is not a fallback.
    const struct {
        std::int32_t def_cip;
        int encipher_entry;
        int sign_entry;
    } cases[] = {{-1, 9, 6}, {0, 3, 4}, {2, 8, 9}, {6, 0, 0}, {7, 2, 2}, {8, 9, 10}, {9, 9, 6}};
    for (const auto& c : cases) {
        // The preset is worked out during construction, so the setting comes first and both
        // dialogs are built anew in each round.
        def_cip_ = c.def_cip;
        elliptic_encipher one(nullptr, context());
        EXPECT_EQ(choice_of(&one, elliptic_encipher::ID_CHOICE1)->GetSelection(), c.encipher_entry) << c.def_cip;
        enciph_n_authent two(nullptr, context());
        EXPECT_EQ(choice_of(&two, enciph_n_authent::ID_CHOICE1)->GetSelection(), c.sign_entry) << c.def_cip;
    }
    // Here too the outermost values, -1 and 6, share a fallback, row 3, while 0 and 5 each move up
    // by one to rows 1 and 6.
    const struct {
        std::int32_t def_hash;
        int entry;
    } hashes[] = {{-1, 3}, {0, 1}, {5, 6}, {6, 3}};
    for (const auto& h : hashes) {
        def_hash_ = h.def_hash;
        enciph_n_authent dialog(nullptr, context());
        EXPECT_EQ(choice_of(&dialog, enciph_n_authent::ID_CHOICE2)->GetSelection(), h.entry) << h.def_hash;
    }
}

TEST_F(EncipherDialogs, MissingDefaultKeyShowsThePlaceholder) {
    default_pubkey_ = "nobody";
    elliptic_encipher dialog(nullptr, context());
    EXPECT_TRUE(saw("Could not load default public key!"));
    // The id that could not be found is replaced in the settings by "empty", so the stale name
    // does not stay there as the default.
    EXPECT_EQ(default_pubkey_, "empty");
    EXPECT_EQ(text_box(&dialog, elliptic_encipher::ID_TEXTCTRL2)->GetValue(), "Trivial");
}

// ---- the sign-and-encipher dialog --------------------------------------------------------

TEST_F(EncipherDialogs, SignedAndEncipheredFileOpensWithItsSignature) {
    // This dialog needs two keys: Alice's private key to sign and Bob's public key, preset by the
    // fixture, to encipher. Both ids must be set before construction, which loads them.
    default_privkey_ = "alice-1";
    const std::string doc = document("contract.pdf", signtest::sample_text(5000, 3));
    enciph_n_authent dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL3)->GetValue(), "alice-1, Alice Example");
    EXPECT_EQ(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL2)->GetValue(), "bob-2, Bob_Example");
    EXPECT_EQ(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL1)->GetValue(), "-");
    EXPECT_FALSE(dialog.is_busy());

    qv::script_path(wxString::FromUTF8(doc));
    click(&dialog, enciph_n_authent::ID_BUTTON2);
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(docs_));
    // Kept so that the change of folder can be checked: only the part before the last '/' may
    // differ afterwards.
    const wxString proposed = text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue();
    EXPECT_TRUE(proposed.StartsWith(wxString::FromUTF8(docs_ + "/"))) << proposed;
    qv::script_path(wxString::FromUTF8(out_));
    click(&dialog, enciph_n_authent::ID_BUTTON7);
    const std::string cipher = utf8(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue());
    EXPECT_EQ(cipher, out_ + "/" + utf8(proposed.AfterLast('/')));
    // Both choices are set by hand to entries other than the presets, so finding "JH" in the
    // signature and "flightx" in the cipher file shows that the selections were used.
    choice_of(&dialog, enciph_n_authent::ID_CHOICE2)->SetSelection(2);   // JH
    choice_of(&dialog, enciph_n_authent::ID_CHOICE1)->SetSelection(9);   // flightx
    // Changed behind the dialog's back after it has loaded its keys. The press must put "bob-2"
    // back, which shows that the dialog writes the key it really used into the settings.
    default_pubkey_ = "someone else";
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_TRUE(saw("concatenated signature and file successfully enciphered!")) << qv::captured_output();
    EXPECT_EQ(default_privkey_, "alice-1");
    EXPECT_EQ(default_pubkey_, "bob-2");
    // One file holds signature and document together. Opening it once with Bob's key must yield
    // both: the signature text with its domain and hash, and the document under its own name.
    const enctest::restored back = open(cipher, bob_);
    EXPECT_TRUE(back.compound);
    EXPECT_EQ(back.algorithm, "flightx");
    EXPECT_EQ(back.name, "contract.pdf");
    EXPECT_EQ(back.signature.rfind("Domnam: p256r1\n r: ", 0), 0u);
    EXPECT_NE(back.signature.find("Hash: JH"), std::string::npos);
    EXPECT_EQ(qvtest::read_file(back.path), signtest::sample_text(5000, 3));
    EXPECT_FALSE(dialog.is_busy());
}

TEST_F(EncipherDialogs, DeterministicWordIsCutAndTheCapIsAsked) {
    default_privkey_ = "alice-1";
    const std::string doc = document("det.txt", "deterministic");
    enciph_n_authent dialog(nullptr, context());
    text_box(&dialog, enciph_n_authent::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc));
    const std::string cipher = out_ + "/det.cip";
    text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->ChangeValue(wxString::FromUTF8(cipher));
    box_of(&dialog, enciph_n_authent::ID_CHECKBOX2)->SetValue(true);
    box_of(&dialog, enciph_n_authent::ID_NADACHECKBOX)->SetValue(true);
    // 150 characters are more than the dialog accepts for the deterministic word. The excess is
    // cut off with an alert and the action goes on, which is why the file below can be opened.
    qv::script_input(1, wxString('w', 150));
    ActOn<Cap_Questn> answer([](Cap_Questn& q) {
        text_box(&q, Cap_Questn::ID_TEXTCTRL1)->ChangeValue("open up");
        click(&q, Cap_Questn::ID_BUTTON2);
    });
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_TRUE(saw("Alert! suggested determinate excessively long\n truncating!"));
    // The cap word must be given again to open the file; it comes from the cap question, not from
    // the deterministic word.
    const enctest::restored back = open(cipher, bob_, "open up");
    EXPECT_TRUE(back.compound);
    EXPECT_EQ(qvtest::read_file(back.path), "deterministic");
}

TEST_F(EncipherDialogs, SignAndEncipherRefusals) {
    const std::string doc = document("r.txt", "r");
    const std::string cipher = docs_ + "/r.cip";
    enciph_n_authent dialog(nullptr, context());   // no default private key
    EXPECT_TRUE(saw("Could not load default private key!"));
    // A default that cannot be loaded is set to "empty", as with the public key.
    EXPECT_EQ(default_privkey_, "empty");
    text_box(&dialog, enciph_n_authent::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(doc));
    text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->ChangeValue(wxString::FromUTF8(cipher));
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_TRUE(saw("No private key loaded: select a signing key first.\nDid nothing."));

    // The signer picked from the store gets its point on its domain.
    ActOn<ellky_load1> pick([](ellky_load1& p) {
        const wxArrayString& ids = p.listed_ids();
        static_cast<wxListBox*>(p.FindWindow(ellky_load1::ID_LISTBOX1))->SetSelection(ids.Index("alice-1"));
        click(&p, ellky_load1::ID_BUTTON2);
    });
    click(&dialog, enciph_n_authent::ID_BUTTON4);
    // The picker path writes two blanks after the comma, the constructor only one; the comparison
    // is exact, so both spellings matter to these tests.
    EXPECT_EQ(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL3)->GetValue(), "alice-1,  Alice Example");
    // Comparing Ax shows that the public point belonging to the private key is in the shared
    // privkey_ after the pick, which signing relies on.
    EXPECT_EQ(signtest::hex_of(privkey_.A.x), signtest::hex_of(alice_.A.x));

    // Accepted, the file is signed and enciphered.
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_TRUE(wxFileName::FileExists(wxString::FromUTF8(cipher)));
    EXPECT_EQ(qvtest::read_file(doc), "r");

    // A refused guard stops before anything is asked or signed, and ends the
    // dialog: a press after it runs nothing either.
    ASSERT_EQ(std::remove(cipher.c_str()), 0);
    armed_ = false;
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(cipher)));
    EXPECT_TRUE(dialog.refused());
    armed_ = true;
    click(&dialog, enciph_n_authent::ID_BUTTON5);
    EXPECT_FALSE(wxFileName::FileExists(wxString::FromUTF8(cipher)));
}

TEST_F(EncipherDialogs, OutputFolderChangeKeepsTheName) {
    enciph_n_authent dialog(nullptr, context());
    // The path need not exist: only its last part matters when the folder is changed.
    text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->ChangeValue("/somewhere/report.pdf");
    click(&dialog, enciph_n_authent::ID_BUTTON7);
    EXPECT_TRUE(saw("aborted"));
    // With nothing scripted the folder chooser is cancelled, and the field must keep its text
    // unchanged.
    EXPECT_EQ(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue(), "/somewhere/report.pdf");
    qv::script_path(wxString::FromUTF8(docs_));
    click(&dialog, enciph_n_authent::ID_BUTTON7);
    EXPECT_TRUE(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue().StartsWith(wxString::FromUTF8(docs_)));
    // The ending goes with the old folder: "/somewhere/report.pdf" becomes "/report" under the
    // chosen one.
    EXPECT_TRUE(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue().EndsWith("/report"));
    // In this dialog a dropped folder is turned away as a file that does not exist, with a
    // different message from the one the encipher dialog gives.
    drop(&dialog, enciph_n_authent::ID_TEXTCTRL1, {wxString::FromUTF8(docs_)});
    EXPECT_TRUE(saw("File does not exist\nDrop rejected!"));
}

TEST_F(EncipherDialogs, TimedCloseDisarmsAndWaitsForARunningAction) {
    // A short tick, set before the dialog is built, lets the time limit pass quickly enough for a
    // test.
    tick_ms_ = 5;
    enciph_n_authent dialog(nullptr, context());
    apptest::WhenModal act(dialog, [&] {
        // A picker left open past the limit holds the end off: it is closed
        // only once the dialog's clock has passed the limit, however slowly
        // a busy machine lets the clock tick.
        ActOn<ellky_load1> slow([&](ellky_load1& p) {
            // Keeps handling events while the picker is open, since the dialog's clock cannot
            // advance otherwise. Waiting until 5 ticks past the limit makes sure the end was
            // already due; the bound of 60000 keeps a clock that stands still from hanging the
            // test.
            EXPECT_TRUE(apptest::run_events_until(
                [&] { return dialog.ticks() > enciph_n_authent::tick_limit + 5; }, 60000));
            EXPECT_EQ(disarms_, 0);
            click(&p, ellky_load1::ID_BUTTON1);
        });
        // Returns only after the picker has closed. The count of disarms is checked once more
        // right after it, because the end may come only when this action is over.
        click(&dialog, enciph_n_authent::ID_BUTTON4);
        EXPECT_GT(dialog.ticks(), enciph_n_authent::tick_limit);
        EXPECT_EQ(disarms_, 0);
    });
    // No button that ends the dialog is pressed here, so the result `ended` has to come from the
    // time limit.
    EXPECT_EQ(dialog.ShowModal(), enciph_n_authent::ended);
    // Guards against an empty success: had the dialog ended before the steps ran, none of the
    // checks inside them would have been made.
    EXPECT_TRUE(act.acted());
    // Exactly one disarm, even though several ticks past the limit went by while the end was held
    // off.
    EXPECT_EQ(disarms_, 1);
}

}  // namespace
