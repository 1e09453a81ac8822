// Keys for the RSA-form tests, made by Python at test time, and byte helpers.
#pragma once
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "bytes_util.h"
#include "longnumber.h"
#include "number_hex.h"
#include "rsa_form.h"
#include "test_env.h"

namespace opstest {

using qvtest::Bytes;
inline std::string hex_lsb(const unsigned char* p, size_t n) { return qvtest::hex(p, n); }

// A number from its big-endian hex text (as Python's format(v, 'x') gives).
inline longnumber num(const std::string& hex) {
    longnumber x;
    x.from_hex(wxString::FromAscii(hex.c_str()));
    return x;
}

inline std::string to_hex(const longnumber& v) { return qvtest::number_hex(v); }

// A number whose buffer is exactly these bytes (least significant first).
inline longnumber exact(const Bytes& b) {
    longnumber x;
    x.set_bytes(b.data(), static_cast<int32_t>(b.size()));
    return x;
}

// The prime-search helpers every Python script here starts with.
inline const char* python_primes() {
    return R"PY(
def is_prime(n):
    if n < 2: return False
    small = [2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37, 41]
    for sp in small:
        if n % sp == 0: return n == sp
    d, s = n - 1, 0
    while d % 2 == 0: d //= 2; s += 1
    for a in small:
        x = pow(a, d, n)
        if x in (1, n - 1): continue
        for _ in range(s - 1):
            x = x * x % n
            if x == n - 1: break
        else:
            return False
    return True
def key_from(start_p, start_q, e=65537):
    p = start_p
    while True:
        while not is_prime(p): p += 1
        if (p - 1) % e: break
        p += 1
    q = start_q
    while True:
        while not is_prime(q): q += 1
        if (q - 1) % e and q != p: break
        q += 1
    phi = (p - 1) * (q - 1)
    return p, q, p * q, e, pow(e, -1, phi)
)PY";
}

// Key numbers as hex: p, q, n, e, d.
struct KeyNumbers {
    std::string p, q, n, e, d;
};

// The two keys of these tests, made in one run of Python: an 8-byte modulus
// from the two largest 32-bit primes, and a 64-byte one.
inline const std::vector<KeyNumbers>& python_keys() {
    static const std::vector<KeyNumbers> keys = [] {
        const std::string out = qvtest::run_python(
            std::string(python_primes()) +
            "for k in (key_from(4294967291, 4294967279), key_from(2**255 + 2**200 + 12345, 2**256 - 2**201 + 777)):\n"
            "    print(' '.join(format(v, 'x') for v in k))\n");
        std::istringstream in(out);
        std::vector<KeyNumbers> v(2);
        for (KeyNumbers& k : v) in >> k.p >> k.q >> k.n >> k.e >> k.d;
        return v;
    }();
    return keys;
}
inline const KeyNumbers& small_key() { return python_keys()[0]; }
inline const KeyNumbers& large_key() { return python_keys()[1]; }

inline void make_private(rsa_key& out, const KeyNumbers& k, bool with_factors, const char* id = "k1") {
    if (with_factors) {
        rsa_key r(id, "Ann Example", 0, num(k.e), num(k.p), num(k.q), num(k.d));
        out.assign(r);
    } else {
        rsa_key r(id, "Ann Example", 0, num(k.e), num(k.n), num(k.d));
        out.assign(r);
    }
}

}  // namespace opstest
