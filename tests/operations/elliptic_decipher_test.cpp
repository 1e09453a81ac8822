// Deciphering elliptic cipher files: the older layouts (an uncapped text
// header over a marker-locked body, and the same under a REZE cap) as golden
// files, hostile headers and names, the wrong key, files never overwritten
// and the compound split. Run once with QV_WRITE_ELLIPTIC_GOLDEN=1 to write
// the golden files again (only when a change of the format is intended).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "elliptic_test_util.h"
#include "failing_calls.h"
#include "key_files.h"
#include "key_stores.h"
#include "locks.h"
#include "ops_test_util.h"
#include "ops_text.h"
#include "program_values.h"
#include "sign.h"
#include "signature_file.h"
#include "verify.h"

using namespace enctest;

namespace {

std::string golden_dir() { return std::string(QV_TEST_DATA_DIR) + "/golden"; }

// 30 bytes standing in for the random bytes before the name field.
const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";

// An elliptic cipher file as older installations wrote it: the text header,
// then (for `cap`) the header under a REZE cap, then the first-level
// plaintext locked with the marker lock under x(k*G).
std::string older_cipher(const key_pair& keys, const char* algorithm, const std::string& first_level,
                         const cap_answer* cap) {
    longnumber k;
    EXPECT_EQ(k.makerand_below(current_domain.q), 1);
    ell_point B;
    longnumber v;
    EXPECT_TRUE(ell_enciph_point(k, current_domain, keys.pub.A, B, v));
    const std::string header = elliptic_text_header(keys.pub.key_id, keys.pub.domain_name, B, algorithm);
    std::string out;
    if (cap)
        EXPECT_TRUE(cap_text_header(header, *cap, keys.pub, out));
    else
        out = header;
    const std::string plain = qv::private_temp_path("older");
    qvtest::write_file(plain, first_level);
    EXPECT_TRUE(legacy_lock_file(wxString::FromUTF8(plain), v, algorithm, false));
    const std::string body_path = plain + lock_marker(algorithm);
    out += qvtest::read_file(body_path);
    std::remove(body_path.c_str());
    return out;
}

const std::string document = pattern(900, 3) + "X: a mark inside the document\n";

decipher_outcome run(const std::string& cipher, const ell_privkey& key, decipher_report& report,
                     const cap_question& ask = refuse_cap(), bool no_split = false) {
    decipher_request r;
    r.cipher_path = wxString::FromUTF8(cipher);
    r.key = key;
    r.no_split = no_split;
    r.show_progress = false;
    return decipher_elliptic_file(r, [] { return true; }, ask, nullptr, report);
}

class EllipticDecipher : public ::testing::Test {
public:
    void SetUp() override {
        install_engine_source();
        dir = qvtest::fresh_dir("decipher");
    }
    std::string dir;
    key_pair keys = make_keys(918273645);
    key_pair signer = make_keys(555666777, "signer7");

    std::string plain_cipher(const char* algorithm, const std::string& content, const std::string& name,
                             const std::string& file = "c") {
        const std::string plain_dir = qvtest::fresh_dir("plain");
        qvtest::write_file(plain_dir + "/" + name, content);
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain_dir + "/" + name);
        r.cipher_path = wxString::FromUTF8(dir + "/" + file);
        r.algorithm = algorithm;
        r.recipient = keys.pub;
        r.show_progress = false;
        EXPECT_EQ(encipher_for_key(r, refuse_cap()), encipher_outcome::enciphered);
        return dir + "/" + file;
    }
};

// ---- golden files of the older layouts -------------------------------------

struct older_case {
    const char* file;
    const char* algorithm;
    const char* cap;        // nullptr: uncapped
    int layout;             // 0 plain; 1 name field late; 2 compound with end_sig; 3 older compound
};

const older_case older_cases[] = {
    {"older_plain_Zozud_lc", "Zozud_lc", nullptr, 0},
    {"older_late_name_aes", "aes", nullptr, 1},
    {"older_compound_Zozud_l", "Zozud_l", nullptr, 2},
    {"older_old_compound_Zozud_4", "Zozud_4", nullptr, 3},
    {"older_capped_Akwcc_i9", "Akwcc_i9", "golden word", 0},
    {"older_capped_intrinsic_compound_Zozud_ld", "Zozud_ld", "intrinsic", 2},
};

