// The one way the program shows a file or folder chooser and reads what was
// chosen. Under GTK the toolkit reads the native chooser's answer as strict
// UTF-8, whatever file-name conversion the program has installed: a chosen
// name that is not UTF-8 ("caf\xe9.txt") comes back empty, as if nothing had
// been chosen, and bytes that spell a stand-in character's UTF-8 come back as
// the name of another file. The names are taken from the native chooser as
// the file system's bytes instead and read with qv::path_text, like every
// other path.
#pragma once
#include <vector>

#include <wx/dialog.h>
#include <wx/string.h>

namespace qv {

// Shows `chooser` (a wxFileDialog or wxDirDialog the caller has set up) and
// gives the names chosen, in the chooser's order: none when it was cancelled.
std::vector<wxString> run_chooser(wxDialog& chooser);

}  // namespace qv
