// The commands against the real gpg, in a private home with keys the tests
// make: listings, import, export and delete, detached signatures, enciphering,
// key generation and certification, and hostile names and ids.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include <wx/strconv.h>

#include "file_names.h"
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

// The agent of the test home keeps no passphrase (max-cache-ttl 0), so it
// asks again for the revocation certificate after a DSA key is made; a
// passphrase in the parameters leaves that second request unanswered.
TEST_F(GpgCommands, GeneratesAProtectedKeyWithAnAgentThatCachesNothing) {
    const std::size_t before = gpgtest::gpg({"--batch", "--with-colons", "--list-secret-keys"}).size();
    ASSERT_TRUE(gpg_generate_key("Ida Cacheless", "", "ida@example.org", "DSA", "2048",
                                 qv::secure_string("ida pw"), "1y"));
    wxArrayString listed =
        gpgtest::gpg({"--batch", "--with-colons", "--list-secret-keys", "--", "ida@example.org"});
    int keys = 0;
    for (const wxString& line : listed)
        if (line.StartsWith("sec:")) ++keys;
    EXPECT_EQ(keys, 1);
    EXPECT_GT(gpgtest::gpg({"--batch", "--with-colons", "--list-secret-keys"}).size(), before);
    // The key is protected by that passphrase.
    const std::string fpr = gpg_fingerprint_of("ida@example.org", true);
    ASSERT_FALSE(fpr.empty());
    const std::string doc = file("ida.txt", "by ida\n");
    EXPECT_FALSE(gpg_sign_detached(w(fpr), w(doc), w(doc + ".sig"), answer_with("not ida's")));
    EXPECT_TRUE(gpg_sign_detached(w(fpr), w(doc), w(doc + ".sig"), answer_with("ida pw")));
}

TEST_F(GpgCommands, KeyLengthThatIsNoNumberMakesNoKey) {
    const wxArrayString before = gpgtest::gpg({"--batch", "--with-colons", "--list-secret-keys"});
    EXPECT_FALSE(gpg_generate_key("Jo Abc", "", "jo@example.org", "RSA", "abc", qv::secure_string("jo"), "1y"));
    EXPECT_EQ(gpgtest::gpg({"--batch", "--with-colons", "--list-secret-keys"}), before);
}

// A file name in Latin-1 on a desktop whose names are UTF-8: the program's
// file name conversion keeps its bytes, and gpg gets those bytes.
TEST_F(GpgCommands, FileNamesThatAreNotUtf8) {
    wxMBConv* const saved = wxConvFileName;
    qv::install_file_name_conversion();
    const std::string plain = file("caf\xe9.txt", "caf\xe9 au lait\n");
    auto name = [](const std::string& bytes) { return wxString(bytes.c_str(), *wxConvFileName); };
    const std::string sig = dir + "/caf\xe9.txt.sig", cipher = dir + "/caf\xe9.txt.asc",
                      back = dir + "/caf\xe9 back.txt";
    EXPECT_TRUE(gpg_sign_detached(w(bob), name(plain), name(sig), answer_with("")));
    EXPECT_TRUE(qv::file_exists(sig));
    wxString verdict, report;
    EXPECT_TRUE(gpg_verify_detached(w(bob), name(plain), name(sig), verdict)) << verdict;
    EXPECT_TRUE(gpg_encrypt_file(w(bob), name(plain), name(cipher), report)) << report;
    EXPECT_TRUE(gpg_decrypt_file(name(cipher), name(back), answer_with("")));
    EXPECT_EQ(qvtest::read_file(back), "caf\xe9 au lait\n");
    wxConvFileName = saved;
}

