/*
 * Answers questions about hash names by a linear search of one constant table. A lookup goes in by
 * recorded name, signing position, settings index or settings word and comes back with another
 * column of the row it found. Nothing here changes after start-up, so the functions may be called
 * in any order. No match gives false, nullptr, an empty string or -1.
 */
#include "hash_names.h"

#include <iterator>

namespace qv {

namespace {

struct hash_name_row {
    const char* name;        // as files record it
    bool maintainer;         // a maintainer signature may use it
    // Positions 0 to 7 and settings indexes 0 to 5 each stand in exactly one row, matching the
    // counts in the header. A duplicate would stay hidden, since the searches stop at the first
    // match.
    int signing_position;    // place in the signing choice, -1 for none
    const char* signing_entry;
    int settings_index;      // def_hash, -1 for none
    const char* settings_word;
};

// Every name here may stand in a signature file.
const hash_name_row rows[] = {
    {"Mjifs_0_5", true, -1, nullptr, -1, nullptr},
    {"sha2", true, 0, "sha256 (256bit)", -1, nullptr},
    {"Zozud_3", true, -1, nullptr, -1, nullptr},
    {"Zozud_4", false, -1, nullptr, -1, nullptr},
    {"Zozud_5", false, -1, nullptr, -1, nullptr},
    {"Zozud_x2", false, -1, nullptr, -1, nullptr},
    {"Zrvbe_y1", false, -1, nullptr, -1, nullptr},
    {"Zozud_o2", true, -1, nullptr, -1, nullptr},
    {"Akwcc_i9", true, -1, nullptr, -1, nullptr},
    {"sha4", true, 1, "sha512 (512bit)", 0, "sha512"},
    {"Zozud_l", false, -1, nullptr, -1, nullptr},
    {"Zozud_lx", true, -1, nullptr, -1, nullptr},
    {"Zozud_lx3", true, 4, "Zozud_lx3(4096 bit)", -1, nullptr},
    {"Zozud_lc", true, -1, nullptr, -1, nullptr},
    {"Zozud_ld", false, -1, nullptr, -1, nullptr},
    {"Zozud_lb", false, -1, nullptr, -1, nullptr},
    {"Zozud_b", false, 7, "Zozud_b(4096 bit,2 paths)", 3, "Zozud_b"},
    {"Zozud_c", false, 5, "Zozud_c(4096 bit,3 paths)", 4, "Zozud_c"},
    {"Zozud_d", false, 6, "Zozud_d(4096 bit,4 paths)", 5, "Zozud_d"},
    {"JH", false, 2, "JH (512 bit)", 1, "JH"},
    {"skein", false, 3, "skein(1024 bit)", 2, "skein"},
};

const hash_name_row* row_of(const wxString& name) {
    for (const hash_name_row& row : rows)
        if (name == row.name) return &row;
    return nullptr;
}

template <class Match>
const hash_name_row* find_row(Match match) {
    for (const hash_name_row& row : rows)
        if (match(row)) return &row;
    return nullptr;
}

}  // namespace

bool is_signature_hash_name(const wxString& name) { return row_of(name) != nullptr; }

bool is_maintainer_hash_name(const wxString& name) {
    const hash_name_row* row = row_of(name);
    return row && row->maintainer;
}

const char* signing_hash_entry(int position) {
    // Searching for -1 does find a row, the first one without a place, so the test of position
    // below is what turns it into nullptr.
    const hash_name_row* row = find_row([&](const hash_name_row& r) { return r.signing_position == position; });
    return position >= 0 && row ? row->signing_entry : nullptr;
}

wxString signing_hash_name(int position) {
    const hash_name_row* row = find_row([&](const hash_name_row& r) { return r.signing_position == position; });
    return position >= 0 && row ? wxString(row->name) : wxString();
}

int signing_position_of_setting(int settings_index) {
    // The two numberings differ: setting 0 finds "sha4" and gives position 1, setting 3 finds
    // "Zozud_b" and gives 7.
    const hash_name_row* row =
        find_row([&](const hash_name_row& r) { return r.settings_index == settings_index; });
    return settings_index >= 0 && row ? row->signing_position : -1;
}

const char* settings_hash_word(int index) {
    const hash_name_row* row = find_row([&](const hash_name_row& r) { return r.settings_index == index; });
    return index >= 0 && row ? row->settings_word : nullptr;
}

int settings_hash_index(const std::string& word) {
    // Rows without a word must be passed over before the comparison, because a std::string cannot
    // be compared with a null pointer. The word is not the recorded name: "sha512" gives 0, "sha4"
    // gives -1.
    const hash_name_row* row =
        find_row([&](const hash_name_row& r) { return r.settings_word && word == r.settings_word; });
    return row ? row->settings_index : -1;
}

}  // namespace qv
