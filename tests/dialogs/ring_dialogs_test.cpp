// The public-key ring's dialogs driven by their events on a context of the
// test's own: the list dialog (import, reorder, delete, export, its idle
// close) and the outside public key dialog (import, save, retrieve). Their
// key files are real, in a secrets folder of the test.
#include <wx/image.h>
#include <wx/listbox.h>

#include "DeletePubEllky.h"
#include "LoadEllKey.h"
#include "LoadSave_ell_pub.h"
#include "dialog_fixture.h"
#include "public_key_ring.h"

using apptest::click;
using apptest::text_box;
using apptest::WhenModal;
using pktest::PoolEnvironment;

namespace {

::testing::Environment* const pool_env = ::testing::AddGlobalTestEnvironment(new PoolEnvironment);

std::string name_line(const std::string& id, const std::string& name) {
    return "id: " + id + "  Name: " + name + "  \n";
}

class RingDialogs : public dlgtest::StoredKeysTest {
protected:
    void SetUp() override {
        dlgtest::StoredKeysTest::SetUp();
        tray_dir_ = qvtest::fresh_dir("tray");
        tray_ = wxString::FromUTF8(tray_dir_.c_str()) + "/";
    }

    // A new public key of the default domain and its ".pell" file in the tray.
    ell_pubkey outside_key(const char* id, const char* name) {
        const ell_privkey k = new_key(id, name);
        return ell_pubkey(k.A, k.domain_name, k.key_id, k.holder_name);
    }
    wxString pell_file(const std::string& file, const std::string& text) {
        const std::string path = tray_dir_ + "/" + file;
        qvtest::write_file(path, text);
        return wxString::FromUTF8(path.c_str());
    }
    wxString pell_of(const ell_pubkey& k) { return pell_file(k.key_id.utf8_string() + ".pell", pell_text(k)); }

    // Imports through the list dialog, as the user does; the dialog's result.
    int import_through_list(const wxString& path) {
        DeletePubEllky dialog(nullptr, context());
        qv::script_path(path);
        click(&dialog, DeletePubEllky::ID_BUTTON3);
        return dialog.GetReturnCode();
    }
    // Presses `button` with `row` selected in a fresh list dialog.
    // With `refused`, the session guard refuses the press.
    int press_on_row(long button, int row, bool refused = false) {
        DeletePubEllky dialog(nullptr, context());
        if (row >= 0) list_of(&dialog, DeletePubEllky::ID_LISTBOX1)->SetSelection(row);
        armed_ = !refused;
        click(&dialog, button);
        armed_ = true;
        return dialog.GetReturnCode();
    }
    std::vector<wxString> listed() {
        DeletePubEllky dialog(nullptr, context());
        const wxArrayString& ids = dialog.listed();
        return std::vector<wxString>(ids.begin(), ids.end());
    }
    std::string public_names() { return plain_of(public_names_file, key); }
    std::string public_store() { return plain_of(public_store_file, key); }

