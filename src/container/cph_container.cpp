#include "cph_container.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "algorithms.h"
#include "developments.h"
#include "file_ciphers.h"
#include "files.h"
#include "hash_by_name.h"
#include "longnumber.h"
#include "messages.h"
#include "path_text.h"
#include "secure_buffer.h"
#include "secure_memory.h"
#include "splice.h"
#include "text_scan.h"

const char* const cph_terminator = "end_header_info::";

namespace {

constexpr std::uint32_t terminator_limit = 2000;
constexpr std::size_t mac_bytes = 48;   // the MAC is kept modulo 2^384
constexpr std::size_t path_limit = 1000;
constexpr std::int32_t min_engine_key = 64;

struct hash_row {
    const char* algorithm;
    const char* hash;
};
// Names the container takes, with the hash of their MAC. "flight" and
// "flightx" are absent: their decipher cannot write to the output path the
// reader gives, so a container under them could never be opened again.
const hash_row hash_table[] = {
    {"aes", "sha2"},          {"Mjifs_0_5", "Zozud_lc"}, {"Zozud_3", "Zozud_lc"}, {"Zozud_o2", "Zozud_lc"},
    {"Akwcc_i9", "Zozud_lc"}, {"Zozud_l", "Zozud_b"},    {"Zozud_ls", "Zozud_lc"}, {"Zozud_l3", "Zozud_lc"},
    {"Zozud_lb", "Zozud_b"},  {"Zozud_lc", "Zozud_lc"},  {"Zozud_ld", "Zozud_d"}, {"F_cnt_1c", "Zozud_c"},
    {"F_cnt_1d", "Zozud_d"},  {"D_jeu_8d", "Zozud_b"},
};

// The key with its high-order zero bytes dropped.
std::int32_t significant(const unsigned char* key, std::int32_t keylen) {
    while (keylen > 0 && key[keylen - 1] == 0) --keylen;
    return keylen;
}

struct cph_keys {
    qv::secure_buffer engine;
    longnumber mac_key;
};

// The engine key (the key bytes, zero-padded to at least 64) and the MAC key
// developed from the key and the nonce. False when the development fails.
bool make_keys(const unsigned char* key, std::int32_t keylen, const longnumber& nonce, std::int32_t M,
               cph_keys& out) {
    const std::int32_t L = significant(key, keylen);
    out.engine.assign(std::max(L + 4, min_engine_key), 0);
    std::memcpy(out.engine.data(), key, static_cast<std::size_t>(L));
    qv::secure_buffer dev(static_cast<std::size_t>(L) + 4, 0);
    std::memcpy(dev.data(), key, static_cast<std::size_t>(L));
    const std::int32_t nlen = static_cast<std::int32_t>(std::min<std::uint32_t>(nonce.len, mac_bytes));
    if (!co_develop_ln2(dev.data(), L + 4, nonce.digits, nlen, 2, 3, 1)) {
        show_timed_message(qv::tr("error in co_develop_ln2)"), 4);
        return false;
    }
    std::size_t s = dev.size();
    while (s > 0 && dev[s - 1] == 0) --s;
    std::size_t n = std::max<std::size_t>(s + 4, static_cast<std::size_t>(M));
    qv::secure_buffer k(n, 0);
    std::memcpy(k.data(), dev.data(), s);
    out.mac_key.lock_in_memory();
    return out.mac_key.set_bytes(k.data(), static_cast<std::int32_t>(n)) == 1;
}

// The MAC of the file behind `skip` bytes, reduced to 48 bytes (least
// significant first). False when the keyed hash fails: never a stand-in.
bool mac_of(const wxString& path, const longnumber& mac_key, std::int32_t M, const wxString& hash_name,
            std::int32_t skip, unsigned char (&mac)[mac_bytes]) {
    longnumber h;
    if (!keyed_file_hash(h, path, mac_key, static_cast<std::uint32_t>(M), hash_name, true, skip)) return false;
    h.setsize(1);
    std::memset(mac, 0, mac_bytes);
    std::memcpy(mac, h.digits, std::min<std::size_t>(h.len, mac_bytes));
    return true;
}

// The MAC text of a header as 48 bytes; false when it is no number below
// 2^384. Only hex digits are a MAC: a text with anything else in it never
// reaches the comparison (where a mismatch could be overridden), since the
// number reader would skip what it does not know and compare the rest.
bool mac_from_hex(const std::string& hex, unsigned char (&mac)[mac_bytes]) {
    if (hex.empty() || hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) return false;
    longnumber m;
    if (!m.from_hex(wxString::FromUTF8(hex))) return false;
    m.setsize(1);
    if (m.len > mac_bytes) return false;
    std::memset(mac, 0, mac_bytes);
    std::memcpy(mac, m.digits, m.len);
    return true;
}

// Appends the whole of the file at `path` to `out`.
bool append_file(qv::AtomicFile& out, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::vector<unsigned char> buf(1 << 16);
    bool ok = true;
    std::size_t n;
    while (ok && (n = std::fread(buf.data(), 1, buf.size(), f)) > 0) ok = out.write(buf.data(), n);
    ok = ok && !std::ferror(f);
    std::fclose(f);
    return ok;
}

std::string read_prefix(const wxString& path, std::size_t n) {
    std::string s(n, '\0');
    std::FILE* f = std::fopen(qv::path_bytes(path).c_str(), "rb");
    if (!f) return std::string();
    s.resize(std::fread(&s[0], 1, n, f));
    std::fclose(f);
    return s;
}

// A temporary path beside `target`, removed when this goes out of scope.
struct temp_beside {
    std::string path;
    explicit temp_beside(const std::string& target, const char* tag) : path(target + tag) {}
    ~temp_beside() {
        const int saved = errno;  // the errno of a failed step is the caller's
        std::remove(path.c_str());
        errno = saved;
    }
};

// A -1 (or other failure) whose cause is `error`: errno holds it for the
// caller (0: the content, not the system).
std::int32_t failed_with(std::int32_t result, int error) {
    errno = error;
    return result;
}

}  // namespace