// A relative name is a file of the working folder; a lone "-" above all,
// which gpg would otherwise read as its standard input.
TEST_F(GpgCommands, RelativeNamesAreFilesOfTheWorkingFolder) {
    file("-", "dash file\n");
    char cwd[4096];
    ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(::chdir(dir.c_str()), 0);
    const bool signed_ok = gpg_sign_detached(w(bob), "-", "-.sig", answer_with(""));
    wxString verdict;
    const bool verified = gpg_verify_detached(w(bob), "-", "-.sig", verdict);
    ASSERT_EQ(::chdir(cwd), 0);
    EXPECT_TRUE(signed_ok);
    EXPECT_TRUE(verified) << verdict;
    // The signature is over the file, not over empty input.
    EXPECT_TRUE(gpg_verify_detached(w(bob), w(dir + "/-"), w(dir + "/-.sig"), verdict)) << verdict;
    const std::string empty = file("empty", "");
    EXPECT_FALSE(gpg_verify_detached(w(bob), w(empty), w(dir + "/-.sig"), verdict));
}

// A user id with a colon is written escaped in the colon listing; an expired
// key carries its validity letter.
TEST_F(GpgCommands, ListingShowsUserIdsDecodedAndMarksExpiredKeys) {
    const std::string kim = gpgtest::make_key("Colon: Test <kim@example.org>", "");
    ASSERT_GE(parse_public_keys(), 1);
    const int k = index_of(gpg_pub_fpr, kim);
    ASSERT_GE(k, 0);
    EXPECT_EQ(gpg_pub_uid[k], "Colon: Test <kim@example.org>");
    EXPECT_TRUE(gpg_pub_display[k].EndsWith("Colon: Test <kim@example.org>")) << gpg_pub_display[k];
    const int d = index_of(gpg_pub_fpr, dave);
    ASSERT_GE(d, 0);
    EXPECT_EQ(gpg_pub_validity[d], "e");
    EXPECT_TRUE(gpg_pub_display[d].EndsWith("Dave <dave@example.org>   [e]")) << gpg_pub_display[d];
    ASSERT_GE(parse_secret_keys(), 1);
    const int ds = index_of(gpg_sec_fpr, dave);
    ASSERT_GE(ds, 0);
    EXPECT_TRUE(gpg_sec_display[ds].EndsWith("[e]")) << gpg_sec_display[ds];
    gpgtest::gpg({"--batch", "--yes", "--delete-secret-and-public-keys", "--", w(kim)});
}

// A listing stand-in of `keys` secret keys, seven lines each as gpg 2.2
// writes them.
std::string listing_of(int keys) {
    return "i=0; while [ $i -lt " + std::to_string(keys) + " ]; do i=$((i+1)); "
           "h=$(printf '%016X' $i); "
           "echo \"sec:u:255:22:$h:1797252952:::u:::scSC:::+::ed25519:::0:\"; "
           "echo \"fpr:::::::::000000000000000000000000$h:\"; "
           "echo \"grp:::::::::0000000000000000000000000000000000000000:\"; "
           "echo \"uid:u::::1797252952::0::Key $i::::::::::0:\"; "
           "echo \"ssb:u:255:18:1$(printf '%015X' $i):1797252952::::::e:::+::cv25519::\"; "
           "echo \"fpr:::::::::100000000000000000000000$h:\"; "
           "echo \"grp:::::::::0000000000000000000000000000000000000001:\"; done";
}

TEST_F(GpgCommands, SecretListingKeepsAHundredKeysAndSaysWhatItLeftOut) {
    gpg_chosen_path = w(gpgtest::stub_program("gpg", listing_of(19)));
    EXPECT_EQ(parse_secret_keys(), 19);
    EXPECT_EQ(gpg_sec_uid[18], "Key 19");
    EXPECT_FALSE(said("left out"));

    gpg_chosen_path = w(gpgtest::stub_program("gpg", listing_of(103)));
    EXPECT_EQ(parse_secret_keys(), 100);
    EXPECT_EQ(gpg_sec_uid[99], "Key 100");
    EXPECT_EQ(gpg_sec_fpr[99], "000000000000000000000000" + wxString::Format("%016X", 100));
    EXPECT_TRUE(said("Only the first 100 keys are listed:\n3 keys were left out."));
    gpg_chosen_path.clear();
    parse_secret_keys();
}

