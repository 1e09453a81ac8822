/*
 * Shows a dialog that checks the time stamp of a file against a public key. A chosen or dropped
 * file goes through stamped_path into InspectStampedFile, which fills in the path of the stamp
 * file and the claimed signer name. OnVerifyStamping then reads both paths back from the fields
 * and passes them with signer_key to check_time_stamp, whose verdict becomes the text and colour
 * of EvalCtrl. reset_results puts that control back to pending when new input makes the old
 * verdict void. A timer disarms the session and ends the dialog after a while, but not during a
 * busy action.
 */
#include "time_verify.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "LoadEllKey.h"
#include "busy_flag.h"
#include "dialog_style.h"
#include "messages.h"
#include "stamp_drop.h"
#include "time_stamp.h"

const long time_verify::ID_BUTTON1 = wxNewId();
const long time_verify::ID_STATICTEXT1 = wxNewId();
const long time_verify::ID_STATICTEXT2 = wxNewId();
const long time_verify::ID_STAMPEE_CTRL = wxNewId();
const long time_verify::ID_BUTTON3 = wxNewId();
const long time_verify::ID_STATICTEXT5 = wxNewId();
const long time_verify::ID_TIM_SIG_FIL_CTRL = wxNewId();
const long time_verify::ID_STATICTEXT4 = wxNewId();
const long time_verify::ID_STATICTEXT3 = wxNewId();
const long time_verify::ID_TIM_INF_CTRL = wxNewId();
const long time_verify::ID_TEXTCTRL3 = wxNewId();
const long time_verify::ID_BUTTON5 = wxNewId();
const long time_verify::ID_STATICTEXT6 = wxNewId();
const long time_verify::ID_STATICTEXT7 = wxNewId();
const long time_verify::ID_KYID_CTRL = wxNewId();
const long time_verify::ID_KYFULLNAM_CTRL = wxNewId();
const long time_verify::ID_TEXTCTRL1 = wxNewId();
const long time_verify::ID_BUTTON2 = wxNewId();
const long time_verify::ID_STATICTEXT8 = wxNewId();
const long time_verify::ID_STATICTEXT9 = wxNewId();
const long time_verify::ID_EVALCTRL = wxNewId();
const long time_verify::ID_TEXTCTRL2 = wxNewId();
const long time_verify::ID_IDLE_TIMER = wxNewId();

// The verdict can be read from outside as the background of EvalCtrl, which verdict_colour
// returns, and compared with these three.
const wxColour time_verify::colour_invalid(255, 120, 120, 255);
const wxColour time_verify::colour_valid(120, 255, 120, 255);
const wxColour time_verify::colour_pending(255, 200, 170, 255);

namespace {
// The count has to exceed this, so the 11th tick after opening is the first that can end the
// dialog; no handler here sets the count back.
constexpr int idle_tick_limit = 10;
}  // namespace

// A refused guard leaves the dialog without window and controls and with wxID_CANCEL as its
// result, so lines that use a control have to come after that check. busy is held from there to
// the end, since build_controls already starts the timer and a tick may come in before the fields
// are filled.
time_verify::time_verify(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                         const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), context(context_) {
    if (!guard_action()) return;
    busy = true;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    build_controls();

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(time_verify::OnExit));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(time_verify::OnSelectStampedFile));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(time_verify::OnSelectSignerKey));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(time_verify::OnVerifyStamping));
    Connect(ID_IDLE_TIMER, wxEVT_TIMER, wxTimerEventHandler(time_verify::OnIdleTimer));
    StampeeCtrl->DragAcceptFiles(true);
    StampeeCtrl->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(time_verify::OnDropFile), nullptr, this);

    TextCtrl2->ChangeValue(context.keys.domain.name);
    // signer_key is the dialog's own copy of the current public key. The picker writes into it,
    // and context.keys.pubkey follows only after the guard has passed again.
    signer_key = context.keys.pubkey;
    KyIdCtrl->ChangeValue(signer_key.key_id);
    KyFullNamCtrl->ChangeValue(signer_key.holder_name);
    TextCtrl1->ChangeValue(signer_key.domain_name);
    EvalCtrl->ChangeValue(qv::tr("Not evaluated yet"));
    EvalCtrl->SetBackgroundColour(colour_pending);
    busy = false;
    // Set last, so that ticks counted during construction do not shorten the time the user gets.
    idle_ticks = 0;
}