const char* cph_mac_hash_name(const wxString& algorithm) {
    for (const hash_row& r : hash_table)
        if (algorithm == qv::tr(r.algorithm)) return r.hash;
    return nullptr;
}

bool cph_hash_name_allowed(const wxString& hash_name) {
    for (const hash_row& r : hash_table)
        if (hash_name == qv::tr(r.hash)) return true;
    return false;
}

header_status parse_cph_header(const std::string& text, cph_header& out) {
    qv::text_scan sc(text);
    std::string w;
    if (!sc.spaced_label("algo:") || !sc.word(400, w)) return header_status::no_algo;
    out.algorithm = wxString::FromUTF8(w);
    if (!sc.word(10, w)) return header_status::broken;
    out.label = wxString::FromUTF8(w);
    if (w != "MAC:") return header_status::no_mac_label;
    if (!sc.word(400, w)) return header_status::no_hash;
    out.hash_name = wxString::FromUTF8(w);
    if (!sc.word(2000, out.mac_hex)) return header_status::no_mac;
    if (!sc.spaced_label("nonce:") || !sc.word(2000, out.nonce_hex)) return header_status::no_nonce;
    return header_status::ok;
}

std::int32_t write_cph_container(const wxString& plain, const wxString& container, const unsigned char* key,
                                 std::int32_t keylen, const wxString& name, unsigned char show) {
    const std::string X = qv::path_bytes(plain);
    const std::string C = qv::path_bytes(container);
    const qv::file_look plain_look = qv::look_at(X);
    if (plain_look.failed()) {
        show_news(qv::with_cause(qv::tr("enciphering FAILED!"), plain_look.error));
        return failed_with(-1, plain_look.error);
    }
    if (!plain_look.there()) {
        if (show) show_timed_message(qv::tr("File does not exist!\n Do nothing."), 4);
        return failed_with(-1, 0);
    }
    qv_cipher::engine_params p{};
    const char* hash = cph_mac_hash_name(name);
    const qv_cipher::algorithm_row* row = qv_cipher::find_algorithm(name);
    if (!hash || !row || !qv_cipher::container_params(name, p)) {
        show_news(qv::tr("No valid or known algorithm specified! \nAborting."));
        return failed_with(-1, 0);
    }
    if (plain.length() > path_limit || container.length() > path_limit) {
        show_news(qv::tr("filename too long, aborting"));
        return failed_with(-1, 0);
    }
    if (significant(key, keylen) == 0) {
        show_news(qv::tr("Error: a container key of length 0 protects nothing.\nAborting."));
        return failed_with(-1, 0);
    }
    longnumber nonce;
    nonce.makerand(48);
    nonce.setsize(1);
    cph_keys keys;
    if (!make_keys(key, keylen, nonce, p.M, keys)) return failed_with(-1, 0);

    // The engine writes the cipher beside the plaintext, complete or not at all.
    temp_beside cipher(X, row->marker);
    errno = 0;
    if (!encipher_file(X, keys.engine.data(), static_cast<std::int32_t>(keys.engine.size()), p.w, p.v, p.M, 1,
                       name, true)) {
        const int e = errno;
        if (show) show_news(qv::with_cause(qv::tr("enciphering FAILED!"), e));
        return failed_with(-1, e);
    }
    if (show) show_timed_message(qv::tr("enciphered"), 1);
    const qv::file_look made = qv::look_at(cipher.path);
    if (made.failed()) {
        show_news(qv::with_cause(qv::tr("enciphering FAILED!"), made.error));
        return failed_with(-1, made.error);
    }
    if (made.size <= 0) {
        show_news(qv::tr("Error: the cipher is empty; no container written."));
        return failed_with(-1, 0);
    }
    unsigned char mac[mac_bytes];
    errno = 0;
    if (!mac_of(qv::path_text(cipher.path), keys.mac_key, p.M, qv::tr(hash), 0, mac)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("Error: the MAC of the cipher could not be computed.\nNo container written."),
                                 e));
        return failed_with(-1, e);
    }
    longnumber mac_number;
    wxString mac_hex, nonce_hex;
    if (!mac_number.set_bytes(mac, mac_bytes) || !mac_number.to_hex(mac_hex) || !nonce.to_hex(nonce_hex))
        return failed_with(-1, 0);
    const wxString header = "algo: " + name + " \nMAC: " + qv::tr(hash) + "  " + mac_hex + " \nnonce: " + nonce_hex +
                            " \n";
    // Header, terminator and cipher are written beside the container and
    // checked before the commit replaces anything.
    errno = 0;
    qv::AtomicFile fresh(C, 0600);
    if (!fresh.ok() || !fresh.write(header.utf8_string() + cph_terminator) || !append_file(fresh, cipher.path)) {
        const int e = errno;
        show_timed_message(qv::with_cause(qv::tr("Error!\nFailed to create ciph-file from components"), e), 20);
        return failed_with(-1, e);
    }
    // Read back: the header ends where the reader will look for it, and the
    // body is byte for byte the cipher whose MAC the header carries, so the
    // reader's MAC check will pass (a byte compare instead of a second MAC).
    std::int32_t offset = 0;
    const wxString fresh_name = qv::path_text(fresh.temp_path());
    errno = 0;
    if (!find_terminator(fresh_name, qv::tr(cph_terminator), offset, terminator_limit) ||
        !qv::tail_equals_file(fresh.temp_path(), offset, cipher.path)) {
        const int e = errno;
        show_timed_message(
            qv::with_cause(qv::tr("Error!\nThe new container does not read back; the old one is kept."), e), 20);
        return failed_with(-1, e);
    }
    errno = 0;
    if (!fresh.commit()) {
        const int e = errno;
        show_timed_message(qv::with_cause(qv::tr("Error!\nFailed to create ciph-file from components"), e), 20);
        return failed_with(-1, e);
    }
    if (show) show_timed_message(qv::tr("cipher created next to original file!"), 2);
    return 0;
}

