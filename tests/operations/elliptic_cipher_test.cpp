// Enciphering for a public key and signing and enciphering in one step:
// round trips through the deciphering side's readers for every algorithm
// name and variant, and the refusals.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "captured_output.h"
#include "elliptic_test_util.h"
#include "files.h"
#include "killed_child.h"
#include "locks.h"
#include "ops_test_util.h"
#include "ops_text.h"
#include "signature_file.h"
#include "verify.h"

using namespace enctest;

namespace {

enum class variant { plain, signed_compound, capped_keyword, capped_intrinsic };

// The result ends up in a test name and in a cipher file name, so it must stay short and without
// blanks or punctuation. The empty string after the switch serves a value outside the enumerators.
const char* variant_name(variant v) {
    switch (v) {
        case variant::plain: return "plain";
        case variant::signed_compound: return "signed";
        case variant::capped_keyword: return "capkeyword";
        case variant::capped_intrinsic: return "capintrinsic";
    }
    return "";
}

// Every name the body writer has parameters for.
const char* const body_names[] = {"Zozud_4",  "Zozud_5",  "Zozud_x2", "Zrvbe_y1", "Zozud_o2",
                                  "Akwcc_i9", "Zozud_l",  "Zozud_ls", "Zozud_l3", "Zozud_lc",
                                  "Zozud_ld", "Zozud_lb", "aes",      "threefish", "F_cnt_1c",
                                  "F_cnt_1d", "D_jeu_8d", "flight",   "flightx",  "chimera"};

// Callers compare this count before and after a run, so entries that lay there earlier do no harm.
// The comparison holds as long as nothing else in the process touches the folder in between.
std::size_t temp_count() { return opstest::list_dir(qv::private_temp_directory()).size(); }

// The members are public because round_trip, a free function, builds requests and reads the
// folders and keys through a reference to the fixture. Documents go to plain_dir and ciphers to
// out_dir, so that each folder can be checked for stray files by itself.
class EllipticCipher : public ::testing::Test {
public:
    void SetUp() override {
        // Done before a test enciphers anything. ReadsWhatTheWriterWrites, which has no fixture,
        // makes the same call itself.
        install_engine_source();
        plain_dir = qvtest::fresh_dir("plain");
        out_dir = qvtest::fresh_dir("out");
    }
    std::string plain_dir, out_dir;
    // The recipient's pair: requests carry the public half, and round_trip deciphers with the
    // private half.
    key_pair keys = make_keys(918273645);

    // Builds an uncapped request for the fixture's recipient; a test that wants a cap sets r.cap
    // afterwards. The paths are converted as UTF-8, which lets the tests use names with accents
    // and control characters.
    encipher_request request(const std::string& plain, const std::string& cipher, const char* algorithm) {
        encipher_request r;
        r.plain_path = wxString::FromUTF8(plain);
        r.cipher_path = wxString::FromUTF8(cipher);
        r.algorithm = algorithm;
        r.recipient = keys.pub;
        r.show_progress = false;
        return r;
    }
    // The signing counterpart of request(): same recipient, with the signer's private key added.
    // No hash is chosen here, so the signature gets the default one, which round_trip expects to
    // be "sha4".
    sign_encipher_request sign_request(const std::string& document, const std::string& cipher,
                                       const char* algorithm) {
        sign_encipher_request r;
        r.document = wxString::FromUTF8(document);
        r.cipher_path = wxString::FromUTF8(cipher);
        r.algorithm = algorithm;
        r.recipient = keys.pub;
        r.signer = signer.priv;
        r.show_progress = false;
        return r;
    }
    // A second pair, apart from the recipient's. Since the signature is verified with this pair's
    // point, one made with the recipient's key by mistake would fail.
    key_pair signer = make_keys(555666777, "signer7");

