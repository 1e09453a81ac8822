// The domain selector, the alarm for a domain list whose MAC fails, and the
// time-stamp maker and checker, driven by their events on a context of the
// test's own: a domain imported from a ".elps" file, checked, sorted and
// saved with its MAC; a tampered list and each answer of the alarm; a file
// stamped with the user's key and checked (good, altered file).
#include <wx/choice.h>
#include <wx/dnd.h>
#include <wx/listbox.h>

#include "DomainSelector.h"
#include "dom_mac.h"
#include "domain_list.h"
#include "domain_management.h"
#include "dialog_fixture.h"
#include "mac_file.h"
#include "messages.h"
#include "program_state.h"
#include "program_values.h"
#include "sign_ops_util.h"
#include "time_stamp.h"
#include "time_verify.h"
#include "timstamp.h"

// The key-pair dialog with the selector as its domain picker; the private
// temporary folder the maker's timing file lives in.
#include <wx/checkbox.h>

#include "ecc_state.h"
#include "ellip_ky_sav.h"
#include "files.h"
#include "ops_test_util.h"

using apptest::click;
using apptest::drop;
using apptest::text_box;
using apptest::WhenModal;
using namespace signtest;

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

std::string hex(const longnumber& n) {
    longnumber c(n);
    wxString t;
    c.to_hex(t, 0);
    return t.utf8_string();
}

std::vector<std::string> names(const ellipse_portfolio& list) {
    std::vector<std::string> out;
    for (const auto& d : list.items) out.push_back(d->name.utf8_string());
    return out;
}

// Answers the alarm with `code` in place of the user, and lets every other
// window run.
struct AlarmAnswer : apptest::Watcher {
    explicit AlarmAnswer(int code) {
        answer = [this, code](wxDialog* d) {
            if (dynamic_cast<dom_mac*>(d) == nullptr) return static_cast<int>(wxID_NONE);
            ++asked;
            return code;
        };
    }
    int asked = 0;
};

class DomainStampDialogsTest : public dlgtest::DialogTest {
protected:
    void SetUp() override {
        dlgtest::DialogTest::SetUp();
        qv::init_program_state();
        privkey_ = alice_.priv;
        pubkey_ = alice_.pub;
        secrets_ = wx(qvtest::fresh_dir("secrets"));
        tray_ = wx(qvtest::fresh_dir("tray") + "/");
        storage_key_.from_hex("0123456789abcdef0123456789abcdef");
        stretch_.set_stretchdom_253();
        const ell_domain p256r1;
        ell_domain s1024;
        s1024.set_stretchdom_1024();
        (void)domains_.add(&p256r1, 0);
        (void)domains_.add(&s1024, 0);
    }

    qv::dialog_context context() {
        qv::session_calls session{[this] { return armed_; }, [this] { ++disarms_; },
                                  [](ell_privkey&, const wxString&) { return false; },
                                  [](ell_pubkey&, const wxString&) { return false; }};
        qv::dialog_context c{session,
                             {docpath_, last_sign_dir_, default_privkey_, default_pubkey_, def_hash_, cryptpath_,
                              last_crypt_dir_, def_cip_},
                             {privkey_, pubkey_, domain_, secrets_, storage_key_, stretch_},
                             [](wxWindow*, const wxString&) { return std::vector<wxString>(); }};
        c.key_tray = &tray_;
        c.domains = &domains_;
        c.storage_key_placeholder = [this] { return placeholder_; };
        c.stamp_tick_milliseconds = tick_ms_;
        return c;
    }

    std::string list_path() const { return (secrets_ + "/ellipse_list.els").utf8_string(); }
    wxListBox* list_box(wxWindow* d) { return static_cast<wxListBox*>(d->FindWindow(DomainSelector::ID_LISTBOX1)); }
    // Presses a button of a selector not shown; its result.
    int press(DomainSelector& d, long id) {
        d.SetReturnCode(-99);
        click(&d, id);
        return d.GetReturnCode();
    }

    Signer alice_;
    bool armed_ = true;
    bool placeholder_ = false;
    int disarms_ = 0;
    int tick_ms_ = 30000;
    wxString docpath_, last_sign_dir_, default_privkey_, default_pubkey_, cryptpath_, last_crypt_dir_;
    std::int32_t def_hash_ = -1;
    std::int32_t def_cip_ = -1;
    ell_privkey privkey_;
    ell_pubkey pubkey_;
    ell_domain domain_;
    ell_domain stretch_;
    ellipse_portfolio domains_;
    wxString secrets_, tray_;
    longnumber storage_key_;
};

