/*
 * Runs the dialog that checks a signature file against a document and the public key of its
 * signer. A chosen or dropped document, or a name typed and confirmed with Enter, gives the
 * signature's name by adding .ecsg; the key comes from the store, from a key file or from text
 * typed into the fields. prove_signature reads the fields, lets verify_signature do the work and
 * turns its verdict into messages and the coloured result field. Taking another document, key or
 * system domain through the handlers sets that field back to "Not evaluated yet", so that an old
 * verdict does not stand beside new input.
 */
#include "elliptic_verify.h"

#include <wx/busyinfo.h>
#include <wx/button.h>
#include <wx/filename.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "LoadEllKey.h"
#include "dialog_style.h"
#include "dropped_files.h"
#include "file_drop.h"
#include "ecc_state.h"
#include "messages.h"
#include "program_values.h"
#include "store_public_key.h"
#include "verify_signature.h"

// Drawn at start-up by wxNewId. The ids of labels serve only to create them, while those of the
// buttons and of the file field also tie events to handlers in the constructor, so a control and
// its Connect line must use the same constant.
const long elliptic_verify::ID_BUTTON5 = wxNewId();
const long elliptic_verify::ID_STATICTEXT1 = wxNewId();
const long elliptic_verify::ID_STATICTEXT2 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL1 = wxNewId();
const long elliptic_verify::ID_BUTTON1 = wxNewId();
const long elliptic_verify::ID_STATICTEXT11 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL9 = wxNewId();
const long elliptic_verify::ID_STATICTEXT3 = wxNewId();
const long elliptic_verify::ID_STATICTEXT10 = wxNewId();
const long elliptic_verify::ID_BUTTON2 = wxNewId();
const long elliptic_verify::ID_STATICTEXT4 = wxNewId();
const long elliptic_verify::ID_STATICTEXT5 = wxNewId();
const long elliptic_verify::ID_STATICTEXT6 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL2 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL3 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL4 = wxNewId();
const long elliptic_verify::ID_STATICTEXT7 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL5 = wxNewId();
const long elliptic_verify::ID_STATICTEXT9 = wxNewId();
const long elliptic_verify::ID_STATICTEXT8 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL6 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL7 = wxNewId();
const long elliptic_verify::ID_BUTTON4 = wxNewId();
const long elliptic_verify::ID_BUTTON6 = wxNewId();
const long elliptic_verify::ID_BUTTON7 = wxNewId();
const long elliptic_verify::ID_BUTTON3 = wxNewId();
const long elliptic_verify::ID_TEXTCTRL8 = wxNewId();

namespace {

// Kept as plain text and passed through qv::tr only when shown. take_document and
// file_name_entered share it, so both ways of naming a document warn alike.
const char* const missing_signature_warning =
    "Watch out!\nThe given Signature File\ndoes not exist in the documents folder!\nVerification not possible.";

// The toolkit's plain message box, fitted to the screen; printed like every
// other message when the program shows no windows.
void message_box(const wxString& text) { qv::show_message_box(text, qv::tr("Message")); }

// Takes a non-const reference and converts in place, so it can be given the coordinates of
// signer_key but not those of a const key.
wxString hex_of(longnumber& x) {
    wxString text;
    (void)x.to_hex(text);
    return text;
}

}  // namespace

