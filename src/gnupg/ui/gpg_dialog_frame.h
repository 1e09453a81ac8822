// What the GnuPG dialogs share: the course of a file dropped on a field,
// the start folder of a chooser, reading a key list at the chosen index,
// and the plaintext name of a GnuPG cipher file.
#pragma once
#include <cstdint>
#include <memory>

#include <wx/arrstr.h>
#include <wx/string.h>

class wxDropFilesEvent;

namespace gpgui {

// The busy cursor, every window disabled and the busy message, for as long
// as a drop handler runs.
class drop_busy {
public:
    drop_busy();
    ~drop_busy();

private:
    struct parts;
    std::unique_ptr<parts> p;
};

// The one existing regular file that a drop carries, or "" after the timed
// message that tells why not. `folder_text` is told for a folder; nullptr
// when a folder counts as no file.
wxString dropped_file(const wxDropFilesEvent& event, const char* folder_text);

// `last` when not empty, else `fallback`.
wxString start_folder(const wxString* last, const wxString* fallback);

// Entry `index` of `list`, or "" when the index names no entry.
wxString entry_at(const wxArrayString& list, std::int32_t index);

// The plaintext name of a cipher file: its name less a ".gpg", ".asc" or
// ".pgp" ending (in any letter case); "" when it has none of them, so that
// the user names the output.
wxString plain_name_of(const wxString& cipher);

// The default name offered on a key export: the display line with ".asc",
// every blank made "_".
wxString export_name_of(const wxString& display_line);

// The key-file import and export of the two key managers: the same steps,
// with the texts and commands of the public or the secret ring.
struct key_file_side {
    const char* import_message;     // the import chooser's message
    const char* missing_text;       // the chosen file does not exist
    const char* not_exported_text;  // the export left no file
    bool (*import_file)(const wxString& path);
    bool (*export_file)(const wxString& path, const wxString& key_id);
};
extern const key_file_side public_key_files;
extern const key_file_side secret_key_files;

// Asks for a key file in the key tray and imports it: true when GnuPG took
// it (the side's key list is reloaded then). A cancelled chooser does nothing.
bool import_key_file(const key_file_side& side, const wxString* key_tray);
// Asks for the output file, offering the display line's name, and exports
// the key into it. A cancelled chooser exports nothing.
void export_key_file(const key_file_side& side, const wxString* key_tray, const wxString& display_line,
                     const wxString& key_id);

}  // namespace gpgui
