// Algorithm numbers, keyed development by number and the Feistel network.
#include "keyed.h"
#include "developments.h"
#include "flight.h"
#include "memblo.h"
#include "mixers.h"
#include "oneway_internal.h"

#include "messages.h"
#include "thread_setting.h"
#include <wx/intl.h>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

// Turns an algorithm name into a number, and uses that number to run a keyed one-way function,
// alone or as the round function of a Feistel network. A block handed to dofeistel is split into
// halves; each round passes a copy of one half to roundfun, which calls k_develop_f4, kbytmixx or
// kdevelop_b_f3, and XORs the result into the other half. k_develop_f4 builds key, block and data
// into one scratch buffer and lets develop_by_number pick the development. The overloads taking a
// name only look up the number and forward. Failure travels upwards as false, usually with a
// message at each level.
std::int32_t algo_number(wxString name) {
    static const struct {
        const char* name;
        std::int32_t number;
    } table[] = {
        {"Mjifs_0_5", 18}, {"Zozud_3", 19},  {"Zozud_4", 0},   {"Zozud_5", 1},   {"Zozud_x2", 2},
        {"Zrvbe_y1", 3},   {"Zozud_o2", 4},  {"Akwcc_i9", 5},  {"Zozud_l", 6},   {"Zozud_ls", 7},
        {"Zozud_l3", 8},   {"Zozud_lc", 9},  {"Zozud_ld", 10}, {"Zozud_lb", 11}, {"flight", 15},
        {"flightx", 16},   {"threefish", 17}, {"chimera", 20},
    };
    // The table text goes through qv::tr before the comparison, so a caller's name has to match
    // what qv::tr returns for the entry.
    for (const auto& e : table)
        if (name == qv::tr(e.name)) return e.number;
    return 1001;
}

namespace {

// The development of an algorithm number over `n` bytes at w.
bool develop_by_number(u32 algorithm, u8* w, int n, int rounds, memblo* blocks) {
    // Numbers 12, 13 and 14 have no name in algo_number and are reached only by number. Only
    // algorithm 6 uses `blocks`.
    switch (algorithm) {
        case 0: return develop_e(w, n, rounds);
        case 1: return develop_x_f5(w, n, rounds, 5);
        case 2: return develop_x(w, n, rounds, 2);
        case 3: return develop_x(w, n, rounds, 5);
        case 4: return develop_o(w, n, rounds, 2, 0);
        case 5: return develop_o(w, n, rounds, 5, 2);
        case 6: return develop_l(w, n, rounds, blocks);
        case 7: return develop_ls(w, n, rounds, 2, 1, 1);
        case 8: return develop_ls(w, n, rounds, 3, 1, 1);
        case 9:
        case 12: return develop_ln(w, n, rounds, 3, 1, 1);
        case 10:
            return thread_setting() >= 8 ? develop_ln2_mt(w, n, rounds, 4, 1, 1) : develop_ln2(w, n, rounds, 4, 1, 1);
        case 11: return develop_ln2(w, n, rounds, 2, 1, 1);
        case 13: return develop_ln2(w, n, rounds, 4, 1, 1);
        case 14:
            return thread_setting() >= 10 ? develop_ln2_mt(w, n, rounds, 2, 1, 1) : develop_ln2(w, n, rounds, 2, 1, 1);
        // `rounds` is not passed on for 15 and 16, so changing it has no effect on these two.
        case 15: return dev_flight(w, n, 1);
        case 16: return dev_flightx(w, n, 1, 1.5f);
        default: return false;
    }
}

}  // namespace

