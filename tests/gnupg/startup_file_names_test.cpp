// A file whose name is not UTF-8 (Latin-1 "caf\xe9.txt"), after the program's
// own preparation at start-up: dropped as the desktop drops it (a URI list
// read through the toolkit's file-name conversion), signed, verified,
// enciphered and deciphered with the real gpg through the GnuPG dialogs.
#include <wx/dataobj.h>
#include <wx/ffile.h>
#include <wx/log.h>
#include <wx/textctrl.h>
#include <wx/timer.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "cipher_support.h"
#include "file_names.h"
#include "ecc_state.h"
#include "jacobian.h"
#include "keys.h"
#include "password_cipher.h"
#include "random_scalar.h"
#include "sign_files.h"
#include "signature_file.h"
#include "verify_signature.h"
#include "gnupg_sign.h"
#include "gpg_dec_dialog.h"
#include "gpg_enc_dialog.h"
#include "gpg_home.h"
#include "gpg_keylist.h"
#include "gpg_runner.h"
#include "gpg_verify.h"
#include "gui_helpers.h"
#include "messages.h"
#include "program_values.h"
#include "pw_request.h"
#include "tarnwickApp.h"
#include "test_env.h"

using apptest::click;
using apptest::drop;
using apptest::text_box;

namespace {

bool exists(const std::string& bytes) {
    struct stat st {};
    return ::stat(bytes.c_str(), &st) == 0;
}

// The names a desktop drop hands over for these files: a URI list, each
// byte outside plain ASCII written as %XX, read by the toolkit.
std::vector<wxString> dropped(const std::vector<std::string>& paths) {
    std::string uris;
    for (const std::string& path : paths) {
        uris += "file://";
        for (unsigned char c : path) {
            if (c > 0x20 && c < 0x7f && c != '%') {
                uris += static_cast<char>(c);
            } else {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", c);
                uris += hex;
            }
        }
        uris += "\r\n";
    }
    wxFileDataObject data;
    data.SetData(uris.size() + 1, uris.c_str());
    const wxArrayString names = data.GetFilenames();
    return std::vector<wxString>(names.begin(), names.end());
}

// Types the passphrase into every passphrase request that opens.
class PassphraseTyper : public wxTimer {
public:
    void Notify() override {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* request = dynamic_cast<pw_request*>(w);
            if (request == nullptr || !request->IsModal()) continue;
            text_box(request, pw_request::ID_TEXTCTRL2)->ChangeValue("latin pw");
            click(request, pw_request::ID_BUTTON1);
        }
    }
};

// The program's own preparation at start-up over a desktop conversion that
// reads a Latin-1 name as "café" and writes "café" back in UTF-8 (a name
// that does not exist); the messages are printed for the test to read.
struct PreparedProgram {
    PreparedProgram() {
        wxConvFileName = &wxConvWhateverWorks;
        tarnwickApp::prepare_program();
        qv::install_user_interface(nullptr);
        gui_messages = 0;
    }
    ~PreparedProgram() {
        gui_messages = saved_gui;
        wxConvFileName = before;
    }
    wxMBConv* const before = wxConvFileName;
    const unsigned char saved_gui = gui_messages;
};

// After the start-up, a dropped name that a lax UTF-8 reader takes for one
// old-style six-byte character (and writes back as a NUL, cutting the path to
// its folder) still opens its own file.
TEST(StartupFileNames, ANameThatIsNoUtf8CharacterOpensItsOwnFile) {
    PreparedProgram program;
    EXPECT_EQ(wxConvFileName, &qv::file_name_conversion());
    const std::string dir = qvtest::fresh_dir("six_bytes");
    const std::string path = dir + "/\xfe\x82\x80\x80\x80\x80\x80";
    qvtest::write_file(path, "mine\n");
    const std::vector<wxString> names = dropped({path});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].fn_str()), path);
    wxLogNull no_message_box;  // a failed open fails the test, not waits for a click
    wxFFile file(names[0], "rb");
    ASSERT_TRUE(file.IsOpened());
    wxString read;
    ASSERT_TRUE(file.ReadAll(&read));
    EXPECT_EQ(read, "mine\n");
}

