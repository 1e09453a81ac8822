// Hardened password encryption: the round trip under every choice, refusals of
// a wrong password and of altered files, the older form, the names the
// operations write, the header reader, and the pinned cipher files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>

#include "algorithms.h"
#include "bytes_util.h"
#include "curve.h"
#include "files.h"
#include "developments.h"
#include "longnumber.h"
#include "lonu_lock.h"
#include "ops_test_util.h"
#include "ordinary_user.h"
#include "password_cipher.h"
#include "program_state.h"

namespace {

using opstest::list_dir;
using Names = std::set<std::string>;

// Cheap stretching keeps the suite quick; the format does not depend on it.
constexpr std::int32_t quick_stretch = 1;

const ell_domain& domain() {
    static const std::unique_ptr<ell_domain> d = [] {
        auto x = std::make_unique<ell_domain>();
        x->set_stretchdom_253();
        return x;
    }();
    return *d;
}

std::string pattern(std::size_t n, std::uint32_t seed) {
    const qvtest::Bytes b = qvtest::random_bytes(n, seed);
    return std::string(b.begin(), b.end());
}

longnumber salt_of(const char* hex) {
    longnumber s;
    s.from_hex(hex);
    return s;
}

password_bytes pw(const char* s) { return password_bytes(s); }

password_encipher_outcome encipher(const std::string& path, int choice, const char* password, longnumber& salt,
                                   bool camouflage = true, password_cipher_report* report = nullptr) {
    password_encipher_request r;
    r.input = wxString::FromUTF8(path);
    r.choice = choice;
    r.stretch = quick_stretch;
    r.camouflage = camouflage;
    r.show = false;
    return encipher_salted_file(r, pw(password), pw(password), salt, domain(), report);
}

password_decipher_outcome decipher(const std::string& path, const char* password,
                                   const std::function<bool()>& accept = {}, password_cipher_report* report = nullptr) {
    return decipher_salted_file(wxString::FromUTF8(path), pw(password), false, domain(), accept, report, false);
}

// The bytes after the header's terminator.
std::size_t body_start(const std::string& file) {
    const std::size_t at = file.find(password_header_terminator);
    return at == std::string::npos ? at : at + std::strlen(password_header_terminator);
}

class PasswordCipher : public testing::Test {
protected:
    void SetUp() override {
        // The program's connections of the layers, with the engines' IVs and
        // padding from the system instead of the (unprimed) pool.
        qv::init_program_state();
        qv_cipher::set_random_source(
            [](unsigned char* out, std::size_t n) { return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n)); });
        dir = qvtest::fresh_dir("pw");
    }
    void TearDown() override {
        // No scratch file outlives an operation: not in the private temporary
        // folder, not in the working folder.
        EXPECT_TRUE(list_dir(qv::private_temp_directory()).empty());
        char cwd[4096];
        ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
        EXPECT_EQ(0u, list_dir(cwd).count("prep_file.pre"));
    }
    std::string dir;
};

TEST_F(PasswordCipher, EveryChoiceDeciphersWhatItEnciphered) {
    for (int i = 0; i < password_cipher_choice_count; ++i) {
        const password_cipher_choice* c = password_choice_at(i);
        ASSERT_NE(nullptr, c);
        SCOPED_TRACE(c->algorithm);
        const std::string sub = dir + "/" + std::to_string(i);
        ASSERT_TRUE(qv::make_private_directory(sub));
        const std::string plain = pattern(1500 + 97 * i, i);
        qvtest::write_file(sub + "/doc.txt", plain);
        longnumber salt = salt_of("00c0ffee");
        password_cipher_report rep;
        // Camouflage on for every other choice, so both forms go through.
        ASSERT_EQ(password_encipher_outcome::enciphered, encipher(sub + "/doc.txt", i, "Tr0ub4dor&3", salt, i % 2, &rep));
        EXPECT_EQ(sub + "/doc.txt_ciph", rep.output.utf8_string());
        EXPECT_EQ(Names({"doc.txt", "doc.txt_ciph"}), list_dir(sub)) << "the engine's output is not left beside the input";
        const std::string ciph = qvtest::read_file(sub + "/doc.txt_ciph");
        EXPECT_EQ(0u, ciph.find(std::string("salt: c0ffee \nalgo: ") + c->algorithm + " \nstretch: 1 stretchdom_253 \nMAC: " +
                                c->mac_hash + "  "));
        EXPECT_EQ(i % 2 == 1, ciph.find("\nplsc: ") < body_start(ciph));
        ASSERT_EQ(0, std::remove((sub + "/doc.txt").c_str()));
        ASSERT_EQ(password_decipher_outcome::deciphered, decipher(sub + "/doc.txt_ciph", "Tr0ub4dor&3"));
        EXPECT_TRUE(qvtest::read_file(sub + "/doc.txt") == plain);
        EXPECT_EQ(Names({"doc.txt", "doc.txt_ciph"}), list_dir(sub));
    }
}

