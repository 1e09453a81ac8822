#include "password_cipher.h"

#include <cerrno>

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <unistd.h>

#include "algorithms.h"
#include "curve.h"
#include "developments.h"
#include "file_ciphers.h"
#include "file_reader.h"
#include "files.h"
#include "hash_by_name.h"
#include "longnumber.h"
#include "lonu_lock.h"
#include "messages.h"
#include "ops_text.h"
#include "placed_file.h"
#include "secret_text.h"
#include "secure_memory.h"
#include "splice.h"
#include "stretch.h"
#include "text_scan.h"

const char* const password_header_terminator = "end_header_info::";

std::size_t& password_mac_ring_bytes() {
    static std::size_t bytes = 4u << 20;
    return bytes;
}

namespace {

using qv::tr;

constexpr std::size_t mac_bytes = 48;  // the MAC is kept modulo 2^384
// The one algorithm the camouflage count is locked with, whatever the cipher.
const char* const plsc_lock_name = "flightx";

struct choice_text {
    const char* label;
    const char* mac_hash;
};
// The dialog's labels and the MAC hash paired with each algorithm; the
// algorithm names, markers and engine parameters come from the cipher
// library's table of the password cipher, position by position.
const choice_text choice_texts[password_cipher_choice_count] = {
    {"AES", "sha2"},          {"Mjifs_0_5", "Zozud_c"}, {"Zozud_3", "Zozud_c"},  {"Zozud_o2", "Zozud_c"},
    {"Akwcc_i9", "Zozud_c"},  {"Zozud_l", "Zozud_b"},   {"Zozud_ls", "Zozud_c"}, {"Zozud_l3", "Zozud_c"},
    {"Zozud_lb", "Zozud_b"},  {"Zozud_lc", "Zozud_c"},  {"Zozud_ld", "Zozud_d"}, {"Threefish", "skein"},
    {"F_cnt_1c", "Zozud_c"},  {"F_cnt_1d", "Zozud_d"},  {"D_jeu_8d", "Zozud_b"}, {"flight", "JH"},
    {"flight_x", "JH"},       {"chimera", "skein"},
};

struct choice_table {
    password_cipher_choice rows[password_cipher_choice_count]{};
    bool complete = true;
    choice_table() {
        for (int i = 0; i < password_cipher_choice_count; ++i) {
            const char* name = qv_cipher::password_cipher_name(i);
            const qv_cipher::algorithm_row* row = name ? qv_cipher::find_algorithm(name) : nullptr;
            qv_cipher::engine_params p{};
            if (!row || !qv_cipher::password_cipher_params(name, p)) {
                complete = false;
                continue;
            }
            rows[i] = {choice_texts[i].label, name, row->marker, p.w, p.v, p.M, choice_texts[i].mac_hash};
        }
    }
};

const choice_table& choices() {
    static const choice_table table;
    return table;
}

bool ends_with(const wxString& s, const char* tail) { return s.EndsWith(wxString::FromUTF8(tail)); }

// ---- the header reader ------------------------------------------------------

// ---- keys ------------------------------------------------------------------------

// The password as the stretching takes it: its first 400 characters. False
// when the bytes are not UTF-8.
bool password_text(const password_bytes& password, wxString& out) {
    return qv::assign_utf8_secret(out, password.data(), password.size(), password_char_limit);
}

// The key's first 512 bytes, zero above its capacity, as the engines take it.
qv::secure_buffer engine_key(const longnumber& key) {
    qv::secure_buffer k(password_key_length, 0);
    std::memcpy(k.data(), key.digits, std::min<std::uint32_t>(key.capacity, password_key_length));
    return k;
}

// The key of the camouflage count: the key developed one way.
bool make_plsc_key(const longnumber& key, longnumber& out) {
    out.lock_in_memory();
    if (!out.copy_from(key, 0)) return false;
    out.setsize(1);
    if (!develop_ln2(out.digits, static_cast<int>(out.len), 3, 3, 3, 3)) return false;
    out.setsize(1);
    return true;
}

// The MAC key: the key co-developed with the nonce over its significant bytes,
// four zero bytes above it, at least M bytes of capacity. The block hashes key
// with every byte of the capacity, so the widths are part of the MAC.
bool make_mac_key(const longnumber& key, const longnumber& nonce, std::int32_t M, longnumber& out) {
    out.lock_in_memory();
    if (!out.copy_from(key, 0)) return false;
    out.setsize(1);
    const std::uint32_t n = out.len;
    if (!out.grow(4)) return false;
    const int nonce_len = static_cast<int>(nonce.current_len());
    if (n == 0 || !co_develop_ln2(out.digits, static_cast<int>(n), nonce.digits, nonce_len, 2, 3, 1)) {
        show_timed_message(tr("error in co_develop_ln2)"), 4);
        return false;
    }
    out.setsize(1);
    if (!out.grow(4)) return false;
    if (out.capacity < static_cast<std::uint32_t>(M) && !out.resize(static_cast<std::uint32_t>(M), 0)) return false;
    return true;
}

// The MAC of the file behind `skip` bytes, as 48 bytes, least significant
// first. False when the keyed hash fails: there is no stand-in value, so an
// empty body gets no MAC at all.
bool mac_of(const std::string& path, std::int64_t skip, const longnumber& mac_key, std::int32_t M,
            const wxString& hash_name, unsigned char (&mac)[mac_bytes]) {
    if (skip < 0 || skip > std::numeric_limits<std::int32_t>::max()) return false;
    longnumber h;
    if (!keyed_file_hash(h, ops::path_from_bytes(path), mac_key, static_cast<std::uint32_t>(M), hash_name, true,
                         static_cast<std::int32_t>(skip)))
        return false;
    h.setsize(1);
    std::memset(mac, 0, mac_bytes);
    std::memcpy(mac, h.digits, std::min<std::size_t>(h.len, mac_bytes));
    return true;
}

// ---- the MAC made while the cipher is written -----------------------------------

// The cipher file's bytes on their way from the enciphering thread to the
// MAC's: a bounded ring, so that the MAC is hashed while the key stream is
// made rather than over the finished file afterwards.
class MacPipe : public hash_io::ByteFeed {
public:
    explicit MacPipe(std::size_t capacity) : ring_(capacity) {}

