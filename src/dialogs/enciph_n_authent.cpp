/*
 * Gathers a document, an output name, a recipient's public key, a signer's private key and the
 * algorithm choices, and hands them as one request to sign_and_encipher. The constructor builds
 * the controls, loads default keys where placeholders are current and preselects hash and cipher
 * from the settings. The file handlers write the two path fields, which the run reads back; the
 * key handlers update recipient_key and the current keys of the context. A repeating timer disarms
 * the session and closes the dialog past a tick limit, and the shared busy flag holds that off
 * while an action runs.
 */
#include "enciph_n_authent.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "Cap_Questn.h"
#include "LoadEllKey.h"
#include "busy_flag.h"
#include "dialog_style.h"
#include "elliptic_cipher.h"
#include "elliptic_encipher.h"
#include "ellky_load1.h"
#include "file_drop.h"
#include "messages.h"
#include "secret_text.h"
#include "sign_files.h"

const long enciph_n_authent::ID_BUTTON1 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT1 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT2 = wxNewId();
const long enciph_n_authent::ID_TEXTCTRL1 = wxNewId();
const long enciph_n_authent::ID_BUTTON2 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT5 = wxNewId();
const long enciph_n_authent::ID_TEXTCTRL4 = wxNewId();
const long enciph_n_authent::ID_BUTTON7 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT3 = wxNewId();
const long enciph_n_authent::ID_TEXTCTRL2 = wxNewId();
const long enciph_n_authent::ID_BUTTON3 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT4 = wxNewId();
const long enciph_n_authent::ID_TEXTCTRL3 = wxNewId();
const long enciph_n_authent::ID_BUTTON4 = wxNewId();
const long enciph_n_authent::ID_CHECKBOX2 = wxNewId();
const long enciph_n_authent::ID_BUTTON5 = wxNewId();
const long enciph_n_authent::ID_NADACHECKBOX = wxNewId();
const long enciph_n_authent::ID_STATICTEXT10 = wxNewId();
const long enciph_n_authent::ID_STATICTEXT11 = wxNewId();
const long enciph_n_authent::ID_BUTTON6 = wxNewId();
const long enciph_n_authent::ID_CHOICE2 = wxNewId();
const long enciph_n_authent::ID_CHOICE1 = wxNewId();
const long enciph_n_authent::ID_TIMER1 = wxNewId();

namespace {

// The order is part of the logic: the run passes the selected index to sign_encipher_choice_hash,
// and hash_entry_of_setting computes indices into this list. Moving or inserting an entry needs
// matching changes in both.
const char* const hash_entries[] = {"sha256 (32 byte)",           "sha512 (64 byte)",
                                    "JH  (64 byte)",              "skein(128 byte)",
                                    "Zozud_b  (512 byte, 2-pth)", "Zozud_c  (512 byte, 3-pth)",
                                    "Zozud_d  (512 byte, 4-pth)"};
// A zero-based index, so 3 is the skein entry. It is selected while the list is built and stays
// the choice for a setting out of range.
constexpr int unset_hash_entry = 3;

// The selected index goes to sign_encipher_choice_algorithm, and the table in
// cipher_entry_of_setting holds indices into this list, so the order must agree with both.
const char* const cipher_entries[] = {"Zozud_l   (1kbyte 2_pth, CBC)",    "Zozud_lb (1kbyte 2_pth, CBC)",
                                      "Zozud_lc (1kbyte 3_pth, CBC)",     "Zozud_ld (1kbyte 4_pth, CBC)",
                                      "AES         (16 byte, CBC)",       "Threefish(1 kbyte, CNT)",
                                      "D_jeu_8d   (Blsiz 4k, 2_paths)",   "F_cnt_1c   (Blsiz 4k, 3_paths)",
                                      "F_cnt_1d   (Blsiz 4k, 4_paths)",   "flightx ((Blsiz 4k,marginal sec.)",
                                      "chimera(4k, 4 paranoiacs)"};
// Zero-based as well: 6 is the D_jeu_8d entry.
constexpr int unset_cipher_entry = 6;

// The entries the settings' defaults preselect, by their indices in the
// Settings dialog's lists.
int hash_entry_of_setting(std::int32_t def_hash) {
    // The unsigned cast turns a negative setting into a very large number, so one comparison
    // refuses both ends. Settings 0 to 5 move up by one: 0 gives entry 1 (sha512) and 5 gives
    // entry 6 (Zozud_d), while -1 or 6 gives unset_hash_entry.
    return static_cast<std::uint32_t>(def_hash) <= 5 ? def_hash + 1 : unset_hash_entry;
}
int cipher_entry_of_setting(std::int32_t def_cip) {
    // Indexed by the setting, with the list entry as the value: setting 0 gives entry 4 (AES), 6
    // gives entry 0 (Zozud_l) and 8 gives entry 10 (chimera). The limit 8 in the next line is the
    // last index of this table and must change with its length.
    static const int entry[] = {4, 5, 9, 6, 7, 8, 0, 2, 10};
    return static_cast<std::uint32_t>(def_cip) <= 8 ? entry[def_cip] : unset_cipher_entry;
}

wxString joined(const wxString& key_id, const wxString& holder, const char* between) {
    return key_id + between + holder;
}

}  // namespace

