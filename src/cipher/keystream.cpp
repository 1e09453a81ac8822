/*
 * Produces key stream in numbered blocks and XORs it over a byte source into a sink; since XOR
 * undoes itself, the same pass enciphers and deciphers. A factory picks the generator by the
 * algorithm's kind, and each generator computes a block from its own copy of the key material, the
 * IV and the block's number alone. That independence lets a batch be split among pool workers and
 * still give the bytes of a single thread. The IV itself goes through a separate keyed transform,
 * run forwards to protect it and backwards to recover it.
 */
#include "keystream.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "oneway.h"
#include "threefish.h"
#include "worker_pool.h"

namespace qv_cipher {

// Adds x in place to a little-endian number of len bytes and stops early once x and the carry are
// used up. A carry out of the last byte is dropped, so counters wrap around. Example: ff 00 plus 1
// sums to 256 in the first byte, which stores 00 and carries 1, giving 00 01.
void add_le(unsigned char* value, std::size_t len, std::uint64_t x) {
    unsigned carry = 0;
    for (std::size_t i = 0; i < len && (x != 0 || carry != 0); ++i) {
        const unsigned sum = value[i] + static_cast<unsigned>(x & 0xff) + carry;
        value[i] = static_cast<unsigned char>(sum);
        carry = sum >> 8;
        x >>= 8;
    }
}

namespace {

// Counter block IV + j developed with the file key behind it.
class CounterStream : public Keystream {
public:
    CounterStream(const unsigned char* key, std::int32_t keylen, std::int32_t rounds, int number,
                  std::int32_t M, const unsigned char* iv)
        : Keystream(static_cast<std::size_t>(M)), key_(key, key + keylen), rounds_(rounds), number_(number),
          iv_(iv, iv + M) {}

    bool make(std::uint64_t first, std::size_t count, unsigned char* out) const override {
        const std::size_t M = block();
        for (std::size_t j = 0; j < count; ++j) {
            unsigned char* b = out + j * M;
            // Each block starts again from the IV because the development below overwrites the
            // counter in place.
            std::memcpy(b, iv_.data(), M);
            add_le(b, M, first + j);
            if (!k_develop_f4(static_cast<int>(M), b, 0, nullptr, static_cast<int>(key_.size()), key_.data(),
                              rounds_, static_cast<unsigned>(number_), nullptr))
                return false;
        }
        return true;
    }

private:
    qv::secure_buffer key_;
    std::int32_t rounds_;
    int number_;
    qv::secure_buffer iv_;
};

// Derives 144 bytes from the file key: the first 128 are the Threefish-1024 key, the last 16 its
// tweak. The stream and the IV transform both come through here, so they share one key schedule.
bool threefish_context(const unsigned char* key, std::int32_t keylen, threefish_key& ctx) {
    DevBlock kb = dev_block(develop_o_malloc(keylen, key, 2, 2, 144, 0), 144);
    if (!kb) return false;
    return threefish_set_key_bytes(&ctx, 1024, kb.get(), kb.get() + 128);
}

// Block j is Threefish-1024 of the counter IV + 1 + j.
class ThreefishStream : public Keystream {
public:
    ThreefishStream(const threefish_key& ctx, const unsigned char* iv) : Keystream(128), ctx_(ctx), iv_(iv, iv + 128) {}
    ~ThreefishStream() override { qv::secure_wipe(&ctx_, sizeof ctx_); }

    bool make(std::uint64_t first, std::size_t count, unsigned char* out) const override {
        unsigned char c[128];
        std::memcpy(c, iv_.data(), 128);
        // Counting starts at IV + 1 because the IV transform enciphers the IV itself under this
        // same key. Without the offset, block 0 would equal the protected IV.
        add_le(c, 128, first + 1);
        for (std::size_t j = 0; j < count; ++j) {
            threefish_encrypt_block(&ctx_, c, out + 128 * j);
            add_le(c, 128, 1);
        }
        qv::secure_wipe(c, sizeof c);
        return true;
    }

private:
    threefish_key ctx_;
    qv::secure_buffer iv_;
};

// Step j: four Threefish blocks of c1 = IV[0..128) + 1 + 4j .. + 3, XOR the
// upper half of the flight development of FK followed by c2 = IV + 1 + j.
class ChimeraStream : public Keystream {
public:
    ChimeraStream(const threefish_key& ctx, const unsigned char* fk, const unsigned char* iv)
        : Keystream(512), ctx_(ctx), fk_(fk, fk + 512), iv_(iv, iv + 512) {}
    ~ChimeraStream() override { qv::secure_wipe(&ctx_, sizeof ctx_); }