// Position and size have no names because they are ignored: Create gets the defaults, and
// build_controls settles the size.
elliptic_verify::elliptic_verify(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id,
                                 const wxPoint&, const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), wxID_CANCEL), context(context_) {
    // A refused check leaves before Create, with no window, no controls and no colours set.
    // Whatever uses a field belongs after this line.
    if (!guard_action()) return;
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetBackgroundColour(wxColour(224, 228, 250));
    build_controls();

    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::cancel_exit));
    // This event arrives only because build_controls creates the field with wxTE_PROCESS_ENTER;
    // without that style Enter would not reach file_name_entered.
    Connect(ID_TEXTCTRL1, wxEVT_TEXT_ENTER, wxCommandEventHandler(elliptic_verify::file_name_entered));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::select_file_to_prove));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::get_stored_pubkey));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::import_pubkey_file));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::prove_signature));
    Connect(ID_BUTTON7, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::load_domain_file));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(elliptic_verify::add_key_to_local_storage));
    file_field->DragAcceptFiles(true);
    // Drop events stay with the control they hit instead of climbing to the dialog as clicks do.
    // The handler is therefore bound on the field, with the dialog given as the object it runs on.
    file_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(elliptic_verify::OnDropFile), nullptr, this);

    // The settings' key is loaded only while the placeholder is current, as the second test runs
    // only if the first holds. A key picked earlier is thus kept. A failed load is reported and
    // the dialog goes on with the key in the context.
    if (context.keys.pubkey.key_id == "Trivial" &&
        !context.session.load_pubkey(context.keys.pubkey, context.settings.pubkey)) {
        show_timed_message(qv::tr("Could not load default public key!"), 5);
        context.settings.pubkey = qv::tr("empty");
    }
    // A copy: the context's key changes only when a handler below writes signer_key back to it.
    signer_key = context.keys.pubkey;
    show_key();
    // The three colours have to be set before reset_result, which paints the result field with the
    // neutral one.
    colour_bad = wxColour(255, 120, 120);
    colour_good = wxColour(120, 255, 120);
    colour_neutral = wxColour(255, 200, 170);
    reset_result();
}

elliptic_verify::~elliptic_verify() = default;

void elliptic_verify::build_controls() {
    const wxSize def = wxDefaultSize;
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int right = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int centre = wxALIGN_CENTER;
    const int bottom = wxALIGN_BOTTOM | wxALIGN_CENTER_HORIZONTAL;
    // Three columns, with the rows worked out from the number of cells. The helpers below add each
    // control as soon as it is made, so the order of the calls is the layout: ten rows of three
    // cells, where add_empty_cell holds a place open.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    // Returns the button so that the few needed again, exit and prove, can be coloured at the end.
    // The label helper returns nothing, as no label is touched later.
    auto button = [&](long id, const char* name, const char* text, const wxSize& size, int points, int align,
                      long style = 0) {
        wxButton* b = qv::make_button(this, id, name, text, size, points, style);
        qv::add_cell(*grid, b, align);
        return b;
    };
    auto label = [&](long id, const char* name, const char* text, const wxSize& size, int points, int align,
                     long style = 0) { qv::add_cell(*grid, qv::make_label(this, id, name, text, size, points, style), align); };
    auto field = [&](long id, const char* name, const wxSize& size, int points, long style = 0) {
        wxTextCtrl* f = qv::make_field(this, id, name, wxString(), size, points, style);
        qv::add_cell(*grid, f, centre);
        return f;
    };

    wxButton* exit_button = button(ID_BUTTON5, "ID_BUTTON5", "Cancel/Exit", wxSize(172, 32), 11, left);
    label(ID_STATICTEXT1, "ID_STATICTEXT1", "Verify ECCS Signature", wxSize(443, 30), 14, centre, wxALIGN_CENTRE);
    qv::add_empty_cell(*grid, centre);
    label(ID_STATICTEXT2, "ID_STATICTEXT2", "File to prove:", def, 11, right);
    file_field = field(ID_TEXTCTRL1, "ID_TEXTCTRL1", wxSize(443, 23), 9, wxTE_PROCESS_ENTER);
    button(ID_BUTTON1, "ID_BUTTON1", "Select File to Prove", wxSize(128, 23), 8, centre);
    label(ID_STATICTEXT11, "ID_STATICTEXT11", "signature file:", def, 11, right);
    signature_field = field(ID_TEXTCTRL9, "ID_TEXTCTRL9", wxSize(443, 23), 9);
    qv::add_empty_cell(*grid, centre);
    label(ID_STATICTEXT3, "ID_STATICTEXT3", "Public Key of Signer", wxSize(179, 22), 11, bottom);
    label(ID_STATICTEXT10, "ID_STATICTEXT10",
          "You may paste Ax,Ay and Domain Name from the verification website and  choose ID \nand Name as you "
          "please or else import from keyfile or else select from local storage",
          def, 7, centre);
    button(ID_BUTTON2, "ID_BUTTON2", "Get Stored Pubkey", wxSize(128, 23), 8, bottom);
    label(ID_STATICTEXT4, "ID_STATICTEXT4", "Key ID:", def, 11, centre);
    label(ID_STATICTEXT5, "ID_STATICTEXT5", "Name of Signer ", def, 11, centre);
    label(ID_STATICTEXT6, "ID_STATICTEXT6", "Key Domain", def, 8, centre);
    key_id_field = field(ID_TEXTCTRL2, "ID_TEXTCTRL2", wxSize(172, 23), 9);
    holder_field = field(ID_TEXTCTRL3, "ID_TEXTCTRL3", wxSize(443, 23), 9);
    key_domain_field = field(ID_TEXTCTRL4, "ID_TEXTCTRL4", wxSize(128, 23), 8);
    label(ID_STATICTEXT7, "ID_STATICTEXT7", "Publc key components Ax:", def, 8, right);
    ax_field = field(ID_TEXTCTRL5, "ID_TEXTCTRL5", wxSize(443, 23), 8);
    // Stands in the third column of the Ax row, which puts it right above system_domain_field in
    // the Ay row.
    label(ID_STATICTEXT9, "ID_STATICTEXT9", "System Domain", def, 8, centre);
    label(ID_STATICTEXT8, "ID_STATICTEXT8", "Ay:", def, 8, right);
    ay_field = field(ID_TEXTCTRL6, "ID_TEXTCTRL6", wxSize(443, 23), 8);
    system_domain_field = field(ID_TEXTCTRL7, "ID_TEXTCTRL7", wxSize(128, 23), 7);
    button(ID_BUTTON4, "ID_BUTTON4", "Import Pubkey from file", wxSize(172, 34), 8, centre);
    wxButton* prove_button =
        button(ID_BUTTON6, "ID_BUTTON6", "Prove ECCS Signature", wxSize(215, 31), 11, centre, wxBU_EXACTFIT);
    button(ID_BUTTON7, "ID_BUTTON7", "New System Domain", wxSize(128, 23), 7, centre);
    button(ID_BUTTON3, "ID_BUTTON3", "Add key to local storage", wxSize(168, 32), 8, centre);
    // Read-only stops the user from typing a verdict, while ChangeValue in show_result and
    // reset_result still works.
    result_field = field(ID_TEXTCTRL8, "ID_TEXTCTRL8", wxSize(425, 36), 12, wxTE_READONLY | wxTE_CENTRE);
    result_field->ChangeValue(qv::tr("Verification result"));
    qv::add_empty_cell(*grid, centre);

    exit_button->SetBackgroundColour(wxColour(238, 153, 153));
    prove_button->SetBackgroundColour(wxColour(199, 230, 245));
    signature_field->SetForegroundColour(wxColour(164, 67, 67));
    // Only shows the context's domain. It changes through load_domain_file or show_key, not by
    // typing.
    system_domain_field->Enable(false);
    result_field->SetForegroundColour(wxColour(97, 14, 14));
    wxFont bold = qv::sans_font(12);
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    result_field->SetFont(bold);
    qv::fit_dialog(*this, grid);
}

