/*
 * Runs the dialog that enciphers one file for the holder of a public key. The constructor builds
 * the controls, binds the buttons and shows a starting key. A chosen or dropped file fills the
 * file field and proposes a cipher name, while the two key loaders replace recipient_key and pass
 * an accepted key on to the context. do_encipher then reads path, point, domain, cipher and cap
 * back from the controls, so what stands on the screen decides the run, and hands the request to
 * encipher_for_key. The free functions in qv do the parts that need no dialog object.
 */
#include "elliptic_encipher.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "Cap_Questn.h"
#include "LoadEllKey.h"
#include "app_settings.h"
#include "dialog_style.h"
#include "ecc_state.h"
#include "elliptic_cipher.h"
#include "file_drop.h"
#include "messages.h"
#include "pell_file.h"
#include "program_values.h"
#include "secret_text.h"

// The ids are drawn once, during static initialisation. build_controls gives them to the controls
// and the constructor binds handlers by the same constants, so the number itself does not matter
// but both places must use the same name.
const long elliptic_encipher::ID_BUTTON4 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT1 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT2 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL1 = wxNewId();
const long elliptic_encipher::ID_BUTTON1 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT3 = wxNewId();
const long elliptic_encipher::ID_BUTTON2 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT8 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL2 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL7 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT9 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL3 = wxNewId();
const long elliptic_encipher::ID_BUTTON3 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT4 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL4 = wxNewId();
const long elliptic_encipher::ID_NADABOX = wxNewId();
const long elliptic_encipher::ID_STATICTEXT5 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL5 = wxNewId();
const long elliptic_encipher::ID_BUTTON6 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT7 = wxNewId();
const long elliptic_encipher::ID_TEXTCTRL6 = wxNewId();
const long elliptic_encipher::ID_STATICTEXT6 = wxNewId();
const long elliptic_encipher::ID_BUTTON5 = wxNewId();
const long elliptic_encipher::ID_CHOICE1 = wxNewId();

namespace {

// The order is part of the meaning: the position of a line is the selection index that goes to
// encipher_choice_algorithm, and the table in cipher_entry_of_setting points at these positions
// too. Moving or inserting a line means changing both of them.
const char* const cipher_entries[] = {
    "Zozud_l    (CBC, Bl:1kb 2pth)", "Zozud_lb  (CBC, Bl:1kb 2pth)", "Zozud_lc  (CBC, Bl:1kb 3pth)",
    "AES  (CBC,Bl:16b, key:32b)",    "Threefish(CTR, 128 byte)",     "F_cnt_lb (CTR, 2kb, 2pth)",
    "F_cnt_lc (CTR, 2kb, 3 pth)",    "F_cnt_ld (CTR, 2kb, 4 pth)",   "flightx(CTR,2kb,marg. sec!)",
    "chimera(CTR,2kb,4paranoia)"};
// Has to stay one less than the number of lines above: ten lines, so 9. A larger value would
// select a line the list does not have.
constexpr int last_cipher_entry = 9;

// The entry the settings' default cipher preselects, by its index in the
// Settings dialog's list; the last entry for any other value.
int cipher_entry_of_setting(std::int32_t def_cip) {
    // Read as setting to list position: setting 0 gives 3, the AES line, setting 2 gives 8, the
    // flightx line, and setting 6 gives 0, the first line. Position 1 does not occur, so no
    // setting preselects Zozud_lb.
    static const int entry[] = {3, 4, 8, 5, 6, 7, 0, 2, 9};
    // The cast lets one comparison cover both ends of the range: -1 becomes 4294967295, fails the
    // test and yields 9, just as a setting of 9 or more does. The bound 8 is the last index of the
    // nine-element table and must change with it.
    return static_cast<std::uint32_t>(def_cip) <= 8 ? entry[def_cip] : last_cipher_entry;
}

}  // namespace

