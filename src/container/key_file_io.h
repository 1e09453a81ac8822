// The unlock, use, relock cycle of one key file, shared by the key-store
// writers, readers and loaders of this library.
//
// Every unlock here keeps the locked form, names the algorithm the file is
// locked with and refuses a plaintext that does not parse as the file's
// records, so the good locked form is never replaced by what a wrong key or a
// damaged file gives. With `lock_key_files` clear the plain files are used as
// they are and nothing is locked.
#pragma once
#include <string>

#include <wx/string.h>

#include "key_files.h"
#include "key_stores.h"
#include "secure_buffer.h"

class longnumber;

namespace key_file_io {

extern const char* const marker_algorithm;      // "Mjifs_0_5"
extern const char* const container_algorithm;   // "D_jeu_8d"

struct key_file {
    wxString plain;           // the plain path
    key_file_kind kind;
    bool container = false;   // the public store: container lock
    bool saved_marker = false;  // a marker form set aside while it is converted
};

// The file `name` (one of the four key-file names) of `folder`.
key_file in_folder(const wxString& folder, const char* name);

// The locked forms a file may rest in: the marker form, and for the public
// store its container.
std::string marker_form(const key_file& f);
std::string container_form(const key_file& f);
bool has_locked_form(const key_file& f);

// What a look at a name finds. A look that fails for another reason than the
// name's absence (an error of the disk) is no answer: a writer that took it
// for "no file" would start the file afresh over its earlier records.
enum class presence { none, file, other, unknown };
presence look(const std::string& path);

// Where a step below fails because a file call failed, errno holds that
// call's error when it returns (0 when the content was refused instead), for
// the caller's message to name the cause.
enum class opened { plain, absent, failed };
// Unlocks the file keeping its locked form. `absent`: no locked form (and no
// plain file: nothing to read, a writer starts a new file); `failed`: a
// locked form exists and did not open, or a locked form could not be set
// aside for the conversion to a container, or a look at one of its forms
// failed.
opened unlock(key_file& f, const longnumber& key);
// Closes a use that changed nothing: the plain file goes, the locked form
// stays (a public store converted from its marker form is locked afresh).
bool relock_unchanged(key_file& f, const longnumber& key);
// Closes a use that changed the plain file: it is locked afresh.
bool relock_changed(key_file& f, const longnumber& key);

// Drops the plain file of a use whose change is not kept: the locked form
// stays the good copy (a marker form set aside is put back). A plain file
// that was there without a locked form before the unlock is left for the
// start-up recovery.
void abandon(key_file& f, opened state);

// Unlocks, reads the whole plain file and closes it unchanged. A failure
// leaves errno holding the error of the file call that failed (0 when none
// did: the locked form did not open under the key).
store_read read_whole(key_file& f, const longnumber& key, qv::secure_string& text);

// The whole plain file. False when it cannot be read.
bool read_text(const std::string& path, qv::secure_string& out);

}  // namespace key_file_io
