/*
 * Runs the form through which the user works on one key pair. The current private key fills the
 * boxes, and an action reads the boxes back into that key, computes the public point A on the
 * working domain and shows the result. The handlers that touch the key mark the dialog busy and
 * ask guard_action first, and ask again after some nested dialogs. They share the working domain,
 * the ID suffix derived from A, and the idle counter that a timer advances towards closing. After
 * a key is replaced the order matters: boxes first, then the domain, then refresh, because refresh
 * takes d from its box.
 */
#include "ellip_ky_sav.h"

#include <cstdint>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/filefn.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "PWShow.h"
#include "busy_flag.h"
#include "dialog_style.h"
#include "ecc_state.h"
#include "ellky_load1.h"
#include "key_entry.h"
#include "key_files.h"
#include "key_messages.h"
#include "key_pair.h"
#include "keys.h"
#include "messages.h"
#include "private_keys.h"
#include "public_component.h"
#include "secret_key_export.h"
#include "secret_field.h"
#include "sign_files.h"

// The ids are drawn once at program start. The controls are created with them and Connect matches
// events by them, so both must use the same constant.
const long ellip_ky_sav::ID_BUTTON1 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT1 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT11 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT10 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT2 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL1 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT3 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL2 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT4 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL3 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT9 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL7 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT5 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL4 = wxNewId();
const long ellip_ky_sav::ID_BUTTON9 = wxNewId();
const long ellip_ky_sav::ID_BUTTON6 = wxNewId();
const long ellip_ky_sav::ID_BUTTON4 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT6 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT7 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL5 = wxNewId();
const long ellip_ky_sav::ID_STATICTEXT8 = wxNewId();
const long ellip_ky_sav::ID_TEXTCTRL6 = wxNewId();
const long ellip_ky_sav::ID_BUTTON5 = wxNewId();
const long ellip_ky_sav::ID_CHECKBOX1 = wxNewId();
const long ellip_ky_sav::ID_BUTTON2 = wxNewId();
const long ellip_ky_sav::ID_CHECKBOX2 = wxNewId();
const long ellip_ky_sav::ID_BUTTON3 = wxNewId();
const long ellip_ky_sav::ID_BUTTON8 = wxNewId();
const long ellip_ky_sav::ID_BUTTON10 = wxNewId();
const long ellip_ky_sav::ID_BUTTON7 = wxNewId();
const long ellip_ky_sav::ID_TIMER1 = wxNewId();

namespace {

// Counted in timer ticks, not seconds: the real time also depends on
// context.idle_tick_milliseconds, and changing either one moves the close.
constexpr int idle_tick_limit = 30;

const char* const unknown_key_domain = "Domain of Key unknown!\nMust import key-domain first\ncannot use key.";
// Pairs of description and pattern in the toolkit's wildcard form; the first pair is the one a
// file dialog starts with.
const char* const import_wildcard = "salted&stretched (*.ciph)|*.ciph|o5 encoded nude(*.prv_o5)|*.prv_o5";

wxString hex_text(const longnumber& n) { return wxString::FromUTF8(number_hex(n).c_str()); }

// The secret key in the secret-key box, in the public numbers' hex form
// (most significant byte first), written into wiped storage and put into the
// box from there.
void show_secret_number(wxTextCtrl& box, const longnumber& n) {
    static const char digit[] = "0123456789abcdef";
    // Zero has length 0 and is written as a single "0". Otherwise a byte takes two digits, and the
    // room is reserved at once so that the text need not move while it grows.
    const std::uint32_t len = n.current_len();
    qv::secure_string text;
    text.reserve(len == 0 ? 1 : 2 * static_cast<std::size_t>(len));
    if (len == 0) text.push_back('0');
    // The bytes are stored least significant first, so the loop runs downwards: bytes 0f, a1 give
    // "a10f". Testing before decrementing keeps the unsigned counter from wrapping into the body
    // when len is 0.
    for (std::uint32_t k = len; k-- > 0;) {
        text.push_back(digit[n.digits[k] >> 4]);
        text.push_back(digit[n.digits[k] & 15]);
    }
    qv::put_secret_field(box, text.data(), text.size());
}

// The context may come without a key tray; the file dialogs then get an empty start folder.
wxString key_tray_of(const qv::dialog_context& context) {
    return context.key_tray ? *context.key_tray : wxString();
}

}  // namespace

