// The decipher dialog driven by its events on a context of the test's own:
// the cipher file chosen, its key loaded from a real key store of the test,
// "Do Decipher" on plain and capped files, and the refusals.
#include <wx/checkbox.h>

#include "Cap_Questn.h"
#include "deciph_dialog.h"
#include "dialog_fixture.h"
#include "elliptic_decipher.h"
#include "elliptic_test_util.h"

using apptest::click;
using apptest::text_box;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

class DecipherDialog : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        enctest::install_engine_source();
        work_ = qvtest::fresh_dir("work");
    }

    // A stored key and a cipher file of `text` for it, made from a file named
    // `name`; a capped one is keyed by "cap word" (or `word`, under the older
    // key derivation when `legacy`).
    std::string cipher_for(ell_privkey& k, const std::string& text, bool cap,
                           const std::string& name = "letter.txt", const char* algorithm = "F_cnt_1c",
                           const std::string& word = "cap word", bool legacy = false) {
        const std::string plain_dir = qvtest::fresh_dir("plain");
        qvtest::write_file(plain_dir + "/" + name, text);
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain_dir + "/" + name);
        r.cipher_path = wxString::FromUTF8(work_ + "/cipher");
        r.algorithm = algorithm;
        r.recipient = ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name);
        r.cap = cap;
        r.show_progress = false;
        EXPECT_EQ(encipher_for_key(r, enctest::answer_cap(word, legacy)), encipher_outcome::enciphered);
        return work_ + "/cipher";
    }

    std::string work_;
};

TEST_F(DecipherDialog, ChosenFileLoadsItsKeyAndDeciphers) {
    ell_privkey k = new_key("dora-1", "Dora Example");
    store(k);
    const std::string cipher = cipher_for(k, "the secret letter\n", false);
    deciph_dialog dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL4)->GetValue(), "domnam");
    qv::script_path(wxString::FromUTF8(cipher));
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->GetValue(), wxString::FromUTF8(cipher));
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL2)->GetValue(), "dora-1");
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL3)->GetValue(), "Dora Example");
    EXPECT_EQ(privkey_.key_id, "dora-1");
    EXPECT_TRUE(saw("sucessfully selected appropriate private key."));
    EXPECT_EQ(default_privkey_, "dora-1");
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(work_));

    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "the secret letter\n");
    EXPECT_TRUE(saw("successfully deciphered!"));
    EXPECT_TRUE(saw("Not checked: nothing in this file authenticates its body"));
}

TEST_F(DecipherDialog, RefusalsAndUnknownKeys) {
    ell_privkey stored = new_key("dora-3", "Dora Example");
    store(stored);
    ell_privkey other = new_key("nobody-9", "No Body");
    const std::string cipher = cipher_for(other, "for someone else", false);
    deciph_dialog dialog(nullptr, context());

    qv::script_path("");
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_TRUE(saw("Empty filename, aborting!"));
    EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->GetValue(), "");

    qv::script_path(wxString::FromUTF8(cipher));
    click(&dialog, deciph_dialog::ID_BUTTON1);
    EXPECT_TRUE(saw("private_key_id: nobody-9 not in store! no autoload"));

    // The current key is the wrong one: never a success.
    privkey_ = stored;
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_NE(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
    EXPECT_TRUE(saw("Attention, cipher-Key id: nobody-9"));

    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(work_ + "/none"));
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_TRUE(saw("file to decipher does not exist!"));
}

// ---- the cap question -----------------------------------------------------

// Answers each cap question, in turn, with the next of `replies` once it is in
// its modal run ("Abort" when they are used up), and records what it showed.
struct CapReplies : apptest::Watcher {
    struct reply {
        const char* word;   // nullptr: "Abort"
        bool legacy;
    };
    explicit CapReplies(std::vector<reply> r) : replies(std::move(r)) {
        answer = [this](wxDialog* d) {
            auto* q = dynamic_cast<Cap_Questn*>(d);
            if (!q) return static_cast<int>(wxID_NONE);
            titles.push_back(q->GetTitle());
            fields.push_back(text_box(q, Cap_Questn::ID_TEXTCTRL1)->GetValue());
            ticked.push_back(tick_box(q)->GetValue());
            const std::size_t n = asked++;
            q->CallAfter([this, q, n] {
                if (n >= replies.size() || !replies[n].word) {
                    click(q, Cap_Questn::ID_BUTTON1);
                    return;
                }
                text_box(q, Cap_Questn::ID_TEXTCTRL1)->ChangeValue(replies[n].word);
                tick_box(q)->SetValue(replies[n].legacy);
                click(q, Cap_Questn::ID_BUTTON2);
            });
            return static_cast<int>(wxID_NONE);
        };
    }
    static wxCheckBox* tick_box(wxWindow* q) { return static_cast<wxCheckBox*>(q->FindWindow(Cap_Questn::ID_CHECKBOX1)); }

    std::vector<reply> replies;
    std::size_t asked = 0;
    std::vector<wxString> titles, fields;
    std::vector<bool> ticked;
};

TEST_F(DecipherDialog, CappedFileAsksTheCapQuestionEachPass) {
    ell_privkey k = new_key("dora-2", "Dora Example");
    store(k);
    privkey_ = k;
    const std::string cipher = cipher_for(k, "capped text", true);
    deciph_dialog dialog(nullptr, context());
    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
    {
        CapReplies cap({{"wrong word", false}, {"cap word", false}});
        click(&dialog, deciph_dialog::ID_BUTTON4);
        EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
        ASSERT_EQ(cap.asked, 2u);
        EXPECT_EQ(cap.titles[0], "cipher may be REZE-Capped, give REZE-Cap key!");
        // The field starts with "intrinsic" again after a wrong word.
        EXPECT_EQ(cap.fields, (std::vector<wxString>{"intrinsic", "intrinsic"}));
        EXPECT_TRUE(saw("attempt failed!\nTry again ?"));
        EXPECT_TRUE(saw("successful decapping!"));
    }
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "capped text");

    // "Abort" ends the run with nothing written.
    std::remove((work_ + "/letter.txt").c_str());
    {
        CapReplies cap({{nullptr, false}});
        click(&dialog, deciph_dialog::ID_BUTTON4);
        EXPECT_EQ(cap.asked, 1u);
    }
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::cap_aborted));
    EXPECT_TRUE(saw("Aborted, Do nothing!"));
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
}

// A cap keyed by a word under the older key derivation opens only with
// "use legacy KDF" ticked; the box starts clear on every pass.
TEST_F(DecipherDialog, LegacyCapOpensWithTheBoxTicked) {
    ell_privkey k = new_key("dora-4", "Dora Example");
    store(k);
    privkey_ = k;
    const std::string cipher = cipher_for(k, "capped the older way\n", true, "old letter.txt", "flight", "old word", true);
    ASSERT_FALSE(HasFailure());

    deciph_dialog dialog(nullptr, context());
    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
    CapReplies cap({{"old word", false}, {"old word", true}});
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(cap.asked, 2u);
    EXPECT_EQ(cap.ticked, (std::vector<bool>{false, false}));
    // The stored name carries no blanks.
    EXPECT_EQ(qvtest::read_file(work_ + "/old_letter.txt"), "capped the older way\n");
}

}  // namespace
