// REZE cap key preparation and removal.
#include "reze_cap.h"
#include "path_text.h"

#include "files.h"
#include "flight.h"
#include "keyed.h"
#include "messages.h"
#include "secure_buffer.h"
#include "stretch.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// Sets n to exactly the given bytes in a buffer of `capacity` bytes.
void set_buffer(longnumber& n, const unsigned char* bytes, std::size_t count, uint32_t capacity) {
    // The buffer is cleared before the copy, so bytes above `count` are zero and nothing of an
    // earlier, longer value remains.
    n.drop_sparse();
    if (n.capacity != capacity) n.resize(capacity);
    n.clear();
    std::memcpy(n.digits, bytes, count < capacity ? count : capacity);
    n.setsize(1);
}

// Mixes counter and key in one work buffer and takes the new counter from its middle. With both
// lengths 512 the buffer has 1024 bytes and the counter receives bytes 256 to 767, which straddle
// the old counter and key parts. The key itself is only read, so it must be final before this
// runs.
bool develop_counter(longnumber& counter, int32_t counter_length, const longnumber& key, int32_t key_length) {
    const uint32_t cl = static_cast<uint32_t>(counter_length);
    const uint32_t kl = static_cast<uint32_t>(key_length);
    qv::secure_buffer work(static_cast<std::size_t>(cl) + kl);
    counter.setsize(1);
    // Guarantees more than cl bytes of capacity, so the copy of cl bytes out of the counter stays
    // within its buffer.
    if (counter.capacity <= cl) counter.resize(cl + 2);
    std::memcpy(work.data(), counter.digits, cl);
    std::memcpy(work.data() + cl, key.digits, key.capacity < kl ? key.capacity : kl);
    if (!dev_flightx(work.data(), static_cast<int>(cl + kl), 3, 3.5f)) {
        show_timed_message(qv::tr("Alert!!\ncouldn't develop counter in cap_prep!\nAborting"), 15);
        return false;
    }
    // The range always fits: kl / 2 + cl is never more than the cl + kl bytes of the work buffer.
    counter.put_bytes(0, work.data() + kl / 2, cl);
    if (counter.len > cl) {
        show_timed_message(qv::tr("Warning, this should not happen in cap_prep!"), 10);
        counter.resize(cl, 1);
        counter.resize(cl + 2);
        counter.setsize(1);
    }
    if (counter.len < cl && counter.capacity < cl) {
        show_timed_message(qv::tr("Warning, this should not happen in cap_prep!"), 10);
        counter.resize(cl);
    }
    return true;
}

// The lengths are cast to uint32_t after this test; a negative one would turn into a huge buffer
// size.
bool valid_lengths(int32_t counter_length, int32_t key_length) {
    return counter_length > 0 && key_length > 0;
}

}  // namespace

// With x and y of 64 bytes each, 130 bytes are developed; for key_length 512 they go into a
// 514-byte key whose bytes from 130 up are zero. A longer result is cut to the key's capacity
// instead. The key is finished first because the counter development reads it.
bool cap_prep(const ell_point& point, longnumber& counter, int32_t counter_length, longnumber& key,
              int32_t key_length) {
    if (!valid_lengths(counter_length, key_length)) return false;
    // x's significant bytes, y's directly above, two zero bytes on top.
    const uint32_t lx = point.x.current_len();
    // y starts right after x's significant bytes, not at a fixed place: if x has only 63 of them,
    // y begins at byte 63. Padding x to the field size would give another key.
    const uint32_t ly = point.y.current_len();
    const uint32_t total = lx + ly + 2;
    qv::secure_buffer buf(total);
    if (lx) std::memcpy(buf.data(), point.x.digits, lx);
    if (ly) std::memcpy(buf.data() + lx, point.y.digits, ly);
    if (!dev_flightx(buf.data(), static_cast<int>(total), 3, 1.5f)) {
        show_timed_message(qv::tr("Alert!!\ncouldn't develop counter in cap_prep!\nAborting"), 15);
        return false;
    }
    const uint32_t kcap = static_cast<uint32_t>(key_length) + 2;
    set_buffer(key, buf.data(), total < kcap ? total : kcap, kcap);
    return develop_counter(counter, counter_length, key, key_length);
}

bool cap_prep_intrinsic(const ell_pubkey& pubkey, longnumber& counter, int32_t counter_length, longnumber& key,
                        int32_t key_length) {
    return cap_prep(pubkey.A, counter, counter_length, key, key_length);
}

