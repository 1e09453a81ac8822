/*
 * Checks a detached GnuPG signature: the user names a document, a signature file and a signer key,
 * and gpg_verify_detached gives the verdict, shown with a colour. A chosen or dropped document
 * goes through AcceptDocument, which looks beside it for a signature file. The signer is the entry
 * at gpg_pub_index in the public key lists, copied into the fields by show_signer. An accepted
 * document, a new signature file or a visit to the key picker calls ResetVerdict, which removes
 * the verdict on the earlier input. When GnuPG cannot run or lists no public key, close_requested
 * makes the timer end the dialog.
 */
#include "gpg_verify.h"

#include <wx/button.h>
#include <wx/filename.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "file_drop.h"
#include "gpg_add_pub.h"
#include "gpg_dialog_frame.h"
#include "gpg_files.h"
#include "gpg_keylist.h"
#include "messages.h"
#include "guarded_dialog.h"

// The timer id is drawn from the same source as the control ids, so it cannot coincide with one of
// them.
const long gpg_verify::ID_BUTTON1 = wxNewId();
const long gpg_verify::ID_STATICTEXT1 = wxNewId();
const long gpg_verify::ID_STATICTEXT3 = wxNewId();
const long gpg_verify::ID_TEXTCTRL2 = wxNewId();
const long gpg_verify::ID_BUTTON5 = wxNewId();
const long gpg_verify::ID_STATICTEXT2 = wxNewId();
const long gpg_verify::ID_TEXTCTRL1 = wxNewId();
const long gpg_verify::ID_BUTTON2 = wxNewId();
const long gpg_verify::ID_STATICTEXT4 = wxNewId();
const long gpg_verify::ID_TEXTCTRL4 = wxNewId();
const long gpg_verify::ID_TEXTCTRL5 = wxNewId();
const long gpg_verify::ID_BUTTON6 = wxNewId();
const long gpg_verify::ID_BUTTON3 = wxNewId();
const long gpg_verify::ID_TEXTCTRL3 = wxNewId();
const long gpg_verify::ID_TIMER1 = wxNewId();

