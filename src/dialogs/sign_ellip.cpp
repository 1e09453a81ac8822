/*
 * Runs a modal dialog that signs one file or a batch; a worker computes values ahead for
 * randomised single signatures. The constructor loads and shows the key, finds its domain into
 * signing_domain and starts the worker; select_other_key does the same for another key. The two
 * signing handlers gather the choices from the controls, pass them to the signing routines and
 * turn outcomes into messages. While action_busy is set the idle timer cannot end the dialog, and
 * guard_action has to pass before a key is used. The worker must be stopped before the dialog is
 * destroyed.
 */
#include "sign_ellip.h"

#include <wx/bitmap.h>
#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "busy_flag.h"
#include "dialog_style.h"
#include "dropped_files.h"
#include "ellky_load1.h"
#include "file_drop.h"
#include "ecc_state.h"
#include "messages.h"
#include "hash_names.h"
#include "secret_text.h"
#include "sign_files.h"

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

// The tick counter has to pass this value, so counting from 0 the 31st tick is the first that can
// end the dialog. With ticks of 1000 ms that would be after 31 seconds. Selecting files or keys
// does not set the counter back.
constexpr int idle_tick_limit = 30;
// A successful signing sets the counter to this value instead of 0. From 10 it takes 21 further
// ticks to reach 31, so less time is left after signing than after opening.
constexpr int ticks_after_signing = 10;

const char* const domain_refusal =
    "key_domain doesn't match current domain\n nor does it match any in the ellipse portfolio\nwill not "
    "sign!\nPlease import domain matching key-domain!\n\n  SIGNING REFUSED!";
const char* const no_key_refusal = "No private key is loaded!\nPlease select a key first.\nnothing signed.";

wxString start_folder(const qv::dialog_settings& settings) {
    return settings.last_sign_dir.empty() ? settings.docpath : settings.last_sign_dir;
}

// The determinate word of a deterministic signature, asked masked like a
// passphrase; the caller wipes it once the signature is made.
bool ask_determinate_word(wxString& word) {
    return qv::ask_input(qv::tr("Give short determinate word"), word, qv::InputEcho::masked) == 1;
}

// The domain named `name` when the program knows it: the context's current
// domain, else the first of that name among the known domains.
bool find_domain(const qv::dialog_keys& keys, const wxString& name, ell_domain& out) {
    // The current domain is compared first, so it wins when known_domains holds another entry of
    // the same name. The lookup returns a position, and 0 is a valid one; hence the test for >= 0.
    if (keys.domain.name == name) {
        out.assign(keys.domain);
        return true;
    }
    return known_domains.find(out, name) >= 0;
}

}  // namespace

// The base class gets the session guard, and session_ended as the result of a refusal. When
// guard_action fails here nothing is created: the control pointers stay null, the timer does not
// start and no worker exists, so code that touches controls has to stay below that check. The
// destructor copes with that state, since it only stops the timer and asks precalc whether a
// worker is registered.
sign_ellip::sign_ellip(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint& pos,
                       const wxSize& size)
    : qv::guarded_dialog(qv::action_guard(context_.session), session_ended), context(context_), idle_timer(), signing_domain() {
    if (!guard_action()) return;
    idle_ticks_ = 0;
    // Held until the end of the constructor: the timer starts below, and a tick handled during one
    // of the messages must not reach EndModal before the dialog is modal.
    action_busy = true;
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(248, 226, 226));
    build_controls();

    idle_timer.SetOwner(this, ID_TIMER1);
    idle_timer.Start(context.idle_tick_milliseconds, wxTIMER_CONTINUOUS);

    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(sign_ellip::cancel_exit));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(sign_ellip::select_file_to_sign));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(sign_ellip::select_other_key));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(sign_ellip::create_signature));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(sign_ellip::create_multiple_signatures));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(sign_ellip::idle_tick));
    // Drop events go to the text field and do not climb to the parent window as button events do.
    // The handler is therefore connected on the field itself, with the dialog passed as the object
    // it runs on.
    file_field->DragAcceptFiles(true);
    file_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(sign_ellip::OnDropFile), nullptr, this);

    load_default_key();
    // The key shown from here on is taken again after a disarm.
    keep_key(qv::kept_stored_key(context.session, context.keys.privkey));
    show_key();
    // A negative position means the setting gives no entry of the list; the second entry, selected
    // in build_controls, then stays.
    const int preset = qv::signing_position_of_setting(context.settings.def_hash);
    if (preset >= 0) hash_choice->SetSelection(preset);

    // The worker needs the domain of the key, which need not be the current one. Without a match
    // it is not started and the dialog opens with the warning.
    if (find_domain(context.keys, context.keys.privkey.domain_name, signing_domain))
        start_precalculation();
    else
        show_timed_message(qv::tr("Warning, could not find default keys domain"), 3);
    action_busy = false;
}