TEST_F(GpgCommands, FailingListingShowsItsMessageWithTheFirstErrorLines) {
    ASSERT_GE(parse_secret_keys(), 1);
    const wxArrayString kept = gpg_sec_keyid;
    gpg_chosen_path = w(gpgtest::stub_program(
        "gpg", "echo 'sec:u:255:22:ABCD:'; i=0; while [ $i -lt 12 ]; do i=$((i+1)); "
               "echo \"problem $i\" >&2; done; exit 2"));
    wxArrayString lines;
    lines.Add("stale");
    EXPECT_FALSE(list_secret_keys(lines));
    EXPECT_TRUE(lines.empty());
    std::string expected = "Error: \ncould not get private Keylist!\n\n";
    for (int i = 1; i <= 10; ++i) expected += "\nproblem " + std::to_string(i);
    EXPECT_TRUE(said(expected));
    EXPECT_FALSE(said("problem 11"));

    EXPECT_FALSE(list_public_keys(lines));
    EXPECT_TRUE(said("Error: \ncould not get public Keylist!\n\n\nproblem 1\n"));
    EXPECT_EQ(parse_secret_keys(), -1);
    EXPECT_TRUE(said("Error in get privkeylist"));
    EXPECT_EQ(gpg_sec_keyid, kept);
    gpg_chosen_path.clear();
}

TEST_F(GpgCommands, VerifyingWithoutGnupgSaysSo) {
    const std::string doc = file("v.txt", "v\n");
    const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
    gpg_chosen_path = "/nonexistent/gpg";
    ::setenv("PATH", qvtest::fresh_dir("nobin").c_str(), 1);
    wxString with_signer = "undetermined", without = "undetermined";
    const bool a = gpg_verify_detached(w(alice), w(doc), w(doc + ".sig"), with_signer);
    const bool b = gpg_verify_detached("", w(doc), w(doc + ".sig"), without);
    ::setenv("PATH", saved_path.c_str(), 1);
    gpg_chosen_path.clear();
    EXPECT_FALSE(a);
    EXPECT_FALSE(b);
    EXPECT_EQ(with_signer, "Could not run GnuPG!");
    EXPECT_EQ(without, "Could not run GnuPG!");
}

// gpg that says nothing on its status output has verified nothing, whatever
// it prints for people and however it ends.
TEST_F(GpgCommands, VerificationWithoutStatusLinesFails) {
    const std::string doc = file("n.txt", "n\n");
    const char* scripts[] = {
        "exit 0",
        "echo 'gpg: Good signature from \"Alice <alice@example.org>\"' >&2; exit 0",
        "echo 'GOODSIG 24C289BC7E60268A Alice'; echo 'VALIDSIG x' ; exit 0",
    };
    for (const char* script : scripts) {
        gpg_chosen_path = w(gpgtest::stub_program("gpg", script));
        wxString verdict = "undetermined";
        EXPECT_FALSE(gpg_verify_detached("", w(doc), w(doc + ".sig"), verdict)) << script;
        EXPECT_FALSE(verdict.StartsWith("Signature verified!")) << script;
    }
    gpg_chosen_path.clear();
}

TEST_F(GpgCommands, TwoSignersRejectionNamesTheOtherKey) {
    const std::string doc = file("both.txt", "signed twice\n");
    const std::string sig = doc + ".sig";
    gpgtest::gpg({"--batch", "--local-user", w(bob), "--local-user", w(alice), "--output", w(sig),
                  "--detach-sign", "--", w(doc)},
                 alice_pw);
    wxString verdict;
    EXPECT_FALSE(gpg_verify_detached(w(alice), w(doc), w(sig), verdict));
    EXPECT_TRUE(verdict.StartsWith("Signature rejected!\n")) << verdict;
    EXPECT_TRUE(verdict.Contains(w(bob))) << verdict;
    EXPECT_FALSE(verdict.Contains(w(alice))) << verdict;
    EXPECT_FALSE(gpg_verify_detached(w(bob), w(doc), w(sig), verdict));
    EXPECT_TRUE(verdict.Contains(w(alice))) << verdict;
}

