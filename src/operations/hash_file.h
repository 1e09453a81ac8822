// The hash file tool: a file hashed by one of 17 hash names, the value written
// as text to a hash file beside it, named as the file with "." and the hash
// name appended.
//
// The hash file holds the whole hash value as lower-case hexadecimal, two
// digits per byte, byte 0 (the first output byte of the hash) first, with no
// line end: for "sha2" and "sha4" exactly what sha256sum and sha512sum print
// before the file name. Zero bytes at the end of a value are written too.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "files.h"

constexpr int hash_file_choice_count = 17;
// The choice the tool starts with ("skein").
constexpr int hash_file_default_choice = 3;

struct hash_file_choice {
    const char* label;       // the dialog's text
    const char* hash_name;   // the hash file's ending
    std::uint32_t length;    // bytes of the value
};

// The choice at `index` (0 to 16); nullptr otherwise.
const hash_file_choice* hash_file_choice_at(int index);

// The hash file's name for a file and a choice: file + "." + hash name.
wxString hash_file_path(const wxString& file, int index);

enum class [[nodiscard]] hash_file_outcome : int {
    written = 0,        // the hash file is written
    file_missing = 1,   // no regular file of that name
    no_algorithm = 2,   // an index outside 0 to 16
    hash_failed = 3,    // the hashing routine failed and said why (an empty file for most
                        // names): no hash file is written
    write_failed = 4,   // the hash file could not be written; nothing left under its name
};

struct hash_file_report {
    wxString hash_path;  // the hash file's name
    wxString text;       // the text written, or after a failed hash the text of what the routine left
    wxString kept_old;   // where an earlier hash file was kept, or ""
};

// Hashes the whole of `file` with the choice `index` and writes the hash file.
// The routines show their own progress and failures; with `show` the tool
// tells where the hash file went. An existing hash file is handled as
// `existing` says (kept as "_old" unless the caller chooses to replace it).
hash_file_outcome make_hash_file(const wxString& file, int index, hash_file_report* report = nullptr,
                                 qv::ExistingFile existing = qv::ExistingFile::keep_as_old, bool show = true);
