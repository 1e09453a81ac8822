/*
 * Turns a number into padded blocks for RSA and back, signs and opens such block sequences, and
 * writes a public key or a signature as text. Content is a 4-byte length, lowest byte first, then
 * the payload, spread over the first B - P bytes of each block; the remaining bytes are random.
 * enciph_d_rsa pads through prep_rsa with blocks one byte shorter than the modulus, then applies
 * the private power block by block. deciph_e_rsa applies the public power and strips the padding
 * with unpad, which clean_rsa uses too, so both directions must agree on block size and padding
 * count.
 */
#include <cstring>
#include <string>

#include "files.h"
#include "ops_text.h"
#include "paths.h"
#include "rsa_form.h"
#include "rsa_internal.h"

namespace {

// A block must keep at least five content bytes: the length field and one payload byte. With P = 2
// the smallest B is 7. The 64-bit subtraction keeps an extreme negative B from overflowing.
bool padding_fits(int32_t B, int32_t P) {
    return P >= 0 && static_cast<int64_t>(B) - 5 >= P;
}

// The payload of a padded buffer of `cap` bytes (a whole number of blocks).
// False when the length field does not fit the blocks.
bool unpad(const unsigned char* buf, uint32_t cap, uint32_t B, uint32_t P, qv::secure_buffer& payload) {
    // Callers must have passed padding_fits first; otherwise this unsigned difference could wrap
    // or be zero, and the divisions below depend on it.
    const uint32_t per_block = B - P;
    const uint64_t room = static_cast<uint64_t>(cap / B) * per_block;
    if (room < 4) return false;
    // Content byte k lies in block k / per_block at offset k % per_block.
    auto content = [&](uint64_t k) { return buf[(k / per_block) * B + k % per_block]; };
    const uint32_t L = static_cast<uint32_t>(content(0)) | static_cast<uint32_t>(content(1)) << 8 |
                       static_cast<uint32_t>(content(2)) << 16 | static_cast<uint32_t>(content(3)) << 24;
    // The sum is taken in 64 bits because L comes from the data: 0xffffffff + 4 would wrap to 3 in
    // 32 bits and pass.
    if (static_cast<uint64_t>(L) + 4 > room) return false;
    payload.assign(L, 0);
    for (uint32_t i = 0; i < L; ++i) payload[i] = content(4ull + i);
    return true;
}

void set_payload(longnumber& x, qv::secure_buffer& payload) {
    // An empty payload becomes the number zero.
    if (payload.size() == 0) {
        x.set_zero();
    } else {
        x.set_bytes(payload.data(), static_cast<int32_t>(payload.size()));
    }
}

}  // namespace

// Replaces x by its padded form and returns the block count, or 0 on failure. With B = 127, P = 2
// and a 300-byte x, each block carries 125 content bytes, so 304 bytes need 3 blocks, 381 bytes in
// total, 77 of them random.
int32_t prep_rsa(longnumber& x, int32_t B, int32_t P) {
    if (!padding_fits(B, P)) {
        show_news(qv::tr("too much padding error! \n nothing left for codin!"));
        return 0;
    }
    const uint32_t L = ops::byte_length(x);
    const uint32_t per_block = static_cast<uint32_t>(B - P);
    const uint64_t blocks = (static_cast<uint64_t>(L) + 4 + per_block - 1) / per_block;
    const uint64_t total = blocks * static_cast<uint64_t>(B);
    // The total is passed on as an int32_t length, so anything larger is refused before a buffer
    // is allocated.
    if (total > 0x7fffffffu) {
        show_news(qv::tr("too much padding error! \n nothing left for codin!"));
        return 0;
    }
    qv::secure_buffer buf(static_cast<size_t>(total));
    // Exactly one random byte for each position that holds neither length nor payload, so
    // next_fill ends at the size of this buffer.
    qv::secure_buffer fill(static_cast<size_t>(total - L - 4));
    ops::pool_bytes(fill.data(), static_cast<uint32_t>(fill.size()));
    size_t next_fill = 0;
    uint64_t k = 0;  // the next content byte: 4 length bytes, then the payload
    for (uint64_t pos = 0; pos < total; ++pos) {
        const bool content_slot = pos % static_cast<uint32_t>(B) < per_block;
        if (content_slot && k < 4) {
            buf[pos] = static_cast<unsigned char>(L >> (8 * k));
            ++k;
        } else if (content_slot && k < 4ull + L) {
            buf[pos] = x.digits[k - 4];
            ++k;
        } else {
            // Reached for the last P bytes of each block and for content slots left over after the
            // payload.
            buf[pos] = fill[next_fill++];
        }
    }
    if (!x.set_bytes(buf.data(), static_cast<int32_t>(total))) return 0;
    return static_cast<int32_t>(blocks);
}

// Returns the payload length. An empty payload also gives 0, like a refusal, but then x has been
// set to zero, whereas a refusal leaves x as it was.
uint32_t clean_rsa(longnumber& x, int32_t B, int32_t P) {
    if (!padding_fits(B, P)) {
        show_news(qv::tr("too much padding error! \n nothing left for codin!"));
        return 0;
    }
    // Capacity is tested, not the significant length, because the random top bytes may be zero and
    // still belong to the last block.
    if (x.capacity == 0 || x.capacity % static_cast<uint32_t>(B) != 0) {
        show_news(qv::tr("Inconsisten Blocklength \n -> aborting clean_rsa()"));
        return 0;
    }
    qv::secure_buffer payload;
    if (!unpad(x.digits, x.capacity, static_cast<uint32_t>(B), static_cast<uint32_t>(P), payload)) {
        show_news(qv::tr("Inconsistent payload length \n -> aborting clean_rsa()"));
        return 0;
    }
    const uint32_t L = static_cast<uint32_t>(payload.size());
    set_payload(x, payload);
    return L;
}

