// The look every dialog of the program shares: the "Sans" face of the swiss
// family in a few point sizes, and grid cells with a 5-pixel border.
#pragma once
#include <wx/font.h>
#include <wx/gdicmn.h>

class wxDialog;
class wxSizer;
class wxWindow;

namespace qv {

// Normal style and weight, not underlined, default encoding.
wxFont sans_font(int points);

// Puts the window into the next cell with proportion 1, a 5-pixel border on
// all sides and the given alignment.
void add_cell(wxSizer& sizer, wxWindow* window, int align);
// An empty cell laid out the same way.
void add_empty_cell(wxSizer& sizer, int align, const wxSize& size = wxDefaultSize);

// Gives the sizer to the dialog, fits the dialog to it and makes its minimum
// size the dialog's size hints.
void fit_dialog(wxDialog& dialog, wxSizer* sizer);

}  // namespace qv