// Deciphered by an ordinary user into another user's drop folder (mode 0733:
// written and searched, not read): the plaintext is placed there and the
// decipher says it succeeded.
TEST_F(PasswordCipher, DecipheredIntoADropFolderSaysItSucceeded) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root, to make another user's drop folder and run as an ordinary user";
    const std::string plain = pattern(5000, 7);
    qvtest::write_file(dir + "/doc.txt", plain);
    longnumber salt = salt_of("5eed");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(dir + "/doc.txt", 0, "drop it", salt));
    const std::string drop = qvtest::fresh_dir("drop");
    ASSERT_EQ(0, std::rename((dir + "/doc.txt_ciph").c_str(), (drop + "/doc.txt_ciph").c_str()));
    ASSERT_EQ(0, chmod((drop + "/doc.txt_ciph").c_str(), 0644));
    ASSERT_EQ(0, chmod(drop.c_str(), 0733));
    // The private temporary folder this process made is root's: the
    // ordinary user's run works in it as its own for a while.
    const std::string& temp = qv::private_temp_directory();
    ASSERT_EQ(0, chown(temp.c_str(), qvtest::ordinary_uid, qvtest::ordinary_gid));
    const int status = qvtest::as_ordinary_user([&] { return static_cast<int>(decipher(drop + "/doc.txt_ciph", "drop it")); });
    ASSERT_EQ(0, chown(temp.c_str(), 0, 0));
    ASSERT_NE(status, 9) << "no ordinary user";
    EXPECT_EQ(status, static_cast<int>(password_decipher_outcome::deciphered))
        << "the outcome (13: the plaintext could not be written)";
    EXPECT_TRUE(qvtest::read_file(drop + "/doc.txt") == plain);
    EXPECT_EQ(Names({"doc.txt", "doc.txt_ciph"}), list_dir(drop));
}

TEST_F(PasswordCipher, EmptyFileRoundTrips) {
    for (int i : {0, 11, 17}) {
        const std::string path = dir + "/empty" + std::to_string(i);
        qvtest::write_file(path, "");
        longnumber salt = salt_of("1234");
        ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, i, "pass", salt));
        ASSERT_EQ(0, std::remove(path.c_str()));
        ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pass"));
        EXPECT_EQ("", qvtest::read_file(path));
    }
}

// A wrong password, and every kind of alteration, ends at the MAC check:
// nothing is written, an existing file of the output's name is left alone.
TEST_F(PasswordCipher, WrongPasswordAndAlteredFilesAreRefused) {
    const std::string path = dir + "/secret.bin";
    const std::string plain = pattern(5000, 7);
    qvtest::write_file(path, plain);
    longnumber salt = salt_of("abcdef");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 9, "right one", salt));
    qvtest::write_file(path, "the user's own file of that name");
    const std::string good = qvtest::read_file(path + "_ciph");
    const std::size_t body = body_start(good);
    ASSERT_NE(std::string::npos, body);

    struct alteration {
        const char* what;
        std::function<std::string(std::string)> change;
        const char* password;
    };
    const alteration cases[] = {
        {"wrong password", [](std::string s) { return s; }, "wrong one"},
        {"password differing in case", [](std::string s) { return s; }, "Right one"},
        {"last body byte flipped", [](std::string s) { s.back() ^= 1; return s; }, "right one"},
        {"body cut short", [](std::string s) { s.pop_back(); return s; }, "right one"},
        {"byte appended", [](std::string s) { return s + "x"; }, "right one"},
        {"body removed", [body](std::string s) { return s.substr(0, body); }, "right one"},
        {"MAC digit changed",
         [](std::string s) {
             const std::size_t at = s.find("MAC: Zozud_c  ") + 14;
             s[at] = s[at] == '1' ? '2' : '1';
             return s;
         },
         "right one"},
        {"camouflage count changed",
         [](std::string s) {
             const std::size_t at = s.find("plsc: ") + 6;
             s[at] = s[at] == '1' ? '2' : '1';
             return s;
         },
         "right one"},
    };
    for (const alteration& a : cases) {
        SCOPED_TRACE(a.what);
        qvtest::write_file(path + "_ciph", a.change(good));
        opstest::Captured said;
        EXPECT_EQ(password_decipher_outcome::rejected, decipher(path + "_ciph", a.password));
        EXPECT_TRUE(said.has("Wrong password or violation of ciphertext integrity!\ndeciphering rejected!"));
        EXPECT_EQ("the user's own file of that name", qvtest::read_file(path));
        EXPECT_EQ(Names({"secret.bin", "secret.bin_ciph"}), list_dir(dir));
    }
    qvtest::write_file(path + "_ciph", good);
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "right one"));
    EXPECT_TRUE(qvtest::read_file(path) == plain);
}