namespace qv {

wxString crypt_start_folder(const dialog_context& context) {
    // take_file_to_encipher writes last_crypt_dir, so a dropped file moves the place where the
    // next chooser opens just as a chosen one does.
    if (!context.settings.last_crypt_dir.empty()) return context.settings.last_crypt_dir;
    return context.settings.cryptpath;
}

void message_box(const wxString& text) { show_message_box(text, "Message"); }

wxString coordinate_hex(const longnumber& x) {
    // The conversion runs on a copy because x is const and must stay as it is for the caller.
    longnumber copy(x);
    wxString text;
    (void)copy.to_hex(text);
    return text;
}

wxString dropped_file_to_encipher(wxDropFilesEvent& event, bool folder_hint) {
    // A drop event without files ends here silently, before the busy notice appears. Callers take
    // the empty text as a sign to change nothing.
    if (event.GetNumberOfFiles() <= 0) return wxString();
    wxArrayString files;
    // GetFiles returns a plain array that belongs to the event, so the names are copied into a
    // wxArrayString, which single_dropped_file can take as a whole.
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    // This object and the next two work by their lifetime: the busy cursor, the disabled windows
    // and the notice last until the function returns, whichever return is taken. An unnamed
    // temporary would end at once.
    wxBusyCursor busy_cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info(tr("Adding file, wait please..."));
    // Only a lone folder gets the archive hint. Two dropped folders, or one where folder_hint is
    // false, go on to single_dropped_file, which has the last word on them.
    if (folder_hint && files.size() == 1 && wxFileName::DirExists(files[0])) {
        show_timed_message(tr("Directoryname!\nCan only enter single filename here.\nMust build archive of "
                              "directory and encrypt.\nDrop rejected!"),
                           3);
        return wxString();
    }
    return single_dropped_file(files, false);
}

void take_file_to_encipher(const wxString& path, wxTextCtrl& file_field, wxTextCtrl& name_field,
                           const dialog_context& context) {
    file_field.Clear();
    // ChangeValue sets the text without sending a wxEVT_TEXT event, unlike SetValue, so filling
    // the field from code does not look like typing.
    file_field.ChangeValue(path);
    context.settings.last_crypt_dir = folder_of(path);
    name_field.ChangeValue(propose_cipher_name(path));
}

bool find_cipher_domain(const dialog_keys& keys, const wxString& name, ell_domain& out) {
    // The current domain is tried before the list, so when both hold a domain of this name the one
    // in use wins.
    if (keys.domain.name == name) {
        out.assign(keys.domain);
        return true;
    }
    // find answers with a position, so 0 is a hit and only a negative number means that the name
    // was not found.
    return known_domains.find(out, name) >= 0;
}

}  // namespace qv

elliptic_encipher::elliptic_encipher(wxWindow* parent, const qv::dialog_context& context_)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), plain_path(), recipient_key(), recipient_domain(),
      context(context_) {
    // When the session check refuses, the constructor leaves before Create: no window exists, the
    // control pointers stay null and no handler is bound. Code that touches a control has to come
    // after this line.
    if (!guard_action()) return;
    Create(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "wxID_ANY");
    SetClientSize(wxSize(908, 382));
    build_controls();

    // Button clicks are command events and climb from the button to its parent, so binding on the
    // dialog by id is enough for these six.
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::on_exit));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::select_file));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::load_key_from_store));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::load_key_from_file));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::on_reze_help));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(elliptic_encipher::do_encipher));
    TextCtrl1->DragAcceptFiles(true);
    // Drop events do not climb to the parent, so this one is bound on the field itself. The last
    // argument makes the dialog the object the handler runs on; without it OnDropFile would be
    // called with the text control as its object.
    TextCtrl1->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(elliptic_encipher::OnDropFile), nullptr, this);

    // Has to follow build_controls, because show_recipient writes into the fields at once.
    choose_default_key();
    // Replaces the selection that build_controls made, which was the last entry.
    Choice1->SetSelection(cipher_entry_of_setting(context.settings.def_cip));
}

// The control pointers are not deleted here, since wxWidgets destroys child windows together with
// their parent.
elliptic_encipher::~elliptic_encipher() = default;