    // Copies the bytes in, waiting for room. Once the reader has stopped they
    // are dropped: its MAC is lost either way, and the file's own MAC is
    // computed instead.
    void push(const unsigned char* data, std::size_t n) {
        std::unique_lock<std::mutex> lock(m_);
        pushed_ += n;
        while (n > 0) {
            room_.wait(lock, [&] { return reader_done_ || count_ < ring_.size(); });
            if (reader_done_) return;
            const std::size_t tail = (head_ + count_) % ring_.size();
            const std::size_t take = std::min({n, ring_.size() - count_, ring_.size() - tail});
            std::memcpy(ring_.data() + tail, data, take);
            count_ += take;
            data += take;
            n -= take;
            bytes_.notify_all();
        }
    }
    // No more bytes come.
    void close() {
        std::lock_guard<std::mutex> lock(m_);
        closed_ = true;
        bytes_.notify_all();
    }
    void reader_done() {
        std::lock_guard<std::mutex> lock(m_);
        reader_done_ = true;
        room_.notify_all();
    }
    std::uint64_t pushed() {
        std::lock_guard<std::mutex> lock(m_);
        return pushed_;
    }

    std::size_t pull(unsigned char* out, std::size_t n) override {
        std::unique_lock<std::mutex> lock(m_);
        std::size_t done = 0;
        while (done < n) {
            bytes_.wait(lock, [&] { return count_ > 0 || closed_; });
            if (count_ == 0) break;
            const std::size_t take = std::min({n - done, count_, ring_.size() - head_});
            std::memcpy(out + done, ring_.data() + head_, take);
            head_ = (head_ + take) % ring_.size();
            count_ -= take;
            done += take;
            room_.notify_all();
        }
        return done;
    }

private:
    std::vector<unsigned char> ring_;   // cipher bytes: nothing secret
    std::size_t head_ = 0, count_ = 0;
    std::uint64_t pushed_ = 0;
    bool closed_ = false, reader_done_ = false;
    std::mutex m_;
    std::condition_variable bytes_, room_;
};

// The keyed block hash of the cipher file, taken from the bytes as the engine
// writes them. It starts at the engine's first write, once the IV has been
// drawn, so that the nonce is drawn after the IV as when the finished file is
// hashed.
class MacWhileWriting {
public:
    MacWhileWriting(const longnumber& key, std::int32_t M, const wxString& hash_name, std::uint64_t length)
        : key_(key), M_(M), hash_name_(hash_name), length_(length), pipe_(password_mac_ring_bytes()) {}
    ~MacWhileWriting() { finish(); }

