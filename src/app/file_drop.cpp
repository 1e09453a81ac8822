/*
 * Screens a drop by count, then kind, then existence, ending at the first refusal, and separately
 * cuts a path to its folder.
 */
#include "file_drop.h"

#include <wx/filename.h>

#include "messages.h"

namespace qv {

wxString single_dropped_file(const wxArrayString& files, bool refuse_folders) {
    if (files.empty()) return wxString();
    if (files.size() > 1) {
        show_timed_message(tr("Can only enter single filename here.\nDrop rejected!"), 3);
        return wxString();
    }
    const wxString& name = files[0];
    // FileExists below is false for folders too, so the flag only decides which message a dropped
    // folder gets.
    if (refuse_folders && wxFileName::DirExists(name)) {
        show_timed_message(tr("This is a directory name!!\nonly file names possible.\nDrop ignored!"), 3);
        return wxString();
    }
    if (!wxFileName::FileExists(name)) {
        show_timed_message(tr("File does not exist\nDrop rejected!"), 5);
        return wxString();
    }
    return name;
}

wxString folder_of(const wxString& path) {
    // Works on the text alone: "/a/b.txt" gives "/a", a bare "b.txt" an empty text.
    return wxFileName(path).GetPath(wxPATH_GET_VOLUME | wxPATH_NO_SEPARATOR);
}

}  // namespace qv