// The base is constructed before the members, so the guard takes the session from the parameter
// context_ and not from the member copy, which does not exist yet at that point.
ellip_ky_sav::ellip_ky_sav(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint&,
                           const wxSize&)
    : qv::guarded_dialog(qv::action_guard(context_.session), closed), context(context_), Timer1(), domain() {
    // A refusal ends construction before the window and its controls exist, so the control
    // pointers keep their null values and the timer is not started.
    if (!guard_action()) return;
    // Stays set until the constructor returns. The timer already runs while the folder choice
    // below may be open, and idle_tick must not close the dialog then.
    qv::busy_while building(busy);
    // The key this dialog acts with is the one its boxes show, the secret
    // scalar included: after a disarm it is taken again from them.
    qv::kept_key kept;
    kept.disarms = context.session.disarms;
    kept.take_again = [this](const wxString&) { return take_shown_key(); };
    keep_key(kept);
    Create(parent, id, wxEmptyString, wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRAISED_BORDER,
           "id");
    SetForegroundColour(wxColour(126, 5, 5));
    SetBackgroundColour(wxColour(255, 227, 227));
    // Has to precede the rest: the lines below dereference the text boxes created here.
    build_controls();
    Timer1.SetOwner(this, ID_TIMER1);
    Timer1.Start(context.idle_tick_milliseconds, wxTIMER_CONTINUOUS);

    Connect(ID_BUTTON1, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::cancel_exit));
    // Return in the secret-key box does the same as the Refresh_A button. The event is sent only
    // because the box is created with wxTE_PROCESS_ENTER.
    Connect(ID_TEXTCTRL4, wxEVT_COMMAND_TEXT_ENTER, wxCommandEventHandler(ellip_ky_sav::refresh_public_component));
    qv::take_return_key(*TextCtrl4);
    Connect(ID_BUTTON9, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::show_private_key));
    Connect(ID_BUTTON6, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::load_stored_key));
    Connect(ID_BUTTON4, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::refresh_public_component));
    Connect(ID_BUTTON5, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::make_new_key));
    Connect(ID_BUTTON2, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::store_internally));
    Connect(ID_BUTTON3, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::export_public_part));
    Connect(ID_BUTTON8, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::import_secret_key));
    Connect(ID_BUTTON10, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::produce_public_entry));
    Connect(ID_BUTTON7, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(ellip_ky_sav::export_secret_key));
    Connect(ID_TIMER1, wxEVT_TIMER, wxTimerEventHandler(ellip_ky_sav::idle_tick));
    // Replaces the header's initial 50; export_secret_key passes this value on as its number of
    // stretch rounds.
    export_stretch = export_stretch_rounds;
    idle_ticks = 0;

    // The boxes are filled before d is reduced. The domain is settled next, because A can only be
    // computed once the curve is known, and show_public_point comes last since it reads A.
    show_current_key();
    settle_domain(context.keys.privkey.domain_name, unknown_key_domain);
    // The box keeps the text as stored; the key's d is brought below q.
    (void)compute_public_component(context.keys.privkey, domain);
    show_public_point();
    TextCtrl7->ChangeValue(context.keys.domain.name);

    // The folder is written through the pointer, so the context's owner sees the new path as well.
    // A slash is added where needed: "/home/keys" becomes "/home/keys/". An empty choice leaves
    // the old path in place and the dialog opens all the same.
    if (context.key_tray && !wxDirExists(*context.key_tray)) {
        const wxString chosen =
            qv::choose_path(qv::FileChoice::directory, qv::tr("key_tray folder not found, select alternative!"));
        if (chosen.empty())
            show_timed_message(qv::tr("Aborting"), 1);
        else
            *context.key_tray = chosen.EndsWith("/") ? chosen : chosen + "/";
    }
}

