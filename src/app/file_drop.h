// A file field that takes dropped files takes exactly one existing file; the
// refusals are told in timed messages. The folder of a chosen or dropped file
// becomes the start folder of the next chooser.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

namespace qv {

// The one dropped file, or an empty text after telling why the drop was
// refused: several files, a folder (where `refuse_folders`), or a name that is
// no existing file.
wxString single_dropped_file(const wxArrayString& files, bool refuse_folders);

// The folder of a file, volume included, without a trailing separator.
wxString folder_of(const wxString& path);

}  // namespace qv