bool k_develop_f4(int len, unsigned char* buf, int keylen, const unsigned char* key, int datalen,
                  const unsigned char* data, int rounds, unsigned algorithm, memblo* blocks) {
    // The parameter is unsigned, so a negative number converted by a caller becomes very large and
    // is refused here too.
    if (algorithm > 16) {
        show_news(qv::tr("unknown algorithm in k_develop_f4"));
        return false;
    }
    // Summed in 64 bits: two large int lengths would overflow an int before the limit below could
    // be tested.
    const long long total = static_cast<long long>(len) + datalen;
    Scratch W;
    if (len < 0 || datalen < 0 || total > 0x7fffffffLL || !W.reset(static_cast<size_t>(total))) {
        show_news(qv::tr("error in applying oneway-fn in k_develop_f4"));
        return false;
    }
    const int n = static_cast<int>(total);
    u8* w = W.get();
    if (keylen >= 1 && key) {
        // The key repeats over the block: with keylen 3, byte 4 is XORed with key[1]. The appended
        // data is not keyed.
        for (int i = 0; i < len; ++i) w[i] = static_cast<u8>(buf[i] ^ key[i % keylen]);
    } else if (len > 0) {
        std::memcpy(w, buf, static_cast<size_t>(len));
    }
    if (datalen > 0) std::memcpy(w + len, data, static_cast<size_t>(datalen));

    bool ok;
    if (algorithm <= 3) {
        ok = develop_by_number(algorithm, w, len, rounds, blocks);
    } else if (algorithm <= 6 && !is_pow2_u(static_cast<u32>(n)) && is_pow2_u(static_cast<u32>(len)) &&
               len > datalen) {
        // Two overlapping windows of len bytes; the second runs whatever the
        // first gave.
        const bool first = develop_by_number(algorithm, w, len, rounds, blocks);
        // With len 64 and datalen 16 the total of 80 is no power of two, so the windows cover
        // bytes 0 to 63 and 16 to 79. This one starts from bytes 16 to 63 as the first left them,
        // so the order of the two calls matters.
        const bool second = develop_by_number(algorithm, w + datalen, len, rounds, blocks);
        ok = first && second;
    } else {
        ok = develop_by_number(algorithm, w, n, rounds, blocks);
    }
    if (!ok) {
        // A half-developed block is of no use to anyone: buf stays as it was.
        show_news(qv::tr("error in applying oneway-fn in k_develop_f4"));
        return false;
    }
    // This is the only write to buf. With len 64 and datalen 16 it takes bytes 8 to 71; datalen /
    // 2 + len never exceeds n.
    if (len > 0) std::memcpy(buf, w + datalen / 2, static_cast<size_t>(len));
    return true;
}

bool roundfun(int len, int datalen, unsigned char* buf, const unsigned char* data, int rounds,
              int keylen, const unsigned char* key, unsigned algorithm) {
    if (len < 0 || datalen < 0) {
        show_news(qv::tr("Error: unknown algorithm number in roundfun!"));
        return false;
    }
    // Private copies: the data may lie inside the block being developed.
    Scratch data_copy(static_cast<size_t>(datalen)), out(static_cast<size_t>(len));
    if (!data_copy || !out) {
        show_news(qv::tr("error in k_develop_f4"));
        return false;
    }
    if (datalen > 0) std::memcpy(data_copy.get(), data, static_cast<size_t>(datalen));
    // The switch may replace the number and the data length for k_develop_f4; cases 18 and 19
    // return without reaching it.
    unsigned number = algorithm;
    int dlen = datalen;
    switch (algorithm) {
        case 0: case 1: case 2: case 3: case 4: case 5: case 7: case 8: case 11: case 15: case 16:
            break;
        // Algorithm 6 develops the half-block alone: with dlen 0, the data plays no part.
        case 6: dlen = 0; break;
        case 9: case 20: number = 9; break;
        case 10: case 13: number = 10; break;
        case 18: {
            // kbytmixx adds the key bytes instead of XORing them. The 20 is its minimum working
            // size: 12 bytes of block plus 4 of data are filled up with the bytes 16 to 19.
            if (!kbytmixx(len, buf, out.get(), datalen, data_copy.get(), rounds, 20, keylen, key)) return false;
            if (len >= 1) std::memcpy(buf, out.get(), static_cast<size_t>(len));
            return true;
        }
        case 19:
            if (!kdevelop_b_f3(len, buf, datalen, data_copy.get(), rounds, 20, keylen, key)) {
                show_news(qv::tr("error in kdevelop_b_f3"));
                return false;
            }
            return true;
        // Numbers 12, 14 and 17 end here, although k_develop_f4 takes the first two and
        // algo_number knows a name for 17.
        default:
            show_news(qv::tr("Error: unknown algorithm number in roundfun!"));
            return false;
    }
    if (!k_develop_f4(len, buf, keylen, key, dlen, data_copy.get(), rounds, number, nullptr)) {
        show_news(qv::tr("error in k_develop_f4"));
        return false;
    }
    return true;
}

