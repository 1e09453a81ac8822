// SHA-2 and HMAC-SHA-2 come from OpenSSL's libcrypto, which uses the
// processor's SHA instructions where it has them.
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <climits>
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

// The digest of the file behind `skip` bytes with `md`; `out` gets the whole
// digest.
digest_status evp_file_digest(const char* path, int32_t skip, const EVP_MD* md, unsigned char* out) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    if (ctx == nullptr) return digest_status::not_read;
    digest_status status = digest_status::not_read;
    if (EVP_DigestInit_ex(ctx, md, nullptr) == 1) {
        status = stream_file(path, skip, [ctx](const unsigned char* p, std::size_t n) {
            return EVP_DigestUpdate(ctx, p, n) == 1;
        });
        if (status == digest_status::done && EVP_DigestFinal_ex(ctx, out, nullptr) != 1)
            status = digest_status::not_read;
    }
    EVP_MD_CTX_free(ctx);
    return status;
}

}  // namespace

digest_status sha2_file_from(const char* path, unsigned char* out, int is224, int32_t skip) {
    return evp_file_digest(path, skip, is224 != 0 ? EVP_sha224() : EVP_sha256(), out);
}

digest_status sha4_file_from(const char* path, unsigned char* out, int is384, int32_t skip) {
    return evp_file_digest(path, skip, is384 != 0 ? EVP_sha384() : EVP_sha512(), out);
}

digest_status hmac_sha2_file_from(const char* path, const unsigned char* key, std::size_t key_length,
                                  int32_t bit_length, int32_t skip, unsigned char* out) {
    unsigned char digest[64] = {};
    const bool is256 = bit_length == 256;
    if (!is256 && (bit_length <= 0 || bit_length > 512 || bit_length % 8 != 0)) return digest_status::not_read;
    const digest_status status = is256 ? sha2_file_from(path, digest, 0, skip) : sha4_file_from(path, digest, 0, skip);
    const std::size_t message_length = is256 ? 32 : std::size_t(bit_length / 8);
    // An empty key still needs a valid pointer.
    static const unsigned char no_key = 0;
    if (key_length > std::size_t(INT_MAX) ||
        HMAC(is256 ? EVP_sha256() : EVP_sha512(), key != nullptr ? key : &no_key, int(key_length), digest,
             message_length, out, nullptr) == nullptr)
        return status == digest_status::done ? digest_status::not_read : status;
    return status;
}
