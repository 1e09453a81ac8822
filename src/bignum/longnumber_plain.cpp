// Plain (not modular) products computed in place, the carry step of the byte
// products, and the plain byte-wise difference.
//
// The products take the capacities their byte and column forms give (the
// sum of the lengths; the column buffer rounded to whole words plus four);
// the arithmetic itself runs on 64-bit limbs.
#include "arith.h"
#include "messages.h"
#include "longnumber_extra.h"

using lnum::LimbBuf;
using lnum::limb;
using lnum::Val;

int sqeeze(uint8_t add, unsigned char* buffer, uint32_t pos, uint32_t last) {
    if (add == 0) return 1;
    if (buffer == nullptr || pos > last) {
        show_news(qv::tr("ERROR in sqeeze"));
        return 0;
    }
    unsigned s = buffer[pos] + add;
    buffer[pos] = static_cast<unsigned char>(s);
    bool carry = s > 0xff;
    for (uint32_t p = pos; carry && p < last;) {
        ++p;
        carry = ++buffer[p] == 0;
    }
    if (carry) {
        show_news(qv::tr("ERROR in sqeeze"));
        return 0;
    }
    return 1;
}

int longnumber::sqeeze(uint8_t add, unsigned char* buffer, uint32_t pos, uint32_t last) {
    return ::sqeeze(add, buffer, pos, last);
}

namespace {

// p[0..an+bn) := a * b for the current values of two numbers.
struct Product {
    Val a, b;
    LimbBuf p;
    size_t n;
    Product(const longnumber& x, const longnumber& y) : a(x), b(y), p(a.n + b.n + 1), n(a.n + b.n) {
        lnum::mul(p.get(), a.get(), a.n, b.get(), b.n);
    }
};

}  // namespace

int longnumber::mult_bytes(const longnumber& other) {
    setsize();
    uint32_t g = len + other.current_len();
    if (capacity < g && !resize(g, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    Product prod(*this, other);
    lnum::put(*this, prod.p.get(), prod.n);  // fits: the product has at most g bytes
    return 0;
}

int longnumber::mult_columns(const longnumber& other) {
    setsize();
    uint32_t lt = len;
    uint32_t lo = other.current_len();
    if (capacity < lt + 4 && !resize(lt + 4, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    uint32_t n = ((lt + lo + 2) & ~3u) + 4;
    if (capacity < n && !resize(n, 1)) {
        show_news(qv::tr("ERROR"));
        return -1;
    }
    Product prod(*this, other);
    // The result arrives as a copy of a product buffer of n bytes.
    uint32_t want = lnum::copy_cap(capacity, n);
    if (want != capacity && !resize(want, 0)) return -1;
    drop_sparse();
    lnum::put(*this, prod.p.get(), prod.n);
    return 0;
}

int longnumber::subtract_bytes(const longnumber& other) {
    int c = compare(*this, other);
    if (c < 0) return 0;
    if (c == 0) {
        if (len) std::memset(digits, 0, len);
        len = 0;
        top_bit = -1;
        size_valid = 1;
        return 1;
    }
    if (other.current_len() == 0) return 1;
    Val y(other);
    if (!lnum::sub_shifted(*this, y.get(), y.n, 0, 1)) {
        show_news(qv::tr("ERROR c"));
        return 0;
    }
    return 1;
}
