// The three accessories driven by their events on a context of the test's
// own: a file enciphered under a password and back, a wrong password and two
// typings that differ, the key preview that shows no key, an older cipher
// file read only on a yes; a hash file beside its file; primes from typed
// starts, and the question every 400 candidates answered both ways.
#include <openssl/evp.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/spinctrl.h>

#include <cstdio>
#include <memory>
#include <string>

#include "advancd_symm.h"
#include "cipher_support.h"
#include "curve.h"
#include "get_prime.h"
#include "dialog_fixture.h"
#include "freed_text.h"
#include "secret_field.h"
#include "longnumber.h"
#include "makehash.h"
#include "messages.h"
#include "password_cipher.h"
#include "path_text.h"
#include "program_state.h"
#include "program_values.h"
#include "test_env.h"
#include "thrower.h"
#include "wx_user_interface.h"

using apptest::click;
using apptest::drop;
using apptest::press_enter;
using apptest::text_box;

namespace {

wxString W(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::string hex_of(const unsigned char* p, std::size_t n) {
    static const char d[] = "0123456789abcdef";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += {d[p[i] >> 4], d[p[i] & 15]};
    return s;
}

std::string sha256_hex(const std::string& data) {
    unsigned char md[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    EVP_Digest(data.data(), data.size(), md, &n, EVP_sha256(), nullptr);
    return hex_of(md, n);
}

// Messages are printed and collected, questions and file choices take
// scripted answers; the dialogs work on settings and a stretch domain of the
// test's own.
class AccessoriesTest : public dlgtest::DialogTest {
protected:
    void SetUp() override {
        dlgtest::DialogTest::SetUp();
        qv::init_program_state();
        qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
            return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n));
        });
        stretch_domain_.set_stretchdom_253();
        dir_ = qvtest::fresh_dir("accdlg");
    }

    qv::dialog_context context() {
        qv::session_calls session{[] { return true; }, [] {}, [](ell_privkey&, const wxString&) { return false; },
                                  [](ell_pubkey&, const wxString&) { return false; }};
        return qv::dialog_context{session,
                                  {docpath_, last_sign_dir_, privkey_id_, pubkey_id_, def_hash_, cryptpath_,
                                   last_crypt_dir_, def_cip_},
                                  {privkey_, pubkey_, domain_, secrets_, storage_key_, stretch_domain_},
                                  [](wxWindow*, const wxString&) { return std::vector<wxString>(); }};
    }

    std::string file(const std::string& name, const std::string& data) {
        const std::string path = dir_ + "/" + name;
        qvtest::write_file(path, data);
        return path;
    }

    std::string dir_;
    wxString docpath_, last_sign_dir_, privkey_id_, pubkey_id_, cryptpath_, last_crypt_dir_;
    std::int32_t def_hash_ = -1;
    std::int32_t def_cip_ = -1;
    ell_privkey privkey_;
    ell_pubkey pubkey_;
    ell_domain domain_;
    ell_domain stretch_domain_;
    wxString secrets_;
    longnumber storage_key_;
};

// ---- hardened password encryption -------------------------------------------------

class PasswordDialog {
public:
    explicit PasswordDialog(const qv::dialog_context& c) : d(nullptr, c) {
        // Cheap stretching keeps the test quick; the dialog passes it on as it is.
        static_cast<wxSpinCtrl*>(d.FindWindow(advancd_symm::ID_SPINCTRL1))->SetValue(1);
        choice()->SetSelection(5);
    }
    void type(const char* password, const char* again) {
        text_box(&d, advancd_symm::ID_TEXTCTRL4)->ChangeValue(wxString::FromUTF8(password));
        text_box(&d, advancd_symm::ID_TEXTCTRL6)->ChangeValue(wxString::FromUTF8(again));
    }
    // As typing puts the characters in: no copy of the text on the way.
    void type_in_place(const char* password, const char* again) {
        qv::put_secret_field(*text_box(&d, advancd_symm::ID_TEXTCTRL4), password, std::strlen(password));
        qv::put_secret_field(*text_box(&d, advancd_symm::ID_TEXTCTRL6), again, std::strlen(again));
    }
    void file(const std::string& path) { text_box(&d, advancd_symm::ID_TEXTCTRL1)->ChangeValue(W(path)); }
    wxString password() { return text_box(&d, advancd_symm::ID_TEXTCTRL4)->GetValue(); }
    wxString again() { return text_box(&d, advancd_symm::ID_TEXTCTRL6)->GetValue(); }
    wxString salt() { return text_box(&d, advancd_symm::ID_TEXTCTRL2)->GetValue(); }
    wxString preview() { return text_box(&d, advancd_symm::ID_TEXTCTRL5)->GetValue(); }
    wxChoice* choice() { return static_cast<wxChoice*>(d.FindWindow(advancd_symm::ID_CHOICE1)); }
    advancd_symm d;
};

