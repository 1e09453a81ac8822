// The stream family's common steps, shared by the file engines.
#pragma once
#include <cstdint>
#include <string>

#include "algorithms.h"
#include "cipher_support.h"

namespace qv_cipher {

// Writes [protected IV][the L bytes of `in` XOR key stream] to `out`.
bool stream_encipher(ByteSource& in, std::uint64_t L, ByteSink& out, const algorithm_row& row,
                     const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                     std::int32_t iv_mode, int workers, ProgressTicker* progress, int maximum);
// Reads the stream cipher that starts at `offset` of `in` to its end into `out`.
bool stream_decipher(InFile& in, std::int64_t offset, ByteSink& out, const algorithm_row& row,
                     const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                     std::int32_t iv_mode, int workers, ProgressTicker* progress, int maximum);
// The whole decipher into a new file at `out_path` (never the cipher itself).
bool decipher_to(std::int64_t offset, const std::string& cipher_path, const std::string& out_path,
                 const unsigned char* key, std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                 std::int32_t iv_mode, const algorithm_row& row, bool show, int workers, int maximum);
bool threefish_block_ok(std::int32_t M);
bool chimera_block_ok(std::int32_t M);

}  // namespace qv_cipher
