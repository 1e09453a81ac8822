// Reading public-key export files: the written form, other white space and
// CR LF line ends, missing and out-of-order labels, the word widths, and
// points that are not points of their domain.
#include "ecc_state.h"
#include "ecc_test_util.h"
#include "messages.h"
#include "pell_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>

using namespace ecctest;

namespace {

// The accepted file that other cases are derived from. Its coordinates must equal kX and kY, so
// the three change together.
const std::string kFixture = std::string(QV_TEST_DATA_DIR) + "/data/eccfiles/key.pell";
// Lower case with no prefix, because the tests compare it as text with what hex() returns.
const std::string kX = "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3262";
const std::string kY = "547ef835c3dac4fd97f8461a14611dc9c27745132ded8e545c1d54c72f046997";

// Builds the five labelled fields in the order the reader expects, with a blank before each line
// end. Values go in unchecked, so a case can pass a malformed one.
std::string pell(const std::string& id, const std::string& name, const std::string& dom, const std::string& x,
                 const std::string& y) {
    return "ID_of_key: " + id + " \nName_of_Keyholder: " + name + " \nEllipCurve_Domain_Name: " + dom +
           " \nAx: " + x + " \nAy: " + y + " \n";
}

// The search resumes behind the inserted text. Turning "\n" into "\r\n" would otherwise find the
// new "\n" again and never end. An empty from would match at every position and loop forever, so
// it must not be passed.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// A record that shows whether the reader wrote into it.
ell_pubkey untouched() { return ell_pubkey::from_parts(ell_point(), "before", "before", "before"); }

TEST(PellFile, ReadsTheWrittenForm) {
    ell_pubkey key = untouched();
    ASSERT_TRUE(read_pell(key, kFixture));
    EXPECT_EQ(key.key_id, "Ab3x");
    EXPECT_EQ(key.holder_name, "Ann_Example");
    EXPECT_EQ(key.domain_name, "p256r1");
    EXPECT_EQ(hex(key.A.x), kX);
    EXPECT_EQ(hex(key.A.y), kY);
    EXPECT_EQ(key.A.infinity, 0);   // a record that held O now holds a finite point
    EXPECT_TRUE(key.accept(0));
}

// Each row is written to a file and read into a fresh record. The pairs 300/301 and 600/601 sit on
// both sides of a width limit. The coordinate pair names an unknown domain because on p256r1 a
// 600-digit x would already fail for not being below p.
TEST(PellFile, AcceptedAndRefusedFiles) {
    const std::string good = qvtest::read_file(kFixture);
    const std::string w300(300, 'k');
    // Congruent to kX mod p, so the curve equation still holds for it. Only a range check on the
    // coordinate can refuse it.
    const std::string xp = "135ce06956d6d01876ab152c09a054522281a1e05b8e343ea5a579bdaba3c85d9";   // x + p
    std::string y_plus_1 = kY;
    // kY ends in 7, so writing 8 adds exactly one with no carry. A new kY needs this digit looked
    // at again.
    y_plus_1.back() = '8';
    struct Case {
        const char* what;
        std::string text;
        bool ok;
        // Searched for only when ok is false; accepted rows leave it empty.
        const char* message;
    } cases[] = {
        {"CR LF line ends", replace_all(good, "\n", "\r\n"), true, ""},
        {"one line, tabs, no blank after labels",
         "ID_of_key:Ab3x\tName_of_Keyholder:\tAnn_Example EllipCurve_Domain_Name: p256r1 Ax:" + kX + " Ay: " + kY, true,
         ""},
        {"upper-case digits", pell("Ab3x", "A", "p256r1", "8BD2AEB9CB7E57CB2C4B482FFC81B7AFB9DE27E1E3BD23C23A4453BD9ACE3262", kY),
         true, ""},
        {"key id of 300 characters", pell(w300, "A", "p256r1", kX, kY), true, ""},
        {"key id of 301 characters", pell(w300 + "k", "A", "p256r1", kX, kY), false, "malformed key"},
        {"holder label missing",
         "ID_of_key: Ab3x \nEllipCurve_Domain_Name: p256r1 \nAx: " + kX + " \nAy: " + kY + " \n", false,
         "malformed key"},
        {"fields out of order",
         "Name_of_Keyholder: A \nID_of_key: Ab3x \nEllipCurve_Domain_Name: p256r1 \nAx: " + kX + " \nAy: " + kY, false,
         "malformed key"},
        {"label in lower case", replace_all(good, "Ax:", "ax:"), false, "malformed key"},
        {"file cut before Ay", good.substr(0, good.find("Ay:")), false, "malformed key"},
        {"coordinate with a non-hex character", pell("Ab3x", "A", "p256r1", kX + "g", kY), false, "malformed key"},
        {"coordinate of 601 digits on an unknown domain", pell("Ab3x", "A", "elsewhere", std::string(601, '1'), kY),
         false, "malformed key"},
        {"coordinate of 600 digits on an unknown domain", pell("Ab3x", "A", "elsewhere", std::string(600, '1'), kY),
         true, ""},
        {"point off the curve", pell("Ab3x", "A", "p256r1", kX, y_plus_1), false, "not a point of its domain"},
        {"x not below p", pell("Ab3x", "A", "p256r1", xp, kY), false, "not a point of its domain"},
        {"point off a curve the program does not know", pell("Ab3x", "A", "elsewhere", kX, y_plus_1), true, ""},
        {"domain name with a separator", pell("Ab3x", "A", "../p256r1", kX, kY), false, "malformed key"},
        {"domain name \"..\"", pell("Ab3x", "A", "..", kX, kY), false, "malformed key"},
    };
    const std::string dir = qvtest::fresh_dir("pell");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // All cases share one path, so write_file has to replace the previous text completely.
        const std::string path = dir + "/k.pell";
        qvtest::write_file(path, c.text);
        ell_pubkey key = untouched();
        bool ok = false;
        std::string said = said_while([&] { ok = read_pell(key, path); });
        EXPECT_EQ(ok, c.ok);
        if (c.ok) {
            // Names and coordinates differ from row to row, so only what holds for every accepted
            // row is checked: a domain name is present and the point is finite.
            EXPECT_EQ(key.domain_name.ToStdString().empty(), false);
            EXPECT_EQ(key.A.infinity, 0);
        } else {
            EXPECT_NE(said.find(c.message), std::string::npos) << said;
            // A refusal may come as late as Ay or the curve check, when the earlier fields have
            // already been read. The reader must therefore not leave those fields in the caller's
            // record.
            EXPECT_EQ(key.key_id, "before");
            EXPECT_EQ(key.domain_name, "before");
            EXPECT_EQ(key.A.infinity, 1);
        }
    }
}