// ---- the alarm -------------------------------------------------------------

// Each button ends the alarm at once with its answer; the close box gives
// the cancel code, which is none of them.
TEST_F(DomainStampDialogsTest, AlarmButtonsGiveTheirAnswers) {
    const std::pair<long, int> cases[] = {{dom_mac::ID_BUTTON1, alarm_accept},
                                          {dom_mac::ID_BUTTON2, alarm_check_all},
                                          {dom_mac::ID_BUTTON3, alarm_minilist}};
    for (const auto& c : cases) {
        dom_mac alarm(nullptr, -1);
        WhenModal act(alarm, [&] { click(&alarm, c.first); });
        EXPECT_EQ(alarm.ShowModal(), c.second);
    }
    dom_mac alarm(nullptr, -1);
    EXPECT_EQ(alarm.GetTitle(), "");
    EXPECT_EQ(alarm.GetClientSize(), wxSize(649, 92));
    WhenModal act(alarm, [&] { alarm.Close(); });
    EXPECT_EQ(alarm.ShowModal(), wxID_CANCEL);
}

// ---- the domain selector -----------------------------------------------------

// The lines, "Set as new default", deleting, and "Ok" with and without a
// selection.
TEST_F(DomainStampDialogsTest, SelectorListsChoosesDeletesAndSetsTheDefault) {
    DomainSelector dialog(nullptr, context());
    wxListBox* lines = list_box(&dialog);
    ASSERT_EQ(lines->GetCount(), 2u);
    EXPECT_EQ(lines->GetString(0), "p256r1      256 bit group order");
    EXPECT_EQ(lines->GetSelection(), wxNOT_FOUND);
    EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON1), DomainSelector::none_chosen);

    lines->SetSelection(1);
    click(&dialog, DomainSelector::ID_BUTTON9);
    EXPECT_EQ(domain_.name, "stretchdom_1024");
    EXPECT_TRUE(saw("Domain \"stretchdom_1024\"\nset as new default domain "));
    EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON1), 1);

    lines->SetSelection(0);
    click(&dialog, DomainSelector::ID_BUTTON3);
    EXPECT_EQ(names(domains_), std::vector<std::string>{"stretchdom_1024"});
    ASSERT_EQ(lines->GetCount(), 1u);
    EXPECT_EQ(lines->GetString(0).BeforeFirst(' '), "stretchdom_1024");
    EXPECT_EQ(domain_.name, "stretchdom_1024") << "the default is a copy";

    click(&dialog, DomainSelector::ID_BUTTON13);
    EXPECT_TRUE(saw("No domain selected!\nAborting"));
}

// The buttons that act on the selected domain, pressed with none selected:
// nothing written, nothing changed, no crash, the dialog stays open. (The
// export and the analysis do nothing at all; the parameter display says
// that nothing was selected.)
TEST_F(DomainStampDialogsTest, SelectionButtonsWithoutASelection) {
    const std::vector<std::string> before = names(domains_);
    for (const long id : {DomainSelector::ID_BUTTON10, DomainSelector::ID_BUTTON11, DomainSelector::ID_BUTTON3,
                          DomainSelector::ID_BUTTON9, DomainSelector::ID_BUTTON6, DomainSelector::ID_BUTTON8}) {
        SCOPED_TRACE(id);
        DomainSelector dialog(nullptr, context());
        ASSERT_EQ(list_box(&dialog)->GetSelection(), wxNOT_FOUND);
        const int result = press(dialog, id);
        EXPECT_TRUE(result == -99 || result == DomainSelector::reopen) << result;
        EXPECT_EQ(names(domains_), before);
        EXPECT_EQ(domain_.name, ell_domain().name);
        EXPECT_TRUE(opstest::list_dir(tray_.utf8_string()).empty()) << "nothing exported";
    }
}

