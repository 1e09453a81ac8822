/*
 * Reads a long number as text from one of two fields, parses it into a longnumber and writes the
 * result back as hexadecimal and decimal. No number is kept between clicks: a handler that needs
 * one parses its field afresh, so the field texts are the only state. The two search handlers each
 * parse their own field and meet in search_from, which shows the starting point, waits for
 * search_prime and writes a prime only when one is found.
 */
#include "get_prime.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "dialog_style.h"
#include "longnumber.h"
#include "messages.h"
#include "prime_search.h"
#include "program_values.h"

// wxNewId gives ids that are unique within the run but not fixed numbers. The same id has to reach
// make_button and Connect, or the click finds no handler.
const long get_prime::ID_BUTTON2 = wxNewId();
const long get_prime::ID_STATICTEXT1 = wxNewId();
const long get_prime::ID_STATICTEXT2 = wxNewId();
const long get_prime::ID_TEXTCTRL1 = wxNewId();
const long get_prime::ID_STATICTEXT3 = wxNewId();
const long get_prime::ID_TEXTCTRL2 = wxNewId();
const long get_prime::ID_BUTTON5 = wxNewId();
const long get_prime::ID_BUTTON6 = wxNewId();
const long get_prime::ID_BUTTON1 = wxNewId();
const long get_prime::ID_TEXTCTRL3 = wxNewId();
const long get_prime::ID_BUTTON3 = wxNewId();
const long get_prime::ID_BUTTON4 = wxNewId();
const long get_prime::ID_CHECKBOX1 = wxNewId();

namespace {

// A field's new text. A number too long for a text leaves `fallback` there
// (what the handler read from the field or last wrote into it, else nothing).
void put_hex(wxTextCtrl* field, longnumber& value, const wxString& fallback) {
    wxString text = fallback;
    (void)value.to_hex(text);
    field->ChangeValue(text);
}

void put_dec(wxTextCtrl* field, longnumber& value, const wxString& fallback) {
    wxString text = fallback;
    (void)value.to_dec(text);
    field->ChangeValue(text);
}

// The answer to the progress message shown every 400 candidates: "Ok" stops
// the search, the message closing by itself lets it go on. Printed instead of
// shown (no windows), nobody can answer, and the search goes on.
bool go_on_after(std::uint32_t attempts, int seconds) {
    const int answer = show_timed_message(prime_progress_text(attempts), seconds);
    // An answer of 1 is the "Ok" button. With gui_messages at 0 the answer is ignored, so a run
    // without windows cannot end the search here.
    return gui_messages == 0 || answer != 1;
}

}  // namespace

get_prime::get_prime(wxWindow* parent, const qv::dialog_context& context_, wxWindowID id, const wxPoint& pos,
                     const wxSize& size)
    : context(context_) {
    // Create must come first, because the controls take this window as their parent. The handlers
    // are tied to the dialog, which button clicks reach by moving up from the child.
    Create(parent, id, wxEmptyString, pos, size, wxDEFAULT_DIALOG_STYLE, "id");
    build_controls();
    Connect(ID_BUTTON2, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnExit));
    Connect(ID_BUTTON5, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnHexToDec));
    Connect(ID_BUTTON6, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnDecToHex));
    Connect(ID_BUTTON1, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnRandomStart));
    Connect(ID_BUTTON3, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnNextFromHex));
    Connect(ID_BUTTON4, wxEVT_BUTTON, wxCommandEventHandler(get_prime::OnNextFromDecimal));
}

void get_prime::build_controls() {
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    const int left = wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL;
    const int centre = wxALIGN_CENTER;
    const wxSize number_size(520, 70);

    exit_button = qv::make_button(this, ID_BUTTON2, "ID_BUTTON2", "Exit", wxDefaultSize, 11);
    exit_button->SetBackgroundColour(wxColour(248, 172, 172));
    qv::add_cell(*grid, exit_button, left);
    heading = qv::make_label(this, ID_STATICTEXT1, "ID_STATICTEXT1", "Produce a large Prime", wxDefaultSize, 14);
    qv::add_cell(*grid, heading, centre);

    hex_label = qv::make_label(this, ID_STATICTEXT2, "ID_STATICTEXT2", "in Hex:", wxDefaultSize, 7);
    qv::add_cell(*grid, hex_label, left);
    hex_field = qv::make_field(this, ID_TEXTCTRL1, "ID_TEXTCTRL1", qv::tr("-"), number_size, 6, wxTE_MULTILINE);
    qv::add_cell(*grid, hex_field, left);

    dec_label = qv::make_label(this, ID_STATICTEXT3, "ID_STATICTEXT3", "Decimal:", wxDefaultSize, 7);
    qv::add_cell(*grid, dec_label, left);
    dec_field = qv::make_field(this, ID_TEXTCTRL2, "ID_TEXTCTRL2", qv::tr("-"), number_size, 7, wxTE_MULTILINE);
    qv::add_cell(*grid, dec_field, left);

    hex_to_dec_button = qv::make_button(this, ID_BUTTON5, "ID_BUTTON5", "Hex to Dec", wxDefaultSize, 7);
    qv::add_cell(*grid, hex_to_dec_button, left);
    dec_to_hex_button = qv::make_button(this, ID_BUTTON6, "ID_BUTTON6", "Dec to Hex", wxDefaultSize, 7);
    qv::add_cell(*grid, dec_to_hex_button, left);

    random_button = qv::make_button(this, ID_BUTTON1, "ID_BUTTON1", "Random\nstarter\n->byteno", wxDefaultSize, 7);
    qv::add_cell(*grid, random_button, left);
    byte_count_field = qv::make_field(this, ID_TEXTCTRL3, "ID_TEXTCTRL3", qv::tr("10"), wxDefaultSize, 7);
    qv::add_cell(*grid, byte_count_field, left);

    next_hex_button = qv::make_button(this, ID_BUTTON3, "ID_BUTTON3", "Next from\nHex", wxDefaultSize, 7);
    qv::add_cell(*grid, next_hex_button, left);
    next_dec_button = qv::make_button(this, ID_BUTTON4, "ID_BUTTON4", "Next from\nDecimal", wxDefaultSize, 7);
    qv::add_cell(*grid, next_dec_button, left);

    qv::add_empty_cell(*grid, centre);
    mod4_box = qv::make_check_box(this, ID_CHECKBOX1, "ID_CHECKBOX1", "only 3 mod 4", wxDefaultSize, 7);
    mod4_box->SetValue(false);
    qv::add_cell(*grid, mod4_box, left);

    qv::fit_dialog(*this, grid);
}