    // The engine's tap.
    bool see(const unsigned char* data, std::size_t n) {
        if (!started_ && !failed_) start();
        if (started_) pipe_.push(data, n);
        return true;
    }
    // Waits for the MAC; true with `nonce` and `mac` when it covers exactly
    // `file_length` bytes, the whole file.
    bool finish(std::uint64_t file_length, longnumber& nonce, unsigned char (&mac)[mac_bytes]) {
        finish();
        if (!started_ || !hashed_ || pipe_.pushed() != length_ || file_length != length_) return false;
        h_.setsize(1);
        std::memset(mac, 0, mac_bytes);
        std::memcpy(mac, h_.digits, std::min<std::size_t>(h_.len, mac_bytes));
        if (!nonce.copy_from(nonce_, 0)) return false;
        nonce.setsize(1);
        return true;
    }
    // The nonce drawn, if any (the file's own MAC then takes the same one).
    const longnumber* nonce() const { return started_ ? &nonce_ : nullptr; }

private:
    void start() {
        nonce_.makerand(48);
        nonce_.setsize(1);
        if (!make_mac_key(key_, nonce_, M_, mac_key_)) {
            failed_ = true;
            started_ = true;   // the nonce is drawn: the file's MAC uses it
            pipe_.reader_done();
            return;
        }
        try {
            hasher_ = std::thread([this] {
                hashed_ = keyed_feed_hash(h_, pipe_, length_, mac_key_, static_cast<std::uint32_t>(M_), hash_name_,
                                          false);
                pipe_.reader_done();
            });
        } catch (const std::system_error&) {
            failed_ = true;
            pipe_.reader_done();
        }
        started_ = true;
    }
    void finish() {
        pipe_.close();
        if (hasher_.joinable()) hasher_.join();
    }

    const longnumber& key_;
    std::int32_t M_;
    wxString hash_name_;
    std::uint64_t length_;
    MacPipe pipe_;
    longnumber nonce_, mac_key_, h_;
    std::thread hasher_;
    bool started_ = false, failed_ = false, hashed_ = false;
};

// A header's MAC as 48 bytes; false for text that is no number below 2^384.
bool mac_from_hex(const std::string& hex, unsigned char (&mac)[mac_bytes]) {
    longnumber m;
    if (!m.from_hex(ops::from_bytes(hex))) return false;
    m.setsize(1);
    if (m.len > mac_bytes) return false;
    std::memset(mac, 0, mac_bytes);
    std::memcpy(mac, m.digits, m.len);
    return true;
}

std::string hex_of(longnumber& x) {
    wxString s;
    if (!x.to_hex(s)) return std::string();
    return ops::bytes_of(s);
}

// ---- files -----------------------------------------------------------------------

// A symbolic link in the private temporary folder to `target` (made
// absolute): the engines name their outputs after the path they are given,
// so through the link those outputs land in the private folder and never on
// a user's file. Removed with everything made from it.
struct private_link {
    std::string path;
    std::string made;  // what the engine made from it
    private_link(const std::string& target, const std::string& suffix) {
        char* real = ::realpath(target.c_str(), nullptr);
        if (!real) return;
        const std::string candidate = qv::private_temp_path("pw") + suffix;
        if (::symlink(real, candidate.c_str()) == 0) path = candidate;
        std::free(real);
    }
    ~private_link() {
        if (!made.empty()) std::remove(made.c_str());
        if (!path.empty()) std::remove(path.c_str());
    }
    bool ok() const { return !path.empty(); }
};

// `count` random bytes (random pool) into the file.
bool write_random_bytes(qv::AtomicFile& out, std::uint32_t count) {
    constexpr std::uint32_t chunk = 1u << 16;
    while (count > 0) {
        const std::uint32_t n = std::min(count, chunk);
        longnumber r;
        if (!r.makerand(static_cast<std::int32_t>(n)) || !out.write(r.digits, n)) return false;
        count -= n;
    }
    return true;
}

void tell_kept(const std::string& kept) { qv::show_kept_notice(tr("The earlier file was kept as "), kept); }

// The name a cipher deciphers into: its name without the last five
// characters, when that still names a file.
bool output_name_of(const wxString& cipher, wxString& out) {
    if (cipher.length() <= 5) return false;
    out = cipher.Left(cipher.length() - 5);
    const std::string base = ops::bytes_of(out.AfterLast('/'));
    return !base.empty() && base != "." && base != "..";
}

// The bytes of the file before `n`; "" when they cannot all be read.
std::string read_head(const std::string& path, std::size_t n) {
    std::string s(n, '\0');
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return std::string();
    s.resize(std::fread(&s[0], 1, n, f));
    std::fclose(f);
    return s.size() == n ? s : std::string();
}

bool is_placeholder(const wxString& text) { return text == tr(kyprep_placeholder_word); }

}  // namespace

