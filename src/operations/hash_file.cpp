/*
 * Hashes a file with one algorithm of a fixed table and writes the value as hexadecimal text
 * beside it. The index into `rows` ties the steps together: its row gives the ending of the output
 * name, the digest length and the routine to call. make_hash_file checks the source, the index and
 * the output name first; then run_routine fills a longnumber, hex_byte_0_first turns it into text
 * and an AtomicFile puts it in place. The report is filled on the way, so it holds what is known
 * when a later step fails.
 */
#include "hash_file.h"

#include <string>

#include "file_hash.h"
#include "hash_by_name.h"
#include "longnumber.h"
#include "messages.h"
#include "ops_text.h"
#include "placed_file.h"

namespace {

// by_name rows share get_lonu_hash, which is given the row's hash name; the other values each lead
// to a function of their own.
enum class routine { sha2, jh, skein, mjifs, zozud_3, by_name };

struct row {
    hash_file_choice choice;
    routine how;
};

// The order matters to callers, who pass a plain index: hash_file_default_choice is 3 and must go
// on meaning skein. Labels count bits, lengths count bytes (128 bytes are 1024 bits). A missing
// row would still compile and leave null texts at the end of the table.
const row rows[hash_file_choice_count] = {
    {{"sha256(256 bit)", "sha2", 32}, routine::sha2},
    {{"sha512(512 bit)", "sha4", 64}, routine::sha2},
    {{"JH (SHA3-Finalist 512 bit)", "JH", 64}, routine::jh},
    {{"skein(SHA3-Finalist 1024 bit)", "skein", 128}, routine::skein},
    {{"Mjifs_0_5(1024 bit)", "Mjifs_0_5", 128}, routine::mjifs},
    {{"Zozud_3(1024 bit)", "Zozud_3", 128}, routine::zozud_3},
    {{"Zozud_o2(2048 bit)", "Zozud_o2", 256}, routine::by_name},
    {{"Akwcc_i9(4096 bit)", "Akwcc_i9", 512}, routine::by_name},
    {{"Zozud_l(4096 bit)", "Zozud_l", 512}, routine::by_name},
    {{"Zozud_lx(4096 bit)", "Zozud_lx", 512}, routine::by_name},
    {{"Zozud_lx3(4096 bit)", "Zozud_lx3", 512}, routine::by_name},
    {{"Zozud_lc(4096 bit,3 Paths)", "Zozud_lc", 512}, routine::by_name},
    {{"Zozud_ld(4096 bit,4 Paths)", "Zozud_ld", 512}, routine::by_name},
    {{"Zozud_lb(4096 bit,2 Paths)", "Zozud_lb", 512}, routine::by_name},
    {{"Zozud_c(4096 bit,3 Paths)", "Zozud_c", 512}, routine::by_name},
    {{"Zozud_d(4096 bit,4 Paths)", "Zozud_d", 512}, routine::by_name},
    {{"Zozud_b(4096 bit,2 Paths)", "Zozud_b", 512}, routine::by_name},
};

bool run_routine(const row& r, longnumber& value, const wxString& file) {
    wxString path = file;  // the routines may shorten the path they are given
    switch (r.how) {
        // One routine serves both SHA-2 sizes and is told the size in bits: 8 * 32 = 256, 8 * 64 =
        // 512.
        case routine::sha2: return sha2_file_hash(value, path, static_cast<int32_t>(8 * r.choice.length), true, 0);
        case routine::jh: return jh_file_hash(value, path, 512, true, 0);
        case routine::skein: return skein_file_hash(value, path, true, 0);
        case routine::mjifs: return mjifs_0_5_file_hash(value, path, r.choice.length, true, 0);
        case routine::zozud_3: return zozud_3_file_hash(value, path, r.choice.length, true, 0);
        case routine::by_name:
            return get_lonu_hash(value, path, r.choice.length, wxString::FromUTF8(r.choice.hash_name), true, 0);
    }
    // Reached only when `how` holds none of the listed values; it counts as a failed hash.
    return false;
}

// The first `n` bytes of the value (zero above its capacity), byte 0 first.
std::string hex_byte_0_first(const longnumber& value, std::uint32_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(2 * static_cast<std::size_t>(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        const unsigned char b = i < value.capacity ? value.digits[i] : 0;
        // The high half comes first, so byte 0x3a gives "3a".
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

}  // namespace

const hash_file_choice* hash_file_choice_at(int index) {
    // The range test for the table: hash_file_path and make_hash_file both ask here before they
    // use a row.
    return index >= 0 && index < hash_file_choice_count ? &rows[index].choice : nullptr;
}

wxString hash_file_path(const wxString& file, int index) {
    const hash_file_choice* c = hash_file_choice_at(index);
    // For example "a.txt" with index 0 gives "a.txt.sha2"; a bad index gives an empty name.
    return c ? file + "." + wxString::FromUTF8(c->hash_name) : wxString();
}

hash_file_outcome make_hash_file(const wxString& file, int index, hash_file_report* report, qv::ExistingFile existing,
                                 bool show) {
    hash_file_report local;
    // With a local stand-by for a null `report`, the steps below need no null test.
    hash_file_report& rep = report ? *report : local;
    rep = hash_file_report();
    // Only a negative size stops here; an empty file goes on to the hashing routine.
    if (qv::file_size(ops::bytes_of(file)) < 0) {
        show_timed_message(qv::tr("file to hash does not exist!\nDo Nothing."), 3);
        return hash_file_outcome::file_missing;
    }
    if (!hash_file_choice_at(index)) return hash_file_outcome::no_algorithm;
    const row& r = rows[index];
    rep.hash_path = hash_file_path(file, index);
    const wxString write_failure = qv::tr("Error: the hash file could not be written:\n");
    // Asked before the hashing, so that a long run is not spent on a name that is refused anyway.
    if (!qv::output_name_fits(ops::bytes_of(rep.hash_path), write_failure)) return hash_file_outcome::write_failed;
    longnumber value;
    if (!run_routine(r, value, file)) {
        // What the routine left, for the dialog to show: the value's own bytes.
        value.setsize(1);
        if (!value.to_hex(rep.text, 1)) rep.text = "0";
        return hash_file_outcome::hash_failed;
    }
    // The whole value: a digest ending in zero bytes keeps them.
    const std::string text = hex_byte_0_first(value, r.choice.length);
    rep.text = wxString::FromAscii(text.c_str());
    const std::string target = ops::bytes_of(rep.hash_path);
    qv::AtomicFile out(target, 0644, existing);
    // The order of the tests counts: the commit is reached only after the whole text was written,
    // and any failure ends in the same message.
    if (blocked_by_non_file(target) || !out.ok() || !out.write(text) || !out.commit()) {
        show_news(write_failure + rep.hash_path);
        return hash_file_outcome::write_failed;
    }
    rep.kept_old = ops::path_from_bytes(out.kept_old());
    qv::show_kept_notice(qv::tr("The earlier hash file was kept as "), out.kept_old());
    if (show)
        show_timed_message(qv::tr("Hashing  ") + file + qv::tr("\nTextfile: ") + rep.hash_path +
                               qv::tr(" created in hex notation, hibyte left"),
                           10);
    return hash_file_outcome::written;
}