// Sorts and moves reorder the list and ask to be shown again.
TEST_F(DomainStampDialogsTest, SelectorSortsAndMovesThenReopens) {
    (void)domains_.add(&stretch_, 0);   // 1024, then 253 bits after 256
    DomainSelector dialog(nullptr, context());
    EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON4), DomainSelector::reopen);
    EXPECT_EQ(names(domains_), (std::vector<std::string>{"stretchdom_253", "p256r1", "stretchdom_1024"}));
    EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON5), DomainSelector::reopen);
    EXPECT_EQ(names(domains_), (std::vector<std::string>{"stretchdom_1024", "p256r1", "stretchdom_253"}));

    DomainSelector again(nullptr, context());
    list_box(&again)->SetSelection(2);
    EXPECT_EQ(press(again, DomainSelector::ID_BUTTON6), DomainSelector::reopen);
    EXPECT_EQ(names(domains_), (std::vector<std::string>{"stretchdom_253", "stretchdom_1024", "p256r1"}));
    list_box(&again)->SetSelection(0);
    EXPECT_EQ(press(again, DomainSelector::ID_BUTTON8), DomainSelector::reopen);
    EXPECT_EQ(names(domains_), (std::vector<std::string>{"stretchdom_1024", "p256r1", "stretchdom_253"}));
}

// The user's road: a domain added from a ".elps" file, checked, exported,
// the list made permanent (the list and its ".mac"), then "Exit" gets the
// stored list back and the built-in default.
TEST_F(DomainStampDialogsTest, SelectorImportsChecksSavesAndReloads) {
    const ell_domain s = stretch_;
    const std::string elps = qvtest::fresh_dir("import") + "/s.elps";
    qvtest::write_file(elps, "ID: stretchdom_253 MODUL: " + hex(s.p) + " ; coeff_A: " + hex(s.a) +
                                 " ; coeff_B: " + hex(s.b) + " ; q_MODUL: " + hex(s.q) + " ; X0: " + hex(s.G.x) +
                                 " ; Y0: " + hex(s.G.y) + " ;\n");
    {
        DomainSelector dialog(nullptr, context());
        qv::script_path(wx(elps));
        EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON7), DomainSelector::reopen);
        EXPECT_EQ(names(domains_), (std::vector<std::string>{"p256r1", "stretchdom_1024", "stretchdom_253"}));
        // The same file again adds nothing: the dialog stays.
        qv::script_path(wx(elps));
        EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON7), -99);
    }
    DomainSelector dialog(nullptr, context());
    ASSERT_EQ(list_box(&dialog)->GetCount(), 3u);
    list_box(&dialog)->SetSelection(2);
    click(&dialog, DomainSelector::ID_BUTTON11);
    EXPECT_TRUE(saw("Domain passed all Tests"));
    click(&dialog, DomainSelector::ID_BUTTON10);
    EXPECT_EQ(qvtest::read_file((tray_ + "stretchdom_253.els").utf8_string()).substr(0, 20), " \nID: stretchdom_253");

    // Nothing is MAC'd under a placeholder key.
    placeholder_ = true;
    click(&dialog, DomainSelector::ID_BUTTON12);
    EXPECT_FALSE(wxFileExists(wx(list_path())));
    placeholder_ = false;
    click(&dialog, DomainSelector::ID_BUTTON12);
    EXPECT_TRUE(saw("Wrote new domains-file\nand secured it with MAC."));
    const std::string list = qvtest::read_file(list_path());
    EXPECT_EQ(list.substr(0, 13), " \nID: p256r1 ");
    EXPECT_EQ(list.substr(list.size() - 5), " END ");
    wxString path = wx(list_path());
    EXPECT_TRUE(verify_mac_file(storage_key_, path, path + ".mac", true));
    const std::string mac = qvtest::read_file(list_path() + ".mac");
    const std::string tail = " \nh_algo: sha4 \nc_algo: Zozud_l3 \n";
    EXPECT_EQ(mac.substr(0, 5), "MAC: ");
    ASSERT_GT(mac.size(), tail.size());
    EXPECT_EQ(mac.substr(mac.size() - tail.size()), tail);

    // Changes after the save are dropped by "Exit"; the default goes back.
    list_box(&dialog)->SetSelection(1);
    click(&dialog, DomainSelector::ID_BUTTON9);
    list_box(&dialog)->SetSelection(0);
    click(&dialog, DomainSelector::ID_BUTTON3);
    EXPECT_EQ(domains_.count, 2);
    EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON2), DomainSelector::none_chosen);
    EXPECT_EQ(names(domains_), (std::vector<std::string>{"p256r1", "stretchdom_1024", "stretchdom_253"}));
    EXPECT_EQ(domain_.name, "p256r1");
}