    std::string tray_dir_;
};

using ids = std::vector<wxString>;

// Shows the dialog and keeps what the screen shows of it for review.
void screenshot(wxDialog& dialog, const wxString& name) {
    if (wxImage::FindHandler(wxBITMAP_TYPE_PNG) == nullptr) wxImage::AddHandler(new wxPNGHandler);
    dialog.Move(0, 0);
    dialog.Show();
    dialog.Raise();
    apptest::run_events_until([] { return false; }, 800);
    EXPECT_TRUE(apptest::save_screenshot(&dialog, apptest::test_output_folder("ring_dialogs_output") + "/" + name));
    dialog.Hide();
}

// A watcher's answer: the public picker, once open, loads the key on `row`.
std::function<int(wxDialog*)> load_from_picker(int row) {
    return [row](wxDialog* d) {
        if (auto* picker = dynamic_cast<LoadEllKey*>(d))
            picker->CallAfter([picker, row] {
                dynamic_cast<wxListBox*>(picker->FindWindow(LoadEllKey::ID_LISTBOX1))->SetSelection(row);
                click(picker, LoadEllKey::ID_BUTTON2);
            });
        return static_cast<int>(wxID_NONE);
    };
}

// ---- the list dialog --------------------------------------------------------------------

TEST_F(RingDialogs, ListImportsReordersDeletesAndExports) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob"), c = outside_key("cy-3", "Cy");
    for (const ell_pubkey* k : {&a, &b, &c})
        EXPECT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"ann-1", "bob-2", "cy-3"}));
    {
        DeletePubEllky dialog(nullptr, context());
        EXPECT_EQ(list_of(&dialog, DeletePubEllky::ID_LISTBOX1)->GetString(1), "bob-2  Bob");
        screenshot(dialog, "DeletePubEllky.png");
    }

    // The last key one place up, then the first to the bottom.
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON4, 2), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"ann-1", "cy-3", "bob-2"}));
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON6, 0), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"cy-3", "bob-2", "ann-1"}));
    // At the edges nothing moves and the dialog stays open.
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON7, 0), 0);
    EXPECT_TRUE(saw("Already on top\ndo nothing"));
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON5, 2), 0);
    EXPECT_TRUE(saw("Already on bottom\ndo nothing"));

    // Deleting the middle key leaves the other two in order in both files.
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON1, 1), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"cy-3", "ann-1"}));
    EXPECT_EQ(public_names(), name_line("cy-3", "Cy") + name_line("ann-1", "Ann"));
    const std::string store = public_store();
    EXPECT_EQ(store.find("bob-2"), std::string::npos);
    EXPECT_LT(store.find("id: cy-3  Name: Cy DomName: p256r1\nAx: "), store.find("id: ann-1  Name: Ann"));

    // Nothing selected: nothing happens.
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON1, -1), 0);
    EXPECT_TRUE(saw("Nothing selected!\nDo nothing!"));
    EXPECT_EQ(listed(), (ids{"cy-3", "ann-1"}));

    // Export: the chooser proposes "<id>.pell"; the file holds the key's
    // five lines and the dialog stays open for another export.
    {
        apptest::Watcher seen;
        DeletePubEllky dialog(nullptr, context());
        list_of(&dialog, DeletePubEllky::ID_LISTBOX1)->SetSelection(1);
        const std::string out = tray_dir_ + "/exported.pell";
        qv::script_path(wxString::FromUTF8(out.c_str()));
        click(&dialog, DeletePubEllky::ID_EXP_BUTTON);
        EXPECT_EQ(dialog.GetReturnCode(), 0);
        EXPECT_EQ(qvtest::read_file(out), pell_text(a));
        EXPECT_TRUE(saw("Public key exported to \n\n" + out));
        // A cancelled chooser writes nothing.
        click(&dialog, DeletePubEllky::ID_EXP_BUTTON);
        EXPECT_TRUE(saw("cancelled\naborting."));
    }
    // Importing the exported file again is refused: the id is in the ring.
    EXPECT_EQ(import_through_list(wxString::FromUTF8((tray_dir_ + "/exported.pell").c_str())), 0);
    EXPECT_TRUE(saw("This key ID is already in use for a Public Key"));
    EXPECT_EQ(listed(), (ids{"cy-3", "ann-1"}));
    EXPECT_TRUE(no_leftovers());
}

// "Move sel to Top" takes the key from below the second row to the first
// place; the keys it passes keep their order, in the list and in the ring.
TEST_F(RingDialogs, ListMovesAKeyFromLowDownToTheTop) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob"), c = outside_key("cy-3", "Cy"),
                     d = outside_key("dee-4", "Dee");
    for (const ell_pubkey* k : {&a, &b, &c, &d})
        ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON7, 2), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"cy-3", "ann-1", "bob-2", "dee-4"}));
    EXPECT_EQ(public_names(), name_line("cy-3", "Cy") + name_line("ann-1", "Ann") + name_line("bob-2", "Bob") +
                                  name_line("dee-4", "Dee"));
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON7, 3), DeletePubEllky::changed);
    EXPECT_EQ(listed(), (ids{"dee-4", "cy-3", "ann-1", "bob-2"}));
    EXPECT_TRUE(no_leftovers());
}

TEST_F(RingDialogs, DeletingTheCurrentKeyLeavesNoCurrentKeyAndClearsTheSetting) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob");
    for (const ell_pubkey* k : {&a, &b}) ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    pubkey_ = b;
    default_pubkey_ = "bob-2";
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON1, 0), DeletePubEllky::changed);
    EXPECT_EQ(pubkey_.key_id, "bob-2") << "another key deleted: the current key stays";
    EXPECT_EQ(default_pubkey_, "bob-2");
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON1, 0), DeletePubEllky::changed);
    EXPECT_EQ(pubkey_.key_id, ell_pubkey().key_id);
    EXPECT_EQ(default_pubkey_, "");
    EXPECT_EQ(listed(), ids{});
}

