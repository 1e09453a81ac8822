// The one table of hash names: every name a signature, a maintainer
// signature or the settings file records, with the places each may appear.
// The names are protocol literals and never pass through translation; only
// the entries of the signing choice are texts for the user.
#pragma once
#include <string>

#include <wx/string.h>

namespace qv {

// The hash choice of the signing dialogs has eight entries; the settings file
// knows six default hashes.
constexpr int signing_hash_count = 8;
constexpr int settings_hash_count = 6;

// Whether a signature file may carry the name (the 21 names the verifier
// knows), and whether a maintainer signature may use it.
bool is_signature_hash_name(const wxString& name);
bool is_maintainer_hash_name(const wxString& name);

// The entry of the signing choice at `position` (its text before the
// translation lookup) and the name a signature made with it records;
// nullptr and "" for a position out of range.
const char* signing_hash_entry(int position);
wxString signing_hash_name(int position);
// The position of the signing choice that the settings' default hash
// `settings_index` preselects; -1 for an index out of range.
int signing_position_of_setting(int settings_index);

// The settings file's word for the default hash `index` (nullptr out of
// range), and the index of a word (-1 for none).
const char* settings_hash_word(int index);
int settings_hash_index(const std::string& word);

}  // namespace qv