// Both stretching routines fill `key`, and from there the path is the same as for a point.
// `legacy` has to match the choice made when the cap was put on, or the key stream differs and the
// end mark is not found.
bool cap_prep_keyword(const wxString& keyword, const longnumber& salt, longnumber& counter, int32_t counter_length,
                      longnumber& key, const ell_domain& domain, int32_t rounds, int32_t key_length, bool legacy) {
    if (!valid_lengths(counter_length, key_length)) return false;
    if (legacy) {
        if (!kyprep(key, keyword, &salt, &domain, rounds, key_length, 0)) {
            show_timed_message(qv::tr("Alert!!\nlegacy keyprep for cap failed!\nAborting"), 15);
            return false;
        }
    } else if (!keyprep_long(key, keyword, &salt, &domain, rounds, key_length, 500000)) {
        show_timed_message(qv::tr("Alert!!\nkeyprep_long  for cap failed!\nAborting"), 15);
        return false;
    }
    if (key.capacity < static_cast<uint32_t>(key_length)) key.resize(static_cast<uint32_t>(key_length) + 2);
    return develop_counter(counter, counter_length, key, key_length);
}

// ---- removing the cap -----------------------------------------------------------

namespace {

// One size serves as the length of a key-stream block, of the counter primer and of the key and
// counter lengths given to the preparation; these must agree for stream_block to read whole
// blocks.
constexpr uint32_t kBlock = 512;
constexpr uint32_t kSalt = 256;
constexpr int32_t kHeadLimit = 3000;

struct FileCloser {
    void operator()(FILE* f) const {
        if (f) std::fclose(f);
    }
};

std::string utf8_of(const wxString& s) {
    wxScopedCharBuffer b = s.utf8_str();
    return std::string(b.data(), b.length());
}

// The counter's bytes are copied into `block` and developed there, so the counter stays intact for
// the next increment. Both counter and key must hold at least 512 bytes, which the preparation
// ensures with 514-byte buffers.
bool stream_block(const longnumber& counter, const longnumber& key, unsigned char* block) {
    std::memcpy(block, counter.digits, kBlock);
    if (!k_develop_f4(kBlock, block, 0, nullptr, kBlock, key.digits, 2, 13, nullptr)) {
        show_timed_message(qv::tr("Alert, keydevelop failed for cap!"), 5);
        return false;
    }
    return true;
}

// Items of size 1 make fread return a byte count, so a short read counts as failure.
bool read_exactly(FILE* f, unsigned char* out, std::size_t n) { return std::fread(out, 1, n, f) == n; }

// The salt (word caps only) and the counter primer at the start of a capped
// file; `offset` counts the cap bytes.
bool read_cap_start(FILE* in, bool intrinsic, longnumber& salt, longnumber& counter, int32_t& offset) {
    // A cap keyed by a point has no salt, and its primer starts at byte 0; a word cap has it at
    // byte 256. After both reads `offset` has grown by 512 or 768.
    if (!intrinsic) {
        auto w = salt.write_bytes();
        if (!read_exactly(in, w.data(), kSalt)) {
            show_timed_message(qv::tr("Could not even read salt!\naborting"), 3);
            return false;
        }
        offset += kSalt;
    }
    offset += kBlock;
    auto w = counter.write_bytes();
    if (!read_exactly(in, w.data(), kBlock)) {
        show_timed_message(qv::tr("Could not read counter primer!\naborting"), 3);
        return false;
    }
    return true;
}

// The cap key, from the point or from the word, and the counter of the
// first key-stream block.
bool prepare_cap_key(bool intrinsic, const wxString& keyword, const ell_point& point, const longnumber& salt,
                     longnumber& counter, longnumber& key, bool legacy) {
    // Salt and primer must have been read already: the word key depends on the salt, and the
    // counter is developed from the primer in place.
    if (intrinsic) {
        if (!cap_prep(point, counter, kBlock, key, kBlock)) {
            show_timed_message(qv::tr("could not determine cap key \nfrom point\nAborting."), 10);
            return false;
        }
    } else {
        ell_domain domain;
        domain.set_stretchdom_1024();
        if (!cap_prep_keyword(keyword, salt, counter, kBlock, key, domain, 13, kBlock, legacy)) {
            show_timed_message(qv::tr("Error in cap preparation!\naborting!"), 5);
            return false;
        }
    }
    // Block 0 uses the prepared counter plus 1. read_head therefore develops its first block
    // without incrementing and increments only before each later one.
    counter.increment();
    return true;
}

// Deciphers the head up to and including the end mark into `head`; `offset`
// grows by the head's length, or by the limit when no mark came in time.
bool read_head(FILE* in, longnumber& counter, const longnumber& key, const std::string& mark,
               qv::secure_string& head, int32_t& offset, bool show) {
    const std::size_t L = mark.size();
    auto exhausted = [&] {
        if (show) show_timed_message(qv::tr("Error, file to cap exhausted!\n end mark not encountered!"), 5);
        return false;
    };
    // At most 50 characters: at most 200 bytes, all within block 0.
    qv::secure_string window(L, '\0');
    // An empty mark reads nothing here; the comparison of zero bytes then succeeds at once,
    // leaving the head empty.
    if (L && !read_exactly(in, reinterpret_cast<unsigned char*>(&window[0]), L)) return exhausted();

    qv::secure_buffer block(kBlock);
    if (!stream_block(counter, key, block.data())) return false;
    // The head never exceeds 3000 bytes, so this reservation keeps push_back from moving the
    // plaintext to a new buffer.
    head.reserve(kHeadLimit + 1);
    for (std::size_t k = 0; k < L; ++k) {
        window[k] = static_cast<char>(window[k] ^ block[k]);
        head.push_back(window[k]);
    }
    // The first L key-stream bytes were used for the window, so the stream goes on from there.
    uint32_t position = static_cast<uint32_t>(L);
    auto at_mark = [&] { return std::memcmp(window.data(), mark.data(), L) == 0; };
    while (!at_mark()) {
        // The limit is tested after the mark, so a mark whose last byte is head byte 3000 is still
        // accepted.
        if (head.size() >= static_cast<std::size_t>(kHeadLimit)) {
            offset += kHeadLimit;
            return false;
        }
        int c = std::getc(in);
        if (c == EOF) return exhausted();
        // Head byte 512 is the first to need block 1; byte 1000, counted from 0, uses byte 488 of
        // that block.
        if (position == kBlock) {
            counter.increment();
            if (!stream_block(counter, key, block.data())) return false;
            position = 0;
        }
        char plain = static_cast<char>(static_cast<unsigned char>(c) ^ block[position++]);
        if (L) {
            // Dropping one byte for each one added keeps the window at L bytes, always the latest
            // plaintext, so a mark is found at any position, across block borders too.
            window.erase(0, 1);
            window.push_back(plain);
        }
        head.push_back(plain);
    }
    offset += static_cast<int32_t>(head.size());
    return true;
}

// Copies the rest of the capped file, which the cap left as it was.
bool copy_tail(FILE* in, qv::AtomicFile& out) {
    std::vector<unsigned char> buf(1 << 16);
    for (;;) {
        // Reading starts right behind the end mark, since read_head took no byte beyond it from
        // the stream. A short read ends the loop, and ferror tells a read error from the end of
        // the file. A tail of exactly 65536 bytes needs a second read, which returns 0.
        std::size_t got = std::fread(buf.data(), 1, buf.size(), in);
        if (got && !out.write(buf.data(), got)) return false;
        if (got < buf.size()) return !std::ferror(in);
    }
}

}  // namespace

