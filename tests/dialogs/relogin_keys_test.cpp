// The dialogs that act with the current private key, after the session sat
// idle: the action's guard disarms the session (the key becomes the
// placeholder), the re-login is accepted, and the action completes with the
// key the dialog showed, taken again (from the store, or for the key dialog
// from its own boxes). A key gone from the store meanwhile is told, and the
// action stops with nothing written.
#include <wx/choice.h>

#include "LoadEllKey.h"
#include "PWShow.h"
#include "deciph_dialog.h"
#include "dialog_fixture.h"
#include "elliptic_decipher.h"
#include "elliptic_test_util.h"
#include "ellip_ky_sav.h"
#include "ellky_load1.h"
#include "enciph_n_authent.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_field.h"
#include "sign_ellip.h"
#include "sign_files.h"
#include "sign_ops_util.h"
#include "time_stamp.h"
#include "timstamp.h"
#include "verify_signature.h"

using apptest::click;
using apptest::text_box;
using dlgtest::ActOn;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

bool same_point(const ell_point& a, const ell_point& b) {
    return longnumber::compare(a.x, b.x) == 0 && longnumber::compare(a.y, b.y) == 0;
}

class ReloginKeys : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        enctest::install_engine_source();
        work_ = qvtest::fresh_dir("work");
        tray_ = wx(qvtest::fresh_dir("tray") + "/");
        user_ = new_key("ulla-1", "Ulla Example");
        other_ = new_key("rolf-2", "Rolf Example");
        store(user_);
        store(other_);
    }

    ell_pubkey public_of(const ell_privkey& k) { return ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name); }

    std::string document(const std::string& name, const std::string& content) {
        const std::string path = work_ + "/" + name;
        qvtest::write_file(path, content);
        return path;
    }

    // A cipher file of `text` for the user's key, made from "letter.txt".
    std::string cipher_for_user(const std::string& text) {
        const std::string plain_dir = qvtest::fresh_dir("plain");
        qvtest::write_file(plain_dir + "/letter.txt", text);
        encipher_request r;
        r.plain_path = wx(plain_dir + "/letter.txt");
        r.cipher_path = wx(work_ + "/cipher");
        r.algorithm = "F_cnt_1c";
        r.recipient = public_of(user_);
        r.show_progress = false;
        EXPECT_EQ(encipher_for_key(r, enctest::answer_cap("")), encipher_outcome::enciphered);
        return work_ + "/cipher";
    }

    // The key dialog's secret-key box as text.
    static wxString secret_box(ellip_ky_sav& d) {
        qv::secret_text text;
        qv::read_secret_field(*text_box(&d, ellip_ky_sav::ID_TEXTCTRL4), text);
        return text.str();
    }

    // Marks the session idle: the next guard disarms and asks the re-login.
    void leave_idle() { idle_ = true; }

    std::string work_;
    ell_privkey user_, other_;
};

