#include "hash_by_name.h"

#include <wx/filename.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>

#include "developments.h"
#include "file_hash.h"
#include "file_reader.h"
#include "files.h"
#include "keyed.h"
#include "longnumber.h"
#include "memblo.h"
#include "messages.h"
#include "path_text.h"
#include "thread_setting.h"

namespace {

using hash_io::Block;

// Block lengths beyond this would leave too little room for the pad word and
// the key in the joint developments, which work on at most 32000 bytes.
constexpr uint32_t longest_block = 16000;

// The names of the block hashes, numbered from 2.
const char* const block_hash_names[] = {"Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                        "Zozud_lx", "Zozud_lx3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                                        "Zozud_c",  "Zozud_d",   "Zozud_b"};

// A[i] ^= X[n-1-i]: the block combined with another read backwards.
void mirror_xor(unsigned char* a, const unsigned char* x, int n) {
    for (int i = 0; i < n; ++i) a[i] ^= x[n - 1 - i];
}

// The multi-lane development, on worker threads when the setting allows it;
// the bytes are the same either way.
bool lanes(unsigned char* a, int n, int rounds, uint32_t count, int threaded_from) {
    return thread_setting() >= threaded_from ? develop_ln2_mt(a, n, rounds, count, 1, 1)
                                   : develop_ln2(a, n, rounds, count, 1, 1);
}

struct BlockKeys {
    const longnumber* key = nullptr;        // the caller's key: into the first block
    const longnumber* developed = nullptr;  // K: into the last block
};

bool report(bool show, const char* text) {
    if (show) show_news(qv::tr(text));
    return false;
}

// The development of the first block. S receives the copy that the mirror
// steps read; it is not changed by the rounds.
bool develop_first_block(int number, Block& A, Block& S, int n, bool one_block, const unsigned char* pad,
                         bool keyed, bool show) {
    unsigned char* a = A.data();
    const int tail_rounds = one_block ? 1 : 2;
    switch (number) {
    case 2:
        for (int i = 0; i < 3; ++i)
            if (!develop_x(a, n, 2, 2)) return report(show, "Err1 in get_lonu_hash_.._x(2)");
        return true;
    case 3:
        for (int i = 0; i < 3; ++i)
            if (!develop_x(a, n, 2, 5)) return report(show, "Err2 in get_lonu_hash_.._x(5)");
        return true;
    case 4:
        for (int i = 0; i < 3; ++i)
            if (!develop_o(a, n, 2, 2, 0)) return report(show, "Err2 in get_lonu_hash_.._o(2)");
        return true;
    case 5:
        for (int i = 0; i < 3; ++i)
            if (!develop_o(a, n, 2, 5, 2)) return report(show, "Err2 in get_lonu_hash_.._o(5)");
        return true;
    case 6:
        for (int i = 0; i < 3; ++i)
            if (!develop_l(a, n, 2, nullptr)) return report(show, "Err2 in get_lonu_hash_.._lean");
        return true;
    default: break;
    }

    std::memcpy(S.data(), a, static_cast<std::size_t>(n));
    const char* failure = "";
    switch (number) {
    case 7: failure = "Err2 in get_lonu_hash_.._lean_x"; break;
    case 8: failure = "Err2 in get_lonu_hash_.._lean_x3"; break;
    case 9:
    case 12: failure = keyed ? "Err2 in get_lonu_hash_.._lean_x3" : "Err2 in get_lonu_hash_.._c//lc"; break;
    case 10:
    case 13: failure = keyed ? "Err2 in get_lonu_hash_.._lean_x3" : "Err2 in get_lonu_hash_.._d//ld"; break;
    default:
        failure = one_block ? "Err2 in get_lonu_hash_.._lean_b" : "Err2 in get_lonu_hash_.._lean_lb";
        break;
    }
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        switch (number) {
        case 7: ok = co_develop_l(a, n, pad, 4, 2); break;
        case 8: ok = co_develop_ls(a, n, pad, 4, 3, 3, 1); break;
        case 9:
        case 12:
            ok = one_block ? co_develop_ln2(a, n, pad, 4, 3, 3, 1) : co_develop_ls(a, n, pad, 4, 3, 3, 1);
            break;
        case 10:
        case 13: ok = co_develop_ln2(a, n, pad, 4, 3, 4, 1); break;
        default: ok = co_develop_ln2(a, n, pad, 4, 3, 2, 1); break;
        }
        if (!ok) return report(show, failure);
        mirror_xor(a, S.data(), n);
        const bool tail = number == 11 || number == 14 ? lanes(a, n, 1, 2, 10) : develop_l(a, n, tail_rounds, nullptr);
        if (!tail) return report(show, failure);
    }
    return true;
}