    // Runs the signing or the plain command on `doc`; `said` receives what it
    // printed.
    encipher_outcome run_command(bool sign, const std::string& doc, const std::string& cipher, const char* algorithm,
                                 std::string& said) {
        // Capturing surrounds the command alone, and the text is copied into `said` before
        // capturing stops. There is no early return between start and stop, so a refused command
        // ends the capture too.
        qv::start_capturing_output();
        const encipher_outcome o =
            sign ? sign_and_encipher(sign_request(doc, cipher, algorithm), [] { return true; }, refuse_cap())
                 : encipher_for_key(request(doc, cipher, algorithm), refuse_cap());
        said = qv::captured_output();
        qv::stop_capturing_output();
        return o;
    }
};

// Runs one variant on a file of `size` bytes and checks what comes back.
void round_trip(EllipticCipher& t, const char* name, variant v, std::size_t size, const std::string& file_name) {
    // Names the algorithm, variant and size in each failure below. An ASSERT that fails here
    // leaves this function alone; the calling loop goes on with its next size or name.
    SCOPED_TRACE(std::string(name) + " " + variant_name(v) + " " + std::to_string(size));
    const std::string plain = t.plain_dir + "/" + file_name;
    // The seed follows the size: 0 gives 7, 1 gives 8 and 5000 gives 5007, so the contents can be
    // made again exactly and differ between sizes.
    const std::string content = pattern(size, static_cast<std::uint32_t>(size + 7));
    qvtest::write_file(plain, content);
    // For 5000 bytes, the signed variant and "aes" the name is c5000signedaes. It lies outside
    // plain_dir, so the check for files beside the plaintext is not disturbed by the cipher.
    const std::string cipher = t.out_dir + "/c" + std::to_string(size) + variant_name(v) + name;
    const std::size_t temps = temp_count();
    // An empty keyword means no cap throughout the rest of this function: it decides r.cap, what
    // the first bytes must be, and what the deciphering side is told.
    const wxString keyword = v == variant::capped_intrinsic ? wxString("intrinsic")
                             : v == variant::capped_keyword ? wxString("a cap word")
                                                            : wxString();
    encipher_outcome o;
    if (v == variant::signed_compound) {
        o = sign_and_encipher(t.sign_request(plain, cipher, name), [] { return true; }, refuse_cap());
    } else {
        encipher_request r = t.request(plain, cipher, name);
        r.cap = !keyword.empty();
        // The callback is handed over even when r.cap is false. The second argument must equal the
        // flag given to decipher_elliptic below, or the two sides would treat the keyword
        // differently.
        o = encipher_for_key(r, answer_cap(keyword, v == variant::capped_keyword));
    }
    ASSERT_EQ(o, encipher_outcome::enciphered);
    EXPECT_EQ(temp_count(), temps) << "temporary files left";
    EXPECT_EQ(opstest::list_dir(t.plain_dir).size(), 1u) << "files left beside the plaintext";
    const std::string bytes = qvtest::read_file(cipher);
    if (keyword.empty()) {
        // Without a cap the text header stands in the clear at the very start. With a cap its
        // first label may not be found there or further on, so a header that was capped but also
        // left readable would fail.
        EXPECT_EQ(bytes.compare(0, 5, "kid: "), 0);
    } else {
        EXPECT_NE(bytes.compare(0, 5, "kid: "), 0);
        EXPECT_EQ(bytes.find("kid: "), std::string::npos);
    }

    restored back;
    std::string why;
    ASSERT_TRUE(decipher_elliptic(cipher, t.keys.priv, keyword, v == variant::capped_keyword, back, why)) << why;
    EXPECT_EQ(back.algorithm, wxString(name));
    // What comes back is the first-level form of the name and not the name as typed: "my
    // report.final.pdf" returns as "my_report.final.pdf".
    EXPECT_EQ(back.name, ops::bytes_of(first_level_file_name(wxString::FromUTF8(plain))));
    EXPECT_EQ(qvtest::read_file(back.path), content);
    EXPECT_EQ(back.compound, v == variant::signed_compound);
    // The signature arrives as bytes in memory while the reader wants a file, so it is written
    // beside the restored document. It is then verified over the restored file, which ties the
    // signature to what the recipient really gets.
    if (back.compound) {
        const std::string sig_path = back.path + ".ecsg";
        qvtest::write_file(sig_path, back.signature);
        signature_fields f;
        ASSERT_EQ(read_signature_file(wxString::FromUTF8(sig_path), f), signature_read_result::read);
        EXPECT_EQ(f.domain_name, current_domain.name);
        EXPECT_EQ(f.hash_name, "sha4");
        EXPECT_TRUE(ell_verify_file(wxString::FromUTF8(back.path), current_domain, t.signer.priv.A, f.r, f.s,
                                    f.hash_name, false));
        std::remove(sig_path.c_str());
    }
    // The removals let a test call this function again: the next call expects exactly one entry in
    // plain_dir, and the hostile names differ from call to call, so an old document would be
    // counted.
    std::remove(back.path.c_str());
    std::remove(cipher.c_str());
    std::remove(plain.c_str());
}

using Case = std::tuple<const char*, variant>;

// The plain variant runs over the 20 names of body_names. The other three run over the signing
// command's choice list, whose end is the first null pointer; ChoiceLists pins index 11 as null,
// so that part adds at most 33 cases.
std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const char* n : body_names) cases.emplace_back(n, variant::plain);
    for (int i = 0; sign_encipher_choice_algorithm(i); ++i)
        for (variant v : {variant::signed_compound, variant::capped_keyword, variant::capped_intrinsic})
            cases.emplace_back(sign_encipher_choice_algorithm(i), v);
    return cases;
}

// Adds the parameter to the same fixture, so that the parameterised test and the TEST_F tests
// share round_trip and the request builders.
class RoundTrip : public EllipticCipher, public ::testing::WithParamInterface<Case> {};

TEST_P(RoundTrip, SizesZeroOneAndSeveralBlocks) {
    // Zero bytes checks that an empty document still gives a cipher that opens, one byte a body
    // shorter than a block, and 5000 bytes a longer one. The file name has a blank and two dots,
    // so the cleaning of names is exercised too.
    const auto [name, v] = GetParam();
    for (std::size_t size : {0u, 1u, 5000u}) round_trip(*this, name, v, size, "my report.final.pdf");
}

INSTANTIATE_TEST_SUITE_P(Names, RoundTrip, ::testing::ValuesIn(all_cases()), [](const auto& info) {
    // GoogleTest accepts only letters, digits and underscores in these names and wants each one
    // unique. The pair gives, for example, aes_capkeyword; a new algorithm name with a dash would
    // break the instantiation.
    return std::string(std::get<0>(info.param)) + "_" + variant_name(std::get<1>(info.param));
});

#ifndef QV_SANITIZED
TEST_F(EllipticCipher, OneMebibyteRoundTrips) {
    // Here 1 << 20 is 1048576 bytes. The three lines together cover the plain, the signed and the
    // capped path at this size, without repeating each algorithm.
    for (const char* n : {"aes", "F_cnt_1c", "threefish", "Zozud_lc"}) round_trip(*this, n, variant::plain, 1 << 20, "big.bin");
    round_trip(*this, "chimera", variant::signed_compound, 1 << 20, "big.bin");
    round_trip(*this, "D_jeu_8d", variant::capped_intrinsic, 1 << 20, "big.bin");
}
#endif