// A list changed outside the program: "Exit" meets the alarm; only "accept"
// keeps the file (with a new MAC), "check all" touches nothing, "minilist"
// adds the built-in domains.
TEST_F(DomainStampDialogsTest, TamperedListLeadsToTheAlarm) {
    {
        DomainSelector dialog(nullptr, context());
        click(&dialog, DomainSelector::ID_BUTTON12);
    }
    wxString path = wx(list_path());
    std::string list = qvtest::read_file(list_path());
    list.replace(list.find("ID: stretchdom_1024"), 19, "ID: stretchdom_1O24");
    qvtest::write_file(list_path(), list);
    const std::string old_mac = qvtest::read_file(list_path() + ".mac");

    {   // "check all": nothing is touched
        AlarmAnswer alarm(alarm_check_all);
        DomainSelector dialog(nullptr, context());
        list_box(&dialog)->SetSelection(0);
        click(&dialog, DomainSelector::ID_BUTTON3);
        EXPECT_EQ(press(dialog, DomainSelector::ID_BUTTON2), DomainSelector::none_chosen);
        EXPECT_EQ(alarm.asked, 1);
        EXPECT_TRUE(saw("Wrong MAC."));
        EXPECT_TRUE(saw("not implemented yet"));
        EXPECT_EQ(names(domains_), std::vector<std::string>{"stretchdom_1024"});
        EXPECT_EQ(qvtest::read_file(list_path() + ".mac"), old_mac);
    }
    {   // the close box: current and stretch domains only
        AlarmAnswer alarm(wxID_CANCEL);
        DomainSelector dialog(nullptr, context());
        (void)press(dialog, DomainSelector::ID_BUTTON2);
        EXPECT_EQ(names(domains_), (std::vector<std::string>{"stretchdom_1024", "p256r1", "stretchdom_253"}));
    }
    {   // "minilist": also "stretchdom_1024", here already present
        domains_.clear();
        AlarmAnswer alarm(alarm_minilist);
        DomainSelector dialog(nullptr, context());
        (void)press(dialog, DomainSelector::ID_BUTTON2);
        EXPECT_EQ(names(domains_), (std::vector<std::string>{"p256r1", "stretchdom_253", "stretchdom_1024"}));
        EXPECT_FALSE(verify_mac_file(storage_key_, path, path + ".mac", true));
    }
    {   // "accept": a new MAC, the file's domains added
        AlarmAnswer alarm(alarm_accept);
        DomainSelector dialog(nullptr, context());
        (void)press(dialog, DomainSelector::ID_BUTTON2);
        EXPECT_EQ(names(domains_),
                  (std::vector<std::string>{"p256r1", "stretchdom_253", "stretchdom_1024", "stretchdom_1O24"}));
        EXPECT_TRUE(verify_mac_file(storage_key_, path, path + ".mac", true));
    }
}

// ---- the time-stamp maker -----------------------------------------------------