TEST_F(RingDialogs, HostileImportsAreRefusedAndLeaveTheRing) {
    const ell_pubkey a = outside_key("ann-1", "Ann");
    ASSERT_EQ(import_through_list(pell_of(a)), DeletePubEllky::changed);
    const std::string names = public_names(), store = public_store();

    ell_pubkey off = outside_key("off-1", "Eve");
    off.A.y.copy_from(off.A.x, 0);
    struct hostile {
        const char* file;
        std::string text;
        const char* said;
    };
    const std::string big(5000, 'a');
    const hostile cases[] = {
        {"off.pell", pell_text(off), "key is not a point of its domain"},
        {"up.pell", pell_text(ell_pubkey(a.A, a.domain_name, "../../x", "Eve")), "no plain file name"},
        {"dom.pell", pell_text(ell_pubkey(a.A, "nosuchdomain", "dom-1", "Eve")), "claimed key domain is not known"},
        {"huge.pell", "ID_of_key: " + big + " \nName_of_Keyholder: " + big + " \nEllipCurve_Domain_Name: p256r1 \nAx: " +
                          big + " \nAy: " + big + " \n",
         ""},
        {"cut.pell", "ID_of_key: cut-1 \nName_of_Keyholder: Eve \n", "invalid importfile\nDo nothing!"},
    };
    for (const hostile& h : cases) {
        SCOPED_TRACE(h.file);
        EXPECT_EQ(import_through_list(pell_file(h.file, h.text)), 0);
        if (*h.said) {
            EXPECT_TRUE(saw(h.said));
        }
        EXPECT_EQ(public_names(), names);
        EXPECT_EQ(public_store(), store);
    }
    // A cancelled chooser.
    EXPECT_EQ(import_through_list(wxString()), 0);
    EXPECT_TRUE(saw("importfile doesn't exist!\nDo nothing!"));
    EXPECT_EQ(listed(), ids{"ann-1"});
}

TEST_F(RingDialogs, ListRefusedSessionWritesNothingAndIdleCloseDisarms) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob");
    for (const ell_pubkey* k : {&a, &b}) ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    const std::string names = public_names();
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON1, 0, true), wxID_CANCEL);
    EXPECT_EQ(press_on_row(DeletePubEllky::ID_BUTTON4, 1, true), wxID_CANCEL);
    EXPECT_EQ(public_names(), names);
    {
        // Refused as it opens, the list is not even read, and nothing shows.
        armed_ = false;
        apptest::Watcher watcher;
        DeletePubEllky refused(nullptr, context());
        EXPECT_EQ(refused.ShowModal(), wxID_CANCEL);
        EXPECT_TRUE(refused.listed().empty());
        EXPECT_TRUE(watcher.seen.empty());
        armed_ = true;
    }

    tick_ms_ = 10;
    DeletePubEllky dialog(nullptr, context());
    WhenModal watch(dialog, [] {}, 5000);
    EXPECT_EQ(dialog.ShowModal(), DeletePubEllky::exited);
    EXPECT_EQ(disarms_, 1);
    EXPECT_GT(dialog.idle_count(), 20);
}

// ---- the outside public key dialog ------------------------------------------------------

TEST_F(RingDialogs, OutsideKeyImportsFromFileAndSavesLocally) {
    LoadSave_ell_pub dialog(nullptr, context());
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL1)->GetValue(), "Trivial");
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL3)->GetValue(), "empty");

    // The placeholder key is not stored.
    click(&dialog, LoadSave_ell_pub::ID_BUTTON1);
    EXPECT_TRUE(saw("invalid public key"));

    const ell_pubkey a = outside_key("ann-1", "Ann");
    qv::script_path(pell_of(a));
    click(&dialog, LoadSave_ell_pub::ID_BUTTON3);
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL1)->GetValue(), "ann-1");
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL2)->GetValue(), "Ann");
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL3)->GetValue(), "p256r1");
    EXPECT_EQ(pubkey_.key_id, "ann-1");
    EXPECT_EQ(public_names(), "  ") << "an import alone does not touch the ring";

    // Saved with the blanks of the typed name replaced.
    text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL2)->SetValue("Ann Example");
    click(&dialog, LoadSave_ell_pub::ID_BUTTON1);
    EXPECT_TRUE(saw("public key saved to \nprotected internal storage!"));
    EXPECT_NE(public_names().find(name_line("ann-1", "Ann_Example")), std::string::npos);
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL2)->GetValue(), "Ann Example");
    // A second save of the same id is refused, naming the id.
    click(&dialog, LoadSave_ell_pub::ID_BUTTON1);
    EXPECT_TRUE(saw("ann-1\nThis key ID is already in use for a Public Key"));
    EXPECT_EQ(listed(), ids{"ann-1"});
    EXPECT_TRUE(no_leftovers());
}

