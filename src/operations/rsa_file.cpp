#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "files.h"
#include "keyed.h"
#include "ops_text.h"
#include "rsa_form.h"
#include "rsa_internal.h"

namespace {

// The body cipher; a protocol literal, never translated.
const char* const body_cipher = "Mjifs_0_5";

// Bytes of header and fill ahead of the file's bytes, at least.
const int64_t min_lead = 50;
const int32_t min_half_block = 26;
const int32_t max_half_block = 1 << 24;
const size_t max_path_chars = 199;
const size_t output_chunk = 1 << 16;

struct InFile {
    FILE* f = nullptr;
    ~InFile() {
        if (f) std::fclose(f);
    }
};

// The length of the session key: the record's block size, but never so long
// that the key as a number could reach n.
int32_t session_length(const rsa_key& key) {
    const uint32_t bl = ops::byte_length(key.n);
    const int32_t m = static_cast<int32_t>(std::min<uint32_t>(bl > 0 ? bl - 1 : 0, 65535));
    int32_t bs = key.blocksize;
    if (bs > m) {
        show_news(qv::tr("blosiz was defective \n and had to be resized!"));
        bs = m;
    }
    if (bs < 1) bs = m;
    return bs;
}

bool read_exact(FILE* f, unsigned char* out, size_t n) { return n == 0 || std::fread(out, 1, n, f) == n; }

bool half_block_ok(int32_t M) {
    if (M < min_half_block || M > max_half_block) {
        show_news(qv::tr("rsa file cipher: the half block length must lie\n between 26 and 16777216"));
        return false;
    }
    return true;
}

bool feistel_block(qv::secure_buffer& block, const qv::secure_buffer& session, int8_t rounds, int32_t devrounds) {
    if (!dofeistel(static_cast<int>(block.size()), static_cast<int>(session.size()), block.data(), block.data(),
                   session.data(), rounds, devrounds, 0, nullptr, wxString(body_cipher))) {
        std::printf("Error in dofeistel\n");
        std::fflush(stdout);
        show_news(qv::tr("rsa file cipher aborted:\n Error in dofeistel"));
        return false;
    }
    return true;
}

// Collects output and hands it to the file in large chunks.
struct Sink {
    qv::AtomicFile& file;
    qv::secure_buffer buf;
    explicit Sink(qv::AtomicFile& f) : file(f) { buf.reserve(output_chunk); }
    bool put(const unsigned char* p, size_t n) {
        buf.insert(buf.end(), p, p + n);
        return buf.size() < output_chunk || flush();
    }
    bool flush() {
        const bool ok = buf.size() == 0 || file.write(buf.data(), buf.size());
        qv::secure_wipe(buf.data(), buf.size());
        buf.clear();
        return ok;
    }
};

// "siz:<S> " and its terminating zero.
std::string size_field(int64_t S) { return "siz:" + std::to_string(S) + " " + std::string(1, '\0'); }

// Reads "siz:<digits> " and the zero byte from the start of a deciphered
// block; -1 when it is not there.
int64_t parse_size_field(const unsigned char* p, size_t n, size_t* field_len) {
    if (n < 7 || std::memcmp(p, "siz:", 4) != 0) return -1;
    size_t i = 4;
    int64_t S = 0;
    while (i < n && i < 4 + 18 && p[i] >= '0' && p[i] <= '9') S = S * 10 + (p[i++] - '0');
    if (i == 4 || i + 1 >= n || p[i] != ' ' || p[i + 1] != 0) return -1;
    *field_len = i + 2;
    return S;
}

}  // namespace

