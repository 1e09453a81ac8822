/*
 * Locks and unlocks a long number in place and converts the locked block to and from hex text.
 * fix_block settles an even length L, one keyed block M is developed from the key for the chosen
 * name, and each round mixes one half of the number into the other through roundfun. Locking hands
 * its block length to lonu_locked_to_hex; unlocking takes the byte count from
 * lonu_locked_from_hex, so zero bytes at the top survive storage.
 */
#include "lonu_lock.h"


#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "developments.h"
#include "keyed.h"
#include "longnumber.h"
#include "messages.h"
#include "mixers.h"
#include "secure_buffer.h"

namespace {

// Cipher names are protocol literals: compared as written, never translated.
bool name_is(const wxString& name, const char* literal) { return name == literal; }

// Fixes the block length and makes room for it, as the unlock of a stored
// value expects: the recorded length (or the stored one, when larger) decides.
bool fix_block(longnumber& x, uint32_t stored_len, uint32_t* L) {
    uint32_t n = x.len;
    if (n > x.capacity) {
        x.setsize(1);
        n = x.len;
    }
    if (stored_len > n) n = stored_len;
    if (n >= 14 && (n % 2) == 1) {
        // An odd length: recount, then decide again on the fresh length.
        x.setsize(0);
        n = x.len > stored_len ? x.len : stored_len;
    }
    if (n < 14) {
        if (!x.resize(15, 0)) return false;
        *L = 14;
    } else if (n % 2 == 1) {
        if (!x.resize(n + 1, 0)) return false;
        // For n = 15 the block becomes 16 bytes with digits[15] as the zero top byte, giving two
        // halves of 8.
        x.digits[n] = 0;
        *L = n + 1;
    } else {
        if (x.capacity < n && !x.resize(n, 0)) return false;
        *L = n;
    }
    x.len = *L;
    return true;
}

}  // namespace

// Rounds as fix_block does: 0 to 13 give 14, 15 gives 16, 16 stays 16. The two must agree.
uint32_t lonu_block_length(uint32_t len) {
    if (len < 14) return 14;
    return (len % 2) ? len + 1 : len;
}