std::string signature_text(const key_pair& signer, const std::string& doc_path) {
    longnumber r, s;
    wxString hash = "sha4", determinate = "golden";
    EXPECT_EQ(ell_sign_file(wxString::FromUTF8(doc_path), current_domain, signer.priv.d, r, s, hash, false, true,
                            &determinate),
              sign_result::done);
    wxString rx, sx;
    r.to_hex(rx);
    s.to_hex(sx);
    return "Domnam: " + ops::bytes_of(current_domain.name) + "\n r: " + ops::bytes_of(rx) +
           "\n s: " + ops::bytes_of(sx) + " \nHash: sha4";
}

class OlderLayouts : public ::testing::TestWithParam<older_case> {};

TEST_P(OlderLayouts, GoldenFileDeciphers) {
    const older_case& c = GetParam();
    install_engine_source();
    const key_pair keys = make_keys(918273645);
    const key_pair signer = make_keys(555666777, "signer7");
    const std::string dir = qvtest::fresh_dir("older");
    const std::string doc_path = dir + "/letter.txt.orig";
    qvtest::write_file(doc_path, document);
    std::string first;
    const bool compound = c.layout >= 2;
    const std::string name = compound ? "letter.txt.sf" : "letter.txt";
    std::string sig;
    if (compound) sig = signature_text(signer, doc_path);
    {
        FixedRandom fixed(1999);
        if (c.layout == 1)
            first = "0123456789ab fnam: " + name + " " + std::string(40, '.') + " X:";
        else
            first = thirty + " fnam: " + name + "    X:";
        if (c.layout == 2) first += sig + "  end_sig:" + std::string(17, ' ') + "split_here:";
        if (c.layout == 3) first += sig + "split_here:";
        first += document;
        cap_answer a;
        a.given = true;
        a.keyword = c.cap ? c.cap : "";
        const std::string made = older_cipher(keys, c.algorithm, first, c.cap ? &a : nullptr);
        const std::string golden_path = golden_dir() + "/" + c.file;
        if (std::getenv("QV_WRITE_ELLIPTIC_GOLDEN")) qvtest::write_file(golden_path, made);
        EXPECT_EQ(made, qvtest::read_file(golden_path)) << "the older layout is no longer made byte for byte";
    }
    const std::string cipher = dir + "/" + c.file;
    qvtest::write_file(cipher, qvtest::read_file(golden_dir() + "/" + c.file));
    decipher_report report;
    const decipher_outcome o = run(cipher, keys.priv, report, c.cap ? answer_cap(c.cap) : refuse_cap());
    EXPECT_EQ(o, c.layout == 2 ? decipher_outcome::split
                 : c.layout == 3 ? decipher_outcome::split_legacy
                                 : decipher_outcome::deciphered);
    EXPECT_TRUE(report.block_family);
    EXPECT_EQ(report.capped, c.cap != nullptr);
    EXPECT_EQ(report.restored, dir + "/letter.txt");
    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), document);
    if (compound) {
        EXPECT_FALSE(qv::file_exists(dir + "/letter.txt.sf"));
        signature_fields f;
        ASSERT_EQ(read_signature_file(wxString::FromUTF8(dir + "/letter.txt.ecsg"), f), signature_read_result::read);
        // With "end_sig:" the padding and the marker stay out of the
        // signature file; it verifies.
        if (c.layout == 2) {
            EXPECT_EQ(qvtest::read_file(dir + "/letter.txt.ecsg"), sig + "  ");
            EXPECT_TRUE(ell_verify_file(wxString::FromUTF8(dir + "/letter.txt"), current_domain, signer.priv.A, f.r,
                                        f.s, f.hash_name, false));
        }
    }
    EXPECT_EQ(qvtest::read_file(cipher), qvtest::read_file(golden_dir() + "/" + c.file)) << "cipher file changed";
}

INSTANTIATE_TEST_SUITE_P(Files, OlderLayouts, ::testing::ValuesIn(older_cases),
                         [](const auto& info) { return std::string(info.param.file); });

// ---- names and files already there ------------------------------------------