enciph_n_authent::enciph_n_authent(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id,
                                   const wxPoint&, const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), dialog_timer(), plain_path(), recipient_key(),
      context(context_) {
    // After a refusal there is no window, no control and no running timer, so nothing below may be
    // moved above this line.
    if (!guard_action()) return;
    // The timer starts before choose_default_keys, whose timed messages may let ticks in. While
    // busy is set such a tick is counted but cannot call EndModal on a dialog that is not yet
    // shown modally.
    busy = true;
    timer_ticks = 0;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetClientSize(wxSize(842, 330));
    SetBackgroundColour(wxColour(235, 236, 252));
    build_controls();
    dialog_timer.SetOwner(this, ID_TIMER1);
    dialog_timer.Start(context.idle_tick_milliseconds, wxTIMER_CONTINUOUS);
    Layout();
    SetClientSize(wxSize(842, 330));

    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::on_exit));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::select_file));
    Connect(ID_BUTTON7, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::change_output_folder));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::select_recipient_key));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::select_signing_key));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::do_sign_and_encipher));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(enciph_n_authent::on_reze_help));
    Connect(ID_CHOICE1, wxEVT_CHOICE, wxCommandEventHandler(enciph_n_authent::on_cipher_choice));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(enciph_n_authent::on_dialog_timer));
    TextCtrl1->DragAcceptFiles(true);
    // Drop events arrive at the text field, not at the dialog. The last argument makes this dialog
    // the object the handler is called on; without it the field itself would be used.
    TextCtrl1->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(enciph_n_authent::OnDropFile), nullptr, this);

    choose_default_keys();
    // The signing key shown from here on is taken again after a disarm.
    keep_key(qv::kept_stored_key(context.session, context.keys.privkey));
    // These two selections replace the ones build_controls made while filling the lists.
    Choice2->SetSelection(hash_entry_of_setting(context.settings.def_hash));
    Choice1->SetSelection(cipher_entry_of_setting(context.settings.def_cip));
    busy = false;
}

enciph_n_authent::~enciph_n_authent() { dialog_timer.Stop(); }