TEST(EllipticCipherParts, FirstLevelNames) {
    // The folder is cut off; blanks, control characters, backslashes and the colon of "X:" each
    // become an underscore. The replacement goes by character and not by byte: the two-byte
    // no-break space and the three-byte em space give one underscore each, while the accented
    // letter stays. An "X:" left in the name would read as the header's end mark.
    const std::pair<const char*, const char*> table[] = {
        {"/a/my report.final.pdf", "my_report.final.pdf"},
        {"notes", "notes"},
        {"/x/a.b c", "a.b_c"},
        {"/x/tab\there", "tab_here"},
        {"/x/line\nbreak\r.txt", "line_break_.txt"},
        {"/x/ctl\x01z", "ctl_z"},
        {"/x/back\\slash", "back_slash"},
        {"/x/aX:b", "aX_b"},
        {"/x/X:X:.sf", "X_X_.sf"},
        {"/x/nb\xc2\xa0sp\xe2\x80\x83.txt", "nb_sp_.txt"},
        {"/x/caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
    };
    for (const auto& [in, want] : table)
        EXPECT_EQ(ops::bytes_of(first_level_file_name(wxString::FromUTF8(in))), want) << in;
}

TEST(EllipticCipherParts, ProposedCipherNames) {
    // The top byte against the length of the name.
    const std::pair<char, std::size_t> table[] = {{'\x01', 19}, {'\xe0', 12}, {'\x5a', 17}, {'\x00', 18}};
    // Leading zeros are not written. With nine bytes of 3c below it, a top byte of 00 leaves 18
    // digits and 01 leaves 1 + 18 = 19. The larger top bytes yield shorter names: 17 digits for 5a
    // and 12 for e0, out of the 20 that ten bytes could give.
    for (const auto& [last, length] : table) {
        // Ten bytes: the last drawn is the most significant.
        FixedRandom fixed(fixed_source(1, std::string(9, '\x3c') + std::string(1, last), 10));
        const wxString name = propose_cipher_name("/data/letters/report.pdf");
        ASSERT_TRUE(name.StartsWith("/data/letters/")) << name;
        // "/data/letters/" has 14 characters, so this is the drawn part alone.
        const std::string digits = ops::bytes_of(name.Mid(14));
        EXPECT_EQ(digits.size(), length) << digits;
        EXPECT_TRUE(opstest::is_lower_hex(digits)) << digits;
    }
    // The fixed source ended with the loop's last pass. Two proposals for the same path must now
    // differ, which shows that the name is drawn and not derived from the path.
    EXPECT_NE(propose_cipher_name("/a/b"), propose_cipher_name("/a/b"));
    EXPECT_TRUE(propose_cipher_name("/root.txt").StartsWith("/"));
    // A document in the root folder has "/" as its folder already, and joining must not add a
    // second slash. A bare name, by contrast, must get no slash at all.
    EXPECT_FALSE(propose_cipher_name("/root.txt").StartsWith("//"));
    EXPECT_EQ(propose_cipher_name("bare.txt").Find('/'), wxNOT_FOUND);
    // The folder and the last extension are dropped, and a slash is added only where the target
    // folder lacks one. A leading dot does not start an extension, so ".hidden" keeps its full
    // name instead of becoming empty.
    EXPECT_EQ(cipher_name_in_folder("/a/b/report.pdf", "/c"), "/c/report");
    EXPECT_EQ(cipher_name_in_folder("-", "/c/"), "/c/-");
    EXPECT_EQ(cipher_name_in_folder("/a/.hidden", "/c"), "/c/.hidden");
}

TEST(EllipticCipherParts, KeyChoices) {
    const key_pair keys = make_keys(27182818);
    ell_domain domain;
    // The check answers with the same enum as the commands, and `enciphered` here means that there
    // is no objection to the key. The domain found is handed back through the second argument.
    EXPECT_EQ(check_recipient_key(keys.pub, domain), encipher_outcome::enciphered);
    EXPECT_EQ(domain.name, current_domain.name);
    ell_pubkey other = keys.pub;
    other.domain_name = "nowhere";
    EXPECT_EQ(check_recipient_key(other, domain), encipher_outcome::unknown_domain);
    // Starting again from the good key gives each refusal a single cause; otherwise the unknown
    // domain would hide the refused point.
    other = keys.pub;
    other.A.set_infinity();
    EXPECT_EQ(check_recipient_key(other, domain), encipher_outcome::recipient_point_refused);

    // d at or above q comes back reduced, with its point d*G.
    ell_privkey signer = keys.priv;
    // The point is wiped first, so the comparison of A.x below can pass only if the point was
    // computed again. The scalar becomes d + q, which reduces to the old d.
    signer.A.set_infinity();
    ASSERT_EQ(signer.d.addnum_bytes(current_domain.q), 0);
    ASSERT_TRUE(refresh_signer_point(signer));
    EXPECT_EQ(longnumber::compare(signer.d, keys.priv.d), 0);
    EXPECT_EQ(longnumber::compare(signer.A.x, keys.priv.A.x), 0);
    signer.domain_name = "nowhere";
    EXPECT_FALSE(refresh_signer_point(signer));
}

TEST(EllipticCipherParts, TextHeaderLayout) {
    ell_point B;
    B.x.from_hex("00c1");   // a zero top byte is not written
    B.y.from_hex("ab12");
    B.infinity = 0;
    // The blanks and line breaks are pinned exactly. The scanner is more lenient than this and
    // also takes "\r\n" and labels without a following blank, so a changed layout would show here
    // sooner than in a round trip.
    EXPECT_EQ(elliptic_text_header("kid42", "p256r1", B, "aes"),
              "kid: kid42 domnam: p256r1\n Bx: c1\n By: ab12 algo: aes X:");
}

TEST(EllipticCipherParts, ChoiceLists) {
    EXPECT_STREQ(encipher_choice_algorithm(5), "D_jeu_8d");
    EXPECT_STREQ(encipher_choice_algorithm(9), "chimera");
    // One past the end and a negative index both give null, which the loops over these lists rely
    // on to stop. The hash list behaves differently: index -1 yields "sha4" and not null.
    EXPECT_EQ(encipher_choice_algorithm(10), nullptr);
    EXPECT_EQ(encipher_choice_algorithm(-1), nullptr);
    EXPECT_STREQ(sign_encipher_choice_algorithm(3), "Zozud_ld");
    EXPECT_EQ(sign_encipher_choice_algorithm(11), nullptr);
    EXPECT_STREQ(sign_encipher_choice_hash(0), "sha2");
    EXPECT_STREQ(sign_encipher_choice_hash(-1), "sha4");
}

TEST_F(EllipticCipher, HostileNamesComeBackWhole) {
    // These names hold the characters that could upset a header: blanks, line breaks, control
    // bytes and the end mark "X:" at the start and inside. The contents must return unchanged, the
    // name in its cleaned form.
    for (const char* name : {"tab\there.txt", "new\nline.doc", "aX:b c.txt", "X:lead", "back\\slash",
                             "ctl\x02.bin", "-dash", "caf\xc3\xa9 au lait"}) {
        round_trip(*this, "Zozud_lc", variant::plain, 100, name);
        round_trip(*this, "F_cnt_1c", variant::signed_compound, 100, name);
        round_trip(*this, "Zozud_l", variant::signed_compound, 100, name);
    }
}

TEST_F(EllipticCipher, CipherPathNamingThePlaintextIsRefused) {
    const std::string plain = plain_dir + "/keep.txt";
    qvtest::write_file(plain, "precious");
    // The hard link and the symbolic link reach the same file under other names, and "/./" spells
    // the same path differently. Comparing the path strings would miss all three, and writing the
    // cipher would then destroy the document.
    ASSERT_EQ(::link(plain.c_str(), (out_dir + "/alias").c_str()), 0);
    ASSERT_EQ(::symlink(plain.c_str(), (out_dir + "/sym").c_str()), 0);
    for (const std::string& cipher : {plain, out_dir + "/alias", out_dir + "/sym", plain_dir + "/./keep.txt"}) {
        SCOPED_TRACE(cipher);
        EXPECT_EQ(encipher_for_key(request(plain, cipher, "aes"), refuse_cap()),
                  encipher_outcome::cipher_path_unusable);
        EXPECT_EQ(sign_and_encipher(sign_request(plain, cipher, "aes"), [] { return true; }, refuse_cap()),
                  encipher_outcome::cipher_path_unusable);
        EXPECT_EQ(qvtest::read_file(plain), "precious");
    }
    // An existing folder, an empty path and a path in a folder that does not exist get the same
    // outcome as the aliases above.
    EXPECT_EQ(encipher_for_key(request(plain, out_dir, "aes"), refuse_cap()), encipher_outcome::cipher_path_unusable);
    EXPECT_EQ(encipher_for_key(request(plain, "", "aes"), refuse_cap()), encipher_outcome::cipher_path_unusable);
    EXPECT_EQ(encipher_for_key(request(plain, out_dir + "/no/such/c", "aes"), refuse_cap()),
              encipher_outcome::cipher_path_unusable);
}

TEST_F(EllipticCipher, AnEarlierCipherFileIsKeptAsOld) {
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    const std::string cipher = out_dir + "/c";
    qvtest::write_file(cipher, "earlier");
    ASSERT_EQ(encipher_for_key(request(plain, cipher, "F_cnt_1c"), refuse_cap()), encipher_outcome::enciphered);
    EXPECT_EQ(qvtest::read_file(cipher + "_old"), "earlier");
    EXPECT_EQ(qvtest::read_file(cipher).compare(0, 5, "kid: "), 0);
}

// Enciphering twice over the same output keeps the earlier cipher and tells
// its name the way the other kept notices do: alone, on a line of its own,
// without the folder. The first run keeps nothing and tells nothing.
TEST_F(EllipticCipher, KeptNoticeGivesTheNameAloneOnALineOfItsOwn) {
    const std::string doc = plain_dir + "/quarterly-budget-review-for-2024-v2.docx";
    qvtest::write_file(doc, "document");
    for (const bool sign : {false, true}) {
        SCOPED_TRACE(sign);
        const std::string cipher = out_dir + (sign ? "/signed budget_ec" : "/budget_ec");
        // Three runs over one output: the first finds nothing to keep, the second moves the
        // earlier cipher to "_old", and the third must not overwrite that one and takes "_old2".
        // The empty string marks the first run.
        for (const char* kept : {"", "_old", "_old2"}) {
            SCOPED_TRACE(kept);
            std::string said;
            ASSERT_EQ(run_command(sign, doc, cipher, "aes", said), encipher_outcome::enciphered);
            const std::string name = cipher.substr(cipher.rfind('/') + 1);
            if (*kept == '\0') {
                EXPECT_EQ(said.find("kept as"), std::string::npos) << said;
            } else {
                EXPECT_NE(said.find("The earlier file was kept as \n" + name + kept), std::string::npos)
                    << said;
                EXPECT_EQ(said.find(out_dir), std::string::npos) << said;
                EXPECT_TRUE(qv::file_exists(cipher + kept));
            }
        }
    }
}

// Enciphering killed at each step of writing its file, and the next start's
// recovery run: the folder holds the earlier file alone, or the cipher file
// and the earlier one under "_old", never a temporary; no record is left.
TEST_F(EllipticCipher, KilledWhileWritingTheNextStartLeavesBeforeOrAfter) {
    const std::string records = qvtest::fresh_dir("records");
    // This setting belongs to the process and not to the fixture, so it is put back at the end of
    // the test. Otherwise later tests would go on using this folder.
    qv::set_output_record_folder(records);
    const std::string plain = plain_dir + "/p.txt", cipher = out_dir + "/c";
    qvtest::write_file(plain, "text");
    // Brings the folder back to one known file, so that each killed run starts from the same state
    // and leaves nothing for the next.
    const auto reset = [&] {
        for (const std::string& name : opstest::list_dir(out_dir)) std::remove((out_dir + "/" + name).c_str());
        qvtest::write_file(cipher, "earlier");
    };
    const auto encipher = [&] {
        ASSERT_EQ(encipher_for_key(request(plain, cipher, "F_cnt_1c"), refuse_cap()), encipher_outcome::enciphered);
    };
    // Sums up the folder as one string. The directory listing is a sorted set, so the order is
    // fixed: a finished run reads "c=cipher c_old=earlier " with a blank at the end. A temporary
    // file would show up as an extra entry.
    const auto state = [&] {
        std::string s;
        for (const std::string& name : opstest::list_dir(out_dir)) {
            const std::string bytes = qvtest::read_file(out_dir + "/" + name);
            s += name + "=" + (bytes.compare(0, 5, "kid: ") == 0 ? std::string("cipher") : bytes) + " ";
        }
        return s;
    };
    // A killed child's files in the private temporary folder (the parent's
    // here) go with that folder at the next start.
    const std::set<std::string> own_temps = opstest::list_dir(qv::private_temp_directory());
    const auto next_start = [&] {
        for (const std::string& name : opstest::list_dir(qv::private_temp_directory()))
            if (!own_temps.count(name)) std::remove((qv::private_temp_directory() + "/" + name).c_str());
        (void)qv::remove_recorded_outputs(records);
    };
    reset();
    // Step 0 kills nothing: the run goes through and returns how many steps there are, which sets
    // the range of the loop below. The lower bound of 5 keeps that loop from passing because it
    // has hardly anything to do.
    const int steps = qvtest::run_killed(encipher, 0);
    EXPECT_EQ(state(), "c=cipher c_old=earlier ");
    EXPECT_GE(steps, 5);
    for (int at = 1; at <= steps; ++at) {
        SCOPED_TRACE("killed at step " + std::to_string(at));
        reset();
        qvtest::run_killed(encipher, at);
        next_start();
        const std::string now = state();
        // Just these two states count as whole. The earlier file standing alone under "_old", or a
        // partly written cipher beside it, would fail.
        EXPECT_TRUE(now == "c=earlier " || now == "c=cipher c_old=earlier ") << now;
        EXPECT_TRUE(opstest::list_dir(records).empty());
    }
    qv::set_output_record_folder("");
}

TEST_F(EllipticCipher, RefusalsWriteNothing) {
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    const std::string cipher = out_dir + "/c";
    auto run = [&](encipher_request r) { return encipher_for_key(r, refuse_cap()); };

    EXPECT_EQ(run(request(plain_dir + "/none", cipher, "aes")), encipher_outcome::plaintext_missing);
    // A folder given as the plaintext is treated like a file that does not exist.
    EXPECT_EQ(run(request(plain_dir, cipher, "aes")), encipher_outcome::plaintext_missing);
    EXPECT_EQ(run(request(plain, cipher, "")), encipher_outcome::no_algorithm);
    EXPECT_EQ(run(request(plain, cipher, "Mjifs_0_5")), encipher_outcome::unknown_algorithm);

    encipher_request r = request(plain, cipher, "aes");
    r.recipient.domain_name = "nowhere";
    EXPECT_EQ(run(r), encipher_outcome::unknown_domain);

    // In the text header a blank ends a field and "X:" ends the header, so a key id holding
    // either, or an empty one, could not be read back.
    for (const char* kid : {"", "two words", "tab\tkid", "aX:b"}) {
        r = request(plain, cipher, "aes");
        r.recipient.key_id = wxString::FromUTF8(kid);
        EXPECT_EQ(run(r), encipher_outcome::unreadable_key_names) << kid;
    }
    r = request(plain, cipher, "aes");
    // One more than the 200 characters that the header scanner still accepts for a key id.
    r.recipient.key_id = wxString('k', 201);
    EXPECT_EQ(run(r), encipher_outcome::unreadable_key_names);

    // Off the curve, the neutral element, a coordinate not below p.
    r = request(plain, cipher, "aes");
    longnumber one;
    one.set_int(1);
    ASSERT_EQ(r.recipient.A.y.addnum_bytes(one), 0);
    EXPECT_EQ(run(r), encipher_outcome::recipient_point_refused);
    r = request(plain, cipher, "aes");
    r.recipient.A.set_infinity();
    EXPECT_EQ(run(r), encipher_outcome::recipient_point_refused);
    r = request(plain, cipher, "aes");
    // x + p is the same residue as x, so the curve equation alone would still hold. The refusal
    // has to come from the range check.
    ASSERT_EQ(r.recipient.A.x.addnum_bytes(current_domain.p), 0);
    EXPECT_EQ(run(r), encipher_outcome::recipient_point_refused);

    // The cap question refused.
    r = request(plain, cipher, "aes");
    r.cap = true;
    EXPECT_EQ(encipher_for_key(r, refuse_cap()), encipher_outcome::cap_refused);

    // Covers each refusal above at once: none of them may have created a file, not even an empty
    // one.
    EXPECT_EQ(opstest::list_dir(out_dir).size(), 0u);
    EXPECT_EQ(qvtest::read_file(plain), "text");
}

TEST_F(EllipticCipher, EngineFailureLeavesNoCipherFile) {
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    const std::size_t temps = temp_count();
    encipher_request r = request(plain, out_dir + "/c", "F_cnt_1c");
    r.cap = true;
    // The plaintext vanishes while the question is open.
    const encipher_outcome o = encipher_for_key(r, [&] {
        // The question comes after the plaintext was found and before its body is read, so
        // removing the file here makes the engine fail midway. Both the unfinished cipher and the
        // temporaries must then be gone.
        std::remove(plain.c_str());
        return answer_cap("intrinsic")();
    });
    EXPECT_EQ(o, encipher_outcome::engine_failed);
    EXPECT_EQ(opstest::list_dir(out_dir).size(), 0u) << ::testing::PrintToString(opstest::list_dir(out_dir));
    EXPECT_EQ(temp_count(), temps);
}

TEST_F(EllipticCipher, SignAndEncipherStopsOnTheGuardAndOnPlaceholderKeys) {
    const std::string doc = plain_dir + "/d.txt";
    qvtest::write_file(doc, "document");
    const std::size_t temps = temp_count();
    bool signed_anything = false;
    EXPECT_EQ(sign_and_encipher(sign_request(doc, out_dir + "/c", "aes"), [] { return false; },
                                [&] {
                                    signed_anything = true;
                                    return cap_answer{};
                                }),
              encipher_outcome::session_refused);
    EXPECT_FALSE(signed_anything);

    sign_encipher_request r = sign_request(doc, out_dir + "/c", "aes");
    r.signer = ell_privkey();   // what a disarmed session leaves
    EXPECT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::no_signing_key);
    // Two kinds of unusable key: one built by default, and one that is well formed on a known
    // domain but carries the placeholder scalar. Checking that the domain exists would stop
    // neither for the right reason.
    r.signer = ell_privkey(placeholder_privkey_scalar, current_domain, "37", "37");
    EXPECT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::no_signing_key);

    r = sign_request(doc, out_dir + "/c", "aes");
    r.signer.domain_name = "nowhere";
    EXPECT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::unknown_signing_domain);
    r = sign_request(doc, out_dir + "/c", "");
    EXPECT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::no_algorithm);
    r = sign_request(doc, out_dir + "/c", "aes");
    r.cap = true;
    EXPECT_EQ(sign_and_encipher(r, [] { return true; }, refuse_cap()), encipher_outcome::cap_refused);

    EXPECT_EQ(opstest::list_dir(out_dir).size(), 0u);
    // The document must stand alone in its folder, so no signature file was left beside it by the
    // refused runs.
    EXPECT_EQ(opstest::list_dir(plain_dir).size(), 1u);
    EXPECT_EQ(temp_count(), temps);
}