// A file stretched under another curve domain than the one the key is
// prepared on: the user is warned (and the key made on the program's own
// domain does not open it); under the same domain nothing is said.
TEST_F(PasswordCipher, AnotherStretchDomainIsWarnedOf) {
    const std::string path = dir + "/letter.txt";
    qvtest::write_file(path, "dear reader");
    longnumber salt = salt_of("5a17");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 9, "pass word", salt));
    std::remove(path.c_str());
    const std::string warning = "Serious warning!\33n stretcher ellipse mismatch.\nkeypreparation will probably fail!";
    ell_domain wide;
    wide.set_stretchdom_1024();
    struct row {
        const char* what;
        const ell_domain* domain;
        bool warned;
    } rows[] = {{"the same domain", &domain(), false}, {"another domain", &wide, true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        opstest::Captured said;
        const password_decipher_outcome o =
            decipher_salted_file(wxString::FromUTF8(path + "_ciph"), pw("pass word"), false, *r.domain, {}, nullptr, false);
        EXPECT_EQ(said.has(warning), r.warned) << said.text();
        EXPECT_EQ(o == password_decipher_outcome::deciphered, !r.warned);
        std::remove(path.c_str());
    }
}

// The camouflage count is locked under the key, so only the holder of the
// password can set it. Counts from 0 to 2^32 - 1 are taken as they are: one
// that points past the end of the file (once a negative offset) is refused
// like any mismatch.
TEST_F(PasswordCipher, CamouflageCountIsBoundedByTheFile) {
    const std::string path = dir + "/c.bin";
    qvtest::write_file(path, pattern(3000, 3));
    longnumber salt = salt_of("c0c0");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 9, "pw", salt));
    ASSERT_EQ(0, std::remove(path.c_str()));
    const std::string made = qvtest::read_file(path + "_ciph");
    const std::size_t end = body_start(made);
    password_cipher_header h;
    ASSERT_EQ(password_header_read::ok, read_password_header(made.substr(0, end), h));
    ASSERT_TRUE(h.has_plsc);
    longnumber key, plsc_key;
    ASSERT_TRUE(derive_password_key(pw("pw"), salt_of("c0c0"), domain(), quick_stretch, false, key));
    // The key of the count, as the writer makes it: the key developed one way.
    ASSERT_TRUE(plsc_key.copy_from(key, 0));
    plsc_key.setsize(1);
    ASSERT_TRUE(develop_ln2(plsc_key.digits, static_cast<int>(plsc_key.len), 3, 3, 3, 3));
    plsc_key.setsize(1);
    longnumber found;
    std::uint32_t stored = 0;
    ASSERT_TRUE(lonu_locked_from_hex(found, wxString::FromUTF8(h.plsc), &stored));
    ASSERT_EQ(1, found.decipher(plsc_key, "flightx", stored));
    const std::uint32_t real = found.low_word();
    ASSERT_LT(real, made.size() - end);
    auto with_count = [&](std::uint32_t count) {
        longnumber plsc;
        plsc.from_hex("5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a5a00000001");
        const unsigned char low[4] = {static_cast<unsigned char>(count), static_cast<unsigned char>(count >> 8),
                                      static_cast<unsigned char>(count >> 16), static_cast<unsigned char>(count >> 24)};
        plsc.put_bytes(0, low, 4);
        std::uint32_t block = 0;
        EXPECT_EQ(1, plsc.encipher(plsc_key, "flightx", &block));
        wxString hex;
        lonu_locked_to_hex(plsc, block, hex);
        password_cipher_header changed = h;
        changed.plsc = hex.utf8_string();
        return write_password_header(changed) + password_header_terminator + made.substr(end);
    };
    // The true count, locked anew, still opens the file.
    qvtest::write_file(path + "_ciph", with_count(real));
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pw"));
    ASSERT_EQ(0, std::remove(path.c_str()));
    const std::uint32_t past = static_cast<std::uint32_t>(made.size());
    for (std::uint32_t count : {0xffffffffu, 0x80000000u, 0x7fffffffu, past - static_cast<std::uint32_t>(end), past}) {
        SCOPED_TRACE(count);
        qvtest::write_file(path + "_ciph", with_count(count));
        EXPECT_EQ(password_decipher_outcome::rejected, decipher(path + "_ciph", "pw"));
        EXPECT_EQ(Names({"c.bin_ciph"}), list_dir(dir));
    }
}

