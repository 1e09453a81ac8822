// The program's own four file hashes: "Mjifs_0_5", "Zozud_3", "Zozud_4" and
// "Zozud_5". Each cuts the file (behind `skip` leading bytes) into blocks of
// n bytes, the first block the only short one, pads that block from its own
// bytes, develops it, and chains every further block through a keyed one-way
// development under the previous chaining value. The last block gets three
// rounds, the others two. The result holds the final block, its first byte
// least significant, with a capacity of its significant length plus 4.
//
// True when the hash was computed. False, with the result untouched, when
// the file cannot be opened, is shorter than `skip`, or cannot be read
// through to its end, or when a development step fails; false with the
// result set to the empty-file value when nothing is left behind `skip`.
// `n` must be at least 2.
//
// Messages follow `show`, except for those that each hash always shows.
// "Zozud_5" alone shows a progress window (with `show`).
#pragma once
#include <cstdint>

#include <wx/string.h>

class longnumber;

bool mjifs_0_5_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip);
bool zozud_3_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip);
bool zozud_4_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip);
bool zozud_5_file_hash(longnumber& result, const wxString& path, uint32_t n, bool show, uint32_t skip);

// The value a hash gives for a file with nothing to hash: the bytes of the
// text "Empty File. Inserting dummy value for empty file. This is a very short
// value compared to the regular value!" (107 bytes), the first character least
// significant. It is a value, not a message, and is never translated.
void set_empty_file_value(longnumber& result);
extern const char* const empty_file_text;