ellip_ky_sav::~ellip_ky_sav() { Timer1.Stop(); }

// The grid has two columns filled from left to right, so the order of calls is the layout.
// Controls must be added in pairs; a single extra one would shift the cells after it and part
// labels from their fields.
void ellip_ky_sav::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const int label_align = wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL;
    const int centre = wxALIGN_CENTER;
    auto label = [&](long id, const char* name, const char* text, int align) {
        qv::add_cell(*grid, qv::make_label(this, id, name, text), align);
    };
    auto button = [&](long id, const char* name, const char* text) {
        wxButton* b = qv::make_button(this, id, name, text);
        qv::add_cell(*grid, b, centre);
        return b;
    };
    // A field shows "-" until the constructor puts the key's values in. A width of 300 with -1
    // leaves the height to the toolkit.
    auto field = [&](long id, const char* name, long style, const wxSize& size = wxSize(300, -1)) {
        wxTextCtrl* f = qv::make_field(this, id, name, "-", size, 0, style);
        qv::add_cell(*grid, f, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
        return f;
    };
    wxButton* exit_button = button(ID_BUTTON1, "ID_BUTTON1", "Cancel/Exit");
    exit_button->SetForegroundColour(*wxBLACK);
    // Return pressed where no control takes it for itself leaves the dialog instead of making or
    // storing a key.
    exit_button->SetDefault();
    label(ID_STATICTEXT1, "ID_STATICTEXT1", "Make/Load/Save private elliptic key", centre);
    label(ID_STATICTEXT11, "ID_STATICTEXT11", "Add your \nacronym to ID", label_align);
    label(ID_STATICTEXT10, "ID_STATICTEXT10",
          "This dialog demands privacy! Do not show it to the world!\nClosing after 3 minutes of inactivity for "
          "security reasons!",
          centre);
    label(ID_STATICTEXT2, "ID_STATICTEXT2", "Key_ID:", label_align);
    TextCtrl1 = field(ID_TEXTCTRL1, "ID_TEXTCTRL1", 0);
    label(ID_STATICTEXT3, "ID_STATICTEXT3", "Full Name:", label_align);
    TextCtrl2 = field(ID_TEXTCTRL2, "ID_TEXTCTRL2", 0);
    label(ID_STATICTEXT4, "ID_STATICTEXT4", "Key Domain: ", label_align);
    // Read-only for the user but read back by the program: take_typed_key and both exports copy
    // this text into the key's domain_name, so it must name the domain in use.
    TextCtrl3 = field(ID_TEXTCTRL3, "ID_TEXTCTRL3", wxTE_READONLY);
    label(ID_STATICTEXT9, "ID_STATICTEXT9", "Default Domain:", label_align);
    TextCtrl7 = field(ID_TEXTCTRL7, "ID_TEXTCTRL7", wxTE_READONLY);
    label(ID_STATICTEXT5, "ID_STATICTEXT5", "Secret Key(hex): ", label_align);
    TextCtrl4 = field(ID_TEXTCTRL4, "ID_TEXTCTRL4", wxTE_PASSWORD | wxTE_PROCESS_ENTER);
    button(ID_BUTTON9, "ID_BUTTON9", "show priv key \nfor 30 sec");
    button(ID_BUTTON6, "ID_BUTTON6", "Load stored Key");
    button(ID_BUTTON4, "ID_BUTTON4", "Refresh_A");
    label(ID_STATICTEXT6, "ID_STATICTEXT6", "Public Key(not stored in private set):", centre);
    label(ID_STATICTEXT7, "ID_STATICTEXT7", "A_X:", label_align);
    TextCtrl5 = field(ID_TEXTCTRL5, "ID_TEXTCTRL5", wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL, wxSize(300, 50));
    label(ID_STATICTEXT8, "ID_STATICTEXT8", "A_Y:", label_align);
    TextCtrl6 = field(ID_TEXTCTRL6, "ID_TEXTCTRL6", wxTE_MULTILINE | wxTE_READONLY | wxVSCROLL, wxSize(300, 50));
    button(ID_BUTTON5, "ID_BUTTON5", "Make New Key");
    CheckBox1 = qv::make_check_box(this, ID_CHECKBOX1, "ID_CHECKBOX1", "allow other domains for new key");
    CheckBox1->SetValue(false);
    qv::add_cell(*grid, CheckBox1, centre);
    button(ID_BUTTON2, "ID_BUTTON2", "Store internally");
    CheckBox2 = qv::make_check_box(this, ID_CHECKBOX2, "ID_CHECKBOX2", "Store Public part also");
    CheckBox2->SetValue(true);
    qv::add_cell(*grid, CheckBox2, centre);
    button(ID_BUTTON3, "ID_BUTTON3", "Export Publ. Part");
    button(ID_BUTTON8, "ID_BUTTON8", "Import Secret Key from File");
    button(ID_BUTTON10, "ID_BUTTON10", "produce internal\nPublic Key entry");
    button(ID_BUTTON7, "ID_BUTTON7", "Export Secret Key to File");
    qv::fit_dialog(*this, grid);
}