// The grid has three columns and is filled row by row, so the order of the add_cell calls decides
// where each control stands. The empty cells complete a row; leaving one out would shift all that
// follows.
void enciph_n_authent::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const int centred = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL;
    const int right_bottom = wxALIGN_RIGHT | wxALIGN_BOTTOM;
    const int left_bottom = wxALIGN_LEFT | wxALIGN_BOTTOM;
    const int middle_bottom = wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM;
    auto coloured = [](wxWindow* w, int r, int g, int b) { w->SetBackgroundColour(wxColour(r, g, b)); };

    Button1 = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit/Cancel", wxSize(100, 28), 11);
    coloured(Button1, 254, 199, 199);
    qv::add_cell(*grid, Button1, wxALIGN_LEFT | wxALIGN_TOP);
    StaticText1 =
        qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Encipher and Authenticate", wxSize(273, 22), 14);
    StaticText1->SetForegroundColour(wxColour(20, 99, 187));
    qv::add_cell(*grid, StaticText1, middle_bottom);
    qv::add_empty_cell(*grid, centred, wxSize(29, 17));

    StaticText2 = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "File to encipher\nand authenticate:",
                                 wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText2, right_bottom);
    TextCtrl1 = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("-"), wxSize(458, 22), 7);
    qv::add_cell(*grid, TextCtrl1, left_bottom);
    Button2 = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "select file", wxSize(138, 32), 8);
    qv::add_cell(*grid, Button2, middle_bottom);

    StaticText5 = qv::make_label(this, ID_STATICTEXT5, "ID_STATICTEXT5", "output filename:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText5, right_bottom);
    TextCtrl4 = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", qv::tr("-"), wxSize(458, 22), 7);
    qv::add_cell(*grid, TextCtrl4, left_bottom);
    Button7 = qv::make_button(this, ID_BUTTON7, "ID_BUTTON7", "change output folder", wxSize(138, 32), 8);
    qv::add_cell(*grid, Button7, centred);

    StaticText3 = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Pubkey of recipient:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText3, right_bottom);
    TextCtrl2 = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", qv::tr("-"), wxSize(458, 22), 7);
    coloured(TextCtrl2, 171, 251, 198);
    qv::add_cell(*grid, TextCtrl2, left_bottom);
    Button3 = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "sel. key of recipient", wxSize(138, 32), 8);
    coloured(Button3, 207, 247, 217);
    qv::add_cell(*grid, Button3, middle_bottom);

    StaticText4 = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4", "Privkey of signer:", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText4, right_bottom);
    TextCtrl3 = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", qv::tr("-"), wxSize(458, 22), 7);
    coloured(TextCtrl3, 250, 191, 191);
    qv::add_cell(*grid, TextCtrl3, left_bottom);
    Button4 = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "sel. signing key", wxSize(138, 32), 8);
    coloured(Button4, 249, 204, 204);
    qv::add_cell(*grid, Button4, middle_bottom);

    CheckBox2 =
        qv::make_check_box(this, ID_CHECKBOX2, "ID_CHECKBOX2", "deterministic signature", wxSize(158, 22), 8);
    CheckBox2->SetValue(false);
    qv::add_cell(*grid, CheckBox2, middle_bottom);
    // The doubled ampersand is shown as one; a single one would mark a keyboard shortcut instead.
    Button5 = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Do Sign && Enciph", wxSize(180, 34), 11);
    coloured(Button5, 36, 194, 240);
    qv::add_cell(*grid, Button5, middle_bottom);
    NadaCheckBox = qv::make_check_box(this, ID_NADACHECKBOX, "ID_NADACHECKBOX", "REZE-Capped?", wxSize(138, 32), 8);
    NadaCheckBox->SetValue(false);
    qv::add_cell(*grid, NadaCheckBox, middle_bottom);

    StaticText10 = qv::make_label(this, ID_STATICTEXT10, "ID_STATICTEXT10", "signing hash", wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText10, left_bottom);
    StaticText11 = qv::make_label(this, ID_STATICTEXT11, "ID_STATICTEXT11", "Select Base Cipher Algorithm ",
                                  wxDefaultSize, 8);
    qv::add_cell(*grid, StaticText11, middle_bottom);
    Button6 = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "What is a REZE Cap?", wxSize(138, 32), 8);
    coloured(Button6, 215, 229, 244);
    qv::add_cell(*grid, Button6, wxALIGN_CENTER_HORIZONTAL | wxALIGN_TOP);

    Choice2 = new wxChoice(this, ID_CHOICE2, wxDefaultPosition, wxDefaultSize, 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE2");
    for (const char* entry : hash_entries) {
        Choice2->Append(qv::tr(entry));
        // An entry can be selected only once it exists. The count reaches 4 just after entry 3 is
        // appended, and the selection is made at that moment.
        if (Choice2->GetCount() == unset_hash_entry + 1) Choice2->SetSelection(unset_hash_entry);
    }
    Choice2->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Choice2, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    Choice1 = new wxChoice(this, ID_CHOICE1, wxDefaultPosition, wxSize(201, 29), 0, nullptr, 0, wxDefaultValidator,
                           "ID_CHOICE1");
    for (const char* entry : cipher_entries) {
        Choice1->Append(qv::tr(entry));
        // Same step as for the hashes: the count is 7 when entry 6 has been appended.
        if (Choice1->GetCount() == unset_cipher_entry + 1) Choice1->SetSelection(unset_cipher_entry);
    }
    Choice1->SetFont(qv::sans_font(8));
    qv::add_cell(*grid, Choice1, middle_bottom);
    qv::add_empty_cell(*grid, centred, wxSize(30, 15));

    // The dialog owns the grid from here on; the constructor's Layout call then places the
    // controls.
    SetSizer(grid);
}