// Files of the user under the names the operations write, or that the engine
// would name its intermediate output, are never overwritten: an earlier output
// is kept as "_old", "_old2", ...
TEST_F(PasswordCipher, NoFileIsOverwritten) {
    const std::string path = dir + "/report.pdf";
    qvtest::write_file(path, "version one");
    qvtest::write_file(path + "_ae", "the user's file that looks like an engine output");
    qvtest::write_file(path + "_ciph", "an older cipher file");
    longnumber salt = salt_of("77");
    password_cipher_report rep;
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 0, "pw", salt, true, &rep));
    EXPECT_EQ(path + "_ciph_old", rep.kept_old.utf8_string());
    EXPECT_EQ("an older cipher file", qvtest::read_file(path + "_ciph_old"));
    EXPECT_EQ("the user's file that looks like an engine output", qvtest::read_file(path + "_ae"));

    qvtest::write_file(path, "edited since");
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pw", {}, &rep));
    EXPECT_EQ(path + "_old", rep.kept_old.utf8_string());
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pw", {}, &rep));
    EXPECT_EQ(path + "_old2", rep.kept_old.utf8_string());
    EXPECT_EQ("version one", qvtest::read_file(path));
    EXPECT_EQ("edited since", qvtest::read_file(path + "_old"));
    EXPECT_EQ("version one", qvtest::read_file(path + "_old2"));
    EXPECT_EQ(Names({"report.pdf", "report.pdf_ae", "report.pdf_ciph", "report.pdf_ciph_old", "report.pdf_old",
                     "report.pdf_old2"}),
              list_dir(dir));

    // A folder under the plaintext's name is not moved aside for it.
    const std::string folder_case = dir + "/album";
    qvtest::write_file(folder_case, "pictures");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(folder_case, 0, "pw", salt));
    ASSERT_EQ(0, std::remove(folder_case.c_str()));
    ASSERT_TRUE(qv::make_private_directory(folder_case));
    EXPECT_EQ(password_decipher_outcome::write_failed, decipher(folder_case + "_ciph", "pw"));
    struct stat st;
    EXPECT_TRUE(::stat(folder_case.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
    EXPECT_EQ(0u, list_dir(dir).count("album_old"));
}

// The notice of an earlier file kept aside, enciphering or deciphering, gives
// its name alone, on a line of its own: with the whole path in front of it,
// the name ran past the edge of the notice's window.
TEST_F(PasswordCipher, KeptNoticesGiveTheNameAloneOnALineOfItsOwn) {
    const std::string name = "quarterly-budget-review-for-2024-v2.docx";
    const std::string path = dir + "/" + name;
    qvtest::write_file(path, "version one");
    qvtest::write_file(path + "_ciph", "an older cipher file");
    longnumber salt = salt_of("77");
    {
        opstest::Captured said;
        ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 0, "pw", salt));
        EXPECT_TRUE(said.has("The earlier file was kept as \n" + name + "_ciph_old")) << said.text();
        EXPECT_FALSE(said.has(dir)) << said.text();
    }
    qvtest::write_file(path, "edited since");
    {
        opstest::Captured said;
        ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pw"));
        EXPECT_TRUE(said.has("The earlier file was kept as \n" + name + "_old")) << said.text();
        EXPECT_FALSE(said.has(dir)) << said.text();
    }
}

// The flight engines name their output themselves from the cipher's name; they
// too write only the name without "_ciph", beside the cipher.
TEST_F(PasswordCipher, SelfNamingEnginesWriteBesideTheCipherOnly) {
    const std::string path = dir + "/notes";
    qvtest::write_file(path, "flight notes");
    longnumber salt = salt_of("99");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 16, "pw", salt));
    ASSERT_EQ(0, std::rename((path + "_ciph").c_str(), (dir + "/moved_fx_ciph").c_str()));
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(dir + "/moved_fx_ciph", "pw"));
    EXPECT_EQ("flight notes", qvtest::read_file(dir + "/moved_fx"));
    EXPECT_EQ(Names({"notes", "moved_fx", "moved_fx_ciph"}), list_dir(dir));
}