// The sizer has three columns and fills them left to right, so the order of the add_cell calls is
// the layout. That puts the hash label, third cell of row four, right above the choice, third cell
// of row five, and the two-line domain label above the two domain fields in rows six and seven.
// Inserting one cell shifts all that follow.
void sign_ellip::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;

    exit_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Cancel/Exit", wxDefaultSize, 11);
    exit_button->SetBackgroundColour(wxColour(249, 175, 175));
    qv::add_cell(*grid, exit_button, left);
    title_label = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "ECCS Sign File", wxSize(280, 27), 15,
                                 wxALIGN_CENTRE);
    title_label->SetForegroundColour(wxColour(171, 23, 23));
    qv::add_cell(*grid, title_label, wxALIGN_CENTER);
    deterministic_box =
        qv::make_check_box(this, ID_CHECKBOX1, "ID_CHECKBOX1", "Deterministic Signature", wxDefaultSize);
    deterministic_box->SetValue(false);
    qv::add_cell(*grid, deterministic_box, left);

    file_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to Sign:", wxSize(134, 17), 11,
                                wxALIGN_RIGHT);
    qv::add_cell(*grid, file_label, right);
    file_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(452, 25), 9,
                                wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, file_field, wxALIGN_CENTER);
    select_file_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Select File", wxSize(180, 25), 11);
    qv::add_cell(*grid, select_file_button, left);

    key_id_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "ECCS-Key ID:", wxSize(122, 17), 11,
                                  wxALIGN_RIGHT);
    qv::add_cell(*grid, key_id_label, right);
    key_id_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(265, 27), 11);
    key_id_field->SetForegroundColour(wxColour(215, 11, 11));
    qv::add_cell(*grid, key_id_field, left);
    other_key_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Select other Key", wxSize(180, 25), 11);
    qv::add_cell(*grid, other_key_button, left);

    name_label =
        qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Full Name:", wxSize(130, 17), 11, wxALIGN_RIGHT);
    qv::add_cell(*grid, name_label, right);
    name_field = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(448, 27), 10);
    qv::add_cell(*grid, name_field, left);
    hash_label =
        qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "Select Hash", wxSize(180, 19), 11, wxALIGN_CENTRE);
    qv::add_cell(*grid, hash_label, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    domain_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Current System Domain \nKey Domain",
                                  wxDefaultSize, 8);
    qv::add_cell(*grid, domain_label, wxALIGN_LEFT | wxALIGN_BOTTOM);
    // The picture is optional: without the file the cell stays empty.
    wxBitmap signature_picture;
    if (wxFileName::FileExists("unterschrift.png")) signature_picture.LoadFile("unterschrift.png", wxBITMAP_TYPE_ANY);
    picture = new wxStaticBitmap(this, ID_STATICBITMAP1, signature_picture, wxDefaultPosition, wxDefaultSize, 0,
                                 "ID_STATICBITMAP1");
    qv::add_cell(*grid, picture, wxALIGN_CENTER);
    hash_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(180, 30), 0, nullptr, 0,
                               wxDefaultValidator, "ID_CHOICE1");
    // Entries are appended in position order and the choice has no sort style, because the
    // handlers pass GetSelection straight to signing_hash_name. Sorting the list would pair a
    // shown name with another hash.
    for (int position = 0; position < qv::signing_hash_count; ++position)
        hash_choice->Append(qv::tr(qv::signing_hash_entry(position)));
    hash_choice->SetSelection(1);
    hash_choice->SetFont(qv::sans_font(9));
    qv::add_cell(*grid, hash_choice, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    system_domain_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxSize(149, 23), 7);
    qv::add_cell(*grid, system_domain_field, left);
    sign_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Create Signature", wxSize(195, 28), 11);
    sign_button->SetBackgroundColour(wxColour(206, 247, 223));
    qv::add_cell(*grid, sign_button, wxALIGN_CENTER);
    multiple_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Multiple Signatures", wxSize(180, 27), 11);
    multiple_button->SetBackgroundColour(wxColour(154, 215, 247));
    qv::add_cell(*grid, multiple_button, wxALIGN_CENTER);

    key_domain_field = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(149, 23), 7);
    qv::add_cell(*grid, key_domain_field, wxALIGN_LEFT | wxALIGN_TOP);
    qv::add_empty_cell(*grid, wxALIGN_CENTER);
    qv::fit_dialog(*this, grid);
}

