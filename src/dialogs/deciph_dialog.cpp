/*
 * Lets the user name a cipher file, finds a private key for it and runs the decipher operation on
 * the two. A chosen or dropped file has its header read first, and the key ID found there is
 * looked up in the store; without a usable header the key must be picked by hand. The current key
 * lives in context.keys.privkey, and do_decipher takes it from there and the path from TextCtrl1,
 * so a typed path skips the header step. Handlers that touch keys or files ask guard_action first,
 * and open_picker asks again once its nested window has closed.
 */
#include "deciph_dialog.h"

#include <vector>

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Cap_Questn.h"
#include "dialog_style.h"
#include "elliptic_decipher.h"
#include "elliptic_header.h"
#include "ellky_load1.h"
#include "file_drop.h"
#include "key_stores.h"
#include "messages.h"
#include "secret_text.h"

// The IDs are drawn at static initialisation, so they differ from one another but their values are
// not fixed; refer to them by name only.
const long deciph_dialog::ID_BUTTON3 = wxNewId();
const long deciph_dialog::ID_STATICTEXT1 = wxNewId();
const long deciph_dialog::ID_STATICTEXT2 = wxNewId();
const long deciph_dialog::ID_TEXTCTRL1 = wxNewId();
const long deciph_dialog::ID_BUTTON1 = wxNewId();
const long deciph_dialog::ID_STATICTEXT3 = wxNewId();
const long deciph_dialog::ID_BUTTON2 = wxNewId();
const long deciph_dialog::ID_STATICTEXT5 = wxNewId();
const long deciph_dialog::ID_STATICTEXT6 = wxNewId();
const long deciph_dialog::ID_STATICTEXT4 = wxNewId();
const long deciph_dialog::ID_TEXTCTRL2 = wxNewId();
const long deciph_dialog::ID_TEXTCTRL3 = wxNewId();
const long deciph_dialog::ID_TEXTCTRL4 = wxNewId();
const long deciph_dialog::ID_CHECKBOX1 = wxNewId();
const long deciph_dialog::ID_BUTTON4 = wxNewId();

using qv::tr;

namespace {

// The older (block-family) files are told in the older paths' own words: the
// restored plaintext, then the split of a compound; a capped file's legacy
// split has its own text. Failures that the operation has already told
// (no stored name) add nothing.
void show_older_path_outcome(decipher_outcome outcome, bool capped, int error) {
    const char* const split_done =
        "splitting successful!\n you may now check validity of the signature manually\nnot done automatically for "
        "security reasons:\nmust select public signer key with due awareness!!";
    // First of two passes over the outcome: these four all mean that the plaintext was restored,
    // whatever became of the split. A split_failed, for example, gives the timed success message
    // here and then the split error from the second switch.
    switch (outcome) {
        case decipher_outcome::deciphered:
        case decipher_outcome::split:
        case decipher_outcome::split_legacy:
        case decipher_outcome::split_failed:
            show_timed_message(tr("Plainfile restored successfully"), 2);
            break;
        default:
            break;
    }
    switch (outcome) {
        case decipher_outcome::split:
            show_news(tr(split_done));
            break;
        case decipher_outcome::split_legacy:
            // Only the legacy split depends on capped; an uncapped one is told in the same words
            // as an ordinary split.
            show_news(capped ? tr("Legacy splitting successful!\nyou may now check validity of the signature "
                                  "manually\nnot done automatically for security reasons:\nmust select public "
                                  "signer key with due awareness!!")
                             : tr(split_done));
            break;
        case decipher_outcome::split_failed:
            show_news(tr("sorry, could not split compound\n File might have been damaged/tampered with in transit?"));
            break;
        case decipher_outcome::body_failed:
            // A file call that failed (the disk full, an I/O error) leaves
            // the cipher file as whole as it was: the cause is told instead.
            if (error != 0)
                show_news(qv::with_cause(tr("Grave Problem:\nerror deciphering, \n cannot proceed!"), error));
            else
                show_news(tr("Grave Problem:\nerror deciphering, \n cannot proceed! \n cipherfile corrupted?"));
            break;
        case decipher_outcome::restore_failed:
            show_news(qv::with_cause(tr("final splitting unseccessful\n deciphering failed"), error));
            break;
        // Listed so that they do not fall to the default, which would tell them a second time:
        // deciphered was told by the first switch, name_unreadable by the operation itself.
        case decipher_outcome::deciphered:
        case decipher_outcome::name_unreadable:
            break;
        default:
            show_decipher_outcome(outcome, error);
            break;
    }
}

}  // namespace