// The fields at opening, the choice of the file, the refresh on typing, and a
// stamp made with the user's key that the check accepts.
TEST_F(DomainStampDialogsTest, MakerStampsAChosenFile) {
    const std::string doc = document("report.txt", sample_text(4000));
    def_hash_ = 3;
    timstamp dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TIM_INF_CTRL)->GetValue(), "-");
    EXPECT_EQ(text_box(&dialog, timstamp::ID_CLI_NAM)->GetValue(), "anonymous");
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TEXTCTRL3)->GetValue(), "MEZ");
    EXPECT_EQ(text_box(&dialog, timstamp::ID_KYID_CTRL)->GetValue(), "alice");
    EXPECT_EQ(text_box(&dialog, timstamp::ID_KYFULLNAM_CTRL)->GetValue(), "Alice_Example");
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TEXTCTRL1)->GetValue(), "p256r1");
    auto* choice = static_cast<wxChoice*>(dialog.FindWindow(timstamp::ID_CHOICE1));
    EXPECT_EQ(choice->GetStringSelection(), "Zozud_b(4096 bit, 2 path)");

    qv::script_path(wx(doc));
    click(&dialog, timstamp::ID_BUTTON3);
    EXPECT_EQ(text_box(&dialog, timstamp::ID_STAMPEE_CTRL)->GetValue(), wx(doc));
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TIM_SIG_FIL_CTRL)->GetValue(), wx(doc + ".ects"));
    EXPECT_EQ(last_sign_dir_, wx(doc.substr(0, doc.rfind('/'))));
    EXPECT_TRUE(text_box(&dialog, timstamp::ID_TIM_INF_CTRL)->GetValue().StartsWith("Timestamping report.txt for anonymous\nat: "));

    text_box(&dialog, timstamp::ID_CLI_NAM)->SetValue("Jane Q Public");   // a text event: refreshed at once
    const wxString timing = text_box(&dialog, timstamp::ID_TIM_INF_CTRL)->GetValue();
    EXPECT_TRUE(timing.StartsWith("Timestamping report.txt for Jane_Q_Public\nat: "));
    EXPECT_NE(timing.Find(" \nby Alice_Example using_key: alice\nComment: -"), wxNOT_FOUND);

    choice->SetSelection(0);
    const auto temp_before = opstest::list_dir(qv::private_temp_directory());
    click(&dialog, timstamp::ID_BUTTON2);
    EXPECT_TRUE(saw("Timestamp generated!"));
    EXPECT_EQ(opstest::list_dir(qv::private_temp_directory()), temp_before) << "the timing file is gone";
    EXPECT_TRUE(dialog.timing_file_path().StartsWith(wx(qv::private_temp_directory())));
    EXPECT_EQ(dialog.last_hash_name(), "sha2");
    const std::string ects = qvtest::read_file(doc + ".ects");
    EXPECT_EQ(ects.find("Domnam: p256r1\n r: "), 0u);
    EXPECT_NE(ects.find(" \nHash: sha2 \n\nstamp_data: \n* "), std::string::npos);
    EXPECT_NE(ects.find(timing.utf8_string()), std::string::npos) << "the field's text is what is stamped";
    stamp_check_report report;
    EXPECT_EQ(check_time_stamp(wx(doc), wx(doc + ".ects"), alice_.pub, [] { return true; }, report),
              stamp_verdict::valid);

    // The stamped file itself is never the target.
    text_box(&dialog, timstamp::ID_TIM_SIG_FIL_CTRL)->ChangeValue(wx(doc));
    click(&dialog, timstamp::ID_BUTTON2);
    EXPECT_EQ(qvtest::read_file(doc), sample_text(4000));
}

// A dropped file takes both path fields but not the timing text; a folder
// is refused; the placeholder key stamps nothing.
TEST_F(DomainStampDialogsTest, MakerDropAndRefusals) {
    const std::string doc = document("notes", "some notes");
    timstamp dialog(nullptr, context());
    drop(&dialog, timstamp::ID_STAMPEE_CTRL, {wx(doc.substr(0, doc.rfind('/')))});
    EXPECT_TRUE(saw("Directoryname!\nCan only enter single filename here.\nDrop rejected!"));
    EXPECT_EQ(text_box(&dialog, timstamp::ID_STAMPEE_CTRL)->GetValue(), "-");
    drop(&dialog, timstamp::ID_STAMPEE_CTRL, {wx(doc)});
    EXPECT_EQ(text_box(&dialog, timstamp::ID_STAMPEE_CTRL)->GetValue(), wx(doc));
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TIM_SIG_FIL_CTRL)->GetValue(), wx(doc + ".ects"));
    EXPECT_EQ(text_box(&dialog, timstamp::ID_TIM_INF_CTRL)->GetValue(), "-");

    privkey_ = ell_privkey();
    click(&dialog, timstamp::ID_BUTTON2);
    EXPECT_TRUE(saw("You seem to have forgotten to select a valid signer key!"));
    EXPECT_FALSE(wxFileExists(wx(doc + ".ects")));
}

// A refused guard at opening shows nothing; left alone the maker disarms the
// session and ends.
TEST_F(DomainStampDialogsTest, MakerRefusedGuardAndIdleEnd) {
    armed_ = false;
    {
        timstamp dialog(nullptr, context());
        EXPECT_TRUE(dialog.refused());
        EXPECT_EQ(dialog.ShowModal(), timstamp::ended);
    }
    armed_ = true;
    tick_ms_ = 10;
    timstamp dialog(nullptr, context());
    WhenModal guard(dialog, [] {}, 5000);
    EXPECT_EQ(dialog.ShowModal(), timstamp::ended);
    EXPECT_EQ(disarms_, 1);
    EXPECT_EQ(dialog.idle_tick_count(), 11);
}