TEST_F(PasswordCipher, RefusalsBeforeAnyWork) {
    const std::string path = dir + "/a.txt";
    qvtest::write_file(path, "text");
    longnumber salt = salt_of("5a17");
    password_encipher_request r;
    r.input = wxString::FromUTF8(path);
    r.choice = 3;
    r.stretch = quick_stretch;
    EXPECT_EQ(password_encipher_outcome::passwords_differ,
              encipher_salted_file(r, pw("one"), pw("two"), salt, domain()));
    EXPECT_EQ(password_encipher_outcome::no_password, encipher_salted_file(r, pw(""), pw(""), salt, domain()));
    EXPECT_EQ(password_encipher_outcome::no_password,
              encipher_salted_file(r, pw("unarmed"), pw("unarmed"), salt, domain()));
    EXPECT_EQ(password_encipher_outcome::no_password,
              encipher_salted_file(r, pw("\xff\xfe"), pw("\xff\xfe"), salt, domain()));
    for (int bad : {-1, 18}) {
        r.choice = bad;
        EXPECT_EQ(password_encipher_outcome::no_algorithm, encipher_salted_file(r, pw("x"), pw("x"), salt, domain()));
    }
    r.choice = 3;
    for (std::int32_t bad : {-1, 801}) {
        r.stretch = bad;
        EXPECT_EQ(password_encipher_outcome::stretch_failed, encipher_salted_file(r, pw("x"), pw("x"), salt, domain()));
    }
    r.stretch = quick_stretch;
    r.input = wxString::FromUTF8(dir + "/missing");
    EXPECT_EQ(password_encipher_outcome::input_missing, encipher_salted_file(r, pw("x"), pw("x"), salt, domain()));
    r.input = wxString::FromUTF8(dir);
    EXPECT_EQ(password_encipher_outcome::input_missing, encipher_salted_file(r, pw("x"), pw("x"), salt, domain()));
    EXPECT_EQ(Names({"a.txt"}), list_dir(dir));
    ASSERT_EQ(0, std::remove(path.c_str()));

    EXPECT_EQ(password_decipher_outcome::input_missing, decipher(dir + "/none_ciph", "x"));
    qvtest::write_file(dir + "/plain_text", "no header at all");
    EXPECT_EQ(password_decipher_outcome::no_header_mark, decipher(dir + "/plain_text", "x"));
    qvtest::write_file(dir + "/_ciph", "salt: 1 \nend_header_info::");
    EXPECT_EQ(password_decipher_outcome::no_output_name, decipher(dir + "/_ciph", "x"));
    // A header mark must begin within the first 2000 bytes (at byte 1999 at
    // the latest); one that begins later is not one. Blanks ahead of it are a
    // header with no salt.
    const struct {
        std::size_t mark_at;
        password_decipher_outcome expected;
    } marks[] = {
        {1999, password_decipher_outcome::header_broken},
        {2000, password_decipher_outcome::no_header_mark},
        {2001, password_decipher_outcome::no_header_mark},
    };
    for (const auto& m : marks) {
        qvtest::write_file(dir + "/late_ciph", std::string(m.mark_at, ' ') + "end_header_info::body");
        EXPECT_EQ(m.expected, decipher(dir + "/late_ciph", "x")) << "mark at byte " << m.mark_at;
    }
    // A header may not ask for more stretching than the dialog offers: a
    // billion rounds would hold the program for days.
    for (const char* stretch : {"801", "2000000000", "-1"}) {
        qvtest::write_file(dir + "/greedy_ciph", std::string("salt: 1 \nalgo: aes \nstretch: ") + stretch +
                                                     " stretchdom_253 \nMAC: sha2  1 \nnonce: 1 \nend_header_info::body");
        EXPECT_EQ(password_decipher_outcome::header_broken, decipher(dir + "/greedy_ciph", "x")) << stretch;
    }
}

TEST_F(PasswordCipher, PathLimitIsAThousandCharacters) {
    // Folders deep enough for a path of exactly 1000 characters.
    std::string folder = dir;
    while (folder.size() < 900) {
        folder += "/" + std::string(50, 'd');
        ASSERT_TRUE(qv::make_private_directory(folder));
    }
    const std::string at_limit = folder + "/" + std::string(1000 - folder.size() - 1, 'f');
    ASSERT_EQ(1000u, at_limit.size());
    qvtest::write_file(at_limit, "long named");
    qvtest::write_file(at_limit + "x", "longer named");
    longnumber salt = salt_of("42");
    EXPECT_EQ(password_encipher_outcome::enciphered, encipher(at_limit, 0, "pw", salt));
    EXPECT_EQ(password_encipher_outcome::name_too_long, encipher(at_limit + "x", 0, "pw", salt));
    EXPECT_EQ(password_decipher_outcome::name_too_long, decipher(at_limit + "_ciph", "pw"));
}

TEST_F(PasswordCipher, SaltIsRenewedAfterTheStreamChoicesOnly) {
    const std::string path = dir + "/f";
    qvtest::write_file(path, "some bytes");
    for (int i = 0; i < password_cipher_choice_count; i += 5) {
        longnumber salt = salt_of("5151");
        password_cipher_report rep;
        ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, i, "pw", salt, false, &rep));
        EXPECT_EQ(i > 10, rep.new_salt);
        EXPECT_EQ(i > 10, !longnumber::equals(salt, salt_of("5151"))) << i;
    }
}