// EndModal may be called only while the modal loop runs. Before that, as when the constructor is
// refused, only the return code is recorded. Stopping the timer first keeps further ticks from
// asking for the close again.
void ellip_ky_sav::request_close() {
    Timer1.Stop();
    if (IsModal())
        EndModal(closed);
    else
        SetReturnCode(closed);
}

// The null test covers a refusal that comes before build_controls has made the box.
void ellip_ky_sav::end_refused() {
    if (TextCtrl4 != nullptr) qv::empty_secret_field(*TextCtrl4);
    request_close();
}

void ellip_ky_sav::cancel_exit(wxCommandEvent&) { request_close(); }

// Ticks 1 to 30 after a reset do nothing; tick 31 goes on to the close. Counting continues while
// busy is set, so an action that runs long and does not reset the counter at its end can be
// followed by the close on the very next tick.
void ellip_ky_sav::idle_tick(wxTimerEvent&) {
    ++idle_ticks;
    if (idle_ticks <= idle_tick_limit || busy) return;
    if (!timer_may_end(Timer1)) return;
    // Disarming comes before the close, so the session is no longer armed by the time the caller
    // gets control back.
    context.session.disarm();
    request_close();
}

// Sets only the working domain; the key's own domain_name is left as it is. Whichever way it ends,
// domain holds either the named domain or the current default.
void ellip_ky_sav::settle_domain(const wxString& name, const char* unknown_message) {
    if (name == context.keys.domain.name) {
        domain.assign(context.keys.domain);
        return;
    }
    // A negative index means the name is not in the list. The default is assigned after the failed
    // search, so nothing the search may have left in domain is used.
    domain_index = known_domains.find(domain, name);
    if (domain_index < 0) {
        show_timed_message(qv::tr(unknown_message), 8);
        domain.assign(context.keys.domain);
    }
}

// ChangeValue sets the text without sending a text event. The point is left out here, because A
// has to be computed on the settled domain before it can be shown.
void ellip_ky_sav::show_current_key() {
    const ell_privkey& key = context.keys.privkey;
    TextCtrl1->ChangeValue(key.key_id);
    TextCtrl2->ChangeValue(key.holder_name);
    TextCtrl3->ChangeValue(key.domain_name);
    show_secret_number(*TextCtrl4, key.d);
}