TEST(StoredName, HostileNamesAreRefused) {
    struct row {
        std::string stream;
        std::string name;
    };
    const std::vector<row> rows = {
        {thirty + " fnam: letter.txt X:body", "letter.txt"},
        {thirty + " fnam: ../../escape X:body", ""},
        {thirty + " fnam: /etc/passwd X:body", ""},
        {thirty + " fnam: .. X:body", ""},
        {thirty + " fnam: a\\b X:body", ""},
        {thirty + " fnam: a\x01z X:body", ""},
        {thirty + " fnam: " + std::string(5000, 'n') + " X:body", std::string(400, 'n')},  // cut as read
        {"short X: fnam: second X:body", "second"},          // found on the second pass
        {"0123456789 fnam: late X:body", "late"},             // found by the offset search
        {std::string(12, 'X') + ":" + std::string(20, 'y'), ""},
        {"no mark at all fnam: x", ""},
    };
    for (const row& r : rows) {
        std::int64_t offset = -1;
        EXPECT_EQ(recover_stored_name_in(r.stream, offset), r.name) << r.stream.substr(0, 60);
        if (!r.name.empty()) {
            EXPECT_EQ(r.stream.substr(static_cast<std::size_t>(offset)), "body");
        }
    }
}

// Eleven passes at most: a name behind the twelfth mark is not looked for.
TEST(StoredName, ElevenPassesAtMost) {
    std::string s;
    for (int i = 0; i < 11; ++i) s += "nothing here X:";
    std::int64_t offset = 0;
    EXPECT_EQ(recover_stored_name_in(s + " fnam: late X:body", offset), "");
    EXPECT_EQ(recover_stored_name_in(s.substr(15) + " fnam: late X:body", offset), "late");
}

TEST_F(EllipticDecipher, TraversalNameInAnOlderFileStaysInTheFolder) {
    const std::string cipher = dir + "/c";
    qvtest::write_file(cipher, older_cipher(keys, "Zozud_lc", thirty + " fnam: ../escape X:secret", nullptr));
    decipher_report report;
    EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::name_unreadable);
    EXPECT_FALSE(qv::file_exists(qvtest::fresh_dir("decipher") + "/../escape"));
    EXPECT_EQ(opstest::list_dir(dir).size(), 1u);
}

// Where the plaintext starts does not depend on how much of the stream is
// looked at first: a first-level header longer than any the program writes,
// and a name found only behind a later mark, restore the same bytes. Each row
// takes a minute or more under ThreadSanitizer: as rows of a table, the
// program's shards share them out.
struct head_row {
    const char* label;
    std::string head;
    const char* algorithm;
};

const head_row head_rows[] = {
    {"beyond_the_first_look", thirty + " fnam: far.txt" + std::string((5 << 20) + 3, ' ') + " X:", "aes"},
    {"second_pass", "short X:" + thirty + " fnam: far.txt  X:", "aes"},
    {"second_pass_marker_locked", "short X:" + thirty + " fnam: far.txt  X:", "Zozud_lc"},
    {"the_usual_one", thirty + " fnam: far.txt   X:", "aes"},
};

void PrintTo(const head_row& row, std::ostream* os) { *os << row.label; }

class LongOrLateHeads : public EllipticDecipher, public ::testing::WithParamInterface<head_row> {};

TEST_P(LongOrLateHeads, RestoreTheSamePlaintext) {
    const head_row& row = GetParam();
    std::size_t length = 1500000;
#ifdef QV_SANITIZED
    // The marker-locked body hashes every block, on the way in and out: its
    // row took ThreadSanitizer a minute and a half. There the plaintext is
    // still longer than a megabyte, the engine's chunk, but a third shorter.
    if (std::string(row.algorithm) == "Zozud_lc") length = (1u << 20) + 4099;
#endif
    const std::string content = pattern(length, 9) + "X: and a mark in the plaintext";
    const std::string cipher = dir + "/c";
    qvtest::write_file(cipher, older_cipher(keys, row.algorithm, row.head + content, nullptr));
    decipher_report report;
    ASSERT_EQ(run(cipher, keys.priv, report), decipher_outcome::deciphered);
    EXPECT_EQ(report.restored, dir + "/far.txt");
    EXPECT_TRUE(qvtest::read_file(dir + "/far.txt") == content);
    EXPECT_EQ(opstest::list_dir(dir).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(Heads, LongOrLateHeads, ::testing::ValuesIn(head_rows),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(EllipticDecipher, EarlierFilesAreKeptAsOld) {
    for (const char* algorithm : {"Zozud_lc", "F_cnt_1c"}) {
        SCOPED_TRACE(algorithm);
        const std::string cipher = plain_cipher(algorithm, "new text", "letter.txt");
        qvtest::write_file(dir + "/letter.txt", "first");
        qvtest::write_file(dir + "/letter.txt_old", "second");
        decipher_report report;
        ASSERT_EQ(run(cipher, keys.priv, report), decipher_outcome::deciphered);
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), "new text");
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt_old"), "second");
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt_old2"), "first");
        for (const char* f : {"/letter.txt", "/letter.txt_old", "/letter.txt_old2"}) std::remove((dir + f).c_str());
    }
}

// A plaintext stored under the cipher file's own name never displaces the
// cipher file, in any layout.
TEST_F(EllipticDecipher, TheCipherFileIsNeverDisplacedByItsPlaintext) {
    for (const char* algorithm : {"Zozud_lc", "F_cnt_1c", "chimera"}) {
        SCOPED_TRACE(algorithm);
        const std::string cipher = plain_cipher(algorithm, "the plaintext", "letter.txt", "letter.txt");
        const std::string bytes = qvtest::read_file(cipher);
        decipher_report report;
        EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::restore_failed);
        EXPECT_EQ(qvtest::read_file(cipher), bytes);
        EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"letter.txt"}));
        std::remove(cipher.c_str());
    }
}