// The default keys are loaded while a placeholder is current; keys chosen
// earlier in the session stay, whatever the settings name.
void enciph_n_authent::choose_default_keys() {
    ell_privkey& signer = context.keys.privkey;
    // The load is tried only for a placeholder, since && stops otherwise. A failure is told and
    // the name in the settings becomes "empty", but the dialog still opens.
    if (is_placeholder_key(signer) && !context.session.load_privkey(signer, context.settings.privkey)) {
        show_timed_message(qv::tr("Could not load default private key!"), 5);
        context.settings.privkey = qv::tr("empty");
    }
    TextCtrl3->ChangeValue(joined(signer.key_id, signer.holder_name, ", "));

    // The identifier is compared with the translated word, so the public key counts as a
    // placeholder only if it carries exactly that text.
    if (context.keys.pubkey.key_id == qv::tr("Trivial") &&
        !context.session.load_pubkey(context.keys.pubkey, context.settings.pubkey)) {
        show_timed_message(qv::tr("Could not load default public key!"), 5);
        context.settings.pubkey = qv::tr("empty");
    }
    // A separate copy: the run enciphers for recipient_key, not for context.keys.pubkey, so both
    // must be updated when another recipient is accepted.
    recipient_key = context.keys.pubkey;
    TextCtrl2->ChangeValue(joined(recipient_key.key_id, recipient_key.holder_name, ", "));
}

int enciph_n_authent::ShowModal() {
    const int result = qv::guarded_dialog::ShowModal();
    // No tick may act on a dialog that is being taken down.
    dialog_timer.Stop();
    return result;
}

void enciph_n_authent::end_refused() {
    // Stopped before the base class ends the dialog, so that no later tick disarms the session and
    // ends it a second time.
    dialog_timer.Stop();
    qv::guarded_dialog::end_refused();
}

void enciph_n_authent::on_exit(wxCommandEvent&) { EndModal(ended); }

// Nothing to do on a change: the run reads the selection from Choice1 when it starts.
void enciph_n_authent::on_cipher_choice(wxCommandEvent&) {}

void enciph_n_authent::on_reze_help(wxCommandEvent&) { qv::show_reze_explanation(false); }

