#include "sign_ellip.h"

#include <wx/bitmap.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app_settings.h"
#include "dialog_style.h"
#include "file_drop.h"
#include "ecc_state.h"
#include "messages.h"
#include "session_link.h"
#include "sign_files.h"
#include "stored_keys.h"

namespace signing_session {
std::function<bool()> guard = [] { return shell::guard_session(); };
std::function<void()> disarm = [] { shell::end_session(); };
std::function<bool(const wxString&)> load_privkey = [](const wxString& id) {
    return read_stored_privkey(nullptr, id);
};
std::function<std::vector<wxString>(wxWindow*, const wxString&)> choose_many = [](wxWindow* parent,
                                                                                  const wxString& folder) {
    wxFileDialog chooser(parent, qv::tr("Select files for signing"), folder, wxEmptyString, "*",
                         wxFD_OPEN | wxFD_FILE_MUST_EXIST | wxFD_MULTIPLE);
    (void)chooser.ShowModal();
    wxArrayString paths;
    chooser.GetPaths(paths);
    return std::vector<wxString>(paths.begin(), paths.end());
};
}  // namespace signing_session

const long sign_ellip::ID_BUTTON4 = wxNewId();
const long sign_ellip::ID_STATICTEXT1 = wxNewId();
const long sign_ellip::ID_CHECKBOX1 = wxNewId();
const long sign_ellip::ID_STATICTEXT2 = wxNewId();
const long sign_ellip::ID_TEXTCTRL1 = wxNewId();
const long sign_ellip::ID_BUTTON1 = wxNewId();
const long sign_ellip::ID_STATICTEXT3 = wxNewId();
const long sign_ellip::ID_TEXTCTRL2 = wxNewId();
const long sign_ellip::ID_BUTTON2 = wxNewId();
const long sign_ellip::ID_STATICTEXT5 = wxNewId();
const long sign_ellip::ID_TEXTCTRL5 = wxNewId();
const long sign_ellip::ID_STATICTEXT6 = wxNewId();
const long sign_ellip::ID_STATICTEXT4 = wxNewId();
const long sign_ellip::ID_STATICBITMAP1 = wxNewId();
const long sign_ellip::ID_CHOICE1 = wxNewId();
const long sign_ellip::ID_TEXTCTRL3 = wxNewId();
const long sign_ellip::ID_BUTTON3 = wxNewId();
const long sign_ellip::ID_BUTTON5 = wxNewId();
const long sign_ellip::ID_TEXTCTRL4 = wxNewId();
const long sign_ellip::ID_TIMER1 = wxNewId();

namespace {

int tick_period_ms = 6000;
constexpr int idle_tick_limit = 30;
constexpr int ticks_after_signing = 10;

const char* const hash_entries[8] = {"sha256 (256bit)",
                                     "sha512 (512bit)",
                                     "JH (512 bit)",
                                     "skein(1024 bit)",
                                     "Zozud_lx3(4096 bit)",
                                     "Zozud_c(4096 bit,3 paths)",
                                     "Zozud_d(4096 bit,4 paths)",
                                     "Zozud_b(4096 bit,2 paths)"};
// The names the signature file records, by position of the entry; protocol
// literals, not translated.
const char* const hash_names[8] = {"sha2", "sha4", "JH", "skein", "Zozud_lx3", "Zozud_c", "Zozud_d", "Zozud_b"};

// The settings' default hash (0..5) as a position of the choice.
constexpr int preset_position[6] = {1, 2, 3, 7, 5, 6};

const char* const domain_refusal =
    "key_domain doesn't match current domain\n nor does it match any in the ellipse portfolio\nwill not "
    "sign!\nPlease import domain matching key-domain!\n\n  SIGNING REFUSED!";
const char* const no_key_refusal = "No private key is loaded!\nPlease select a key first.\nnothing signed.";

wxString folder_of(const wxString& path) {
    return wxFileName(path).GetPath(wxPATH_GET_VOLUME | wxPATH_NO_SEPARATOR);
}

wxString start_folder() { return last_sign_dir.empty() ? docpath : last_sign_dir; }

// Sets a flag for the life of a handler, whatever way it leaves.
class busy_while {
public:
    explicit busy_while(bool& flag) : flag_(flag) { flag_ = true; }
    ~busy_while() { flag_ = false; }
    busy_while(const busy_while&) = delete;
    busy_while& operator=(const busy_while&) = delete;

private:
    bool& flag_;
};

wxTextCtrl* text_field(wxWindow* parent, long id, const wxSize& size, int points, long style = 0) {
    auto* field = new wxTextCtrl(parent, id, wxEmptyString, wxDefaultPosition, size, style, wxDefaultValidator,
                                 "ID_TEXTCTRL");
    field->SetFont(qv::sans_font(points));
    return field;
}

wxStaticText* label(wxWindow* parent, long id, const char* text, const wxSize& size, int points, long style) {
    auto* l = new wxStaticText(parent, id, qv::tr(text), wxDefaultPosition, size, style, "ID_STATICTEXT");
    if (points > 0) l->SetFont(qv::sans_font(points));
    return l;
}

wxButton* button(wxWindow* parent, long id, const char* text, const wxSize& size, int points) {
    auto* b = new wxButton(parent, id, qv::tr(text), wxDefaultPosition, size, 0, wxDefaultValidator, "ID_BUTTON");
    b->SetFont(qv::sans_font(points));
    return b;
}

}  // namespace