// ---- the table -----------------------------------------------------------------

const password_cipher_choice* password_choice_at(int index) {
    const choice_table& t = choices();
    if (!t.complete || index < 0 || index >= password_cipher_choice_count) return nullptr;
    return &t.rows[index];
}

const password_cipher_choice* password_choice_named(const wxString& algorithm) {
    for (int i = 0; i < password_cipher_choice_count; ++i) {
        const password_cipher_choice* c = password_choice_at(i);
        if (c && algorithm == wxString::FromUTF8(c->algorithm)) return c;
    }
    return nullptr;
}

// ---- the header ------------------------------------------------------------------

password_header_read read_password_header(const std::string& text, password_cipher_header& out) {
    qv::text_scan sc(text);
    out = password_cipher_header();
    if (!sc.label("salt:") || !sc.word(400, out.salt)) return password_header_read::no_salt;
    if (!sc.spaced_label("algo:") || !sc.word(400, out.algorithm)) return password_header_read::no_algorithm;
    if (!sc.spaced_label("stretch:") || !sc.integer(out.stretch)) return password_header_read::no_stretch;
    if (!sc.word(400, out.stretch_domain)) return password_header_read::no_stretch_domain;
    std::string w;
    if (!sc.word(10, w)) return password_header_read::broken;
    if (w != "MAC:") return password_header_read::no_mac_line;
    out.has_mac = true;
    if (!sc.word(400, out.mac_hash)) return password_header_read::no_mac_hash;
    if (!sc.word(1000, out.mac)) return password_header_read::no_mac;
    if (!sc.spaced_label("nonce:") || !sc.word(1000, out.nonce)) return password_header_read::no_nonce;
    out.has_plsc = sc.spaced_label("plsc:") && sc.word(1000, out.plsc);
    if (!out.has_plsc) out.plsc.clear();
    return password_header_read::ok;
}

std::string write_password_header(const password_cipher_header& h) {
    std::string s = "salt: " + h.salt + " \nalgo: " + h.algorithm + " \nstretch: " + std::to_string(h.stretch) + " " +
                    h.stretch_domain + " \n";
    if (!h.has_mac) return s;
    s += "MAC: " + h.mac_hash + "  " + h.mac + " \nnonce: " + h.nonce + " \n";
    if (h.has_plsc) s += "plsc: " + h.plsc + " \n";
    return s;
}

// ---- the key ---------------------------------------------------------------------