// Overwrites whatever was typed in the key fields. Two domains are shown side by side: the one the
// key record names and the one current in the context, and they may differ.
void elliptic_verify::show_key() {
    key_id_field->ChangeValue(signer_key.key_id);
    holder_field->ChangeValue(signer_key.holder_name);
    key_domain_field->ChangeValue(signer_key.domain_name);
    system_domain_field->ChangeValue(context.keys.domain.name);
    ax_field->ChangeValue(hex_of(signer_key.A.x));
    ay_field->ChangeValue(hex_of(signer_key.A.y));
}

void elliptic_verify::reset_result() {
    result_field->ChangeValue(qv::tr("Not evaluated yet"));
    result_field->SetBackgroundColour(colour_neutral);
}

void elliptic_verify::show_result(bool good) {
    result_field->ChangeValue(good ? qv::tr("Signature Verified") : qv::tr("Signature rejected"));
    result_field->SetBackgroundColour(good ? colour_good : colour_bad);
}

void elliptic_verify::take_document() {
    const wxString ecsg = qv::tr(".ecsg");
    // Both suffixes are five characters long, so one cut serves both tests. A name shorter than
    // that comes back whole and matches only if it is itself a suffix.
    const wxString tail = file_to_prove.Right(5);
    if (tail == ecsg || tail == qv::tr(".ects")) {
        const int answer = qv::ask_yes_no(
            qv::tr("Do you really want to verify a signature of\na signature file or a timestamp ?\nThis would be "
                   "very unusual!"));
        // Any answer but a clear yes counts as no. After a yes the name is kept whole, so
        // a.txt.ecsg is looked for with a signature named a.txt.ecsg.ecsg.
        if (answer != 1) {
            // After a no the signed document itself is meant: a.txt.ecsg loses its last five
            // characters, a.txt is taken as the document, and its signature is again a.txt.ecsg.
            const wxString shorter = file_to_prove.Left(file_to_prove.length() - tail.length());
            // Without a document under the shorter name there is nothing to switch to, and the
            // method ends before it touches the fields or the result.
            if (!wxFileName::FileExists(shorter)) return;
            file_to_prove = shorter;
        }
    }
    signature_file = file_to_prove + ecsg;
    // An empty name, as after a cancelled chooser, stops here, so the fields and the last result
    // stay on the screen.
    if (file_to_prove.empty()) return;
    file_field->ChangeValue(file_to_prove);
    signature_field->ChangeValue(signature_file);
    reset_result();
    // The folder is remembered only when the signature lies beside the document. Otherwise the
    // fields stay filled all the same, and the user can enter another signature path by hand.
    if (wxFileName::FileExists(signature_file))
        context.settings.last_sign_dir = qv::folder_of(file_to_prove);
    else
        show_timed_message(qv::tr(missing_signature_warning), 10);
}