std::int32_t read_cph_container(const wxString& container, const wxString& out, const unsigned char* key,
                                std::int32_t keylen, unsigned char show, unsigned char strict,
                                const wxString& expected_name, const plaintext_check& check) {
    const std::string C = qv::path_bytes(container);
    const std::string X = qv::path_bytes(out);
    // A look that fails says nothing of the container: it is told by its
    // cause, never as a container that is not there or holds nothing.
    const auto unread = [](int error) {
        show_news(qv::with_cause(qv::tr("Error: the container could not be read; nothing was deciphered."), error));
        return failed_with(-1, error);
    };
    const qv::file_look sealed = qv::look_at(C);
    if (sealed.failed()) return unread(sealed.error);
    if (!sealed.there()) {
        if (show) show_timed_message(qv::tr("cipher does not exist!\n Do nothing."), 4);
        return failed_with(-1, 0);
    }
    std::int32_t offset = 0;
    errno = 0;
    if (!find_terminator(container, qv::tr(cph_terminator), offset, terminator_limit)) {
        const int e = errno;
        // A read that failed found no mark and says nothing of the file.
        if (e != 0) {
            show_timed_message(qv::with_cause(qv::tr("error opening head-file of cipher"), e), 4);
            return failed_with(-1, e);
        }
        show_timed_message(qv::tr("header mark not found!\naborting"), 5);
        return failed_with(-1, 0);
    }
    errno = 0;
    const std::string head = read_prefix(container, static_cast<std::size_t>(offset));
    if (head.size() != static_cast<std::size_t>(offset)) {
        const int e = errno;
        show_timed_message(qv::with_cause(qv::tr("error opening head-file of cipher"), e), 4);
        return failed_with(-1, e);
    }
    cph_header h;
    // Only the bytes before the terminator are header.
    switch (parse_cph_header(head.substr(0, head.size() - std::strlen(cph_terminator)), h)) {
        case header_status::ok: break;
        case header_status::no_algo: show_timed_message(qv::tr("error reading algo"), 4); return failed_with(-1, 0);
        case header_status::broken:
            show_timed_message(qv::tr("Warning, broken header file!\nAborting."), 2);
            return failed_with(-1, 0);
        case header_status::no_mac_label:
            show_timed_message(qv::tr("Warning, no integrity check possible"), 2);
            return failed_with(-1, 0);
        case header_status::no_hash:
            show_timed_message(qv::tr("error reading MAC type\n will not decipher."), 4);
            return failed_with(-1, 0);
        case header_status::no_mac:
            show_timed_message(qv::tr("error reading MAC value\n will not decipher."), 2);
            return failed_with(-1, 0);
        case header_status::no_nonce:
            show_timed_message(qv::tr("error reading nonce value\n will not decipher."), 2);
            return failed_with(-1, 0);
    }
    qv_cipher::engine_params p{};
    if (!cph_mac_hash_name(h.algorithm) || !qv_cipher::container_params(h.algorithm, p)) {
        show_news(qv::tr("No valid or known algorithm specified! \nAborting."));
        return failed_with(-1, 0);
    }
    if (!expected_name.empty() && h.algorithm != expected_name) {
        show_news(qv::tr("Error: the container names another algorithm than the one it was locked with.\n"
                         "Will not decipher."));
        return failed_with(-1, 0);
    }
    if (!cph_hash_name_allowed(h.hash_name)) {
        show_news(qv::tr("error reading MAC type\n will not decipher."));
        return failed_with(-1, 0);
    }
    const qv::file_look whole = qv::look_at(C);
    if (whole.failed()) return unread(whole.error);
    if (whole.size <= offset) {
        show_news(qv::tr("Error: the container holds no cipher.\nWill not decipher."));
        return failed_with(-1, 0);
    }
    unsigned char stored[mac_bytes];
    longnumber nonce;
    if (!mac_from_hex(h.mac_hex, stored)) {
        show_timed_message(qv::tr("error reading MAC value\n will not decipher."), 2);
        return failed_with(-1, 0);
    }
    if (!nonce.from_hex(wxString::FromUTF8(h.nonce_hex))) {
        show_timed_message(qv::tr("error reading nonce value\n will not decipher."), 2);
        return failed_with(-1, 0);
    }
    nonce.setsize(1);
    cph_keys keys;
    if (significant(key, keylen) == 0 || !make_keys(key, keylen, nonce, p.M, keys)) return failed_with(-1, 0);
    unsigned char computed[mac_bytes];
    errno = 0;
    const bool have_mac = mac_of(container, keys.mac_key, p.M, h.hash_name, offset, computed);
    if (!have_mac && errno != 0) {
        // The cipher could not be read: nothing is known of its integrity.
        const int e = errno;
        show_news(qv::with_cause(qv::tr("Error: the container could not be read; nothing was deciphered."), e));
        return failed_with(-1, e);
    }
    if (!have_mac || !qv::equal_constant_time(stored, computed, mac_bytes)) {
        if (show) show_timed_message(qv::tr("no cipher integrity!"), 1);
        show_news(qv::tr("severe warning!\ncipher integrity violated!"));
        if (strict || !have_mac) return failed_with(-2, 0);
        // Only an explicit "Ok" goes on; "No", the close box and Escape do not.
        if (qv::ask_yes_no(qv::tr("Cannot verify Cipher Integrity!!\nOnly click OK if you know how this came "
                                  "about:\nTake the risk and try to decipher anyways?")) != 1)
            return failed_with(-2, 0);
        show_timed_message(qv::tr(" Must regard the deciphered info with suspicion!\nTake a deep breath and pray....8-0"),
                           4);
    }
    // Deciphered beside the output, checked, and only then put in place. A
    // file call that fails on the way is told as the system gave it.
    temp_beside fresh(X, ".new");
    std::remove(fresh.path.c_str());
    errno = 0;
    if (!decipher_file(offset, C, fresh.path, keys.engine.data(), static_cast<std::int32_t>(keys.engine.size()), p.w,
                       p.v, p.M, 1, h.algorithm, true) ||
        !qv::file_exists(fresh.path)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("deciphering FAILED!"), e));
        return failed_with(-3, e);
    }
    ::chmod(fresh.path.c_str(), 0600);
    errno = 0;
    if (check && !check(fresh.path)) {
        const int e = errno;
        if (e != 0) {
            show_news(qv::with_cause(qv::tr("deciphering FAILED!"), e));
            return failed_with(-3, e);
        }
        show_news(qv::tr("Error: the deciphered file is not in the form expected.\nWrong key or damaged container; "
                         "nothing was written."));
        return failed_with(-1, 0);
    }
    // An earlier output is kept, never replaced: a look that failed says
    // nothing of it, and nothing is put in its place.
    const qv::file_look earlier = qv::look_at(X);
    if (earlier.failed()) {
        show_news(qv::with_cause(qv::tr("deciphering FAILED!"), earlier.error));
        return failed_with(-3, earlier.error);
    }
    if (earlier.there()) {
        const std::string old = qv::free_old_name(X);
        errno = 0;
        if (!qv::rename_file(X, old)) {
            const int e = errno;
            show_news(qv::with_cause(qv::tr("deciphering FAILED!"), e));
            return failed_with(-3, e);
        }
        qv::show_kept_notice(qv::tr("The earlier file was kept as "), old);
    }
    errno = 0;
    if (!qv::rename_file(fresh.path, X)) {
        const int e = errno;
        show_news(qv::with_cause(qv::tr("deciphering FAILED!"), e));
        return failed_with(-3, e);
    }
    if (show) show_timed_message(qv::tr("deciphered."), 1);
    return 0;
}
