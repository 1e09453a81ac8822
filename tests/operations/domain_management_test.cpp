// Domain-list upkeep: import (".els" and ".elps"), export under the domain's
// name (and only under a plain name), analysis, sorting, saving with the MAC
// (the list and ".mac" bytes), nothing written while disarmed, and what a
// list whose MAC fails becomes on each answer of the alarm.
#include "domain_management.h"

#include <gtest/gtest.h>

#include "default_domain.h"
#include "ecc_state.h"
#include "files.h"
#include "mac_file.h"
#include "ops_test_util.h"
#include "program_state.h"

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::string hex(const longnumber& n) {
    longnumber c(n);
    wxString t;
    c.to_hex(t, 0);
    return t.utf8_string();
}

// The record as the domain file holds it, written here from the layout.
std::string record(const ell_domain& d) {
    return "ID: " + d.name.utf8_string() + " \nMODUL: " + hex(d.p) + " \ncoeff_A: " + hex(d.a) + " \ncoeff_B: " +
           hex(d.b) + " \nq_MODUL: " + hex(d.q) + " \nX0: " + hex(d.G.x) + " \nY0: " + hex(d.G.y) + " \n \n";
}

ell_domain stretch253() {
    ell_domain d;
    d.set_stretchdom_253();
    return d;
}
ell_domain stretch1024() {
    ell_domain d;
    d.set_stretchdom_1024();
    return d;
}
ell_domain renamed(ell_domain d, const char* name) {
    d.name = name;
    return d;
}

std::vector<std::string> names(const ellipse_portfolio& list) {
    std::vector<std::string> v;
    for (int i = 0; i < list.count; ++i) v.push_back(list.items[i]->name.utf8_string());
    return v;
}

longnumber session_key() {
    longnumber k;
    k.from_hex("0123456789abcdef0fedcba987654321aabbccdd");
    return k;
}

class Domains : public ::testing::Test {
protected:
    void SetUp() override {
        qv::init_program_state();
        dir = qvtest::fresh_dir("domains");
        list_path = dir + "/ellipse_list.els";
    }
    std::string dir, list_path;
    key_in_force armed = [] { return true; };
    key_in_force disarmed = [] { return false; };
};

}  // namespace

TEST(DomainLines, NameAndOrderLength) {
    ellipse_portfolio list;
    const ell_domain p256r1;
    (void)list.add(&p256r1, 0);
    const ell_domain big = stretch1024();
    (void)list.add(&big, 0);
    const wxArrayString lines = domain_lines(list);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("p256r1      256 bit group order", lines[0]);
    EXPECT_EQ(0, lines[1].Find("stretchdom_1024      10"));
}

// Export writes " \n", the record and " END "; importing it adds the domain
// once. An ".elps" file is imported through its own reader.
TEST_F(Domains, ExportAndImport) {
    const ell_domain p256r1;
    wxString written;
    ASSERT_EQ(domain_export_outcome::written, export_domain(p256r1, wx(dir), &written));
    EXPECT_EQ(wx(dir + "/p256r1.els"), written);
    EXPECT_EQ(" \n" + record(p256r1) + " END ", qvtest::read_file(dir + "/p256r1.els"));

    ellipse_portfolio list;
    EXPECT_EQ(domain_import_outcome::changed, import_domains(list, written));
    EXPECT_EQ(domain_import_outcome::unchanged, import_domains(list, written));
    EXPECT_EQ(std::vector<std::string>{"p256r1"}, names(list));

    const ell_domain s = stretch253();
    qvtest::write_file(dir + "/s.elps", "ID: stretchdom_253 MODUL: " + hex(s.p) + " ; coeff_A: " + hex(s.a) +
                                            " ; coeff_B: " + hex(s.b) + " ; q_MODUL: " + hex(s.q) + " ; X0: " +
                                            hex(s.G.x) + " ; Y0: " + hex(s.G.y) + " ;\n");
    EXPECT_EQ(domain_import_outcome::changed, import_domains(list, wx(dir + "/s.elps")));
    EXPECT_EQ((std::vector<std::string>{"p256r1", "stretchdom_253"}), names(list));

    EXPECT_EQ(domain_import_outcome::cancelled, import_domains(list, ""));
    EXPECT_EQ(domain_import_outcome::missing_file, import_domains(list, wx(dir + "/none.els")));
    EXPECT_EQ(domain_import_outcome::path_too_long, import_domains(list, wx("/" + std::string(600, 'a'))));
    EXPECT_EQ(2, list.count);
}