wxString sign_ellip::hash_name_at(int position) {
    if (position < 0 || position >= 8) return wxString();
    return hash_names[position];
}

void sign_ellip::set_tick_period_for_tests(int milliseconds) { tick_period_ms = milliseconds; }

sign_ellip::sign_ellip(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size)
    : idle_timer(), signing_domain() {
    if (!signing_session::guard()) {
        refused_at_start = true;
        action_busy = false;
        return;
    }
    idle_ticks_ = 0;
    action_busy = true;
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(248, 226, 226));
    build_controls();

    idle_timer.SetOwner(this, ID_TIMER1);
    idle_timer.Start(tick_period_ms, wxTIMER_CONTINUOUS);

    Bind(wxEVT_BUTTON, &sign_ellip::cancel_exit, this, ID_BUTTON4);
    Bind(wxEVT_BUTTON, &sign_ellip::select_file_to_sign, this, ID_BUTTON1);
    Bind(wxEVT_BUTTON, &sign_ellip::select_other_key, this, ID_BUTTON2);
    Bind(wxEVT_BUTTON, &sign_ellip::create_signature, this, ID_BUTTON3);
    Bind(wxEVT_BUTTON, &sign_ellip::create_multiple_signatures, this, ID_BUTTON5);
    Bind(wxEVT_TIMER, &sign_ellip::idle_tick, this, ID_TIMER1);
    file_field->DragAcceptFiles(true);
    file_field->Bind(wxEVT_DROP_FILES, &sign_ellip::OnDropFile, this);

    load_default_key();
    show_key();
    if (def_hash >= 0 && def_hash <= 5) hash_choice->SetSelection(preset_position[def_hash]);

    if (find_known_domain(current_privkey.domain_name, signing_domain))
        start_precalculation();
    else
        show_timed_message(qv::tr("Warning, could not find default keys domain"), 3);
    action_busy = false;
}