// The position and size arguments are ignored; the window is created with the defaults and then
// sized by its contents. The base class is given the guard and the code wxID_CANCEL.
deciph_dialog::deciph_dialog(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                             const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), context(context_) {
    // When the guard refuses, the constructor leaves before Create: there is no window and the
    // control pointers stay null, so nothing here may use them without the guard having agreed.
    if (!guard_action()) return;
    keep_key(qv::kept_stored_key(context.session, context.keys.privkey));
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX,
           "id");
    SetBackgroundColour(wxColour(250, 224, 224));

    const wxSize def = wxDefaultSize;
    const int centre = wxALIGN_CENTER;
    // Three columns, filled left to right in the order of the add calls, so that order is the
    // layout. The empty cells hold places: 18 cells make six rows, and dropping one would shift
    // every later control by a column.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Close/Exit", def, 11);
    Button3->SetBackgroundColour(wxColour(245, 171, 171));
    qv::add_cell(*grid, Button3, centre);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Decipher EllipseCryptFile",
                                 wxSize(348, 25), 14, wxALIGN_CENTRE);
    StaticText1->SetForegroundColour(wxColour(169, 19, 19));
    StaticText1->SetBackgroundColour(wxColour(252, 239, 239));
    qv::add_cell(*grid, StaticText1, centre);
    qv::add_empty_cell(*grid, centre, wxSize(74, 20));

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to\ndecipher", def, 8);
    qv::add_cell(*grid, StaticText2, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(653, 23), 7);
    qv::add_cell(*grid, TextCtrl1, centre);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Select File", def, 8);
    qv::add_cell(*grid, Button1, centre);

    qv::add_empty_cell(*grid, centre, wxSize(20, 27));
    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Select Private Key", wxSize(155, 17), 10,
                                 wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText3, wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Select\nprivKey\nfrom Store", def, 8);
    qv::add_cell(*grid, Button2, wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL);

    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Key ID", def, 8);
    qv::add_cell(*grid, StaticText5, centre);
    StaticText6 = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "Full Name", def, 8);
    qv::add_cell(*grid, StaticText6, centre);
    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Domain Name", def, 8);
    qv::add_cell(*grid, StaticText4, centre);

    // These three fields only display a key. do_decipher never reads them, so text typed here does
    // not change which key is used, and they do not show the current key until show_current_key
    // runs.
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(131, 26), 8);
    qv::add_cell(*grid, TextCtrl2, centre);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxSize(445, 26), 8);
    qv::add_cell(*grid, TextCtrl3, centre);
    TextCtrl4 = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", tr("domnam"), wxSize(136, 23), 7);
    qv::add_cell(*grid, TextCtrl4, centre);

    CheckBox1 = qv::make_check_box(this, ID_CHECKBOX1, "ID_CHECKBOX1", "enforce decipher only\nno automatic splicing",
                                   def, 7);
    CheckBox1->SetValue(false);
    qv::add_cell(*grid, CheckBox1, wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Do Decipher", wxSize(212, 44), 11);
    Button4->SetBackgroundColour(wxColour(156, 179, 242));
    qv::add_cell(*grid, Button4, centre);
    qv::add_empty_cell(*grid, centre);
    qv::fit_dialog(*this, grid);

    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(deciph_dialog::exit_decipher));
    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(deciph_dialog::select_cipher_file));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(deciph_dialog::select_key_from_store));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(deciph_dialog::do_decipher));
    TextCtrl1->DragAcceptFiles(true);
    // A drop event does not travel up to the parent window as button events do, so it is connected
    // on the field itself. The last argument makes the dialog the receiver; without it the handler
    // would run with the text field as its object.
    TextCtrl1->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(deciph_dialog::OnDropFile), nullptr, this);
}