bool decap_file(const wxString& keyword, const wxString& capped_path, const wxString& output_path,
                const wxString& end_mark, const ell_point& point, int32_t& offset, bool show, bool no_tail,
                bool legacy) {
    const std::string in_path = qv::path_bytes(capped_path);
    const std::string out_path = qv::path_bytes(output_path);
    if (!qv::file_exists(in_path)) {
        show_timed_message(qv::tr("file to decap does not exist!\nDo Nothing."), 3);
        return false;
    }
    // The helpers add to `offset`, so it must start at zero. A word cap with a 700-byte head ends
    // at 256 + 512 + 700 = 1468.
    offset = 0;
    // The keyword is compared with the translated text, so a caller must pass the same translation
    // to select the point.
    const bool intrinsic = keyword == qv::tr("intrinsic");

    std::unique_ptr<FILE, FileCloser> in(std::fopen(in_path.c_str(), "rb"));
    if (!in) {
        show_timed_message(qv::tr("Error\ncould not open file to de-cap!\nDo Nothing."), 3);
        return false;
    }
    // The output is written beside its target and appears only when complete;
    // on every failure the temporary output goes with `out`.
    // A file already at the output is kept under its first free "_old" name.
    qv::AtomicFile out(out_path, 0600, qv::ExistingFile::keep_as_old);
    if (!out.ok()) {
        show_timed_message(qv::tr("Error\ncould not open cappedfile!\nDo Nothing."), 3);
        return false;
    }

    longnumber salt(kSalt + 2);   // the writer's salt: 256 random bytes, 2 spare
    longnumber counter(kBlock + 2);
    if (!read_cap_start(in.get(), intrinsic, salt, counter, offset)) return false;
    longnumber key;
    // Locked before the preparation writes any key bytes into it.
    key.lock_in_memory();
    if (!prepare_cap_key(intrinsic, keyword, point, salt, counter, key, legacy)) return false;

    // read_head relies on this bound: 50 characters are at most 200 UTF-8 bytes, so the whole
    // first window is covered by one 512-byte block.
    if (end_mark.length() > 50) {
        show_timed_message(qv::tr("Are you Nuts!\nMore than 50 chars Endmark is crazy\nAborting!"), 5);
        return false;
    }
    qv::secure_string head;
    if (!read_head(in.get(), counter, key, utf8_of(end_mark), head, offset, show)) return false;

    if (show)
        show_timed_message(
            wxString::Format(qv::tr("Successful decapping :-)\nEnd Mark was found at byte %i"), int(head.size())), 3);
    // The order matters: the head goes out first, then the tail from the current read position.
    // commit is reached only when both writes succeeded.
    const bool written = out.write(head.data(), head.size()) && (no_tail || copy_tail(in.get(), out));
    if (!written || !out.commit()) {
        show_timed_message(qv::tr("couldnt close decapfile for good"), 3);
        return false;
    }
    return true;
}
