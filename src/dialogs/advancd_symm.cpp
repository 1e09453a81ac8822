/*
 * Collects a file name, a password, a salt, a stretch factor and a cipher choice, and hands them
 * to the free functions that encipher or decipher the file. do_symmetric picks the direction from
 * the end of the file name; the two force buttons go straight to run_encipher or run_decipher. The
 * salt lives twice, as salt_number and as text in salt_field: show_salt copies it to the field,
 * take_salt reads it back before a preview or an encipherment. After a run, its outcome decides
 * whether the password fields are emptied; the destructor empties them in any case.
 */
#include "advancd_symm.h"

#include <algorithm>
#include <cstring>

#include <openssl/evp.h>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "curve.h"
#include "dialog_style.h"
#include "dropped_files.h"
#include "file_drop.h"
#include "messages.h"
#include "password_cipher.h"
#include "secret_field.h"
#include "secure_buffer.h"

// The digits say nothing about place or role: ID_TEXTCTRL6 is the second password field,
// ID_BUTTON5 and ID_BUTTON6 are the two force buttons. Connect finds a control by its id, so a
// control and its handler have to use the same constant.
const long advancd_symm::ID_BUTTON1 = wxNewId();
const long advancd_symm::ID_STATICTEXT1 = wxNewId();
const long advancd_symm::ID_STATICTEXT2 = wxNewId();
const long advancd_symm::ID_TEXTCTRL1 = wxNewId();
const long advancd_symm::ID_BUTTON3 = wxNewId();
const long advancd_symm::ID_STATICTEXT7 = wxNewId();
const long advancd_symm::ID_TEXTCTRL4 = wxNewId();
const long advancd_symm::ID_LEGACY_BOX = wxNewId();
const long advancd_symm::ID_STATICTEXT8 = wxNewId();
const long advancd_symm::ID_TEXTCTRL5 = wxNewId();
const long advancd_symm::ID_BUTTON7 = wxNewId();
const long advancd_symm::ID_STATICTEXT3 = wxNewId();
const long advancd_symm::ID_TEXTCTRL2 = wxNewId();
const long advancd_symm::ID_BUTTON4 = wxNewId();
const long advancd_symm::ID_STATICTEXT4 = wxNewId();
const long advancd_symm::ID_SPINCTRL1 = wxNewId();
const long advancd_symm::ID_STATICTEXT5 = wxNewId();
const long advancd_symm::ID_CHOICE1 = wxNewId();
const long advancd_symm::ID_STATICTEXT6 = wxNewId();
const long advancd_symm::ID_PLSC = wxNewId();
const long advancd_symm::ID_BUTTON2 = wxNewId();
const long advancd_symm::ID_TEXTCTRL3 = wxNewId();
const long advancd_symm::ID_BUTTON5 = wxNewId();
const long advancd_symm::ID_STATICTEXT9 = wxNewId();
const long advancd_symm::ID_BUTTON6 = wxNewId();
const long advancd_symm::ID_STATICTEXT10 = wxNewId();
const long advancd_symm::ID_TEXTCTRL6 = wxNewId();

