/*
 * Turns a drop or a file chooser into the one path the time-stamp dialogs work on; an unfit drop
 * is sorted out before the caller's function would run.
 */
#include "stamp_drop.h"

#include <wx/filename.h>

#include "dropped_files.h"
#include "file_drop.h"
#include "messages.h"

namespace qv {

wxString single_stamp_drop(const wxArrayString& files) {
    // Only a lone folder is caught here; other counts go on to single_dropped_file.
    if (files.size() == 1 && wxFileName::DirExists(files[0])) {
        show_timed_message(tr("Directoryname!\nCan only enter single filename here.\nDrop rejected!"), 3);
        return wxString();
    }
    return single_dropped_file(files, false);
}

void take_stamp_drop(const wxDropFilesEvent& event, const std::function<void(const wxString&)>& take) {
    if (event.GetNumberOfFiles() <= 0) return;
    const wxArrayString files = dropped_names(event);
    // Set up before the check, so that it also covers a refusal message.
    const drop_in_progress busy;
    const wxString path = single_stamp_drop(files);
    if (!path.empty()) take(path);
}

wxString choose_stamp_file(const dialog_settings& settings, const wxString& message) {
    const wxString& folder = settings.last_sign_dir.empty() ? settings.docpath : settings.last_sign_dir;
    return choose_path(FileChoice::open, message, folder, wxEmptyString, "*.*");
}

}  // namespace qv