TEST_F(EllipticCipher, SignAndEncipherRemovesItsTemporariesOnFailure) {
    const std::string doc = plain_dir + "/d.txt";
    qvtest::write_file(doc, "document");
    const std::string cipher_dir = out_dir + "/gone";
    ASSERT_EQ(::mkdir(cipher_dir.c_str(), 0700), 0);
    const std::size_t temps = temp_count();
    sign_encipher_request r = sign_request(doc, cipher_dir + "/c", "Zozud_lc");
    r.cap = true;
    // The cipher's folder vanishes while the question is open: the
    // signature, the compound and the first-level header are made, and the
    // cipher file cannot be.
    const encipher_outcome o = sign_and_encipher(r, [] { return true; }, [&] {
        ::rmdir(cipher_dir.c_str());
        return answer_cap("intrinsic")();
    });
    EXPECT_EQ(o, encipher_outcome::write_failed);
    EXPECT_EQ(temp_count(), temps);
    EXPECT_EQ(opstest::list_dir(plain_dir).size(), 1u);
    // rmdir removes only an empty folder, so this also shows that nothing had been put into the
    // cipher's folder before the question was asked.
    EXPECT_EQ(opstest::list_dir(out_dir).size(), 0u);
}

// The signing command tells that the signature was made before the cipher is
// written; the plain command has no signature to tell of.
TEST_F(EllipticCipher, SignatureCreatedIsToldBySigningOnly) {
    const std::string doc = plain_dir + "/d.txt";
    qvtest::write_file(doc, "document");
    for (const bool sign : {false, true}) {
        SCOPED_TRACE(sign);
        const std::string cipher = out_dir + (sign ? "/signed" : "/plain");
        std::string said;
        EXPECT_EQ(run_command(sign, doc, cipher, "Zozud_lc", said), encipher_outcome::enciphered);
        EXPECT_EQ(said.find(" Signature created !") != std::string::npos, sign) << said;
    }
}

