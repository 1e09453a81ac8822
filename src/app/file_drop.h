// A file field that takes dropped files takes exactly one existing file; the
// refusals are told in timed messages.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

namespace qv {

// The one dropped file, or an empty text after telling why the drop was
// refused: several files, a folder (where `refuse_folders`), or a name that is
// no existing file.
wxString single_dropped_file(const wxArrayString& files, bool refuse_folders);

}  // namespace qv
