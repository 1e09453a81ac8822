// The decipher dialog driven by its events on a context of the test's own:
// the cipher file chosen, its key loaded from a real key store of the test,
// "Do Decipher" on plain and capped files, and the refusals.
#include <wx/checkbox.h>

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

    // A stored key and a cipher file of `text` for it, named letter.txt.
    std::string cipher_for(ell_privkey& k, const std::string& text, bool cap) {
        const std::string plain_dir = qvtest::fresh_dir("plain");
        qvtest::write_file(plain_dir + "/letter.txt", text);
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain_dir + "/letter.txt");
        r.cipher_path = wxString::FromUTF8(work_ + "/cipher");
        r.algorithm = "F_cnt_1c";
        r.recipient = ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name);
        r.cap = cap;
        r.show_progress = false;
        EXPECT_EQ(encipher_for_key(r, enctest::answer_cap("cap word")), encipher_outcome::enciphered);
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
    EXPECT_EQ(default_privkey_, "dora-1");
    EXPECT_EQ(last_crypt_dir_, wxString::FromUTF8(work_));

    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "the secret letter\n");
    EXPECT_TRUE(saw("successfully deciphered!"));
    EXPECT_TRUE(saw("Not checked: nothing in this file authenticates its body"));
}

TEST_F(DecipherDialog, CappedFileAsksForTheWord) {
    ell_privkey k = new_key("dora-2", "Dora Example");
    store(k);
    privkey_ = k;
    const std::string cipher = cipher_for(k, "capped text", true);
    deciph_dialog dialog(nullptr, context());
    text_box(&dialog, deciph_dialog::ID_TEXTCTRL1)->ChangeValue(wxString::FromUTF8(cipher));
    qv::script_input(1, "cap word");
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
    EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "capped text");

    // Refusing the question ends the run with nothing written.
    std::remove((work_ + "/letter.txt").c_str());
    qv::script_input(0, "");
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::cap_aborted));
    EXPECT_TRUE(saw("Aborted, Do nothing!"));
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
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

}  // namespace
