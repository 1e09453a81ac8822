#include "block_engine.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

#include "messages.h"
#include "oneway.h"

namespace qv_cipher {

namespace {

constexpr std::size_t chunk_bytes = 1 << 20;

// AES-256 from OpenSSL's libcrypto (which uses the processor's AES
// instructions), CBC or ECB without padding: whole blocks in, the same number
// of blocks out. Freeing the context wipes the key schedule.
class AesContext {
public:
    AesContext() : ctx_(EVP_CIPHER_CTX_new()) {}
    ~AesContext() { EVP_CIPHER_CTX_free(ctx_); }
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;

    // The 32-byte key; `iv` is used by CBC only.
    bool start(bool encrypt, bool cbc, const unsigned char* key, const unsigned char* iv) {
        const EVP_CIPHER* cipher = cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
        return ctx_ != nullptr && EVP_CipherInit_ex(ctx_, cipher, nullptr, key, cbc ? iv : nullptr, encrypt ? 1 : 0) == 1 &&
               EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
    }

    // `n` bytes, a multiple of 16; CBC carries the chain on to the next call.
    bool run(const unsigned char* in, unsigned char* out, std::size_t n) {
        while (n > 0) {
            const int piece = static_cast<int>(std::min<std::size_t>(n, std::size_t(1) << 30));
            int written = 0;
            if (EVP_CipherUpdate(ctx_, out, &written, in, piece) != 1 || written != piece) return false;
            in += piece;
            out += piece;
            n -= static_cast<std::size_t>(piece);
        }
        return true;
    }

private:
    EVP_CIPHER_CTX* ctx_;
};

// N = ceil((S + 50) / B), without overflow; false when it does not fit.
bool block_count(std::uint64_t S, std::uint64_t B, std::uint64_t& N) {
    if (S > std::numeric_limits<std::uint64_t>::max() - 50 - B) return false;
    N = (S + 50 + B - 1) / B;
    return true;
}

// The padded plaintext of "aes" enciphered in chunks: read on one thread,
// enciphered in place on the caller's, written on a third (CBC chains every
// block to the one before, so the cipher itself runs on one thread). The
// padding is the size header, then random bytes; the data follow.
bool encipher_aes_chunks(ByteSource& in, std::uint64_t pad, std::uint64_t N, const char* header,
                         std::size_t h, AesContext& ctx, ByteSink& out, ProgressTicker& progress) {
    constexpr std::size_t B = 16;
    const std::uint64_t total = B * N;
    std::uint64_t position = 0;   // in the padded stream; the reader's alone
    bool no_random = false;
    const ChunkPipeline::filler fill = [&](unsigned char* p, std::size_t capacity) -> long long {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, total - position));
        if (want == 0) return 0;
        std::size_t filled = 0;
        if (position < pad) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(pad - position, want));
            std::size_t from = 0;
            if (position == 0) {
                std::memcpy(p, header, h);
                from = h;
            }
            if (take > from && !random_bytes(p + from, take - from)) {
                no_random = true;
                return -1;
            }
            filled = take;
        }
        if (filled < want && in.read(p + filled, want - filled) != static_cast<long long>(want - filled)) return -1;
        position += want;
        return static_cast<long long>(want);
    };
    ChunkPipeline pipe(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, total)), fill, out);
    std::uint64_t block_no = 0;
    for (;;) {
        std::size_t n = 0;
        unsigned char* p = pipe.take(n);
        if (!p) break;
        if (!ctx.run(p, p, n)) {
            show_news(tr("error in aes transformation"));
            return false;
        }
        if (!pipe.give(0, n)) return false;
        block_no += n / B;
        if (N > 1) progress.set(static_cast<long long>(50 * std::min(block_no, N - 1) / (N - 1)));
    }
    if (pipe.fill_failed()) {
        if (no_random) show_news(tr("Error: no random bytes for the padding.\nAborting."));
        return false;
    }
    return block_no == N && pipe.finish();
}

// The blocks after the first of an "aes" body, `left` of them: read,
// deciphered in place and written side by side as above. The padding's
// bytes (up to `H` of the stream, `position` of which are behind) are not
// written.
bool decipher_aes_chunks(InFile& in, std::uint64_t left, std::uint64_t H, std::uint64_t position, std::uint64_t N,
                         AesContext& ctx, ByteSink& out, ProgressTicker& progress) {
    constexpr std::size_t B = 16;
    std::uint64_t unread = left * B;   // the reader's alone
    const ChunkPipeline::filler fill = [&](unsigned char* p, std::size_t capacity) -> long long {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(capacity, unread));
        if (want == 0) return 0;
        if (!in.read_exact(p, want)) return -1;
        unread -= want;
        return static_cast<long long>(want);
    };
    std::uint64_t done = N - left;
    if (left == 0) return true;
    // No larger buffers than the body needs: a short file does not pay for
    // zeroing and wiping megabytes.
    ChunkPipeline pipe(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_bytes, left * B)), fill, out);
    for (;;) {
        std::size_t n = 0;
        unsigned char* p = pipe.take(n);
        if (!p) break;
        if (!ctx.run(p, p, n)) {
            show_news(tr("error in aes transformation"));
            return false;
        }
        std::size_t skip = 0;
        if (position < H) skip = static_cast<std::size_t>(std::min<std::uint64_t>(H - position, n));
        position += n;
        if (!pipe.give(skip, n - skip)) return false;
        done += n / B;
        progress.set(static_cast<long long>(50 * (done - 1) / N));
    }
    return !pipe.fill_failed() && done == N && pipe.finish();
}

}  // namespace