TEST_F(AccessoriesTest, PasswordDialogOpensWithItsSaltDomainMaskedFieldsAndPreselectedCipher) {
    const struct {
        std::int32_t def_cip;
        int selected;
    } cases[] = {{-1, wxNOT_FOUND}, {0, 0}, {1, 11}, {2, 16}, {3, 14}, {7, 9}, {8, 17}, {9, wxNOT_FOUND}};
    wxString earlier_salt;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.def_cip);
        def_cip_ = c.def_cip;
        advancd_symm d(nullptr, context());
        EXPECT_EQ(static_cast<wxChoice*>(d.FindWindow(advancd_symm::ID_CHOICE1))->GetSelection(), c.selected);
        EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL3)->GetValue(), "stretchdom_253");
        const wxString salt = text_box(&d, advancd_symm::ID_TEXTCTRL2)->GetValue();
        EXPECT_GE(salt.length(), 60u);
        EXPECT_NE(salt, earlier_salt) << "every dialog draws its own salt";
        earlier_salt = salt;
        EXPECT_TRUE(text_box(&d, advancd_symm::ID_TEXTCTRL4)->HasFlag(wxTE_PASSWORD));
        EXPECT_TRUE(text_box(&d, advancd_symm::ID_TEXTCTRL6)->HasFlag(wxTE_PASSWORD));
        EXPECT_EQ(static_cast<wxSpinCtrl*>(d.FindWindow(advancd_symm::ID_SPINCTRL1))->GetValue(), 40);
        EXPECT_TRUE(static_cast<wxCheckBox*>(d.FindWindow(advancd_symm::ID_PLSC))->GetValue());
        click(&d, advancd_symm::ID_BUTTON4);
        EXPECT_NE(text_box(&d, advancd_symm::ID_TEXTCTRL2)->GetValue(), salt) << "New/other salt";
    }
}

TEST_F(AccessoriesTest, FileIsEncipheredAndDecipheredThroughTheDialog) {
    const std::string plain = "meet me at the old mill at noon\n" + std::string(3000, 'x');
    const std::string path = file("note.txt", plain);
    PasswordDialog p(context());
    p.file(path);
    p.type("s3cret pass", "s3cret pass");
    click(&p.d, advancd_symm::ID_BUTTON2);  // Do symmetric: the name does not end in "ciph"
    ASSERT_TRUE(wxFileName::FileExists(W(path + "_ciph"))) << qv::captured_output();
    EXPECT_TRUE(saw("salted and stretched cipher *_ciph created"));
    EXPECT_EQ(p.password(), "") << "the password leaves the fields once used";
    EXPECT_EQ(p.again(), "");
    const std::string ciph = qvtest::read_file(path + "_ciph");
    EXPECT_EQ(ciph.find("salt: " + p.salt().utf8_string() + " \nalgo: Zozud_l \nstretch: 1 stretchdom_253 \nMAC: "),
              0u);
    EXPECT_EQ(ciph.find("s3cret"), std::string::npos);
    EXPECT_FALSE(wxFileName::FileExists("prep_file.pre")) << "no scratch file in the working folder";

    ASSERT_EQ(0, std::remove(path.c_str()));
    p.file(path + "_ciph");
    p.type("s3cret pass", "");  // deciphering asks the password once
    press_enter(&p.d, advancd_symm::ID_TEXTCTRL4);  // Enter does what "Do symmetric" does
    EXPECT_TRUE(saw("deciphered."));
    EXPECT_EQ(qvtest::read_file(path), plain);
    EXPECT_EQ(p.password(), "");
}