TEST_F(EllipticDecipher, SplitKeepsEarlierDocumentAndSignature) {
    const std::string plain_dir = qvtest::fresh_dir("signed");
    qvtest::write_file(plain_dir + "/letter.txt", document);
    for (const char* algorithm : {"Zozud_lc", "chimera"}) {
        SCOPED_TRACE(algorithm);
        sign_encipher_request r;
        r.document = wxString::FromUTF8(plain_dir + "/letter.txt");
        r.cipher_path = wxString::FromUTF8(dir + "/c");
        r.algorithm = algorithm;
        r.recipient = keys.pub;
        r.signer = signer.priv;
        r.show_progress = false;
        ASSERT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::enciphered);
        qvtest::write_file(dir + "/letter.txt", "mine");
        qvtest::write_file(dir + "/letter.txt.ecsg", "my signature");
        decipher_report report;
        ASSERT_EQ(run(dir + "/c", keys.priv, report), decipher_outcome::split);
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), document);
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt_old"), "mine");
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt.ecsg_old"), "my signature");
        EXPECT_FALSE(qv::file_exists(dir + "/letter.txt.sf"));
        EXPECT_EQ(opstest::list_dir(dir).size(), 5u) << ::testing::PrintToString(opstest::list_dir(dir));
        for (const std::string& f : opstest::list_dir(dir))
            if (f != "c") std::remove((dir + "/" + f).c_str());

        // Left unsplit when asked.
        ASSERT_EQ(run(dir + "/c", keys.priv, report, refuse_cap(), true), decipher_outcome::deciphered);
        EXPECT_TRUE(qv::file_exists(dir + "/letter.txt.sf"));
        std::remove((dir + "/letter.txt.sf").c_str());
        std::remove((dir + "/c").c_str());
    }
}

TEST_F(EllipticDecipher, CompoundWithoutMarkerIsNotSplit) {
    const std::string cipher = dir + "/c";
    qvtest::write_file(cipher, older_cipher(keys, "Zozud_lc", thirty + " fnam: x.sf X:no markers here", nullptr));
    decipher_report report;
    EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::split_failed);
    EXPECT_EQ(qvtest::read_file(dir + "/x.sf"), "no markers here");
    EXPECT_FALSE(qv::file_exists(dir + "/x"));
    EXPECT_FALSE(qv::file_exists(dir + "/x.ecsg"));
}