std::int64_t parse_size_header(const unsigned char* block, std::size_t n) {
    if (n < 5 || std::memcmp(block, "si3:", 4) != 0) return -1;
    std::size_t i = 4;
    while (i < n && (block[i] == ' ' || (block[i] >= '\t' && block[i] <= '\r'))) ++i;
    if (i < n && block[i] == '+') ++i;
    std::int64_t value = 0;
    std::size_t digits = 0;
    for (; i < n && block[i] >= '0' && block[i] <= '9'; ++i, ++digits) {
        if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return -1;
        value = value * 10 + (block[i] - '0');
    }
    return digits ? value : -1;
}

bool encipher_blocks(ByteSource& in, std::uint64_t S, ByteSink& out, const unsigned char* key, std::int32_t keylen,
                     std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                     const algorithm_row& row, ProgressTicker& progress) {
    const bool aes = row.kind == engine_kind::aes;
    if (aes) M = 8;
    const std::size_t B = 2 * static_cast<std::size_t>(M);
    std::uint64_t N;
    if (!block_count(S, B, N)) return false;
    const std::uint64_t pad = B * N - S;
    char header[32];
    const int h = std::snprintf(header, sizeof header, "si3:%lld ", static_cast<long long>(S));
    if (h <= 0 || static_cast<std::size_t>(h) > B) {
        // The decipher side reads the size from the first block only.
        show_news(tr("Error: the file is too large for this cipher's size header.\nAborting."));
        return false;
    }
    block_keys keys;
    if (!make_block_keys(row, key, keylen, M, keys)) return false;

    AesContext ctx;
    unsigned char iv[16];
    if (aes) {
        std::memcpy(iv, keys.r.get(), 16);
        const bool started = ctx.start(true, chaining == 1, keys.r.get() + 16, iv);
        qv::secure_wipe(iv, sizeof iv);  // the context holds its own copy
        if (!started) {
            show_news(tr("error in setting aes key context"));
            return false;
        }
    }
    // No larger chunk than the padded stream: a short file (a key file is
    // locked at every change) does not pay for zeroing and wiping two
    // megabytes of buffers.
    const std::size_t chunk_blocks =
        static_cast<std::size_t>(std::max<std::uint64_t>(1, std::min<std::uint64_t>(chunk_bytes / B, N)));
    if (aes) return encipher_aes_chunks(in, pad, N, header, static_cast<std::size_t>(h), ctx, out, progress);
    qv::secure_buffer plain(chunk_blocks * B), cipher(chunk_blocks * B), chain(B, 0);
    std::uint64_t position = 0;  // in the padded stream
    std::uint64_t block_no = 0;
    bool first = true;
    while (block_no < N) {
        const std::size_t nb = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_blocks, N - block_no));
        const std::size_t bytes = nb * B;
        // Padding (header, then random bytes), then the data.
        std::size_t filled = 0;
        if (position < pad) {
            const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(pad - position, bytes));
            std::size_t from = 0;
            if (first) {
                std::memcpy(plain.data(), header, static_cast<std::size_t>(h));
                from = static_cast<std::size_t>(h);
            }
            if (take > from && !random_bytes(plain.data() + from, take - from)) {
                show_news(tr("Error: no random bytes for the padding.\nAborting."));
                return false;
            }
            filled = take;
        }
        if (filled < bytes && in.read(plain.data() + filled, bytes - filled) != static_cast<long long>(bytes - filled))
            return false;
        if (aes) {
            if (!ctx.run(plain.data(), cipher.data(), bytes)) {
                show_news(tr("error in aes transformation"));
                return false;
            }
        } else {
            for (std::size_t b = 0; b < nb; ++b) {
                unsigned char* p = plain.data() + b * B;
                unsigned char* c = cipher.data() + b * B;
                if (chaining == 1 && !(first && b == 0))
                    for (std::size_t i = 0; i < B; ++i) p[i] ^= chain[i];
                if (!dofeistel(static_cast<int>(B), keylen, p, c, keys.kd.data(), w, v, M, keys.r.get(),
                               row.number)) {
                    std::printf("Error in dofeistel\n");
                    std::fflush(stdout);
                    return false;
                }
                if (chaining == 1) std::memcpy(chain.data(), c, B);
            }
        }
        if (!out.write(cipher.data(), bytes)) return false;
        position += bytes;
        block_no += nb;
        first = false;
        if (N > 1) progress.set(static_cast<long long>(50 * std::min(block_no, N - 1) / (N - 1)));
    }
    return true;
}