TEST_F(AccessoriesTest, WrongPasswordAndDifferingTypingsWriteNothing) {
    const std::string path = file("data.bin", std::string(1000, '\7'));
    PasswordDialog p(context());
    p.file(path);
    p.type("one", "two");
    click(&p.d, advancd_symm::ID_BUTTON5);  // Force ENcipher
    EXPECT_TRUE(saw("the two passwords differ"));
    EXPECT_FALSE(wxFileName::FileExists(W(path + "_ciph")));

    p.type("right", "right");
    click(&p.d, advancd_symm::ID_BUTTON5);
    ASSERT_TRUE(wxFileName::FileExists(W(path + "_ciph")));
    ASSERT_EQ(0, std::remove(path.c_str()));
    p.file(path + "_ciph");
    p.type("wrong", "");
    click(&p.d, advancd_symm::ID_BUTTON6);  // Force DEcipher
    EXPECT_TRUE(saw("Wrong password or violation of ciphertext integrity!\ndeciphering rejected!"));
    EXPECT_FALSE(wxFileName::FileExists(W(path)));
    EXPECT_EQ(p.password(), "") << "a refused password is typed again";

    // A missing file stops before the password is used: it stays for the next try.
    p.file(dir_ + "/nothing_here");
    p.type("right", "right");
    click(&p.d, advancd_symm::ID_BUTTON2);
    EXPECT_TRUE(saw("file to encipher does not exist!\nDo Nothing."));
    EXPECT_EQ(p.password(), "right");
}

TEST_F(AccessoriesTest, PreviewShowsAFingerprintAndNeverTheKey) {
    PasswordDialog p(context());
    p.type("preview me", "");
    click(&p.d, advancd_symm::ID_BUTTON7);
    const wxString shown = p.preview();

    longnumber salt, key;
    salt.from_hex(p.salt());
    ASSERT_TRUE(derive_password_key(password_bytes("preview me"), salt, stretch_domain_, 1, false, key));
    wxString key_hex;
    ASSERT_TRUE(key.to_hex(key_hex));
    // No run of the key's digits appears, in either byte order.
    wxString key_lsb;
    ASSERT_TRUE(key.to_hex(key_lsb, 1));
    EXPECT_EQ(shown.Find(key_hex.Left(12)), wxNOT_FOUND);
    EXPECT_EQ(shown.Find(key_lsb.Left(12)), wxNOT_FOUND);

    std::string bytes(password_key_length, '\0');
    std::memcpy(&bytes[0], key.digits, std::min<std::uint32_t>(key.capacity, password_key_length));
    const std::string fp = sha256_hex(bytes).substr(0, 16);
    const std::string grouped = fp.substr(0, 4) + " " + fp.substr(4, 4) + " " + fp.substr(8, 4) + " " + fp.substr(12, 4);
    EXPECT_TRUE(shown.EndsWith("\n" + grouped)) << shown;
    EXPECT_EQ(p.password(), "preview me") << "the preview is a check before the run, not the run";

    // The same password and salt give the same fingerprint; another password another.
    click(&p.d, advancd_symm::ID_BUTTON7);
    EXPECT_EQ(p.preview(), shown);
    p.type("preview you", "");
    click(&p.d, advancd_symm::ID_BUTTON7);
    EXPECT_NE(p.preview(), shown);
}