// The base class gets the session guard and the cancel code; guard_action uses them later. The
// dialog cannot end itself in here because its modal loop has not begun, so a failed start is only
// noted in close_requested.
gpg_verify::gpg_verify(wxWindow* parent, const qv::dialog_context& ctx, wxWindowID id, const wxPoint& pos)
    : qv::guarded_dialog(qv::action_guard(ctx.session), wxID_CANCEL), context(ctx) {
    Create(parent, id, wxEmptyString, pos, wxDefaultSize, wxDEFAULT_DIALOG_STYLE, "id");
    SetClientSize(wxSize(1008, 448));
    // Three columns filled from left to right, so the empty cells are needed: they keep the
    // heading and the warning in the middle column. Leaving one out would shift every later
    // control by a column.
    auto* grid = new wxFlexGridSizer(0, 3, 0, 0);
    const wxSize def = wxDefaultSize;
    const int centre = wxALIGN_CENTER;
    exit_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Exit", def, 11);
    exit_button->SetBackgroundColour(wxColour(253, 208, 208));
    qv::add_cell(*grid, exit_button, centre);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "GnuPG verify detached signature", def, 14);
    qv::add_cell(*grid, heading, centre);
    qv::add_empty_cell(*grid, centre);
    document_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Document File:", def, 8);
    qv::add_cell(*grid, document_label, centre);
    // Without wxTE_PROCESS_ENTER the field would send no wxEVT_TEXT_ENTER, and OnPathEntered would
    // not run.
    document_field =
        qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", wxString(), wxSize(618, 21), 7, wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, document_field, centre);
    document_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Select Signed\nDocument", def, 8);
    qv::add_cell(*grid, document_button, centre);
    signature_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "Signature File:", def, 8);
    qv::add_cell(*grid, signature_label, centre);
    signature_field =
        qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", wxString(), wxSize(618, 21), 7, wxTE_PROCESS_ENTER);
    qv::add_cell(*grid, signature_field, centre);
    signature_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Select\nSignature File", def, 8);
    qv::add_cell(*grid, signature_button, centre);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 78));
    warning = qv::make_label(this, ID_STATICTEXT4, "ID_STATICTEXT4",
                             "Public Key of presumed Signer.\nDo not fetch from Keyserver! \nExplicitly imported from "
                             "Source !YOU! evaluated as trustworthy.",
                             wxSize(548, 64), 11, wxALIGN_CENTRE | wxBORDER_THEME);
    warning->SetForegroundColour(wxColour(213, 5, 5));
    qv::add_cell(*grid, warning, wxALIGN_CENTER_HORIZONTAL | wxALIGN_BOTTOM);
    qv::add_empty_cell(*grid, wxALIGN_BOTTOM, wxSize(20, 79));
    signer_id_field = qv::make_field(this, ID_TEXTCTRL4, "ID_TEXTCTRL4", wxString(), wxSize(132, 26), 8);
    signer_id_field->SetForegroundColour(wxColour(0, 0, 0));
    signer_id_field->SetBackgroundColour(wxColour(221, 244, 220));
    qv::add_cell(*grid, signer_id_field, 0);
    signer_field = qv::make_field(this, ID_TEXTCTRL5, "ID_TEXTCTRL5", wxString(), wxSize(647, 26), 8);
    signer_field->SetBackgroundColour(wxColour(209, 248, 210));
    qv::add_cell(*grid, signer_field, 0);
    signer_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Select\nsigner key", def, 8);
    qv::add_cell(*grid, signer_button, wxALIGN_CENTER_HORIZONTAL);
    verify_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Do Verify Signature", def, 10);
    verify_button->SetBackgroundColour(wxColour(197, 198, 252));
    qv::add_cell(*grid, verify_button, centre);
    verdict_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", qv::tr("Undetermined"), wxSize(650, 167), 11,
                                   wxTE_MULTILINE);
    qv::add_cell(*grid, verdict_field, centre);
    SetSizer(grid);
    Layout();

    verdict_field->SetBackgroundColour(colour_neutral);
    Timer1.SetOwner(this, ID_TIMER1);
    // The first tick comes after one second; from then on OnTimer starts the timer anew itself.
    Timer1.Start(1000, false);
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(gpg_verify::OnExit));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(gpg_verify::OnSelectDocument));
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(gpg_verify::OnSelectSignature));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(gpg_verify::OnSelectSignerKey));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(gpg_verify::OnVerifySignature));
    Connect(ID_TEXTCTRL2, wxEVT_TEXT_ENTER, wxCommandEventHandler(gpg_verify::OnPathEntered));
    Connect(ID_TEXTCTRL1, wxEVT_TEXT_ENTER, wxCommandEventHandler(gpg_verify::OnPathEntered));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(gpg_verify::OnTimer));
    document_field->DragAcceptFiles(true);
    // The drop event arrives at the text field, but the handler is a method of the dialog. Passing
    // `this` as the sink makes it run on the dialog instead of on the field.
    document_field->Connect(wxEVT_DROP_FILES, wxDropFilesEventHandler(gpg_verify::OnDropFile), nullptr, this);

    close_requested = false;
    if (!gnupg_can_run()) {
        close_requested = true;
    } else if (parse_public_keys() < 1) {
        show_timed_message(qv::tr("Flawed installation of GnuPG\nno public keys found!\n must create one "
                                  "first\ndirectly in GnuPG"),
                           3);
        close_requested = true;
    } else {
        show_signer();
    }
}

// The ticks are addressed to this dialog, so they must end before it is gone.
gpg_verify::~gpg_verify() { Timer1.Stop(); }

// Both lists are read at the same index, so the id and the description belong to the same key.
// Call it again whenever gpg_pub_index may have changed.
void gpg_verify::show_signer() {
    signer_id_field->ChangeValue(gpgui::entry_at(gpg_pub_keyid, gpg_pub_index));
    signer_field->ChangeValue(gpgui::entry_at(gpg_pub_display, gpg_pub_index));
}

// Grey and a neutral text replace any earlier green or red, so that an old verdict does not stand
// beside new input.
void gpg_verify::ResetVerdict() {
    verdict_field->SetBackgroundColour(colour_neutral);
    verdict_field->ChangeValue(qv::tr("New Job\nValidity of Signature not determined yet."));
}

// Pressing Enter in either path field only resets the verdict; a typed document path does not
// start the search for a signature file that AcceptDocument makes.
void gpg_verify::OnPathEntered(wxCommandEvent&) { ResetVerdict(); }

// A click on "Exit" before the timer has acted gives the same result as the timer would: no_keys
// after a failed start.
void gpg_verify::OnExit(wxCommandEvent&) { EndModal(close_requested ? no_keys : exited); }

void gpg_verify::OnTimer(wxTimerEvent&) {
    // EndModal is valid only inside a modal loop, hence the IsModal test: a tick may come before
    // ShowModal. In that case, or while timer_may_end refuses, a single further tick is ordered
    // and the test is repeated a second later.
    if (close_requested && IsModal() && qv::timer_may_end(*this, Timer1))
        EndModal(no_keys);
    else
        Timer1.Start(1000, true);
}