// One row per action that uses the loaded key: the key loaded and shown, the
// session left idle, the action pressed, the re-login accepted; the action's
// own result shows it was done with the user's key.
TEST_F(ReloginKeys, AnAcceptedReloginCompletesTheActionWithTheKeyShown) {
    struct row {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<row> rows = {
        {"decipher",
         [&] {
             const std::string cipher = cipher_for_user("the letter after a pause\n");
             deciph_dialog dialog(nullptr, context());
             qv::script_path(wx(cipher));
             click(&dialog, deciph_dialog::ID_BUTTON1);   // the header's key is loaded and shown
             ASSERT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL2)->GetValue(), "ulla-1");
             leave_idle();
             click(&dialog, deciph_dialog::ID_BUTTON4);
             EXPECT_EQ(dialog.last_outcome(), static_cast<int>(decipher_outcome::deciphered));
             EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "the letter after a pause\n");
         }},
        {"decipher, the re-login asked under the key picker, which is left without a choice",
         [&] {
             const std::string cipher = cipher_for_user("picked nothing\n");
             deciph_dialog dialog(nullptr, context());
             qv::script_path(wx(cipher));
             click(&dialog, deciph_dialog::ID_BUTTON1);
             {
                 // The picker's own guard disarms ("load" with nothing chosen);
                 // then it is left by its exit.
                 ActOn<ellky_load1> in_picker([this](ellky_load1& p) {
                     leave_idle();
                     click(&p, ellky_load1::ID_BUTTON2);
                     click(&p, ellky_load1::ID_BUTTON1);
                 });
                 click(&dialog, deciph_dialog::ID_BUTTON2);
             }
             EXPECT_EQ(text_box(&dialog, deciph_dialog::ID_TEXTCTRL2)->GetValue(), "ulla-1");
             click(&dialog, deciph_dialog::ID_BUTTON4);
             EXPECT_EQ(qvtest::read_file(work_ + "/letter.txt"), "picked nothing\n");
         }},
        {"signing",
         [&] {
             const std::string doc = document("report.txt", signtest::sample_text(3000));
             sign_ellip dialog(nullptr, context());
             ASSERT_EQ(text_box(&dialog, sign_ellip::ID_TEXTCTRL2)->GetValue(), "ulla-1");
             text_box(&dialog, sign_ellip::ID_TEXTCTRL1)->ChangeValue(wx(doc));
             leave_idle();
             click(&dialog, sign_ellip::ID_BUTTON3);
             EXPECT_TRUE(saw("Signature was created (*.ecsg)"));
             EXPECT_EQ(verify_signature(wx(doc), wx(doc + ".ecsg"), public_of(user_)), verdict::verified);
         }},
        {"signing several files",
         [&] {
             const std::string first = document("one.txt", signtest::sample_text(600, 5));
             const std::string second = document("two.txt", signtest::sample_text(700, 6));
             chosen_files_ = {wx(first), wx(second)};
             sign_ellip dialog(nullptr, context());
             leave_idle();
             click(&dialog, sign_ellip::ID_BUTTON5);
             chosen_files_.clear();
             EXPECT_TRUE(saw("signed 2 files out of 2 requests"));
             for (const std::string& doc : {first, second})
                 EXPECT_EQ(verify_signature(wx(doc), wx(doc + ".ecsg"), public_of(user_)), verdict::verified) << doc;
         }},
        {"sign and encipher",
         [&] {
             default_pubkey_ = "rolf-2";
             const std::string doc = document("contract.txt", signtest::sample_text(2000, 1));
             enciph_n_authent dialog(nullptr, context());
             ASSERT_TRUE(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL3)->GetValue().StartsWith("ulla-1, "));
             qv::script_path(wx(doc));
             click(&dialog, enciph_n_authent::ID_BUTTON2);
             const std::string cipher = text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue().utf8_string();
             static_cast<wxChoice*>(dialog.FindWindow(enciph_n_authent::ID_CHOICE2))->SetSelection(2);   // JH
             static_cast<wxChoice*>(dialog.FindWindow(enciph_n_authent::ID_CHOICE1))->SetSelection(9);   // flightx
             leave_idle();
             click(&dialog, enciph_n_authent::ID_BUTTON5);
             EXPECT_TRUE(saw("concatenated signature and file successfully enciphered!"));
             enctest::restored back;
             std::string why;
             ASSERT_TRUE(enctest::decipher_elliptic(cipher, other_, wxString(), false, back, why)) << why;
             ASSERT_TRUE(back.compound);
             qvtest::write_file(back.path + ".ecsg", back.signature);
             EXPECT_EQ(verify_signature(wx(back.path), wx(back.path + ".ecsg"), public_of(user_)), verdict::verified);
         }},
        {"sign and encipher, the re-login asked under the recipient picker, which is left without a choice",
         [&] {
             default_pubkey_ = "rolf-2";
             privkey_ = ell_privkey();   // the dialog loads the default key itself
             const std::string doc = document("memo.txt", signtest::sample_text(800, 4));
             enciph_n_authent dialog(nullptr, context());
             ASSERT_TRUE(text_box(&dialog, enciph_n_authent::ID_TEXTCTRL3)->GetValue().StartsWith("ulla-1, "));
             {
                 // The dialog's first guard comes after the picker's.
                 ActOn<LoadEllKey> in_picker([this](LoadEllKey& p) {
                     leave_idle();
                     click(&p, LoadEllKey::ID_BUTTON2);
                     click(&p, LoadEllKey::ID_BUTTON1);
                 });
                 click(&dialog, enciph_n_authent::ID_BUTTON3);
             }
             qv::script_path(wx(doc));
             click(&dialog, enciph_n_authent::ID_BUTTON2);
             const std::string cipher = text_box(&dialog, enciph_n_authent::ID_TEXTCTRL4)->GetValue().utf8_string();
             static_cast<wxChoice*>(dialog.FindWindow(enciph_n_authent::ID_CHOICE2))->SetSelection(2);
             static_cast<wxChoice*>(dialog.FindWindow(enciph_n_authent::ID_CHOICE1))->SetSelection(9);
             click(&dialog, enciph_n_authent::ID_BUTTON5);
             enctest::restored back;
             std::string why;
             ASSERT_TRUE(enctest::decipher_elliptic(cipher, other_, wxString(), false, back, why)) << why;
             qvtest::write_file(back.path + ".ecsg", back.signature);
             EXPECT_EQ(verify_signature(wx(back.path), wx(back.path + ".ecsg"), public_of(user_)), verdict::verified);
         }},
        {"time stamp",
         [&] {
             const std::string doc = document("minutes.txt", signtest::sample_text(1500, 2));
             timstamp dialog(nullptr, context());
             ASSERT_EQ(text_box(&dialog, timstamp::ID_KYID_CTRL)->GetValue(), "ulla-1");
             qv::script_path(wx(doc));
             click(&dialog, timstamp::ID_BUTTON3);
             static_cast<wxChoice*>(dialog.FindWindow(timstamp::ID_CHOICE1))->SetSelection(0);
             leave_idle();
             click(&dialog, timstamp::ID_BUTTON2);
             EXPECT_TRUE(saw("Timestamp generated!"));
             stamp_check_report report;
             EXPECT_EQ(check_time_stamp(wx(doc), wx(doc + ".ects"), public_of(user_), [] { return true; }, report),
                       stamp_verdict::valid);
         }},
        {"key dialog: show the key",
         [&] {
             ellip_ky_sav dialog(nullptr, context());
             const wxString before = secret_box(dialog);
             wxString shown;
             ActOn<PWShow> viewer([&shown](PWShow& v) {
                 qv::secret_text text;
                 qv::read_secret_field(*text_box(&v, PWShow::ID_TEXTCTRL1), text);
                 shown = text.str();
                 click(&v, PWShow::ID_BUTTON1);
             });
             leave_idle();
             click(&dialog, ellip_ky_sav::ID_BUTTON9);
             EXPECT_FALSE(before.empty());
             EXPECT_EQ(shown, before);
             qv::wipe_text(shown);
         }},
        {"key dialog: export the public part",
         [&] {
             const std::string out = work_ + "/ulla-1.pell";
             ellip_ky_sav dialog(nullptr, context());
             qv::script_path(wx(out));
             leave_idle();
             click(&dialog, ellip_ky_sav::ID_BUTTON3);
             EXPECT_TRUE(saw("Public key exported to"));
             EXPECT_EQ(qvtest::read_file(out),
                       pell_text(ell_pubkey::from_parts(user_.A, user_.domain_name, user_.key_id, user_.holder_name)));
         }},
        {"key dialog: export the secret key",
         [&] {
             const std::string out = work_ + "/backup";
             ellip_ky_sav dialog(nullptr, context());
             qv::script_input(1, "good words");
             qv::script_input(1, "good words");
             qv::script_path(wx(out));
             leave_idle();
             click(&dialog, ellip_ky_sav::ID_BUTTON7);
             EXPECT_TRUE(saw("Secret key exported to"));
             // Back in through the dialog: the user's key.
             privkey_ = other_;
             qv::script_path(wx(out + ".ciph"));
             qv::script_input(1, "good words");
             click(&dialog, ellip_ky_sav::ID_BUTTON8);
             EXPECT_EQ(longnumber::compare(privkey_.d, user_.d), 0);
             EXPECT_EQ(privkey_.key_id, "ulla-1");
         }},
        {"key dialog: store a new key",
         [&] {
             ellip_ky_sav dialog(nullptr, context());
             click(&dialog, ellip_ky_sav::ID_BUTTON5);   // a new key, not stored yet
             const wxString id = "ulla" + dialog.suffix_of_id();
             text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->ChangeValue(id);
             text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->ChangeValue("Ulla Example");
             ell_privkey made(privkey_);
             made.key_id = id;
             leave_idle();
             click(&dialog, ellip_ky_sav::ID_BUTTON2);
             EXPECT_TRUE(saw("Private key securely stored"));
             EXPECT_TRUE(loads(made));
             ell_pubkey pub;
             ASSERT_TRUE(read_stored_pubkey_in(folder, key, pub, id));
             EXPECT_TRUE(same_point(pub.A, made.A));
         }},
        {"key dialog: the internal public entry of a new key",
         [&] {
             ellip_ky_sav dialog(nullptr, context());
             click(&dialog, ellip_ky_sav::ID_BUTTON5);
             const wxString id = "ulla" + dialog.suffix_of_id();
             text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL1)->ChangeValue(id);
             text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL2)->ChangeValue("Ulla Example");
             ell_privkey made(privkey_);
             made.key_id = id;
             qv::script_yes_no(1);   // the private key is stored as well
             leave_idle();
             click(&dialog, ellip_ky_sav::ID_BUTTON10);
             ell_pubkey pub;
             ASSERT_TRUE(read_stored_pubkey_in(folder, key, pub, id));
             EXPECT_TRUE(same_point(pub.A, made.A));
             EXPECT_TRUE(loads(made));
         }},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        work_ = qvtest::fresh_dir("work");
        privkey_ = user_;
        default_privkey_ = "ulla-1";
        disarms_ = 0;
        qv::clear_scripted_answers();
        qv::stop_capturing_output();
        qv::start_capturing_output();
        r.run();
        // The row's action met the idle session: one disarm, one re-login.
        EXPECT_FALSE(idle_) << "the action asked no guard";
        EXPECT_EQ(disarms_, 1);
        EXPECT_FALSE(saw("could not load private key")) << qv::captured_output();
        idle_ = false;
    }
}

// The key the dialog showed is no longer in the store: told as a failed key
// load, and the action stops with nothing written; the dialog stays open.
TEST_F(ReloginKeys, AKeyGoneFromTheStoreIsToldAndTheActionStops) {
    const std::string cipher = cipher_for_user("never to be read\n");
    deciph_dialog dialog(nullptr, context());
    qv::script_path(wx(cipher));
    click(&dialog, deciph_dialog::ID_BUTTON1);
    ASSERT_EQ(privkey_.key_id, "ulla-1");
    {
        qvtest::CapturedOutput quiet;
        ASSERT_EQ(delete_private_key(folder, key, "ulla-1"), delete_outcome::deleted);
    }
    qv::start_capturing_output();
    leave_idle();
    click(&dialog, deciph_dialog::ID_BUTTON4);
    EXPECT_FALSE(idle_);
    EXPECT_TRUE(saw("could not load private key :-(")) << qv::captured_output();
    EXPECT_EQ(dialog.last_outcome(), -1) << "no decipher ran";
    EXPECT_FALSE(qv::file_exists(work_ + "/letter.txt"));
    EXPECT_FALSE(dialog.refused());
    EXPECT_TRUE(is_placeholder_key(privkey_));
}

}  // namespace
