/*
 * Holds the steps that the GnuPG dialogs have in common: showing a busy state during a drop,
 * reducing a drop to one path, choosing start folders and file names, and moving key files in and
 * out. The string helpers answer with an empty string when they have nothing to give, and callers
 * test for that. Import and export run one course for both key rings, with the differing texts and
 * commands taken from a key_file_side table.
 */
#include "gpg_dialog_frame.h"

#include <wx/busyinfo.h>
#include <wx/event.h>
#include <wx/filename.h>
#include <wx/utils.h>

#include "file_drop.h"
#include "gpg_keyring.h"
#include "messages.h"

namespace gpgui {

// Members are built in this order and destroyed in reverse: the message goes first, then the
// windows are enabled, then the cursor is restored. The message window comes after the disabler,
// which acts on the windows that exist when it is built.
struct drop_busy::parts {
    wxBusyCursor cursor;
    wxWindowDisabler disabler;
    wxBusyInfo info{qv::tr("Adding file, wait please...")};
};

drop_busy::drop_busy() : p(std::make_unique<parts>()) {}
// Defined here because unique_ptr needs the complete parts type to delete it.
drop_busy::~drop_busy() = default;

wxString dropped_file(const wxDropFilesEvent& event, const char* folder_text) {
    wxArrayString files;
    for (int i = 0; i < event.GetNumberOfFiles(); ++i) files.Add(event.GetFiles()[i]);
    // Just a lone folder gets folder_text; an empty drop, several files, or a folder with a null
    // text go on to single_dropped_file.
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
            // "report.GPG" has 10 characters and gives Left(6), "report": the ending is matched on
            // the lower-case copy, while the result keeps the original letter case.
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

namespace {

bool export_secret(const wxString& path, const wxString& key_id) { return gpg_export_secret_key(path, key_id); }

}  // namespace

// Filled by position: the first three members are all strings, so a changed order in key_file_side
// would still compile but swap the messages.
const key_file_side public_key_files = {"Select a public key file", "Public-key-file does not exist",
                                        "Public key not exported", &gpg_import_public_key, &gpg_export_public_key};
const key_file_side secret_key_files = {"Select a private key file", "Private-key-file does not exist",
                                        "Private key not exported", &gpg_import_secret_key, &export_secret};

bool import_key_file(const key_file_side& side, const wxString* key_tray) {
    if (!gnupg_can_run()) return false;
    const wxString path = qv::choose_path(qv::FileChoice::open, qv::tr(side.import_message),
                                          start_folder(key_tray, nullptr), wxString(),
                                          qv::tr("asc file (*.asc)|*.asc|all files(*)|*"));
    if (path.empty()) return false;
    if (!wxFileName::FileExists(path)) {
        show_timed_message(qv::tr(side.missing_text), 2);
        return false;
    }
    if (side.import_file(path)) return true;
    show_timed_message(qv::tr("Import failed!"), 2);
    return false;
}

void export_key_file(const key_file_side& side, const wxString* key_tray, const wxString& display_line,
                     const wxString& key_id) {
    if (!gnupg_can_run()) return;
    const wxString path =
        qv::choose_path(qv::FileChoice::save, qv::tr("select output filename"), start_folder(key_tray, nullptr),
                        export_name_of(display_line), qv::tr("asc files (*.asc)|*.asc|All files (*)|*"));
    if (path.empty()) return;
    // Success reported by the command is not enough: the output file must also exist, or the
    // side's own message is shown. A good export stays silent.
    if (!side.export_file(path, key_id))
        show_timed_message(qv::tr("Warning:no export!"), 2);
    else if (!wxFileName::FileExists(path))
        show_timed_message(qv::tr(side.not_exported_text), 1);
}

}  // namespace gpgui
