#include "stamp_drop.h"

#include <wx/filename.h>

#include "file_drop.h"
#include "messages.h"

namespace qv {

wxString single_stamp_drop(const wxArrayString& files) {
    if (files.size() == 1 && wxFileName::DirExists(files[0])) {
        show_timed_message(tr("Directoryname!\nCan only enter single filename here.\nDrop rejected!"), 3);
        return wxString();
    }
    return single_dropped_file(files, false);
}

}  // namespace qv
