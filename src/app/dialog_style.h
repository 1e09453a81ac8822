// How every window of the program is built: the "Sans" face of the swiss
// family in a few point sizes, controls made by the helpers below (each
// carries its identifier's name as its window name, and its label passes
// through the translation lookup), and grid cells with a 5-pixel border.
#pragma once
#include <wx/font.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxButton;
class wxCheckBox;
class wxDialog;
class wxSizer;
class wxStaticText;
class wxTextCtrl;
class wxWindow;

namespace qv {

// Normal style and weight, not underlined, default encoding.
wxFont sans_font(int points);

// The controls. `name` is the identifier's name ("ID_BUTTON1"); `label` is
// translated; a `points` of 0 keeps the toolkit's default font; `style` is the
// control's own style.
wxButton* make_button(wxWindow* parent, long id, const char* name, const char* label,
                      const wxSize& size = wxDefaultSize, int points = 0, long style = 0);
wxStaticText* make_label(wxWindow* parent, long id, const char* name, const char* label,
                         const wxSize& size = wxDefaultSize, int points = 0, long style = 0);
wxCheckBox* make_check_box(wxWindow* parent, long id, const char* name, const char* label,
                           const wxSize& size = wxDefaultSize, int points = 0);
// A text field holding `value` as it is (not translated).
wxTextCtrl* make_field(wxWindow* parent, long id, const char* name, const wxString& value = wxString(),
                       const wxSize& size = wxDefaultSize, int points = 0, long style = 0);

// Puts the window into the next cell with proportion 1, a 5-pixel border on
// all sides and the given alignment.
void add_cell(wxSizer& sizer, wxWindow* window, int align);
// An empty cell laid out the same way.
void add_empty_cell(wxSizer& sizer, int align, const wxSize& size = wxDefaultSize);

// Gives the sizer to the dialog, fits the dialog to it and makes its minimum
// size the dialog's size hints.
void fit_dialog(wxDialog& dialog, wxSizer* sizer);

}  // namespace qv