// Uncapping finds the end mark only within the first 3000 capped bytes: a
// header of exactly 3000 bytes is capped and taken off again, one byte more is
// refused at capping.
TEST_F(EllipticCipher, CappedHeaderLengthLimit) {
    for (std::size_t length : {3000u, 3001u}) {
        SCOPED_TRACE(length);
        // "kid: " takes 5 bytes and " X:" takes 3, so length - 8 fillers give exactly the wanted
        // size, 2992 of them for 3000.
        const std::string header = "kid: " + std::string(length - 8, 'k') + " X:";
        ASSERT_EQ(header.size(), length);
        std::string capped;
        cap_answer intrinsic;
        intrinsic.given = true;
        intrinsic.keyword = "intrinsic";
        const bool made = cap_text_header(header, intrinsic, keys.pub, capped);
        EXPECT_EQ(made, length <= longest_capped_header);
        if (!made) continue;
        const std::string file = out_dir + "/capped";
        qvtest::write_file(file, capped + "BODY");
        std::int32_t offset = 0;
        ASSERT_TRUE(decap_file("intrinsic", wxString::FromUTF8(file), wxString::FromUTF8(out_dir + "/uncapped"),
                               "X:", keys.priv.A, offset, false, false, false));
        EXPECT_EQ(qvtest::read_file(out_dir + "/uncapped"), header + "BODY");
        // The offset counts from the start of the capped file: 512 + 3000 = 3512 for the one
        // length that gets this far.
        EXPECT_EQ(offset, static_cast<std::int32_t>(512 + length));
    }
}