// A worker is still registered here when the dialog was left in a way that does not stop it, such
// as the close box. It is stopped in the body because signing_domain, declared after precalc, is
// destroyed before it; at this point both still exist.
sign_ellip::~sign_ellip() {
    idle_timer.Stop();
    if (precalc.registered()) {
        show_timed_message(qv::tr("Obsolete Precalculation thread still running\nMust clean up!\n\nPlease wait!"), 1);
        stop_precalculation();
    }
}

// cancel_exit and the close box leave the timer running, so it is stopped here, after the modal
// loop has returned for whatever reason.
int sign_ellip::ShowModal() {
    const int result = qv::guarded_dialog::ShowModal();
    // No tick may act on a dialog that is being taken down.
    idle_timer.Stop();
    return result;
}

// The default key is loaded while a placeholder is current: the start-up one
// or the one a disarm leaves. A key chosen earlier in the session stays.
void sign_ellip::load_default_key() {
    if (!is_placeholder_key(context.keys.privkey)) return;
    // On failure the setting is overwritten with the translated word "empty", so the name that
    // could not be loaded does not stay in the settings.
    if (!context.session.load_privkey(context.keys.privkey, context.settings.privkey)) {
        show_timed_message(qv::tr("Could not load default private key!"), 5);
        context.settings.privkey = qv::tr("empty");
    }
}

// The system domain comes from the context and the key domain from the key. The two may differ,
// and signing goes by the domain of the key.
void sign_ellip::show_key() {
    const ell_privkey& key = context.keys.privkey;
    system_domain_field->ChangeValue(context.keys.domain.name);
    key_id_field->ChangeValue(key.key_id);
    name_field->ChangeValue(key.holder_name);
    key_domain_field->ChangeValue(key.domain_name);
}

void sign_ellip::start_precalculation() {
    if (!precalc.start(signing_domain))
        show_timed_message(precalc.last_start() == thread_start::not_run ? qv::tr("Can't run the precalc thread!")
                                                                         : qv::tr("Can't create the precalc thread!"),
                           3);
}

void sign_ellip::stop_precalculation() { precalc.stop(); }

