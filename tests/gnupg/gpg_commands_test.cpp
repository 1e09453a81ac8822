// The commands against the real gpg, in a private home with keys the tests
// make: listings, import, export and delete, detached signatures, enciphering,
// key generation and certification, and hostile names and ids.
#include <gtest/gtest.h>

#include "files.h"
#include "gpg_files.h"
#include "gpg_home.h"
#include "gpg_keygen.h"
#include "gpg_keylist.h"
#include "gpg_keyring.h"
#include "gpg_status.h"
#include "messages.h"
#include "test_env.h"

using gpgtest::answer_with;

namespace {

// Alice: protected, signs and enciphers. Bob: unprotected. Carol: only her
// public key is in the ring. Dave: expired; his signature was made while his
// key was valid.
std::string alice, bob, carol, dave;
const char* const alice_pw = "alice pass phrase";
std::string dave_doc, dave_sig;

class GpgHome : public testing::Environment {
public:
    void SetUp() override {
        gpgtest::enter_home();
        alice = gpgtest::make_key("Alice <alice@example.org>", alice_pw);
        bob = gpgtest::make_key("Bob <bob@example.org>", "");
        carol = gpgtest::make_key("Carol <carol@example.org>", "");
        gpgtest::gpg({"--batch", "--yes", "--delete-secret-keys", "--", carol});
        const std::vector<wxString> past = {"--faked-system-time", "20200101T000000!"};
        dave = gpgtest::make_key("Dave <dave@example.org>", "", past);
        const std::string dir = qvtest::fresh_dir("dave");
        dave_doc = dir + "/doc.txt";
        dave_sig = dir + "/doc.txt.sig";
        qvtest::write_file(dave_doc, "signed in 2020\n");
        gpgtest::gpg({"--batch", "--faked-system-time", "20200102T000000!", "--local-user", dave,
                      "--output", dave_sig, "--detach-sign", "--", dave_doc});
    }
    void TearDown() override { gpgtest::leave_home(); }
};
testing::Environment* const home_env = testing::AddGlobalTestEnvironment(new GpgHome);

wxString w(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

class GpgCommands : public testing::Test {
protected:
    void SetUp() override {
        gpg_prefix = "gpg ";
        gpg_chosen_path.clear();
        gpg_sec_selected_id.clear();
        gpg_sec_index = 0;
        qv::start_capturing_output();
        dir = qvtest::fresh_dir("work");
    }
    void TearDown() override { qv::stop_capturing_output(); }
    bool said(const std::string& text) const {
        return qv::captured_output().find(text) != std::string::npos;
    }
    std::string file(const std::string& name, const std::string& data) {
        const std::string path = dir + "/" + name;
        qvtest::write_file(path, data);
        return path;
    }
    std::string dir;
};

int index_of(const wxArrayString& fprs, const std::string& fpr) {
    for (std::size_t i = 0; i < fprs.size(); ++i)
        if (fprs[i] == w(fpr)) return static_cast<int>(i);
    return -1;
}

TEST_F(GpgCommands, ListsSecretAndPublicRings) {
    ASSERT_EQ(parse_secret_keys(), 3);  // Alice, Bob, Dave
    const int a = index_of(gpg_sec_fpr, alice);
    ASSERT_GE(a, 0);
    EXPECT_EQ(gpg_sec_keyid[a], w(alice.substr(24)));
    EXPECT_EQ(gpg_sec_length[a], "255");
    EXPECT_EQ(gpg_sec_uid[a], "Alice <alice@example.org>");
    EXPECT_EQ(gpg_sec_display[a], w(alice.substr(32)) + "   22 255   Alice <alice@example.org>");
    EXPECT_EQ(index_of(gpg_sec_fpr, carol), -1);
    EXPECT_EQ(gpg_sec_selected_id, gpg_sec_keyid[0]);

    ASSERT_GE(parse_public_keys(), 4);
    EXPECT_GE(index_of(gpg_pub_fpr, carol), 0);
    wxArrayString lines;
    ASSERT_TRUE(list_public_keys(lines));
    EXPECT_TRUE(lines_contain("pub:", lines));
}

TEST_F(GpgCommands, SignDetachedAndVerify) {
    const std::string doc = file("report.txt", "quarterly figures\n");
    const std::string sig = doc + ".sig";
    int asked = 0;
    ASSERT_TRUE(gpg_sign_detached(w(alice), w(doc), w(sig), answer_with(alice_pw, &asked)));
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(qv::file_exists(sig));

    wxString verdict = "undetermined";
    // Good, named by key id or by fingerprint.
    EXPECT_TRUE(gpg_verify_detached(w(alice.substr(24)), w(doc), w(sig), verdict));
    EXPECT_TRUE(verdict.StartsWith("Signature verified!\n\nAlice <alice@example.org>\n")) << verdict;
    EXPECT_TRUE(said("Signature accepted!"));
    EXPECT_TRUE(gpg_verify_detached(w(alice), w(doc), w(sig), verdict));

    // Another presumed signer.
    EXPECT_FALSE(gpg_verify_detached(w(bob), w(doc), w(sig), verdict));
    EXPECT_TRUE(verdict.StartsWith("Signature rejected!\n")) << verdict;
    EXPECT_TRUE(verdict.Contains(w(alice)));

    // The document changed.
    const std::string changed = file("report2.txt", "quarterly figures, doctored\n");
    EXPECT_FALSE(gpg_verify_detached(w(alice), w(changed), w(sig), verdict));
    EXPECT_EQ(verdict, "Bad Signature!");

    // Signer key missing from the ring.
    const std::string foreign = file("foreign.sig", "");
    EXPECT_FALSE(gpg_verify_detached(w(alice), w(doc), w(foreign), verdict));
}

TEST_F(GpgCommands, ExpiredKeysSignatureDoesNotVerify) {
    wxString verdict;
    EXPECT_FALSE(gpg_verify_detached(w(dave), w(dave_doc), w(dave_sig), verdict));
    EXPECT_EQ(verdict, "Could not verify!");
}

TEST_F(GpgCommands, WrongPassphraseFailsAndLeavesNoFile) {
    const std::string doc = file("memo.txt", "memo\n");
    const std::string sig = doc + ".sig";
    EXPECT_FALSE(gpg_sign_detached(w(alice), w(doc), w(sig), answer_with("not it")));
    EXPECT_TRUE(said("Bad Passphrase"));
    EXPECT_FALSE(qv::file_exists(sig));
}

TEST_F(GpgCommands, ExistingOutputIsKeptAsOld) {
    const std::string doc = file("letter.txt", "letter\n");
    const std::string sig = file("letter.txt.sig", "the user's own file");
    ASSERT_TRUE(gpg_sign_detached(w(bob), w(doc), w(sig), answer_with("")));
    EXPECT_EQ(qvtest::read_file(sig + "_old"), "the user's own file");
    wxString verdict;
    EXPECT_TRUE(gpg_verify_detached(w(bob), w(doc), w(sig), verdict));
}

TEST_F(GpgCommands, EncryptAndDecrypt) {
    const std::string plain = file("secret.txt", "the plans\n");
    const std::string cipher = dir + "/secret.txt.asc";
    wxString report;
    ASSERT_TRUE(gpg_encrypt_file(w(alice), w(plain), w(cipher), report)) << report;
    EXPECT_EQ(qvtest::read_file(cipher).rfind("-----BEGIN PGP MESSAGE-----", 0), 0u);

    const std::string back = dir + "/back.txt";
    EXPECT_FALSE(gpg_decrypt_file(w(cipher), w(back), answer_with("wrong")));
    EXPECT_TRUE(said("Bad Passphrase"));
    EXPECT_FALSE(qv::file_exists(back));

    ASSERT_TRUE(gpg_decrypt_file(w(cipher), w(back), answer_with(alice_pw)));
    EXPECT_EQ(qvtest::read_file(back), "the plans\n");

    // A recipient the ring does not hold.
    EXPECT_FALSE(gpg_encrypt_file("nobody@example.org", w(plain), w(dir + "/x.asc"), report));
    EXPECT_FALSE(qv::file_exists(dir + "/x.asc"));
}

TEST_F(GpgCommands, DecryptsWhenTheInnerSignatureCannotBeChecked) {
    const std::string fay = gpgtest::make_key("Fay <fay@example.org>", "");
    const std::string plain = file("from-fay.txt", "signed and sealed\n");
    const std::string cipher = dir + "/from-fay.gpg";
    gpgtest::gpg({"--batch", "--always-trust", "--local-user", w(fay), "--recipient", w(alice),
                  "--output", w(cipher), "--sign", "--encrypt", "--", w(plain)});
    gpgtest::gpg({"--batch", "--yes", "--delete-secret-and-public-keys", "--", w(fay)});
    const std::string back = dir + "/back.txt";
    ASSERT_TRUE(gpg_decrypt_file(w(cipher), w(back), answer_with(alice_pw)));
    EXPECT_EQ(qvtest::read_file(back), "signed and sealed\n");

    // A damaged cipher file gives nothing.
    std::string damaged = qvtest::read_file(cipher);
    damaged[damaged.size() / 2] ^= 0x55;
    const std::string bad = file("damaged.gpg", damaged);
    EXPECT_FALSE(gpg_decrypt_file(w(bad), w(dir + "/nothing.txt"), answer_with(alice_pw)));
    EXPECT_FALSE(qv::file_exists(dir + "/nothing.txt"));
}

TEST_F(GpgCommands, EmptyOutputNameIsRefusedBeforeGpgRuns) {
    const std::string marker = qvtest::fresh_dir("ran") + "/marker";
    gpg_chosen_path = w(gpgtest::stub_program("gpg", "touch '" + marker + "'"));
    const std::string doc = file("a.txt", "a\n");
    wxString report;
    EXPECT_FALSE(gpg_sign_detached(w(alice), w(doc), "", answer_with(alice_pw)));
    EXPECT_FALSE(gpg_decrypt_file(w(doc), "", answer_with(alice_pw)));
    EXPECT_FALSE(gpg_encrypt_file(w(alice), w(doc), "", report));
    EXPECT_FALSE(gpg_export_public_key("", w(alice)));
    EXPECT_FALSE(qv::file_exists(marker));
}

TEST_F(GpgCommands, HostileFileNamesAndIdsChangeNothing) {
    const char* names[] = {"-o x", "--output=y", "a b; touch pwned", "$(touch pwned)", "q'\"`x`",
                           "-"};
    for (const char* name : names) {
        const std::string doc = file(std::string(name) == "-" ? "-" : name, "content\n");
        const std::string sig = dir + "/" + (std::string(name) == "-" ? "-" : name) + ".sig";
        ASSERT_TRUE(gpg_sign_detached(w(bob), w(doc), w(sig), answer_with(""))) << name;
        wxString verdict;
        EXPECT_TRUE(gpg_verify_detached(w(bob), w(doc), w(sig), verdict)) << name << verdict;
    }
    // A key id that looks like options exports nothing.
    for (const char* id : {"--export-secret-keys", "-a; touch pwned", "--armor --export"}) {
        const std::string out = dir + "/out.asc";
        EXPECT_FALSE(gpg_export_public_key(w(id), w(id))) << id;
        EXPECT_FALSE(gpg_export_public_key(w(out), w(id))) << id;
        EXPECT_FALSE(qv::file_exists(out)) << id;
    }
    EXPECT_FALSE(qv::file_exists("pwned"));
    EXPECT_FALSE(qv::file_exists(dir + "/pwned"));
}

TEST_F(GpgCommands, ExportImportAndDelete) {
    ASSERT_GE(parse_public_keys(), 4);
    ASSERT_GE(parse_secret_keys(), 3);
    const std::string exported = dir + "/carol key.asc";  // a blank in the name
    ASSERT_TRUE(gpg_export_public_key(w(exported), w(carol)));
    EXPECT_EQ(qvtest::read_file(exported).rfind("-----BEGIN PGP PUBLIC KEY BLOCK-----", 0), 0u);

    // Present already.
    EXPECT_FALSE(gpg_import_public_key(w(exported)));
    EXPECT_TRUE(said("public key already in GnuPG"));

    // A key with its secret part is not deleted from the public ring.
    EXPECT_FALSE(gpg_delete_public_key(w(bob)));
    EXPECT_TRUE(said("will not delete,\nprivate key associated!"));

    const std::size_t before = gpg_pub_keyid.size();
    ASSERT_TRUE(gpg_delete_public_key(w(carol.substr(24))));
    EXPECT_EQ(gpg_pub_keyid.size(), before - 1);
    EXPECT_EQ(index_of(gpg_pub_fpr, carol), -1);
    EXPECT_FALSE(gpg_delete_public_key(w(carol)));
    EXPECT_TRUE(said("Key not found"));

    ASSERT_TRUE(gpg_import_public_key(w(exported)));
    EXPECT_GE(index_of(gpg_pub_fpr, carol), 0);

    EXPECT_FALSE(gpg_import_public_key(w(dir + "/missing.asc")));
    EXPECT_TRUE(said("Keyfile not found"));
}

TEST_F(GpgCommands, SecretKeyExportDeleteAndImport) {
    const std::string erin = gpgtest::make_key("Erin <erin@example.org>", "erin pw");
    ASSERT_GE(parse_secret_keys(), 2);
    const std::string exported = dir + "/erin-secret.asc";
    EXPECT_FALSE(gpg_export_secret_key(w(exported), w(erin), answer_with("wrong")));
    ASSERT_TRUE(gpg_export_secret_key(w(exported), w(erin), answer_with("erin pw")));
    EXPECT_EQ(qvtest::read_file(exported).rfind("-----BEGIN PGP PRIVATE KEY BLOCK-----", 0), 0u);

    const std::size_t before = gpg_sec_keyid.size();
    ASSERT_TRUE(gpg_delete_secret_key(w(erin)));
    EXPECT_EQ(gpg_sec_keyid.size(), before - 1);
    EXPECT_EQ(index_of(gpg_sec_fpr, erin), -1);

    ASSERT_TRUE(gpg_import_secret_key(w(exported)));
    EXPECT_GE(index_of(gpg_sec_fpr, erin), 0);
}

TEST_F(GpgCommands, LastKeyOfARingIsNotDeleted) {
    ASSERT_GE(parse_public_keys(), 2);
    ASSERT_GE(parse_secret_keys(), 2);
    const wxArrayString pub = gpg_pub_display, sec = gpg_sec_display;
    gpg_pub_display = wxArrayString(1, &pub[0]);
    gpg_sec_display = wxArrayString(1, &sec[0]);
    EXPECT_FALSE(gpg_delete_public_key(w(carol)));
    EXPECT_TRUE(said("will not delete last public key!"));
    EXPECT_FALSE(gpg_delete_secret_key(w(bob)));
    EXPECT_TRUE(said("will not delete last private key!"));
    EXPECT_FALSE(gpg_fingerprint_of(w(carol), false).empty());
    EXPECT_FALSE(gpg_fingerprint_of(w(bob), true).empty());
    parse_public_keys();
    parse_secret_keys();
}

TEST_F(GpgCommands, GenerateKeyAndCertifyAnother) {
    ASSERT_TRUE(gpg_generate_key("Gena Tester", "made by a test", "gena@example.org", "RSA", "1024",
                                 qv::secure_string("gena pw"), "1y"));
    ASSERT_GE(parse_secret_keys(), 1);
    int g = -1;
    for (std::size_t i = 0; i < gpg_sec_uid.size(); ++i)
        if (gpg_sec_uid[i] == "Gena Tester (made by a test) <gena@example.org>") g = static_cast<int>(i);
    ASSERT_GE(g, 0);
    EXPECT_EQ(gpg_sec_algo[g], "RSA");
    EXPECT_EQ(gpg_sec_length[g], "1024");
    const wxString gena_fpr = gpg_sec_fpr[g];

    // A name that tries to add parameter lines makes no key.
    EXPECT_FALSE(gpg_generate_key("Mallory\n%no-protection", "", "m@example.org", "RSA", "1024",
                                  qv::secure_string("x"), "1y"));

    // Gena certifies Carol's key.
    gpg_sec_selected_id = gena_fpr;
    EXPECT_FALSE(gpg_sign_public_key(w(carol), answer_with("not gena's")));
    EXPECT_TRUE(said("Bad Passphrase"));
    ASSERT_TRUE(gpg_sign_public_key(w(carol), answer_with("gena pw")));
    wxArrayString sigs = gpgtest::gpg({"--batch", "--with-colons", "--check-sigs", "--", w(carol)});
    bool certified = false;
    for (const wxString& line : sigs) {
        std::vector<std::string> f = colon_fields(std::string(line.utf8_str()));
        if (f[0] == "sig" && colon_field(f, 1) == "!" && w(colon_field(f, 4)) == gena_fpr.Right(16))
            certified = true;
    }
    EXPECT_TRUE(certified);
}

}  // namespace