bool derive_password_key(const password_bytes& password, const longnumber& salt, const ell_domain& domain,
                         std::int32_t stretch, bool legacy_kdf, longnumber& key) {
    wxString text;
    if (!password_text(password, text)) {
        show_news(tr("Error: the password is not valid UTF-8 text."));
        return false;
    }
    key.lock_in_memory();
    const bool ok = kyprep(key, text, &salt, &domain, stretch, password_key_length, legacy_kdf ? 1 : 0);
    qv::wipe_text(text);
    if (!ok) {
        show_news(tr("Fatal error in kyprep!!"));
        return false;
    }
    key.setsize(1);
    return true;
}

// ---- enciphering ---------------------------------------------------------------------

password_encipher_outcome encipher_salted_file(const password_encipher_request& request,
                                               const password_bytes& password, const password_bytes& again,
                                               longnumber& salt, const ell_domain& domain,
                                               password_cipher_report* report) {
    using out = password_encipher_outcome;
    password_cipher_report local;
    password_cipher_report& rep = report ? *report : local;
    rep = password_cipher_report();
    const wxString& input = request.input;
    const std::string X = ops::bytes_of(input);
    rep.output = input + "_ciph";

    if (qv::file_size(X) < 0) {
        show_timed_message(tr("File does not exist!\n Do nothing."), 4);
        return out::input_missing;
    }
    if (ends_with(input, "ciph")) show_timed_message(tr("warning: \nEnciphering a cipher !?!"), 4);
    if (input.length() > password_path_limit) {
        show_news(tr("filename too long, aborting"));
        return out::name_too_long;
    }
    if (!qv::output_name_fits(ops::bytes_of(rep.output))) return out::name_too_long;
    if (password.size() != again.size() || !qv::equal_constant_time(password.data(), again.data(), password.size())) {
        show_news(tr("Error: the two passwords differ.\nNothing was enciphered."));
        return out::passwords_differ;
    }
    {
        wxString text;
        const bool utf8 = password_text(password, text);
        const bool refused = !utf8 || text.empty() || is_placeholder(text);
        qv::wipe_text(text);
        if (refused) {
            show_news(tr("Error: no usable password.\nType a password (not the word the program keeps for "
                         "itself) to encipher the file."));
            return out::no_password;
        }
    }
    const password_cipher_choice* choice = password_choice_at(request.choice);
    if (!choice) {
        show_news(tr("No valid algorithm specified! \nAborting."));
        return out::no_algorithm;
    }
    if (request.stretch < 0 || request.stretch > password_stretch_max) {
        show_news(tr("Error: the stretch factor must lie between 0 and 800."));
        return out::stretch_failed;
    }

    // The camouflage count grows with the square root of the file's size.
    std::uint32_t plsc_count = 0;
    longnumber plsc;
    if (request.camouflage) {
        longnumber b;
        b.makerand(3);
        const double L = static_cast<double>(qv::file_size(X));
        const double r = 256.0 * b.digits[0] + b.digits[1];
        const double s = std::sqrt(L * r / 20003.0);
        plsc_count = static_cast<std::uint32_t>(s) + b.digits[2];
        plsc.makerand(32);
        plsc.setsize(1);
        const unsigned char low[4] = {static_cast<unsigned char>(plsc_count), static_cast<unsigned char>(plsc_count >> 8),
                                      static_cast<unsigned char>(plsc_count >> 16),
                                      static_cast<unsigned char>(plsc_count >> 24)};
        plsc.put_bytes(0, low, 4);
    }

    longnumber key;
    if (!derive_password_key(password, salt, domain, request.stretch, request.legacy_kdf, key))
        return out::stretch_failed;
    std::uint32_t plsc_block = 0;
    if (request.camouflage) {
        longnumber plsc_key;
        if (!make_plsc_key(key, plsc_key) || !plsc.encipher(plsc_key, plsc_lock_name, &plsc_block)) {
            show_news(tr("Fatal error in kyprep!!"));
            return out::stretch_failed;
        }
        plsc.setsize(1);
    }

    // The engine enciphers through a link in the private folder, so its output
    // (input + marker) never lands on a file of the user's.
    private_link source(X, "");
    if (!source.ok()) {
        show_news(tr("enciphering FAILED!"));
        return out::engine_failed;
    }
    source.made = source.path + choice->marker;
    // The stream ciphers' files are the IV block and the plaintext's length;
    // under a block hash their MAC is made while they are written.
    const wxString algorithm = wxString::FromUTF8(choice->algorithm);
    const wxString mac_hash = wxString::FromUTF8(choice->mac_hash);
    const std::int64_t plain_size = qv::file_size(source.path);
    std::unique_ptr<MacWhileWriting> early;
    if (is_stream_cipher(algorithm) && is_block_hash_name(mac_hash) && plain_size >= 0)
        early = std::make_unique<MacWhileWriting>(key, choice->M, mac_hash,
                                                  static_cast<std::uint64_t>(plain_size) + static_cast<std::uint64_t>(choice->M));
    {
        const qv::secure_buffer k = engine_key(key);
        const bool enciphered =
            early ? encipher_stream_tapped(source.path, k.data(), password_key_length, choice->v, choice->M, algorithm,
                                           request.show,
                                           [&](const unsigned char* d, std::size_t n) { return early->see(d, n); })
                  : encipher_file(source.path, k.data(), password_key_length, choice->w, choice->v, choice->M, 1,
                                  algorithm, request.show);
        if (!enciphered || qv::file_size(source.made) < 0) {
            show_news(tr("enciphering FAILED!"));
            return out::engine_failed;
        }
    }
    if (request.show) show_timed_message(tr("enciphered"), 1);

    password_cipher_header h;
    h.salt = hex_of(salt);
    h.algorithm = choice->algorithm;
    h.stretch = request.stretch;
    h.stretch_domain = ops::bytes_of(domain.name);
    h.has_mac = true;
    h.mac_hash = choice->mac_hash;
    longnumber nonce;
    unsigned char mac[mac_bytes];
    const std::int64_t made_size = qv::file_size(source.made);
    bool have_mac = early && made_size > 0 && early->finish(static_cast<std::uint64_t>(made_size), nonce, mac);
    if (!have_mac) {
        // The finished file hashed afterwards, under the nonce already drawn
        // if there is one.
        if (early && early->nonce()) {
            if (!nonce.copy_from(*early->nonce(), 0)) return out::mac_failed;
        } else {
            nonce.makerand(48);
        }
        nonce.setsize(1);
        longnumber mac_key;
        have_mac = made_size > 0 && make_mac_key(key, nonce, choice->M, mac_key) &&
                   mac_of(source.made, 0, mac_key, choice->M, mac_hash, mac);
    }
    early.reset();
    if (!have_mac) {
        show_news(tr("Error: the MAC of the cipher could not be computed.\nNo cipher file written."));
        return out::mac_failed;
    }
    h.nonce = hex_of(nonce);
    key.clear();
    longnumber mac_number;
    mac_number.set_bytes(mac, mac_bytes);
    h.mac = hex_of(mac_number);
    if (request.camouflage) {
        // Written at the width it was locked at, so that the reader unlocks
        // exactly those bytes even when the top ones came out zero.
        wxString locked;
        lonu_locked_to_hex(plsc, plsc_block, locked);
        h.plsc = ops::bytes_of(locked);
        h.has_plsc = true;
    }

    std::string kept;
    const bool written = write_joined_file(ops::bytes_of(rep.output), write_password_header(h) + password_header_terminator,
                                           [&](qv::AtomicFile& f) { return write_random_bytes(f, plsc_count); },
                                           source.made, kept);
    if (request.choice > 10) {
        salt.makerand(32);
        salt.setsize(1);
        rep.new_salt = true;
    }
    if (!written) {
        show_timed_message(tr("Error!\nFailed to create ciph-file from components"), 20);
        return out::write_failed;
    }
    rep.kept_old = ops::path_from_bytes(kept);
    tell_kept(kept);
    if (request.show) show_timed_message(tr("salted and stretched cipher *_ciph created \nnext to original file!"), 2);
    return out::enciphered;
}