TEST(PellFile, MissingFileAndPathLength) {
    ell_pubkey key = untouched();
    std::string said = said_while([&] { EXPECT_FALSE(read_pell(key, qvtest::fresh_dir("none") + "/no.pell")); });
    EXPECT_NE(said.find("File not present!"), std::string::npos);
    // A folder exists, and on Linux fopen can even open one for reading, so a successful open
    // alone does not show that a key file is present.
    said = said_while([&] { EXPECT_FALSE(read_pell(key, qvtest::fresh_dir("d"))); });   // a folder
    EXPECT_NE(said.find("File not present!"), std::string::npos);

    // Paths of exactly 600 and of 601 characters.
    std::string dir = qvtest::fresh_dir("long");
    // Each round adds 101 characters and one level, so every mkdir finds its parent. A shorter
    // start ends between 400 and 500 characters, which leaves a last name of at most 200, below
    // the usual limit of 255 for one path component.
    while (dir.size() < 400) {
        dir += "/" + std::string(100, 'd');
        ::mkdir(dir.c_str(), 0700);
    }
    const std::string good = qvtest::read_file(kFixture);
    for (size_t total : {600u, 601u}) {
        // The 1 taken off is for the slash. With a dir of 450 characters, a total of 600 gives 149
        // letters.
        std::string path = dir + "/" + std::string(total - dir.size() - 1, 'f');
        ASSERT_EQ(path.size(), total);
        // Both paths get the same good text, so the 601 case fails for its length and not for a
        // missing or malformed file.
        qvtest::write_file(path, good);
        ell_pubkey k = untouched();
        bool ok = false;
        said = said_while([&] { ok = read_pell(k, path); });
        EXPECT_EQ(ok, total == 600);
        if (total == 601) {
            EXPECT_NE(said.find("Filename has excessive length"), std::string::npos);
        }
    }
}

}  // namespace
