// Internal to the operations library: the one place where the private-key
// operations replace key files of the secrets folder.
//
// Each new plain text is written and locked in a work folder inside the
// private temporary folder, checked by unlocking it again, copied beside the
// locked form it replaces, and only when every file is ready are all of them
// renamed into place (a failed rename puts back those already moved). So the
// files change together or not at all, and no plain key text is ever written
// into the secrets folder.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <wx/string.h>

#include "key_stores.h"
#include "secure_buffer.h"

class longnumber;

// The widest stored d that every reader of the private store takes back
// (the passphrase change and the key deletion read 400 digits).
constexpr std::size_t stored_d_digits = 400;

struct store_replacement {
    const char* name;            // one of the four key files (key_files.h)
    qv::secure_string text;      // its whole new plain text
};

// Replaces the files in `folder`, each locked under `key` as it rests (the
// marker lock with "Mjifs_0_5"; the public store in its container with
// "D_jeu_8d", which also takes the place of a marker form it had). False
// (every file as it was) when any step fails.
[[nodiscard]] bool commit_store_rewrite(const wxString& folder, const longnumber& key,
                                        const std::vector<store_replacement>& files);

// The whole plain text of a key file of `folder` under `key`, read and
// closed again unchanged. A file with neither form reads as empty; a text
// that is not whole records gives stray_text.
[[nodiscard]] store_read read_for_rewrite(const wxString& folder, const longnumber& key, const char* name,
                                          qv::secure_string& text);

// Where an id stands: bit 0 in the private key-name file, bit 1 in the
// public one; -1 when either could not be read. Both files are only read
// (their locked forms stay as they are, also when a write fails on the way).
[[nodiscard]] int key_id_use(const wxString& folder, const longnumber& key, const wxString& id);

// A folder of its own in the private temporary folder, removed with
// everything in it when the scope ends.
class work_folder {
public:
    work_folder();
    ~work_folder();
    work_folder(const work_folder&) = delete;
    work_folder& operator=(const work_folder&) = delete;
    bool ok() const { return ok_; }
    // A path in the folder; `name` begins with or without "/".
    std::string file(const std::string& name) const;

private:
    std::string path_;
    bool ok_ = false;
};

// The name a new locked form has beside the one it will replace until all of
// them are ready; the start-up may remove such leftovers.
extern const char* const rewrite_staging_suffix;   // ".rewrite"