// Also renews id_suffix, which depends on A. It must therefore run after A changes, or a new ID
// would carry the suffix of the former point.
void ellip_ky_sav::show_public_point() {
    const ell_point& A = context.keys.privkey.A;
    TextCtrl5->ChangeValue(hex_text(A.x));
    TextCtrl6->ChangeValue(hex_text(A.y));
    id_suffix = key_id_suffix(A);
}

// The text is parsed into a memory-locked temporary and copied only on success, so unreadable
// input leaves the key's d unchanged. The result may still be q or more; refresh and
// take_shown_key have it reduced afterwards.
bool ellip_ky_sav::take_typed_d() {
    longnumber typed;
    typed.lock_in_memory();
    qv::secret_text text;
    qv::read_secret_field(*TextCtrl4, text);
    const bool ok = typed.from_hex(text.str());
    if (ok) context.keys.privkey.d.copy_from(typed, 0);
    typed.clear();
    return ok;
}

// The callback that the constructor registers with the guard. It computes the point directly
// instead of calling refresh, because refresh asks guard_action itself.
bool ellip_ky_sav::take_shown_key() {
    // A key chosen anew meanwhile (the picker's) stays.
    if (TextCtrl4 == nullptr || !is_placeholder_key(context.keys.privkey)) return true;
    wxString typed_id;
    if (!take_typed_key(typed_id)) return false;
    // The box keeps the text as it is; the key's d is brought below q.
    (void)compute_public_component(context.keys.privkey, domain);
    return true;
}

// d from the secret-key box, brought below q, A = d*G on the dialog's domain.
// False only when the guard refused: the dialog is ending.
bool ellip_ky_sav::refresh() {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return false;
    // Unreadable text is not a failure for the caller: the box goes back to the kept d and the
    // result is true, so a caller carries on with the old key.
    if (!take_typed_d()) {
        show_news(qv::tr("error reading elliptic privKey d\n keeping original"));
        show_secret_number(*TextCtrl4, context.keys.privkey.d);
        return true;
    }
    // Takes d modulo q when it is too large: with q = 0d, a typed 0f becomes 02. The box is
    // rewritten below so that it shows the value really used.
    if (compute_public_component(context.keys.privkey, domain) == public_component_outcome::reduced)
        show_news(qv::tr("Warning! d too large for domain, modreduced!"));
    show_secret_number(*TextCtrl4, context.keys.privkey.d);
    show_public_point();
    // Names the domain A was computed on, which is the default one if settle_domain did not know
    // the key's own.
    TextCtrl3->ChangeValue(domain.name);
    // Reset once more, since ticks kept counting while the computation ran or a message stood
    // open.
    idle_ticks = 0;
    return true;
}

void ellip_ky_sav::refresh_public_component(wxCommandEvent&) { (void)refresh(); }

