#pragma once
#include <wx/string.h>

class longnumber;

namespace crashtest {

// Where the domain list of `folder` lies.
wxString list_path(const wxString& folder);
// Saves a list of two built-in domains (with its MAC under `key`) over the
// domain list of `folder`.
void save_two_domains(const wxString& folder, const longnumber& key);

}  // namespace crashtest