// Using the dialog does not put the end off: it comes at the first tick past
// the limit that finds no action running.
void enciph_n_authent::on_dialog_timer(wxTimerEvent&) {
    ++timer_ticks;
    // The comparison is strict: with a limit of 10, say, ticks 1 to 10 return and tick 11 is the
    // first that may end the dialog. Ticks are counted during an action too, so one that outlasts
    // the limit is followed by the end at the next tick.
    if (timer_ticks <= tick_limit || busy) return;
    if (!timer_may_end(dialog_timer)) return;
    dialog_timer.Stop();
    // Done before EndModal, so the session is already disarmed when ShowModal returns to the
    // caller.
    context.session.disarm();
    EndModal(ended);
}

void enciph_n_authent::select_file(wxCommandEvent&) {
    // Lives until the handler returns by whichever path, so that the timer does not end the dialog
    // while the file chooser is open.
    qv::busy_while running(busy);
    if (!guard_action()) return;
    plain_path = qv::choose_path(qv::FileChoice::open, qv::tr("Select a file to sign&encipher"),
                                 qv::crypt_start_folder(context), wxEmptyString, "*.*");
    // An empty choice empties plain_path but leaves both text fields alone. The run takes its
    // paths from the fields, so a file chosen earlier stays in force.
    if (plain_path.empty()) return;
    qv::take_file_to_encipher(plain_path, *TextCtrl1, *TextCtrl4, context);
}

void enciph_n_authent::OnDropFile(wxDropFilesEvent& event) {
    const wxString name = qv::dropped_file_to_encipher(event, false);
    // Tested before plain_path is written, so a drop that yields no name changes nothing.
    if (name.empty()) return;
    plain_path = name;
    qv::take_file_to_encipher(name, *TextCtrl1, *TextCtrl4, context);
}

void enciph_n_authent::change_output_folder(wxCommandEvent&) {
    const wxString name_field = TextCtrl4->GetValue();
    const wxString chosen = qv::choose_path(qv::FileChoice::directory, qv::tr("Select other output directory"),
                                            qv::folder_of(name_field));
    if (chosen.empty()) {
        show_timed_message(qv::tr("aborted"), 1);
        return;
    }
    // Only the output field changes, and ChangeValue sends no text event. The run takes the
    // cipher's path from this field.
    TextCtrl4->ChangeValue(cipher_name_in_folder(name_field, chosen));
}

void enciph_n_authent::select_recipient_key(wxCommandEvent&) {
    qv::busy_while running(busy);
    {
        // The picker replaces the record by an accepted key, or leaves it.
        LoadEllKey picker(this, &recipient_key, context, -1);
        (void)picker.ShowModal();
    }
    // The picker's result is ignored, so these steps also follow a cancelled choice; they then
    // check and show the same key again.
    if (!guard_action()) return;
    ell_domain domain;
    // Only the success of the lookup counts; the domain it fills in is not used further here.
    if (!qv::find_cipher_domain(context.keys, recipient_key.domain_name, domain)) {
        show_timed_message(qv::tr("unknown cipher ellipse: \"") + recipient_key.domain_name + qv::tr("\" cannot sign!"),
                           10);
        return;
    }
    TextCtrl2->ChangeValue(joined(recipient_key.key_id, recipient_key.holder_name, ",  "));
    // Reached only when the domain was found, so a recipient key with an unknown cipher domain
    // does not become the current public key here.
    context.keys.pubkey = recipient_key;
}

void enciph_n_authent::select_signing_key(wxCommandEvent&) {
    qv::busy_while running(busy);
    // Asked before the picker opens and again after it closes, because the modal picker may stay
    // open for a while and the answer may change meanwhile.
    if (!guard_action()) return;
    {
        // The picker makes the chosen key the current one, or leaves it.
        ellky_load1 picker(this, context, -1);
        (void)picker.ShowModal();
    }
    if (!guard_action()) return;
    // A reference, so the refreshed point lands in the current key itself; do_sign_and_encipher
    // later copies that key, point included, into its request.
    ell_privkey& signer = context.keys.privkey;
    // The point is made d*G on the key's own domain, d reduced below its
    // order: the picker leaves the point of the key before.
    if (!refresh_signer_point(signer)) {
        show_timed_message(qv::tr("unknown signature ellipse: \"") + signer.domain_name + qv::tr("\" cannot sign!"),
                           10);
        return;
    }
    TextCtrl3->ChangeValue(joined(signer.key_id, signer.holder_name, ",  "));
}