TEST_F(RingDialogs, OutsideKeyRefusesAHostileFileAndKeepsWhatItShowed) {
    const ell_pubkey a = outside_key("ann-1", "Ann");
    pubkey_ = a;
    LoadSave_ell_pub dialog(nullptr, context());
    ell_pubkey off = outside_key("off-1", "Eve");
    off.A.y.copy_from(off.A.x, 0);
    qv::script_path(pell_file("off.pell", pell_text(off)));
    click(&dialog, LoadSave_ell_pub::ID_BUTTON3);
    // The reader itself refuses a point off its domain's curve.
    EXPECT_TRUE(saw("key is not a point of its domain"));
    EXPECT_TRUE(saw("malformed key\n aborting key_load!"));
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL1)->GetValue(), "ann-1");
    EXPECT_EQ(dialog.shown().key_id, "ann-1");
    EXPECT_EQ(pubkey_.key_id, "ann-1");

    // A typed point off the curve is not stored.
    text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL1)->SetValue("typed-1");
    text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL5)->SetValue("1234");
    click(&dialog, LoadSave_ell_pub::ID_BUTTON1);
    EXPECT_TRUE(saw("invalid public key"));
    EXPECT_EQ(public_names(), "  ");

    // A cancelled chooser changes nothing visible.
    click(&dialog, LoadSave_ell_pub::ID_BUTTON3);
    EXPECT_TRUE(saw("malformed key\n aborting key_load!"));
    EXPECT_EQ(pubkey_.key_id, "ann-1");
}

TEST_F(RingDialogs, OutsideKeyRetrievesFromTheRingThroughThePicker) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob");
    for (const ell_pubkey* k : {&a, &b}) ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    LoadSave_ell_pub dialog(nullptr, context());
    apptest::Watcher watcher;
    watcher.answer = load_from_picker(1);
    click(&dialog, LoadSave_ell_pub::ID_BUTTON2);
    EXPECT_TRUE(saw("new public key accepted"));
    EXPECT_EQ(text_box(&dialog, LoadSave_ell_pub::ID_TEXTCTRL1)->GetValue(), "bob-2");
    EXPECT_EQ(pubkey_.key_id, "bob-2");
    EXPECT_EQ(longnumber::compare(pubkey_.A.x, b.A.x), 0);
}


// The program shows this dialog modally: Exit ends the modal run, and so does
// every action whose session check is refused, before it touches the ring or
// the current key.
TEST_F(RingDialogs, OutsideKeyShownModallyClosesOnExitAndOnARefusedCheck) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob");
    for (const ell_pubkey* k : {&a, &b}) ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    pubkey_ = a;
    const std::string names = public_names(), store = public_store();
    struct press {
        const char* what;
        long button;
        bool armed;
    };
    const press cases[] = {
        {"Exit", LoadSave_ell_pub::ID_BUTTON4, true},
        {"Save Locally, refused", LoadSave_ell_pub::ID_BUTTON1, false},
        {"Import from File, refused", LoadSave_ell_pub::ID_BUTTON3, false},
        {"Retrieve Locally, refused", LoadSave_ell_pub::ID_BUTTON2, false},
    };
    // The picker of "Retrieve Locally" loads the second key.
    apptest::Watcher watcher;
    watcher.answer = load_from_picker(1);
    for (const press& p : cases) {
        SCOPED_TRACE(p.what);
        qv::script_path(pell_of(b));
        LoadSave_ell_pub dialog(nullptr, context());
        armed_ = p.armed;
        WhenModal watch(dialog, [&] { click(&dialog, p.button); }, 5000);
        EXPECT_EQ(dialog.ShowModal(), LoadSave_ell_pub::closed);
        armed_ = true;
        EXPECT_TRUE(watch.acted());
        EXPECT_FALSE(dialog.IsShown());
        EXPECT_EQ(pubkey_.key_id, "ann-1");
        EXPECT_EQ(public_names(), names);
        EXPECT_EQ(public_store(), store);
        qv::clear_scripted_answers();
    }
}

