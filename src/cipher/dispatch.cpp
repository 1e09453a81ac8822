// Enciphering and deciphering whole files by algorithm name.
#include <cerrno>
#include <cstdio>

#include "algorithms.h"
#include "block_engine.h"
#include "cipher_support.h"
#include "file_ciphers.h"
#include "messages.h"
#include "stream_core.h"

using namespace qv_cipher;

namespace {

bool is_one_of(const wxString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == tr(n)) return true;
    return false;
}

}  // namespace


// Picks the engine by name. Three names go to the counter engine, four to the stream engine, and
// everything else needs a block or AES row in the algorithm table. Only this last route uses w and
// chaining and makes its checks here. All of them come before OutFile is built, so a refusal never
// starts an output.
bool encipher_file(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t w,
                   std::int32_t v, std::int32_t M, std::int32_t chaining, const wxString& name, bool show_progress) {
    if (is_one_of(name, {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}))
        return encipher_cnt_file(path, key, keylen, v, M, 2, name, show_progress);
    if (is_one_of(name, {"flight", "flightx", "threefish", "chimera"}))
        return encipher_stream_file(path, key, keylen, v, M, 2, name, show_progress);
    const algorithm_row* row = find_algorithm(name);
    const bool aes = row && row->kind == engine_kind::aes;
    // Only AES rows may have an M of 25 or less. Without a row aes is false, so an unknown name
    // with M = 16 ends here without a message, while one with M = 64 reaches the unknown-algorithm
    // text if the file opens.
    if (M <= 25 && !aes) return false;
    if (path.size() > 398) return false;
    // A look that failed is no missing file: its errno is left for the
    // caller to name, and nothing is said here.
    int looked = 0;
    if (!qv::file_exists(path, looked)) {
        if (looked == 0) show_timed_message(tr("File does not exist!!\nAborting."), 2);
        // Set after the message, because showing it may itself change errno. A plain absence
        // becomes ENOENT; a look that failed keeps its own code.
        errno = looked != 0 ? looked : ENOENT;
        return false;
    }
    InFile in;
    if (!in.open(path)) return false;
    if (!row || (row->kind != engine_kind::block && !aes)) {
        show_news(tr("unknown algorithm! \n aborting (1)"));
        return false;
    }
    if (!key || !usable_parameters(*row, keylen, w, M)) return false;
    OutFile out(path + to_path(tr(row->marker)));
    if (!out.ok()) return false;
    ProgressTicker progress("Enciphering Progress", 50, show_progress);
    if (!encipher_blocks(in, static_cast<std::uint64_t>(in.size()), out, key, keylen, w, v, M, chaining, *row,
                         progress))
        return false;
    return out.commit();
}

