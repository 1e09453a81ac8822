// The passphrase request and the version selection, run modally for real.
#include <wx/choice.h>
#include <wx/textctrl.h>

#include <optional>

#include "freed_text.h"
#include "gnupg_select.h"
#include "gpg_runner.h"
#include "gui_helpers.h"
#include "messages.h"
#include "program_values.h"
#include "pw_request.h"
#include "secret_field.h"
#include "secret_text.h"
#include "test_env.h"

#include <sys/stat.h>

using apptest::click;
using apptest::GuiTest;
using apptest::press_enter;
using apptest::text_box;
using apptest::WhenModal;

namespace {

class PwRequest : public GuiTest {};

TEST_F(PwRequest, SubmitHandsOverTheTypedTextAndClearsTheField) {
    for (bool by_enter : {false, true}) {
        qv::secure_string answer("previous");
        pw_request dialog(nullptr, "Enter password for GnuPG private key access! \nAlice", answer);
        EXPECT_EQ(text_box(&dialog, pw_request::ID_TEXTCTRL1)->GetValue(),
                  "Enter password for GnuPG private key access! \nAlice");
        WhenModal act(dialog, [&] {
            text_box(&dialog, pw_request::ID_TEXTCTRL2)->ChangeValue(wxString::FromUTF8("p\xc3\xa4ss word"));
            if (by_enter)
                press_enter(&dialog, pw_request::ID_TEXTCTRL2);
            else
                click(&dialog, pw_request::ID_BUTTON1);
        });
        EXPECT_EQ(dialog.ShowModal(), 1);
        EXPECT_EQ(answer, qv::secure_string("p\xc3\xa4ss word"));
        EXPECT_EQ(text_box(&dialog, pw_request::ID_TEXTCTRL2)->GetValue(), "deadbeef is bad food for bob");
    }
}

TEST_F(PwRequest, SubmitsByItselfOnTheThirdTick) {
    qv::secure_string answer("previous");
    pw_request dialog(nullptr, "prompt", answer, -1, wxDefaultPosition, wxDefaultSize, 150);
    text_box(&dialog, pw_request::ID_TEXTCTRL2)->ChangeValue("half typed");
    WhenModal guard(dialog, nullptr);
    wxStopWatch watch;
    EXPECT_EQ(dialog.ShowModal(), 0);
    EXPECT_GE(watch.Time(), 3 * 150 - 50);  // not at the first or second tick
    EXPECT_EQ(answer, qv::secure_string("half typed"));
    EXPECT_EQ(text_box(&dialog, pw_request::ID_TEXTCTRL2)->GetValue(), "deadbeef is bad food for alice");
}

TEST_F(PwRequest, ClosingTheWindowCancelsAndKeepsTheAnswer) {
    qv::secure_string answer("kept");
    pw_request dialog(nullptr, "prompt", answer);
    WhenModal act(dialog, [&] {
        text_box(&dialog, pw_request::ID_TEXTCTRL2)->ChangeValue("typed");
        dialog.EndModal(wxID_CANCEL);
    });
    EXPECT_EQ(dialog.ShowModal(), wxID_CANCEL);
    EXPECT_EQ(answer, qv::secure_string("kept"));
}

// The request leaves no freed block holding any part of the typed
// passphrase once it has closed, submitted by button, by Return or by its
// timer; the caller's copy is the only one. The watch is on before the first
// character goes in. The control row reads the field the toolkit's plain
// way as well: the watch finds that copy.
TEST_F(PwRequest, SubmittedPassphraseLeavesNoFreedCopy) {
    if (!qvtest::FreedText::available()) GTEST_SKIP() << "the sanitizer's allocator keeps freed blocks to itself";
    static const char typed[] = "Gpg-Pass-41e8a7-DISTINCT, past any short-string buffer";
    const wxString secret = typed;
    enum class way { button, by_return, by_timer };
    struct row {
        const char* what;
        way submit;
        bool plain_read;
    } rows[] = {
        {"submitted", way::button, false},
        {"submitted by Return", way::by_return, false},
        {"submitted by the timer", way::by_timer, false},
        {"submitted, field read the plain way", way::button, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        qv::secure_string answer;
        std::optional<qvtest::FreedText> watch;
        {
            pw_request dialog(nullptr, "prompt", answer, -1, wxDefaultPosition, wxDefaultSize,
                              r.submit == way::by_timer ? 100 : 60000);
            wxTextCtrl* field = text_box(&dialog, pw_request::ID_TEXTCTRL2);
            WhenModal act(dialog, [&] {
                watch.emplace(secret);
                qv::put_secret_field(*field, typed, sizeof typed - 1);
                if (r.plain_read) (void)field->GetValue();
                if (r.submit == way::button) click(&dialog, pw_request::ID_BUTTON1);
                if (r.submit == way::by_return) apptest::press_return_key(field);
            });
            EXPECT_EQ(dialog.ShowModal(), r.submit == way::by_timer ? 0 : 1);
        }
        ASSERT_TRUE(watch.has_value());
        const int blocks = watch->stop();
        EXPECT_EQ(answer, qv::secure_string(typed));
        if (r.plain_read) {
            EXPECT_GT(blocks, 0);
        } else {
            EXPECT_EQ(blocks, 0);
        }
    }
}

// The selection dialog with messages printed, on a PATH that holds gpg only.
class GnupgSelect : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        old_gui_ = gui_messages;
        gui_messages = 0;
        gpg_prefix = "none ";
        gpg_path_tested = gpg_found = gpg2_found = false;
        gpg_chosen_path.clear();
        qv::start_capturing_output();
    }
    void TearDown() override {
        qv::stop_capturing_output();
        gui_messages = old_gui_;
        gpg_prefix = "none ";
        gpg_path_tested = gpg_found = gpg2_found = false;
        GuiTest::TearDown();
    }
    wxChoice* choice(wxDialog& d) { return static_cast<wxChoice*>(d.FindWindow(gnupg_select::ID_CHOICE1)); }
    int opened_with(std::function<void(gnupg_select&)> act) {
        gnupg_select dialog(nullptr);
        WhenModal run(dialog, [&] { act(dialog); });
        return dialog.ShowModal();
    }
    unsigned char old_gui_ = 0;
};