// Every layout, capped or not, over compounds whose document holds either
// mark, both in either order, or neither, signed the way the writer does now
// (the signature ends at "end_sig:", then padding) and the way older writers
// did (no "end_sig:"): the document comes back byte for byte and the
// signature file verifies it. A compound without "split_here:" is kept whole.
TEST_F(EllipticDecipher, CompoundsSplitWhateverTheDocumentHolds) {
    struct layout {
        const char* algorithm;
        bool block;  // the older marker-locked body
    };
    const layout layouts[] = {{"Zozud_l", true}, {"chimera", false}, {"F_cnt_1c", false}};
    const std::vector<std::pair<const char*, std::string>> documents = {
        {"neither mark", "a plain document\n"},
        {"end mark only", "text end_sig: more text"},
        {"split mark only", "text split_here: more text"},
        {"end mark, then split mark", "head end_sig: middle split_here: tail"},
        {"split mark, then end mark", "head split_here: middle end_sig: tail"},
    };
    const std::string plain_dir = qvtest::fresh_dir("compounds");
    // The cipher file of a compound stored as "letter.txt.sf".
    const auto cipher_of = [&](const layout& l, bool capped, const std::string& compound) {
        const std::string cipher = dir + "/c";
        if (l.block) {
            cap_answer a;
            a.given = true;
            a.keyword = "intrinsic";
            qvtest::write_file(cipher, older_cipher(keys, l.algorithm, thirty + " fnam: letter.txt.sf X:" + compound,
                                                    capped ? &a : nullptr));
        } else {
            qvtest::write_file(plain_dir + "/letter.txt.sf", compound);
            encipher_request r;
            r.plain_path = wxString::FromUTF8(plain_dir + "/letter.txt.sf");
            r.cipher_path = wxString::FromUTF8(cipher);
            r.algorithm = l.algorithm;
            r.recipient = keys.pub;
            r.cap = capped;
            r.show_progress = false;
            EXPECT_EQ(encipher_for_key(r, answer_cap("intrinsic")), encipher_outcome::enciphered);
        }
        return cipher;
    };
    int runs = 0;
    for (const layout& l : layouts)
        for (bool capped : {false, true}) {
            const std::string where = std::string(l.algorithm) + (capped ? ", capped" : ", uncapped");
            for (const auto& [what, doc] : documents)
                for (bool older : {false, true}) {
                    SCOPED_TRACE(where + ", " + what + (older ? ", older signature" : ", signature with end mark"));
                    qvtest::write_file(plain_dir + "/signed", doc);
                    const std::string sig = signature_text(signer, plain_dir + "/signed");
                    const std::string compound =
                        older ? sig + "split_here:" + doc : sig + "  end_sig:" + std::string(9, ' ') + "split_here:" + doc;
                    const std::string cipher = cipher_of(l, capped, compound);
                    decipher_report report;
                    ASSERT_EQ(run(cipher, keys.priv, report), older ? decipher_outcome::split_legacy : decipher_outcome::split);
                    ++runs;
                    EXPECT_EQ(report.capped, capped);
                    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), doc);
                    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt.ecsg"), older ? sig : sig + "  ");
                    signature_fields f;
                    ASSERT_EQ(read_signature_file(wxString::FromUTF8(dir + "/letter.txt.ecsg"), f),
                              signature_read_result::read);
                    EXPECT_TRUE(ell_verify_file(wxString::FromUTF8(dir + "/letter.txt"), current_domain, signer.priv.A,
                                                f.r, f.s, f.hash_name, false));
                    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"c", "letter.txt", "letter.txt.ecsg"}));
                    for (const char* f : {"/c", "/letter.txt", "/letter.txt.ecsg"}) std::remove((dir + f).c_str());
                }
            SCOPED_TRACE(where + ", no split mark");
            const std::string whole = "Domnam: p256r1 end_sig: and no mark to split at";
            const std::string cipher = cipher_of(l, capped, whole);
            decipher_report report;
            EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::split_failed);
            EXPECT_EQ(qvtest::read_file(dir + "/letter.txt.sf"), whole);
            EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"c", "letter.txt.sf"}));
            for (const char* f : {"/c", "/letter.txt.sf"}) std::remove((dir + f).c_str());
        }
    EXPECT_EQ(runs, 60);
}

// A first-level header whose closing text is damaged: the reader keeps the
// whole deciphered stream, and it lands beside the cipher file, not in the
// private folder where the plaintext is made.
TEST_F(EllipticDecipher, DamagedNameHeaderKeepsTheDataBesideTheCipher) {
    longnumber k, v;
    ASSERT_EQ(k.makerand_below(current_domain.q), 1);
    ell_point B;
    ASSERT_TRUE(ell_enciph_point(k, current_domain, keys.pub.A, B, v));
    const std::string cipher = dir + "/c";
    qvtest::write_file(cipher, elliptic_text_header(keys.pub.key_id, keys.pub.domain_name, B, "D_jeu_8d"));
    const std::string plain_dir = qvtest::fresh_dir("damaged");
    const std::string header = thirty + " fnam: kept.txt " + std::string(70000, '.') + " Y:";
    qvtest::write_file(plain_dir + "/header", header);
    qvtest::write_file(plain_dir + "/plain", "the only copy");
    v.setsize(1);
    v.grow(4);
    ASSERT_TRUE(encipher_hybrid(cipher, plain_dir + "/header", plain_dir + "/plain", v.digits,
                                static_cast<std::int32_t>(v.len), 4, 3, 480, 1, "D_jeu_8d", false));
    decipher_report report;
    EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::body_failed);
    EXPECT_EQ(qvtest::read_file(dir + "/c_hl"), header + "the only copy");
    EXPECT_EQ(opstest::list_dir(dir), (std::set<std::string>{"c", "c_hl"}));
}