// ---- the time-stamp checker -----------------------------------------------------

// A good stamp: the claimed name, then "Valid Time Stamp" on the valid
// colour with the timing display; the file altered: rejected.
TEST_F(DomainStampDialogsTest, CheckerVerdicts) {
    const std::string content = sample_text(3000);
    const std::string doc = document("deed.txt", content);
    stamp_request request;
    request.stamped_path = wx(doc);
    request.target_path = wx(doc + ".ects");
    timing_fields fields;
    fields.stamped_path = wx(doc);
    fields.client = "anonymous";
    fields.zone = "CET";
    fields.holder = alice_.priv.holder_name;
    fields.key_id = alice_.priv.key_id;
    fields.comment = "signed";
    request.timing_file = wx(doc + ".timing");
    ASSERT_TRUE(write_timing_file(request.timing_file,
                                  compose_timing_text(fields, wxDateTime(11, wxDateTime::Nov, 2025, 9, 5, 3))));
    request.hash_name = "sha4";
    ASSERT_EQ(make_time_stamp(request, alice_.priv, [] { return true; }), stamp_outcome::stamped);

    time_verify dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, time_verify::ID_KYID_CTRL)->GetValue(), "alice");
    EXPECT_EQ(text_box(&dialog, time_verify::ID_EVALCTRL)->GetValue(), "Not evaluated yet");
    EXPECT_EQ(dialog.verdict_colour(), time_verify::colour_pending);
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TIM_INF_CTRL)->GetValue(), "empty yet");

    // The stamp itself chosen, "No": its document is taken.
    qv::script_yes_no(0);
    qv::script_path(wx(doc + ".ects"));
    click(&dialog, time_verify::ID_BUTTON3);
    EXPECT_EQ(text_box(&dialog, time_verify::ID_STAMPEE_CTRL)->GetValue(), wx(doc));
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TIM_SIG_FIL_CTRL)->GetValue(), wx(doc + ".ects"));
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TEXTCTRL3)->GetValue(), "Alice_Example");
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TIM_INF_CTRL)->GetValue(), "Undetermined yet");

    click(&dialog, time_verify::ID_BUTTON2);
    EXPECT_TRUE(saw("Make sure You trust the\nSource of the Public Key!!!!"));
    EXPECT_EQ(text_box(&dialog, time_verify::ID_EVALCTRL)->GetValue(), "Valid Time Stamp");
    EXPECT_EQ(dialog.verdict_colour(), time_verify::colour_valid);
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TIM_INF_CTRL)->GetValue(),
              "Timestamped  deed.txt    for client anonymous\nat: 2025-11-11 09:05:03  CET\nby stamper: "
              "Alice_Example   using_key_id: alice\nComment: signed");

    std::string altered = content;
    altered[10] ^= 1;
    qvtest::write_file(doc, altered);
    click(&dialog, time_verify::ID_BUTTON2);
    EXPECT_EQ(text_box(&dialog, time_verify::ID_EVALCTRL)->GetValue(), "Timestamp rejected");
    EXPECT_EQ(text_box(&dialog, time_verify::ID_TIM_INF_CTRL)->GetValue(), "Invalid Time stamp!");
    EXPECT_EQ(dialog.verdict_colour(), time_verify::colour_invalid);
    EXPECT_TRUE(saw("Rejected!\nSignature does not correspond\n to File and/or public Key."));

    // A new file resets the verdict; a cancelled choice changes nothing.
    drop(&dialog, time_verify::ID_STAMPEE_CTRL, {wx(doc)});
    EXPECT_EQ(text_box(&dialog, time_verify::ID_EVALCTRL)->GetValue(), "Not evaluated yet");
    EXPECT_EQ(dialog.verdict_colour(), time_verify::colour_pending);
    click(&dialog, time_verify::ID_BUTTON3);
    EXPECT_TRUE(saw("file to date does not exist!\nDo Nothing."));
    EXPECT_EQ(text_box(&dialog, time_verify::ID_STAMPEE_CTRL)->GetValue(), wx(doc));
}

