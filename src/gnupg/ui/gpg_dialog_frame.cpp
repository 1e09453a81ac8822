#include "gpg_dialog_frame.h"

#include <wx/busyinfo.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "file_drop.h"
#include "messages.h"

namespace gpgui {

struct drop_busy::parts {
    wxBusyCursor cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info{qv::tr("Adding file, wait please...")};
};

drop_busy::drop_busy() : p(std::make_unique<parts>()) {}
drop_busy::~drop_busy() = default;

wxString dropped_file(const wxDropFilesEvent& event, const char* folder_text) {
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    if (files.size() == 1 && folder_text != nullptr && wxFileName::DirExists(files[0])) {
        show_timed_message(qv::tr(folder_text), 3);
        return wxString();
    }
    return qv::single_dropped_file(files, false);
}

wxString start_folder(const wxString* last, const wxString* fallback) {
    if (last != nullptr && !last->empty()) return *last;
    return fallback != nullptr ? *fallback : wxString();
}

wxString entry_at(const wxArrayString& list, std::int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return wxString();
    return list[static_cast<size_t>(index)];
}

wxString plain_name_of(const wxString& cipher) {
    const wxString lower = cipher.Lower();
    for (const char* ending : {".gpg", ".asc", ".pgp"})
        if (lower.length() > 4 && lower.EndsWith(ending)) {
            const wxString plain = cipher.Left(cipher.length() - 4);
            // "x/.gpg" would leave a folder name.
            if (!wxFileName(plain).GetFullName().empty()) return plain;
        }
    return wxString();
}

wxString export_name_of(const wxString& display_line) {
    wxString name = display_line + qv::tr(".asc");
    name.Replace(" ", "_");
    return name;
}

}  // namespace gpgui