// The verdict of a good signature holds gpg's lines for people, less its
// warnings about trust: the program tells the user to check that itself.
TEST_F(GpgCommands, VerdictLeavesOutTheTrustWarnings) {
    const std::string hank = gpgtest::make_key("Hank <hank@example.org>", "");
    const std::string doc = file("hank.txt", "from hank\n");
    const std::string sig = doc + ".sig";
    gpgtest::gpg({"--batch", "--local-user", w(hank), "--output", w(sig), "--detach-sign", "--", w(doc)});
    // Hank's key again, but now as a stranger's: nobody vouches for it.
    const std::string key = dir + "/hank.asc";
    gpgtest::gpg({"--batch", "--armor", "--output", w(key), "--export", "--", w(hank)});
    gpgtest::gpg({"--batch", "--yes", "--delete-secret-and-public-keys", "--", w(hank)});
    gpgtest::gpg({"--batch", "--import", "--", w(key)});
    wxArrayString out, err;
    GpgCommand cmd;
    cmd.args = {"--batch", "--verify", "--", sig, doc};
    (void)run_gpg(cmd, wxArrayString(), out, err);
    ASSERT_TRUE(lines_contain("WARNING:", err)) << "gpg warned of nothing to leave out";

    wxString verdict;
    ASSERT_TRUE(gpg_verify_detached(w(hank), w(doc), w(sig), verdict)) << verdict;
    EXPECT_TRUE(verdict.StartsWith("Signature verified!\n\nHank <hank@example.org>\n\n"
                                   "You hopefully did check trustworthyness of the used public key....\n"))
        << verdict;
    EXPECT_TRUE(verdict.Contains("Good signature from \"Hank <hank@example.org>\"")) << verdict;
    EXPECT_FALSE(verdict.Contains("WARNING:")) << verdict;
    EXPECT_FALSE(verdict.Contains("no indication")) << verdict;
    gpgtest::gpg({"--batch", "--yes", "--delete-keys", "--", w(hank)});
}

TEST_F(GpgCommands, CancelledPassphraseExportsNothing) {
    const std::string out = file("alice-secret.asc", "kept as it was");
    int asked = 0;
    EXPECT_FALSE(gpg_export_secret_key(w(out), w(alice), [&](const wxString&, qv::secure_string&) {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(qvtest::read_file(out), "kept as it was");
    EXPECT_FALSE(qv::file_exists(out + "_old"));
    EXPECT_FALSE(said("exported"));
}

// A gpg (or something in its place) whose listing gives a fingerprint that is
// not one: no command takes it as the key to use.
TEST_F(GpgCommands, FingerprintThatIsNotHexadecimalIsRefused) {
    const std::string log = dir + "/calls";
    for (const char* fpr : {"--output=/tmp/x", "-o", "AB4A42F2A6AE4A25FB041DE224C289BC7E60268G", ""}) {
        qvtest::write_file(log, "");
        gpg_chosen_path = w(gpgtest::stub_program(
            "gpg", "echo \"$*\" >> '" + log + "'; case \"$*\" in *--list*) "
                   "echo 'pub:u:255:22:24C289BC7E60268A:1797252952:::u:::scSC::::::::0:'; "
                   "echo 'sec:u:255:22:24C289BC7E60268A:1797252952:::u:::scSC::::::::0:'; "
                   "echo 'fpr:::::::::" + std::string(fpr) + ":';; esac"));
        const std::string doc = file("h.txt", "h\n");
        wxString verdict, report;
        EXPECT_FALSE(gpg_sign_detached("24C289BC7E60268A", w(doc), w(doc + ".sig"), answer_with(""))) << fpr;
        EXPECT_FALSE(gpg_encrypt_file("24C289BC7E60268A", w(doc), w(doc + ".asc"), report)) << fpr;
        EXPECT_FALSE(gpg_verify_detached("24C289BC7E60268A", w(doc), w(doc + ".sig"), verdict)) << fpr;
        EXPECT_FALSE(gpg_sign_public_key("24C289BC7E60268A", answer_with(""))) << fpr;
        // gpg was asked for listings only.
        for (const wxString& call : gpg_output_lines(qvtest::read_file(log)))
            EXPECT_TRUE(call.Contains("--list-")) << call;
    }
    gpg_chosen_path.clear();
}

}  // namespace