// A name that is not a plain file name never leaves the chosen folder.
TEST_F(Domains, ExportRefusesNamesThatLeaveTheFolder) {
    const std::string inner = dir + "/tray";
    ASSERT_TRUE(qv::make_private_directory(inner));
    for (const char* bad : {"../escaped", "sub/x", "..", ".", "a\\b", "tab\there"}) {
        const ell_domain d = renamed(ell_domain(), bad);
        EXPECT_EQ(domain_export_outcome::unsafe_name, export_domain(d, wx(inner + "/"))) << bad;
    }
    EXPECT_EQ(std::set<std::string>{"tray"}, opstest::list_dir(dir));
    EXPECT_TRUE(opstest::list_dir(inner).empty());
    EXPECT_EQ(domain_export_outcome::write_failed, export_domain(ell_domain(), wx(dir + "/no/such/folder")));
}

// The analysis: a sound domain passes; a base point moved off the curve is
// repaired and the domain passes; a group order that is not prime cannot be
// fixed by a new point.
TEST_F(Domains, Analysis) {
    ell_domain sound;
    EXPECT_EQ(analysis_outcome::passed, analyze_domain(sound));

    ell_domain moved;
    longnumber one;
    one.set_int(1);
    static_cast<void>(moved.G.x.addmod(one, moved.p, 1));
    const std::string old_x = hex(moved.G.x);
    EXPECT_EQ(analysis_outcome::passed, analyze_domain(moved));
    EXPECT_NE(old_x, hex(moved.G.x));
    EXPECT_EQ("p256r1", moved.name);

    ell_domain composite;
    static_cast<void>(composite.q.addmod(one, composite.p, 1));   // q + 1 is even
    EXPECT_EQ(analysis_outcome::could_not_fix, analyze_domain(composite));
    EXPECT_EQ(selected_domain_parameters_caption(), "The Parameters of the selected Domain are:");
}

TEST(DomainSort, ByOrderLengthStably) {
    ellipse_portfolio list;
    const ell_domain a = stretch1024(), b, c = stretch253(), d = renamed(ell_domain(), "p256r1_copy");
    for (const ell_domain* x : {&a, &b, &c, &d}) (void)list.add(x, 0);
    sort_domains(list, domain_order::ascending);
    EXPECT_EQ((std::vector<std::string>{"stretchdom_253", "p256r1", "p256r1_copy", "stretchdom_1024"}), names(list));
    sort_domains(list, domain_order::descending);
    EXPECT_EQ((std::vector<std::string>{"stretchdom_1024", "p256r1", "p256r1_copy", "stretchdom_253"}), names(list));

    ell_domain current = stretch253();
    EXPECT_FALSE(set_default_domain(list, 4, current));
    EXPECT_EQ("stretchdom_253", current.name);
    EXPECT_TRUE(set_default_domain(list, 1, current));
    EXPECT_EQ("p256r1", current.name);
}

// Add, sort, save: the list file and its ".mac" byte for byte, no staging
// file left, and the MAC accepted under the key.
TEST_F(Domains, SaveWritesListAndMac) {
    ellipse_portfolio list;
    const ell_domain a = stretch1024(), b, c = stretch253();
    for (const ell_domain* x : {&a, &b, &c}) (void)list.add(x, 0);
    sort_domains(list, domain_order::ascending);
    const longnumber key = session_key();
    ASSERT_EQ(list_save_outcome::saved, save_domain_list(list, wx(list_path), key, armed));

    EXPECT_EQ(" \n" + record(c) + record(b) + record(a) + " END ", qvtest::read_file(list_path));
    longnumber mac;
    ASSERT_TRUE(mac_of_file(mac, wx(list_path), key, "sha4", "Zozud_l3"));
    EXPECT_EQ("MAC: " + hex(mac) + " \nh_algo: sha4 \nc_algo: Zozud_l3 \n", qvtest::read_file(list_path + ".mac"));
    EXPECT_TRUE(verify_mac_file(key, wx(list_path), "default", true));
    EXPECT_EQ((std::set<std::string>{"ellipse_list.els", "ellipse_list.els.mac"}), opstest::list_dir(dir));

    // An empty list is saved as a file without records, with its MAC.
    ellipse_portfolio empty;
    ASSERT_EQ(list_save_outcome::saved, save_domain_list(empty, wx(list_path), key, armed));
    EXPECT_EQ(" \n END ", qvtest::read_file(list_path));
    EXPECT_TRUE(verify_mac_file(key, wx(list_path), "default", true));
}

