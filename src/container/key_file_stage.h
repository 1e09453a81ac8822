// One key file changed under the journal's care: its new locked form made
// in the work folder and staged beside the file it replaces, so that a
// journal (platform/journal.h) puts it in place together with the other
// files of the same change, or none of them. Shared by the recoding, the
// key appends and every later rewrite of a store.
//
// The plain text exists on disk only inside the work folder of the secrets
// folder (work_folder_name), never in the private temporary folder: the
// start-up recovery removes that folder whole, so a process killed mid-way
// leaves no plain key text behind a restart.
#pragma once
#include <functional>
#include <string>

#include <wx/string.h>

#include "journal.h"
#include "key_stores.h"
#include "secure_buffer.h"

class longnumber;

namespace key_file_stage {

extern const char* const work_folder_name;   // "/.key_work"

// The work folder of `folder`, made empty (0700). "" when it cannot be made.
std::string fresh_work_folder(const wxString& folder);
// Removes the work folder of `folder` with everything in it.
void remove_work_folder(const wxString& folder);

// The new plain text from the old one; false refuses the change (the reason
// shown by the function).
using text_change = std::function<bool(const std::string& old_text, qv::secure_string& new_text)>;

// A failure leaves errno holding the error of the file call that failed, or
// 0 when the content was refused (a wrong key, a text that does not parse).
// unlock_failed: the locked form did not open (the lock told why);
// write_failed: a copy, write or read of the staging failed (nothing told
// it: the caller names the cause), or the change was refused; lock_failed:
// the new locked form could not be made (the lock told why) or did not give
// back what was locked.
enum class staged { ok, unlock_failed, write_failed, lock_failed };

// Stages the change of key file `name` of `folder`: its locked form (or,
// with `absent_ok`, nothing: an empty text) is unlocked under `old_key` in
// `work`, changed, locked under `new_key`, checked by unlocking it again, and
// staged in `journal` as the replacement of its locked form. A marker form
// that the public store's container replaces, and a plain file left in the
// folder, are staged for removal.
staged stage_change(const wxString& folder, const std::string& work, const char* name, const longnumber& old_key,
                    const longnumber& new_key, bool absent_ok, const text_change& change, qv::file_journal& journal);

// Stages `text` as the whole new plain text of key file `name` of
// `folder`, locked under `key` in `work` and checked as stage_change does;
// the file's present form is not read (the caller read it already, or
// replaces it whatever it holds). The forms it supersedes (a marker form
// the container replaces, a plain file that was the only form) are staged
// for removal.
staged stage_replacement(const wxString& folder, const std::string& work, const char* name, const longnumber& key,
                         const qv::secure_string& text, qv::file_journal& journal);

// Puts `error` in errno when it goes out of scope. Made before the cleanups of
// a function that fails for a file call, it hands that call's errno to the
// caller after them (0 on success, or when the content was at fault).
struct cause_on_return {
    int error = 0;
    ~cause_on_return();
};

// errno after a journal commit that did not complete, as the cause to tell:
// the failed call's error, but 0 for the "no such file" that the commit's own
// cleanup may leave after it (none of its files may be missing).
int commit_cause();

// Copies a whole file (0600, atomically). False when it cannot.
bool copy_whole(const std::string& from, const std::string& to);

}  // namespace key_file_stage
