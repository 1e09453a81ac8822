// The file dropped on the stamped-file field of the time-stamp dialogs: one
// existing file, not a folder; the refusal told in a timed message.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

namespace qv {

// The dropped file's path, or "" after telling why the drop was refused.
wxString single_stamp_drop(const wxArrayString& files);

}  // namespace qv
