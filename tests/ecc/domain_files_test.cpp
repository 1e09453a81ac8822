// Single-domain ".elps" files, the base-point search, and reading the domain
// list back into the list of known domains.
#include "domain_file.h"
#include "domain_list.h"
#include "ecc_test_util.h"
#include "messages.h"

#include <gtest/gtest.h>

#include <functional>

using namespace ecctest;

namespace {

// File names are appended directly, so the closing slash has to stay.
const std::string kData = std::string(QV_TEST_DATA_DIR) + "/data/eccfiles/";

// The search resumes behind the inserted text. Without that step, turning "\n" into "\r\n" would
// find its own "\n" again and loop forever. An empty search string would loop as well, so pass a
// non-empty one.
std::string replace_all(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size()) s.replace(at, from.size(), to);
    return s;
}

// Replaces a field from its label up to the line end; the modulus of the
// fixture takes two lines, and is replaced up to "coeff_A:".
std::string replace_line(const std::string& text, const std::string& label, const std::string& line) {
    // The first match counts: "q_MODUL:" contains "MODUL:" too, so this relies on the modulus
    // standing ahead of the group order. A label that does not occur makes the last substr throw
    // std::out_of_range.
    size_t at = text.find(label);
    // The end is the position of a newline, which stays in the text; the - 1 steps back from
    // "coeff_A:" to the newline before it.
    size_t end = label == "MODUL:" ? text.find("coeff_A:") - 1 : text.find('\n', at);
    return text.substr(0, at) + line + text.substr(end);
}

// The whole domain as text, for comparisons.
std::string all_of(const ell_domain& D) {
    // Two domains with equal text agree in name, p, a, b, q, G and the flag. The sparse form of p
    // is not part of the text, so tests that care about it must look at has_sparse themselves.
    return D.name.ToStdString() + " " + hex(D.p) + " " + hex(D.a) + " " + hex(D.b) + " " + hex(D.q) + " " +
           fmt(D.G) + " " + std::to_string(D.a_is_minus3);
}

// A record that shows whether the reader replaced it.
ell_domain marker_domain() {
    ell_domain D;
    D.set_stretchdom_253();
    // The setter leaves this flag at 0, so raising it makes a mix that no file used here
    // describes. A reader that touches the record, even just its flag, then shows up in all_of.
    D.a_is_minus3 = 1;
    return D;
}

std::string write_temp(const std::string& text, const std::string& name = "d.elps") {
    std::string path = qvtest::fresh_dir("elps") + "/" + name;
    qvtest::write_file(path, text);
    return path;
}

// ---- ".elps" --------------------------------------------------------------------

TEST(ElpsFile, ReadsTheHandWrittenBrainpoolFile) {
    const std::string text = qvtest::read_file(kData + "brainpool.elps");
    for (const std::string& variant : {text, replace_all(text, "\n", "\r\n")}) {
        // The marker's flag is 1 while the file's a is not p - 3. update_flags leaves a raised
        // flag alone, so the reader has to lower it itself to arrive at the expected 0.
        ell_domain D = marker_domain();
        ASSERT_EQ(read_elps(D, write_temp(variant)), 1);
        ell_domain expected;   // the built-in p256r1 is brainpoolP256r1
        expected.name = "brainpoolP256r1";
        expected.a_is_minus3 = 0;
        EXPECT_EQ(all_of(D), all_of(expected));
        EXPECT_EQ(D.G.infinity, 0);
    }
}

TEST(ElpsFile, AMinus3IsFlaggedWhateverTheRecordHeld) {
    std::string text = qvtest::read_file(kData + "brainpool.elps");
    // This a ends in 5374 where the modulus ends in 5377, so a = p - 3.
    text = replace_line(text, "coeff_A:", "coeff_A: a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5374 ;");
    text = replace_line(text, "coeff_B:", "coeff_B: 53a227de1e5d359527546689e3acb7f890a779fc05cd7abeb1e1e69c7c273800 ;");
    // Starting from 0 shows that the flag gets raised, and starting from 1 that it is not lost on
    // the way.
    for (uint8_t before : {0, 1}) {
        ell_domain D;
        D.a_is_minus3 = before;
        ASSERT_EQ(read_elps(D, write_temp(text)), 1);
        EXPECT_EQ(D.a_is_minus3, 1);
    }
}