bool rsa_encipher_file(const wxString& path, const rsa_key& key, int8_t rounds, int32_t devrounds, int32_t M) {
    if (key.state != 2 && key.state != 3) {
        // The session key is never written without the RSA step.
        show_news(qv::tr("warning!\n unable to rsa-decipher \n with incomplete keyset!"));
        if (key.state == 0) show_news(qv::tr("warning , untested keyset!"));
        return false;
    }
    if (!half_block_ok(M)) return false;
    if (path.length() >= max_path_chars) {
        show_news(qv::tr("rsa file cipher: the path is too long"));
        return false;
    }
    const std::string in_path = ops::bytes_of(path);
    if (!qv::output_name_fits(in_path + "_rsa")) return false;
    InFile in;
    in.f = std::fopen(in_path.c_str(), "rb");
    struct stat st {};
    if (!in.f || ::fstat(fileno(in.f), &st) != 0 || !S_ISREG(st.st_mode)) {
        show_news(qv::tr("rsa file cipher: the file could not be opened for reading"));
        return false;
    }
    const int64_t S = st.st_size;
    const int32_t bs = session_length(key);
    if (bs < 1) {
        show_news(qv::tr("rsa file cipher: the key's modulus is too short"));
        return false;
    }

    // The session key, drawn from the random pool, and its raised form.
    longnumber sk;
    sk.lock_in_memory();
    if (!sk.makerand(bs)) return false;
    qv::secure_buffer session(static_cast<size_t>(bs));
    std::memcpy(session.data(), sk.digits, session.size());
    if (!ops::rsa_raise_e(sk, key, ops::rsa_base::secret)) {
        show_news(qv::tr("rsa file cipher: the session key could not be raised"));
        return false;
    }
    if (!sk.resize(sk.capacity + 4, 0)) return false;

    qv::AtomicFile out(in_path + "_rsa", 0644, qv::ExistingFile::keep_as_old);
    if (!out.ok()) {
        show_news(qv::tr("rsa file cipher: the output could not be opened for writing"));
        return false;
    }
    Sink sink(out);
    const std::string head = "rsa: " + std::to_string(sk.capacity) + " :";
    sink.put(reinterpret_cast<const unsigned char*>(head.data()), head.size());
    sink.put(sk.digits, sk.capacity);

    // The plaintext stream: the size field, random fill, then the file, in
    // a whole number of blocks with at least min_lead bytes ahead of the file.
    const int64_t W = 2 * static_cast<int64_t>(M);
    const int64_t blocks = (S + min_lead + W - 1) / W;
    const int64_t T = W * blocks - S;
    const std::string field = size_field(S);
    qv::secure_buffer block(static_cast<size_t>(W));
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t start = b * W;
        int64_t pos = start;
        const int64_t end = start + W;
        // The size field.
        for (; pos < end && pos < static_cast<int64_t>(field.size()); ++pos) block[pos - start] = field[pos];
        // Random fill up to the file's bytes.
        const int64_t fill_end = std::min(end, T);
        if (pos < fill_end) {
            ops::pool_bytes(block.data() + (pos - start), static_cast<uint32_t>(fill_end - pos));
            pos = fill_end;
        }
        // The file's bytes.
        if (pos < end && !read_exact(in.f, block.data() + (pos - start), static_cast<size_t>(end - pos))) {
            show_news(qv::tr("rsa file cipher: the file could not be read whole"));
            return false;
        }
        if (!feistel_block(block, session, rounds, devrounds)) return false;
        if (!sink.put(block.data(), block.size())) {
            show_news(qv::tr("rsa file cipher: the output could not be written"));
            return false;
        }
    }
    if (!sink.flush() || !out.commit()) {
        show_news(qv::tr("rsa file cipher: the output could not be written"));
        return false;
    }
    return true;
}