void elliptic_encipher::build_controls() {
    // Three columns are fixed and the zero lets the sizer work out the rows. Cells fill from left
    // to right in the order of the add calls, so each row below needs exactly three of them and a
    // gap needs add_empty_cell; leaving one out would shift everything after it.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int left_top = wxALIGN_LEFT | wxALIGN_TOP;
    auto coloured = [](wxWindow* w, int r, int g, int b) { w->SetBackgroundColour(wxColour(r, g, b)); };

    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Exit/Cancel", wxDefaultSize, 11);
    coloured(Button4, 232, 163, 163);
    qv::add_cell(*grid, Button4, centred);
    StaticText1 = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Elliptic Encipher", wxSize(232, 36), 15);
    qv::add_cell(*grid, StaticText1, centred);
    qv::add_empty_cell(*grid, centred);

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to enciph:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText2, right);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(572, 23), 7);
    qv::add_cell(*grid, TextCtrl1, centred);
    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Select File", wxSize(130, -1), 8);
    qv::add_cell(*grid, Button1, centred);

    qv::add_empty_cell(*grid, centred);
    StaticText3 =
        qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Public Key of Recipient", wxDefaultSize, 11);
    qv::add_cell(*grid, StaticText3, wxALIGN_LEFT | wxALIGN_BOTTOM);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Load_Ext_Key\n from store", wxSize(130, -1), 8);
    qv::add_cell(*grid, Button2, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    StaticText8 = qv::make_label(this, ID_STATICTEXT8, "ID_STATICTEXT8", "Key ID:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText8, right);
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", qv::tr("key_id"), wxSize(235, 23), 8);
    coloured(TextCtrl2, 191, 248, 203);
    qv::add_cell(*grid, TextCtrl2, left);
    TextCtrl7 = qv::make_field(this, ID_TEXTCTRL7, "ID_TEXTCTRL7", qv::tr("Domnam"), wxSize(100, 20), 7);
    // Disabled against typing, yet GetValue still works on it: do_encipher takes the domain name
    // from here. The text changes only together with a key record, while Ax and Ay stay open to
    // editing.
    TextCtrl7->Disable();
    qv::add_cell(*grid, TextCtrl7, centred);

    StaticText9 = qv::make_label(this, ID_STATICTEXT9, "ID_STATICTEXT9", "Full Name:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText9, right);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", qv::tr("fullnam"), wxSize(430, 23), 8);
    coloured(TextCtrl3, 177, 249, 187);
    qv::add_cell(*grid, TextCtrl3, left_top);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Load_Ext_Key\nfrom File", wxSize(130, -1), 8);
    qv::add_cell(*grid, Button3, centred);

    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Ax:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText4, wxALIGN_RIGHT | wxALIGN_BOTTOM);
    TextCtrl4 = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(572, 23), 7);
    coloured(TextCtrl4, 187, 242, 194);
    qv::add_cell(*grid, TextCtrl4, wxALIGN_LEFT | wxALIGN_BOTTOM);
    NadaBox = qv::make_check_box(this, ID_NADABOX, "ID_NADABOX", "Apply REZE Cap", wxSize(130, 21), 8);
    NadaBox->SetValue(false);
    qv::add_cell(*grid, NadaBox, centred);

    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "Ay:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText5, right);
    TextCtrl5 = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(572, 23), 7);
    coloured(TextCtrl5, 203, 246, 209);
    qv::add_cell(*grid, TextCtrl5, left_top);
    Button6 = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "What is a \nREZE Cap?", wxSize(130, -1), 7);
    coloured(Button6, 255, 255, 255);
    qv::add_cell(*grid, Button6, centred);

    StaticText7 = qv::make_label(this, ID_STATICTEXT7, "ID_STATICTEXT7", "Cipherfile\nName", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText7, right);
    // The text is only a placeholder until take_file_to_encipher proposes a name. do_encipher uses
    // whatever stands here at that moment.
    TextCtrl6 = qv::make_field(this, ID_TEXTCTRL6, "ID_TEXTCTRL6", qv::tr("Cipher Filename"), wxSize(572, 23), 7);
    coloured(TextCtrl6, 255, 207, 248);
    qv::add_cell(*grid, TextCtrl6, left);
    StaticText6 = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "Select Base Cipher", wxSize(180, -1), 8,
                                 wxALIGN_CENTRE);
    qv::add_cell(*grid, StaticText6, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);

    qv::add_empty_cell(*grid, centred);
    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Do Encipher", wxSize(224, 34), 11);
    coloured(Button5, 81, 181, 238);
    qv::add_cell(*grid, Button5, centred);
    Choice1 = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(180, 29), 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE1");
    // The control is created without entries and appended to in array order, which keeps the
    // selection index equal to the index in cipher_entries.
    for (const char* entry : cipher_entries) Choice1->Append(qv::tr(entry));
    Choice1->SetSelection(last_cipher_entry);
    Choice1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Choice1, left_top);

    // From here on the dialog owns the grid and will delete it.
    SetSizer(grid);
    Layout();
    SetClientSize(wxSize(908, 382));
}