TEST(ElpsFile, RefusedFilesLeaveTheRecordAsItWas) {
    const std::string good = qvtest::read_file(kData + "brainpool.elps");
    std::string p_line = "MODUL: ";
    // 200 pairs make 1600 bits, more than the 1024 a modulus may have. The coeff_A case below
    // reuses the digits through substr(7), which skips the seven characters of "MODUL: ".
    for (int i = 0; i < 200; ++i) p_line += "a9 ";
    // Each text spoils the good file in one place, and message is the part of the output that must
    // appear. The field named there is where reading stopped, which can be one after the spoilt
    // field: the 200-byte coeff_A is reported for coefficient b. Cutting at "X0:" plus 1 leaves a
    // lone X, and 7d5a0 has five digits, so its last pair is incomplete.
    struct Case {
        const char* what;
        std::string text;
        const char* message;
    } cases[] = {
        {"no ID: at the start", " " + good, "error, could not read name"},
        {"empty file", "", "error, could not read name"},
        {"name with a separator", replace_line(good, "ID:", "ID: a/b"), "error, could not read name"},
        {"name \"..\"", replace_line(good, "ID:", "ID: .."), "error, could not read name"},
        {"ends after coeff_B", good.substr(0, good.find("q_MODUL:")), "error, could not read Group order q"},
        {"ends inside the X0 label", good.substr(0, good.find("X0:") + 1), "error, could not read Point X0"},
        {"label right after a value", replace_all(good, " ;\nq_MODUL:", "\nq_MODUL:"),
         "error, could not read Group order q"},
        {"misspelt label", replace_all(good, "q_MODUL:", "q_MODULE:"), "error, could not read Group order q"},
        {"value with an odd digit count", replace_line(good, "coeff_A:", "coeff_A: 7d5a0 ;"),
         "error, could not Coefficient a"},
        {"value of 200 bytes", replace_line(good, "coeff_A:", "coeff_A: " + p_line.substr(7) + ";"),
         "error, could not read coefficient b"},
        {"modulus of 200 bytes", replace_line(good, "MODUL:", p_line + ";"), "modulus p too large"},
        {"modulus zero", replace_line(good, "MODUL:", "MODUL: 00 ;"), "error, could not read Modul p"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ell_domain D = marker_domain();
        const std::string before = all_of(D);
        // -1 is neither of the reader's results, so the check for 0 cannot pass on the starting
        // value.
        int r = -1;
        std::string said = said_while([&] { r = read_elps(D, write_temp(c.text)); });
        EXPECT_EQ(r, 0);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        // A refusal must not leave a half-filled record, even when several fields were read before
        // the error.
        EXPECT_EQ(all_of(D), before);
    }
    ell_domain D = marker_domain();
    std::string said = said_while([&] { EXPECT_EQ(read_elps(D, qvtest::fresh_dir("x") + "/none.elps"), 0); });
    EXPECT_NE(said.find("could not open elliptic-domain-file"), std::string::npos);
}

TEST(ElpsFile, PairsSeparatedOrNotAndEitherCaseReadAlike) {
    const std::string good = qvtest::read_file(kData + "brainpool.elps");
    // The modulus is written here as one lower-case run on a single line, and a tab with "#" ends
    // it in place of " ;".
    std::string joined = replace_line(good, "MODUL:",
                                      "MODUL:a9fb57dba1eea9bc3e660a909d838d726e3bf623d52620282013481d1f6e5377\t#");
    ell_domain D1, D2;
    ASSERT_EQ(read_elps(D1, write_temp(good)), 1);
    ASSERT_EQ(read_elps(D2, write_temp(joined)), 1);
    EXPECT_EQ(all_of(D1), all_of(D2));
}

TEST(ElpsFile, OffCurveBasePointIsReplacedByTheSearch) {
    // G's x + 1 has no point; x + 2 has, with the smaller root as y.
    std::string text = qvtest::read_file(kData + "brainpool.elps");
    // The digits end in 3263, which is G's x + 1. The search steps x upwards from there and counts
    // the steps, not the starting value: 3264 is one step on, hence "after 1 attempts".
    text = replace_line(text, "X0:", "X0: 8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3263 ;");
    ell_domain D;
    int r = 0;
    std::string said = said_while([&] { r = read_elps(D, write_temp(text)); });
    ASSERT_EQ(r, 1);
    EXPECT_NE(said.find("supposedly primitive point d0 is not on curve"), std::string::npos);
    EXPECT_NE(said.find("Successful after 1 attempts"), std::string::npos);
    EXPECT_EQ(fmt(D.G),
              "8bd2aeb9cb7e57cb2c4b482ffc81b7afb9de27e1e3bd23c23a4453bd9ace3264 "
              "1a2ce67ad0242e47bdd440636357607e70640e702bdc8ad2c68f7a8d273537d1");
}

TEST(ElpsFile, SmallValuesWarnAndTheSearchReportsOnceAtTheEnd) {
    // y^2 = x^3 + 2x + 3 over 10007 (3 mod 4): x = 0x510 .. 0x51b have no
    // point, 0x51c has.
    const std::string text =
        "ID: small_10007\nMODUL: 27 17 ;\ncoeff_A: 02 ;\ncoeff_B: 03 ;\nq_MODUL: 01 ;\nX0: 05 10 ;\nY0: 01 ;\n";
    ell_domain D = marker_domain();
    int r = 0;
    std::string said = said_while([&] { r = read_elps(D, write_temp(text)); });
    ASSERT_EQ(r, 1);
    EXPECT_NE(said.find("Warning, insufficient byte-# read"), std::string::npos);
    EXPECT_NE(said.find("Warning, very low byte-# read"), std::string::npos);
    // The progress message must stay away in a search this short; just the final report is wanted.
    EXPECT_EQ(said.find("Not yet successful"), std::string::npos);
    EXPECT_NE(said.find("Successful after 12 attempts"), std::string::npos);
    EXPECT_EQ(fmt(D.G), "051c 01b1");
}

TEST(PrimitivePoint, ACurveWithoutPointsEndsTheSearchWithOneAnswer) {
    // y^2 = x^3 + 2x + 2 over 3: x^3 + 2x is 0 for every x and 2 is no
    // square, so no x has a point. A file may hand over such a curve with any
    // modulus; the search must stop after its bounded tries.
    ell_domain D;
    D.p = num("03");
    D.a = num("02");
    D.b = num("02");
    D.q = num("02");
    // (1, 1) is off the curve, since 1 + 2 + 2 = 2 (mod 3) and not 1, so the search really starts.
    // The modulus 3 is 3 (mod 4) and passes that condition, which leaves the bounded number of
    // tries to end it.
    ell_point G(num("01"), num("01"));
    const std::string before = fmt(G);
    int r = 1;
    std::string said = said_while([&] { r = find_primitive_point(G, D); });
    EXPECT_EQ(r, 0);
    // Comparing the whole output, not a part of it, shows that no progress lines were written
    // before the final answer.
    EXPECT_EQ(said, "Found nothing after many attempts");
    EXPECT_EQ(fmt(G), before);
}

// The domains of this program have at most 1024 bits: a longer p is refused
// as soon as it is read, before the base-point search (each try a square
// root modulo p) or any other work; 1024 bits still read.
TEST(ElpsFile, ModulusLongerThanTheProgramsDomainsIsRefusedAtOnce) {
    // Writes a domain in the ".elps" layout. x0 is passed separately as text, so a caller can put
    // the base point off the curve without changing the record.
    auto elps = [](const ell_domain& D, const std::string& x0) {
        longnumber p(D.p), a(D.a), b(D.b), q(D.q), y(D.G.y);
        return "ID: big\nMODUL: " + hex(p) + " ;\ncoeff_A: " + hex(a) + " ;\ncoeff_B: " + hex(b) +
               " ;\nq_MODUL: " + hex(q) + " ;\nX0: " + x0 + " ;\nY0: " + hex(y) + " ;\n";
    };
    // A 1584-bit p = 3 (mod 4), G off the curve.
    ell_domain big;
    // 1 + 394 + 1 hex digits are 396, or 1584 bits. The leading c sets the top bit, number 1583,
    // and the final 3 makes p = 3 (mod 4), so the length is the reason left for refusing this
    // modulus.
    big.p = num("c" + std::string(394, '5') + "3");
    ASSERT_EQ(big.p.topbit(), 1583);
    big.a = num("03");
    big.b = num("07");
    big.q = big.p;
    big.G.y = num("02");
    ell_domain D = marker_domain();
    const std::string before = all_of(D);
    int r = 1;
    std::string said = said_while([&] { r = read_elps(D, write_temp(elps(big, "05"))); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(said.find("modulus p too large"), std::string::npos) << said;
    // This message belongs to the check of the base point, so its absence shows that the refusal
    // came earlier.
    EXPECT_EQ(said.find("supposedly primitive point"), std::string::npos) << said;
    EXPECT_EQ(all_of(D), before);
    // find_primitive_point keeps the same limit when called directly, without the file reader in
    // front of it.
    ell_point G(num("05"), num("02"));
    said = said_while([&] { r = find_primitive_point(G, big); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(said.find("modulus p too large"), std::string::npos) << said;

    // 1024 bits, the largest built-in domain, reads as before.
    ell_domain s1024;
    s1024.set_stretchdom_1024();
    longnumber gx(s1024.G.x);
    // D is still the marker record here, because the refused read left it alone. The comparison of
    // p below therefore shows that this read filled it.
    said = said_while([&] { r = read_elps(D, write_temp(elps(s1024, hex(gx)))); });
    EXPECT_EQ(r, 1) << said;
    EXPECT_EQ(said.find("modulus p too large"), std::string::npos) << said;
    EXPECT_EQ(longnumber::compare(D.p, s1024.p), 0);
}

TEST(ElpsFile, SearchNeedsAModulusThreeModFour) {
    // p = 13 is 1 mod 4.
    const std::string text = "ID: small_13\nMODUL: 0d ;\ncoeff_A: 01 ;\ncoeff_B: 01 ;\nq_MODUL: 01 ;\nX0: 01 ;\nY0: 05 ;\n";
    ell_domain D = marker_domain();
    const std::string before = all_of(D);
    int r = 1;
    std::string said = said_while([&] { r = read_elps(D, write_temp(text)); });
    EXPECT_EQ(r, 0);
    EXPECT_NE(said.find("module is not 3 mod4"), std::string::npos);
    EXPECT_EQ(all_of(D), before);
}

TEST(ElpsFile, DomainFromFile) {
    std::string said;
    ell_domain D;
    said = said_while([&] { D = domain_from_elps_file(kData + "brainpool.elps"); });
    EXPECT_EQ(D.name, "brainpoolP256r1");
    EXPECT_NE(said.find("Loaded elliptic domain: brainpoolP256r1"), std::string::npos);
    // The domain is the return value, so there is no separate status. After a failure the caller
    // gets a record named "empty" with p = 0 and G = O, and has to test for that before using it.
    said = said_while([&] { D = domain_from_elps_file(kData + "missing.elps"); });
    EXPECT_NE(said.find("Elliptic domain parameter file not found"), std::string::npos);
    EXPECT_EQ(D.name, "empty");
    EXPECT_EQ(D.G.infinity, 1);
    EXPECT_TRUE(D.p.is_zero());
}

TEST(PrimitivePoint, PointOnTheCurveIsKeptAndNothingFoundLeavesItAlone) {
    ell_domain D;
    ell_point G(D.G);
    // A point that already fits returns 1 without any output, and neither coordinate changes, even
    // if the other root would be the smaller one.
    std::string said = said_while([&] { EXPECT_EQ(find_primitive_point(G, D), 1); });
    EXPECT_EQ(said, "");
    EXPECT_EQ(fmt(G), fmt(D.G));
}

// ---- the domain list ------------------------------------------------------------

ell_domain tiny() {
    // Starts from the default domain and overwrites its values, so G.infinity keeps the 0 it had
    // there. G = (2, 3) fits y^2 = x^3 + 1 because 9 = 8 + 1. The tests below search the saved
    // text for these short values, so changing one here means changing those strings too.
    ell_domain D;
    D.name = "tiny_1";
    D.p = num("17");
    D.a = num("0");
    D.b = num("01");
    D.q = num("1c");
    D.G.x = num("02");
    D.G.y = num("03");
    D.a_is_minus3 = 0;
    return D;
}

// Entries are joined in list order, so equal strings also mean the same order.
std::string list_of(const ellipse_portfolio& L) {
    std::string s;
    for (int i = 0; i < L.count; ++i) s += all_of(*L.items[i]) + "\n";
    return s;
}

std::string saved_list_text(ellipse_portfolio& L) {
    std::string path = qvtest::fresh_dir("els") + "/ellipse_list.els";
    // gtest's ASSERT macros need a function that returns void, so a failed save is recorded with
    // EXPECT and the function goes on to read the file.
    EXPECT_TRUE(L.save(path));
    return qvtest::read_file(path);
}

TEST(DomainListRead, SavedListReadsBackTheSame) {
    ellipse_portfolio L;
    ell_domain a, b = builtin("stretchdom_253"), c = tiny();
    L.add(&a, 0);
    L.add(&b, 0);
    L.add(&c, 0);
    const std::string text = saved_list_text(L);
    for (const std::string& variant : {text, replace_all(text, "\n", "\r\n")}) {
        ellipse_portfolio R;
        int r = 0;
        std::string said = said_while([&] { r = R.load(write_temp(variant, "l.els"), 1); });
        EXPECT_EQ(r, 3);
        EXPECT_EQ(list_of(R), list_of(L));
        EXPECT_NE(said.find("ellipse list file read properly"), std::string::npos);

        // A second load refuses every name and adds nothing.
        said = said_while([&] { r = R.load(write_temp(variant, "l.els"), 1); });
        // load returns the number of domains in the list afterwards, not the number it added: all
        // three names are refused here and the result is still 3.
        EXPECT_EQ(r, 3);
        EXPECT_EQ(R.count, 3);
        EXPECT_NE(said.find("domain named : \"tiny_1\" \nis already in domain list."), std::string::npos);
    }
}

TEST(DomainListRead, FilesAndWhatTheyYield) {
    ellipse_portfolio L;
    ell_domain a, b = builtin("stretchdom_253"), c = tiny();
    L.add(&a, 0);
    L.add(&b, 0);
    L.add(&c, 0);
    const std::string text = saved_list_text(L);
    // Offsets of the second and third record. The cases cut or insert text at these points, so
    // they depend on the order of the add calls above.
    const size_t second = text.find("ID: stretchdom_253");
    const size_t third = text.find("ID: tiny_1");
    ellipse_portfolio empty;
    const std::string nothing = saved_list_text(empty);
    // result is the count after loading, and names gives the kept domains in order, each followed
    // by a space. A bad record does not cost the ones before it, and after the name "../x" reading
    // goes on to tiny_1. The duplicate case repeats the second and third record before " END " and
    // still yields three. A missing END keeps all three records but is reported as an error, and
    // so is a list with no records.
    struct Case {
        const char* what;
        std::string text;
        int result;
        std::string names;
        const char* message;
    } cases[] = {
        {"junk between records", text.substr(0, second) + "junk 1 2 Y0: " + text.substr(second), 3,
         "p256r1 stretchdom_253 tiny_1 ", "read properly"},
        {"duplicate name in one file", text.substr(0, text.rfind(" END ")) + text.substr(second, text.rfind(" END ") - second) + " END ", 3,
         "p256r1 stretchdom_253 tiny_1 ", "read properly"},
        {"no END", text.substr(0, text.rfind("END")), 3, "p256r1 stretchdom_253 tiny_1 ", "error reading ellipse list"},
        {"empty list", nothing, 0, "", "error reading ellipse list"},
        {"third record cut after coeff_B", text.substr(0, text.find("q_MODUL:", third)), 2, "p256r1 stretchdom_253 ",
         "error reading ellipse list"},
        {"first record cut after coeff_B", text.substr(0, text.find("q_MODUL:")), 0, "", "error reading ellipse list"},
        {"value with a non-hex character", replace_all(text, "coeff_B: 01 ", "coeff_B: 0x1 "), 2,
         "p256r1 stretchdom_253 ", "cannot be read from the domain list"},
        {"name with a separator", replace_all(text, "ID: stretchdom_253", "ID: ../x"), 2, "p256r1 tiny_1 ",
         "cannot be read from the domain list"},
        {"label glued to its value", replace_all(text, "X0: 02", "X0:02"), 3, "p256r1 stretchdom_253 tiny_1 ",
         "read properly"},
        {"misspelt label", replace_all(text, "coeff_A: 0 ", "coeff_a: 0 "), 2, "p256r1 stretchdom_253 ",
         "error reading ellipse list"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ellipse_portfolio R;
        int r = -1;
        std::string said = said_while([&] { r = R.load(write_temp(c.text, "l.els"), 1); });
        EXPECT_EQ(r, c.result);
        std::string names;
        for (int i = 0; i < R.count; ++i) names += R.items[i]->name.ToStdString() + " ";
        EXPECT_EQ(names, c.names);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
    ellipse_portfolio R;
    // With nothing in the list beforehand, a file that cannot be opened gives 0.
    std::string said = said_while([&] { EXPECT_EQ(R.load(qvtest::fresh_dir("n") + "/none.els", 0), 0); });
    EXPECT_NE(said.find("could not open domain-list file"), std::string::npos);
}

TEST(DomainListRead, UnsoundRecordsAreRefusedByNameAndTheRestKept) {
    // tiny_1 is y^2 = x^3 + 1 over 23 with G = (2, 3); each case spoils it.
    ellipse_portfolio L;
    ell_domain a, c = tiny();
    L.add(&a, 0);
    L.add(&c, 0);
    const std::string text = saved_list_text(L);
    const std::string tiny_record = "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 1c \nX0: 02 \nY0: 03 ";
    // replace_all returns the text unchanged when it finds no match. If the saved layout ever
    // differs from tiny_record, the cases would load a sound record, so the test stops here first.
    ASSERT_NE(text.find(tiny_record), std::string::npos) << text;
    // Each record aims at one rule. G.x = 0x19 is 23 + 2 and G.y = 0x1a is 23 + 3, so both still
    // satisfy the equation modulo 23 and must be refused for their range. With p = 3 the point (0,
    // 1) is in range and fits, so G is not the cause there. q = 0x40 has 7 bits against 5 for p.
    // Off the curve, 4 squared is 16 and not 9.
    struct Case {
        const char* what;
        const char* record;
    } cases[] = {
        {"p = q = 0", "MODUL: 00 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 00 \nX0: 02 \nY0: 03 "},
        {"q = 0", "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 00 \nX0: 02 \nY0: 03 "},
        {"p = 3", "MODUL: 03 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 02 \nX0: 00 \nY0: 01 "},
        {"q two bits longer than p", "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 40 \nX0: 02 \nY0: 03 "},
        {"G off the curve", "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 1c \nX0: 02 \nY0: 04 "},
        {"G.x not below p", "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 1c \nX0: 19 \nY0: 03 "},
        {"G.y not below p", "MODUL: 17 \ncoeff_A: 0 \ncoeff_B: 01 \nq_MODUL: 1c \nX0: 02 \nY0: 1a "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The spoilt record first, then a sound one that must still be read.
        std::string spoilt = replace_all(text, tiny_record, c.record);
        // Cuts the end mark off, so that tiny_2 becomes a record inside the list, and then writes
        // the mark again behind it.
        const size_t end = spoilt.rfind(" END ");
        spoilt = spoilt.substr(0, end) + "ID: tiny_2 \n" + tiny_record + "\n \n END ";
        ellipse_portfolio R;
        int r = -1;
        std::string said = said_while([&] { r = R.load(write_temp(spoilt, "l.els"), 1); });
        std::string names;
        for (int i = 0; i < R.count; ++i) names += R.items[i]->name.ToStdString() + " ";
        // tiny_1 is missing and tiny_2 is present, so refusing a record does not end the reading.
        EXPECT_EQ(names, "p256r1 tiny_2 ");
        EXPECT_EQ(r, 2);
        EXPECT_NE(said.find("domain named : \"tiny_1\" \nis not a sound domain"), std::string::npos) << said;
    }
}

TEST(DomainListRead, FlagsAndReload) {
    // p = a + 3 raises a_is_minus3 in the list's copy.
    const std::string text = std::string(" \nID: m3 \nMODUL: 17 \ncoeff_A: 14 \ncoeff_B: 01 \nq_MODUL: 1c \n") +
                             "X0: 00 \nY0: 01 \n \n END ";
    ellipse_portfolio R;
    ell_domain keep = tiny();
    R.add(&keep, 0);
    // One domain was there and one is read, so the count returned is 2. The older entry's flag
    // must stay 0, as checked below.
    EXPECT_EQ(R.load(write_temp(text, "l.els"), 0), 2);
    EXPECT_EQ(R.items[1]->a_is_minus3, 1);
    EXPECT_EQ(R.items[0]->a_is_minus3, 0);
    // reload starts from an empty list.
    EXPECT_EQ(R.reload(write_temp(text, "l.els")), 1);
    // m3 was in the list before the reload and would be refused as a duplicate if the old entries
    // were still there. tiny_1, which is not in the file, is gone.
    EXPECT_EQ(R.count, 1);
    EXPECT_EQ(R.items[0]->name, "m3");
}

}  // namespace