// Answering "No" to the question returns before the signature search and the reset of the verdict.
void gpg_verify::AcceptDocument(const wxString& path, bool fill_field) {
    if (path.EndsWith(".ecsg") || path.EndsWith(".ects") || path.EndsWith(".sig")) {
        // Only "No" stops: a question closed by its close box goes on.
        if (qv::ask_yes_no(qv::tr("Do you really want to verify\na signature file or timestamp ?\nThis "
                                  "would be very unusual!")) == 0)
            return;
    }
    if (fill_field) document_field->ChangeValue(path);
    // The suffix is added to the full name and does not replace the extension: "report.pdf" leads
    // to "report.pdf.sig" and "report.pdf.asc". When both exist, the .sig file is taken without a
    // message.
    const wxString sig = path + qv::tr(".sig");
    const wxString asc = path + qv::tr(".asc");
    if (wxFileName::FileExists(sig)) {
        signature_field->ChangeValue(sig);
    } else if (wxFileName::FileExists(asc)) {
        show_timed_message(
            qv::tr("Couldn't find standard sig-file.\nfound and inserted candidate for asc representation ..."), 3);
        signature_field->ChangeValue(asc);
    } else {
        show_timed_message(
            qv::tr("Could not find *.sig or *.asc signature file.\nYou must select one manually!"), 10);
    }
    ResetVerdict();
}

void gpg_verify::OnSelectDocument(wxCommandEvent&) {
    const wxString folder = gpgui::start_folder(&context.settings.last_sign_dir, &context.settings.docpath);
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Open a file for gpg verifying"), folder);
    // An empty path, as after a cancelled choice, is treated like a missing file and gives the
    // same message.
    if (path.empty() || !wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("file does not exist!\nDo Nothing."), 3);
        return;
    }
    // The folder is remembered only for an existing file. OnSelectSignature starts from the same
    // setting, so its dialog opens near the document just chosen.
    context.settings.last_sign_dir = qv::folder_of(path);
    AcceptDocument(path, true);
}

void gpg_verify::OnDropFile(wxDropFilesEvent& event) {
    if (event.GetNumberOfFiles() <= 0) return;
    // Lives until the handler returns, and so also covers the question and the messages of
    // AcceptDocument.
    gpgui::drop_busy busy;
    const wxString path = gpgui::dropped_file(event, nullptr);
    if (path.empty()) return;
    document_field->Clear();
    document_field->ChangeValue(path);
    context.settings.last_sign_dir = qv::folder_of(path);
    // The field was filled above, so AcceptDocument need not do it again.
    AcceptDocument(path, false);
}

void gpg_verify::OnSelectSignature(wxCommandEvent&) {
    const wxString folder = gpgui::start_folder(&context.settings.last_sign_dir, &context.settings.docpath);
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Select a signature file"), folder,
                                          wxString(), qv::tr("sig file (*.sig)|*.sig|all files(*)|*"));
    // Unlike in OnSelectDocument, an empty path ends quietly here, and the signature already
    // entered stays.
    if (path.empty()) return;
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr("Signature file does not exist"), 2);
        return;
    }
    signature_field->ChangeValue(path);
    context.settings.last_sign_dir = qv::folder_of(path);
    ResetVerdict();
}

void gpg_verify::OnSelectSignerKey(wxCommandEvent&) {
    // A session that may not go on ends the dialog here: no key list is
    // shown to a user who could not log in again.
    if (!guard_action()) return;
    {
        // The picker's result is not needed, because the choice is read from gpg_pub_index
        // afterwards. The inner block destroys the picker before the fields are refreshed.
        gpg_add_pub picker(this, context, -1);
        (void)picker.ShowModal();
    }
    show_signer();
    ResetVerdict();
}

// Works on what the fields show at this moment, so typed paths count as well as chosen ones. GnuPG
// is called only when both files exist.
void gpg_verify::OnVerifySignature(wxCommandEvent&) {
    if (!gnupg_can_run()) return;
    // This text is shown if gpg_verify_detached leaves it unchanged.
    wxString verdict = qv::tr("undetermined");
    const wxString signer = signer_id_field->GetValue();
    const wxString document = document_field->GetValue();
    const wxString signature = signature_field->GetValue();
    if (document.empty() || !wxFileName::FileExists(document)) {
        show_timed_message(qv::tr("file to verify does not exist!\nDo Nothing."), 3);
        return;
    }
    if (signature.empty() || !wxFileName::FileExists(signature)) {
        show_timed_message(qv::tr("signature file does not exist!\nDo Nothing."), 3);
        return;
    }
    const bool accepted = gpg_verify_detached(signer, document, signature, verdict);
    // There are just two outcomes here: any result other than acceptance is red, and the verdict
    // text must tell the reason.
    verdict_field->SetBackgroundColour(accepted ? colour_accepted : colour_rejected);
    verdict_field->ChangeValue(verdict);
}
