#include <mbedtls/md.h>
#include <mbedtls/sha256.h>
#include <mbedtls/sha512.h>

#include <cstdio>
#include <vector>

#include "file_digest.h"

namespace {

// Reads and drops `skip` bytes. False when the file ends first or a read fails.
bool skip_bytes(std::FILE* f, int64_t skip, std::vector<unsigned char>& buf) {
    while (skip > 0) {
        const std::size_t want = skip < int64_t(buf.size()) ? std::size_t(skip) : buf.size();
        const std::size_t got = std::fread(buf.data(), 1, want, f);
        if (got != want) return false;
        skip -= int64_t(got);
    }
    return true;
}

// Opens, skips and streams the file through `update`.
template <typename Update>
digest_status stream_file(const char* path, int32_t skip, Update update) {
    if (skip < 0) return digest_status::not_read;
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return digest_status::not_opened;
    std::vector<unsigned char> buf(digest_read_block);
    if (!skip_bytes(f, skip, buf)) {
        std::fclose(f);
        return digest_status::not_read;
    }
    bool ok = true;
    for (;;) {
        const std::size_t got = std::fread(buf.data(), 1, buf.size(), f);
        if (got > 0 && !update(buf.data(), got)) ok = false;
        if (got < buf.size()) break;
    }
    const bool read_error = std::ferror(f) != 0;
    std::fclose(f);
    return read_error || !ok ? digest_status::not_read : digest_status::done;
}

}  // namespace

digest_status sha2_file_from(const char* path, unsigned char* out, int is224, int32_t skip) {
    mbedtls_sha256_context ctx;
    mbedtls_sha256_init(&ctx);
    digest_status status = digest_status::not_read;
    if (mbedtls_sha256_starts_ret(&ctx, is224 != 0 ? 1 : 0) == 0) {
        status = stream_file(path, skip, [&ctx](const unsigned char* p, std::size_t n) {
            return mbedtls_sha256_update_ret(&ctx, p, n) == 0;
        });
        if (status == digest_status::done && mbedtls_sha256_finish_ret(&ctx, out) != 0) status = digest_status::not_read;
    }
    mbedtls_sha256_free(&ctx);
    return status;
}

digest_status sha4_file_from(const char* path, unsigned char* out, int is384, int32_t skip) {
    mbedtls_sha512_context ctx;
    mbedtls_sha512_init(&ctx);
    digest_status status = digest_status::not_read;
    if (mbedtls_sha512_starts_ret(&ctx, is384 != 0 ? 1 : 0) == 0) {
        status = stream_file(path, skip, [&ctx](const unsigned char* p, std::size_t n) {
            return mbedtls_sha512_update_ret(&ctx, p, n) == 0;
        });
        if (status == digest_status::done && mbedtls_sha512_finish_ret(&ctx, out) != 0) status = digest_status::not_read;
    }
    mbedtls_sha512_free(&ctx);
    return status;
}

digest_status hmac_sha2_file_from(const char* path, const unsigned char* key, std::size_t key_length,
                                  int32_t bit_length, int32_t skip, unsigned char* out) {
    unsigned char digest[64] = {};
    const bool is256 = bit_length == 256;
    if (!is256 && (bit_length <= 0 || bit_length > 512 || bit_length % 8 != 0)) return digest_status::not_read;
    const digest_status status = is256 ? sha2_file_from(path, digest, 0, skip) : sha4_file_from(path, digest, 0, skip);
    const mbedtls_md_info_t* info =
        mbedtls_md_info_from_type(is256 ? MBEDTLS_MD_SHA256 : MBEDTLS_MD_SHA512);
    const std::size_t message_length = is256 ? 32 : std::size_t(bit_length / 8);
    if (info == nullptr || mbedtls_md_hmac(info, key, key_length, digest, message_length, out) != 0)
        return status == digest_status::done ? digest_status::not_read : status;
    return status;
}
