/*
 * Lets the user pick a file, edit the timing text's source fields, choose a key and hash, and have
 * a stamp made. The constructor asks the guard first, then builds the controls, connects the
 * handlers and fills in the starting values. Edits and choices lead to refresh_timing_text, which
 * composes the text anew and shows it; OnDoStamping writes that shown text to timefile_path, hands
 * it to make_time_stamp and removes the file again. Handlers that do longer work set `busy`, which
 * the idle timer respects, and those that touch the key ask the guard again before going on.
 */
#include "timstamp.h"

#include <cstdio>

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "busy_flag.h"
#include "dialog_style.h"
#include "ellky_load1.h"
#include "file_drop.h"
#include "files.h"
#include "keys.h"
#include "messages.h"
#include "path_text.h"
#include "stamp_drop.h"
#include "time_stamp.h"

// The ids are drawn at static initialisation, so their numbers may differ between builds and must
// not be stored. What matters is that a control and its Connect call use the same constant.
const long timstamp::ID_BUTTON1 = wxNewId();
const long timstamp::ID_STATICTEXT1 = wxNewId();
const long timstamp::ID_STATICTEXT2 = wxNewId();
const long timstamp::ID_STAMPEE_CTRL = wxNewId();
const long timstamp::ID_BUTTON3 = wxNewId();
const long timstamp::ID_STATICTEXT5 = wxNewId();
const long timstamp::ID_TIM_SIG_FIL_CTRL = wxNewId();
const long timstamp::ID_STATICTEXT3 = wxNewId();
const long timstamp::ID_TIM_INF_CTRL = wxNewId();
const long timstamp::ID_BUTTON4 = wxNewId();
const long timstamp::ID_STATICTEXT10 = wxNewId();
const long timstamp::ID_CLI_NAM = wxNewId();
const long timstamp::ID_STATICTEXT4 = wxNewId();
const long timstamp::ID_STATICTEXT11 = wxNewId();
const long timstamp::ID_COMM_CTRL = wxNewId();
const long timstamp::ID_TEXTCTRL3 = wxNewId();
const long timstamp::ID_STATICTEXT6 = wxNewId();
const long timstamp::ID_BUTTON5 = wxNewId();
const long timstamp::ID_STATICTEXT9 = wxNewId();
const long timstamp::ID_KYID_CTRL = wxNewId();
const long timstamp::ID_KYFULLNAM_CTRL = wxNewId();
const long timstamp::ID_CHOICE1 = wxNewId();
const long timstamp::ID_STATICTEXT7 = wxNewId();
const long timstamp::ID_BUTTON2 = wxNewId();
const long timstamp::ID_STATICTEXT8 = wxNewId();
const long timstamp::ID_TEXTCTRL1 = wxNewId();
const long timstamp::ID_TEXTCTRL2 = wxNewId();
const long timstamp::ID_IDLE_TIMER = wxNewId();

namespace {

// Compared with <=, so ten ticks pass without effect and the eleventh is the first that may end
// the dialog. One tick lasts context.stamp_tick_milliseconds.
constexpr int idle_tick_limit = 10;

// The hash entry of the settings' default hash: "sha512", "JH", "skein",
// "Zozud_b", "Zozud_c", "Zozud_d"; "skein" for any other value.
int choice_of_default_hash(std::int32_t def_hash) {
    // The position is the settings value and the content is the index in stamp_hash_choices:
    // def_hash 3 gives entry 8, while 6 or -1 falls back to entry 3. A change in the order of
    // stamp_hash_choices needs a matching change here.
    static const int entries[] = {1, 2, 3, 8, 6, 7};
    return def_hash >= 0 && def_hash < 6 ? entries[def_hash] : 3;
}

// BeforeFirst gives the whole text when there is no line feed, so a single-line field comes
// through unchanged.
wxString first_line(const wxTextCtrl* field) { return field->GetValue().BeforeFirst('\n'); }

}  // namespace