namespace {

const char* const damaged_message = "rsa file decipher: the file is damaged or cut short";

// The arguments and the key a decipherment needs, with their messages.
bool decipher_arguments_ok(const wxString& path, const rsa_key& key, int32_t M) {
    if (M < min_half_block) return false;
    if (key.state < 2) {
        show_news(qv::tr("cannot decipher, unknown private key!"));
        return false;
    }
    if (!half_block_ok(M)) return false;
    if (path.length() < 4) {
        show_news(qv::tr("rsa file decipher: the path is too short"));
        return false;
    }
    return true;
}

// Reads "rsa: <count> :" from the start of the file: the byte count of the
// raised session key, and the bytes the header took. False when it is not
// there.
bool read_count_header(FILE* f, int64_t* count, int64_t* consumed) {
    std::string head;
    int c = 0;
    while (head.size() < 32 && (c = std::fgetc(f)) != EOF) {
        head += static_cast<char>(c);
        if (c == ':' && head.size() > 4) break;
    }
    if (head.compare(0, 4, "rsa:") != 0) return false;
    size_t i = 4;
    while (i < head.size() && head[i] == ' ') ++i;
    const size_t digits_at = i;
    int64_t n = 0;
    while (i < head.size() && i < digits_at + 9 && head[i] >= '0' && head[i] <= '9') n = n * 10 + (head[i++] - '0');
    const bool has_digits = i > digits_at;
    while (i < head.size() && head[i] == ' ') ++i;
    if (!has_digits || i + 1 != head.size() || head[i] != ':') return false;
    *count = n;
    *consumed = static_cast<int64_t>(head.size());
    return true;
}

// Reads the `count` bytes of the raised session key and lowers them with the
// private power into `session`.
bool recover_session_key(FILE* f, int64_t count, const rsa_key& key, qv::secure_buffer& session) {
    qv::secure_buffer raised(static_cast<size_t>(count));
    if (!read_exact(f, raised.data(), raised.size())) {
        show_news(qv::tr(damaged_message));
        return false;
    }
    longnumber v;
    v.lock_in_memory();
    if (!v.set_bytes(raised.data(), static_cast<int32_t>(count)) || !ops::rsa_raise_d(v, key)) {
        show_news(qv::tr("rsa file decipher: the session key could not be recovered"));
        return false;
    }
    std::memcpy(session.data(), v.digits, std::min<size_t>(session.size(), v.capacity));
    return true;
}

// The first deciphered block's size field S must agree with the number of
// blocks: the bytes ahead of the file's are then W * blocks - S, which it
// gives, or -1.
int64_t lead_from_size_field(const unsigned char* first, int64_t body, int64_t W) {
    size_t field_len = 0;
    const int64_t S = parse_size_field(first, static_cast<size_t>(W), &field_len);
    const int64_t blocks = body / W;
    if (S < 0 || S > body || (S + min_lead + W - 1) / W != blocks ||
        static_cast<int64_t>(field_len) > W * blocks - S) {
        show_news(qv::tr("rsa file decipher: wrong key, or the size in the file\n does not match its length"));
        return -1;
    }
    return W * blocks - S;
}

// Deciphers the blocks (the first is in `block` already) and writes every
// byte from position `lead` on. An earlier plaintext is kept as "_old".
bool write_plaintext(FILE* f, const std::string& out_path, qv::secure_buffer& block, const qv::secure_buffer& session,
                     int8_t rounds, int32_t devrounds, int64_t blocks, int64_t lead) {
    qv::AtomicFile out(out_path, 0600, qv::ExistingFile::keep_as_old);
    if (!out.ok()) {
        show_news(qv::tr("rsa file decipher: the output could not be opened for writing"));
        return false;
    }
    const int64_t W = static_cast<int64_t>(block.size());
    Sink sink(out);
    for (int64_t b = 0; b < blocks; ++b) {
        const int64_t start = b * W;
        if (b > 0) {
            if (!read_exact(f, block.data(), block.size())) {
                show_news(qv::tr(damaged_message));
                return false;
            }
            if (!feistel_block(block, session, rounds, devrounds)) return false;
        }
        const int64_t from = std::max(start, lead);
        if (from < start + W && !sink.put(block.data() + (from - start), static_cast<size_t>(start + W - from))) {
            show_news(qv::tr("rsa file decipher: the output could not be written"));
            return false;
        }
    }
    if (!sink.flush() || !out.commit()) {
        show_news(qv::tr("rsa file decipher: the output could not be written"));
        return false;
    }
    return true;
}

}  // namespace

bool rsa_decipher_file(const wxString& path, const rsa_key& key, int8_t rounds, int32_t devrounds, int32_t M) {
    if (!decipher_arguments_ok(path, key, M)) return false;
    const std::string in_path = ops::bytes_of(path);
    const std::string out_path = ops::bytes_of(path.Left(path.length() - 3)) + "p";
    if (!qv::output_name_fits(out_path)) return false;
    InFile in;
    in.f = std::fopen(in_path.c_str(), "rb");
    struct stat st {};
    if (!in.f || ::fstat(fileno(in.f), &st) != 0 || !S_ISREG(st.st_mode)) {
        show_news(qv::tr("rsa file decipher: the file could not be opened for reading"));
        return false;
    }
    const int64_t F = st.st_size;

    int64_t consumed = 0;
    int64_t count = 0;
    if (!read_count_header(in.f, &count, &consumed) || count < 1 || count > F - consumed) {
        show_news(qv::tr(damaged_message));
        return false;
    }
    const int64_t W = 2 * static_cast<int64_t>(M);
    const int64_t body = F - consumed - count;
    if (body <= 0 || body % W != 0) {
        show_news(qv::tr(damaged_message));
        return false;
    }

    const int32_t bs = session_length(key);
    if (bs < 1) {
        show_news(qv::tr("rsa file decipher: the key's modulus is too short"));
        return false;
    }
    qv::secure_buffer session(static_cast<size_t>(bs));
    if (!recover_session_key(in.f, count, key, session)) return false;

    // The first block holds the size field: it must agree with the length
    // before anything is written.
    qv::secure_buffer block(static_cast<size_t>(W));
    if (!read_exact(in.f, block.data(), block.size())) {
        show_news(qv::tr(damaged_message));
        return false;
    }
    if (!feistel_block(block, session, rounds, devrounds)) return false;
    const int64_t lead = lead_from_size_field(block.data(), body, W);
    if (lead < 0) return false;
    return write_plaintext(in.f, out_path, block, session, rounds, devrounds, body / W, lead);
}