// The dialog wipes every copy of the typed password it makes: after each
// button that uses it, or Return in either password field, no block given
// back holds any part of it. The watch is on before the first character goes
// in. The control row reads the field the toolkit's plain way as well: the
// watch finds that copy.
TEST_F(AccessoriesTest, TypedPasswordLeavesNoFreedCopy) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    const std::string plain = "a letter to keep\n";
    const std::string path = file("kept.txt", plain);
    const std::string typed = "typed-PASSWORD-marker-5c1e, well past the short-string buffer";
    struct way {
        const char* what;
        long button;       // clicked, or
        long return_in;    // the field Return is pressed in
        std::string file;
        const char* again;
        bool plain_read;
        const char* said;  // what the dialog tells when done
    } ways[] = {
        {"preview", advancd_symm::ID_BUTTON7, 0, path, "", false, nullptr},
        {"preview, field read the plain way", advancd_symm::ID_BUTTON7, 0, path, "", true, nullptr},
        {"Force ENcipher", advancd_symm::ID_BUTTON5, 0, path, typed.c_str(), false, nullptr},
        {"Force DEcipher", advancd_symm::ID_BUTTON6, 0, path + "_ciph", "", false, "deciphered."},
        {"Return in the password field, deciphering", 0, advancd_symm::ID_TEXTCTRL4, path + "_ciph", "", false,
         "deciphered."},
        {"Return in the second field, enciphering", 0, advancd_symm::ID_TEXTCTRL6, path, typed.c_str(), false,
         "salted and stretched cipher *_ciph created"},
    };
    PasswordDialog p(context());
    p.d.Show();  // keys reach a shown window only
    const wxString secret = wxString::FromUTF8(typed.c_str());
    for (const way& w : ways) {
        SCOPED_TRACE(w.what);
        if (w.file == path + "_ciph") {
            ASSERT_EQ(0, std::remove(path.c_str()));
        } else {
            (void)std::remove((path + "_ciph").c_str());  // no question about an earlier output
        }
        p.file(w.file);
        const std::size_t told_before = qv::captured_output().size();
        qvtest::FreedText watch(secret);
        p.type_in_place(typed.c_str(), w.again);
        if (w.plain_read) (void)p.password();
        if (w.return_in != 0)
            apptest::press_return_key(text_box(&p.d, w.return_in));
        else
            click(&p.d, w.button);
        const int blocks = watch.stop();
        if (w.said) {
            EXPECT_NE(qv::captured_output().find(w.said, told_before), std::string::npos);
        }
        if (w.plain_read) {
            EXPECT_GT(blocks, 0);
        } else {
            EXPECT_EQ(blocks, 0);
        }
    }
    EXPECT_EQ(qvtest::read_file(path), plain) << "the password was used";
}

// An older cipher file carries no MAC: read only when the user says yes.
TEST_F(AccessoriesTest, OlderFormIsDecipheredOnlyOnAYes) {
    const std::string plain(2000, 'q');
    const std::string path = file("old.txt", plain);
    {
        PasswordDialog p(context());
        static_cast<wxCheckBox*>(p.d.FindWindow(advancd_symm::ID_PLSC))->SetValue(false);
        p.file(path);
        p.type("legacy", "legacy");
        click(&p.d, advancd_symm::ID_BUTTON2);
    }
    // The same file in the older form: the header without its MAC and nonce.
    const std::string ciph = qvtest::read_file(path + "_ciph");
    const std::size_t mac = ciph.find("MAC: ");
    const std::size_t end = ciph.find(password_header_terminator);
    ASSERT_NE(mac, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    qvtest::write_file(path + "_ciph", ciph.substr(0, mac) + ciph.substr(end));
    ASSERT_EQ(0, std::remove(path.c_str()));

    PasswordDialog p(context());
    p.file(path + "_ciph");
    p.type("legacy", "");
    click(&p.d, advancd_symm::ID_BUTTON2);  // no answer scripted: the question is refused
    EXPECT_TRUE(saw("carries no MAC"));
    EXPECT_FALSE(wxFileName::FileExists(W(path)));
    EXPECT_EQ(p.password(), "legacy");

    qv::script_yes_no(1);
    click(&p.d, advancd_symm::ID_BUTTON2);
    EXPECT_EQ(qvtest::read_file(path), plain);
}

TEST_F(AccessoriesTest, PasswordDialogTakesOneDroppedFileAndRemembersItsFolder) {
    const std::string a = file("a.txt", "a"), b = file("b.txt", "b");
    advancd_symm d(nullptr, context());
    drop(&d, advancd_symm::ID_TEXTCTRL1, {W(a), W(b)});
    EXPECT_TRUE(saw("Can only enter single filename here.\nDrop rejected!"));
    drop(&d, advancd_symm::ID_TEXTCTRL1, {W(dir_)});
    EXPECT_TRUE(saw("Directoryname!\nCan only enter single filename here.\nDrop rejected!"));
    EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL1)->GetValue(), "");
    drop(&d, advancd_symm::ID_TEXTCTRL1, {W(a)});
    EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL1)->GetValue(), W(a));
    EXPECT_EQ(last_crypt_dir_, W(dir_));

    qv::script_path(W(b));
    click(&d, advancd_symm::ID_BUTTON3);
    EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL1)->GetValue(), W(b));
    click(&d, advancd_symm::ID_BUTTON3);  // cancelled
    EXPECT_TRUE(saw("file doesn't exist!\nDo nothing!"));
    EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL1)->GetValue(), W(b));
}