void ellip_ky_sav::make_new_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    // Starts from the default domain even if the loaded key uses another; only the ticked box lets
    // the user pick a different one.
    domain.assign(context.keys.domain);
    if (CheckBox1->GetValue()) {
        const int chosen = context.choose_domain ? context.choose_domain(this) : -1;
        // The session may have been disarmed while the selector was open, so the guard is asked
        // again before going on.
        if (!guard_action()) return;
        // The selector's close box gives the toolkit's cancel code: no index.
        if (chosen < 0 || chosen >= known_domains.count) {
            show_timed_message(qv::tr("no new domain selected\nleave old default."), 2);
        } else {
            // The list position is turned into a name and looked up, which fills domain with that
            // entry. If the lookup fails, the default domain is put back.
            domain_index = known_domains.find(domain, known_domains.items[static_cast<size_t>(chosen)]->name);
            if (domain_index < 0) {
                show_timed_message(qv::tr("Domain of Key unknown!\nMust import key-domain first\nusing default "
                                          "domain instead."),
                                   8);
                domain.assign(context.keys.domain);
            }
        }
    }
    // The new pair is made in a local key, so a failed attempt leaves the current key and the
    // boxes as they were. The leading :: picks the free function, which the member of the same
    // name would otherwise hide.
    ell_privkey fresh;
    const new_key_outcome outcome = ::make_new_key(domain, fresh);
    show_key_messages(new_key_messages(outcome));
    if (outcome != new_key_outcome::made) return;
    // Only d and A change until the pair is stored.
    ell_privkey& key = context.keys.privkey;
    key.set(fresh.d, key.domain_name, key.key_id, key.holder_name);
    // The box must hold the new d before refresh runs, because refresh reads d from there and
    // would otherwise bring the old one back.
    show_secret_number(*TextCtrl4, fresh.d);
    TextCtrl2->ChangeValue(qv::tr(new_key_name));
    TextCtrl3->ChangeValue(domain.name);
    if (!refresh()) return;
    // Only possible after refresh, which derives id_suffix from the new A.
    TextCtrl1->ChangeValue(qv::tr(new_key_id_prefix) + id_suffix);
    TextCtrl7->ChangeValue(context.keys.domain.name);
}

void ellip_ky_sav::load_stored_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    {
        // The picker works on the same context, and its return code is not needed: the boxes are
        // reloaded from the current key in any case. Edits not yet taken into the key are lost by
        // this, even if nothing was picked.
        ellky_load1 picker(this, context, -1);
        (void)picker.ShowModal();
    }
    if (!guard_action()) return;
    show_current_key();
    settle_domain(context.keys.privkey.domain_name, unknown_key_domain);
    (void)refresh();
}

void ellip_ky_sav::show_private_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    // The viewer's copy of the secret key text, wiped however the viewer ends.
    qv::secret_text text;
    qv::read_secret_field(*TextCtrl4, text);
    int result = PWShow::unchanged;
    {
        // The viewer works directly on this text through the pointer, so text must outlive it; the
        // inner block ends the viewer first.
        PWShow viewer(&text.str(), this, -1);
        result = viewer.ShowModal();
    }
    // Only an edited key goes back into the box. refresh then parses it like typed input, so a bad
    // value is told and the former d returns.
    if (result == PWShow::updated) {
        const qv::secure_string typed = qv::utf8_secret(text.str());
        qv::put_secret_field(*TextCtrl4, typed.data(), typed.size());
        if (!refresh()) return;
    }
}

// The dialog's key as typed (d, id, name, domain) into the current key; false
// (told) when the secret-key box holds no hex digit.
bool ellip_ky_sav::take_typed_key(wxString& typed_id) {
    // d is read first, so a failure leaves the key's ID, name and domain untouched.
    if (!take_typed_d()) {
        show_news(qv::tr("error reading elliptic privKey d"));
        return false;
    }
    ell_privkey& key = context.keys.privkey;
    typed_id = TextCtrl1->GetValue();
    key.key_id = typed_id;
    key.holder_name = TextCtrl2->GetValue();
    key.domain_name = TextCtrl3->GetValue();
    return true;
}

// "No" (0) makes the id end with the suffix, and the box shows it.
int ellip_ky_sav::ask_enforce_extension(const wxString& typed_id) {
    const int answer = qv::ask_yes_no(qv::tr("improper ID extension!\n Do you want to enforce it?"));
    // Only the box is changed here, not key.key_id; the answer is handed back to the store
    // function that asked.
    if (answer == 0) {
        show_timed_message(qv::tr("Fixing, then proceeding"), 2);
        TextCtrl1->ChangeValue(id_with_suffix(typed_id, id_suffix));
    } else {
        show_news(qv::tr("Well then, so be it.....\ndon't complain about ID collisions later!"));
    }
    return answer;
}