// The base takes the session from context_, the parameter, because the member `context` is not yet
// constructed at that point. Position and size are accepted but not used; fit_dialog settles the
// layout.
timstamp::timstamp(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                   const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), ended), context(context_) {
    // A refusal leaves before Create: there is no window, the control pointers stay null and
    // timefile_path stays empty. Code that can run after a refused construction, such as the
    // destructor, must allow for that.
    if (!guard_action()) return;
    idle_ticks = 0;
    stampee_path = "empty";
    // Held until the constructor's last steps, because build_controls already starts the timer and
    // a tick must not end a dialog that is still being set up.
    busy = true;
    keep_key(qv::kept_stored_key(context.session, context.keys.privkey));
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    build_controls();

    // Connected after build_controls, so the starting texts given to the fields there do not set
    // off OnRefresh.
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(timstamp::OnExit));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(timstamp::OnSelectFile));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(timstamp::OnRefreshButton));
    Connect(ID_CLI_NAM, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(timstamp::OnRefresh));
    Connect(ID_COMM_CTRL, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(timstamp::OnRefresh));
    Connect(ID_TEXTCTRL3, wxEVT_COMMAND_TEXT_UPDATED, wxCommandEventHandler(timstamp::OnRefresh));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(timstamp::OnSelectPrivateKey));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(timstamp::OnDoStamping));
    Connect(ID_IDLE_TIMER, wxEVT_TIMER, wxTimerEventHandler(timstamp::OnIdleTimer));
    // Drop events reach the control itself and do not travel up to the dialog as button clicks do.
    // The handler is therefore connected on the field, with the dialog passed as the object it
    // runs on.
    StampeeCtrl->DragAcceptFiles(true);
    StampeeCtrl->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(timstamp::OnDropFile), nullptr, this);

    TextCtrl2->ChangeValue(context.keys.domain.name);
    show_key();
    // Only the members are set here; the timing field keeps its dash until the first refresh
    // composes a full text.
    stamp_time = wxDateTime::Now();
    timing_text = stamp_time.Format("%Y-%m-%d") + " " + stamp_time.Format("%H:%M:%S");
    client_name = "anonymous";
    // Replaces the entry 3 that build_controls preselected with the one from the settings.
    Choice1->SetSelection(choice_of_default_hash(context.settings.def_hash));
    // Chosen once and used again for each stamping of this dialog. From here on the destructor has
    // a file name to clean up.
    timefile_path = qv::path_text(qv::private_temp_path("timing"));
    idle_ticks = 0;
    busy = false;
    key_chosen = false;
}