// ---- deciphering -------------------------------------------------------------------------

password_decipher_outcome decipher_salted_file(const wxString& cipher, const password_bytes& password,
                                               bool legacy_kdf, const ell_domain& domain,
                                               const std::function<bool()>& accept_unchecked,
                                               password_cipher_report* report, bool show) {
    using out = password_decipher_outcome;
    password_cipher_report local;
    password_cipher_report& rep = report ? *report : local;
    rep = password_cipher_report();
    const std::string C = ops::bytes_of(cipher);

    if (!ends_with(cipher, "ciph")) show_timed_message(tr("warning: \nDeciphering a non-cipher !?!"), 4);
    if (cipher.length() > password_path_limit) {
        show_news(tr("filename too long, aborting"));
        return out::name_too_long;
    }
    const std::int64_t size = qv::file_size(C);
    if (size < 0) {
        show_timed_message(tr("File does not exist!\n Do nothing."), 4);
        return out::input_missing;
    }
    if (!output_name_of(cipher, rep.output)) {
        show_news(tr("Error: without its last five characters the name names no file.\nAborting."));
        return out::no_output_name;
    }
    std::int32_t mark = 0;
    errno = 0;
    if (!find_terminator(cipher, password_header_terminator, mark, password_header_limit)) {
        // A read that failed found no mark and says nothing of the file.
        if (errno != 0) {
            show_news(qv::with_cause(tr("Error: couldnt open file: ") + cipher + tr("\n aborting"), errno));
            return out::unreadable;
        }
        show_timed_message(tr("header mark not found!\naborting"), 5);
        return out::no_header_mark;
    }
    // The header is read with the terminator after it: an older header ends
    // where the word after the stretch domain is the terminator's.
    errno = 0;
    const std::string head = read_head(C, static_cast<std::size_t>(mark));
    if (head.empty()) {
        show_timed_message(qv::with_cause(tr("Error: couldnt open file: ") + cipher + tr("\n aborting"), errno), 4);
        return out::unreadable;
    }
    password_cipher_header h;
    const password_header_read status = read_password_header(head, h);
    if (status != password_header_read::no_salt && status != password_header_read::no_algorithm && status != password_header_read::no_stretch &&
        status != password_header_read::no_stretch_domain && ops::from_bytes(h.stretch_domain) != domain.name)
        show_news(tr("Serious warning!\33n stretcher ellipse mismatch.\nkeypreparation will probably fail!"));
    const char* problem = nullptr;
    int seconds = 4;
    switch (status) {
        case password_header_read::ok:
        case password_header_read::no_mac_line: break;
        case password_header_read::no_salt: problem = "error reading salt"; break;
        case password_header_read::no_algorithm: problem = "error reading algo"; break;
        case password_header_read::no_stretch: problem = "error reading stretch"; break;
        case password_header_read::no_stretch_domain: problem = "error reading stretch_ell id"; break;
        case password_header_read::broken: problem = "Warning, broken header file!\nAborting."; seconds = 2; break;
        case password_header_read::no_mac_hash: problem = "error reading MAC type\n will not decipher."; break;
        case password_header_read::no_mac: problem = "error reading MAC value\n will not decipher."; seconds = 2; break;
        case password_header_read::no_nonce: problem = "error reading nonce value\n will not decipher."; seconds = 2; break;
    }
    if (!problem && (h.stretch < 0 || h.stretch > password_stretch_max)) problem = "error reading stretch";
    if (problem) {
        show_timed_message(tr(problem), seconds);
        return out::header_broken;
    }
    longnumber salt;
    salt.from_hex(ops::from_bytes(h.salt));

    const bool checked = status == password_header_read::ok;
    if (!checked) {
        // The older form carries no MAC: nothing shows whether the file was
        // altered, so it is read only when the user says so.
        show_timed_message(tr("Warning, no integrity check possible"), 2);
        if (!accept_unchecked || !accept_unchecked()) {
            show_news(tr("Not deciphered: this older cipher file carries no MAC, so its integrity cannot be "
                         "checked."));
            return out::unchecked_refused;
        }
    }
    if (h.has_plsc && show) show_timed_message(tr("found PLSC"), 1);
    {
        wxString text;
        const bool utf8 = password_text(password, text);
        qv::wipe_text(text);
        if (!utf8) {
            show_news(tr("Error: the password is not valid UTF-8 text."));
            return out::no_password;
        }
    }
    const password_cipher_choice* choice = password_choice_named(ops::from_bytes(h.algorithm));
    // The older form never knew "Zozud_lb".
    if (!choice || (!checked && h.algorithm == "Zozud_lb")) {
        show_news(tr("No valid or known algorithm specified! \nAborting."));
        return out::no_algorithm;
    }
    longnumber key;
    if (!derive_password_key(password, salt, domain, h.stretch, checked && legacy_kdf, key)) return out::stretch_failed;

    std::int64_t offset = mark;
    if (checked) {
        if (h.has_plsc) {
            longnumber plsc, plsc_key;
            std::uint32_t stored = 0;
            lonu_locked_from_hex(plsc, ops::from_bytes(h.plsc), &stored);
            plsc.setsize(1);
            plsc.grow(4);
            if (!make_plsc_key(key, plsc_key) || !plsc.decipher(plsc_key, plsc_lock_name, stored)) {
                show_news(tr("Fatal error in kyprep!!"));
                return out::stretch_failed;
            }
            offset += plsc.low_word();
        }
        longnumber nonce, mac_key;
        nonce.from_hex(ops::from_bytes(h.nonce));
        nonce.setsize(1);
        if (h.mac_hash != choice->mac_hash)
            show_timed_message(tr("Warning!\n Unusual selection of MAC-Algortihm !?!"), 4);
        unsigned char stored[mac_bytes], computed[mac_bytes];
        // A wrong password also gives a wrong camouflage count: a body offset
        // past the end of the file is a refusal like any other mismatch.
        bool read = true;
        const bool matches = offset < size && mac_from_hex(h.mac, stored) &&
                             make_mac_key(key, nonce, choice->M, mac_key) &&
                             (errno = 0, read = mac_of(C, offset, mac_key, choice->M, ops::from_bytes(h.mac_hash),
                                                       computed)) &&
                             qv::equal_constant_time(stored, computed, mac_bytes);
        // A cipher that could not be read says nothing of the password.
        if (!read && errno != 0) {
            show_news(qv::with_cause(tr("deciphering FAILED!"), errno));
            return out::engine_failed;
        }
        if (!matches) {
            show_timed_message(tr("Wrong password or violation of ciphertext integrity!\ndeciphering rejected!"), 2);
            return out::rejected;
        }
    }

    // Deciphered through a link in the private folder, whose name ends in
    // "_ciph": the engines that name their output themselves cut that, so
    // every engine writes the plaintext there, beside the link.
    // Where a file call fails, the words name the cause the system gave.
    errno = 0;
    private_link link(C, "_ciph");
    if (!link.ok()) {
        show_news(qv::with_cause(tr("deciphering FAILED!"), errno));
        return out::engine_failed;
    }
    link.made = link.path.substr(0, link.path.size() - 5);
    {
        const qv::secure_buffer k = engine_key(key);
        key.clear();
        errno = 0;
        if (!decipher_file(offset, link.path, link.made, k.data(), password_key_length, choice->w, choice->v,
                           choice->M, 1, wxString::FromUTF8(choice->algorithm), show) ||
            qv::file_size(link.made) < 0) {
            show_news(qv::with_cause(tr("deciphering FAILED!"), errno));
            return out::engine_failed;
        }
    }
    std::string kept;
    int placing = 0;
    if (!place_file(link.made, ops::bytes_of(rep.output), kept, placing)) {
        show_news(qv::with_cause(
            tr("deciphering FAILED!") + "\n" + tr("The plaintext could not be written beside the cipher."), placing));
        return out::write_failed;
    }
    rep.kept_old = ops::path_from_bytes(kept);
    tell_kept(kept);
    if (show) show_timed_message(checked ? tr("deciphered.") : tr("deciphered"), 1);
    return out::deciphered;
}