// Left alone the checker disarms the session and ends; "Cancel/Exit" does not
// disarm.
TEST_F(DomainStampDialogsTest, CheckerIdleEndAndExit) {
    {
        time_verify dialog(nullptr, context());
        WhenModal act(dialog, [&] { click(&dialog, time_verify::ID_BUTTON1); });
        EXPECT_EQ(dialog.ShowModal(), time_verify::ended);
        EXPECT_EQ(disarms_, 0);
    }
    tick_ms_ = 10;
    time_verify dialog(nullptr, context());
    WhenModal guard(dialog, [] {}, 5000);
    EXPECT_EQ(dialog.ShowModal(), time_verify::ended);
    EXPECT_EQ(disarms_, 1);
}

// ---- the picker of a new key's domain ------------------------------------------

// Runs `act` on the domain selector once it is in its modal run, and lets
// every other window run.
struct ActOnSelector : apptest::Watcher {
    explicit ActOnSelector(std::function<void(DomainSelector&)> act) {
        answer = [this, act](wxDialog* d) {
            if (auto* selector = dynamic_cast<DomainSelector*>(d)) {
                ++shown;
                selector->CallAfter([selector, act] { act(*selector); });
            }
            return static_cast<int>(wxID_NONE);
        };
    }
    int shown = 0;
};

// The key dialog's choice of another domain opens the domain selector over
// the context's list: a line chosen with "Ok" is its index; a sort (the
// reopen code) and the close box choose none. Without a selector installed
// nothing is chosen.
TEST_F(DomainStampDialogsTest, KeyDomainChoiceOpensTheSelector) {
    qv::dialog_context c = context();
    qv::set_domain_selector(nullptr);
    qv::attach_domain_selector(c);
    EXPECT_EQ(c.choose_domain(nullptr), wxID_CANCEL);

    DomainSelector::install();
    const struct {
        const char* what;
        std::function<void(DomainSelector&)> act;
        int result;
    } cases[] = {
        {"ok on the second line",
         [this](DomainSelector& d) {
             ASSERT_EQ(list_box(&d)->GetCount(), 2u);
             list_box(&d)->SetSelection(1);
             click(&d, DomainSelector::ID_BUTTON1);
         },
         1},
        {"ok without a line", [](DomainSelector& d) { click(&d, DomainSelector::ID_BUTTON1); },
         DomainSelector::none_chosen},
        {"sort", [](DomainSelector& d) { click(&d, DomainSelector::ID_BUTTON4); }, DomainSelector::reopen},
        {"close box", [](DomainSelector& d) { d.Close(); }, wxID_CANCEL},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        ActOnSelector watcher(k.act);
        EXPECT_EQ(c.choose_domain(nullptr), k.result);
        EXPECT_EQ(watcher.shown, 1);
    }
    qv::set_domain_selector(nullptr);
}

// The key-pair dialog, with "other domain" ticked, makes the new key on the
// domain picked in the selector; a selector left without a choice keeps the
// default domain and says so.
TEST_F(DomainStampDialogsTest, KeyPairDialogMakesTheKeyOnTheSelectedDomain) {
    const ell_domain p256r1;
    known_domains.clear();
    (void)known_domains.add(&p256r1, 0);
    (void)known_domains.add(&stretch_, 0);
    domain_.set_p256r1();
    qv::dialog_context c = context();
    c.domains = &known_domains;
    DomainSelector::install();
    qv::attach_domain_selector(c);
    {
        ellip_ky_sav dialog(nullptr, c);
        dynamic_cast<wxCheckBox*>(dialog.FindWindow(ellip_ky_sav::ID_CHECKBOX1))->SetValue(true);
        {
            ActOnSelector watcher([this](DomainSelector& d) {
                list_box(&d)->SetSelection(1);
                click(&d, DomainSelector::ID_BUTTON1);
            });
            click(&dialog, ellip_ky_sav::ID_BUTTON5);
            EXPECT_EQ(watcher.shown, 1);
        }
        EXPECT_EQ(dialog.working_domain().name, "stretchdom_253");
        EXPECT_EQ(text_box(&dialog, ellip_ky_sav::ID_TEXTCTRL3)->GetValue(), "stretchdom_253");
        EXPECT_FALSE(saw("no new domain selected"));
        {
            ActOnSelector watcher([](DomainSelector& d) { d.Close(); });
            click(&dialog, ellip_ky_sav::ID_BUTTON5);
        }
        EXPECT_TRUE(saw("no new domain selected\nleave old default."));
        EXPECT_EQ(dialog.working_domain().name, "p256r1");
    }
    qv::set_domain_selector(nullptr);
    known_domains.clear();
}

}  // namespace