// The tick is counted even while an action is busy. If an action that leaves the counter alone
// lasts until count 35, the next tick finds 36 > 30 with action_busy false and can end the dialog
// at once. When timer_may_end says no, nothing is reset here, so a later tick asks again.
void sign_ellip::idle_tick(wxTimerEvent&) {
    ++idle_ticks_;
    if (idle_ticks_ <= idle_tick_limit || action_busy) return;
    if (!timer_may_end(idle_timer)) return;
    // The timer is stopped first so that no second tick comes in during the message or the wait
    // for the worker. The worker ends before the session is disarmed, and EndModal comes last.
    idle_timer.Stop();
    if (precalc.registered()) {
        show_timed_message(qv::tr("Timeout"), 2);
        stop_precalculation();
    }
    context.session.disarm();
    EndModal(session_ended);
}

void sign_ellip::end_refused() {
    idle_timer.Stop();
    stop_precalculation();
    qv::guarded_dialog::end_refused();
}

// Unlike the idle timeout, this does not disarm the session. Stopping the worker here spares the
// user the clean-up message of the destructor.
void sign_ellip::cancel_exit(wxCommandEvent&) {
    stop_precalculation();
    EndModal(exited);
}

void sign_ellip::select_file_to_sign(wxCommandEvent&) {
    qv::busy_while busy(action_busy);
    const wxString chosen = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file for signing"),
                                            start_folder(context.settings), wxEmptyString, "*");
    if (chosen.empty()) return;
    // Only the field is set: create_signature reads the path back from it, so typed, dropped and
    // chosen paths are treated alike.
    file_field->ChangeValue(chosen);
    context.settings.last_sign_dir = qv::folder_of(chosen);
}

bool sign_ellip::take_dropped_file(const wxArrayString& files) {
    const wxString name = qv::single_dropped_file(files, true);
    if (name.empty()) return false;
    file_field->Clear();
    file_field->ChangeValue(name);
    context.settings.last_sign_dir = qv::folder_of(name);
    return true;
}

void sign_ellip::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    const wxArrayString files = dropped_names(event);
    drop_in_progress busy;
    (void)take_dropped_file(files);
}

void sign_ellip::select_other_key(wxCommandEvent&) {
    qv::busy_while busy(action_busy);
    // The guard is asked again after the picker, which runs its own modal loop, in which time
    // passes and the session may end. A failure at either place returns at once, without
    // refreshing the fields or the settings.
    if (!guard_action()) return;
    // A reference, not a copy: after the picker has replaced the current key, the lines below read
    // the new one through it.
    const ell_privkey& key = context.keys.privkey;
    {
        // The picker makes the chosen key the current one; left without a
        // choice, the current key stays and is shown as below.
        ellky_load1 picker(this, context, -1);
        (void)picker.ShowModal();
    }
    if (!guard_action()) return;
    show_key();
    context.settings.privkey = key.key_id;
    if (key.domain_name == context.keys.domain.name) {
        signing_domain = context.keys.domain;
    } else if (!find_domain(context.keys, key.domain_name, signing_domain)) {
        show_timed_message(qv::tr("Domain of Key unknown!\nMust import key-domain first\ncannot sign."), 8);
    }
    // The worker is tied to a domain, not to a key. Changing to another key of the same domain
    // keeps it and what it has prepared; a key of domain B after one of domain A ends that run and
    // starts a new one.
    if (key.domain_name != precalc.domain_name()) {
        stop_precalculation();
        start_precalculation();
    }
}

