/*
 * Measures how evenly a chosen mixer or development spreads byte values. A counter block starts at
 * zero and steps by one, byte 0 lowest; a copy of each state goes through the test picked by name
 * from a table, and the result's bytes are tallied by value. The counter itself is never mixed, so
 * the blocks are independent of each other.
 */
#include "statistics.h"
#include "developments.h"
#include "mixers.h"
#include "oneway_internal.h"

#include "messages.h"
#include <wx/intl.h>

#include <functional>

using namespace qv_oneway;
using u8 = std::uint8_t;
using u32 = std::uint32_t;

namespace {

using Transform = std::function<void(u8*, int, int)>;

// Repeats a whole sequence, so its steps alternate: two rounds of mult_add run product, sum,
// product, sum. With R of 0 or less the block stays as it is.
void times(int R, u8* b, int n, const std::function<void(u8*, int)>& f) {
    for (int r = 0; r < R; ++r) f(b, n);
}

// `run` works in place on a block of n bytes with R rounds.
struct Test {
    const char* name;
    Transform run;
};

const Test kTests[] = {
    {"bytadd_solo", [](u8* b, int n, int R) { bytadd_sum(n, b, b, R); }},
    {"bytadd_a_solo", [](u8* b, int n, int R) { bytadd(n, b, b, R, 1, 3); }},
    {"bytmult_solo", [](u8* b, int n, int R) { bytmult_carry(n, b, b, R); }},
    {"bytmult_a_solo", [](u8* b, int n, int R) { bytmult(n, b, b, R, 1, 3); }},
    {"bytperm_solo", [](u8* b, int n, int R) { bytperm(n, b, b, R); }},
    {"mult_add", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { bytmult_carry(m, x, x, 1); bytadd_sum(m, x, x, 1); });
     }},
    {"mult_a_add", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { bytmult(m, x, x, 1, 5, 3); bytadd_sum(m, x, x, 1); });
     }},
    {"mult_a_add_a", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { bytmult(m, x, x, 1, 5, 3); bytadd(m, x, x, 1, 1, 3); });
     }},
    {"add_mult", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { bytadd_sum(m, x, x, 1); bytmult_carry(m, x, x, 1); });
     }},
    {"add_a_mult_a", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { bytadd(m, x, x, 1, 1, 3); bytmult(m, x, x, 1, 1, 3); });
     }},
    {"int_add", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) { chain(x, m, 17, 3); bytadd_sum(m, x, x, 1); });
     }},
    {"int_add_combl", [](u8* b, int n, int R) {
         times(R, b, n, [](u8* x, int m) {
             chain(x, m, 17, 3);
             bytadd_sum(m, x, x, 1);
             bytrot(m, x, 1);
         });
     }},
    {"dev_a_half", [](u8* b, int n, int R) {
         // Unlike int_add_combl, this chains once, then does all R hop rounds before the R
         // rotation rounds.
         chain(b, n, 17, 3);
         bytadd_hop(n, b, b, R);
         bytrot(n, b, R);
     }},
    {"dev_a_full", [](u8* b, int n, int R) { develop_a(b, n, R); }},
    {"dev_e", [](u8* b, int n, int R) { develop_e(b, n, R); }},
};

}  // namespace

// An unknown test or n below 1 leaves `counts` untouched; when memory runs out they are already
// zeroed.
bool counter_chain_freq(u32 counts[256], int kbytes, int n, const wxString& test, int rounds) {
    const Test* t = nullptr;
    for (const Test& k : kTests)
        if (test == k.name) t = &k;
    if (!t) {
        show_news(qv::tr("unknown test in counter chain freq"));
        return false;
    }
    if (n < 1) return false;
    // The tally covers kbytes × 256 bytes, so kbytes is the mean count per value: 4 gives 1024
    // bytes.
    const u32 total = static_cast<u32>(kbytes) * 256u;
    const u32 blocks = total / static_cast<u32>(n);
    for (int i = 0; i < 256; ++i) counts[i] = 0;
    Scratch counter(static_cast<size_t>(n)), work(static_cast<size_t>(n));
    if (!counter || !work) return false;
    std::memset(counter.get(), 0, static_cast<size_t>(n));
    u32 counted = 0;
    // One block beyond the quotient covers a remainder: 1024 bytes with n = 100 take ten full
    // blocks and 24 bytes of an eleventh.
    for (u32 block = 0; block <= blocks; ++block) {
        std::memcpy(work.get(), counter.get(), static_cast<size_t>(n));
        t->run(work.get(), n, rounds);
        for (int i = 0; i < n; ++i) {
            if (counted == total) return true;
            ++counts[work.get()[i]];
            ++counted;
        }
        if (counted == total) return true;
        // The counter keeps n bytes: it wraps at 256^n.
        for (int i = 0; i < n && ++counter.get()[i] == 0; ++i) {
        }
    }
    show_news(qv::tr("should not run into this message ?!"));
    return false;
}
