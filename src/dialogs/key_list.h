// The lists of the key dialogs: one row per entry of a key-name file (the id,
// two blanks, the holder's name), in file order, and the ids at the same
// indexes. A file that does not open under the storage key lists nothing
// (its locked form stays as it was).
#pragma once
#include <wx/arrstr.h>

#include "dialog_context.h"

class wxListBox;

namespace qv {

// `private_names`: the private key-name file, else the public one.
void fill_key_list(const dialog_keys& keys, bool private_names, wxListBox& list, wxArrayString& ids);

// The id of the selected row; false (nothing selected) when there is none.
bool selected_key_id(const wxListBox& list, const wxArrayString& ids, wxString& id);

}  // namespace qv
