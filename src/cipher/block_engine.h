// The block family ("aes" and the Feistel ciphers): padded, size-headed,
// chained blocks of 2M bytes.
#pragma once
#include <cstdint>
#include <functional>

#include "algorithms.h"
#include "cipher_support.h"

namespace qv_cipher {

// Enciphers the S bytes of `in` (a size header and random padding first)
// into `out`. M is taken as 8 for "aes". False on any failure.
bool encipher_blocks(ByteSource& in, std::uint64_t S, ByteSink& out, const unsigned char* key,
                     std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                     const algorithm_row& row, ProgressTicker& progress);

// Deciphers the body that starts at `offset` of `in` into a new file at
// `out_path`. The stored size must fit the bytes present; nothing is written
// when it does not or when the first block carries no size header.
bool decipher_blocks(InFile& in, std::int64_t offset, const std::string& out_path, const unsigned char* key,
                     std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M, std::int32_t chaining,
                     const algorithm_row& row, bool show_progress);

// The same into the sink `open_out` gives once the stored size is known to
// fit (nullptr: false, nothing written); the caller finishes the sink. With
// "aes" the sink is written on a second thread.
using sink_opener = std::function<ByteSink*()>;
bool decipher_blocks_into(InFile& in, std::int64_t offset, const sink_opener& open_out, const unsigned char* key,
                          std::int32_t keylen, std::int32_t w, std::int32_t v, std::int32_t M,
                          std::int32_t chaining, const algorithm_row& row, bool show_progress);

// The size header "si3:<S> " at the start of a deciphered first block: S, or
// -1 when the block does not begin so, the number is negative or too large.
std::int64_t parse_size_header(const unsigned char* block, std::size_t n);

}  // namespace qv_cipher