void sign_ellip::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;

    exit_button = button(this, ID_BUTTON4, "Cancel/Exit", wxDefaultSize, 11);
    exit_button->SetBackgroundColour(wxColour(249, 175, 175));
    qv::add_cell(*grid, exit_button, left);
    title_label = label(this, ID_STATICTEXT1, "ECCS Sign File", wxSize(280, 27), 15, wxALIGN_CENTRE);
    title_label->SetForegroundColour(wxColour(171, 23, 23));
    qv::add_cell(*grid, title_label, wxALIGN_CENTER);
    deterministic_box = new wxCheckBox(this, ID_CHECKBOX1, qv::tr("Deterministic Signature"), wxDefaultPosition,
                                       wxSize(180, 23), 0, wxDefaultValidator, "ID_CHECKBOX1");
    deterministic_box->SetValue(false);
    qv::add_cell(*grid, deterministic_box, left);

    file_label = label(this, ID_STATICTEXT2, "File to Sign:", wxSize(134, 17), 11, wxALIGN_RIGHT);
    qv::add_cell(*grid, file_label, right);
    file_field = text_field(this, ID_TEXTCTRL1, wxSize(452, 25), 9, wxTE_PROCESS_ENTER);
    file_field->SetName("ID_TEXTCTRL1");
    qv::add_cell(*grid, file_field, wxALIGN_CENTER);
    select_file_button = button(this, ID_BUTTON1, "Select File", wxSize(180, 25), 11);
    qv::add_cell(*grid, select_file_button, left);

    key_id_label = label(this, ID_STATICTEXT3, "ECCS-Key ID:", wxSize(122, 17), 11, wxALIGN_RIGHT);
    qv::add_cell(*grid, key_id_label, right);
    key_id_field = text_field(this, ID_TEXTCTRL2, wxSize(265, 27), 11);
    key_id_field->SetForegroundColour(wxColour(215, 11, 11));
    qv::add_cell(*grid, key_id_field, left);
    other_key_button = button(this, ID_BUTTON2, "Select other Key", wxSize(180, 25), 11);
    qv::add_cell(*grid, other_key_button, left);

    name_label = label(this, ID_STATICTEXT5, "Full Name:", wxSize(130, 17), 11, wxALIGN_RIGHT);
    qv::add_cell(*grid, name_label, right);
    name_field = text_field(this, ID_TEXTCTRL5, wxSize(448, 27), 10);
    qv::add_cell(*grid, name_field, left);
    hash_label = label(this, ID_STATICTEXT6, "Select Hash", wxSize(180, 19), 11, wxALIGN_CENTRE);
    qv::add_cell(*grid, hash_label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    domain_label = label(this, ID_STATICTEXT4, "Current System Domain \nKey Domain", wxDefaultSize, 8, 0);
    qv::add_cell(*grid, domain_label, wxALIGN_LEFT | wxALIGN_BOTTOM);
    // The picture is optional: without the file the cell stays empty.
    wxBitmap signature_picture;
    if (wxFileName::FileExists("unterschrift.png")) signature_picture.LoadFile("unterschrift.png", wxBITMAP_TYPE_ANY);
    picture = new wxStaticBitmap(this, ID_STATICBITMAP1, signature_picture, wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICBITMAP1");
    qv::add_cell(*grid, picture, wxALIGN_CENTER);
    hash_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(180, 30), 0, nullptr, 0,
                               wxDefaultValidator, "ID_CHOICE1");
    for (const char* entry : hash_entries) hash_choice->Append(qv::tr(entry));
    hash_choice->SetSelection(1);
    hash_choice->SetFont(qv::sans_font(9));
    qv::add_cell(*grid, hash_choice, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    system_domain_field = text_field(this, ID_TEXTCTRL3, wxSize(149, 23), 7);
    qv::add_cell(*grid, system_domain_field, left);
    sign_button = button(this, ID_BUTTON3, "Create Signature", wxSize(195, 28), 11);
    sign_button->SetBackgroundColour(wxColour(206, 247, 223));
    qv::add_cell(*grid, sign_button, wxALIGN_CENTER);
    multiple_button = button(this, ID_BUTTON5, "Multiple Signatures", wxSize(180, 27), 11);
    multiple_button->SetBackgroundColour(wxColour(154, 215, 247));
    qv::add_cell(*grid, multiple_button, wxALIGN_CENTER);

    key_domain_field = text_field(this, ID_TEXTCTRL4, wxSize(149, 23), 7);
    qv::add_cell(*grid, key_domain_field, wxALIGN_LEFT | wxALIGN_TOP);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);

    // Each control carries its identifier's name as its window name.
    const std::pair<wxWindow*, const char*> names[] = {
        {exit_button, "ID_BUTTON4"},      {title_label, "ID_STATICTEXT1"},  {file_label, "ID_STATICTEXT2"},
        {select_file_button, "ID_BUTTON1"}, {key_id_label, "ID_STATICTEXT3"}, {key_id_field, "ID_TEXTCTRL2"},
        {other_key_button, "ID_BUTTON2"}, {name_label, "ID_STATICTEXT5"},   {name_field, "ID_TEXTCTRL5"},
        {hash_label, "ID_STATICTEXT6"},   {domain_label, "ID_STATICTEXT4"}, {system_domain_field, "ID_TEXTCTRL3"},
        {sign_button, "ID_BUTTON3"},      {multiple_button, "ID_BUTTON5"},  {key_domain_field, "ID_TEXTCTRL4"}};
    for (const auto& [window, name] : names) window->SetName(name);
    qv::fit_dialog(*this, grid);
}

sign_ellip::~sign_ellip() {
    idle_timer.Stop();
    if (precalc.registered()) {
        show_timed_message(qv::tr("Obsolete Precalculation thread still running\nMust clean up!\n\nPlease wait!"), 1);
        stop_precalculation();
    }
}