namespace {

// Start value of the spin control; it has to lie within that control's range, 0 to
// password_stretch_max.
constexpr int stretch_default = 40;

// The cipher choice preselected for each default cipher of the settings
// (their table has nine entries); any other value selects nothing.
constexpr int choice_for_default_cipher[9] = {0, 11, 16, 14, 12, 13, 5, 9, 17};

// What a password field holds, as the operations take it.
password_bytes typed_password(wxTextCtrl* field) { return qv::read_secret_field(*field); }

// A short fingerprint of the key: the first 8 bytes of the SHA-256 digest of
// its 512 bytes, in four groups. It tells two keys apart without showing
// anything that helps to rebuild one.
wxString key_fingerprint(const longnumber& key) {
    // The buffer starts as zeros and the copy is cut to the smaller length, so a key of less
    // capacity is padded: with a capacity of 256, 256 bytes are copied and the other 256 stay
    // zero. The digest thus covers the same number of bytes for every key.
    qv::secure_buffer bytes(password_key_length, 0);
    std::memcpy(bytes.data(), key.digits, std::min<std::uint32_t>(key.capacity, password_key_length));
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty text; the preview then shows its heading with nothing after
    // it.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_sha256(), nullptr) != 1 || length < 8)
        return wxString();
    static const char hex[] = "0123456789abcdef";
    wxString text;
    for (int i = 0; i < 8; ++i) {
        // A blank goes in before bytes 2, 4 and 6, which makes four groups of four digits, 19
        // characters in all.
        if (i > 0 && i % 2 == 0) text += ' ';
        // High half first: a byte of 0x3f gives 3 from the shift and 15 from the mask, so "3f".
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

}  // namespace

// The id, position and size arguments are ignored; Create gets -1 and the defaults. build_controls
// has to run before the rest, which uses the controls it makes. The context is kept as a member,
// and the later handlers read keys and settings from it.
advancd_symm::advancd_symm(wxWindow* parent, const qv::dialog_context& context_, wxWindowID, const wxPoint&,
                           const wxSize&)
    : context(context_) {
    Create(parent, -1, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    build_controls();

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::abort_exit));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::select_file));
    // Return in either password field does the same as the "Do symmetric" button. The event is
    // sent because both fields are made with wxTE_PROCESS_ENTER.
    Connect(ID_TEXTCTRL4, wxEVT_TEXT_ENTER, wxCommandEventHandler(advancd_symm::do_symmetric));
    Connect(ID_TEXTCTRL6, wxEVT_TEXT_ENTER, wxCommandEventHandler(advancd_symm::do_symmetric));
    qv::take_return_key(*password_field);
    qv::take_return_key(*again_field);
    Connect(ID_BUTTON7, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::preview_kdf));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::new_salt));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::do_symmetric));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::encipher_salted_file));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(advancd_symm::OnDecipher));
    file_field->DragAcceptFiles(true);
    // Connected on the field itself with this dialog as the receiver: a drop event is no command
    // event and does not travel up from the child to its parent.
    file_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(advancd_symm::OnDropFile), nullptr, this);

    // For display: the key derivation takes the domain from context.keys.stretch_domain and does
    // not read this field.
    domain_field->ChangeValue(context.keys.stretch_domain.name);
    // new_salt does not look at its event, so an empty one serves. The call gives the dialog a
    // salt from the start, without which the first take_salt would read an empty field.
    wxCommandEvent none;
    new_salt(none);
    preselect_cipher();
    file_field->SetFocus();
}