    bool make(std::uint64_t first, std::size_t count, unsigned char* out) const override {
        qv::secure_buffer w(1024);
        unsigned char c1[128];
        std::memcpy(c1, iv_.data(), 128);
        // Each step uses four counter values, so a range starting at step 3 begins at IV + 13,
        // right after the 1 to 12 of steps 0 to 2.
        add_le(c1, 128, 4 * first + 1);
        for (std::size_t j = 0; j < count; ++j) {
            unsigned char* o = out + 512 * j;
            for (int t = 0; t < 4; ++t) {
                threefish_encrypt_block(&ctx_, c1, o + 128 * t);
                add_le(c1, 128, 1);
            }
            // Both halves are loaded anew in every step, since the flight development works in
            // place and leaves neither FK nor the counter behind.
            std::memcpy(w.data(), fk_.data(), 512);
            std::memcpy(w.data() + 512, iv_.data(), 512);
            add_le(w.data() + 512, 512, first + j + 1);
            dev_flight_1k(w.data());
            for (int i = 0; i < 512; ++i) o[i] ^= w[512 + i];
        }
        qv::secure_wipe(c1, sizeof c1);
        return true;
    }

private:
    threefish_key ctx_;
    qv::secure_buffer fk_;
    qv::secure_buffer iv_;
};

// Number 13 uses number 10 for its IV transform only; its key stream is still made with 13.
int iv_number(const algorithm_row& row) { return row.number == 13 ? 10 : row.number; }

}  // namespace

// Returns null for a kind without a key stream or when key derivation fails. M sets the block size
// for the counter kind only; the other two read 128 and 512 bytes of IV whatever M says.
std::unique_ptr<Keystream> make_keystream(const algorithm_row& row, const unsigned char* key, std::int32_t keylen,
                                          std::int32_t rounds, std::int32_t M, const unsigned char* iv) {
    switch (row.kind) {
        case engine_kind::counter:
            return std::make_unique<CounterStream>(key, keylen, rounds, row.number, M, iv);
        case engine_kind::threefish: {
            threefish_key ctx;
            if (!threefish_context(key, keylen, ctx)) return nullptr;
            auto ks = std::make_unique<ThreefishStream>(ctx, iv);
            // The stream holds its own copy of the schedule, so the local one is wiped.
            qv::secure_wipe(&ctx, sizeof ctx);
            return ks;
        }
        case engine_kind::chimera: {
            threefish_key ctx;
            if (!threefish_context(key, keylen, ctx)) return nullptr;
            DevBlock fk = dev_block(develop_o_malloc(keylen, key, 3, 2, 512, 0), 512);
            if (!fk) return nullptr;
            auto ks = std::make_unique<ChimeraStream>(ctx, fk.get(), iv);
            qv::secure_wipe(&ctx, sizeof ctx);
            return ks;
        }
        default:
            return nullptr;
    }
}

namespace {

// The sign of rounds gives the direction: 4 protects, -4 recovers. Threefish looks at the sign
// alone, while dofeistel also receives the count. With iv_mode at 0 or below the IV is copied
// unchanged, and memmove lets both pointers name the same buffer.
bool run_iv_transform(const algorithm_row& row, const unsigned char* key, std::int32_t keylen, std::int32_t M,
                      std::int32_t iv_mode, const unsigned char* in, unsigned char* out, int rounds) {
    if (iv_mode <= 0) {
        std::memmove(out, in, static_cast<std::size_t>(M));
        return true;
    }
    switch (row.kind) {
        case engine_kind::counter:
            return dofeistel(M, keylen, in, out, key, rounds, iv_mode, 0, nullptr, iv_number(row));
        case engine_kind::threefish: {
            threefish_key ctx;
            if (!threefish_context(key, keylen, ctx)) return false;
            if (rounds > 0)
                threefish_encrypt_block(&ctx, in, out);
            else
                threefish_decrypt_block(&ctx, in, out);
            qv::secure_wipe(&ctx, sizeof ctx);
            return true;
        }
        case engine_kind::chimera: {
            DevBlock fk = dev_block(develop_o_malloc(keylen, key, 3, 2, 512, 0), 512);
            if (!fk) return false;
            // Keyed with the derived 512-byte FK, the same one the stream uses, and not with the
            // file key.
            return dofeistel(512, 512, in, out, fk.get(), rounds, iv_mode, 0, nullptr, wxString(wxString("flightx")));
        }
        default:
            return false;
    }
}

}  // namespace

bool protect_iv(const algorithm_row& row, const unsigned char* key, std::int32_t keylen, std::int32_t M,
                std::int32_t iv_mode, const unsigned char* iv, unsigned char* header) {
    return run_iv_transform(row, key, keylen, M, iv_mode, iv, header, 4);
}

// Gives back the IV only with the same row, key, M and iv_mode that protect_iv had.
bool recover_iv(const algorithm_row& row, const unsigned char* key, std::int32_t keylen, std::int32_t M,
                std::int32_t iv_mode, const unsigned char* header, unsigned char* iv) {
    return run_iv_transform(row, key, keylen, M, iv_mode, header, iv, -4);
}

// Starts at key-stream block 0 and needs exactly count bytes from the source; a short read fails.
// Batches written before a failure stay in the sink, so the caller must discard the output. A
// count of 0 succeeds without reading or writing.
bool xor_stream(ByteSource& in, std::uint64_t count, ByteSink& out, const Keystream& ks, int workers,
                ProgressTicker* progress, int maximum) {
    const std::size_t M = ks.block();
    workers = std::max(1, workers);
    // About 1 MiB per batch, and at least a few blocks per worker.
    std::size_t batch_blocks = std::max<std::size_t>((1u << 20) / M, 4 * static_cast<std::size_t>(workers));
    // No larger batch than the stream: a short file does not pay for zeroing
    // and wiping two megabytes of buffers.
    batch_blocks = static_cast<std::size_t>(std::min<std::uint64_t>(batch_blocks, count / M + 1));
    // With M = 128 and 4 workers a full batch is 8192 blocks, 1 MiB. A 1000-byte stream needs only
    // 1000 / 128 + 1 = 8 blocks, 1024 bytes.
    qv::secure_buffer stream(batch_blocks * M);
    qv::secure_buffer data(batch_blocks * M);
    std::uint64_t done = 0, next_block = 0;
    while (done < count) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, batch_blocks * M));
        if (in.read(data.data(), n) != static_cast<long long>(n)) return false;
        // Rounds up for a partial last block. Only the final batch can end inside a block, so
        // advancing next_block by whole blocks skips no key stream that is still needed.
        const std::size_t blocks = (n + M - 1) / M;
        std::atomic<bool> ok{true};
        const int parts = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(workers), blocks));
        if (parts <= 1) {
            ok = ks.make(next_block, blocks, stream.data());
        } else {
            std::vector<std::shared_ptr<qv_oneway::PoolTask>> tasks;
            const std::size_t per = (blocks + parts - 1) / parts;
            for (int p = 1; p < parts; ++p) {
                const std::size_t b0 = per * p;
                // Rounding up can leave the last parts empty: 9 blocks in 4 parts give 3 each,
                // starting at 0, 3 and 6, and the fourth would start at 9.
                if (b0 >= blocks) break;
                const std::size_t bn = std::min(per, blocks - b0);
                // b0 and bn are copied because they end with the loop pass; the rest is captured
                // by reference and must outlive the task. The tasks write separate ranges of the
                // stream buffer and share only the atomic flag.
                auto task = std::make_shared<qv_oneway::PoolTask>([&, b0, bn] {
                    if (!ks.make(next_block + b0, bn, stream.data() + b0 * M)) ok = false;
                });
                qv_oneway::pool_submit(task);  // when no pool thread starts, wait() runs it here
                tasks.push_back(std::move(task));
            }
            // The calling thread makes part 0 itself, which is why the loop above starts at 1.
            if (!ks.make(next_block, std::min(per, blocks), stream.data())) ok = false;
            // All tasks must finish before ok is read, the stream is used or this pass's locals go
            // away, even when a part has already failed.
            for (auto& t : tasks) t->wait();
        }
        // Checked before the XOR, so a batch with incomplete key stream never reaches the sink.
        if (!ok) return false;
        for (std::size_t i = 0; i < n; ++i) data[i] ^= stream[i];
        if (!out.write(data.data(), n)) return false;
        done += n;
        next_block += blocks;
        if (progress) progress->set(static_cast<long long>(done * static_cast<std::uint64_t>(maximum) / count));
    }
    return true;
}

}  // namespace qv_cipher