// The sizer has three columns and fills them row by row, so the order of the add_cell calls is the
// layout. Each row must get exactly three cells; the empty cells keep the later controls from
// sliding into the wrong column.
void timstamp::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centre = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const wxString dash = qv::tr("-");

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Cancel/Exit", wxSize(125, -1), 11);
    Button1->SetBackgroundColour(wxColour(244, 176, 176));
    qv::add_cell(*grid, Button1, centre);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Make Timestamp for File", wxSize(305, 26),
                                 14, wxALIGN_CENTRE);
    StaticText1->SetForegroundColour(wxColour(170, 10, 10));
    qv::add_cell(*grid, StaticText1, centre);
    qv::add_empty_cell(*grid, centre, wxSize(20, 14));

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to stamp:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText2, right);
    StampeeCtrl = qv::make_field(this, ID_STAMPEE_CTRL, "ID_STAMPEE_CTRL", dash, wxSize(661, 23), 7);
    qv::add_cell(*grid, StampeeCtrl, centre);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Select File to Stamp", wxSize(160, 28), 8);
    qv::add_cell(*grid, Button3, centre);

    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Time Stamp File:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText5, right);
    TimSigFilCtrl = qv::make_field(this, ID_TIM_SIG_FIL_CTRL, "ID_TIM_SIG_FIL_CTRL", dash, wxSize(661, 23), 7);
    qv::add_cell(*grid, TimSigFilCtrl, centre);
    qv::add_empty_cell(*grid, centre);

    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Timing_info\nand comment:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText3, wxALIGN_RIGHT | wxALIGN_TOP);
    TimInfCtrl = qv::make_field(this, ID_TIM_INF_CTRL, "ID_TIM_INF_CTRL", dash, wxSize(661, 74), 8,
                                wxTE_MULTILINE | wxTE_READONLY);
    TimInfCtrl->SetForegroundColour(wxColour(17, 16, 119));
    TimInfCtrl->SetBackgroundColour(wxColour(225, 240, 249));
    qv::add_cell(*grid, TimInfCtrl, left);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Refresh", wxSize(160, -1), 8);
    qv::add_cell(*grid, Button4, centre);

    StaticText10 = qv::make_label(this, ID_STATICTEXT10, "ID_STATICTEXT10", "Client Name:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText10, right);
    CliNam = qv::make_field(this, ID_CLI_NAM, "ID_CLI_NAM", qv::tr("anonymous"), wxSize(661, 23), 8);
    qv::add_cell(*grid, CliNam, centre);
    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Time Zone", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText4, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    StaticText11 = qv::make_label(this, ID_STATICTEXT11, "ID_STATICTEXT11", "comment:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText11, right);
    CommCtrl = qv::make_field(this, ID_COMM_CTRL, "ID_COMM_CTRL", dash, wxSize(661, 23), 8);
    qv::add_cell(*grid, CommCtrl, centre);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", qv::tr("MEZ"), wxDefaultSize, 8);
    qv::add_cell(*grid, TextCtrl3, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    StaticText6 = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "use this (private) \nstamper key:",
                                 wxSize(125, 60), 11);
    StaticText6->SetForegroundColour(wxColour(185, 17, 17));
    qv::add_cell(*grid, StaticText6, centre);
    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Select Private Key", wxDefaultSize, 8);
    Button5->SetBackgroundColour(wxColour(254, 190, 190));
    qv::add_cell(*grid, Button5, left);
    StaticText9 = qv::make_label(this, ID_STATICTEXT9, "ID_STATICTEXT9", "Select Hash Algorithm", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText9, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    KyIdCtrl = qv::make_field(this, ID_KYID_CTRL, "ID_KYID_CTRL", dash, wxSize(125, 23), 8);
    KyIdCtrl->SetBackgroundColour(wxColour(249, 192, 192));
    qv::add_cell(*grid, KyIdCtrl, right);
    KyFullNamCtrl = qv::make_field(this, ID_KYFULLNAM_CTRL, "ID_KYFULLNAM_CTRL", dash, wxSize(367, 23), 8);
    KyFullNamCtrl->SetBackgroundColour(wxColour(247, 190, 190));
    qv::add_cell(*grid, KyFullNamCtrl, left);
    Choice1 = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(160, 29), 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE1");
    // Entries are appended in table order, so the selected index can be passed straight to
    // stamp_hash_name in OnDoStamping. Sorting or filtering the list would break that link.
    for (int i = 0; i < stamp_hash_choice_count; ++i) {
        Choice1->Append(qv::tr(stamp_hash_choices[i].label));
        if (i == 3) Choice1->SetSelection(3);
    }
    Choice1->SetFont(qv::sans_font(7));
    qv::add_cell(*grid, Choice1, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    StaticText7 = qv::make_label(this, ID_STATICTEXT7, "ID_STATICTEXT7", "Key Domain", wxDefaultSize, 7);
    qv::add_cell(*grid, StaticText7, wxALIGN_RIGHT | wxALIGN_BOTTOM);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Do Stamping", wxSize(160, 33), 11);
    Button2->SetBackgroundColour(wxColour(167, 208, 247));
    qv::add_cell(*grid, Button2, centre);
    StaticText8 = qv::make_label(this, ID_STATICTEXT8, "ID_STATICTEXT8", "Current Domain", wxDefaultSize, 7);
    qv::add_cell(*grid, StaticText8, wxALIGN_LEFT | wxALIGN_BOTTOM);

    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", dash, wxSize(102, 23), 6, wxTE_READONLY);
    qv::add_cell(*grid, TextCtrl1, wxALIGN_RIGHT | wxALIGN_TOP);
    qv::add_empty_cell(*grid, centre, wxSize(20, 11));
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", dash, wxSize(102, 23), 6, wxTE_READONLY);
    qv::add_cell(*grid, TextCtrl2, wxALIGN_LEFT | wxALIGN_TOP);

    // The owner and id make the ticks arrive at the OnIdleTimer connection. The timer is
    // continuous because one tick does not end the dialog: the handler counts them.
    idle_timer.SetOwner(this, ID_IDLE_TIMER);
    idle_timer.Start(context.stamp_tick_milliseconds, wxTIMER_CONTINUOUS);
    qv::fit_dialog(*this, grid);
}

timstamp::~timstamp() {
    // Stopped first so that no tick is sent to a dialog being destroyed.
    idle_timer.Stop();
    // The path is empty when the guard refused at construction. The result is ignored because a
    // missing file is the usual case: OnDoStamping removes it after each attempt.
    if (!timefile_path.empty()) (void)std::remove(qv::path_bytes(timefile_path).c_str());
}

// The close box ends the modal loop without passing through end(), and the object lives on until
// its owner destroys it. Stopping the timer here covers that way out, so no later tick disarms the
// session.
int timstamp::ShowModal() {
    const int result = qv::guarded_dialog::ShowModal();
    idle_timer.Stop();
    return result;
}

void timstamp::end(int result) {
    // EndModal may only be called while the modal loop runs. Otherwise just the return code is
    // stored for whoever asks for it.
    if (IsModal())
        EndModal(result);
    else
        SetReturnCode(result);
}

void timstamp::end_refused() {
    idle_timer.Stop();
    qv::guarded_dialog::end_refused();
}

// Shows the same key object that OnDoStamping signs with. It must run before refresh_timing_text
// after a key change, since the timing text takes holder and key id from these fields, not from
// the key.
void timstamp::show_key() {
    const ell_privkey& key = context.keys.privkey;
    KyIdCtrl->ChangeValue(key.key_id);
    KyFullNamCtrl->ChangeValue(key.holder_name);
    TextCtrl1->ChangeValue(key.domain_name);
}

void timstamp::refresh_timing_text() {
    qv::busy_while working(busy);
    // The time is taken anew on each call, so typing one character in the client, zone or comment
    // field also moves the time in the text.
    stamp_time = wxDateTime::Now();
    stampee_path = first_line(StampeeCtrl);
    client_name = first_line(CliNam);
    // The member gets underscores, "north desk" becoming "north_desk", while the composed text
    // below takes the client line with its spaces.
    client_name.Replace(" ", "_");
    timing_fields fields;
    fields.stamped_path = stampee_path;
    fields.client = first_line(CliNam);
    fields.zone = first_line(TextCtrl3);
    fields.holder = first_line(KyFullNamCtrl);
    fields.key_id = first_line(KyIdCtrl);
    fields.comment = CommCtrl->GetValue();
    timing_text = compose_timing_text(fields, stamp_time);
    TimInfCtrl->ChangeValue(timing_text);
}

bool timstamp::write_timing_file() {
    // Read back from the field and not composed again, so what is signed is the text the user saw,
    // with its time.
    timing_text = TimInfCtrl->GetValue();
    // Carriage returns go so that lines end in a bare line feed: "a\r\nb" is written as "a\nb".
    // The written bytes are what gets hashed, so they must not depend on how the control ends its
    // lines.
    timing_text.Replace("\r", "");
    // The leading :: is needed: without it the name would find this member function, which takes
    // no arguments.
    return ::write_timing_file(timefile_path, timing_text);
}

void timstamp::OnRefreshButton(wxCommandEvent&) { refresh_timing_text(); }
void timstamp::OnRefresh(wxCommandEvent&) { refresh_timing_text(); }

void timstamp::OnExit(wxCommandEvent&) { end(ended); }

void timstamp::OnIdleTimer(wxTimerEvent&) {
    // Nothing but the constructor resets the count, so it measures time since opening, not since
    // the last input. Ticks during work are counted too; once `busy` is cleared, the next tick
    // past the limit may end the dialog.
    ++idle_ticks;
    if (idle_ticks <= idle_tick_limit || busy) return;
    // When this says no, the timer keeps running and the next tick asks again.
    if (!timer_may_end(idle_timer)) return;
    idle_timer.Stop();
    context.session.disarm();
    end(ended);
}

void timstamp::take_file(const wxString& path) {
    // `path` may be stampee_path itself, as in the call from OnSelectFile; the assignment then
    // changes nothing.
    stampee_path = path;
    context.settings.last_sign_dir = qv::folder_of(path);
    StampeeCtrl->ChangeValue(path);
    // The suffix is added to the full name and the extension stays: "report.pdf" gives
    // "report.pdf.ects".
    TimSigFilCtrl->ChangeValue(path + ".ects");
}

void timstamp::OnSelectFile(wxCommandEvent&) {
    qv::busy_while working(busy);
    stampee_path = qv::choose_stamp_file(context.settings, qv::tr("Open a file for time stamping"));
    // An empty path means nothing was chosen. The fields keep their earlier file, and the next
    // refresh reads stampee_path back from the field.
    if (stampee_path.empty()) return;
    take_file(stampee_path);
    refresh_timing_text();
}

void timstamp::OnDropFile(wxDropFilesEvent& event) {
    qv::take_stamp_drop(event, [this](const wxString& path) {
        StampeeCtrl->Clear();
        // The timing text keeps the previous file until the next refresh.
        take_file(path);
    });
}

void timstamp::OnSelectPrivateKey(wxCommandEvent&) {
    {
        qv::busy_while working(busy);
        // Asked before the picker opens and again after it closes, because the session may have
        // changed while the picker was up. After a refusal the dialog has been ended, so the
        // handler must leave at once.
        if (!guard_action()) return;
        {
            ellky_load1 picker(this, context, -1);
            // Set on a successful load and not cleared by a later cancelled picker: it tells
            // whether a key was loaded at least once in this dialog.
            if (picker.ShowModal() == ellky_load1::loaded) key_chosen = true;
        }
        if (!guard_action()) return;
        show_key();
        // An unknown domain is told; the stamping will refuse the key.
        (void)refresh_stamper_key(context.keys.privkey);
    }
    // Outside the block, so the handler's own busy mark is gone before the refresh sets one for
    // itself.
    refresh_timing_text();
}

void timstamp::OnDoStamping(wxCommandEvent&) {
    // Refused, not even the timing file is written.
    qv::busy_while working(busy);
    if (!guard_action()) return;
    // The timing text as the field holds it: the date and time of the last
    // refresh, every line. A timing file that could not be written is told
    // by the stamping as missing.
    (void)write_timing_file();
    hash_name = stamp_hash_name(Choice1->GetSelection());
    stamp_request request;
    // Both paths come from the fields, not from stampee_path, so a path typed by hand counts as
    // well.
    request.stamped_path = first_line(StampeeCtrl);
    request.target_path = first_line(TimSigFilCtrl);
    request.timing_file = timefile_path;
    request.hash_name = hash_name;
    // The guard goes along as a callback so that the stamping can ask it again partway; a refusal
    // comes back as session_refused. The timing file is removed after the call whatever the
    // outcome.
    const stamp_outcome outcome = make_time_stamp(request, context.keys.privkey, [this] { return guard_action(); });
    (void)std::remove(qv::path_bytes(timefile_path).c_str());
    // The outcomes are listed without a default, so a compiler can warn when a new one is added
    // and not handled here.
    switch (outcome) {
    case stamp_outcome::session_refused:   // the refusal has ended the dialog
        break;
    case stamp_outcome::unknown_hash:
        show_timed_message(qv::tr("error in hash selection!"), 3);
        break;
    case stamp_outcome::stamped:           // each outcome was told by the stamping
    case stamp_outcome::placeholder_key:
    case stamp_outcome::unknown_domain:
    case stamp_outcome::stamped_missing:
    case stamp_outcome::target_is_stamped:
    case stamp_outcome::no_target:
    case stamp_outcome::hash_failed:
    case stamp_outcome::develop_failed:
    case stamp_outcome::signing_failed:
    case stamp_outcome::write_failed:
    case stamp_outcome::timing_missing:
        break;
    }
}
