/*
 * Reads key names into list rows and, from a selected row, finds the matching id through an array
 * kept in step with the list.
 */
#include "key_list.h"

#include <vector>

#include <wx/listbox.h>

#include "key_stores.h"

namespace qv {

// Rows go in at index 0 and ids at the end, so both must be empty on entry.
void fill_key_list(const dialog_keys& keys, bool private_names, wxListBox& list, wxArrayString& ids) {
    std::vector<key_name_record> names;
    (void)read_key_names(keys.secrets_directory, keys.storage_key, private_names, names);
    wxArrayString rows;
    for (const key_name_record& r : names) {
        rows.Add(r.id + "  " + r.name);
        ids.Add(r.id);
    }
    if (!rows.empty()) list.InsertItems(rows, 0);
}

bool selected_key_id(const wxListBox& list, const wxArrayString& ids, wxString& id) {
    const int selected = list.GetSelection();
    if (selected == wxNOT_FOUND || selected >= static_cast<int>(ids.size())) return false;
    id = ids[static_cast<size_t>(selected)];
    return true;
}

}  // namespace qv