// A domain whose coordinates make the header longer than its readers look
// is refused before anything is asked or written.
TEST_F(EllipticCipher, HeadersLongerThanTheReadersLookAreRefused) {
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    auto wide_domain = [](const char* name, std::size_t p_bytes) {
        ell_domain d = current_domain;
        d.name = name;
        d.p.from_hex(wxString('f', 2 * p_bytes));   // (1, 1) lies on y^2 = x^3
        d.a.set_int(0);
        d.b.set_int(0);
        d.G = ell_point();
        return d;
    };
    // The longest numbers the domain list keeps (498 digits).
    ell_domain wide = wide_domain("widep", 249);
    // The list of known domains is shared by the whole program, so the entry is taken out again as
    // the last one at the end. Between here and there stand only EXPECT checks, which do not leave
    // the test early.
    ASSERT_GT(known_domains.add(&wide, 0), 0);
    encipher_request r = request(plain, out_dir + "/c", "aes");
    r.recipient.A.x.set_int(1);
    r.recipient.A.y.set_int(1);
    r.recipient.A.infinity = 0;
    int asked = 0;
    auto ask = [&] {
        ++asked;
        return cap_answer{};
    };
    r.recipient.domain_name = "widep";
    // Two coordinates of up to 498 digits make 996, and the labels and names push the end mark
    // past 1000. A cap raises the limit to 3000, so the second call gets as far as the question,
    // where an empty answer refuses. Hence `asked` is 1 and not 2.
    EXPECT_EQ(encipher_for_key(r, ask), encipher_outcome::header_too_long);   // end mark beyond 1000 bytes
    r.cap = true;
    EXPECT_EQ(encipher_for_key(r, ask), encipher_outcome::cap_refused);       // within 3000 capped bytes
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opstest::list_dir(out_dir).size(), 0u);
    known_domains.remove_at(known_domains.count - 1);
}