void ellip_ky_sav::store_internally(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    wxString typed_id;
    if (!take_typed_key(typed_id)) return;
    ell_privkey& key = context.keys.privkey;
    int error = 0;
    // The question about the ID is passed in as a callback, so it appears only if the store
    // function finds it necessary. It captures local variables by reference and must not be kept
    // beyond this call.
    const store_outcome outcome =
        store_key_pair(context.keys.secrets_directory, context.keys.storage_key, key, domain, id_suffix,
                       [&] { return ask_enforce_extension(typed_id); }, error);
    show_key_messages(store_messages(outcome, false, error));
    // After a success the boxes are rewritten from the key that was stored. After a refusal or an
    // error they keep what the user typed.
    if (outcome == store_outcome::stored) {
        show_secret_number(*TextCtrl4, key.d);
        show_public_point();
        idle_ticks = 0;
    }
}

void ellip_ky_sav::produce_public_entry(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    wxString typed_id;
    if (!take_typed_key(typed_id)) return;
    ell_privkey& key = context.keys.privkey;
    // Becomes true only on a yes (1) to the question below. The closing message depends on it: it
    // tells of the public part alone unless the user chose to store the private key too.
    bool whole_pair = false;
    int error = 0;
    const store_outcome outcome = store_public_entry(
        context.keys.secrets_directory, context.keys.storage_key, key, domain, id_suffix,
        [&] {
            const int answer = qv::ask_yes_no(qv::tr("There is not yet a private key stored locally with this "
                                                     "ID!\nShould the private Key be stored as well?"));
            whole_pair = answer == 1;
            return answer;
        },
        [&] { return ask_enforce_extension(typed_id); }, error);
    show_key_messages(store_messages(outcome, !whole_pair, error));
    if (outcome == store_outcome::stored) {
        show_secret_number(*TextCtrl4, key.d);
        show_public_point();
    }
    idle_ticks = 0;
}

void ellip_ky_sav::export_public_part(wxCommandEvent&) {
    qv::busy_while working(busy);
    if (!guard_action()) return;
    ell_privkey& key = context.keys.privkey;
    int error = 0;
    const char* failed_file = nullptr;
    // A key-name file that could not be read ends the export here: nothing
    // after it may say that the key was exported.
    const pell_export_outcome stored = public_part_exportable(
        context.keys.secrets_directory, context.keys.storage_key, key.key_id, error, failed_file);
    // In this preliminary check, exported only means that the export may go on; nothing has been
    // written yet.
    if (stored != pell_export_outcome::exported) {
        show_key_messages(pell_export_messages(stored, wxString(), error, failed_file));
        return;
    }
    show_timed_message(qv::tr("refreshing public component"), 1);
    // Recomputes A from the secret-key box, so the point belongs to the working domain before a
    // file name is asked for.
    if (!refresh()) return;
    const wxString path = qv::choose_path(
        qv::FileChoice::save, qv::tr("Choose filename for export, please leave \".pell\" extension."),
        key_tray_of(context), key.key_id + qv::tr(".pell"), "*.pell");
    if (path.empty()) {
        show_timed_message(qv::tr("cancelled\naborting."), 3);
        return;
    }
    // Asked only for an existing file, and an answer other than 1 cancels, so a closed question
    // does not overwrite it.
    if (wxFileExists(path) && qv::ask_yes_no(path + qv::tr("\nexists already. Replace it?")) != 1) {
        show_timed_message(qv::tr("cancelled\naborting."), 3);
        return;
    }
    // When refresh has read the box, this text is the working domain's name, so the key names the
    // same domain its A was computed on.
    key.domain_name = TextCtrl3->GetValue();
    const pell_export_outcome outcome = ::export_public_part(context.keys.secrets_directory,
                                                             context.keys.storage_key, key, domain, path, error,
                                                             failed_file);
    show_key_messages(pell_export_messages(outcome, path, error, failed_file));
    if (outcome == pell_export_outcome::exported) idle_ticks = 0;
}

