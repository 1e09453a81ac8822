// How the time-stamp dialogs take the stamped file: dropped on the
// stamped-file field (one existing file, not a folder; a refusal told in a
// timed message) or chosen in the file chooser.
#pragma once
#include <functional>

#include <wx/arrstr.h>
#include <wx/event.h>
#include <wx/string.h>

#include "dialog_context.h"

namespace qv {

// The dropped file's path, or "" after telling why the drop was refused.
wxString single_stamp_drop(const wxArrayString& files);

// Runs `take` with the one dropped file while the drop's busy cursor,
// disabled windows and notice last (questions `take` asks open above them).
// A drop that carries nothing does nothing; a refused drop runs nothing.
void take_stamp_drop(const wxDropFilesEvent& event, const std::function<void(const wxString&)>& take);

// The chooser of the stamped file, started in the folder of the file last
// chosen on the signing side, else in the working folder; "" when cancelled.
wxString choose_stamp_file(const dialog_settings& settings, const wxString& message);

}  // namespace qv