bool is_stream_cipher(const wxString& name) {
    return is_one_of(name, {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d", "flight", "flightx", "threefish", "chimera"});
}

// Takes the same two routes as encipher_file with the same fixed iv_mode of 2, so a stream name
// added there must be added here and in is_stream_cipher too.
bool encipher_stream_tapped(const std::string& path, const unsigned char* key, std::int32_t keylen, std::int32_t v,
                            std::int32_t M, const wxString& name, bool show_progress, const cipher_tap& tap) {
    if (is_one_of(name, {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}))
        return encipher_cnt_file(path, key, keylen, v, M, 2, name, show_progress, &tap);
    if (is_one_of(name, {"flight", "flightx", "threefish", "chimera"}))
        return encipher_stream_file(path, key, keylen, v, M, 2, name, show_progress, &tap);
    return false;
}

bool legacy_decipher_file(const std::string& cipher_path, const unsigned char* key, std::int32_t keylen,
                          std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining, const wxString& name,
                          bool show_progress) {
    if (is_one_of(name, {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}))
        return decipher_by_extension(0, cipher_path, key, keylen, v, M, 2, name, show_progress);
    if (is_one_of(name, {"threefish", "flight", "flightx"}))
        return decipher_stream_file(0, cipher_path, key, keylen, v, M, 2, name, show_progress);
    const algorithm_row* row = find_algorithm(name);
    const bool aes = row && row->kind == engine_kind::aes;
    if (M <= 25 && !aes) return false;
    InFile in;
    if (!in.open(cipher_path)) return false;
    if (!row || (row->kind != engine_kind::block && !aes)) {
        show_news(tr("unknown algorithm! \n aborting (3)"));
        return false;
    }
    if (!key || !usable_parameters(*row, keylen, w, M)) return false;
    // Two characters are cut for Zozud_l and three for every other name that gets here: a
    // ten-character path then gives a seven-character output name. A path no longer than the cut
    // gives an empty string, which the next line refuses.
    const std::string out = cut_end(cipher_path, name == wxString("Zozud_l") ? 2 : 3);
    if (out.empty()) return false;
    return decipher_blocks(in, 0, out, key, keylen, w, v, M, chaining, *row, show_progress);
}

bool decipher_file(std::int64_t offset, const std::string& cipher_path, const std::string& out_path,
                   const unsigned char* key, std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                   std::int32_t chaining, const wxString& name, bool show_progress) {
    const algorithm_row* row = find_algorithm(name);
    if (row && row->kind != engine_kind::block && row->kind != engine_kind::aes) {
        // Every engine gets the caller's output name: a container body
        // deciphers into the container's plain name.
        if (row->kind == engine_kind::counter) {
            if (is_one_of(name, {"F_cnt_1c", "F_cnt_1d", "D_jeu_8d"}))
                return decipher_cnt_file(offset, cipher_path, out_path, key, keylen, v, M, 2, name, show_progress);
            // The limit is 401 characters: the 398 that an enciphered path may have, plus a marker
            // of three. These counter names run with one worker, unlike the threefish and chimera
            // rows below.
            if (cipher_path.size() > longest_cipher_path || !cipher_present(cipher_path)) return false;
            return decipher_to(offset, cipher_path, out_path, key, keylen, v, M, 2, *row, show_progress, 1, 50);
        }
        // A row that is neither counter nor threefish is measured by the chimera rule, so a new
        // stream kind would need its own test here.
        if (row->kind == engine_kind::threefish ? !threefish_block_ok(M) : !chimera_block_ok(M)) return false;
        if (!cipher_present(cipher_path)) return false;
        return decipher_to(offset, cipher_path, out_path, key, keylen, 0, M, 2, *row, show_progress,
                           default_workers(), 50);
    }
    const bool aes = row && row->kind == engine_kind::aes;
    if (M <= 25 && !aes) return false;
    InFile in;
    if (!in.open(cipher_path)) return false;
    if (!row) {
        show_news(tr("unknown algorithm! \n aborting (4)"));
        return false;
    }
    if (!key || !usable_parameters(*row, keylen, w, M)) return false;
    // Checked before the engine gets the output name, because committing over the cipher would
    // destroy the input. same_file also catches links and other spellings of the path, which
    // comparing the text would miss.
    if (same_file(out_path, cipher_path)) {
        show_news(tr("Error: the output would replace the cipher file.\nAborting."));
        return false;
    }
    return decipher_blocks(in, offset, out_path, key, keylen, w, v, M, chaining, *row, show_progress);
}

namespace {

// Source and target may be one path, as truncate_file uses it: reading goes on from the opened
// file while the output grows in a temporary, and only commit() puts that in place. A read or
// write error returns earlier and leaves the target as it was.
bool copy_from(const std::string& source, const std::string& target, std::uint32_t offset, const char* open_error) {
    InFile in;
    if (!in.open(source)) {
        show_timed_message(tr(open_error), 3);
        return false;
    }
    OutFile out(target);
    if (!out.ok()) {
        show_timed_message(tr("Error\ncould not open file to truncate-write!\nDo Nothing."), 3);
        return false;
    }
    // With offset 4 a ten-byte file gives a six-byte target. An offset equal to the size or beyond
    // it skips the loop, and an empty target is committed as a success.
    if (offset < in.size()) {
        if (!in.seek(offset)) return false;
        std::vector<unsigned char> buf(1 << 20);
        for (;;) {
            const long long n = in.read(buf.data(), buf.size());
            if (n < 0) return false;
            if (n == 0) break;
            if (!out.write(buf.data(), static_cast<std::size_t>(n))) return false;
        }
    }
    return out.commit();
}

}  // namespace

bool read_truncate(const std::string& source, const std::string& target, std::uint32_t offset) {
    // Copying a file onto itself would cut its head off in place, and the
    // caller, which takes the target for a new file, may go on to remove the
    // source.
    if (same_file(source, target)) {
        show_timed_message(tr("Error\nsource and target are the same file!\nDo Nothing."), 3);
        return false;
    }
    return copy_from(source, target, offset, "Error\ncould not open file to read_truncate!\nDo Nothing.");
}

bool truncate_file(const std::string& path, std::uint32_t offset) {
    // The copy replaces the file only once it is complete.
    return copy_from(path, path, offset, "Error\ncould not open file to truncate!\nDo Nothing.");
}