void elliptic_verify::cancel_exit(wxCommandEvent&) { Close(false); }

void elliptic_verify::select_file_to_prove(wxCommandEvent&) {
    if (!guard_action()) return;
    const qv::dialog_settings& settings = context.settings;
    // take_document fills last_sign_dir, so after a document with its signature has been taken the
    // chooser opens in that folder; docpath serves while it is empty.
    const wxString folder = settings.last_sign_dir.empty() ? settings.docpath : settings.last_sign_dir;
    file_to_prove = qv::choose_path(qv::FileChoice::open, qv::tr("Select a file to have its signature tested"),
                                    folder, wxEmptyString, "*");
    take_document();
}

void elliptic_verify::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    // Held only for its lifetime, which runs to the end of the handler and so covers take_document
    // and its messages too.
    drop_in_progress busy;
    const wxArrayString files = dropped_names(event);
    const wxString name = qv::single_dropped_file(files, false);
    // A refused drop ends here, with the earlier document and its signature name still in place.
    if (name.empty()) return;
    file_field->ChangeValue(name);
    file_to_prove = name;
    take_document();
}

void elliptic_verify::file_name_entered(wxCommandEvent&) {
    // Starts from the typed text and does not ask about suffixes as take_document does: report.pdf
    // gives report.pdf.ecsg. A signature name entered by hand before is replaced.
    const wxString name = file_field->GetValue() + qv::tr(".ecsg");
    signature_field->ChangeValue(name);
    reset_result();
    if (wxFileName::FileExists(name))
        context.settings.last_sign_dir = qv::folder_of(file_to_prove);
    else
        show_timed_message(qv::tr(missing_signature_warning), 10);
    show_timed_message(qv::tr("signature file name updated!"), 1);
}

void elliptic_verify::get_stored_pubkey(wxCommandEvent&) {
    {
        // The picker writes the chosen key into signer_key, or leaves it.
        LoadEllKey picker(this, &signer_key, context, -1);
        (void)picker.ShowModal();
    }
    // The picker may have stayed open for a long time, so the session is checked before its key is
    // shown and made current.
    if (!guard_action()) return;
    // This also runs when the picker was cancelled: signer_key is then unchanged, and the fields
    // return to it, losing anything typed.
    show_key();
    context.keys.pubkey = signer_key;
    reset_result();
    // Makes the key the default that the constructor asks the session for. import_pubkey_file
    // leaves this setting alone and changes only the current key.
    context.settings.pubkey = signer_key.key_id;
}