// Cells are filled from left to right, three to a row, in the order of the add calls, and the tab
// order follows the order in which the controls are created. A control moved to another place
// therefore needs both its creation and its add call moved. Empty cells fill rows that have two
// controls; leaving one out would shift everything after it by a column.
void advancd_symm::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int centre = wxALIGN_CENTER;

    exit_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Abort/Exit", wxDefaultSize, 11);
    exit_button->SetBackgroundColour(wxColour(251, 202, 202));
    qv::add_cell(*grid, exit_button, left);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Advanced (Salt+Stretch) Symmetric En- Deciphering",
                             wxDefaultSize, 13, wxALIGN_CENTRE);
    qv::add_cell(*grid, heading, centre);
    qv::add_empty_cell(*grid, centre);

    file_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to\noperate on:", wxDefaultSize, 8,
                                wxALIGN_RIGHT);
    qv::add_cell(*grid, file_label, right);
    file_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(420, -1), 7);
    qv::add_cell(*grid, file_field, left);
    select_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Select File", wxDefaultSize, 10);
    qv::add_cell(*grid, select_button, left);

    password_label = qv::make_label(this, ID_STATICTEXT7, "ID_STATICTEXT7", "Password here:", wxDefaultSize, 8,
                                    wxALIGN_RIGHT);
    qv::add_cell(*grid, password_label, right);
    password_field = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(420, -1), 7,
                                    wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    password_field->SetBackgroundColour(wxColour(247, 190, 190));
    qv::add_cell(*grid, password_field, left);
    legacy_box = qv::make_check_box(this, ID_LEGACY_BOX, "ID_LEGACY_BOX", "legacy passwd\n KDF", wxDefaultSize, 7);
    legacy_box->SetValue(false);
    qv::add_cell(*grid, legacy_box, left);

    again_label = qv::make_label(this, ID_STATICTEXT10, "ID_STATICTEXT10", "Password again\n(to encipher):",
                                 wxDefaultSize, 8, wxALIGN_RIGHT);
    qv::add_cell(*grid, again_label, right);
    again_field = qv::make_field(this, ID_TEXTCTRL6, "ID_TEXTCTRL6", wxString(), wxSize(420, -1), 7,
                                 wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    again_field->SetBackgroundColour(wxColour(247, 190, 190));
    qv::add_cell(*grid, again_field, left);
    qv::add_empty_cell(*grid, centre);

    key_label = qv::make_label(this, ID_STATICTEXT8, "ID_STATICTEXT8", "enhanced key\nmade by stretching\nand salting:",
                               wxDefaultSize, 8, wxALIGN_RIGHT);
    qv::add_cell(*grid, key_label, right);
    // Read-only and without password masking, since preview_kdf writes a fingerprint here and not
    // the key.
    key_field = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(420, 50), 7,
                               wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL);
    key_field->SetBackgroundColour(wxColour(233, 224, 224));
    key_field->SetForegroundColour(wxColour(8, 3, 202));
    qv::add_cell(*grid, key_field, left);
    preview_button = qv::make_button(this, ID_BUTTON7, "ID_BUTTON7", "preview\nKDF result", wxDefaultSize, 8);
    qv::add_cell(*grid, preview_button, left);

    salt_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Salt:", wxDefaultSize, 8, wxALIGN_RIGHT);
    qv::add_cell(*grid, salt_label, right);
    // Read-only, so its text changes through show_salt alone; take_salt can count on finding there
    // what show_salt wrote.
    salt_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(420, -1), 7, wxTE_READONLY);
    salt_field->SetFont(wxFont(7, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                               "Liberation Sans", wxFONTENCODING_DEFAULT));
    salt_field->SetForegroundColour(wxColour(144, 144, 144));
    qv::add_cell(*grid, salt_field, left);
    salt_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "New/other salt", wxDefaultSize, 8);
    qv::add_cell(*grid, salt_button, left);

    stretch_label = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "stretch factor:", wxDefaultSize, 8,
                                   wxALIGN_RIGHT);
    qv::add_cell(*grid, stretch_label, right);
    // The range limits what GetValue can return, so preview and encipherment get a factor from 0
    // to password_stretch_max.
    stretch_spin = new wxSpinCtrl(this, ID_SPINCTRL1, wxString::Format("%d", stretch_default), wxDefaultPosition,
                                  wxDefaultSize, wxSP_ARROW_KEYS, 0, password_stretch_max, stretch_default,
                                  "ID_SPINCTRL1");
    stretch_spin->SetValue(stretch_default);
    stretch_spin->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, stretch_spin, left);
    qv::add_empty_cell(*grid, centre);

    cipher_label = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "cipher algortihm", wxDefaultSize, 8,
                                  wxALIGN_RIGHT);
    qv::add_cell(*grid, cipher_label, right);
    cipher_choice = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0,
                                 wxDefaultValidator, "ID_CHOICE1");
    // The row number is the choice number: run_encipher passes GetSelection on as it is. A place
    // without an entry therefore gets an empty row instead of being skipped; if place 3 had none,
    // the entry of place 4 would still sit in row 4.
    for (int i = 0; i < password_cipher_choice_count; ++i) {
        const password_cipher_choice* c = password_choice_at(i);
        cipher_choice->Append(c ? qv::tr(c->label) : wxString());
    }
    cipher_choice->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, cipher_choice, left);
    domain_label = qv::make_label(this, ID_STATICTEXT6, "ID_STATICTEXT6", "stretch elliptic\ndomain name",
                                  wxDefaultSize, 8, wxALIGN_CENTRE);
    domain_label->SetForegroundColour(wxColour(80, 80, 80));
    qv::add_cell(*grid, domain_label, centre);

    plsc_box = qv::make_check_box(this, ID_PLSC, "ID_PLSC", "Payload size \ncamouflage", wxDefaultSize, 8);
    plsc_box->SetValue(true);
    qv::add_cell(*grid, plsc_box, left);
    do_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Do symmetric", wxDefaultSize, 10);
    do_button->SetBackgroundColour(wxColour(207, 206, 247));
    qv::add_cell(*grid, do_button, centre);
    domain_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", wxString(), wxDefaultSize, 7, wxTE_READONLY);
    domain_field->SetForegroundColour(wxColour(144, 144, 144));
    qv::add_cell(*grid, domain_field, left);

    force_encipher_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Force\nENcipher", wxDefaultSize, 8);
    force_encipher_button->SetBackgroundColour(wxColour(245, 210, 129));
    qv::add_cell(*grid, force_encipher_button, left);
    force_hint = qv::make_label(this, ID_STATICTEXT9, "ID_STATICTEXT9",
                                "<- Use these lower buttons to override  en- or decipher action based on filname "
                                "extension ->",
                                wxDefaultSize, 8);
    qv::add_cell(*grid, force_hint, centre);
    force_decipher_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Force\nDEcipher", wxDefaultSize, 8);
    force_decipher_button->SetBackgroundColour(wxColour(226, 253, 247));
    qv::add_cell(*grid, force_decipher_button, left);

    qv::fit_dialog(*this, grid);
}