void enciph_n_authent::do_sign_and_encipher(wxCommandEvent&) {
    // A refused guard stops the run before anything is asked, read or signed.
    qv::busy_while running(busy);
    if (!guard_action()) return;
    deterministic = CheckBox2->GetValue();
    // The request takes the values as they are now; the signer and the recipient are copies, so
    // the run does not work on the shared key records.
    sign_encipher_request request;
    request.document = TextCtrl1->GetValue();
    request.cipher_path = TextCtrl4->GetValue();
    const char* algorithm = sign_encipher_choice_algorithm(Choice1->GetSelection());
    // A null answer, given for a selection without an algorithm, becomes an empty name.
    request.algorithm = algorithm ? wxString(algorithm) : wxString();
    request.hash_name = sign_encipher_choice_hash(Choice2->GetSelection());
    request.recipient = recipient_key;
    request.signer = context.keys.privkey;
    request.deterministic = deterministic;
    request.cap = NadaCheckBox->GetValue();
    // The word is asked only for a signature that can be made.
    if (deterministic && !is_placeholder_key(request.signer) && wxFileName::FileExists(request.document)) {
        wxString word;
        (void)qv::ask_input(qv::tr("Give short determinate word"), word, qv::InputEcho::masked);
        // A word of exactly 100 characters passes unchanged; one of 130 is reported and cut to its
        // first 100.
        if (word.length() > 100) {
            show_news(qv::tr("Alert! suggested determinate excessively long\n truncating!"));
            // Cut by a copy, so that the whole word can be wiped.
            wxString shorter = word.Left(100);
            // After the swap word holds the short text and shorter the whole one, which the next
            // line wipes.
            word.swap(shorter);
            qv::wipe_text(shorter);
        }
        // Swapped, not copied, so that the local variable keeps no second copy of the word; the
        // request holds it until it is wiped below.
        request.determinate.swap(word);
    }

    // Declared outside the callback, which stores the answer here before returning it, so that the
    // keyword can be wiped after the run. The callback holds it by reference and must not be
    // called once this handler has returned.
    cap_answer answer;
    const encipher_outcome outcome = sign_and_encipher(
        request, [] { return true; },  // the guard passed above
        [this, &answer] {
            answer = qv::ask_cap_question(this, qv::tr("cipher will be REZE-Capped, give REZE-Cap key!"));
            return answer;
        });
    // Both secrets are wiped before the outcome is looked at, so this happens for failures as well
    // and before a result message waits on the screen.
    qv::wipe_text(request.determinate);
    qv::wipe_text(answer.keyword);
    switch (outcome) {
    case encipher_outcome::enciphered:
        show_encipher_outcome(outcome);
        show_timed_message(qv::tr("concatenated signature and file successfully enciphered!"), 10);
        // The identifiers enter the settings only after a success. They are the same two fields
        // from which choose_default_keys loads its defaults.
        context.settings.privkey = request.signer.key_id;
        context.settings.pubkey = recipient_key.key_id;
        break;
    case encipher_outcome::recipient_point_refused:
        qv::message_box(qv::tr("Public key is incompatible with current domain\n will not encipher"));
        break;
    // The two unknown-domain outcomes name the domain concerned: the recipient's for enciphering,
    // the signer's for signing. Outcomes without such a detail go to the default branch.
    case encipher_outcome::unknown_domain:
        show_encipher_outcome(outcome, recipient_key.domain_name);
        break;
    case encipher_outcome::unknown_signing_domain:
        show_encipher_outcome(outcome, request.signer.domain_name);
        break;
    default:
        show_encipher_outcome(outcome);
        break;
    }
}
