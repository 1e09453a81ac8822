#include "dialog_style.h"

#include <wx/dialog.h>
#include <wx/sizer.h>

namespace qv {

namespace {
constexpr int cell_border = 5;
}

wxFont sans_font(int points) {
    return wxFont(points, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false,
                  "Sans", wxFONTENCODING_DEFAULT);
}

void add_cell(wxSizer& sizer, wxWindow* window, int align) {
    sizer.Add(window, 1, wxALL | align, cell_border);
}

void add_empty_cell(wxSizer& sizer, int align, const wxSize& size) {
    sizer.Add(size.x, size.y, 1, wxALL | align, cell_border);
}

void fit_dialog(wxDialog& dialog, wxSizer* sizer) {
    dialog.SetSizer(sizer);
    sizer->Fit(&dialog);
    sizer->SetSizeHints(&dialog);
}

}  // namespace qv