void elliptic_verify::prove_signature(wxCommandEvent&) {
    if (!guard_action()) return;
    const wxString document = file_field->GetValue();
    const wxString signature = signature_field->GetValue();
    // The check works on a copy. Domain, Ax and Ay come from the fields, so pasted values take
    // part, while signer_key and the context's key stay as they were.
    ell_pubkey key(signer_key);
    key.domain_name = key_domain_field->GetValue();
    key.A.x.from_hex(ax_field->GetValue());
    key.A.y.from_hex(ay_field->GetValue());

    // Shared between verify_signature, which fills it, and the callback, which reads it by
    // reference. It must therefore outlive the call, and the cases below use it again.
    verification_job job;
    const auto while_verifying = [&job] {
        // A refused worker: the verification runs here instead.
        if (job.worker_start == thread_start::not_created)
            show_timed_message(qv::tr("Can't create the precalc thread!\ntrying direct call!"), 3);
        else if (job.worker_start == thread_start::not_run)
            show_timed_message(qv::tr("Can't run the precalc thread!\ntrying direct call!"), 3);
        // The size is given in whole units of 1000000 bytes, rounded down: 250700000 bytes are
        // shown as 250 MB.
        if (job.document_size > verify_worker_limit)
            show_timed_message(wxString::Format(qv::tr("File is longer than %ld MB.\nMay take long to hash,\nno "
                                                       "precalculation!"),
                                                static_cast<long>(job.document_size / 1000000)),
                               4);
        if (job.hash_defaulted) show_news(qv::tr("Warning, \ncould not read Hash specifier"));
        // Shown without any condition, because a good signature proves only that the signer held
        // the private key matching this public key. Whose key it is cannot be seen from the
        // numbers.
        show_timed_message(qv::tr("Make sure you trust the\nsource of the presumed signers public key!\n\nTrust in "
                                  "the signature depends on\ntrust in the authenticity of the public key!"),
                           20);
    };
    const verdict outcome = verify_signature(document, signature, key, while_verifying, &job);
    // An empty job.document leaves the earlier name alone.
    if (!job.document.empty()) file_to_prove = job.document;
    // Only verified, the rejected group and key_off_curve write to the result field. The other
    // cases, such as a missing file or a domain conflict, give a message and leave the field as it
    // was, since no verdict on the signature was reached.
    switch (outcome) {
    case verdict::verified:
        show_result(true);
        show_timed_message(
            qv::tr("Verified!\nHolder of public Key signed this file\n with corresponding private Key."), 20);
        break;
    case verdict::unknown_hash:
        show_timed_message(qv::tr("warning: unknown Hash specifier!"), 5);
        // An unknown hash gets its own warning and then counts as a rejection. pending shares that
        // branch, so verified alone can turn the field green.
        [[fallthrough]];
    case verdict::rejected:
    case verdict::pending:
        show_result(false);
        show_news(qv::tr("Rejected!\nSignature does not correspond\n to File and/or public Key."));
        break;
    case verdict::document_missing:
        // The path is cut to verify_path_limit characters so that a very long one cannot swell the
        // message; a shorter path is shown whole.
        show_news(qv::tr("File:\n") + document.Left(verify_path_limit) + qv::tr("\n does not exist !?!??"));
        break;
    case verdict::signature_missing:
        show_news(qv::tr("ECCS-Signature-File does not exist"));
        break;
    case verdict::signature_unopenable:
        show_news(qv::tr("file opening error"));
        break;
    case verdict::domain_unreadable:
        show_news(qv::tr("Domnam read error"));
        break;
    case verdict::r_unreadable:
        show_news(qv::tr("Parameter r read error"));
        break;
    case verdict::s_unreadable:
        show_news(qv::tr("Parameter s read error"));
        break;
    case verdict::domain_conflict:
        // Both names are shown so that the user can see which side to correct: the first was read
        // from the signature, the second comes from the key domain field and can be edited there.
        show_news(qv::tr("Domain name conflict!\nSignature claimed domain: ") + job.signature.domain_name +
                  qv::tr("\n                  key claimed domain: ") + key.domain_name +
                  qv::tr("\n You Must get this straight! \nWill not prove in ambiguous domain!"));
        break;
    case verdict::unknown_domain:
        show_timed_message(qv::tr("key/signature_domain doesn't match any in the ellipse portfolio\n\nCAN NOT VERIFY "
                                  "!\n\nPlease import domain matching key-domain!"),
                           10);
        break;
    case verdict::key_off_curve:
        message_box(qv::tr("Public key is incompatible with own domain\n will not even try to verify!"));
        // The field turns to rejected although no signature was computed, because a point off the
        // curve cannot belong to a valid key.
        show_result(false);
        break;
    }
}