TEST_F(PasswordCipher, LongPasswordCountsWithItsFirst400Characters) {
    const std::string path = dir + "/p";
    qvtest::write_file(path, "long password");
    const std::string first(400, 'q');
    longnumber salt = salt_of("400");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 5, (first + "tail").c_str(), salt));
    EXPECT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", (first + "other").c_str()));
    EXPECT_EQ(password_decipher_outcome::rejected, decipher(path + "_ciph", first.substr(1).c_str()));
}

// The older form has no MAC line: altering such a file cannot be noticed,
// so it is deciphered only with the user's go-ahead.
TEST_F(PasswordCipher, OlderFormNeedsAGoAhead) {
    const std::string path = dir + "/old.txt";
    qvtest::write_file(path, "made before files carried a MAC");
    longnumber salt = salt_of("0badcafe");
    ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, 5, "pw", salt, false));
    const std::string made = qvtest::read_file(path + "_ciph");
    password_cipher_header h;
    ASSERT_EQ(password_header_read::ok, read_password_header(made.substr(0, made.find(password_header_terminator)), h));
    h.has_mac = false;
    const std::string older = write_password_header(h) + password_header_terminator + made.substr(body_start(made));
    EXPECT_EQ(std::string::npos, older.find("MAC:"));
    ASSERT_EQ(0, std::remove(path.c_str()));
    qvtest::write_file(path + "_ciph", older);

    EXPECT_EQ(password_decipher_outcome::unchecked_refused, decipher(path + "_ciph", "pw"));
    EXPECT_EQ(password_decipher_outcome::unchecked_refused, decipher(path + "_ciph", "pw", [] { return false; }));
    EXPECT_EQ(Names({"old.txt_ciph"}), list_dir(dir));
    int asked = 0;
    opstest::Captured said;
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pw", [&] { return ++asked > 0; }));
    EXPECT_EQ(1, asked);
    EXPECT_TRUE(said.has("Warning, no integrity check possible"));
    EXPECT_EQ("made before files carried a MAC", qvtest::read_file(path));

    // "Zozud_lb" never existed in the older form.
    h.algorithm = "Zozud_lb";
    qvtest::write_file(path + "_ciph", write_password_header(h) + password_header_terminator + "body");
    EXPECT_EQ(password_decipher_outcome::no_algorithm, decipher(path + "_ciph", "pw", [] { return true; }));
}

