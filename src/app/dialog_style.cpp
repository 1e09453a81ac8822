/*
 * Makes controls with a shared font face and places them in sizers with one border width. A caller
 * makes a control, adds it to a sizer and calls fit_dialog after the last cell. The parent window
 * owns each control, so callers do not delete the returned pointers.
 */
#include "dialog_style.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "messages.h"

namespace qv {

namespace {
constexpr int cell_border = 5;

// Returns the same pointer in its own type, so a maker can create and style in one expression.
// Zero or negative points keep the toolkit's default font.
template <class Control>
Control* styled(Control* control, int points) {
    if (points > 0) control->SetFont(sans_font(points));
    return control;
}
}  // namespace

wxFont sans_font(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  "Sans", wxFONTENCODING_DEFAULT);
}

wxButton* make_button(wxWindow* parent, long id, const char* name, const char* label, const wxSize& size,
                      int points, long style) {
    return styled(new wxButton(parent, id, tr(label), wxDefaultPosition, size, style, wxDefaultValidator, name),
                  points);
}

wxStaticText* make_label(wxWindow* parent, long id, const char* name, const char* label, const wxSize& size,
                         int points, long style) {
    return styled(new wxStaticText(parent, id, tr(label), wxDefaultPosition, size, style, name), points);
}

wxCheckBox* make_check_box(wxWindow* parent, long id, const char* name, const char* label, const wxSize& size,
                           int points) {
    return styled(new wxCheckBox(parent, id, tr(label), wxDefaultPosition, size, 0, wxDefaultValidator, name),
                  points);
}

// The value is shown as given; unlike a label, it does not go through tr here.
wxTextCtrl* make_field(wxWindow* parent, long id, const char* name, const wxString& value, const wxSize& size,
                       int points, long style) {
    return styled(new wxTextCtrl(parent, id, value, wxDefaultPosition, size, style, wxDefaultValidator, name),
                  points);
}

void add_cell(wxSizer& sizer, wxWindow* window, int align) {
    sizer.Add(window, 1, wxALL | align, cell_border);
}

// The border surrounds the spacer too: a size of 19 by 20 takes up 29 by 30.
void add_empty_cell(wxSizer& sizer, int align, const wxSize& size) {
    sizer.Add(size.x, size.y, 1, wxALL | align, cell_border);
}

// The dialog takes ownership of the sizer. The fitted size also becomes the minimum, so all cells
// must be in before this call.
void fit_dialog(wxDialog& dialog, wxSizer* sizer) {
    dialog.SetSizer(sizer);
    sizer->Fit(&dialog);
    sizer->SetSizeHints(&dialog);
}

}  // namespace qv