// ---- the export's chooser ----------------------------------------------------------------

// While the export's chooser waits for the user, the ring's files rest as
// they were, locked: no plain public file exists until the file name is
// given, and none after. The chooser proposes "<id>.pell" in the key tray.
TEST_F(RingDialogs, ExportAsksForItsFileWhileTheRingStaysLocked) {
    const ell_pubkey a = outside_key("ann-1", "Ann"), b = outside_key("bob-2", "Bob");
    for (const ell_pubkey* k : {&a, &b}) ASSERT_EQ(import_through_list(pell_of(*k)), DeletePubEllky::changed);
    const auto before = kstest::snapshot(dir);

    struct ChooserUi : qv::UserInterface {
        void news(const wxString& t) override { said += t.utf8_string() + "\n"; }
        int timed_message(const wxString& t, int) override {
            said += t.utf8_string() + "\n";
            return 1;
        }
        int ask_yes_no(const wxString&) override { return 0; }
        int ask_input(const wxString&, wxString&, qv::InputEcho) override { return 0; }
        std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
            return nullptr;
        }
        wxString choose_path(qv::FileChoice k, const wxString&, const wxString& folder_, const wxString& name,
                             const wxString&) override {
            kind = k;
            start = folder_;
            proposed = name;
            while_asked = kstest::snapshot(secrets);
            return answer;
        }
        void post_from_worker(const wxString&, bool, int) override {}
        std::string secrets, said;
        wxString answer, start, proposed;
        qv::FileChoice kind = qv::FileChoice::open;
        std::map<std::string, std::string> while_asked;
    } ui;
    ui.secrets = dir;
    const std::string out = tray_dir_ + "/bob.pell";
    ui.answer = wxString::FromUTF8(out.c_str());

    const unsigned char gui = gui_messages;
    qv::install_user_interface(&ui);
    gui_messages = 1;
    {
        DeletePubEllky dialog(nullptr, context());
        list_of(&dialog, DeletePubEllky::ID_LISTBOX1)->SetSelection(1);
        click(&dialog, DeletePubEllky::ID_EXP_BUTTON);
        EXPECT_EQ(dialog.GetReturnCode(), 0);
    }
    gui_messages = gui;
    qv::install_user_interface(nullptr);

    EXPECT_EQ(ui.kind, qv::FileChoice::save);
    EXPECT_EQ(ui.start, tray_);
    EXPECT_EQ(ui.proposed, "bob-2.pell");
    EXPECT_EQ(ui.while_asked, before) << "a key file was unlocked or changed while the chooser waited";
    EXPECT_EQ(kstest::snapshot(dir), before);
    EXPECT_EQ(qvtest::read_file(out), pell_text(b));
    EXPECT_NE(ui.said.find("Public key exported to \n\n" + out), std::string::npos) << ui.said;
    EXPECT_TRUE(no_leftovers());
}


// ---- the timers -------------------------------------------------------------------------

// Any button but Exit starts the idle count again, even one that does nothing.
TEST_F(RingDialogs, ListActionRestartsTheIdleCount) {
    tick_ms_ = 10;
    DeletePubEllky dialog(nullptr, context());
    ASSERT_TRUE(apptest::run_events_until([&] { return dialog.idle_count() >= 3; }, 5000));
    click(&dialog, DeletePubEllky::ID_BUTTON1);
    EXPECT_TRUE(saw("Nothing selected!\nDo nothing!"));
    EXPECT_LT(dialog.idle_count(), 3);
    EXPECT_EQ(disarms_, 0);
}

// The public picker ends by itself, a second after the private one would,
// leaving the caller's record as it was.
TEST_F(RingDialogs, PublicPickerClosesByItselfWithoutLoading) {
    const ell_pubkey a = outside_key("ann-1", "Ann");
    ASSERT_EQ(import_through_list(pell_of(a)), DeletePubEllky::changed);
    qv::dialog_context c = context();
    c.picker_close_milliseconds = 0;
    ell_pubkey record;
    LoadEllKey picker(nullptr, &record, c);
    EXPECT_EQ(picker.listed().size(), 1u);
    WhenModal guard(picker, [] {}, 5000);
    EXPECT_EQ(picker.ShowModal(), wxID_CANCEL);
    EXPECT_TRUE(saw("timeout\nclosing window now"));
    EXPECT_EQ(record.key_id, ell_pubkey().key_id);
}

}  // namespace
