// Changing GnuPG's key rings: import a key file, delete a public or secret
// key, export a key into an ASCII-armoured file. After a change the key list
// of that ring is rebuilt; a refusal or failure is told to the user.
#pragma once
#include <wx/string.h>

#include "gpg_runner.h"

bool gpg_import_public_key(const wxString& path);
bool gpg_import_secret_key(const wxString& path);
bool gpg_delete_public_key(const wxString& key_id);
bool gpg_delete_secret_key(const wxString& key_id);
// The output file is replaced only through a temporary file; an earlier file
// of that name is kept as "_old". An empty path (a cancelled chooser) is refused.
bool gpg_export_public_key(const wxString& path, const wxString& key_id);
// GnuPG needs the key's passphrase to export a protected secret key.
bool gpg_export_secret_key(const wxString& path, const wxString& key_id,
                           const PassphraseSource& ask = PassphraseSource());

// Runs `cmd` (which must write its result to the file named by the argument
// after "--output") into a temporary file beside `path`, and moves that into
// place when `succeeded` says so; a file already at `path` is kept as "_old".
// Used by every command that writes a file for the user.
struct GpgOutputRun {
    GpgRun run;
    bool refused = false;    // empty path, or no temporary file could be made
    bool committed = false;  // the result is at `path`
};
GpgOutputRun run_gpg_to_file(GpgCommand cmd, const wxString& path, wxArrayString& out,
                             wxArrayString& err, const std::function<bool(const GpgRun&)>& succeeded,
                             const qv::secure_string* passphrase = nullptr);
