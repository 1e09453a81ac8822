/*
 * Translates between a default cipher's index and its settings word through one array, whose order
 * is the mapping, so moving an entry changes what an index means.
 */
#include "cipher_names.h"

namespace qv_cipher {

namespace {
const char* const settings_words[settings_cipher_count] = {
    "aes", "threefish", "flight_x", "F_cnt_lb", "F_cnt_lc", "F_cnt_ld", "Zozud_l", "Zozud_lc", "chimera"};
}  // namespace

const char* settings_cipher_word(int index) {
    return index >= 0 && index < settings_cipher_count ? settings_words[index] : nullptr;
}

int settings_cipher_index(const std::string& word) {
    for (int i = 0; i < settings_cipher_count; ++i)
        if (word == settings_words[i]) return i;
    return -1;
}

}  // namespace qv_cipher
