/*
 * Picks the engine and its numbers for a symmetric algorithm name, and develops the key material
 * of the block engines. Names are compared with the translated form of the table entries, in
 * find_algorithm as well as in the parameter lookups, so a caller passes the name as tr() gives
 * it. The tables are constant and nothing is kept between calls. A row found by name carries the
 * kind that usable_parameters checks by and the block_index that selects the development in
 * make_block_keys; the engine triple comes separately, from the table of the caller's purpose.
 */
#include "algorithms.h"

#include <cstring>

#include "messages.h"
#include "oneway.h"

namespace qv_cipher {

namespace {

// The last column is unique only within one engine kind: 9 belongs to both Zozud_lc and F_cnt_1c,
// and 11 to both Zozud_lb and D_jeu_8d. Read it together with the kind. The block_index column
// selects a case in make_block_keys, so a new block row needs a case there too.
const algorithm_row rows[] = {
    {"Mjifs_0_5", engine_kind::block, "_c3", 0, 18},
    {"Zozud_3", engine_kind::block, "_f3", 3, 19},
    {"Zozud_4", engine_kind::block, "_f4", 4, 0},
    {"Zozud_5", engine_kind::block, "_f5", 5, 1},
    {"Zozud_x2", engine_kind::block, "_x2", 6, 2},
    {"Zrvbe_y1", engine_kind::block, "_x5", 7, 3},
    {"Zozud_o2", engine_kind::block, "_o2", 8, 4},
    {"Akwcc_i9", engine_kind::block, "_o5", 9, 5},
    {"Zozud_l", engine_kind::block, "_l", 10, 6},
    {"Zozud_ls", engine_kind::block, "_ls", 11, 7},
    {"Zozud_l3", engine_kind::block, "_l3", 13, 8},
    {"Zozud_lc", engine_kind::block, "_lc", 14, 9},
    {"Zozud_ld", engine_kind::block, "_ld", 15, 10},
    {"Zozud_lb", engine_kind::block, "_lb", 16, 11},
    {"aes", engine_kind::aes, "_ae", 12, -1},
    {"F_cnt_1c", engine_kind::counter, "_1c", -1, 9},
    {"F_cnt_1d", engine_kind::counter, "_1d", -1, 13},
    {"D_jeu_8d", engine_kind::counter, "_1b", -1, 11},
    {"flight", engine_kind::counter, "_fl", -1, 15},
    {"flightx", engine_kind::counter, "_fx", -1, 16},
    {"threefish", engine_kind::threefish, "_tf", -1, 17},
    {"chimera", engine_kind::chimera, "_ff", -1, 20},
};

struct param_row {
    const char* name;
    engine_params p;
};

// Linear search in which the first match wins. On false, out keeps whatever it held, so a caller
// must test the result before using the triple.
bool look_up(const param_row* table, std::size_t n, const wxString& name, engine_params& out) {
    for (std::size_t i = 0; i < n; ++i)
        if (name == tr(table[i].name)) {
            out = table[i].p;
            return true;
        }
    return false;
}

// Marker lock and unlock.
const param_row marker_lock_table[] = {
    {"Mjifs_0_5", {4, 2, 65}}, {"Zozud_3", {4, 2, 65}},   {"Zozud_4", {5, 3, 512}},
    {"Zozud_5", {5, 3, 512}},  {"Zozud_x2", {5, 3, 512}}, {"Zrvbe_y1", {5, 3, 512}},
    {"Zozud_o2", {4, 2, 512}}, {"Akwcc_i9", {4, 2, 512}}, {"Zozud_l", {4, 2, 512}},
    {"Zozud_ls", {4, 2, 480}}, {"Zozud_l3", {4, 3, 480}}, {"Zozud_lc", {4, 3, 480}},
    {"Zozud_ld", {4, 3, 480}}, {"Zozud_lb", {4, 3, 480}}, {"aes", {0, 1, 16}},
    {"F_cnt_1c", {4, 3, 480}}, {"F_cnt_1d", {4, 3, 480}}, {"D_jeu_8d", {4, 3, 480}},
    {"flight", {4, 3, 480}},   {"flightx", {4, 3, 480}},  {"threefish", {0, 0, 128}},
};

// The authenticated container.
const param_row container_table[] = {
    {"Mjifs_0_5", {4, 2, 65}}, {"Zozud_3", {4, 2, 65}},   {"Zozud_o2", {4, 2, 512}},
    {"Akwcc_i9", {4, 2, 512}}, {"Zozud_l", {4, 2, 512}},  {"Zozud_ls", {4, 2, 512}},
    {"Zozud_l3", {4, 3, 512}}, {"Zozud_lc", {4, 3, 512}}, {"Zozud_ld", {4, 3, 512}},
    {"Zozud_lb", {4, 3, 512}}, {"aes", {0, 1, 16}},       {"F_cnt_1c", {4, 3, 512}},
    {"F_cnt_1d", {4, 4, 512}}, {"D_jeu_8d", {4, 4, 512}}, {"flight", {4, 1, 512}},
    {"flightx", {4, 1, 512}},
};

// The password cipher.
const param_row password_table[] = {
    {"Mjifs_0_5", {4, 2, 65}}, {"Zozud_3", {4, 2, 65}},   {"Zozud_o2", {4, 2, 512}},
    {"Akwcc_i9", {4, 2, 512}}, {"Zozud_l", {4, 2, 512}},  {"Zozud_ls", {4, 2, 512}},
    {"Zozud_l3", {4, 3, 512}}, {"Zozud_lc", {4, 3, 512}}, {"Zozud_ld", {4, 3, 512}},
    {"Zozud_lb", {4, 3, 512}}, {"aes", {0, 1, 16}},       {"F_cnt_1c", {4, 3, 512}},
    {"F_cnt_1d", {4, 4, 512}}, {"D_jeu_8d", {4, 4, 512}}, {"flight", {3, 1, 512}},
    {"flightx", {3, 1, 512}},  {"threefish", {0, 1, 128}}, {"chimera", {3, 1, 512}},
};

// The order is the position that password_cipher_name takes, so inserting an entry shifts the
// later ones. Each name here also has a row in password_table; a name added to one needs adding to
// the other.
const char* const password_choice[] = {
    "aes",      "Mjifs_0_5", "Zozud_3",  "Zozud_o2",  "Akwcc_i9", "Zozud_l",
    "Zozud_ls", "Zozud_l3",  "Zozud_lb", "Zozud_lc",  "Zozud_ld", "threefish",
    "F_cnt_1c", "F_cnt_1d",  "D_jeu_8d", "flight",    "flightx",  "chimera"};

// The public-key cipher body.
const param_row hybrid_table[] = {
    {"Zozud_4", {5, 3, 512}},  {"Zozud_5", {5, 3, 512}},  {"Zozud_x2", {5, 3, 512}},
    {"Zrvbe_y1", {5, 3, 512}}, {"Zozud_o2", {4, 2, 512}}, {"Akwcc_i9", {4, 2, 512}},
    {"Zozud_l", {4, 2, 512}},  {"Zozud_ls", {4, 2, 480}}, {"Zozud_l3", {4, 3, 480}},
    {"Zozud_lc", {4, 3, 480}}, {"Zozud_ld", {4, 3, 480}}, {"Zozud_lb", {4, 3, 480}},
    {"aes", {0, 1, 16}},       {"threefish", {0, 0, 128}}, {"F_cnt_1c", {4, 3, 480}},
    {"F_cnt_1d", {4, 3, 480}}, {"D_jeu_8d", {4, 3, 480}}, {"flight", {2, 1, 480}},
    {"flightx", {2, 1, 480}},  {"chimera", {2, 1, 512}},
};

// Takes the row count from the array type, so a table can grow without a count to keep in step.
template <std::size_t N>
bool look_up(const param_row (&table)[N], const wxString& name, engine_params& out) {
    return look_up(table, N, name, out);
}

void refuse(const char* why) { show_news(tr(why)); }

}  // namespace

// The pointer leads into the constant table, so it stays valid and must not be freed.
const algorithm_row* find_algorithm(const wxString& name) {
    for (const algorithm_row& r : rows)
        if (name == tr(r.name)) return &r;
    return nullptr;
}

// The same name can give another triple in another table: F_cnt_1d is {4, 3, 480} here but {4, 4,
// 512} in container_params.
bool marker_lock_params(const wxString& name, engine_params& out) {
    return look_up(marker_lock_table, name, out);
}
bool container_params(const wxString& name, engine_params& out) { return look_up(container_table, name, out); }
bool password_cipher_params(const wxString& name, engine_params& out) {
    return look_up(password_table, name, out);
}
// The bound 18 is the length of password_choice and must change with it.
const char* password_cipher_name(int position) {
    return position >= 0 && position < 18 ? password_choice[position] : nullptr;
}
bool hybrid_body_params(const wxString& name, engine_params& out) { return look_up(hybrid_table, name, out); }

bool usable_parameters(const algorithm_row& row, std::int32_t keylen, std::int32_t w, std::int32_t M) {
    // Checked before the kind, so an empty key is refused for every engine.
    if (keylen < 1) {
        refuse("Error: a cipher key of length 0 protects nothing.\nAborting.");
        return false;
    }
    switch (row.kind) {
        case engine_kind::block:
            // The low seven bits are zero for multiples of 128: w = 4 passes, while 0, 128 and 256
            // are refused.
            if ((w & 0x7f) == 0) {
                refuse("Error: this number of Feistel rounds gives a cipher that cannot be read back.\nAborting.");
                return false;
            }
            // M is the half block here, so 26 is the smallest accepted value, a block of 52 bytes.
            return M > 25;
        case engine_kind::aes:
            return true;
        case engine_kind::counter:
            // For this kind M is the whole block length: 480 passes, 65 is refused as odd.
            if (M <= 0 || M % 2 != 0) {
                refuse("Error: the block length must be even and positive.\nAborting.");
                return false;
            }
            return true;
        case engine_kind::threefish:
        case engine_kind::chimera:
            return true;  // their engines check their one block length
    }
    return false;
}

// Fills out.kd first and then out.r. On false kd may already hold key bytes, so out is usable only
// after true.
bool make_block_keys(const algorithm_row& row, const unsigned char* key, std::int32_t keylen,
                     std::int32_t M, block_keys& out) {
    const int n = keylen;
    out.kd.assign(key, key + n);
    unsigned char* K = out.kd.data();
    // The in-place developments of kd tell the user themselves when they
    // refuse (a key of one byte), and leave kd as it was: the engines then go
    // on with the key bytes unchanged. Every installation does so, and its
    // ciphers made with such a key are read here and the other way round.
    // Only a second key block that could not be made stops the engine.
    unsigned char* r = nullptr;
    int rlen = M;
    // The second block r is developed from the caller's key, not from K, so the change made to kd
    // in the same case has no effect on it. The functions, their numbers and M together fix the
    // bytes; altering one of them makes existing ciphers of that algorithm unreadable.
    switch (row.block_index) {
        case 0:
        case 3: r = bytmixmalloc(n, key, 6, M); break;
        case 4: (void)develop_c(K, n, 2); r = develop_b_malloc(n, key, 4, M); break;
        case 5: (void)develop_x_f5(K, n, 2, 3); r = develop_b_malloc(n, key, 4, M); break;
        case 6: (void)develop_x(K, n, 2, 3); r = develop_x_malloc(n, key, 4, 2, M); break;
        case 7: (void)develop_x(K, n, 2, 3); r = develop_x_malloc(n, key, 4, 5, M); break;
        case 8: (void)develop_o(K, n, 2, 3, 0); r = develop_o_malloc(n, key, 3, 2, M, 0); break;
        case 9: (void)develop_o(K, n, 2, 3, 2); r = develop_o_malloc(n, key, 3, 5, M, 2); break;
        case 10:
        case 11: (void)develop_l(K, n, 2); r = develop_l_malloc(n, key, 3, M); break;
        case 13: (void)develop_ls(K, n, 3, 3, 1, 1); r = develop_l_malloc(n, key, 3, M); break;
        case 14: (void)develop_ln(K, n, 3, 3, 1, 1); r = develop_l_malloc(n, key, 3, M); break;
        case 15: (void)develop_ln2_mt(K, n, 3, 3, 1, 1); r = develop_l_malloc(n, key, 4, M); break;
        case 16: (void)develop_ln2_mt(K, n, 3, 3, 1, 1); r = develop_l_malloc(n, key, 2, M); break;
        // M is ignored for aes: 48 bytes are a 16-byte IV and a 32-byte key. kd stays a plain copy
        // of the key.
        case 12: rlen = 48; r = develop_o_malloc(n, key, 3, 5, 48, 2); break;
        // Rows with block_index -1 end here, so counter, threefish and chimera rows get no block
        // keys.
        default: return false;
    }
    // The length must be the one r was made with, 48 for aes and M otherwise, since the deleter
    // wipes by length.
    out.r = dev_block(r, static_cast<std::size_t>(rlen));
    return r != nullptr;
}

}  // namespace qv_cipher