uint8_t lonu_feistel(longnumber& x, const longnumber& key, int32_t d, int32_t rounds,
                     const wxString& name, uint32_t stored_len, uint32_t* block_len) {
    // This return comes before block_len is written, so the caller's variable keeps its old value.
    if (rounds == 0) return 1;
    longnumber K;
    if (!K.copy_value(key)) return 0;
    const uint32_t klen = K.len;
    if (klen == 0) {
        // Nothing is ever locked under a zero key.
        show_news(qv::tr("roundfun ERROR!"));
        return 0;
    }
    uint32_t L = 0;
    if (!fix_block(x, stored_len, &L)) return 0;
    if (block_len) *block_len = L;

    const int ilen = static_cast<int>(L);
    const int iklen = static_cast<int>(klen);
    unsigned char* round_key;
    // Any name outside these two groups takes the last branch, so an unknown name is not refused
    // until roundfun sees it.
    if (name_is(name, "Zozud_o2") || name_is(name, "Akwcc_i9")) {
        round_key = develop_o_malloc(iklen, K.digits, 4, 3, ilen, 0);
    } else if (name_is(name, "Zozud_l") || name_is(name, "Zozud_ls") || name_is(name, "Zozud_l3") ||
               name_is(name, "Zozud_lc")) {
        round_key = develop_l_malloc(iklen, K.digits, 3, ilen);
    } else {
        round_key = bytmixmalloc(iklen, K.digits, 6, ilen);
    }
    // L matches the ilen passed to the development call. L is at least 14, so an empty M can only
    // mean that call returned null.
    qv::secure_buffer M = qv::adopt_malloced(round_key, L);
    if (M.empty()) {
        show_news(qv::tr("roundfun ERROR!"));
        return 0;
    }

    const uint32_t h = L / 2;
    qv::secure_buffer D(L), S(L), F(h);
    // The rounds work on this copy, so a refusal in any round leaves the bytes of x as they were.
    std::memcpy(D.data(), x.digits, L);
    // Unsigned subtraction gives the magnitude (-3 becomes 3) even for the lowest int32_t, which
    // has no positive counterpart.
    const uint32_t steps = rounds > 0 ? static_cast<uint32_t>(rounds) : 0u - static_cast<uint32_t>(rounds);
    for (uint32_t r = 0; r < steps; ++r) {
        // Forward rounds turn (low, high) into (high, low ^ F(high)); backward
        // rounds turn (low, high) into (high ^ F(low), low).
        const unsigned char* in = rounds > 0 ? D.data() + h : D.data();
        // roundfun writes its result over F, while the unchanged half is still needed in D for the
        // swap.
        std::memcpy(F.data(), in, h);
        if (!roundfun(static_cast<int>(h), iklen, F.data(), K.digits, d, ilen, M.data(), name)) {
            show_news(qv::tr("roundfun ERROR!"));
            return 0;
        }
        if (rounds > 0) {
            std::memcpy(S.data(), D.data() + h, h);
            for (uint32_t i = 0; i < h; ++i) S[h + i] = F[i] ^ D[i];
        } else {
            // A backward round feeds roundfun the same half as the forward round did, so the XOR
            // cancels: 0x0f ^ 0x33 = 0x3c, and 0x3c ^ 0x33 = 0x0f. roundfun need only be
            // repeatable, not invertible.
            std::memcpy(S.data() + h, D.data(), h);
            for (uint32_t i = 0; i < h; ++i) S[i] = F[i] ^ D[h + i];
        }
        std::memcpy(D.data(), S.data(), L);
    }
    std::memcpy(x.write_bytes(longnumber::after_write::stale).data(), D.data(), L);
    x.drop_sparse();
    return 1;
}

uint8_t lonu_encipher(longnumber& x, const longnumber& key, const wxString& name, uint32_t* block_len) {
    return lonu_feistel(x, key, 5, 3, name, 0, block_len);
}

// The 5 and the count of 3 must match lonu_encipher, or values already locked no longer open.
uint8_t lonu_decipher(longnumber& x, const longnumber& key, const wxString& name, uint32_t stored_len) {
    return lonu_feistel(x, key, 5, -3, name, stored_len, nullptr);
}

bool lonu_locked_to_hex(const longnumber& x, uint32_t block_len, wxString& out) {
    uint32_t n = x.current_len();
    // If the top byte of a 16-byte block is zero, the current length may be 15; taking the larger
    // keeps all 32 digits.
    if (block_len > n) n = block_len;
    if (n == 0) {
        out = "0";
        return true;
    }
    static const char hex[] = "0123456789abcdef";
    std::string s(2 * static_cast<size_t>(n), '0');
    for (uint32_t k = 0; k < n; ++k) {
        // Bytes are held least significant first, so k = 0 with n = 16 reads digits[15]; positions
        // past the capacity read as zero.
        uint32_t i = n - 1 - k;
        unsigned char b = i < x.capacity ? x.digits[i] : 0;
        s[2 * k] = hex[b >> 4];
        s[2 * k + 1] = hex[b & 15];
    }
    out = wxString::FromAscii(s.c_str());
    qv::secure_wipe(&s[0], s.size());
    return true;
}

bool lonu_locked_from_hex(longnumber& x, const wxString& text, uint32_t* stored_len) {
    uint32_t digits = 0;
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        uint32_t c = (*it).GetValue();
        if (c < 128 && hex_digit_value(c) < 16) ++digits;
    }
    // Leading zeros count here although the number itself loses them, and an odd count rounds up:
    // 31 digits make 16 bytes. The count is stored even when from_hex then fails.
    if (stored_len) *stored_len = (digits + 1) / 2;
    return x.from_hex(text);
}