TEST(PasswordHeader, ReaderTakesWhatFormattedInputTakes) {
    const std::string full = "salt: 0a1b \nalgo: aes \nstretch: 40 stretchdom_253 \nMAC: sha2  abcdef \nnonce: 99 \n";
    struct row {
        const char* what;
        std::string text;
        password_header_read status;
        std::int32_t stretch;
        bool plsc;
    };
    const std::string salt401 = "salt: " + std::string(401, 'a') + " \nalgo: aes \n";
    const row rows[] = {
        {"the writer's form", full, password_header_read::ok, 40, false},
        {"with camouflage", full + "plsc: 0102 \n", password_header_read::ok, 40, true},
        {"CR LF line ends",
         "salt: 0a1b \r\nalgo: aes \r\nstretch: 40 stretchdom_253 \r\nMAC: sha2  abcdef \r\nnonce: 99 \r\nplsc: 1 \r\n",
         password_header_read::ok, 40, true},
        {"hexadecimal stretch", "salt: 1 algo: aes stretch: 0x1F d MAC: sha2 1 nonce: 1", password_header_read::ok, 31, false},
        {"octal stretch", "salt: 1 algo: aes stretch: 010 d MAC: sha2 1 nonce: 1", password_header_read::ok, 8, false},
        {"negative stretch", "salt: 1 algo: aes stretch: -3 d MAC: sha2 1 nonce: 1", password_header_read::ok, -3, false},
        {"older form", "salt: 1 \nalgo: aes \nstretch: 4 d \n", password_header_read::broken, 4, false},
        {"older form, terminator words", "salt: 1 \nalgo: aes \nstretch: 4 d \nsomething", password_header_read::no_mac_line, 4,
         false},
        {"white space before salt", " salt: 1", password_header_read::no_salt, 0, false},
        {"salt of 401 characters", salt401, password_header_read::no_algorithm, 0, false},
        {"stretch beyond 32 bits", "salt: 1 algo: aes stretch: 2147483648 d", password_header_read::no_stretch, 0, false},
        {"stretch without digits", "salt: 1 algo: aes stretch: x d", password_header_read::no_stretch, 0, false},
        {"no domain", "salt: 1 algo: aes stretch: 1", password_header_read::no_stretch_domain, 1, false},
        {"MAC word of 11 characters", "salt: 1 algo: aes stretch: 1 d MAC:MAC:MAC: x", password_header_read::no_mac_line, 1,
         false},
        {"no MAC value", "salt: 1 algo: aes stretch: 1 d MAC: sha2", password_header_read::no_mac, 1, false},
        {"no nonce", "salt: 1 algo: aes stretch: 1 d MAC: sha2 ab", password_header_read::no_nonce, 1, false},
        {"plsc label without value", full + "plsc: ", password_header_read::ok, 40, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        password_cipher_header h;
        EXPECT_EQ(r.status, read_password_header(r.text, h));
        if (r.status != password_header_read::no_salt && r.status != password_header_read::no_algorithm &&
            r.status != password_header_read::no_stretch) {
            EXPECT_EQ(r.stretch, h.stretch);
        }
        EXPECT_EQ(r.plsc, h.has_plsc);
    }
    password_cipher_header h;
    ASSERT_EQ(password_header_read::ok, read_password_header(full + "plsc: 0102 \n", h));
    EXPECT_EQ("0a1b", h.salt);
    EXPECT_EQ("aes", h.algorithm);
    EXPECT_EQ("stretchdom_253", h.stretch_domain);
    EXPECT_EQ("sha2", h.mac_hash);
    EXPECT_EQ("abcdef", h.mac);
    EXPECT_EQ("99", h.nonce);
    EXPECT_EQ("0102", h.plsc);
    EXPECT_EQ(full + "plsc: 0102 \n", write_password_header(h));
}

TEST(PasswordChoices, TheEighteenInTheirOrder) {
    const char* const expected[][4] = {
        {"AES", "aes", "_ae", "sha2"},           {"Mjifs_0_5", "Mjifs_0_5", "_c3", "Zozud_c"},
        {"Zozud_3", "Zozud_3", "_f3", "Zozud_c"}, {"Zozud_o2", "Zozud_o2", "_o2", "Zozud_c"},
        {"Akwcc_i9", "Akwcc_i9", "_o5", "Zozud_c"}, {"Zozud_l", "Zozud_l", "_l", "Zozud_b"},
        {"Zozud_ls", "Zozud_ls", "_ls", "Zozud_c"}, {"Zozud_l3", "Zozud_l3", "_l3", "Zozud_c"},
        {"Zozud_lb", "Zozud_lb", "_lb", "Zozud_b"}, {"Zozud_lc", "Zozud_lc", "_lc", "Zozud_c"},
        {"Zozud_ld", "Zozud_ld", "_ld", "Zozud_d"}, {"Threefish", "threefish", "_tf", "skein"},
        {"F_cnt_1c", "F_cnt_1c", "_1c", "Zozud_c"}, {"F_cnt_1d", "F_cnt_1d", "_1d", "Zozud_d"},
        {"D_jeu_8d", "D_jeu_8d", "_1b", "Zozud_b"}, {"flight", "flight", "_fl", "JH"},
        {"flight_x", "flightx", "_fx", "JH"},     {"chimera", "chimera", "_ff", "skein"},
    };
    const std::int32_t params[][3] = {{0, 1, 16},  {4, 2, 65},  {4, 2, 65},  {4, 2, 512}, {4, 2, 512}, {4, 2, 512},
                                      {4, 2, 512}, {4, 3, 512}, {4, 3, 512}, {4, 3, 512}, {4, 3, 512}, {0, 1, 128},
                                      {4, 3, 512}, {4, 4, 512}, {4, 4, 512}, {3, 1, 512}, {3, 1, 512}, {3, 1, 512}};
    for (int i = 0; i < password_cipher_choice_count; ++i) {
        const password_cipher_choice* c = password_choice_at(i);
        ASSERT_NE(nullptr, c);
        EXPECT_STREQ(expected[i][0], c->label);
        EXPECT_STREQ(expected[i][1], c->algorithm);
        EXPECT_STREQ(expected[i][2], c->marker);
        EXPECT_STREQ(expected[i][3], c->mac_hash);
        EXPECT_EQ(params[i][0], c->w);
        EXPECT_EQ(params[i][1], c->v);
        EXPECT_EQ(params[i][2], c->M);
        EXPECT_EQ(c, password_choice_named(c->algorithm));
    }
    EXPECT_EQ(nullptr, password_choice_at(18));
    EXPECT_EQ(nullptr, password_choice_named("flight_x"));
    EXPECT_EQ(nullptr, password_choice_named("AES"));
}

// ---- pinned files -------------------------------------------------------------

// A reproducible byte stream for the salt, nonce, camouflage and the engines'
// IVs, so that the writer must still make the pinned files byte for byte.
struct fixed_random {
    explicit fixed_random(std::uint32_t seed) {
        auto rng = std::make_shared<std::mt19937>(seed);
        auto next = [rng](unsigned char* out, std::size_t n) {
            for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>((*rng)() >> 13);
            return true;
        };
        longnumber::set_random_source([next](unsigned char* out, std::uint32_t n) { return next(out, n); });
        qv_cipher::set_random_source(next);
    }
    ~fixed_random() {
        longnumber::set_random_source({});
        qv_cipher::set_random_source(
            [](unsigned char* out, std::size_t n) { return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n)); });
    }
};