// A cancelled chooser is told in the toolkit's standard box, captioned
// "Message", not in the news box.
TEST_F(AccessoriesTest, CancelledChooserIsToldInAMessageBox) {
    advancd_symm d(nullptr, context());
    qv::install_window_messages();
    {
        apptest::Watcher watcher;
        watcher.answer = [](wxDialog* w) {
            return dynamic_cast<wxFileDialog*>(w) ? int(wxID_CANCEL) : int(wxID_OK);
        };
        click(&d, advancd_symm::ID_BUTTON3);
        ASSERT_EQ(watcher.seen.size(), 2u);
        EXPECT_EQ(watcher.seen[1].kind, "message");
        EXPECT_EQ(watcher.seen[1].text, "file doesn't exist!\nDo nothing!");
        EXPECT_EQ(watcher.seen[1].caption, "Message");
    }
    qv::install_user_interface(nullptr);
    gui_messages = 0;
    EXPECT_EQ(text_box(&d, advancd_symm::ID_TEXTCTRL1)->GetValue(), "");
}

// The real GTK chooser of the window interface: a file whose name is not
// UTF-8 is chosen ("Select File"), enciphered, chosen again as its cipher and
// deciphered to the same bytes.
TEST_F(AccessoriesTest, FileNamedInLatin1IsChosenEncipheredAndDeciphered) {
    apptest::ProgramFileNames names;
    const std::string plain = "caf\xe9 au lait\n" + std::string(5000, '\xe9');
    const std::string path = file("caf\xe9 latin.txt", plain);
    PasswordDialog p(context());
    const auto choose = [&p](const std::string& name) {
        qv::install_window_messages();
        apptest::Watcher watcher;
        watcher.answer = [&name](wxDialog* d) {
            if (!dynamic_cast<wxFileDialog*>(d)) return int(wxID_OK);
            apptest::answer_chooser_natively(d, {name});
            return int(wxID_NONE);
        };
        click(&p.d, advancd_symm::ID_BUTTON3);  // Select File
        qv::install_user_interface(nullptr);
        gui_messages = 0;
        return qv::path_bytes(text_box(&p.d, advancd_symm::ID_TEXTCTRL1)->GetValue());
    };

    ASSERT_EQ(choose(path), path) << qv::captured_output();
    EXPECT_EQ(qv::path_bytes(last_crypt_dir_), dir_);
    p.type("s3cret pass", "s3cret pass");
    click(&p.d, advancd_symm::ID_BUTTON2);  // Do symmetric
    EXPECT_TRUE(saw("salted and stretched cipher *_ciph created")) << qv::captured_output();
    ASSERT_EQ(0, std::remove(path.c_str()));

    ASSERT_EQ(choose(path + "_ciph"), path + "_ciph");
    p.type("s3cret pass", "");
    click(&p.d, advancd_symm::ID_BUTTON2);
    EXPECT_TRUE(saw("deciphered.")) << qv::captured_output();
    EXPECT_EQ(qvtest::read_file(path), plain);
}

// ---- the hash file tool -----------------------------------------------------------------

