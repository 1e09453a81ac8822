// The one table of the default-cipher choice: the settings file's word for
// each default cipher, in the order of the settings' index (def_cip). The
// words are the file's own tokens and never pass through translation.
#pragma once
#include <string>

namespace qv_cipher {

constexpr int settings_cipher_count = 9;

// The word for `index` (nullptr out of range), and the index of a word (-1
// for none).
const char* settings_cipher_word(int index);
int settings_cipher_index(const std::string& word);

}  // namespace qv_cipher