// One chaining step over the freshly read block A with the chain block S.
bool chain_step(int number, Block& A, Block& S, Block& C, int n, int r, memblo* blocks, bool keyed, bool show) {
    unsigned char* a = A.data();
    unsigned char* s = S.data();
    const std::size_t bytes = static_cast<std::size_t>(n);
    switch (number) {
    case 2:
    case 3:
    case 4:
    case 5:
        if (!k_develop_f4(n, a, n, s, n, s, r, static_cast<unsigned>(number), nullptr))
            return report(show, "Unknown Error 3 in Hashing Zozud_(x/o)5");
        std::memcpy(s, a, bytes);
        return true;
    case 6:
        if (!k_develop_f4(n, a, n, s, 0, s, r, 6, blocks)) return report(show, "Unknown Error 3 in Hashing Zozud_l");
        std::memcpy(s, a, bytes);
        return true;
    case 7:
        if (!k_develop_f4(n, a, 0, nullptr, n, s, r, 7, nullptr))
            return report(show, "Unknown Error 3 in Hashing Zozud_lx");
        mirror_xor(a, s, n);
        if (!develop_l(a, n, 1, nullptr)) return report(show, "Unknown Error 3 in Hashing Zozud_lx");
        std::memcpy(s, a, bytes);
        return true;
    case 8:
    case 9:
    case 10:
        if (!k_develop_f4(n, a, 0, nullptr, n, s, r, static_cast<unsigned>(number), nullptr))
            return report(show, "Unknown Error 3 in Hashing Zozud_(lx3/lc/ld)");
        mirror_xor(a, s, n);
        if (!develop_l(a, n, 2, nullptr)) return report(show, "Unknown Error 3 in Hashing Zozud_(lx/lc/ld)");
        std::memcpy(s, a, bytes);
        return true;
    case 11:
        if (!k_develop_f4(n, a, 0, nullptr, n, s, r, 11, nullptr))
            return report(show, "Unknown Error 3 in Hashing Zozud_(lb)");
        mirror_xor(a, s, n);
        if (!lanes(a, n, 2, 1, 10)) return report(show, "Unknown Error 3 in Hashing Zozud_(lb)");
        std::memcpy(s, a, bytes);
        return true;
    case 12:
    case 13:
        std::memcpy(C.data(), a, bytes);
        if (!lanes(a, n, r, static_cast<uint32_t>(number - 9), 8))
            return report(show, keyed ? "Unknown Error 3a in Hashing Zozud_c"
                                      : "Unknown Error 3a in Hashing Zozud_c//d");
        mirror_xor(a, C.data(), n);
        // The chain block is developed with the block as data, and A is not
        // copied over it.
        if (!k_develop_f4(n, s, 0, nullptr, n, a, r, static_cast<unsigned>(number), nullptr))
            return report(show, keyed ? "Unknown Error 3b in Hashing Zozud_d"
                                      : "Unknown Error 3b in Hashing Zozud_c//d");
        return true;
    default:  // 14
        std::memcpy(C.data(), a, bytes);
        if (!lanes(a, n, r, 2, keyed ? 8 : 10)) return report(show, "Unknown Error 3c in Hashing Zozud_b");
        mirror_xor(a, C.data(), n);
        if (!k_develop_f4(n, s, 0, nullptr, n, a, r, 14, nullptr))
            return report(show, "Unknown Error 3d in Hashing Zozud_b");
        return true;
    }
}

