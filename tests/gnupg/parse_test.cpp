// Reading GnuPG's machine output: status lines, the signature verdict, colon
// listings by field position, and the key generation parameters.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <wx/debug.h>

#include "gpg_keygen.h"
#include "gpg_keylist.h"
#include "gpg_status.h"

namespace {

wxArrayString lines_of(std::initializer_list<const char*> texts) {
    wxArrayString a;
    for (const char* t : texts) a.Add(wxString::FromUTF8(t));
    return a;
}

const char* const alice_fpr = "AB4A42F2A6AE4A25FB041DE224C289BC7E60268A";
const char* const other_fpr = "0000000000000000000000000000000024C289BC";

TEST(OutputLines, SplitAtEveryLineEndWithoutEmptyLines) {
    EXPECT_EQ(wxJoin(gpg_output_lines("a\r\n\nb\rc\n\n"), '|', 0), "a|b|c");
    EXPECT_TRUE(gpg_output_lines("\n\r\n").empty());
}

// Bytes that are not UTF-8 are read as Latin-1, so no byte is lost, and every
// line converts back to UTF-8 without the toolkit asserting: four-byte forms
// above U+10FFFF (a user id in a key listing may hold any bytes) included.
TEST(OutputLines, TextThatIsNotUtf8IsLatin1) {
    static int asserts = 0;
    const wxAssertHandler_t previous = wxSetAssertHandler(
        [](const wxString&, int, const wxString&, const wxString&, const wxString&) { ++asserts; });
    const struct {
        const char* bytes;
        const char* utf8;
    } cases[] = {
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {"caf\xe9", "caf\xc3\xa9"},
        {"\xf4\x8f\xbf\xbf", "\xf4\x8f\xbf\xbf"},                      // U+10FFFF, the last character
        {"\xf4\x90\x80\x80", "\xc3\xb4\xc2\x90\xc2\x80\xc2\x80"},      // above it
        {"uid:\xf7\xbf\xbf\xbf:", "uid:\xc3\xb7\xc2\xbf\xc2\xbf\xc2\xbf:"},
    };
    for (const auto& c : cases) {
        const wxArrayString lines = gpg_output_lines(c.bytes);
        ASSERT_EQ(lines.size(), 1u) << c.utf8;
        EXPECT_EQ(std::string(lines[0].utf8_str()), c.utf8);
        EXPECT_EQ(gpg_line_text(c.bytes, std::strlen(c.bytes)), lines[0]);
    }
    EXPECT_EQ(asserts, 0);
    wxSetAssertHandler(previous);
}

TEST(StatusLine, SplitsKeywordAndArguments) {
    GpgStatus s;
    ASSERT_TRUE(parse_status_line("[GNUPG:] GOODSIG 24C289BC7E60268A Alice <a@x>", s));
    EXPECT_EQ(s.keyword, "GOODSIG");
    ASSERT_EQ(s.args.size(), 3u);
    EXPECT_EQ(s.args[0], "24C289BC7E60268A");
    EXPECT_EQ(s.rest, "24C289BC7E60268A Alice <a@x>");
    ASSERT_TRUE(parse_status_line("[GNUPG:] NEWSIG", s));
    EXPECT_TRUE(s.args.empty());
    for (const char* not_status : {"", "[GNUPG:]", "[GNUPG:] ", "gpg: [GNUPG:] GOODSIG x",
                                   " [GNUPG:] GOODSIG x", "[GNUPG:]GOODSIG"})
        EXPECT_FALSE(parse_status_line(not_status, s)) << not_status;
}

TEST(StatusLine, BadPassphraseFromItsOwnLineOrAnErrorCode) {
    const struct {
        const char* line;
        bool bad;
    } cases[] = {
        {"[GNUPG:] BAD_PASSPHRASE 24C289BC7E60268A", true},
        {"[GNUPG:] FAILURE sign 67108875", true},  // agent source, code 11
        {"[GNUPG:] ERROR pkdecrypt_failed 11", true},
        {"[GNUPG:] FAILURE sign 67108881", false},
        {"[GNUPG:] FAILURE sign 11x", false},
        {"[GNUPG:] FAILURE sign", false},
        {"gpg: signing failed: Bad passphrase", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(bad_passphrase(status_lines(lines_of({c.line}))), c.bad) << c.line;
}

std::string validsig(const char* fpr) {
    return std::string("[GNUPG:] VALIDSIG ") + fpr +
           " 2026-12-14 1797252956 0 4 0 22 8 00 " + fpr;
}

TEST(SignatureVerdict, EverySignatureMustBeGoodValidAndByTheExpectedKey) {
    const std::string good = "[GNUPG:] GOODSIG 24C289BC7E60268A Alice <a@x>";
    const std::string valid = validsig(alice_fpr);
    const struct {
        std::vector<std::string> lines;
        const char* expected;
        SignatureVerdict verdict;
    } cases[] = {
        {{good, valid}, alice_fpr, SignatureVerdict::good},
        {{good, valid}, "ab4a42f2a6ae4a25fb041de224c289bc7e60268a", SignatureVerdict::good},
        {{good, valid}, "", SignatureVerdict::good},
        // Same last eight digits, other key.
        {{good, valid}, other_fpr, SignatureVerdict::wrong_signer},
        {{good}, alice_fpr, SignatureVerdict::not_valid},  // no VALIDSIG
        {{}, alice_fpr, SignatureVerdict::none},
        {{"[GNUPG:] NEWSIG"}, alice_fpr, SignatureVerdict::none},
        {{"[GNUPG:] BADSIG 24C289BC7E60268A Alice <a@x>"}, alice_fpr, SignatureVerdict::bad},
        // A bad signature beside a good one spoils the file.
        {{good, valid, "[GNUPG:] BADSIG 1111111111111111 M <m@x>"}, alice_fpr, SignatureVerdict::bad},
        {{"[GNUPG:] ERRSIG 24C289BC7E60268A 22 8 00 1797252956 9 -"}, alice_fpr,
         SignatureVerdict::unchecked},
        {{"[GNUPG:] EXPKEYSIG 24C289BC7E60268A Alice <a@x>", valid}, alice_fpr,
         SignatureVerdict::not_valid},
        {{"[GNUPG:] REVKEYSIG 24C289BC7E60268A Alice <a@x>", valid}, alice_fpr,
         SignatureVerdict::not_valid},
        // Two good signatures, one by another key.
        {{good, valid, "[GNUPG:] GOODSIG 1111111111111111 M <m@x>", validsig(other_fpr)}, alice_fpr,
         SignatureVerdict::wrong_signer},
        // A VALIDSIG line that does not name the primary key's fingerprint
        // names no signer.
        {{good, std::string("[GNUPG:] VALIDSIG ") + alice_fpr + " 2026-12-14 1797252956 0 4 0 22 8 00"},
         alice_fpr, SignatureVerdict::not_valid},
        {{good, std::string("[GNUPG:] VALIDSIG ") + alice_fpr}, "", SignatureVerdict::not_valid},
        {{good, validsig("-o x")}, "", SignatureVerdict::not_valid},
        {{good, validsig("AB4A42F2A6AE4A25FB041DE224C289BC7E6026")}, "", SignatureVerdict::not_valid},
        {{good, validsig("AB4A42F2A6AE4A25FB041DE224C289BC7E60268G")}, "", SignatureVerdict::not_valid},
    };
    for (const auto& c : cases) {
        wxArrayString lines;
        for (const std::string& l : c.lines) lines.Add(wxString::FromUTF8(l.c_str()));
        SignatureCheck check = judge_signatures(status_lines(lines), c.expected);
        EXPECT_EQ(check.verdict, c.verdict) << wxJoin(lines, '|').utf8_str() << " / " << c.expected;
    }
    SignatureCheck check = judge_signatures(status_lines(lines_of({good.c_str(), valid.c_str()})), "");
    EXPECT_EQ(check.signer_fpr, alice_fpr);
    EXPECT_EQ(check.signer_uid, "Alice <a@x>");
}

// A file signed by the presumed signer and by another key: the rejection
// names the other key, whichever signature comes first.
TEST(SignatureVerdict, WrongSignerNamesTheOtherKey) {
    const std::string a_good = "[GNUPG:] GOODSIG 24C289BC7E60268A Alice <a@x>";
    const std::string m_good = "[GNUPG:] GOODSIG 1111111111111111 M <m@x>";
    for (bool alice_first : {true, false}) {
        wxArrayString lines;
        std::vector<std::string> a = {a_good, validsig(alice_fpr)}, m = {m_good, validsig(other_fpr)};
        for (const std::string& l : alice_first ? a : m) lines.Add(wxString::FromUTF8(l.c_str()));
        for (const std::string& l : alice_first ? m : a) lines.Add(wxString::FromUTF8(l.c_str()));
        SignatureCheck check = judge_signatures(status_lines(lines), alice_fpr);
        EXPECT_EQ(check.verdict, SignatureVerdict::wrong_signer);
        EXPECT_EQ(check.signer_fpr, other_fpr) << alice_first;
    }
}

TEST(HexIds, OnlyHexadecimalDigits) {
    for (const char* id : {"ABC", "0123456789abcdefABCDEF", alice_fpr}) EXPECT_TRUE(is_hex_id(id)) << id;
    for (const char* id : {"", "-o", "12 34", "0x12", "12G4", "--recipient", "\xc3\xa9"})
        EXPECT_FALSE(is_hex_id(id)) << id;
    EXPECT_TRUE(is_fingerprint(alice_fpr));
    EXPECT_TRUE(is_fingerprint(std::string(64, 'f')));
    EXPECT_FALSE(is_fingerprint("24C289BC7E60268A"));
    EXPECT_FALSE(is_fingerprint(std::string(39, 'f') + "-"));
}

TEST(ColonUserId, EscapesUndoneForDisplayExceptControlCharacters) {
    const struct {
        const char* field;
        const char* shown;
    } cases[] = {
        {"Colon\\x3a Test", "Colon: Test"},
        {"back\\x5cslash", "back\\slash"},
        {"line\\x0abreak", "line\\x0abreak"},   // a line break stays escaped
        {"del\\x7f", "del\\x7f"},
        {"J\xc3\xbcrgen \\x3a\\x3A", "J\xc3\xbcrgen ::"},
        {"cut \\x3", "cut \\x3"},
        {"not \\xzz", "not \\xzz"},
        {"Ren\\xe9", "Ren\xc3\xa9"},                // a Latin-1 byte
        // An escape in the first three characters, at the very end, or cut
        // one, two or three characters before it: decoded where whole, kept
        // as it stands where not, never read past the field.
        {"\\x41bc", "Abc"},
        {"a\\x42c", "aBc"},
        {"\\x41", "A"},
        {"ab\\x43", "abC"},
        {"ab\\x4", "ab\\x4"},
        {"ab\\x", "ab\\x"},
        {"ab\\", "ab\\"},
        {"\\", "\\"},
        {"\\x", "\\x"},
        {"\\x4", "\\x4"},
        {"\\x41\\x42", "AB"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(std::string(colon_user_id(c.field).utf8_str()), c.shown) << c.field;
}

TEST(ColonFields, KeepEmptyFieldsSoPositionsAreAbsolute) {
    std::vector<std::string> f = colon_fields("sec:u:3072:1:KEYID:::");
    ASSERT_EQ(f.size(), 8u);
    EXPECT_EQ(f[2], "3072");
    EXPECT_EQ(f[4], "KEYID");
    EXPECT_EQ(colon_field(f, 40), "");
    EXPECT_EQ(colon_fields("").size(), 1u);
    EXPECT_EQ(colon_fields(":::").size(), 4u);
}

// A secret listing as gpg 2.2 writes it: key, fingerprint, keygrip, user id,
// subkey with its own fingerprint.
const char* const secret_listing[] = {
    "sec:u:3072:1:1122334455667788:1797252952:1828788952::u:::scSC:::+:::23::0:",
    "fpr:::::::::AAAA111122223333444455556666112233445566:",
    "grp:::::::::2F15DDE3BF88364F32B056AC1101F2BD2E41E05A:",
    "uid:u::::1797252952::61921AEBFFB56BAC7025929E93D1CE71D7C5944C::Alice <a@x>::::::::::0:",
    "uid:u::::1797252952::61921AEBFFB56BAC7025929E93D1CE71D7C5944D::Alice second <b@x>::::::::::0:",
    "ssb:u:3072:1:99AABBCCDDEEFF00:1797252952::::::e:::+:::23:",
    "fpr:::::::::BBBB222233334444555566667777999AABBCCDDEEFF00:",
    "sec:u:2048:17:0123456789ABCDEF:1797252952:::u:::scSC:::+:::23::0:",
    "sec:-:255:22:ABC:1797252952:::u:::scSC:::+::ed25519:::0:",
    "uid:u::::::::Carol::::::::::0:",
    "sec",
    ":::::",
    "sec:u:255:22:-o x:1797252952:::u:::scSC:::+::ed25519:::0:",
    "fpr:::::::::-o x:",
    "uid:u::::::::Mallory::::::::::0:",
    "sec:e:255:22:00112233AABBCCDD:1797252952:::u:::scSC:::+::ed25519:::0:",
    "fpr:::::::::not a fingerprint:",
    "uid:e::::::::Old\\x3a Expired::::::::::0:",
};

TEST(KeyListing, SecretRecordsAreReadByFieldPosition) {
    wxArrayString lines;
    for (const char* l : secret_listing) lines.Add(l);
    wxArrayString id, len, algo, uid, fpr, val, disp;
    ASSERT_EQ(parse_key_listing(lines, true, {&id, &len, &algo, &uid, &fpr, &val, &disp}), 4);
    EXPECT_EQ(id[0], "1122334455667788");
    EXPECT_EQ(len[0], "3072");
    EXPECT_EQ(algo[0], "RSA");
    EXPECT_EQ(uid[0], "Alice <a@x>");  // the first user id only
    EXPECT_EQ(fpr[0], "AAAA111122223333444455556666112233445566");
    EXPECT_EQ(disp[0], "55667788   RSA 3072   Alice <a@x>");
    // A key with neither fingerprint nor user id.
    EXPECT_EQ(algo[1], "DSA");
    EXPECT_EQ(uid[1], "empty");
    EXPECT_EQ(fpr[1], "empty");
    // An algorithm the table lacks stays a code; a short id stands whole.
    EXPECT_EQ(disp[2], "ABC   22 255   Carol");
    // A record cut short, and one whose key id is not hexadecimal, are not
    // taken, nor are the records after them. An expired key shows its mark;
    // a fingerprint that is not one is not taken.
    EXPECT_EQ(id[3], "00112233AABBCCDD");
    EXPECT_EQ(val[3], "e");
    EXPECT_EQ(fpr[3], "empty");
    EXPECT_EQ(uid[3], "Old: Expired");
    EXPECT_EQ(disp[3], "AABBCCDD   22 255   Old: Expired   [e]");
    EXPECT_EQ(val[0], "u");
}

TEST(KeyListing, PublicRecordsAndAlgorithmNames) {
    wxArrayString lines = lines_of({
        "uid:u::::::::Before any key::::::::::0:",
        "pub:f:4096:16:FEDCBA9876543210:1797252952:::f:::e::::::0:",
        "fpr:::::::::CCCC00000000000000000000FEDCBA9876543210:",
        "sub:f:2048:20:1111222233334444:1797252952::::::e::::::23:",
        "uid:f::::::::Dave <d@x>::::::::::0:",
    });
    wxArrayString id, len, algo, uid, fpr, val, disp;
    ASSERT_EQ(parse_key_listing(lines, false, {&id, &len, &algo, &uid, &fpr, &val, &disp}), 1);
    EXPECT_EQ(algo[0], "elGamal(no sig)");
    EXPECT_EQ(uid[0], "Dave <d@x>");
    EXPECT_EQ(fpr[0], "CCCC00000000000000000000FEDCBA9876543210");
    EXPECT_EQ(disp[0], "76543210   elGamal(no sig) 4096   Dave <d@x>");
    EXPECT_EQ(gpg_algorithm_name("20"), "elGamal");
    EXPECT_EQ(gpg_algorithm_name("22"), "22");
}

// The passphrase is no parameter: it goes to GnuPG on its own pipe.
TEST(KeyParameters, LinesInTheirOrderForEachKeyType) {
    wxArrayString rsa = gpg_key_parameters("Al", "", "al@x", "RSA", "2048", true, "2y");
    EXPECT_EQ(wxJoin(rsa, '|', 0),
              "Key-Type: RSA\n|Key-Length: 2048\n|Name-Real: Al\n|"
              "Name-Email: al@x\n|Expire-Date: 2y\n|%commit\n|%echo Done\n");
    for (const char* type : {"DSA", "other"}) {
        wxArrayString dsa = gpg_key_parameters("Al", "note", "al@x", type, "3072", true, "1y");
        ASSERT_EQ(dsa.size(), 10u);
        EXPECT_EQ(dsa[0], "Key-Type: DSA\n");
        EXPECT_EQ(dsa[1], "Subkey-Type: ELG-E\n");
        EXPECT_EQ(dsa[2], "Subkey-Length: 1024\n");
        EXPECT_EQ(dsa[3], "Key-Length: 3072\n");
        EXPECT_EQ(dsa[5], "Name-Comment: note\n");
    }
    // No passphrase: the key is made unprotected instead of GnuPG asking.
    wxArrayString open = gpg_key_parameters("Al", "", "al@x", "RSA", "2048", false, "2y");
    EXPECT_EQ(open[1], "%no-protection\n");
}

TEST(KeyParameters, LineBreakOrALengthThatIsNoNumberIsRefused) {
    EXPECT_TRUE(gpg_key_parameters("A\nKey-Type: RSA", "", "a@x", "RSA", "2048", true, "1y").empty());
    EXPECT_TRUE(gpg_key_parameters("A", "c\r%commit", "a@x", "RSA", "2048", true, "1y").empty());
    EXPECT_TRUE(gpg_key_parameters("A", "", "a@x\n", "RSA", "2048", true, "1y").empty());
    EXPECT_TRUE(gpg_key_parameters("A", "", "a@x", "RSA", "2048", true, "0\n%no-protection").empty());
    // GnuPG makes its default length of a length it cannot read.
    for (const char* length : {"abc", "", "20x", "-1024", " 2048", "2048 ", "+2048", "1e3", "204800"})
        EXPECT_TRUE(gpg_key_parameters("A", "", "a@x", "RSA", length, true, "1y").empty()) << length;
    for (const char* length : {"1024", "2048", "3072", "4096"})
        EXPECT_FALSE(gpg_key_parameters("A", "", "a@x", "RSA", length, true, "1y").empty()) << length;
    // A passphrase with a line break would reach GnuPG cut short.
    EXPECT_FALSE(gpg_generate_key("A", "", "a@x", "RSA", "2048", qv::secure_string("p\nw"), "1y"));
}

}  // namespace