TEST_F(AccessoriesTest, HashFileIsWrittenBesideTheFileAndShown) {
    def_hash_ = 0;
    makehash d(nullptr, context());
    auto* choice = static_cast<wxChoice*>(d.FindWindow(makehash::ID_CHOICE1));
    EXPECT_EQ(choice->GetSelection(), 3) << "skein, whatever the settings say";
    EXPECT_EQ(choice->GetCount(), 17u);
    click(&d, makehash::ID_BUTTON3);
    EXPECT_TRUE(saw("file to hash does not exist!\nDo Nothing."));

    // "403" is a file whose SHA-256 ends in a zero byte: the text keeps it.
    const std::string path = file("403", "403");
    const std::string digest = sha256_hex("403");
    ASSERT_EQ(digest.substr(62), "00");
    text_box(&d, makehash::ID_TEXTCTRL1)->ChangeValue(W(path));
    choice->SetSelection(0);
    click(&d, makehash::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(path + ".sha2"), digest);
    EXPECT_EQ(text_box(&d, makehash::ID_TEXTCTRL2)->GetValue(), W(digest));
    EXPECT_TRUE(saw("Hashing  " + path + "\nTextfile: " + path + ".sha2 created in hex notation, hibyte left"));

    // A second press keeps the first hash file as "_old".
    click(&d, makehash::ID_BUTTON3);
    EXPECT_EQ(qvtest::read_file(path + ".sha2_old"), digest);

    // An empty file gives no value for the program's own hashes: no hash file.
    const std::string empty = file("empty", "");
    text_box(&d, makehash::ID_TEXTCTRL1)->ChangeValue(W(empty));
    choice->SetSelection(8);
    click(&d, makehash::ID_BUTTON3);
    EXPECT_FALSE(wxFileName::FileExists(W(empty + ".Zozud_l")));
}

TEST_F(AccessoriesTest, HashToolTakesOneDroppedFileOrAChosenOne) {
    const std::string a = file("a.txt", "a");
    makehash d(nullptr, context());
    drop(&d, makehash::ID_TEXTCTRL1, {W(dir_)});
    EXPECT_TRUE(saw("File does not exist\nDrop rejected!"));
    EXPECT_EQ(text_box(&d, makehash::ID_TEXTCTRL1)->GetValue(), "-");
    drop(&d, makehash::ID_TEXTCTRL1, {W(a)});
    EXPECT_EQ(text_box(&d, makehash::ID_TEXTCTRL1)->GetValue(), W(a));
    EXPECT_EQ(last_sign_dir_, W(dir_));
    click(&d, makehash::ID_BUTTON1);  // cancelled: nothing changes
    EXPECT_EQ(text_box(&d, makehash::ID_TEXTCTRL1)->GetValue(), W(a));
    const std::string b = file("b.txt", "b");
    qv::script_path(W(b));
    click(&d, makehash::ID_BUTTON1);
    EXPECT_EQ(text_box(&d, makehash::ID_TEXTCTRL1)->GetValue(), W(b));
}

// ---- the prime search tool ------------------------------------------------------------------

struct PrimeFields {
    explicit PrimeFields(get_prime& d) : d(d) {}
    wxString hex() { return text_box(&d, get_prime::ID_TEXTCTRL1)->GetValue(); }
    wxString dec() { return text_box(&d, get_prime::ID_TEXTCTRL2)->GetValue(); }
    void set_hex(const wxString& s) { text_box(&d, get_prime::ID_TEXTCTRL1)->ChangeValue(s); }
    void set_dec(const wxString& s) { text_box(&d, get_prime::ID_TEXTCTRL2)->ChangeValue(s); }
    get_prime& d;
};

