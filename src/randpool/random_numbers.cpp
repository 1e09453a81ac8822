#include "random_numbers.h"


#include "longnumber.h"
#include "messages.h"

int lonu_makerand_below(longnumber& x, const longnumber& limit) {
    const uint32_t L = limit.current_len();
    if (L == 0) {
        // No value lies below zero.
        show_news(qv::tr("err in makerand"));
        return 0;
    }
    // makerand(L) draws the L bytes in order, turns an all-zero draw into 1
    // and puts two zero bytes on top; one of them is the byte L kept here.
    if (!x.makerand(static_cast<int32_t>(L))) return 0;
    if (!x.resize(L + 1, 0)) return 0;
    const unsigned char b = limit.digits[L - 1];
    auto w = x.write_bytes();
    const unsigned char t = w[L - 1];
    if (t > b) {
        w[L - 1] = static_cast<unsigned char>(t % b);
    } else if (t == b) {
        w[L - 1] = static_cast<unsigned char>(t - 1);
    }
    return 1;
}
