// Streaming file digests that write raw digest bytes: SHA-256/SHA-512 through
// OpenSSL's libcrypto, HMAC-SHA-2 of a file's digest, JH, Skein-1024-1024 and the Skein
// MAC of a file. Each reads the file in blocks, never whole, and can leave out
// a number of leading bytes (`skip`).
//
// The long-number wrappers (file_hash.h) turn these into results.
#pragma once
#include <cstddef>
#include <cstdint>

class wxString;

// Read size of the file routines when called by the wrappers.
constexpr uint32_t digest_read_block = 1u << 16;

// What a file routine did. The numbers are fixed (the wrappers and their
// messages key on them); what 3 to 5 stand for differs between the routines,
// as each one below says.
enum class [[nodiscard]] digest_status : int {
    done = 0,                     // the digest is written
    not_opened = 1,               // the file cannot be opened
    not_read = 2,                 // skipping or reading failed, or a refused length
    empty_or_update_failed = 3,   // nothing to hash (Skein digest), or a failed full-block step
    last_update_failed = 4,       // the step on the last, shorter block failed
    missing_or_final_failed = 5,  // no file under the path (Skein digest), or the final step failed
};

// SHA-256 (is224 == 0) or SHA-224 of the file behind `skip` bytes; `out` gets 32
// (28) bytes. 0: done; 1: the file cannot be opened; 2: negative skip, the file
// ends while skipping, or a read fails.
digest_status sha2_file_from(const char* path, unsigned char* out, int is224, int32_t skip);

// The same with SHA-512 (is384 == 0) or SHA-384; `out` gets 64 (48) bytes.
digest_status sha4_file_from(const char* path, unsigned char* out, int is384, int32_t skip);

// HMAC over the file's digest: bit_length 256 gives HMAC-SHA-256 over the
// SHA-256 digest; any other (positive multiple of 8, at most 512) gives
// HMAC-SHA-512 over the first bit_length/8 bytes of the SHA-512 digest. `out`
// gets 32 or 64 bytes. Returns the status of sha2_file_from / sha4_file_from
// (the MAC is only meaningful on 0), or 2 for an unusable bit length.
digest_status hmac_sha2_file_from(const char* path, const unsigned char* key, std::size_t key_length,
                                  int32_t bit_length, int32_t skip, unsigned char* out);

// The JH of a file after `skip` bytes, with `prefix_bits` bits of `prefix`
// hashed first (the keyed form); the open, skip and length checks and their
// messages come in that order. 0 done; 1 not opened; 2 short read, read
// error or refused length.
digest_status jh_stream_file(const char* path, int32_t skip, uint32_t chunk_size, int32_t bit_length,
                             bool length_ok, const unsigned char* prefix, uint64_t prefix_bits,
                             unsigned char* out);

// JH-256 or JH-512 of the file behind `skip` bytes (a skip of 0 or less skips
// nothing), read in chunks of `chunk_size` bytes; `out` gets bit_length/8 bytes.
// 0: done; 1: the file cannot be opened; 2: the file ends while skipping, a
// read fails, or the bit length is neither 256 nor 512. Its messages are shown
// whatever the caller's show flag says.
digest_status jh_file_digest(int32_t bit_length, const char* path, unsigned char* out, int32_t skip,
                             uint32_t chunk_size);

// Skein-1024-1024 of the file behind `skip` bytes, read in blocks of
// `block_size` bytes; `out` gets 128 bytes. A file with nothing to hash (empty
// or not longer than skip) gives the digest of the empty message and code 3.
// Codes: 0 digest written; 1 cannot open; 2 a skipped byte or a block cannot
// be read; 3 nothing to hash (digest of the empty message written);
// 4 and 5 failed Skein steps; 5 also when no file exists. With `show` set,
// warnings and a progress window "Hashing Progress" are shown.
digest_status skein_file_digest(const wxString& path, unsigned char* out, int32_t skip, uint32_t block_size,
                                bool show);

// Skein-1024-1024 MAC (Skein's own keyed form) of the file behind `skip`
// bytes under `key_length` key bytes; `out` gets 128 bytes. An empty remainder
// gives the MAC of the empty message. Codes: 0 MAC written; 1 cannot open;
// 2 the file ends while skipping, or a read fails; 3 to 5 failed Skein steps.
// All of its messages are shown.
digest_status skein_mac_file_digest(const char* path, unsigned char* out, uint32_t key_length,
                                    const unsigned char* key, int32_t skip, uint32_t block_size);