deciph_dialog::~deciph_dialog() = default;

// An unreadable file leaves the header members as they were. Any other result overwrites them,
// even when the header is then found not usable and false is returned, so callers should trust kid
// and the rest only after true.
bool deciph_dialog::read_elliptic_header(const wxString& path) {
    elliptic_header h;
    const header_check read = read_header_for_decipher(path, context.keys.domain, h, domain);
    if (read == header_check::unreadable) return false;
    kid = h.key_id;
    domnam = h.domain_name;
    algo = h.algorithm;
    B.assign(h.B);
    return read == header_check::usable;
}

bool deciph_dialog::select_private_key_by_id(const wxString& id) {
    // The dialog keeps no copy of the key: only the current key holds it, and
    // a disarm leaves no copy behind.
    ell_privkey sel_privkey;
    // The lookup takes domnam besides the ID, as the last header read or the last run left it.
    if (select_stored_key_by_id(context.keys.secrets_directory, context.keys.storage_key, id, domnam,
                                context.keys.domain, sel_privkey, domain) != key_selection::selected)
        return false;
    // Reached only after a successful lookup, so a failed one leaves the former key and setting in
    // force. The other-key question in do_decipher relies on this to go on with the key it had.
    context.keys.privkey.set(sel_privkey.d, sel_privkey.domain_name, sel_privkey.key_id, sel_privkey.holder_name);
    context.settings.privkey = sel_privkey.key_id;
    return true;
}

// ChangeValue sets the text without sending a text event, which SetValue would send.
void deciph_dialog::show_current_key() {
    TextCtrl2->ChangeValue(context.keys.privkey.key_id);
    TextCtrl3->ChangeValue(context.keys.privkey.holder_name);
    TextCtrl4->ChangeValue(context.keys.privkey.domain_name);
}

// Sends a close event instead of ending the dialog directly; false lets a close handler refuse it.
void deciph_dialog::exit_decipher(wxCommandEvent&) { Close(false); }

bool deciph_dialog::open_picker() {
    {
        // The inner block destroys the picker before the guard is asked again, since the session
        // may have changed while the picker was open.
        ellky_load1 picker(this, context, -1);
        (void)picker.ShowModal();
    }
    if (!guard_action()) return false;
    // The picker's result is ignored: whichever key is current now is recorded and shown, so a
    // cancelled picker takes the same path as a chosen key.
    context.settings.privkey = context.keys.privkey.key_id;
    show_current_key();
    return true;
}

void deciph_dialog::select_key_from_store(wxCommandEvent&) {
    if (!guard_action()) return;
    (void)open_picker();
}

void deciph_dialog::select_cipher_file(wxCommandEvent&) {
    if (!guard_action()) return;
    wxString folder;
    // The folder of the last chosen cipher file comes first; the configured path serves until
    // there is one.
    if (!context.settings.last_crypt_dir.empty())
        folder = context.settings.last_crypt_dir;
    else
        folder = context.settings.cryptpath;
    // A cancelled choice empties cipher_file but leaves TextCtrl1 alone, and do_decipher reads the
    // path from the field again.
    cipher_file = qv::choose_path(qv::FileChoice::open, tr("Choose a file to decipher"), folder, wxEmptyString, "*");
    if (cipher_file.empty()) {
        show_timed_message(tr("Empty filename, aborting!"), 2);
        return;
    }
    TextCtrl1->ChangeValue(cipher_file);
    context.settings.last_crypt_dir = qv::folder_of(cipher_file);
    if (!read_elliptic_header(cipher_file)) {
        show_news(tr("No plaintext header, REZE Capped?,\n Hint: Must select key manually."));
        (void)open_picker();
        return;
    }
    autoload_header_key();
}

