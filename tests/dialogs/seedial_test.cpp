// The pool remix dialog, shown modally for real and driven by events.
#include <set>

#include "Seedial.h"
#include "bytes_util.h"
#include "dialog_fixture.h"
#include "files.h"
#include "lonu_mixing.h"
#include "messages.h"
#include "program_state.h"
#include "random_pool_instance.h"
#include "test_env.h"

#include <wx/stattext.h>

using apptest::click;
using apptest::press_enter;
using apptest::text_box;
using apptest::WhenModal;

namespace {

// The whole buffer, so that a change beyond the value shows as well.
std::string hex_of(const longnumber& x) { return qvtest::hex(x.digits, x.capacity); }

// Messages are printed and collected; the file chooser and the questions
// take scripted answers; the pool lives in a private secrets folder.
class SeedialTest : public dlgtest::DialogTest {
protected:
    void SetUp() override {
        dlgtest::DialogTest::SetUp();
        old_secrets_ = secrets_directory;
        secrets_directory = wxString::FromUTF8(qvtest::fresh_dir("secrets").c_str());
        random_pool.set_file_hasher([](longnumber& out, const wxString&, uint32_t n) {
            out.resize(n, 0);
            auto w = out.write_bytes(longnumber::after_write::stale);
            for (uint32_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(i * 7 + 1);
            return true;
        });
    }
    void TearDown() override {
        secrets_directory = old_secrets_;
        dlgtest::DialogTest::TearDown();
    }

    void prime_pool() {
        if (!random_pool.needs_priming()) return;
        const std::string file = qvtest::fresh_dir("chosen") + "/picture";
        qvtest::write_file(file, "picture bytes");
        qv::script_path(wxString::FromUTF8(file.c_str()));
        qv::script_input(1, "typed");
        ASSERT_TRUE(random_pool.prime_pool());
    }

    // What the develop handler must leave: the text mixed, then mixed into
    // the state at its length.
    void expect_remix(const wxString& text, const longnumber& state_before) {
        longnumber mixed;
        mixed.from_string_bytes(text);
        lonu_mix(mixed, 2, 0);
        if (text.empty()) {
            // Zero stays zero (whatever capacity the temporary had before).
            EXPECT_TRUE(scratch_lonu.is_zero());
        } else {
            EXPECT_EQ(hex_of(mixed), hex_of(scratch_lonu));
        }
        longnumber state;
        state.copy_all(state_before);
        lonu_hash_develop_o(state, 3, &mixed, state.capacity, 0, 0);
        EXPECT_EQ(hex_of(state), hex_of(random_pool.state()));
        EXPECT_EQ(0, random_pool.read_position());
        EXPECT_TRUE(saw("PRNG has been successfully remixed \nwith input string"));
    }

    // Runs the dialog with `act` once it is modal; returns the modal result.
    int run(Seedial& dialog, std::function<void()> act) {
        WhenModal when(dialog, std::move(act));
        int r = dialog.ShowModal();
        EXPECT_TRUE(when.acted());
        return r;
    }

private:
    wxString old_secrets_;
};

// Opening the dialog primes a flagged pool before it is shown. A priming the
// user cancels leaves it flagged; developing then primes it before the text
// is mixed in. A primed pool is not primed again.
TEST_F(SeedialTest, OpeningPrimesAFlaggedPool) {
    ASSERT_EQ(1, random_pool.needs_priming());
    const char* const asked = "Random Pool needs secure initialisation";
    qv::start_capturing_output();
    {
        Seedial dialog(nullptr);   // no file chosen: the priming is cancelled
        EXPECT_NE(std::string::npos, qv::captured_output().find(asked));
        EXPECT_EQ(1, random_pool.needs_priming());
        const std::string file = qvtest::fresh_dir("chosen") + "/picture";
        qvtest::write_file(file, "picture bytes");
        qv::script_path(wxString::FromUTF8(file.c_str()));
        qv::script_input(1, "typed");
        qv::start_capturing_output();
        EXPECT_EQ(wxID_CANCEL, run(dialog, [&] { click(&dialog, Seedial::ID_BUTTON1); }));
        EXPECT_EQ(0, random_pool.needs_priming());
        const std::string said = qv::captured_output();
        const size_t primed = said.find(asked);
        const size_t remixed = said.find("PRNG has been successfully remixed");
        ASSERT_NE(std::string::npos, primed);
        ASSERT_NE(std::string::npos, remixed);
        EXPECT_LT(primed, remixed);
    }
    qv::start_capturing_output();
    Seedial again(nullptr);
    EXPECT_EQ("", qv::captured_output());
}

TEST_F(SeedialTest, ControlsWithTheirTexts) {
    prime_pool();
    Seedial dialog(nullptr);
    EXPECT_EQ(wxString(), dialog.GetTitle());
    const std::vector<std::pair<long, wxString>> texts = {
        {Seedial::ID_BUTTON2, "Cancel/Exit"},
        {Seedial::ID_STATICTEXT1, "Develop/rejuvenate Random Generator with long Pass-sentence"},
        {Seedial::ID_STATICTEXT2, "No need to memorize, just type ;-)"},
        {Seedial::ID_BUTTON1, "Develop and exit"}};
    for (const auto& t : texts) {
        wxWindow* w = dialog.FindWindow(t.first);
        ASSERT_NE(nullptr, w);
        EXPECT_EQ(t.second, w->GetLabel());
    }
    EXPECT_EQ("ID_TEXTCTRL1", dialog.FindWindow(Seedial::ID_TEXTCTRL1)->GetName());
    EXPECT_EQ("Type something irregular into this field", text_box(&dialog, Seedial::ID_TEXTCTRL1)->GetValue());
    // Three rows of two cells: the button beside the first label, a spacer
    // beside the second, the develop button beside the text field.
    wxSizer* sizer = dialog.GetSizer();
    ASSERT_NE(nullptr, sizer);
    ASSERT_EQ(6u, sizer->GetItemCount());
    EXPECT_TRUE(sizer->GetItem(2)->IsSpacer());
    EXPECT_EQ(dialog.FindWindow(Seedial::ID_TEXTCTRL1), sizer->GetItem(5)->GetWindow());
}

TEST_F(SeedialTest, DevelopMixesThePromptWithoutAWarning) {
    prime_pool();
    Seedial dialog(nullptr);
    longnumber before;
    before.copy_all(random_pool.state());
    EXPECT_EQ(wxID_CANCEL, run(dialog, [&] { click(&dialog, Seedial::ID_BUTTON1); }));
    expect_remix("Type something irregular into this field", before);
    EXPECT_FALSE(saw("WEAK random numbers"));
}

TEST_F(SeedialTest, EnterDoesWhatTheButtonDoes) {
    prime_pool();
    Seedial dialog(nullptr);
    const wxString text = wxString::FromUTF8("twenty-four chars, \xc3\xa9 ok!");  // 24 characters, 25 bytes
    ASSERT_EQ(24u, text.length());
    text_box(&dialog, Seedial::ID_TEXTCTRL1)->ChangeValue(text);
    longnumber before;
    before.copy_all(random_pool.state());
    EXPECT_EQ(wxID_CANCEL, run(dialog, [&] { press_enter(&dialog, Seedial::ID_TEXTCTRL1); }));
    expect_remix(text, before);
    EXPECT_FALSE(saw("WEAK random numbers"));
    EXPECT_EQ(text_box(&dialog, Seedial::ID_TEXTCTRL1)->GetValue(), "") << "the typed text does not stay";
}

TEST_F(SeedialTest, ShortAndEmptyTexts) {
    prime_pool();
    for (const char* text : {"", "a", "short text"}) {
        SCOPED_TRACE(text);
        qv::start_capturing_output();
        Seedial dialog(nullptr);
        text_box(&dialog, Seedial::ID_TEXTCTRL1)->ChangeValue(text);
        longnumber before;
        before.copy_all(random_pool.state());
        run(dialog, [&] { click(&dialog, Seedial::ID_BUTTON1); });
        expect_remix(text, before);
        EXPECT_EQ(std::string(text).size() >= 2, saw("WEAK random numbers"));
    }
}

TEST_F(SeedialTest, CancelLeavesThePoolAlone) {
    prime_pool();
    Seedial dialog(nullptr);
    const std::string before = hex_of(random_pool.state());
    const int32_t pos = random_pool.read_position();
    EXPECT_EQ(wxID_CANCEL, run(dialog, [&] { click(&dialog, Seedial::ID_BUTTON2); }));
    EXPECT_EQ(before, hex_of(random_pool.state()));
    EXPECT_EQ(pos, random_pool.read_position());
    EXPECT_FALSE(saw("PRNG has been successfully remixed"));
}

}  // namespace