// The ephemeral scalar is drawn below the recipient domain's order: a domain
// whose q is far below the current one's never sees a scalar to reduce.
TEST_F(EllipticCipher, EphemeralScalarIsBelowTheRecipientsOrder) {
    ell_domain small = current_domain;
    small.name = "smallq";
    small.q.from_hex("0100000000000000000000000000000033");
    ASSERT_GT(known_domains.add(&small, 0), 0);
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    encipher_request r = request(plain, out_dir + "/c", "aes");
    r.recipient.domain_name = "smallq";
    // Only the name and q were changed, so the curve is the same and its base point still passes
    // the check of the recipient's point.
    r.recipient.A = current_domain.G;
    qvtest::CapturedOutput said;
    EXPECT_EQ(encipher_for_key(r, refuse_cap()), encipher_outcome::enciphered);
    EXPECT_FALSE(said.has("ephemeral key too large"));
    known_domains.remove_at(known_domains.count - 1);
}

// A redraw of the 30 random bytes could make a new "X:" with the byte before
// it; the block family's readers cut at the first "X:". A source that gives
// "X:" over and over must still give files that open.
TEST_F(EllipticCipher, RandomBytesWithEndMarksAreDrawnAgain) {
    for (variant v : {variant::plain, variant::signed_compound}) {
        // A new source for each variant, so the second run does not depend on how much the first
        // one drew. round_trip compares the name and the full contents, so a cut at the wrong "X:"
        // would show.
        FixedRandom marks(fixed_source(99, "X:", 4000));
        round_trip(*this, "Zozud_l", v, 300, "x.txt");
    }
}

// The marker lock's parameters for "flightx" differ from the body table's in
// v, which the stream engines do not use: the body the lock makes of the
// joined first-level header and plaintext is the body encipher_hybrid makes,
// byte for byte, for every name the lock knows.
TEST_F(EllipticCipher, MarkerLockBodiesEqualTheBodyWriters) {
    const std::string level = plain_dir + "/level";
    const std::string doc = plain_dir + "/doc";
    qvtest::write_file(level, std::string(30, 'r') + " fnam: doc.sf X:");
    qvtest::write_file(doc, pattern(3000, 5));
    longnumber key;
    key.from_hex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    key.setsize(1);
    key.grow(4);
    for (int i = 0; sign_encipher_choice_algorithm(i); ++i) {
        const char* name = sign_encipher_choice_algorithm(i);
        SCOPED_TRACE(name);
        qv_cipher::engine_params lock{}, body{};
        if (!qv_cipher::marker_lock_params(name, lock)) continue;   // "chimera": the lock refuses it
        ASSERT_TRUE(qv_cipher::hybrid_body_params(name, body));
        const std::string joined = out_dir + "/s1";
        // The lock takes one file holding header and document, while encipher_hybrid takes them as
        // two paths. They must be joined in the same order for the bodies to agree.
        qvtest::write_file(joined, qvtest::read_file(level) + qvtest::read_file(doc));
        std::string locked;
        {
            // Both writers draw from a source started with 3, so they get the same random bytes;
            // without that the bodies could not be equal. The braces end the first source before
            // the second one starts.
            FixedRandom fixed(3);
            ASSERT_TRUE(legacy_lock_file(wxString::FromUTF8(joined), key, name, false));
            locked = qvtest::read_file(joined + lock_marker(name));
        }
        const std::string cipher = out_dir + "/hybrid";
        // Made empty first, so the file holds the body alone, with no text header in front, and
        // can be compared whole with the lock's output.
        qvtest::write_file(cipher, "");
        {
            FixedRandom fixed(3);
            ASSERT_TRUE(encipher_hybrid(cipher, level, doc, key.digits, static_cast<std::int32_t>(key.len), body.w,
                                        body.v, body.M, 1, name, false));
        }
        EXPECT_EQ(qvtest::read_file(cipher), locked);
        std::remove((joined + lock_marker(name)).c_str());
        std::remove(cipher.c_str());
    }
}

}  // namespace