TEST_F(AccessoriesTest, PrimesFromTypedStartsAndTheConversions) {
    get_prime d(nullptr, context());
    PrimeFields f(d);
    EXPECT_EQ(f.hex(), "-");
    EXPECT_EQ(f.dec(), "-");

    // The initial "-" reads as zero: candidates 1 and 3.
    click(&d, get_prime::ID_BUTTON3);
    EXPECT_TRUE(saw("no hex in string"));
    EXPECT_TRUE(saw("Prime found after 2 attempts."));
    EXPECT_EQ(f.hex(), "03");
    EXPECT_EQ(f.dec(), "3");

    // A number typed over two lines reads as one.
    f.set_dec("1000000000\n00000000000");
    click(&d, get_prime::ID_BUTTON4);
    EXPECT_TRUE(saw("Prime found after 20 attempts."));
    EXPECT_EQ(f.dec(), "100000000000000000039");
    longnumber p;
    p.from_hex(f.hex());
    wxString back;
    p.to_dec(back);
    EXPECT_EQ(back, "100000000000000000039");

    // Only 3 mod 4, from hex: 2^128 gives 2^128 + 51 after 13 candidates.
    static_cast<wxCheckBox*>(d.FindWindow(get_prime::ID_CHECKBOX1))->SetValue(true);
    f.set_hex("1 00000000 00000000 00000000 00000000");
    click(&d, get_prime::ID_BUTTON3);
    EXPECT_TRUE(saw("Prime found after 13 attempts."));
    EXPECT_EQ(f.dec(), "340282366920938463463374607431768211507");

    f.set_hex("1F 00");
    click(&d, get_prime::ID_BUTTON5);
    EXPECT_EQ(f.hex(), "1f00");
    EXPECT_EQ(f.dec(), "7936");
    f.set_dec("12a34");
    click(&d, get_prime::ID_BUTTON6);
    EXPECT_TRUE(saw("non_number encountered\n at position 2"));
    EXPECT_EQ(f.hex(), "0");  // the number reader refuses the text whole
    EXPECT_EQ(f.dec(), "0");

    text_box(&d, get_prime::ID_TEXTCTRL3)->ChangeValue("0");
    click(&d, get_prime::ID_BUTTON1);
    EXPECT_EQ(f.hex(), "01");
    EXPECT_TRUE(saw("Startvalue for Primesearch was set!"));
    text_box(&d, get_prime::ID_TEXTCTRL3)->ChangeValue("10");
    click(&d, get_prime::ID_BUTTON1);
    EXPECT_LE(f.hex().length(), 20u);
}

// After the prime 1693182318746371 come 565 odd composites: the question is
// asked after 400 of them.
constexpr const char* gap_start = "1693182318746372";
constexpr const char* gap_end = "1693182318747503";

TEST_F(AccessoriesTest, WithoutWindowsTheSearchGoesOnPastTheQuestion) {
    get_prime d(nullptr, context());
    PrimeFields f(d);
    f.set_dec(gap_start);
    click(&d, get_prime::ID_BUTTON4);
    EXPECT_TRUE(saw("No prime found yet\nafter 400 attempts."));
    EXPECT_TRUE(saw("Prime found after 566 attempts."));
    EXPECT_EQ(f.dec(), gap_end);
}

// Shown in windows, the message answers as the user does: "Ok" stops the
// search, the message running out lets it go on.
TEST_F(AccessoriesTest, TheUsersAnswerToTheProgressMessageDecides) {
    qv::install_window_messages();
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Ok pressed" : "timed out");
        apptest::Watcher watcher;
        int questions = 0;
        watcher.answer = [&](wxDialog* dialog) -> int {
            auto* t = dynamic_cast<thrower*>(dialog);
            if (!t) return wxID_NONE;
            if (text_box(t, thrower::ID_TEXTCTRL1)->GetValue().StartsWith("No prime found yet")) {
                ++questions;
                return stop ? 1 : 0;
            }
            return 1;
        };
        get_prime d(nullptr, context());
        PrimeFields f(d);
        f.set_dec(gap_start);
        click(&d, get_prime::ID_BUTTON4);
        EXPECT_EQ(questions, 1);
        const bool aborted = std::any_of(watcher.seen.begin(), watcher.seen.end(),
                                         [](const apptest::SeenDialog& s) { return s.text == "Aborting search"; });
        EXPECT_EQ(aborted, stop);
        // An abort leaves the start value: in hex, as the search showed it.
        EXPECT_EQ(f.dec(), stop ? gap_start : gap_end);
        EXPECT_EQ(f.hex(), stop ? "0603f0baa61b04" : "0603f0baa61f6f");
    }
}

}  // namespace