// The block hashes, with and without key. The file is open and holds more
// than `skip` bytes (file_length in all).
bool block_hash(longnumber& result, hash_io::FileReader& file, uint64_t file_length, uint32_t n_bytes,
                const wxString& name, bool show, int32_t skip, const BlockKeys* keys) {
    const int n = static_cast<int>(n_bytes);
    const bool keyed = keys != nullptr;
    memblo blocks;
    blocks.assign(n, 4);

    if (!file.skip(static_cast<uint64_t>(skip))) {
        show_news(qv::tr("cipher file read error\ncannot continue"));
        return false;
    }
    const uint64_t D = file_length - static_cast<uint64_t>(skip);
    const uint64_t B = (D + n_bytes - 1) / n_bytes;
    const uint32_t P = static_cast<uint32_t>(B * n_bytes - D);
    const unsigned char pad[4] = {static_cast<unsigned char>(P), static_cast<unsigned char>(P >> 8),
                                  static_cast<unsigned char>(P >> 16), static_cast<unsigned char>(P >> 24)};
    Block A(n_bytes), S(n_bytes), C(n_bytes);

    std::unique_ptr<qv::Progress> progress;
    if (show)
        progress = qv::begin_progress(qv::tr("Hashing Progress"), qv::tr("Hashing time may be the bottleneck :-)"), 100, false);

    int number = 0;
    for (int i = 0; i < 13; ++i) {
        if (name == block_hash_names[i]) {
            number = i + 2;
            break;
        }
    }
    if (number == 0) {
        if (show) show_timed_message(qv::tr("Error, unknown hash\ndefaulting to Zozud_lc"), 3);
        number = 9;
    }

    // The first block is the short one; every later block is full.
    const bool one_block = B == 1;
    if (one_block && show) show_news(qv::tr("warning!!\n File is very small!!\npadding necessary"));
    const std::size_t want = one_block ? static_cast<std::size_t>(D) : n_bytes - P;
    const std::size_t got = file.read(A.data(), want);
    if (got < want) {
        // A file that ends early is not hashed as if it were shorter.
        if (show) show_news(qv::tr("Error reading File 8-O"));
        return false;
    }
    hash_io::pad_block(A.data(), got, n_bytes);

    if (keyed)
        co_develop_ln2(A.data(), n, keys->key->digits, static_cast<int>(keys->key->capacity), 2, 3, 1);
    if (!develop_first_block(number, A, S, n, one_block, pad, keyed, show)) return false;

    if (!one_block) {
        std::memcpy(S.data(), A.data(), n_bytes);
        int r = 2;
        uint64_t k = 1;
        uint64_t last = 0;
        bool going = true;
        const uint64_t steps = keyed ? B - 1 : B;
        while (k < B) {
            if (progress) {
                const uint64_t pct = k * 100 / steps;
                if (pct > last && going) going = progress->update(static_cast<int>(pct));
                last = pct;
            }
            if (file.read(A.data(), n_bytes) < n_bytes) {
                if (show) show_news(qv::tr("Error reading File 8-O"));
                return false;
            }
            ++k;
            if (k == B) r = 3;
            if (!chain_step(number, A, S, C, n, r, blocks.assigned ? &blocks : nullptr, keyed, show)) return false;
        }
    }

    const bool chain_result = number >= 12 && (keyed || !one_block);
    if (keyed && number < 12) {
        const longnumber& K = *keys->developed;
        co_develop_ln2(A.data(), n, K.digits, static_cast<int>(K.capacity), 2, 3, 1);
    }
    const unsigned char* out = chain_result ? S.data() : A.data();
    result.set_bytes(out, n);
    result.setsize(1);
    result.grow(4);
    return true;
}

// Steps shared by both forms: the file must exist and hold more than `skip`
// bytes. 1: go on; 0: return false (result untouched); -1: return false with
// the empty-file value.
int open_and_measure(hash_io::FileReader& file, longnumber& result, bool show, int32_t skip,
                     uint64_t& length) {
    if (!file.is_open() || file.length() < 0) {
        if (show) show_news(qv::tr("plainfile \n not opened error"));
        return 0;
    }
    length = static_cast<uint64_t>(file.length());
    if (skip < 0) return 0;
    if (length == 0 || static_cast<uint64_t>(skip) >= length) {
        if (show)
            show_timed_message(qv::tr("Warning:\nCannot determine hash of empty (or near empty) file\nreturning dummy!"),
                               10);
        set_empty_file_value(result);
        return -1;
    }
    return 1;
}

// A look that failed is no missing file: nothing is said, and its errno is
// left for the caller to name.
bool file_missing(const wxString& path, bool show) {
    const qv::file_look found = qv::look_at(qv::path_bytes(path));
    if (found.regular) return false;
    if (found.failed()) {
        errno = found.error;
        return true;
    }
    if (show) show_timed_message(qv::tr("file to hash does not exist!\nDo Nothing."), 3);
    errno = ENOENT;
    return true;
}

std::mutex lock_mutex;

// Built on first use: the lock is installed during static initialisation,
// when a plain global of this file might not have been constructed yet.
number_lock& installed_lock() {
    static number_lock lock;
    return lock;
}

}  // namespace

void set_number_lock(number_lock lock) {
    std::lock_guard<std::mutex> guard(lock_mutex);
    installed_lock() = std::move(lock);
}

number_lock current_number_lock() {
    std::lock_guard<std::mutex> guard(lock_mutex);
    return installed_lock();
}

