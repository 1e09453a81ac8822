
/*
 * Computes the JH digest of a file piece by piece, so memory use depends on the chunk size and not
 * on the file. The plain entry point hands over to the streaming routine without a prefix; that
 * routine skips the leading bytes, feeds prefix and file into one JH state and finishes it. The
 * output is written only when the status is done.
 */
#include <cstdio>
#include <vector>

#include "file_digest.h"
#include "jh.h"
#include "messages.h"
#include "secure_memory.h"

digest_status jh_stream_file(const char* path, int32_t skip, uint32_t chunk_size, int32_t bit_length,
                             bool length_ok, const unsigned char* prefix, uint64_t prefix_bits,
                             unsigned char* out) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        show_news(qv::tr("could not open file"));
        return digest_status::not_opened;
    }
    std::vector<unsigned char> chunk(chunk_size > 0 ? chunk_size : digest_read_block);
    // The skipped bytes are really read, so a file shorter than skip fails here; one of exactly
    // that length goes on as an empty message.
    for (int64_t left = skip; left > 0;) {
        const std::size_t want = left < int64_t(chunk.size()) ? std::size_t(left) : chunk.size();
        if (std::fread(chunk.data(), 1, want, f) != want) {
            show_news(qv::tr("could not read enough bytes from file!"));
            std::fclose(f);
            return digest_status::not_read;
        }
        left -= int64_t(want);
    }
    if (!length_ok) {
        show_news(qv::tr("wrong rh-hashlength!"));
        std::fclose(f);
        return digest_status::not_read;
    }
    jh_state state;
    jh_init(state, bit_length);
    // The prefix must be whole bytes if file data follows, as jh_update appends at a byte
    // boundary.
    if (prefix_bits > 0) jh_update(state, prefix, prefix_bits);
    for (;;) {
        const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), f);
        jh_update(state, chunk.data(), uint64_t(got) * 8);
        // A file ending exactly on a chunk boundary takes one more read of 0 bytes, which
        // jh_update ignores.
        if (got < chunk.size()) break;
    }
    // A read error must not pass for the end of the file: the digest would
    // cover only part of it.
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    if (read_error) {
        qv::secure_wipe(&state, sizeof state);
        show_news(qv::tr("could not read enough bytes from file!"));
        return digest_status::not_read;
    }
    jh_final(state, out);
    qv::secure_wipe(&state, sizeof state);
    return digest_status::done;
}

digest_status jh_file_digest(int32_t bit_length, const char* path, unsigned char* out, int32_t skip,
                             uint32_t chunk_size) {
    return jh_stream_file(path, skip, chunk_size, bit_length,
                          bit_length == 256 || bit_length == 512, nullptr, 0, out);
}