// The child windows are destroyed by the base class after this body, so the fields can still be
// emptied here. This covers the ways out that keep the passwords, such as abort_exit.
advancd_symm::~advancd_symm() { clear_passwords(); }

void advancd_symm::preselect_cipher() {
    // Read as unsigned: the settings' "none" (-1) selects nothing.
    const auto index = static_cast<std::uint32_t>(context.settings.def_cip);
    // A setting of 2 selects row 16, for example, while -1 turns into 4294967295 and fails the
    // test. The largest row in the table is 17, so the list needs at least 18 rows. With nothing
    // selected, GetSelection gives -1.
    if (index <= 8) cipher_choice->SetSelection(choice_for_default_cipher[index]);
}

// Number to field. If to_hex fails, the field keeps the salt it showed before.
void advancd_symm::show_salt() {
    salt_number.setsize(1);
    if (salt_number.to_hex(salt_text)) salt_field->ChangeValue(salt_text);
}

// Field to number, the counterpart of show_salt. It overwrites salt_number, so a number that was
// changed but not shown would be lost here.
void advancd_symm::take_salt() {
    salt_text = salt_field->GetValue();
    salt_number.from_hex(salt_text);
}

// Empties both fields, whichever direction ran. A null pointer is passed over, and calling it
// again on empty fields changes nothing, as happens when the destructor follows a finished run.
void advancd_symm::clear_passwords() {
    for (wxTextCtrl* field : {password_field, again_field})
        if (field) qv::empty_secret_field(*field);
}

// There is no IsModal test before EndModal, so this dialog has to be run with ShowModal.
void advancd_symm::abort_exit(wxCommandEvent&) { EndModal(exited); }