bool lock_number(longnumber& value, const longnumber& key, const wxString& cipher_name) {
    number_lock lock;
    {
        std::lock_guard<std::mutex> guard(lock_mutex);
        lock = installed_lock();
    }
    return lock ? lock(value, key, cipher_name) : false;
}

bool get_lonu_hash(longnumber& result, const wxString& path, uint32_t n, const wxString& name, bool show,
                   int32_t skip) {
    if (file_missing(path, show)) return false;
    uint64_t length = 0;
    {
        hash_io::FileReader file(path);
        const int state = open_and_measure(file, result, show, skip, length);
        if (state <= 0) return false;

        if (name != "Mjifs_0_5" && name != "Zozud_3" && name != "sha2" && name != "sha4" && name != "JH") {
            if (n < 2 || n > longest_block) return false;
            return block_hash(result, file, length, n, name, show, skip, nullptr);
        }
    }
    // The named hashes open the file themselves and show their messages.
    const uint32_t unsigned_skip = static_cast<uint32_t>(skip);
    if (name == "Mjifs_0_5") return mjifs_0_5_file_hash(result, path, 128, true, unsigned_skip);
    if (name == "Zozud_3") return zozud_3_file_hash(result, path, 128, true, unsigned_skip);
    wxString p(path);
    if (name == "sha2") return sha2_file_hash(result, p, 256, true, skip);
    if (name == "sha4") return sha2_file_hash(result, p, 512, true, skip);
    return jh_file_hash(result, p, 512, true, skip);
}

bool keyed_file_hash(longnumber& result, const wxString& path, const longnumber& key, uint32_t n,
                     const wxString& name, bool show, int32_t skip) {
    if (file_missing(path, show)) return false;
    // A negative skip is refused for every name, as the other names refuse
    // it when they measure the file; the Skein MAC would hash the whole file.
    if (skip < 0) return false;
    if (name == "skein") {
        wxString p(path);
        const uint32_t key_length = key.current_len();
        if (skein_mac_file_hash(result, p, key_length, key.digits, false, skip)) return true;
        show_timed_message(qv::tr("error in skein mac"), 5);
        return false;
    }

    hash_io::FileReader file(path);
    uint64_t length = 0;
    if (open_and_measure(file, result, show, skip, length) <= 0) return false;

    // The developed key: a copy (capacity as the copy leaves it) whose
    // significant bytes are developed one way.
    longnumber K;
    K.lock_in_memory();
    if (!K.copy_from(key, 0)) return false;
    K.setsize(1);
    develop_ln2(K.digits, static_cast<int>(K.len), 2, 3, 4, 1);

    wxString p(path);
    const uint32_t unsigned_skip = static_cast<uint32_t>(skip);
    if (name == "Mjifs_0_5" || name == "Zozud_3") {
        const bool hashed = name == "Mjifs_0_5" ? mjifs_0_5_file_hash(result, path, 128, true, unsigned_skip)
                                                : zozud_3_file_hash(result, path, 128, true, unsigned_skip);
        // An unlocked hash is no MAC: a lock that fails fails the call.
        return hashed && lock_number(result, K, name);
    }
    if (name == "sha2") return hmac_sha2_file_hash(result, p, K, 256, true, skip);
    if (name == "sha4") return hmac_sha2_file_hash(result, p, K, 512, true, skip);
    if (name == "JH") return jhmac_file_hash(result, K, p, 512, true, skip);

    if (n < 2 || n > longest_block) return false;
    BlockKeys keys;
    keys.key = &key;
    keys.developed = &K;
    return block_hash(result, file, length, n, name, show, skip, &keys);
}

bool is_block_hash_name(const wxString& name) {
    for (const char* b : block_hash_names)
        if (name == b) return true;
    return false;
}

bool keyed_feed_hash(longnumber& result, hash_io::ByteFeed& feed, uint64_t length, const longnumber& key,
                     uint32_t n, const wxString& name, bool show) {
    if (!is_block_hash_name(name) || length == 0 || length > static_cast<uint64_t>(INT64_MAX) || n < 2 || n > longest_block)
        return false;
    hash_io::FileReader file(feed, static_cast<int64_t>(length));
    // As keyed_file_hash: the developed key, then the block hash.
    longnumber K;
    K.lock_in_memory();
    if (!K.copy_from(key, 0)) return false;
    K.setsize(1);
    develop_ln2(K.digits, static_cast<int>(K.len), 2, 3, 4, 1);
    BlockKeys keys;
    keys.key = &key;
    keys.developed = &K;
    return block_hash(result, file, length, n, name, show, 0, &keys);
}