TEST_F(GnupgSelect, FirstOpeningFindsGpgAndSelectsIt) {
    int result = opened_with([&](gnupg_select& d) {
        EXPECT_EQ(choice(d)->GetSelection(), 1);
        EXPECT_TRUE(choice(d)->GetString(1).StartsWith("GnuPG 1: gpg (GnuPG) 2.")) << choice(d)->GetString(1);
        EXPECT_EQ(choice(d)->GetString(2), "GnuPG 2 not present");
        click(&d, gnupg_select::ID_BUTTON1);
    });
    EXPECT_EQ(result, gnupg_select::chose_gpg);
    EXPECT_EQ(gpg_prefix, "gpg ");
    EXPECT_TRUE(gpg_path_tested && gpg_found && !gpg2_found);
    EXPECT_NE(qv::captured_output().find("testing for presence of:gpgin Path"), std::string::npos);

    // A later opening does not search again; Cancel keeps the prefix.
    qv::stop_capturing_output();
    qv::start_capturing_output();
    result = opened_with([&](gnupg_select& d) { click(&d, gnupg_select::ID_BUTTON2); });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(gpg_prefix, "gpg ");
    EXPECT_EQ(qv::captured_output().find("testing for presence"), std::string::npos);
}

TEST_F(GnupgSelect, ProgramNotFoundCannotStaySelectedAndDisableStoresNone) {
    int result = opened_with([&](gnupg_select& d) {
        choice(d)->SetSelection(2);
        wxCommandEvent changed(wxEVT_CHOICE, gnupg_select::ID_CHOICE1);
        changed.SetEventObject(choice(d));
        choice(d)->GetEventHandler()->ProcessEvent(changed);
        EXPECT_EQ(choice(d)->GetSelection(), 0);
        click(&d, gnupg_select::ID_BUTTON1);
    });
    EXPECT_NE(qv::captured_output().find("gpg2 not accressible"), std::string::npos);
    EXPECT_EQ(result, gnupg_select::chose_none);
    EXPECT_EQ(gpg_prefix, "none ");
}

TEST_F(GnupgSelect, ChosenPathComesBeforeThePath) {
    const std::string dir = qvtest::fresh_dir("chosen");
    const std::string stub = dir + "/mygpg";
    qvtest::write_file(stub, "#!/bin/sh\necho 'chosen gpg 9.9'; echo 'Copyright nobody'\n");
    ::chmod(stub.c_str(), 0755);
    gpg_chosen_path = wxString::FromUTF8(stub.c_str());
    opened_with([&](gnupg_select& d) {
        EXPECT_EQ(choice(d)->GetString(1), "GnuPG 1: chosen gpg 9.9");
        click(&d, gnupg_select::ID_BUTTON2);
    });
    EXPECT_NE(qv::captured_output().find(stub + "  found!"), std::string::npos);
    gpg_chosen_path.clear();
}

}  // namespace
