// The key streams of the stream family: counter mode over the keyed one-way
// development (also "flight" and "flightx"), Threefish-1024 in counter mode,
// and "chimera", the XOR of a Threefish and a flight key stream. Each block
// depends only on its index, so blocks are made in batches on worker threads
// with the same bytes as one after the other.
#pragma once
#include <cstdint>
#include <memory>

#include "algorithms.h"
#include "cipher_support.h"
#include "secure_buffer.h"

namespace qv_cipher {

class Keystream {
public:
    explicit Keystream(std::size_t block) : block_(block) {}
    virtual ~Keystream() = default;
    std::size_t block() const { return block_; }
    // Blocks first .. first + count - 1 into out (count * block() bytes). Safe
    // to call from several threads at once. False when a development fails.
    virtual bool make(std::uint64_t first, std::size_t count, unsigned char* out) const = 0;

private:
    std::size_t block_;
};

// value := value + x modulo 2^(8 len), value little-endian.
void add_le(unsigned char* value, std::size_t len, std::uint64_t x);

// The key stream of a row, keyed and positioned by the plain IV (M bytes).
// nullptr (after the developments' own messages) when a key block cannot be
// made.
std::unique_ptr<Keystream> make_keystream(const algorithm_row& row, const unsigned char* key,
                                          std::int32_t keylen, std::int32_t rounds, std::int32_t M,
                                          const unsigned char* iv);

// The block stored at the head of a stream cipher: the IV protected (IV mode
// above 0) or plain. `protect` turns an IV into it, `recover` back.
bool protect_iv(const algorithm_row& row, const unsigned char* key, std::int32_t keylen, std::int32_t M,
                std::int32_t iv_mode, const unsigned char* iv, unsigned char* header);
bool recover_iv(const algorithm_row& row, const unsigned char* key, std::int32_t keylen, std::int32_t M,
                std::int32_t iv_mode, const unsigned char* header, unsigned char* iv);

// Reads `count` bytes from the source, XORs them with the key stream from
// block 0 on and writes them to the sink; `workers` blocks at a time are made
// on the worker pool (1: all on the calling thread). False on a short read,
// a failed development or a failed write.
bool xor_stream(ByteSource& in, std::uint64_t count, ByteSink& out, const Keystream& ks, int workers,
                ProgressTicker* progress, int maximum);

}  // namespace qv_cipher