// Takes key, path, hash and determinism as they stand now and leaves the tests of document, domain
// and existing signature to sign_document, whose outcome picks the message. Only signed_file
// stores the key id and moves the idle counter; the other outcomes change neither.
void sign_ellip::create_signature(wxCommandEvent&) {
    qv::busy_while busy(action_busy);
    if (!guard_action()) return;
    const ell_privkey& key = context.keys.privkey;
    use_deterministic = deterministic_box->GetValue();
    const wxString document = file_field->GetValue();

    sign_choice choice;
    choice.deterministic = use_deterministic;
    choice.hash_name = qv::signing_hash_name(hash_choice->GetSelection());
    if (choice.hash_name.empty()) {
        show_timed_message(qv::tr("error in hash selection!\n defaulting to \"JH\"."), 3);
        choice.hash_name = "JH";
    }
    // The word is asked only for a signature that can be made.
    if (use_deterministic && !is_placeholder_key(key) && wxFileName::FileExists(document))
        choice.with_word = ask_determinate_word(choice.determinate);

    auto notice = [](sign_notice n) {
        switch (n) {
        case sign_notice::worker_start_failed:
            show_timed_message(qv::tr("Can't create the precalc thread!"), 3);
            break;
        case sign_notice::worker_run_failed:
            show_timed_message(qv::tr("Can't run the precalc thread!"), 3);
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
    // A deterministic signature gets no worker, since its values must follow from the input and
    // not from random ones prepared ahead. For a randomised one the worker is handed over, and
    // notice tells the user about its state.
    const sign_outcome outcome =
        sign_document(key, signing_domain, document, choice, use_deterministic ? nullptr : &precalc, overwrite, notice);
    // Wiped before the outcome is looked at, so that none of the branches below has to do it.
    qv::wipe_text(choice.determinate);
    switch (outcome) {
    case sign_outcome::signed_file:
        context.settings.privkey = key.key_id;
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

// The batch works without the worker: sign_documents gets no precalc argument and, for an existing
// signature file, keep_as_old instead of a question. One hash, one word and one determinism
// choice, read beforehand, hold for all files.
void sign_ellip::create_multiple_signatures(wxCommandEvent&) {
    qv::busy_while busy(action_busy);
    if (!guard_action()) return;
    const ell_privkey& key = context.keys.privkey;
    use_deterministic = deterministic_box->GetValue();
    const std::vector<wxString> paths = context.choose_files(this, start_folder(context.settings));
    if (paths.empty()) {
        show_timed_message(qv::tr("No file selected, do nothing!"), 2);
        return;
    }
    context.settings.last_sign_dir = qv::folder_of(paths.back());

    sign_choice choice;
    choice.deterministic = use_deterministic;
    choice.hash_name = qv::signing_hash_name(hash_choice->GetSelection());
    if (choice.hash_name.empty()) choice.hash_name = "Mjifs_0_5";
    // Checked before the worker is stopped and the word is asked, so a refusal here has nothing to
    // restart or wipe.
    if (is_placeholder_key(key)) {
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
        choice.with_word = ask_determinate_word(choice.determinate);
        if (choice.determinate.length() > 100) {
            show_news(qv::tr("Alert! suggested determinate excessively long\n truncating!"));
            // Cut by a copy, so that the whole word can be wiped.
            wxString shorter = choice.determinate.Left(100);
            choice.determinate.swap(shorter);
            qv::wipe_text(shorter);
        }
    }
    const sign_many_report report = sign_documents(
        key, signing_domain, paths, choice, qv::ExistingFile::keep_as_old,
        [&](std::size_t i) {
            // The progress window is opened at the first file, so nothing appears if no file is
            // reached. Its range is count + 1: with 3 files it is 4, so an index up to 3 stays
            // below the end.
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
    qv::wipe_text(choice.determinate);
    // The progress window closes before the closing messages, and the worker is restarted ahead of
    // the two early returns below, which would otherwise skip it.
    progress.reset();
    if (had_worker) start_precalculation();
    if (report.refused == sign_outcome::unknown_domain) {
        show_timed_message(qv::tr(domain_refusal), 10);
        return;
    }
    // In refused, signed_file stands for a batch that was not refused as a whole; failures of
    // single files are counted in failed_count.
    if (report.refused != sign_outcome::signed_file) {
        show_timed_message(qv::tr(no_key_refusal), 5);
        return;
    }
    context.settings.privkey = key.key_id;
    show_news(wxString::Format(qv::tr("signed %i files out of %i requests\n %i signjobs failed."),
                               static_cast<int>(report.signed_count), count, static_cast<int>(report.failed_count)));
    idle_ticks_ = ticks_after_signing;
}