bool roundfun(int len, int datalen, unsigned char* buf, const unsigned char* data, int rounds,
              int keylen, const unsigned char* key, const wxString& algorithm) {
    const std::int32_t number = algo_number(algorithm);
    if (number == 1001) return false;
    return roundfun(len, datalen, buf, data, rounds, keylen, key, static_cast<unsigned>(number));
}

bool dofeistel(int len, int datalen, const unsigned char* in, unsigned char* out,
               const unsigned char* data, int rounds, int devrounds, int keylen,
               const unsigned char* key, int algorithm) {
    if (len < 2) {
        show_news(qv::tr("block too small"));
        return false;
    }
    if (len % 2) {
        // Enciphering all but the last byte would leave it in the clear.
        show_news(qv::tr("ERROR\nblocklen must be even!!!\n truncating!!"));
        return false;
    }
    const int h = len / 2;
    const size_t uh = static_cast<size_t>(h);
    // Only the low 8 bits count: 200 becomes -56 and runs backward, while 256 becomes 0 and
    // copies.
    const int r = static_cast<std::int8_t>(static_cast<u8>(rounds));
    if (r == 0) {
        if (out != in) std::memmove(out, in, static_cast<size_t>(len));
        return true;
    }
    Scratch T(static_cast<size_t>(len));
    if (!T) {
        show_news(qv::tr("roundfun ERROR!"));
        return false;
    }
    u8* t = T.get();
    // The rounds read from t and write to out, which is why `in` and `out` may be the same block.
    std::memcpy(t, in, static_cast<size_t>(len));
    const unsigned number = static_cast<unsigned>(algorithm);
    // Held as an int, so -128 gives 128 rounds.
    const int count = r > 0 ? r : -r;
    for (int round = 0; round < count; ++round) {
        const u8* L = t;
        const u8* R = t + h;
        // A forward round turns (L, R) into (R, L ^ F(R)). Every round gets the same data,
        // devrounds and key.
        if (r > 0) {
            std::memcpy(out, R, uh);
            std::memcpy(out + h, R, uh);
            // If this fails, out already holds bytes of an unfinished round.
            if (!roundfun(h, datalen, out + h, data, devrounds, keylen, key, number)) {
                show_news(qv::tr("roundfun ERROR!"));
                return false;
            }
            // L is read from t because the left half of out has already been overwritten with R.
            xor_into(out + h, L, uh);
        } else {
            // A backward round turns (A, B) into (B ^ F(A), A). Given (R, L ^ F(R)) it yields (L,
            // R), so F itself need not be invertible.
            std::memcpy(out + h, L, uh);
            std::memcpy(out, L, uh);
            if (!roundfun(h, datalen, out, data, devrounds, keylen, key, number)) {
                show_news(qv::tr("roundfun ERROR!"));
                return false;
            }
            xor_into(out, R, uh);
        }
        // The finished round becomes the input of the next one.
        std::memcpy(t, out, static_cast<size_t>(len));
    }
    return true;
}

bool dofeistel(int len, int datalen, const unsigned char* in, unsigned char* out,
               const unsigned char* data, int rounds, int devrounds, int keylen,
               const unsigned char* key, const wxString& algorithm) {
    const std::int32_t number = algo_number(algorithm);
    if (number == 1001) return false;
    // The number is a signed integer, so this picks the overload above and does not call itself.
    return dofeistel(len, datalen, in, out, data, rounds, devrounds, keylen, key, number);
}