// ---- keys and headers ------------------------------------------------------------

TEST_F(EllipticDecipher, WrongKeyIsNeverASuccess) {
    const key_pair other = make_keys(1234567, "kid42");
    for (const char* algorithm : {"Zozud_lc", "aes", "F_cnt_1c", "threefish", "flightx", "chimera"}) {
        SCOPED_TRACE(algorithm);
        const std::string cipher = plain_cipher(algorithm, document, "letter.txt");
        decipher_report report;
        const decipher_outcome o = run(cipher, other.priv, report);
        EXPECT_NE(o, decipher_outcome::deciphered);
        EXPECT_NE(o, decipher_outcome::split);
        EXPECT_FALSE(qv::file_exists(dir + "/letter.txt"));
    }
}

TEST_F(EllipticDecipher, KeyDomainDecidesNotTheHeader) {
    std::string bytes = qvtest::read_file(plain_cipher("F_cnt_1c", document, "letter.txt"));
    const std::string from = "domnam: p256r1", to = "domnam: elsewhere";
    bytes.replace(bytes.find(from), from.size(), to);
    qvtest::write_file(dir + "/c", bytes);
    decipher_report report;
    EXPECT_EQ(run(dir + "/c", keys.priv, report), decipher_outcome::deciphered);
    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), document);
}

TEST_F(EllipticDecipher, HostileHeadersAreRefused) {
    const std::string good = qvtest::read_file(plain_cipher("F_cnt_1c", document, "letter.txt"));
    const std::size_t bx = good.find("Bx: ") + 4, by = good.find("\n By: ");
    const std::size_t y0 = by + 6, y1 = good.find(" algo: ");
    wxString p_hex;
    longnumber p;
    p.copy_from(current_domain.p, 0);
    p.to_hex(p_hex);
    struct row {
        std::string bytes;
        decipher_outcome expected;
    };
    std::string off_curve = good;
    off_curve[y1 - 1] = off_curve[y1 - 1] == '1' ? '2' : '1';
    std::string x_at_p = good;
    x_at_p.replace(bx, by - bx, ops::bytes_of(p_hex));
    std::string huge = good;
    huge.replace(y0, y1 - y0, std::string(999, 'f'));
    std::string origin = good;   // (0, 0): off the curve
    origin.replace(bx, y1 - bx, "0\n By: 0");
    std::string unknown = good;
    unknown.replace(unknown.find(" algo: F_cnt_1c"), 15, " algo: Mjifs_0_5");
    const std::vector<row> rows = {
        {off_curve, decipher_outcome::point_refused},
        {x_at_p, decipher_outcome::point_refused},
        {huge, decipher_outcome::point_refused},
        {origin, decipher_outcome::point_refused},
        {unknown, decipher_outcome::unknown_algorithm},
    };
    for (const row& r : rows) {
        qvtest::write_file(dir + "/c", r.bytes);
        decipher_report report;
        EXPECT_EQ(run(dir + "/c", keys.priv, report), r.expected);
        EXPECT_FALSE(qv::file_exists(dir + "/letter.txt"));
    }
}

TEST_F(EllipticDecipher, KeyIsNotReducedInPlace) {
    // d + q: the same key on the curve, not below q.
    ell_privkey big = keys.priv;
    ASSERT_EQ(big.d.addnum_bytes(current_domain.q), 0);
    longnumber before;
    before.copy_from(big.d, 0);
    const std::string plain_dir = qvtest::fresh_dir("capped");
    qvtest::write_file(plain_dir + "/letter.txt", document);
    encipher_request r;
    r.plain_path = wxString::FromUTF8(plain_dir + "/letter.txt");
    r.cipher_path = wxString::FromUTF8(dir + "/c");
    r.algorithm = "flightx";
    r.recipient = keys.pub;
    r.cap = true;
    r.show_progress = false;
    ASSERT_EQ(encipher_for_key(r, answer_cap("intrinsic")), encipher_outcome::enciphered);
    decipher_request q;
    q.cipher_path = r.cipher_path;
    q.key = big;
    q.show_progress = false;
    decipher_report report;
    ASSERT_EQ(decipher_elliptic_file(q, [] { return true; }, refuse_cap(), nullptr, report),
              decipher_outcome::deciphered);
    EXPECT_EQ(longnumber::compare(q.key.d, before), 0);
    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), document);
}