// The default key is loaded only while the start-up placeholder is current:
// a key chosen since stays, whatever the settings name.
void elliptic_encipher::choose_default_key() {
    if (context.keys.pubkey.key_id == qv::tr("Trivial") &&
        !context.session.load_pubkey(context.keys.pubkey, context.settings.pubkey)) {
        show_timed_message(qv::tr("Could not load default public key!"), 5);
        // The name that could not be loaded is not kept in the settings. The dialog still opens,
        // with the key that is in the context.
        context.settings.pubkey = qv::tr("empty");
    }
    // The dialog works on its own copy, so a key read from a file and then refused does not
    // disturb the context's current key.
    recipient_key = context.keys.pubkey;
    show_recipient();
}

// Goes one way only, from record to fields. What the user types into Ax or Ay does not return to
// recipient_key, and the next call of this method overwrites it.
void elliptic_encipher::show_recipient() {
    TextCtrl2->ChangeValue(recipient_key.key_id);
    TextCtrl3->ChangeValue(recipient_key.holder_name);
    TextCtrl7->ChangeValue(recipient_key.domain_name);
    TextCtrl4->ChangeValue(qv::coordinate_hex(recipient_key.A.x));
    TextCtrl5->ChangeValue(qv::coordinate_hex(recipient_key.A.y));
}

void elliptic_encipher::on_exit(wxCommandEvent&) { Close(false); }

void elliptic_encipher::on_reze_help(wxCommandEvent&) { qv::show_reze_explanation(true); }

void elliptic_encipher::select_file(wxCommandEvent&) {
    if (!guard_action()) return;
    plain_path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to encipher"),
                                 qv::crypt_start_folder(context), wxEmptyString, "*.*");
    // An empty answer has already replaced plain_path, but the file field keeps its text. As
    // do_encipher reads the field, an earlier choice remains in force.
    if (plain_path.empty()) {
        show_timed_message(qv::tr("No file selcted\naborting!"), 2);
        return;
    }
    qv::take_file_to_encipher(plain_path, *TextCtrl1, *TextCtrl6, context);
}

void elliptic_encipher::OnDropFile(wxDropFilesEvent& event) {
    const wxString name = qv::dropped_file_to_encipher(event, true);
    // The name stays in a local until the drop is accepted, so a refused drop leaves the earlier
    // file and the proposed name in place.
    if (name.empty()) return;
    plain_path = name;
    qv::take_file_to_encipher(name, *TextCtrl1, *TextCtrl6, context);
}

void elliptic_encipher::load_key_from_store(wxCommandEvent&) {
    if (!guard_action()) return;
    {
        // The picker replaces the record by an accepted key, or leaves it.
        LoadEllKey picker(this, &recipient_key, context, -1);
        (void)picker.ShowModal();
    }
    // The picker runs its own event loop for as long as the user likes, so the check made before
    // it is repeated before the key is shown and passed on.
    if (!guard_action()) return;
    TextCtrl2->ChangeValue(recipient_key.key_id);
    TextCtrl3->ChangeValue(recipient_key.holder_name);
    TextCtrl7->ChangeValue(recipient_key.domain_name);
    // An unknown domain only brings a warning here, and the key is still shown and made current.
    // load_key_from_file is stricter and goes back to the earlier key.
    if (!known_domains.contains(recipient_key.domain_name))
        show_timed_message(qv::tr("key domain not known\nwon't be able to encipher!"), 5);
    TextCtrl4->ChangeValue(qv::coordinate_hex(recipient_key.A.x));
    TextCtrl5->ChangeValue(qv::coordinate_hex(recipient_key.A.y));
    // The key becomes the current one in the context, and the next line makes its id the default
    // that choose_default_key asks the session for. A key from a file sets only the first of the
    // two.
    context.keys.pubkey = recipient_key;
    context.settings.pubkey = recipient_key.key_id;
}