// Cells go into the three-column sizer row by row, so the order of the calls is the layout. In the
// third column a label ends one row and its field the next: StaticText4 and TextCtrl3 in rows
// three and four, StaticText7 and TextCtrl1 in five and six, StaticText8 and TextCtrl2 in seven
// and eight. The two empty cells keep this pairing; dropping one would shift what follows by a
// column.
void time_verify::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centre = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int top = wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP;
    const int bottom = wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM;
    const wxString dash = qv::tr("-");

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Cancel/Exit", wxSize(120, -1), 10);
    Button1->SetBackgroundColour(wxColour(244, 176, 176));
    qv::add_cell(*grid, Button1, centre);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Verify Timestamp for File",
                                 wxSize(407, 29), 14, wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText1, centre);
    qv::add_empty_cell(*grid, centre, wxSize(20, 20));

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Stamped File:", wxSize(120, 17), 10,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, StaticText2, right);
    StampeeCtrl = qv::make_field(this, ID_STAMPEE_CTRL, "ID_STAMPEE_CTRL", dash, wxSize(683, 23), 8);
    qv::add_cell(*grid, StampeeCtrl, centre);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Select Stamped File", wxSize(140, -1), 8);
    qv::add_cell(*grid, Button3, centre);

    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Timestamp File:", wxSize(120, 17), 10,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, StaticText5, right);
    TimSigFilCtrl = qv::make_field(this, ID_TIM_SIG_FIL_CTRL, "ID_TIM_SIG_FIL_CTRL", dash, wxSize(683, 23), 8);
    qv::add_cell(*grid, TimSigFilCtrl, centre);
    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Claimed \nSigner Name:", wxSize(140, 30),
                                 9, wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText4, bottom);

    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Timing_info:", wxSize(120, 25), 11,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, StaticText3, wxALIGN_RIGHT | wxALIGN_TOP);
    TimInfCtrl = qv::make_field(this, ID_TIM_INF_CTRL, "ID_TIM_INF_CTRL", qv::tr("empty yet"), wxSize(683, 129), 8,
                                wxTE_MULTILINE | wxTE_READONLY);
    TimInfCtrl->SetForegroundColour(wxColour(0, 0, 0));
    TimInfCtrl->SetBackgroundColour(wxColour(220, 213, 213));
    qv::add_cell(*grid, TimInfCtrl, centre);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", dash, wxSize(140, 23), 8);
    qv::add_cell(*grid, TextCtrl3, top);

    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Select Public\n Signer Key", wxSize(120, 45), 11);
    Button5->SetBackgroundColour(wxColour(211, 243, 203));
    qv::add_cell(*grid, Button5, centre);
    StaticText6 = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "test against this public key:",
                                 wxSize(333, 17), 11, wxALIGN_LEFT);
    StaticText6->SetForegroundColour(wxColour(12, 141, 6));
    qv::add_cell(*grid, StaticText6, wxALIGN_LEFT | wxALIGN_BOTTOM);
    StaticText7 = qv::make_label(this, ID_STATICTEXT7, "ID_STATICTEXT7", "Key Domain", wxSize(140, -1), 8,
                                 wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText7, bottom);

    KyIdCtrl = qv::make_field(this, ID_KYID_CTRL, "ID_KYID_CTRL", dash, wxSize(120, 23), 8);
    KyIdCtrl->SetBackgroundColour(wxColour(216, 250, 214));
    qv::add_cell(*grid, KyIdCtrl, centre);
    KyFullNamCtrl = qv::make_field(this, ID_KYFULLNAM_CTRL, "ID_KYFULLNAM_CTRL", dash, wxSize(380, 23), 8);
    KyFullNamCtrl->SetBackgroundColour(wxColour(201, 242, 201));
    qv::add_cell(*grid, KyFullNamCtrl, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", dash, wxSize(140, 22), 7, wxTE_READONLY);
    TextCtrl1->SetForegroundColour(wxColour(0, 0, 0));
    TextCtrl1->SetBackgroundColour(wxColour(255, 255, 255));
    qv::add_cell(*grid, TextCtrl1, top);

    qv::add_empty_cell(*grid, centre);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Verify Stamping", wxSize(144, 40), 10);
    Button2->SetBackgroundColour(wxColour(167, 208, 247));
    qv::add_cell(*grid, Button2, centre);
    StaticText8 = qv::make_label(this, ID_STATICTEXT8, "ID_STATICTEXT8", "Current Domain", wxSize(140, -1), 8,
                                 wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText8, bottom);

    StaticText9 = qv::make_label(this, ID_STATICTEXT9, "ID_STATICTEXT9", "Test Result:", wxSize(135, 17), 11,
                                 wxALIGN_RIGHT);
    qv::add_cell(*grid, StaticText9, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    EvalCtrl = qv::make_field(this, ID_EVALCTRL, "ID_EVALCTRL", qv::tr("not evaluated yet"), wxSize(658, 34), 16,
                              wxTE_READONLY);
    EvalCtrl->SetForegroundColour(wxColour(20, 12, 12));
    EvalCtrl->SetBackgroundColour(wxColour(221, 223, 234));
    qv::add_cell(*grid, EvalCtrl, centre);
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", dash, wxSize(140, 22), 7, wxTE_READONLY);
    TextCtrl2->SetForegroundColour(wxColour(0, 0, 0));
    TextCtrl2->SetBackgroundColour(wxColour(255, 255, 255));
    qv::add_cell(*grid, TextCtrl2, top);

    // Without an owner the ticks would go to the timer's own Notify and not to OnIdleTimer. The id
    // has to be the one the constructor connects.
    idle_timer.SetOwner(this, ID_IDLE_TIMER);
    idle_timer.Start(context.stamp_tick_milliseconds, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);
}

time_verify::~time_verify() { idle_timer.Stop(); }

wxColour time_verify::verdict_colour() const { return EvalCtrl->GetBackgroundColour(); }

// EndModal may be called only while the dialog runs modally. Otherwise the result is just stored
// as the return code, so the handlers also work on a dialog that is not shown modally.
void time_verify::end(int result) {
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

void time_verify::end_refused() {
    idle_timer.Stop();
    qv::guarded_dialog::end_refused();
}

// Puts back only what a check has produced; paths, key and claimed name stay. Text and colour have
// to change together, as verdict_colour reports the colour alone.
void time_verify::reset_results() {
    EvalCtrl->ChangeValue(qv::tr("Not evaluated yet"));
    EvalCtrl->SetBackgroundColour(colour_pending);
    TimInfCtrl->ChangeValue(qv::tr("Undetermined yet"));
}

void time_verify::OnExit(wxCommandEvent&) { end(ended); }

// Ticks are counted during a busy action too, so when one lasts past the limit the first tick
// after it can end the dialog. A no from timer_may_end leaves the count as it is, and a later tick
// asks again.
void time_verify::OnIdleTimer(wxTimerEvent&) {
    ++idle_ticks;
    if (idle_ticks <= idle_tick_limit || busy) return;
    if (!timer_may_end(idle_timer)) return;
    idle_timer.Stop();
    context.session.disarm();
    end(ended);
}

void time_verify::OnSelectSignerKey(wxCommandEvent&) {
    {
        // A key refused by the picker leaves signer_key as it was.
        LoadEllKey picker(this, &signer_key, context, -1);
        (void)picker.ShowModal();
    }
    qv::busy_while working(busy);
    // The session may have ended while the picker was open. On a refusal the fields, the current
    // public key and the last verdict stay as they are.
    if (!guard_action()) return;
    KyIdCtrl->ChangeValue(signer_key.key_id);
    KyFullNamCtrl->ChangeValue(signer_key.holder_name);
    TextCtrl1->ChangeValue(signer_key.domain_name);
    TextCtrl2->ChangeValue(context.keys.domain.name);
    context.keys.pubkey = signer_key;
    // Done even if the picker was left without a choice; a verdict holds only for the key it was
    // made with.
    reset_results();
}

// The paths are taken from the fields at this moment, so edits made there count, and stamped_path
// is brought into line with StampeeCtrl. The guard goes in as a callback, which lets the check
// itself ask the session; a refusal comes back as session_refused.
void time_verify::OnVerifyStamping(wxCommandEvent&) {
    qv::busy_while working(busy);
    stamped_path = StampeeCtrl->GetValue();
    stamp_check_report report;
    const stamp_verdict verdict =
        check_time_stamp(stamped_path, TimSigFilCtrl->GetValue(), signer_key, [this] { return guard_action(); }, report);
    switch (verdict) {
    case stamp_verdict::valid:
        EvalCtrl->ChangeValue(qv::tr("Valid Time Stamp"));
        EvalCtrl->SetBackgroundColour(colour_valid);
        // A stamp can be valid although its display text was not read; the timing field then keeps
        // what it showed.
        if (report.display_read) TimInfCtrl->ChangeValue(report.display);
        break;
    case stamp_verdict::rejected:   // the check told the user
        EvalCtrl->ChangeValue(qv::tr("Timestamp rejected"));
        TimInfCtrl->ChangeValue(qv::tr("Invalid Time stamp!"));
        EvalCtrl->SetBackgroundColour(colour_invalid);
        break;
    case stamp_verdict::session_refused:   // the refusal has ended the dialog
        return;
    case stamp_verdict::stamp_missing:   // told by the check; the verdict stays
    case stamp_verdict::stamped_missing:
    case stamp_verdict::stamp_path_too_long:
    case stamp_verdict::stamped_path_too_long:
    case stamp_verdict::split_failed:
    case stamp_verdict::stamp_unopenable:
    case stamp_verdict::domain_unreadable:
    case stamp_verdict::r_unreadable:
    case stamp_verdict::s_unreadable:
    case stamp_verdict::develop_failed:
    case stamp_verdict::domain_conflict:
    case stamp_verdict::unknown_domain:
        break;
    }
    EvalCtrl->Refresh();
}

void time_verify::OnSelectStampedFile(wxCommandEvent&) {
    qv::busy_while working(busy);
    // A cancelled chooser gives an empty path, which fails the existence test and ends in the
    // message. StampeeCtrl is not written here; it keeps its old text until InspectStampedFile has
    // found a document.
    stamped_path = qv::choose_stamp_file(context.settings, qv::tr("Choose a file for inspecting its Timestamp"));
    if (!wxFileName::FileExists(stamped_path)) {
        show_timed_message(qv::tr("file to date does not exist!\nDo Nothing."), 3);
        return;
    }
    InspectStampedFile();
}

void time_verify::OnDropFile(wxDropFilesEvent& event) {
    // The callback runs before take_stamp_drop returns, so capturing this is enough. The path is
    // put into the field ahead of the inspection, unlike with the chooser, and stays there when
    // the inspection returns early.
    qv::take_stamp_drop(event, [this](const wxString& path) {
        StampeeCtrl->Clear();
        StampeeCtrl->ChangeValue(path);
        stamped_path = path;
        InspectStampedFile();
    });
}

// Works in stages, by how far the inspection got. With no_file nothing changes, and with
// kept_suffix_no_file only the folder is remembered. Otherwise found.document replaces the path
// that was chosen and both path fields are filled; the switch then decides about the claimed name
// and the old verdict.
void time_verify::InspectStampedFile() {
    auto keep_suffix = [this] {
        return qv::ask_yes_no(qv::tr("Do you really want to verify timestamp\nof a signature file or timestamp ?\n"
                                     "This would be very unusual!")) != 0;
    };
    inspection found;
    const inspect_outcome outcome = inspect_stamped_file(stamped_path, keep_suffix, found);
    if (outcome == inspect_outcome::no_file) return;
    context.settings.last_sign_dir = found.folder;
    if (outcome == inspect_outcome::kept_suffix_no_file) return;
    stamped_path = found.document;
    StampeeCtrl->ChangeValue(stamped_path);
    TimSigFilCtrl->ChangeValue(found.stamp_path);
    switch (outcome) {
    case inspect_outcome::inspected:
        TextCtrl3->ChangeValue(found.claimed_name);
        reset_results();
        break;
    case inspect_outcome::name_unread:
        reset_results();
        break;
    case inspect_outcome::stamp_path_too_long:   // told; name, timing and verdict stay
    case inspect_outcome::stamp_unopenable:
    // These two have returned above and are listed only so that the switch names them without a
    // default.
    case inspect_outcome::no_file:
    case inspect_outcome::kept_suffix_no_file:
        break;
    }
}