int sign_ellip::ShowModal() {
    if (refused_at_start) return 0;
    const int result = wxDialog::ShowModal();
    // No tick may act on a dialog that is being taken down.
    idle_timer.Stop();
    return result;
}

void sign_ellip::load_default_key() {
    if (current_privkey.key_id != ell_privkey().key_id) return;
    if (!signing_session::load_privkey(privkey)) {
        show_timed_message(qv::tr("Could not load default private key!"), 5);
        privkey = qv::tr("empty");
    }
}

void sign_ellip::show_key() {
    system_domain_field->ChangeValue(current_domain.name);
    key_id_field->ChangeValue(current_privkey.key_id);
    name_field->ChangeValue(current_privkey.holder_name);
    key_domain_field->ChangeValue(current_privkey.domain_name);
}

void sign_ellip::start_precalculation() {
    if (!precalc.start(signing_domain)) show_timed_message(qv::tr("Can't create the precalc thread!"), 3);
}

void sign_ellip::stop_precalculation() { precalc.stop(); }

void sign_ellip::idle_tick(wxTimerEvent&) {
    ++idle_ticks_;
    if (idle_ticks_ <= idle_tick_limit || action_busy) return;
    idle_timer.Stop();
    if (precalc.registered()) {
        show_timed_message(qv::tr("Timeout"), 2);
        stop_precalculation();
    }
    signing_session::disarm();
    EndModal(0);
}

void sign_ellip::cancel_exit(wxCommandEvent&) {
    stop_precalculation();
    EndModal(1);
}

void sign_ellip::select_file_to_sign(wxCommandEvent&) {
    busy_while busy(action_busy);
    const wxString chosen = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file for signing"), start_folder(),
                                            wxEmptyString, "*");
    if (chosen.empty()) return;
    file_field->ChangeValue(chosen);
    last_sign_dir = folder_of(chosen);
}

bool sign_ellip::take_dropped_file(const wxArrayString& files) {
    const wxString name = qv::single_dropped_file(files, true);
    if (name.empty()) return false;
    file_field->Clear();
    file_field->ChangeValue(name);
    last_sign_dir = folder_of(name);
    return true;
}

void sign_ellip::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    wxBusyCursor busy_cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info(qv::tr("Adding file, wait please..."));
    (void)take_dropped_file(files);
}

void sign_ellip::select_other_key(wxCommandEvent&) {
    if (!signing_session::guard()) {
        EndModal(0);
        return;
    }
    busy_while busy(action_busy);
    // The private-key picker comes with the key-management dialogs; until
    // then the current key stays and the fields are refreshed from it.
    show_timed_message(qv::tr("Choosing another private key is not available in this build yet."), 3);
    show_key();
    privkey = current_privkey.key_id;
    if (current_privkey.domain_name == current_domain.name) {
        signing_domain = current_domain;
    } else if (!find_known_domain(current_privkey.domain_name, signing_domain)) {
        show_timed_message(qv::tr("Domain of Key unknown!\nMust import key-domain first\ncannot sign."), 8);
    }
    if (current_privkey.domain_name != precalc.domain_name()) {
        stop_precalculation();
        start_precalculation();
    }
}