// A dropped cipher file picks its key from the store, as the chooser's does:
// the guard is asked first, and refused nothing is read or shown.
void deciph_dialog::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    if (!guard_action()) return;
    wxBusyCursor busy_cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info(tr("Adding file, wait please..."));
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    // An empty name means the drop gave no single usable file; the path already in the field
    // stays.
    const wxString name = qv::single_dropped_file(files, false);
    if (name.empty()) return;
    TextCtrl1->ChangeValue(name);
    cipher_file = name;
    // Unlike the chooser, a drop only gives the hint here and does not open the picker.
    if (!read_elliptic_header(cipher_file)) {
        show_news(tr("No plaintext header, REZE Capped?,\n Hint: Must select key manually."));
        return;
    }
    autoload_header_key();
}

// Needs the kid of a header just read successfully. The key names are searched first so that a key
// missing from the store and a key that is there but fails to load get different messages; in both
// cases the current key stays.
void deciph_dialog::autoload_header_key() {
    std::vector<key_name_record> names;
    (void)read_key_names(context.keys.secrets_directory, context.keys.storage_key, true, names);
    bool found = false;
    for (const key_name_record& r : names)
        if (r.id == kid) {
            found = true;
            break;
        }
    if (!found) {
        show_news(tr("private_key_id: ") + kid +
                  tr(" not in store! no autoload\n must guess and load decipher key later on!"));
        return;
    }
    if (select_private_key_by_id(kid))
        show_current_key();
    else
        show_news(tr("could not load private key :-("));
}

void deciph_dialog::do_decipher(wxCommandEvent&) {
    if (!guard_action()) return;
    decipher_request request;
    request.no_split = CheckBox1->GetValue();
    // The field has the last word: a path typed or edited after choosing replaces the remembered
    // one.
    cipher_file = TextCtrl1->GetValue();
    request.cipher_path = cipher_file;
    request.key = context.keys.privkey;
    // Each keyword pass asks afresh: the field shows "intrinsic" again, the
    // legacy choice starts clear, "Abort" refuses. A word other than
    // "intrinsic" is a password: no copy of it outlives the run.
    cap_answer answer;
    // The answer lives outside the lambda so that its keyword can be wiped from both places. With
    // two passes, the first keyword is wiped as the second question begins, and the second one
    // right after the run.
    const cap_question ask_cap = [this, &answer] {
        qv::wipe_text(answer.keyword);
        answer = qv::ask_cap_question(this, tr("cipher may be REZE-Capped, give REZE-Cap key!"));
        return answer;
    };
    // Called with the key ID the file claims when it contradicts the key in use. Any answer but
    // yes, or a failed lookup, leaves key untouched and the run goes on with it. A success also
    // changes the current key, the setting and the fields, and that lasts beyond this run.
    const other_key_question other_key = [this](const wxString& claimed, ell_privkey& key) {
        if (qv::ask_yes_no(tr("Contradicting IDs 8-O Try retreaving cipher claimed key?")) != 1) return;
        if (select_private_key_by_id(claimed)) {
            key = context.keys.privkey;
            show_current_key();
        } else {
            show_timed_message(tr("Could not locate cipher claimed \nprivate key in repository.\ntrying with last "
                                  "mentioned one. Oh Oh!"),
                               4);
        }
    };
    decipher_report report;
    const decipher_outcome outcome = decipher_elliptic_file(request, nullptr, ask_cap, other_key, report);
    // Wiped before the outcome is told, so the keyword is not kept while the messages are on
    // screen.
    qv::wipe_text(answer.keyword);
    last_outcome_ = static_cast<int>(outcome);
    kid = report.header.key_id;
    domnam = report.header.domain_name;
    algo = report.header.algorithm;
    // Kept from the last capped file; an uncapped run does not reset it.
    if (report.capped) cap_length = report.cap_length;
    if (report.block_family)
        show_older_path_outcome(outcome, report.capped, report.error);
    else
        show_decipher_outcome(outcome, report.error);
    // The setting follows the key when a compound was found, even if its split failed. A plain
    // deciphered outcome leaves the setting as it was.
    switch (outcome) {
        case decipher_outcome::split:
        case decipher_outcome::split_legacy:
        case decipher_outcome::split_failed:
            context.settings.privkey = context.keys.privkey.key_id;
            break;
        default:
            break;
    }
}