// Works on a copy, so x keeps its value until the signed blocks are complete.
bool enciph_d_rsa(longnumber& x, const rsa_key& key) {
    if (key.state != 2 && key.state != 3) {
        show_news(qv::tr("signature needs private key!!?!"));
        return false;
    }
    const uint32_t B = ops::byte_length(key.n);
    const int32_t m = static_cast<int32_t>(B) - 1;
    longnumber y;
    y.lock_in_memory();
    y.copy_value(x);
    // This also turns away a modulus too short for the padding, before m is used as a divisor: m
    // must be at least 7, so n needs 8 bytes or more.
    if (prep_rsa(y, m, 2) == 0) return false;
    if (y.capacity % static_cast<uint32_t>(m) != 0) {
        show_news(qv::tr("inconsistent length in enciph\n out of prep_rsa!"));
        return false;
    }
    const uint32_t k = y.capacity / static_cast<uint32_t>(m);
    qv::secure_buffer out(static_cast<size_t>(k) * B);
    qv::secure_buffer block(B);
    longnumber v;
    v.lock_in_memory();
    for (uint32_t i = 0; i < k; ++i) {
        std::memcpy(block.data(), y.digits + static_cast<size_t>(i) * m, static_cast<size_t>(m));
        // The zero top byte keeps the block's value below n, which has B significant bytes.
        block[B - 1] = 0;
        v.set_bytes(block.data(), static_cast<int32_t>(B));
        if (!ops::rsa_raise_d(v, key) || ops::byte_length(v) > B) {
            show_news(qv::tr("signature needs private key!!?!"));
            return false;
        }
        // Results shorter than B bytes leave their high bytes in the slot untouched, so every
        // result stays at a fixed offset for deciph_e_rsa.
        std::memcpy(out.data() + static_cast<size_t>(i) * B, v.digits, ops::byte_length(v));
    }
    return x.set_bytes(out.data(), static_cast<int32_t>(out.size())) == 1;
}

bool deciph_e_rsa(longnumber& x, const rsa_key& key) {
    const uint32_t B = ops::byte_length(key.n);
    if (B < 2) {
        show_news(qv::tr("inconsistent length in deciph\n out Blockmodulus!"));
        return false;
    }
    const uint32_t k = x.capacity / B;
    // One surplus byte above the last whole block is tolerated and ignored: with B = 128, a
    // capacity of 385 gives 3 blocks, while 386 is refused.
    if (k == 0 || x.capacity % B >= 2) {
        show_news(qv::tr("inconsistent length in deciph\n out Blockmodulus!"));
        return false;
    }
    const uint32_t m = B - 1;
    qv::secure_buffer lowered(static_cast<size_t>(k) * m);
    longnumber v;
    v.lock_in_memory();
    for (uint32_t i = 0; i < k; ++i) {
        v.set_bytes(x.digits + static_cast<size_t>(i) * B, static_cast<int32_t>(B));
        // A correctly signed block had a zero top byte, so its result must fit in m = B - 1 bytes.
        if (!ops::rsa_raise_e(v, key, ops::rsa_base::open) || ops::byte_length(v) >= B) {
            show_news(qv::tr("error in deciph_e_rsa \n hibyte not zero"));
            return false;
        }
        std::memcpy(lowered.data() + static_cast<size_t>(i) * m, v.digits, ops::byte_length(v));
    }
    // unpad relies on this check, since m comes from the key's modulus.
    if (!padding_fits(static_cast<int32_t>(m), 2)) {
        show_news(qv::tr("too much padding error! \n nothing left for codin!"));
        return false;
    }
    qv::secure_buffer payload;
    if (!unpad(lowered.data(), static_cast<uint32_t>(lowered.size()), m, 2, payload)) {
        show_news(qv::tr("Inconsistent payload length \n -> aborting clean_rsa()"));
        return false;
    }
    set_payload(x, payload);
    return true;
}

bool export_rsa_key(const rsa_key& key, const wxString& folder) {
    if (key.state < 1) {
        show_news(qv::tr("Key not verfied, cannot export!"));
        return false;
    }
    // The id becomes a file name: it must not name another folder.
    const std::string id = ops::bytes_of(key.id);
    // An id that safe_base_name would alter is refused, not exported under the altered name.
    if (id.empty() || qv::safe_base_name(id) != id || id.find('\\') != std::string::npos) {
        show_news(qv::tr("The key id is not a plain file name, cannot export!"));
        return false;
    }
    std::string path = id + ".r_exp";
    if (!folder.empty()) path = ops::bytes_of(folder) + "/" + path;
    longnumber e, n;
    e.copy_value(key.e);
    n.copy_value(key.n);
    wxString e_dec, n_dec;
    if (!e.to_dec(e_dec) || !n.to_dec(n_dec)) return false;
    // Only the public parts e and n go into the text, in decimal.
    const std::string text = "id: " + id + "  Name: " + ops::bytes_of(key.name) + "  \n e: " +
                             ops::bytes_of(e_dec) + "  n: " + ops::bytes_of(n_dec) + " ";
    if (!qv::replace_file_atomically(path, text, 0644, qv::ExistingFile::keep_as_old)) {
        show_news(qv::tr("File could not be opened for writing 8-O "));
        return false;
    }
    return true;
}

bool write_sig_text(const wxString& path, const longnumber& number) {
    longnumber v;
    v.copy_value(number);
    wxString dec;
    if (!v.to_dec(dec)) return false;
    if (!qv::replace_file_atomically(ops::bytes_of(path), "rsg: " + ops::bytes_of(dec), 0644,
                                     qv::ExistingFile::keep_as_old)) {
        show_news(qv::tr("sig_text \n not opened error"));
        return false;
    }
    return true;
}