void elliptic_verify::load_domain_file(wxCommandEvent&) {
    if (!guard_action()) return;
    wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose an ellipcurve domain-file to load"),
                                    key_tray_directory, wxEmptyString, "*.elps");
    // Cut before the test for an empty path and before the file is opened, so adopt_domain_file
    // gets at most verify_path_limit characters.
    if (path.length() > verify_path_limit) path.Truncate(verify_path_limit);
    if (path.empty()) return;
    domain_summary summary;
    // The context's own domain is handed over to be filled, so the change reaches beyond this
    // dialog's fields. Only a missing file ends the handler early; after any other result the
    // summary is shown.
    if (adopt_domain_file(path, context.keys.domain, summary) == domain_file_result::missing_file) {
        show_news(qv::tr("Error, File does not exist!\n do nothing"));
        return;
    }
    wxString text = qv::tr("Domain: ") + summary.name +
                    wxString::Format(qv::tr(" has Group order size \n of %i bytes"),
                                     static_cast<int>(summary.order_bytes));
    // The test of the base point only informs. Nothing is undone when it fails, and the text
    // leaves it to the user whether to go on with this domain.
    text += summary.base_point_on_curve
                ? qv::tr("\n simple test: d0 is in elliptic curve!")
                : qv::tr("\n simple test failed: d0 is NOT! in elliptic curve!\n aborting recommended!");
    show_news(text);
    // Taken from the context rather than from the summary, so the field names the domain that is
    // really in use. The earlier verdict is then cleared, as it was reached under the former one.
    system_domain_field->ChangeValue(context.keys.domain.name);
    reset_result();
}

void elliptic_verify::import_pubkey_file(wxCommandEvent&) {
    if (!guard_action()) return;
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a public key-file to use just now."),
                                          key_tray_directory, wxEmptyString, "*.pell");
    // Only the imported case changes the fields, the context and the result. After a failure the
    // dialog goes on showing the previous key and its verdict.
    switch (import_signer_key(path, signer_key)) {
    case key_import_result::imported:
        show_key();
        // Makes the key current for now only: settings.pubkey is not written, so the stored
        // default remains what it was.
        context.keys.pubkey = signer_key;
        reset_result();
        break;
    case key_import_result::unreadable:
        show_timed_message(qv::tr("Rejecting key!\naborting load."), 2);
        break;
    case key_import_result::unknown_domain:
        message_box(qv::tr("key domain unknown\n will not load!\nresetting to last valid key"));
        break;
    case key_import_result::off_curve:
        message_box(qv::tr("key is incompatible with own domain\n will not load!\nresetting to last valid key"));
        break;
    }
}

void elliptic_verify::add_key_to_local_storage(wxCommandEvent&) {
    if (!guard_action()) return;
    // All five members are filled from text, so a swapped pair would still compile. The order here
    // has to follow the struct: id, holder, domain, Ax, Ay.
    const typed_public_key typed{key_id_field->GetValue(), holder_field->GetValue(), key_domain_field->GetValue(),
                                 ax_field->GetValue(), ay_field->GetValue()};
    // Takes the key as typed rather than the loaded record, and looks its domain up in
    // known_domains. signer_key goes along as the last argument, and the message for an id already
    // in use reads the id from it.
    switch (store_typed_public_key(typed, known_domains, context.keys.secrets_directory, context.keys.storage_key,
                                   signer_key)) {
    // Success adds no message here and leaves the verification result alone; the other outcomes
    // each tell the user what stood in the way.
    case key_store_outcome::stored:
        break;
    case key_store_outcome::unknown_domain:
        show_timed_message(qv::tr("key domain doesn't match any in the ellipse portfolio\n\nCAN NOT Validate Key, "
                                  "will not import !\n\nPlease import domain matching key-domain first!"),
                           10);
        break;
    case key_store_outcome::off_curve:
        message_box(qv::tr("key is incompatible with own domain\n will not store!"));
        break;
    case key_store_outcome::id_in_use:
        show_news(signer_key.key_id +
                  qv::tr("\nThis key ID is already in use \n Please import with changed ID!\nnot importing!"));
        break;
    case key_store_outcome::bad_field:
        show_news(qv::tr("The key ID, name or domain name cannot be stored as typed.\nnot importing!"));
        break;
    case key_store_outcome::stores_unusable:
        show_news(qv::tr("The public key files could not be opened or written.\nnot importing!"));
        break;
    }
}