namespace {

TEST(EllipticHeader, ScansAsTheFormattedReadersDo) {
    // The two bytes after the end mark stand where a body would begin and must not become part of
    // the algorithm name.
    const std::string full = "kid: kid42 domnam: p256r1\n Bx: 00c1\n By: ab12 algo: aes X:\x01\x02";
    elliptic_header h;
    ASSERT_EQ(scan_elliptic_header(full, h), header_scan::complete);
    EXPECT_EQ(h.key_id, "kid42");
    EXPECT_EQ(h.domain_name, "p256r1");
    EXPECT_EQ(h.algorithm, "aes");
    EXPECT_EQ(h.B.x.current_len(), 1u);
    // "00c1" is stored as the single digit c1, which matches the writer: it leaves out a zero top
    // byte.
    EXPECT_EQ(h.B.x.digits[0], 0xc1);
    EXPECT_EQ(h.B.infinity, 0);

    struct row {
        std::string bytes;
        header_scan want;
        const char* algorithm;
    };
    // A header that ends before the algorithm still yields the point, with "Mjifs_0_5" filled in,
    // a name encipher_for_key refuses as unknown. Overlong fields are treated differently: a key
    // id of 201 characters stops the scan, while an algorithm name of 51 is cut and accepted. A
    // blank before the first label stops the scan as well.
    const row rows[] = {
        {"kid: a domnam: b Bx: 1 By: 2", header_scan::no_algorithm, "Mjifs_0_5"},
        {"kid: a domnam: b Bx: 1 By: 2 algo:", header_scan::no_algorithm, "Mjifs_0_5"},
        {"kid:a\r\ndomnam:b\r\nBx:1\r\nBy:2\r\nalgo:flightx", header_scan::complete, "flightx"},
        {"kid: a domnam: b", header_scan::incomplete, ""},
        {" kid: a domnam: b Bx: 1 By: 2", header_scan::incomplete, ""},
        {"kid: " + std::string(200, 'k') + " domnam: b Bx: 1 By: 2 algo: aes", header_scan::complete, "aes"},
        {"kid: " + std::string(201, 'k') + " domnam: b Bx: 1 By: 2 algo: aes", header_scan::incomplete, ""},
        {"kid: a domnam: b Bx: 1 By: 2 algo: " + std::string(51, 'a'), header_scan::complete,
         "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
        {std::string(512, '\x7f') + "kid: a", header_scan::incomplete, ""},
        {"kid: a domnam: b Bx: 1 By: 2 algo: \xff\xfe", header_scan::complete, ""},   // no UTF-8: no name
        {"", header_scan::incomplete, ""},
    };
    for (const row& r : rows) {
        elliptic_header g;
        EXPECT_EQ(scan_elliptic_header(r.bytes, g), r.want) << r.bytes;
        // For incomplete rows the algorithm column is just a filler and is not compared.
        if (r.want != header_scan::incomplete) { EXPECT_EQ(g.algorithm, r.algorithm) << r.bytes; }
    }
    // A coordinate without a hex digit is 0, quietly (both were set before,
    // so a coordinate left as it was shows).
    elliptic_header g;
    g.B.x.set_int(7);
    g.B.y.set_int(9);
    header_scan no_digits = header_scan::incomplete;
    EXPECT_EQ("", qvtest::said_while(
                      [&] { no_digits = scan_elliptic_header("kid: a domnam: b Bx: zz By: -- algo: aes", g); }));
    EXPECT_EQ(no_digits, header_scan::complete);
    EXPECT_TRUE(g.B.x.is_zero());
    EXPECT_TRUE(g.B.y.is_zero());

    elliptic_header none;
    EXPECT_EQ(read_elliptic_header("/no/such/file", none), header_scan::no_file);
    // A folder is reported like a missing file.
    EXPECT_EQ(read_elliptic_header(wxString::FromUTF8(qvtest::temp_root()), none), header_scan::no_file);
}

TEST(EllipticHeader, ReadsWhatTheWriterWrites) {
    install_engine_source();
    // The key id has a two-byte letter in it, so writer and reader must agree on UTF-8 for the
    // comparison below to hold.
    const key_pair keys = make_keys(314159265, wxString::FromUTF8("x\xc3\xa9y"));
    const std::string dir = qvtest::fresh_dir("header");
    qvtest::write_file(dir + "/p", "text");
    encipher_request r;
    r.plain_path = wxString::FromUTF8(dir + "/p");
    r.cipher_path = wxString::FromUTF8(dir + "/c");
    r.algorithm = "threefish";
    r.recipient = keys.pub;
    r.show_progress = false;
    ASSERT_EQ(encipher_for_key(r, refuse_cap()), encipher_outcome::enciphered);
    elliptic_header h;
    ASSERT_EQ(read_elliptic_header(wxString::FromUTF8(dir + "/c"), h), header_scan::complete);
    EXPECT_EQ(h.key_id, keys.pub.key_id);
    EXPECT_EQ(h.domain_name, "p256r1");
    EXPECT_EQ(h.algorithm, "threefish");
    // The ephemeral point read back from the file must itself pass the check made on recipients'
    // points; a coordinate damaged on the way would almost surely fall off the curve.
    EXPECT_TRUE(recipient_point_usable(h.B, current_domain));
}

}  // namespace

namespace {

// A cipher file name typed without a folder is taken in the working folder,
// for the plain command and the signing one alike.
TEST_F(EllipticCipher, ACipherNameWithoutAFolderIsTakenInTheWorkingFolder) {
    const std::string plain = plain_dir + "/p.txt";
    qvtest::write_file(plain, "text");
    // Changes the working folder for as long as this object lives. The deciphering below uses full
    // paths and does not depend on it.
    const opstest::in_folder in(out_dir);
    EXPECT_EQ(encipher_for_key(request(plain, "c", "F_cnt_1c"), refuse_cap()), encipher_outcome::enciphered);
    EXPECT_EQ(sign_and_encipher(sign_request(plain, "s", "F_cnt_1c"), [] { return true; }, refuse_cap()),
              encipher_outcome::enciphered);
    // An exact set, so it also shows that neither command left a temporary or a signature file in
    // the working folder.
    EXPECT_EQ(opstest::list_dir(out_dir), (std::set<std::string>{"c", "s"}));
    for (const char* cipher : {"/c", "/s"}) {
        SCOPED_TRACE(cipher);
        restored back;
        std::string why;
        ASSERT_TRUE(decipher_elliptic(out_dir + cipher, keys.priv, "", false, back, why)) << why;
        EXPECT_EQ(qvtest::read_file(back.path), "text");
        std::remove(back.path.c_str());
    }
}

}  // namespace