TEST(StartupFileNames, ALatin1NameRoundTripsThroughTheGnupgDialogs) {
    PreparedProgram program;
    gpgtest::enter_home();
    (void)gpgtest::make_key("Latin <latin@example.org>", "latin pw");
    PassphraseTyper typer;
    typer.Start(50);
    qv::start_capturing_output();
    auto saw = [](const char* text) { return qv::captured_output().find(text) != std::string::npos; };

    const std::string dir = qvtest::fresh_dir("latin1");
    const std::string plain = dir + "/caf\xe9.txt";
    qvtest::write_file(plain, "caf\xe9 au lait\n");
    const std::vector<wxString> names = dropped({plain});
    ASSERT_EQ(names.size(), 1u);
    EXPECT_EQ(std::string(names[0].fn_str()), plain);

    wxString docpath, last_sign_dir, privkey_id, pubkey_id, cryptpath, last_crypt_dir, secrets;
    std::int32_t def_hash = -1, def_cip = -1;
    ell_privkey privkey;
    ell_pubkey pubkey;
    ell_domain domain, stretch_domain;
    longnumber storage_key;
    qv::dialog_context context{{[] { return true; }, [] {}, [](ell_privkey&, const wxString&) { return false; },
                                [](ell_pubkey&, const wxString&) { return false; }, [] { return false; }},
                               {docpath, last_sign_dir, privkey_id, pubkey_id, def_hash, cryptpath, last_crypt_dir,
                                def_cip},
                               {privkey, pubkey, domain, secrets, storage_key, stretch_domain},
                               [](wxWindow*, const wxString&) { return std::vector<wxString>(); }};
    {
        gnupg_sign dialog(nullptr, context, -1);
        drop(&dialog, gnupg_sign::ID_TEXTCTRL3, names);
        EXPECT_FALSE(saw("Drop rejected")) << qv::captured_output();
        click(&dialog, gnupg_sign::ID_BUTTON4);
        EXPECT_TRUE(saw("GnuPG detached signature created.")) << qv::captured_output();
        EXPECT_TRUE(exists(plain + ".sig"));
    }
    {
        gpg_verify dialog(nullptr, context, -1);
        drop(&dialog, gpg_verify::ID_TEXTCTRL2, names);
        click(&dialog, gpg_verify::ID_BUTTON3);
        const wxString verdict = text_box(&dialog, gpg_verify::ID_TEXTCTRL3)->GetValue();
        EXPECT_TRUE(verdict.StartsWith("Signature verified!")) << verdict;
    }
    {
        gpg_enc_dialog dialog(nullptr, context, -1);
        drop(&dialog, gpg_enc_dialog::ID_TEXTCTRL2, names);
        click(&dialog, gpg_enc_dialog::ID_BUTTON3);
        EXPECT_TRUE(saw("encoding successful")) << qv::captured_output();
        ASSERT_TRUE(exists(plain + ".gpg"));
    }
    ::unlink(plain.c_str());
    {
        gpg_dec_dialog dialog(nullptr, context, -1);
        drop(&dialog, gpg_dec_dialog::ID_TEXTCTRL3, dropped({plain + ".gpg"}));
        EXPECT_EQ(std::string(text_box(&dialog, gpg_dec_dialog::ID_TEXTCTRL6)->GetValue().fn_str()), plain);
        click(&dialog, gpg_dec_dialog::ID_BUTTON4);
        EXPECT_TRUE(saw("GnuPG Cipher decoded.")) << qv::captured_output();
    }
    EXPECT_EQ(qvtest::read_file(plain), "caf\xe9 au lait\n");

    qv::stop_capturing_output();
    typer.Stop();
    install_passphrase_source(PassphraseSource());
    gpgtest::leave_home();
}

// The same name through the program's own work after the same preparation:
// a signature made and verified, a file enciphered under a password and
// deciphered again, each reading and writing the very file that was dropped.
TEST(StartupFileNames, ALatin1NameRoundTripsThroughTheProgramsOwnWork) {
    PreparedProgram program;
    qv::start_capturing_output();
    // Random bytes from the system: the test has no primed pool.
    longnumber::set_random_source(longnumber::default_random_bytes);
    qv_cipher::set_random_source(
        [](unsigned char* out, std::size_t n) { return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n)); });

    const std::string dir = qvtest::fresh_dir("latin1_own");
    const std::string plain = dir + "/caf\xe9.txt";
    qvtest::write_file(plain, "caf\xe9 au lait\n");
    const std::vector<wxString> names = dropped({plain});
    ASSERT_EQ(names.size(), 1u);

    // A signature beside the file, verified against it.
    ell_domain domain;
    longnumber d;
    ASSERT_TRUE(draw_scalar(d, domain.q));
    longnumber k(d);
    ell_point A(domain.G);
    ell_multiply(A, k, domain, 0);
    ell_privkey priv;
    priv.set(d, domain.name, "latin", "Latin_Holder");
    priv.A.assign(A);
    const ell_pubkey pub(A, domain.name, "latin", "Latin_Holder");
    sign_choice choice;
    choice.hash_name = "sha2";
    ell_domain signing_domain;
    EXPECT_EQ(sign_document(priv, signing_domain, names[0], choice, nullptr, {}), sign_outcome::signed_file)
        << qv::captured_output();
    EXPECT_TRUE(exists(plain + ".ecsg"));
    EXPECT_EQ(verify_signature(names[0], signature_path_for(names[0]), pub, {}, nullptr, thread_use::caller_only),
              verdict::verified)
        << qv::captured_output();

    // Enciphered under a password beside it, then deciphered in its place.
    ell_domain stretch;
    stretch.set_stretchdom_253();
    password_encipher_request request;
    request.input = names[0];
    request.choice = 9;
    request.stretch = 1;
    request.show = false;
    longnumber salt;
    salt.from_hex("5a17");
    EXPECT_EQ(encipher_salted_file(request, password_bytes("latin pw"), password_bytes("latin pw"), salt, stretch, nullptr),
              password_encipher_outcome::enciphered)
        << qv::captured_output();
    ASSERT_TRUE(exists(plain + "_ciph"));
    ::unlink(plain.c_str());
    const std::vector<wxString> cipher = dropped({plain + "_ciph"});
    ASSERT_EQ(cipher.size(), 1u);
    EXPECT_EQ(decipher_salted_file(cipher[0], password_bytes("latin pw"), false, stretch, {}, nullptr, false),
              password_decipher_outcome::deciphered)
        << qv::captured_output();
    EXPECT_EQ(qvtest::read_file(plain), "caf\xe9 au lait\n");

    qv::stop_capturing_output();
    longnumber::set_random_source(nullptr);
}

}  // namespace