get_prime::~get_prime() = default;

void get_prime::OnExit(wxCommandEvent&) { EndModal(exited); }

// Both fields are rewritten from the parsed number: 1f leaves 31 in the decimal field, and the hex
// field shows the number as to_hex writes it. The decimal field falls back to empty rather than to
// a text that belongs to another number.
void get_prime::OnHexToDec(wxCommandEvent&) {
    const wxString read = hex_field->GetValue();
    longnumber value;
    (void)value.from_hex(join_field_lines(read));
    put_hex(hex_field, value, read);
    put_dec(dec_field, value, wxString());
}

void get_prime::OnDecToHex(wxCommandEvent&) {
    const wxString read = dec_field->GetValue();
    longnumber value;
    (void)value.from_dec(join_field_lines(read));
    put_hex(hex_field, value, wxString());
    put_dec(dec_field, value, read);
}

// The value is only a starting point and is not tested for being prime; a search button has to
// follow. Ten bytes give a number below 2^80, so at most 20 hex digits.
void get_prime::OnRandomStart(wxCommandEvent&) {
    longnumber value;
    (void)value.makerand(random_start_byte_count(byte_count_field->GetValue()));
    put_hex(hex_field, value, wxString());
    put_dec(dec_field, value, wxString());
    show_timed_message(prime_start_set_text(), 3);
}

void get_prime::OnNextFromHex(wxCommandEvent&) {
    const wxString read = hex_field->GetValue();
    longnumber start;
    (void)start.from_hex(join_field_lines(read));
    // The unjoined text goes along, so that a fallback restores the field just as it was typed,
    // line breaks included.
    search_from(start, false, read);
}

void get_prime::OnNextFromDecimal(wxCommandEvent&) {
    const wxString read = dec_field->GetValue();
    longnumber start;
    (void)start.from_dec(join_field_lines(read));
    search_from(start, true, read);
}

// The source field stays untouched unless a prime is found, so after an abort the same button
// starts again from the same number.
void get_prime::search_from(longnumber& start, bool from_decimal, const wxString& source_text) {
    // Read once, so that the first candidate shown and the search itself follow the same rule: 7 =
    // 4 + 3 fits it, 13 = 3 * 4 + 1 does not.
    const bool only_3_mod_4 = mod4_box->GetValue();
    // Before the search the other field shows where it begins: the start value
    // in hex for the decimal search, the first candidate in decimal for the
    // hexadecimal one.
    wxString shown;
    if (from_decimal) {
        put_hex(hex_field, start, wxString());
        // Read back from the field, since put_hex may have left it empty; this is the text to keep
        // if the prime turns out too long.
        shown = hex_field->GetValue();
    } else {
        longnumber first;
        first_prime_candidate(start, only_3_mod_4, first);
        put_dec(dec_field, first, wxString());
        shown = dec_field->GetValue();
    }
    // Seconds a progress question stays open. In the hexadecimal search, 2000 candidates mean five
    // questions, up to 10 seconds of waiting in all.
    const int seconds = from_decimal ? 1 : 2;
    longnumber prime;
    std::uint32_t attempts = 0;
    switch (search_prime(start, only_3_mod_4, prime, attempts,
                         [seconds](std::uint32_t n) { return go_on_after(n, seconds); })) {
    case prime_search_outcome::found:
        show_timed_message(prime_found_text(attempts), 3);
        // The fallbacks differ by field: the source field keeps what was typed, the other one the
        // start shown above.
        put_hex(hex_field, prime, from_decimal ? shown : source_text);
        put_dec(dec_field, prime, from_decimal ? source_text : shown);
        break;
    case prime_search_outcome::aborted:
        show_timed_message(prime_aborted_text(), 1);
        break;
    case prime_search_outcome::failed:   // the number could not grow, and said so
        break;
    }
}