// While disarmed nothing is written: neither the list nor a MAC under the
// placeholder key. A list that cannot be written leaves the old pair intact.
TEST_F(Domains, SaveRefusedWhileDisarmedOrUnwritable) {
    ellipse_portfolio list;
    const ell_domain b;
    (void)list.add(&b, 0);
    const longnumber key = session_key();
    ASSERT_EQ(list_save_outcome::saved, save_domain_list(list, wx(list_path), key, armed));
    const std::string old_list = qvtest::read_file(list_path), old_mac = qvtest::read_file(list_path + ".mac");

    const ell_domain more = stretch253();
    (void)list.add(&more, 0);
    longnumber placeholder;
    placeholder.from_hex("0123456789abcdef0");
    EXPECT_EQ(list_save_outcome::session_disarmed, save_domain_list(list, wx(list_path), placeholder, disarmed));
    EXPECT_EQ(list_save_outcome::session_disarmed, save_domain_list(list, wx(list_path), placeholder, nullptr));
    EXPECT_EQ(old_list, qvtest::read_file(list_path));
    EXPECT_EQ(old_mac, qvtest::read_file(list_path + ".mac"));

    EXPECT_EQ(list_save_outcome::list_failed,
              save_domain_list(list, wx(dir + "/missing/ellipse_list.els"), key, armed));
    EXPECT_EQ((std::set<std::string>{"ellipse_list.els", "ellipse_list.els.mac"}), opstest::list_dir(dir));
}

// A list that would not come back whole is never made permanent, and no MAC
// is made for it: a domain that cannot be written (a name of two words), or
// one the reader would drop (its base point off the curve).
TEST_F(Domains, IncompleteListsGetNoMac) {
    ellipse_portfolio list;
    const ell_domain b;
    (void)list.add(&b, 0);
    const longnumber key = session_key();
    ASSERT_EQ(list_save_outcome::saved, save_domain_list(list, wx(list_path), key, armed));
    const std::string old_list = qvtest::read_file(list_path), old_mac = qvtest::read_file(list_path + ".mac");

    ellipse_portfolio unwritable;
    (void)unwritable.add(&b, 0);
    unwritable.items.push_back(std::make_unique<ell_domain>(renamed(stretch253(), "two words")));
    unwritable.count += 1;
    EXPECT_EQ(list_save_outcome::list_failed, save_domain_list(unwritable, wx(list_path), key, armed));

    ellipse_portfolio dropped;
    ell_domain off_curve = renamed(ell_domain(), "off_curve");
    longnumber one;
    one.set_int(1);
    static_cast<void>(off_curve.G.y.addmod(one, off_curve.p, 1));
    (void)dropped.add(&b, 0);
    (void)dropped.add(&off_curve, 0);
    ASSERT_EQ(2, dropped.count);
    EXPECT_EQ(list_save_outcome::check_failed, save_domain_list(dropped, wx(list_path), key, armed));

    EXPECT_EQ(old_list, qvtest::read_file(list_path));
    EXPECT_EQ(old_mac, qvtest::read_file(list_path + ".mac"));
    EXPECT_EQ((std::set<std::string>{"ellipse_list.els", "ellipse_list.els.mac"}), opstest::list_dir(dir));
}