bool decipher_blocks(InFile& in, std::int64_t offset, const std::string& out_path, const unsigned char* key,
                     std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                     const algorithm_row& row, bool show_progress) {
    std::unique_ptr<OutFile> file;
    const sink_opener open = [&]() -> ByteSink* {
        if (out_path.empty()) return nullptr;
        file = std::make_unique<OutFile>(out_path);
        return file->ok() ? file.get() : nullptr;
    };
    return decipher_blocks_into(in, offset, open, key, keylen, w, v, M, chaining, row, show_progress) &&
           file->commit();
}

bool decipher_blocks_into(InFile& in, std::int64_t offset, const sink_opener& open_out, const unsigned char* key,
                          std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                          std::int32_t chaining, const algorithm_row& row, bool show_progress) {
    const bool aes = row.kind == engine_kind::aes;
    if (aes) M = 8;
    const std::size_t B = 2 * static_cast<std::size_t>(M);
    if (offset < 0 || !in.seek(offset)) return false;
    ProgressTicker progress("Deciphering Progress", 50, show_progress);
    block_keys keys;
    if (!make_block_keys(row, key, keylen, M, keys)) return false;
    AesContext ctx;
    unsigned char iv[16] = {};
    if (aes) {
        if (chaining == 1) std::memcpy(iv, keys.r.get(), 16);
        const bool started = ctx.start(false, chaining == 1, keys.r.get() + 16, iv);
        qv::secure_wipe(iv, sizeof iv);  // the context holds its own copy
        if (!started) {
            show_news(tr("error in setting aes key context"));
            return false;
        }
    }
    const std::uint64_t available = in.size() > offset ? static_cast<std::uint64_t>(in.size() - offset) : 0;
    // No larger chunk than the file holds: a short file does not pay for
    // zeroing and wiping two megabytes of buffers.
    const std::size_t chunk_blocks = static_cast<std::size_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>(chunk_bytes / B, available / B)));
    qv::secure_buffer cipher(chunk_blocks * B), plain(chunk_blocks * B), chain(B, 0), next_chain(B);

    auto decipher_chunk = [&](std::size_t nb, bool first) -> bool {
        if (aes) {
            if (ctx.run(cipher.data(), plain.data(), nb * 16)) return true;
            show_news(tr("error in aes transformation"));
            return false;
        }
        for (std::size_t b = 0; b < nb; ++b) {
            const unsigned char* c = cipher.data() + b * B;
            unsigned char* p = plain.data() + b * B;
            if (!dofeistel(static_cast<int>(B), keylen, c, p, keys.kd.data(), -w, v, M, keys.r.get(), row.number)) {
                std::printf("Error in dofeistel\n");
                std::fflush(stdout);
                return false;
            }
            if (chaining == 1) {
                if (!(first && b == 0))
                    for (std::size_t i = 0; i < B; ++i) p[i] ^= chain[i];
                std::memcpy(chain.data(), c, B);
            }
        }
        return true;
    };

    // The first block tells the size; nothing is written before it is known
    // to fit the bytes present.
    if (available < B || !in.read_exact(cipher.data(), B) || !decipher_chunk(1, true)) {
        show_news(tr("Could not decipher file"));
        return false;
    }
    const std::int64_t S = parse_size_header(plain.data(), B);
    std::uint64_t N = 0;
    if (S < 0 || !block_count(static_cast<std::uint64_t>(S), B, N)) {
        show_news(tr("Could not decipher file"));
        return false;
    }
    if (N > available / B) {
        show_news(tr("Could not decipher file:\nthe cipher is shorter than its stored size.\nTruncated or damaged?"));
        return false;
    }
    const std::uint64_t H = B * N - static_cast<std::uint64_t>(S);
    ByteSink* const sink = open_out();
    if (!sink) return false;
    ByteSink& out = *sink;
    std::uint64_t position = 0;
    auto emit = [&](std::size_t bytes) {
        std::size_t skip = 0;
        if (position < H) skip = static_cast<std::size_t>(std::min<std::uint64_t>(H - position, bytes));
        position += bytes;
        return out.write(plain.data() + skip, bytes - skip);
    };
    if (!emit(B)) return false;
    if (aes) return decipher_aes_chunks(in, N - 1, H, position, N, ctx, out, progress);
    std::uint64_t done = 1;
    while (done < N) {
        const std::size_t nb = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_blocks, N - done));
        if (!in.read_exact(cipher.data(), nb * B) || !decipher_chunk(nb, false) || !emit(nb * B)) return false;
        done += nb;
        progress.set(static_cast<long long>(50 * (done - 1) / N));
    }
    return true;
}

}  // namespace qv_cipher