// The password is typed twice, masked; an empty one is refused, since the
// importer would refuse it and the backup would be useless.
void ellip_ky_sav::export_secret_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    if (!take_typed_d()) {
        show_news(qv::tr("error reading elliptic privKey d"));
        return;
    }
    ell_privkey& key = context.keys.privkey;
    const wxString id = TextCtrl1->GetValue();
    const wxString name = TextCtrl2->GetValue();
    // Checked before the ID and name are copied into the key: a default, empty or unusable entry
    // ends the export with the key's old texts in place.
    switch (check_key_entry(id, name)) {
        case key_entry::ok:
            break;
        case key_entry::default_id:
        case key_entry::default_name:
            show_key_messages(export_messages(export_outcome::default_entry, wxString()));
            return;
        case key_entry::empty:
        case key_entry::unusable:
            show_key_messages(export_messages(export_outcome::unusable_entry, wxString()));
            return;
    }
    key.key_id = joined_field(id);
    key.holder_name = joined_field(name);
    key.domain_name = TextCtrl3->GetValue();

    wxString password, again;
    if (qv::ask_input(qv::tr("Give key_export password:"), password, qv::InputEcho::masked) != 1) return;
    if (qv::ask_input(qv::tr("Repeat the key_export password:"), again, qv::InputEcho::masked) != 1) {
        qv::wipe_text(password);
        return;
    }
    // The comparison result is kept so that the second copy can be wiped at once, before another
    // window opens.
    const bool same = password == again;
    qv::wipe_text(again);
    if (!same) {
        qv::wipe_text(password);
        show_news(qv::tr("The two passwords differ.\nNothing was exported."));
        return;
    }
    // Reached only when both entries agree, so this is the case of two empty ones.
    if (password.empty()) {
        show_key_messages(export_messages(export_outcome::empty_password, wxString()));
        return;
    }
    const wxString chosen =
        qv::choose_path(qv::FileChoice::save, qv::tr("Choose folder and name for export (\".ciph\" will be added)"),
                        key_tray_of(context), key.key_id, "*");
    int error = 0;
    // An empty path is not caught here; it goes to the export function, and its outcome is what
    // the user is told. The password is wiped before that message waits for the user.
    const export_outcome outcome = ::export_secret_key(key, password, chosen, export_stretch, error);
    qv::wipe_text(password);
    show_key_messages(export_messages(outcome, chosen, error));
    idle_ticks = 0;
}

void ellip_ky_sav::import_secret_key(wxCommandEvent&) {
    idle_ticks = 0;
    qv::busy_while working(busy);
    if (!guard_action()) return;
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to import"),
                                          key_tray_of(context), wxEmptyString, qv::tr(import_wildcard));
    secret_key_notes notes;
    // A cancelled file choice is reported with the same message as an unreadable file.
    if (path.empty()) {
        show_key_messages(import_messages(import_outcome::unreadable_file, notes, false, wxString(), false));
        return;
    }
    wxString passphrase;
    (void)qv::ask_input(qv::tr("Give private key export passwd!"), passphrase, qv::InputEcho::passphrase_dialog);
    // The file is read into a local key, so the current one stays in use unless the import
    // succeeds.
    ell_privkey imported;
    bool id_changed = false;
    const import_outcome outcome = ::import_secret_key(context.keys.secrets_directory, context.keys.storage_key,
                                                       path, passphrase, imported, notes, id_changed);
    qv::wipe_text(passphrase);
    // Told before the outcome is tested, so the notes reach the user after a failed import too.
    show_key_messages(import_messages(outcome, notes, false, notes.key_id, id_changed));
    if (outcome != import_outcome::imported) return;
    // From here on it goes as after loading a stored key: the boxes take the new d, its domain is
    // settled, and refresh computes and shows the matching point.
    context.keys.privkey.assign(imported);
    show_current_key();
    settle_domain(context.keys.privkey.domain_name, unknown_key_domain);
    (void)refresh();
}