TEST_F(EllipticDecipher, GuardRefusedAndMissingFileStop) {
    decipher_request r;
    r.cipher_path = wxString::FromUTF8(dir + "/none");
    r.key = keys.priv;
    decipher_report report;
    EXPECT_EQ(decipher_elliptic_file(r, [] { return false; }, refuse_cap(), nullptr, report),
              decipher_outcome::session_refused);
    EXPECT_EQ(decipher_elliptic_file(r, [] { return true; }, refuse_cap(), nullptr, report),
              decipher_outcome::cipher_missing);
}

// A keyword cap whose intrinsic attempt happens to find "X:" gives a header
// that does not parse: the keyword passes still follow. The seeds 1 to 399 are
// searched for one that misleads; 5 is the first that does, so the search
// starts there and goes round to 1 to 4 at its end: a seed takes seconds, and
// under ThreadSanitizer half a minute.
TEST_F(EllipticDecipher, IntrinsicAttemptThatMisleadsFallsBackToTheWord) {
    const std::string plain_dir = qvtest::fresh_dir("capword");
    qvtest::write_file(plain_dir + "/letter.txt", "short text");
    const ell_domain domain = current_domain;
    constexpr int first_misleading = 5, seeds = 399;
    for (int i = 0; i < seeds; ++i) {
        const int seed = 1 + (first_misleading - 1 + i) % seeds;
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain_dir + "/letter.txt");
        r.cipher_path = wxString::FromUTF8(dir + "/c");
        r.algorithm = "F_cnt_1c";
        r.recipient = keys.pub;
        r.cap = true;
        r.show_progress = false;
        {
            FixedRandom fixed(static_cast<std::uint64_t>(seed));
            ASSERT_EQ(encipher_for_key(r, answer_cap("word")), encipher_outcome::enciphered);
        }
        std::int32_t offset = 0;
        const std::string snippet = qv::private_temp_path("snip");
        const bool misleads = decap_file("intrinsic", r.cipher_path, wxString::FromUTF8(snippet), "X:", keys.pub.A,
                                         offset, false, true, false);
        std::remove(snippet.c_str());
        if (!misleads) {
            std::remove((dir + "/c").c_str());
            continue;
        }
        int asked = 0;
        decipher_report report;
        const cap_question ask = [&] {
            cap_answer a;
            a.given = ++asked == 1;
            a.keyword = "word";
            return a;
        };
        ASSERT_EQ(run(dir + "/c", keys.priv, report, ask), decipher_outcome::deciphered);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), "short text");
        return;
    }
    GTEST_SKIP() << "no seed made the intrinsic attempt find an end mark";
}

// A word cap made with the older key derivation opens only when the answer
// asks for it: the same word without the legacy choice is a failed pass. One
// row per algorithm: the word's passes take ThreadSanitizer half a minute
// each, and as rows the program's shards share them out.
class LegacyWordCap : public EllipticDecipher, public ::testing::WithParamInterface<const char*> {};

TEST_P(LegacyWordCap, RoundTrip) {
    const char* const algorithm = GetParam();
    const std::string plain_dir = qvtest::fresh_dir("legacycap");
    qvtest::write_file(plain_dir + "/letter.txt", document);
    encipher_request r;
    r.plain_path = wxString::FromUTF8(plain_dir + "/letter.txt");
    r.cipher_path = wxString::FromUTF8(dir + "/c");
    r.algorithm = algorithm;
    r.recipient = keys.pub;
    r.cap = true;
    r.show_progress = false;
    ASSERT_EQ(encipher_for_key(r, answer_cap("old word", true)), encipher_outcome::enciphered);
    std::vector<bool> asked;
    const cap_question ask = [&] {
        cap_answer a;
        a.given = asked.size() < 2;
        a.keyword = "old word";
        a.legacy = asked.size() == 1;
        asked.push_back(a.legacy);
        return a;
    };
    decipher_report report;
    ASSERT_EQ(run(dir + "/c", keys.priv, report, ask), decipher_outcome::deciphered);
    EXPECT_EQ(asked, (std::vector<bool>{false, true}));
    EXPECT_TRUE(report.capped);
    EXPECT_EQ(qvtest::read_file(dir + "/letter.txt"), document);
}