void advancd_symm::select_file(wxCommandEvent&) {
    const qv::dialog_settings& settings = context.settings;
    // The folder of the last chosen or dropped file comes first; cryptpath is used while there is
    // none.
    const wxString start = settings.last_crypt_dir.empty() ? settings.cryptpath : settings.last_crypt_dir;
    const wxString chosen = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to operate on"), start,
                                            wxEmptyString, qv::tr("plainfiles (*.*)|*|ciphers(*.ciph)|*.ciph"));
    // An empty result leaves both the field and the remembered folder as they were.
    if (chosen.empty()) {
        qv::show_message_box(qv::tr("file doesn't exist!\nDo nothing!"), qv::tr("Message"));
        return;
    }
    file_field->ChangeValue(chosen);
    context.settings.last_crypt_dir = qv::folder_of(chosen);
}

// Sorts a drop by what it holds: a single folder and an empty drop are each refused with a message
// here, anything else goes to single_dropped_file. One file gives its name; for two files, or
// whatever else that function answers with an empty name, the handler leaves quietly and the field
// keeps its text.
void advancd_symm::OnDropFile(wxDropFilesEvent& event) {
    const wxArrayString files = dropped_names(event);
    // Lives until the handler returns, so it also spans the messages shown below.
    drop_in_progress busy;
    if (files.size() == 1 && wxFileName::DirExists(files[0])) {
        show_timed_message(qv::tr("Directoryname!\nCan only enter single filename here.\nDrop rejected!"), 3);
        return;
    }
    if (files.empty()) {
        show_timed_message(qv::tr("Can only enter single filename here.\nDrop rejected!"), 3);
        return;
    }
    const wxString name = qv::single_dropped_file(files, false);
    if (name.empty()) return;
    file_field->ChangeValue(name);
    context.settings.last_crypt_dir = qv::folder_of(name);
}

// Derives the key from the same inputs an encipherment would use: the password, the salt in the
// field, the stretch factor, the legacy box and the stretch domain. The key stays in a local
// variable and just its fingerprint is shown. The second password field is not compared, and the
// passwords stay in their fields.
void advancd_symm::preview_kdf(wxCommandEvent&) {
    const password_bytes password = typed_password(password_field);
    take_salt();
    longnumber key;
    if (!derive_password_key(password, salt_number, context.keys.stretch_domain, stretch_spin->GetValue(),
                             legacy_box->GetValue(), key))
        return;  // told why; the preview keeps what it showed
    key_field->ChangeValue(qv::tr("fingerprint of the key (SHA-256, first 8 bytes):\n") + key_fingerprint(key));
}

// The new number has to be shown at once: take_salt reads the field back before each use, so a
// number left unshown would be replaced by the old salt.
void advancd_symm::new_salt(wxCommandEvent&) {
    salt_number.makerand(32);
    show_salt();
}

// Chooses by the end of the name, with upper and lower case told apart: "notes.ciph" is
// deciphered, "notes.txt" and "notes.CIPH" are enciphered. An empty field or the name of a folder
// fails the file test and stops here. The force buttons skip this test and leave a missing file to
// the operation, which has an input_missing outcome for it.
void advancd_symm::do_symmetric(wxCommandEvent&) {
    const wxString name = file_field->GetValue();
    if (!wxFileName::FileExists(name)) {
        show_timed_message(qv::tr("file to encipher does not exist!\nDo Nothing."), 3);
        return;
    }
    if (name.EndsWith(qv::tr("ciph")))
        run_decipher();
    else
        run_encipher();
}

// Shares its name with the free function that does the work, which is why run_encipher calls that
// one with a leading "::".
void advancd_symm::encipher_salted_file(wxCommandEvent&) { run_encipher(); }

void advancd_symm::OnDecipher(wxCommandEvent&) { run_decipher(); }

