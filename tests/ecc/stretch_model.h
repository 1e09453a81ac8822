// The key that passphrase stretching makes, computed the long way: the first
// development here, the chain of scalar multiplications in the Python curve
// model (ecc_reference.py), the final mixing and development here again.
// Only the form with a salt: the final mixing without one works on the
// number at the width of its buffer, which the model does not keep.
#pragma once
#include "ecc_test_util.h"
#include "lonu_mixing.h"
#include "oneway.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace ecctest {

// The number before the chain: the text, a zero byte, the salt, developed
// (hex, most significant first), or "" when the development failed.
inline std::string first_development_hex(const wxString& passphrase, const longnumber& salt, int32_t key_length) {
    longnumber N;
    N.from_string_bytes(passphrase);
    std::string src(reinterpret_cast<const char*>(N.digits), N.current_len());
    src.push_back('\0');
    src.append(reinterpret_cast<const char*>(salt.digits), salt.capacity);
    while (!src.empty() && src.back() == '\0') src.pop_back();   // significant bytes only
    unsigned char* k0 = develop_o_malloc(static_cast<int>(src.size()),
                                         reinterpret_cast<const unsigned char*>(src.data()), 2, 5, key_length, 2);
    if (!k0) return "";
    longnumber K0;
    K0.set_bytes(k0, key_length);
    std::free(k0);
    return hex(K0);
}

// The first `key_length` key bytes, most significant first (as
// qvtest::buffer_hex shows them), or "" after a failed step.
inline std::string model_key_hex(const std::string& domain, const wxString& passphrase, const longnumber& salt,
                                 int32_t rounds, int32_t key_length) {
    const std::string k0 = first_development_hex(passphrase, salt, key_length);
    if (k0.empty()) return "";
    // Each round: y, one zero byte, then x at the width of p.
    auto lines = python_lines("c = curve('" + domain + "')\nK = int('" + k0 +
                              "', 16)\nw = (c.p.bit_length() + 7) // 8\n"
                              "for i in range(" + std::to_string(rounds) + "):\n"
                              "    x, y = c.mul(K % c.q, c.G)\n"
                              "    yb = y.to_bytes((y.bit_length() + 7) // 8, 'little')\n"
                              "    b = yb + b'\\0' + x.to_bytes(w, 'little')\n"
                              "    K = int.from_bytes(b, 'little')\n"
                              "print(b[::-1].hex())\n");
    if (lines.size() != 1) return "";
    const std::string& h = lines[0];
    std::string le;
    for (size_t i = h.size(); i >= 2; i -= 2) le.push_back(static_cast<char>(std::stoi(h.substr(i - 2, 2), nullptr, 16)));
    longnumber K;
    K.set_bytes(reinterpret_cast<const unsigned char*>(le.data()), static_cast<int32_t>(le.size()));
    // After the chain: mixed with the salt, cut, developed once more.
    longnumber S;
    S.copy_all(salt);
    if (!lonu_hash_develop_o(K, 2, &S, static_cast<uint32_t>(key_length), 0, 0)) return "";
    K.resize(static_cast<uint32_t>(key_length) + 2, 0);
    K.setsize(1);
    unsigned char* fin = develop_o_malloc(static_cast<int>(K.len), K.digits, 2, 5, key_length, 2);
    if (!fin) return "";
    longnumber expect;
    expect.set_bytes(fin, key_length);
    std::free(fin);
    return qvtest::buffer_hex(expect, static_cast<uint32_t>(key_length));
}

}  // namespace ecctest