void sign_ellip::create_signature(wxCommandEvent&) {
    if (!signing_session::guard()) {
        EndModal(0);
        return;
    }
    busy_while busy(action_busy);
    use_deterministic = deterministic_box->GetValue();
    const wxString document = file_field->GetValue();

    sign_choice choice;
    choice.deterministic = use_deterministic;
    choice.hash_name = hash_name_at(hash_choice->GetSelection());
    if (choice.hash_name.empty()) {
        show_timed_message(qv::tr("error in hash selection!\n defaulting to \"JH\"."), 3);
        choice.hash_name = "JH";
    }
    // The word is asked only for a signature that can be made.
    if (use_deterministic && !is_placeholder_key(current_privkey) && wxFileName::FileExists(document)) {
        wxString word;
        choice.with_word = qv::ask_input(qv::tr("Give short determinate word"), word) == 1;
        choice.determinate = word;
    }

    auto notice = [](sign_notice n) {
        switch (n) {
        case sign_notice::worker_start_failed:
            show_timed_message(qv::tr("Can't create the precalc thread!"), 3);
            break;
        case sign_notice::no_worker_running:
            show_timed_message(qv::tr("No precalculation thread running yet!?!\nStarting immediately!!!"), 3);
            break;
        case sign_notice::values_already_used:
            show_timed_message(qv::tr("Warning\nusing ke a second time!!!?!"), 3);
            break;
        }
    };
    auto overwrite = [] {
        return qv::ask_yes_no(qv::tr("Elliptic Signature is already present\n overwrite(OK) or Cancel?")) == 1;
    };
    const sign_outcome outcome = sign_document(current_privkey, signing_domain, document, choice,
                                               use_deterministic ? nullptr : &precalc, overwrite, notice);
    switch (outcome) {
    case sign_outcome::signed_file:
        privkey = current_privkey.key_id;
        show_timed_message(qv::tr("Signature was created (*.ecsg) \n in directory of signed document."), 5);
        idle_ticks_ = ticks_after_signing;
        break;
    case sign_outcome::no_key:
        show_timed_message(qv::tr(no_key_refusal), 5);
        break;
    case sign_outcome::unknown_domain:
        show_timed_message(qv::tr(domain_refusal), 10);
        break;
    case sign_outcome::document_missing:
        show_timed_message(qv::tr("File to sign does not exist\naborting"), 4);
        break;
    case sign_outcome::unreadable_fields:
        show_timed_message(qv::tr("The key's domain name or the signature values are too long for a "
                                  "signature file.\nSIGNING REFUSED!"),
                           10);
        break;
    case sign_outcome::write_failed:
        show_timed_message(qv::tr("The signature file could not be written!\nNo signature was made."), 10);
        break;
    case sign_outcome::signing_failed:   // the signing routine said why
    case sign_outcome::kept_existing:
        break;
    }
}

void sign_ellip::create_multiple_signatures(wxCommandEvent&) {
    if (!signing_session::guard()) {
        EndModal(0);
        return;
    }
    busy_while busy(action_busy);
    use_deterministic = deterministic_box->GetValue();
    const std::vector<wxString> paths = signing_session::choose_many(this, start_folder());
    if (paths.empty()) {
        show_timed_message(qv::tr("No file selected, do nothing!"), 2);
        return;
    }
    last_sign_dir = folder_of(paths.back());

    sign_choice choice;
    choice.deterministic = use_deterministic;
    choice.hash_name = hash_name_at(hash_choice->GetSelection());
    if (choice.hash_name.empty()) choice.hash_name = "Mjifs_0_5";
    if (is_placeholder_key(current_privkey)) {
        show_timed_message(qv::tr(no_key_refusal), 5);
        return;
    }
    // The worker draws from the same pool: let it finish before the
    // signatures here draw theirs.
    const bool had_worker = precalc.registered();
    if (had_worker) stop_precalculation();

    const auto count = static_cast<int>(paths.size());
    std::unique_ptr<qv::Progress> progress;
    if (use_deterministic) {
        wxString word;
        choice.with_word = qv::ask_input(qv::tr("Give short determinate word"), word) == 1;
        if (word.length() > 100) {
            show_news(qv::tr("Alert! suggested determinate excessively long\n truncating!"));
            word.Truncate(100);
        }
        choice.determinate = word;
    }
    const sign_many_report report = sign_documents(
        current_privkey, signing_domain, paths, choice, qv::ExistingFile::keep_as_old,
        [&](std::size_t i) {
            if (!progress)
                progress = qv::begin_progress(qv::tr("Signing Progress"), qv::tr("Working hard :-)"), count + 1,
                                              false);
            if (progress) progress->update(static_cast<int>(i));
        },
        [&](std::size_t i, sign_outcome outcome) {
            if (outcome == sign_outcome::document_missing)
                show_timed_message(qv::tr("File to sign does not exist\nskipping."), 1);
            else if (outcome != sign_outcome::signed_file)
                show_timed_message(wxString::Format(qv::tr("signing failed at signature number %i"),
                                                    static_cast<int>(i)),
                                   1);
        });
    progress.reset();
    if (had_worker) start_precalculation();
    if (report.refused == sign_outcome::unknown_domain) {
        show_timed_message(qv::tr(domain_refusal), 10);
        return;
    }
    if (report.refused != sign_outcome::signed_file) {
        show_timed_message(qv::tr(no_key_refusal), 5);
        return;
    }
    privkey = current_privkey.key_id;
    show_news(wxString::Format(qv::tr("signed %i files out of %i requests\n %i signjobs failed."),
                               static_cast<int>(report.signed_count), count, static_cast<int>(report.failed_count)));
    idle_ticks_ = ticks_after_signing;
}