// The decision for a list whose MAC failed, at each place, for each answer.
TEST(DomainAlarm, DecisionTable) {
    using P = list_check_place;
    using D = list_decision;
    struct Case {
        P place;
        bool in_force, matches, maintainer;
        int answer;
        D decision;
        bool asked;
    };
    const Case cases[] = {
        {P::start_up, true, true, false, 2, D::load, false},
        {P::start_up, false, false, false, 2, D::not_in_force, false},
        {P::start_up, true, false, true, 0, D::remac_and_load, false},
        {P::recode, true, false, true, 0, D::remac_and_load, false},
        {P::selector_exit, true, false, true, 0, D::builtins_all, true},   // no maintainer path there
        {P::start_up, true, false, false, 2, D::remac_and_load, true},
        {P::start_up, true, false, false, 1, D::builtins_two, true},       // "check all" keeps nothing
        {P::start_up, true, false, false, 0, D::builtins_all, true},
        {P::start_up, true, false, false, -1, D::builtins_two, true},      // closed: no
        {P::recode, true, false, false, 1, D::leave_untouched, true},
        {P::recode, true, false, false, 0, D::builtins_two, true},
        {P::selector_exit, true, false, false, 2, D::remac_and_load, true},
        {P::selector_exit, true, false, false, 1, D::leave_untouched, true},
        {P::selector_exit, true, false, false, 5, D::builtins_two, true},
    };
    for (const Case& c : cases) {
        bool asked = false;
        const D d = decide_domain_list(
            c.place, c.in_force, c.matches, [&] { return c.maintainer; },
            [&] {
                asked = true;
                return c.answer;
            });
        EXPECT_EQ(c.decision, d) << static_cast<int>(c.place) << " answer " << c.answer;
        EXPECT_EQ(c.asked, asked) << static_cast<int>(c.place) << " answer " << c.answer;
    }
}

// Leaving the selector after the stored list was changed outside the
// program: the alarm is asked, and only its yes takes the file (with a new
// MAC); the default domain is p256r1 again in every case.
TEST_F(Domains, TamperedListAndTheAlarm) {
    const longnumber key = session_key();
    ellipse_portfolio stored;
    const ell_domain s = stretch253();
    (void)stored.add(&s, 0);
    ASSERT_EQ(list_save_outcome::saved, save_domain_list(stored, wx(list_path), key, armed));
    // Another domain slipped into the file behind the program's back.
    const ell_domain intruder = renamed(ell_domain(), "intruder");
    qvtest::write_file(list_path, " \n" + record(s) + record(intruder) + " END ");
    const std::string tampered_mac = qvtest::read_file(list_path + ".mac");

    struct Case {
        int answer;
        list_decision decision;
        std::vector<std::string> after;
        bool mac_now_matches;
    };
    const Case cases[] = {
        {alarm_check_all, list_decision::leave_untouched, {"p256r1"}, false},
        {alarm_minilist, list_decision::builtins_all,
         {"p256r1", "stretchdom_1024", "stretchdom_253"}, false},
        {-1, list_decision::builtins_two, {"p256r1", "stretchdom_1024", "stretchdom_253"}, false},
        {alarm_accept, list_decision::remac_and_load, {"p256r1", "stretchdom_253", "intruder"}, true},
    };
    for (const Case& c : cases) {
        qvtest::write_file(list_path + ".mac", tampered_mac);
        ellipse_portfolio list;
        const ell_domain p;
        (void)list.add(&p, 0);
        ell_domain current = stretch1024();
        int asked = 0;
        opstest::Captured said;
        EXPECT_EQ(c.decision, discard_domain_changes(list, current, stretch253(), wx(list_path), key, armed, [&] {
                      ++asked;
                      return c.answer;
                  }));
        EXPECT_EQ(1, asked);
        EXPECT_TRUE(said.has("Wrong MAC.")) << c.answer;
        EXPECT_EQ(c.after, names(list)) << c.answer;
        EXPECT_EQ("p256r1", current.name);
        EXPECT_EQ(c.mac_now_matches, verify_mac_file(key, wx(list_path), "default", true)) << c.answer;
    }

    // A matching MAC: the stored list replaces the session's, no question.
    ellipse_portfolio list;
    ell_domain current;
    EXPECT_EQ(list_decision::load,
              discard_domain_changes(list, current, stretch253(), wx(list_path), key, armed, [] {
                  ADD_FAILURE() << "asked";
                  return 2;
              }));
    EXPECT_EQ((std::vector<std::string>{"stretchdom_253", "intruder"}), names(list));

    // Disarmed: no check, no question, no MAC written; the list stays.
    qvtest::write_file(list_path + ".mac", tampered_mac);
    EXPECT_EQ(list_decision::not_in_force,
              discard_domain_changes(list, current, stretch253(), wx(list_path), key, disarmed, [] {
                  ADD_FAILURE() << "asked";
                  return 2;
              }));
    EXPECT_EQ(tampered_mac, qvtest::read_file(list_path + ".mac"));
    EXPECT_EQ(2, list.count);
}