std::string golden_dir() { return std::string(QV_TEST_DATA_DIR) + "/data/password_cipher"; }

// The MAC made while the cipher is written takes its bytes through a bounded
// ring: a file longer than the ring, of an odd length, still gets the MAC the
// decipher computes over the finished file. A ring shrunk to 64 KiB is
// wrapped several times by a file of 200 KiB; the program's own ring of
// 4 MiB, wrapped once, is a case of the normal build only, as every byte of
// it is key stream both ways, which takes AddressSanitizer over 20 seconds a
// megabyte.
void mac_made_while_writing_covers(const std::string& dir, std::size_t ring, std::size_t length) {
    SCOPED_TRACE(testing::Message() << "ring " << ring << ", file " << length);
    const std::size_t kept = password_mac_ring_bytes();
    password_mac_ring_bytes() = ring;
    const std::string path = dir + "/long.bin";
    const std::string plain = pattern(length, 41);
    qvtest::write_file(path, plain);
    longnumber salt;
    salt.makerand(32);
    const password_encipher_outcome enciphered = encipher(path, 12, "long password", salt, false);
    password_mac_ring_bytes() = kept;
    ASSERT_EQ(password_encipher_outcome::enciphered, enciphered);
    ASSERT_EQ(0, std::remove(path.c_str()));
    ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "long password"));
    EXPECT_TRUE(qvtest::read_file(path) == plain);
    ASSERT_EQ(0, std::remove(path.c_str()));
    ASSERT_EQ(0, std::remove((path + "_ciph").c_str()));
}

TEST_F(PasswordCipher, MacMadeWhileWritingCoversAFileLongerThanItsRing) {
    mac_made_while_writing_covers(dir, 64u << 10, (200u << 10) + 7);
}

TEST_F(PasswordCipher, MacMadeWhileWritingCoversAFileLongerThanTheProgramsRing) {
    mac_made_while_writing_covers(dir, password_mac_ring_bytes(), password_mac_ring_bytes() + (64u << 10) + 7);
}

TEST_F(PasswordCipher, WritesAndReadsThePinnedFiles) {
    const bool write = std::getenv("QV_WRITE_PASSWORD_GOLDEN") != nullptr;
    const std::string plain = "A pinned plaintext for the password cipher.\n" + pattern(700, 29);
    struct pinned {
        const char* file;
        int choice;
        bool camouflage;
    };
    // F_cnt_1c (a stream cipher under a block-hash MAC) has its MAC made while
    // the file is written: the same bytes, nonce and MAC as hashed afterwards.
    const pinned files[] = {{"aes_plsc", 0, true},
                            {"zozud_lc", 9, false},
                            {"chimera_plsc", 17, true},
                            {"f_cnt_1c_plsc", 12, true},
                            {"d_jeu_8d", 14, false}};
    for (const pinned& p : files) {
        SCOPED_TRACE(p.file);
        const std::string path = dir + "/" + p.file;
        qvtest::write_file(path, plain);
        longnumber salt;
        {
            fixed_random fixed(29);
            salt.makerand(32);
            ASSERT_EQ(password_encipher_outcome::enciphered, encipher(path, p.choice, "pinned password", salt, p.camouflage));
        }
        const std::string made = qvtest::read_file(path + "_ciph");
        const std::string pinned_path = golden_dir() + "/" + p.file + "_ciph";
        if (write) qvtest::write_file(pinned_path, made);
        const std::string kept = qvtest::read_file(pinned_path);
        EXPECT_TRUE(made == kept) << "the writer no longer makes the pinned bytes";
        ASSERT_EQ(0, std::remove(path.c_str()));
        qvtest::write_file(path + "_ciph", kept);
        ASSERT_EQ(password_decipher_outcome::deciphered, decipher(path + "_ciph", "pinned password"));
        EXPECT_TRUE(qvtest::read_file(path) == plain);
    }
}

}  // namespace
