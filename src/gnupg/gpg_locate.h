// Finding the GnuPG programs: the path the user chose in the settings, then
// the executable search path; and asking a program for its version line.
#pragma once
#include <wx/string.h>

// Looks for `name` (with "." and `extension` appended when the extension is
// not empty) in the directories of PATH, in order. True with the full path in
// `found`; `found` is left as it was otherwise. An unset or empty PATH is
// reported to the user.
bool find_in_path(const wxString& name, const wxString& extension, wxString& found);

// find_in_path for a program, telling the user what was tested and found.
// For "gpg" the path chosen in the settings counts first.
bool probe_in_path(const wxString& name);

// Runs "<program> --version": true when it ended well and printed a line;
// `version` is its first line then, else "not present".
bool probe_gpg_version(wxString& version);
bool probe_gpg2_version(wxString& version);