// Gathers the settings of the dialog into a request, runs the encipherment and then brings the
// salt field and the password fields into line with what happened.
void advancd_symm::run_encipher() {
    password_encipher_request request;
    request.input = file_field->GetValue();
    // It is -1 when no row is selected; the value is passed on unchecked, and no_algorithm is
    // among the outcomes handled below.
    request.choice = cipher_choice->GetSelection();
    request.stretch = stretch_spin->GetValue();
    request.legacy_kdf = legacy_box->GetValue();
    request.camouflage = plsc_box->GetValue();
    take_salt();
    password_cipher_report report;
    password_encipher_outcome outcome;
    {
        // The two copies of the passwords end with this block, before the outcome is looked at, so
        // they do not last longer than the call that needs them.
        const password_bytes password = typed_password(password_field);
        const password_bytes again = typed_password(again_field);
        // Without the "::" the name would be looked up in the class first and find the button
        // handler, which takes an event, and the call would not compile.
        outcome = ::encipher_salted_file(request, password, again, salt_number, context.keys.stretch_domain, &report);
    }
    // The run can report a new salt. It has to reach the field, or the next take_salt would bring
    // the earlier one back.
    if (report.new_salt) show_salt();
    // The operation has told the user how the run went. Once the password has
    // been compared or stretched it leaves the fields; a run that stopped
    // before (no file, no cipher chosen) keeps it for the next try.
    switch (outcome) {
    // Every outcome is named and there is no default branch, so a compiler that checks enum
    // switches can point out a new one. Whoever adds an outcome has to decide whether the
    // passwords go or stay.
    case password_encipher_outcome::enciphered:
    case password_encipher_outcome::passwords_differ:
    case password_encipher_outcome::no_password:
    case password_encipher_outcome::stretch_failed:
    case password_encipher_outcome::engine_failed:
    case password_encipher_outcome::mac_failed:
    case password_encipher_outcome::write_failed:
        clear_passwords();
        break;
    case password_encipher_outcome::input_missing:
    case password_encipher_outcome::name_too_long:
    case password_encipher_outcome::no_algorithm:
        break;
    }
}

// Hands over the file name, the password, the legacy box and the stretch domain. Salt, stretch
// factor, cipher choice and camouflage box are not passed, so their settings in the dialog have no
// bearing on a decipherment, and the second password is not needed either.
void advancd_symm::run_decipher() {
    const wxString cipher = file_field->GetValue();
    // A file of the older form carries no MAC: it is read only when the user
    // says so, and anything but a clear yes refuses it.
    auto accept_unchecked = [] {
        // Passed along as a callback, because the form of the file is not known here: the question
        // can be put in the middle of the run, once the file has been looked at. Only the answer 1
        // counts as consent.
        return qv::ask_yes_no(qv::tr("This cipher file is of the older form and carries no MAC: whether it was "
                                     "altered cannot be checked.\nDecipher it all the same?")) == 1;
    };
    password_decipher_outcome outcome;
    {
        const password_bytes password = typed_password(password_field);
        outcome = decipher_salted_file(cipher, password, legacy_box->GetValue(), context.keys.stretch_domain,
                                       accept_unchecked);
    }
    switch (outcome) {
    // In these cases both fields are emptied, so after a rejected run the password has to be typed
    // again before the next try.
    case password_decipher_outcome::deciphered:
    case password_decipher_outcome::no_password:
    case password_decipher_outcome::stretch_failed:
    case password_decipher_outcome::rejected:
    case password_decipher_outcome::engine_failed:
    case password_decipher_outcome::write_failed:
        clear_passwords();
        break;
    // These outcomes concern the file, its name or its header, or the user's refusal of an
    // unchecked file. The password stays, so another file can be tried without typing it again.
    case password_decipher_outcome::input_missing:
    case password_decipher_outcome::name_too_long:
    case password_decipher_outcome::no_output_name:
    case password_decipher_outcome::no_header_mark:
    case password_decipher_outcome::unreadable:
    case password_decipher_outcome::header_broken:
    case password_decipher_outcome::no_algorithm:
    case password_decipher_outcome::unchecked_refused:
        break;
    }
}