INSTANTIATE_TEST_SUITE_P(Algorithms, LegacyWordCap, ::testing::Values("D_jeu_8d", "Zozud_lb"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace

namespace {

// The second name that the hybrid readers restore through cannot be made in
// the workspace: that failure is told with its cause, not as the body's, and
// no rescue runs (on a name "_hl" taken from an empty link, a file of that
// name in the working folder would be moved beside the cipher).
TEST_F(EllipticDecipher, AFailedWorkspaceLinkIsToldAsItselfAndRescuesNothing) {
    const std::string cipher = plain_cipher("F_cnt_1c", document, "letter.txt");
    const std::string here = qvtest::fresh_dir("working");
    qvtest::write_file(here + "/_hl", "a file of the user's");
    const opstest::in_folder in(here);
    decipher_report report;
    qvtest::failing_calls failing({{"symlink", 1, EIO}});
    EXPECT_EQ(run(cipher, keys.priv, report), decipher_outcome::restore_failed);
    EXPECT_EQ(failing.unfired(), std::vector<std::string>()) << "the planned failure never happened";
    EXPECT_EQ(report.error, EIO);
    EXPECT_EQ(opstest::list_dir(dir), std::set<std::string>{"c"});
    EXPECT_EQ(opstest::list_dir(here), std::set<std::string>{"_hl"});
    EXPECT_EQ(qvtest::read_file(here + "/_hl"), "a file of the user's");
}

// The decipher dialog's choice of a stored key by the id the header names: a
// key on another domain than the current one takes the listed domain the
// header names, the first of the list as well as any later one; a domain
// that is not listed is told, and the domain chosen stays as it was.
TEST_F(EllipticDecipher, AStoredKeyTakesAnyListedDomainTheFirstIncluded) {
    ell_domain first, second;
    first.set_stretchdom_253();
    second.set_brennick_768_1();
    struct restored_at_end {
        ~restored_at_end() {
            lock_key_files = 1;
            known_domains.clear();
        }
    } restore;
    known_domains.clear();
    ASSERT_EQ(known_domains.add(&first, 0), 1);
    ASSERT_EQ(known_domains.add(&second, 0), 2);
    lock_key_files = 0;  // the store in plain: the choice is what is tested
    longnumber storage;
    const std::string storage_text = "the storage key of this test, 40 bytes..";
    storage.set_bytes(reinterpret_cast<const unsigned char*>(storage_text.data()),
                      static_cast<std::int32_t>(storage_text.size()));
    const std::string secrets = qvtest::fresh_dir("secrets");
    std::string store = "  ";
    for (const char* id : {"on_first", "on_second", "on_current"}) {
        wxString d_hex;
        ASSERT_TRUE(encipher_stored_d(keys.priv.d, storage, d_hex));
        const wxString domain = id == std::string("on_first")    ? first.name
                                : id == std::string("on_second") ? second.name
                                                                 : current_domain.name;
        store += private_store_entry(id, "Ann", domain, d_hex);
    }
    qvtest::write_file(secrets + private_store_file, store);
    struct selection_case {
        const char* id;
        wxString header_domain;
        wxString domain;  // the domain chosen
        bool unknown;     // the notice that the domain is not known
    };
    const selection_case cases[] = {
        {"on_first", first.name, first.name, false},
        {"on_second", second.name, second.name, false},
        {"on_current", "anything", current_domain.name, false},
        {"on_first", "nowhere", "as it was", true},
    };
    for (const selection_case& c : cases) {
        SCOPED_TRACE(c.id + (" under " + c.header_domain.utf8_string()));
        ell_privkey chosen;
        ell_domain domain;
        domain.name = "as it was";
        const std::string said = qvtest::said_while([&] {
            EXPECT_EQ(select_stored_key_by_id(wxString::FromUTF8(secrets), storage, c.id, c.header_domain,
                                              current_domain, chosen, domain),
                      key_selection::selected);
        });
        EXPECT_EQ(domain.name, c.domain);
        EXPECT_EQ(said.find("unknown key domain") != std::string::npos, c.unknown) << said;
        EXPECT_EQ(said.find("cannot decipher") != std::string::npos, c.unknown) << said;
        EXPECT_EQ(longnumber::compare(chosen.d, keys.priv.d), 0);
    }
}

}  // namespace