void elliptic_encipher::load_key_from_file(wxCommandEvent&) {
    // read_pell writes straight into recipient_key, so the old record is saved first and each
    // failing way out puts it back. The fields are not touched before the key has passed, so they
    // need no restoring.
    const ell_pubkey before = recipient_key;
    if (!guard_action()) return;
    const wxString folder = context.key_tray ? *context.key_tray : wxString();
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to open"), folder,
                                          wxEmptyString, qv::tr("*.pell"));
    if (!read_pell(recipient_key, path)) {
        recipient_key = before;
        return;
    }
    // Looked up before the check of the key itself, so that an unknown domain gets a message of
    // its own. On success recipient_domain holds the domain found.
    if (!qv::find_cipher_domain(context.keys, recipient_key.domain_name, recipient_domain)) {
        show_timed_message(qv::tr("unknown key domain name!\nwont be able to encipher with this key."), 8);
        recipient_key = before;
        return;
    }
    // The operation's own test: on the curve, not the neutral element, both
    // coordinates below p, and names a header can carry.
    ell_domain checked;
    switch (check_recipient_key(recipient_key, checked)) {
    // The outcome type is shared with the enciphering run. Here this value only means that the key
    // passed; no file has been enciphered.
    case encipher_outcome::enciphered:
        show_recipient();
        context.keys.pubkey = recipient_key;
        return;
    case encipher_outcome::unreadable_key_names:
        show_encipher_outcome(encipher_outcome::unreadable_key_names);
        break;
    default:
        qv::message_box(
            qv::tr("key is incompatible with current domain\n will not load!\nresetting to last valid key"));
        break;
    }
    // Reached by the failing cases only, since the accepted one returns inside the switch.
    recipient_key = before;
}

void elliptic_encipher::do_encipher(wxCommandEvent&) {
    if (!guard_action()) return;
    encipher_request request;
    // The field counts rather than the member, so a path typed by hand is enciphered as well as a
    // chosen or dropped one.
    plain_path = TextCtrl1->GetValue();
    request.plain_path = plain_path;
    // A null answer is turned into an empty algorithm name, so the request carries a proper string
    // in either case.
    const char* algorithm = encipher_choice_algorithm(Choice1->GetSelection());
    request.algorithm = algorithm ? wxString(algorithm) : wxString();
    // The header names the key id of the record; the point is the one the
    // fields show, and the domain the one the domain field names.
    request.recipient = recipient_key;
    request.recipient.domain_name = TextCtrl7->GetValue();
    (void)request.recipient.A.x.from_hex(TextCtrl4->GetValue());
    (void)request.recipient.A.y.from_hex(TextCtrl5->GetValue());
    request.cipher_path = TextCtrl6->GetValue();
    request.cap = NadaBox->GetValue();
    (void)qv::find_cipher_domain(context.keys, request.recipient.domain_name, recipient_domain);

    // Declared outside the callback so that the keyword can still be reached once encipher_for_key
    // has returned. If the callback is not run, answer just keeps its initial state.
    cap_answer answer;
    const encipher_outcome outcome = encipher_for_key(request, [this, &answer] {
        answer = qv::ask_cap_question(this, qv::tr("cipher will be REZE-Capped, give REZE-Cap key!"));
        return answer;
    });
    // Done before the switch because a message box waits for the user, and the keyword would stay
    // in this object for as long as the box is open.
    qv::wipe_text(answer.keyword);
    switch (outcome) {
    case encipher_outcome::recipient_point_refused:
        qv::message_box(qv::tr("Public key is incompatible with current domain\n will not encipher"));
        break;
    default:
        show_encipher_outcome(outcome);
        break;
    }
}
