// Shared pieces of the elliptic cipher tests: keys, the decipher operation
// as a round-trip step, reproducible random sources and cap answers.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "algorithms.h"
#include "cipher_support.h"
#include "ecc_state.h"
#include "elliptic_cipher.h"
#include "elliptic_decipher.h"
#include "elliptic_header.h"
#include "files.h"
#include "hybrid.h"
#include "keys.h"
#include "point_encipher.h"
#include "reze_cap.h"
#include "splice.h"
#include "bytes_util.h"
#include "test_env.h"

namespace enctest {

// A key pair on the current domain ("p256r1").
struct key_pair {
    ell_privkey priv;
    ell_pubkey pub;
};

inline key_pair make_keys(std::int32_t d, const wxString& key_id = "kid42") {
    ell_privkey priv(d, current_domain, key_id, "Pellomarr");
    ell_pubkey pub(priv.A, current_domain.name, key_id, "Pellomarr");
    return {priv, pub};
}

// What the deciphering side leaves: the restored file (the document for a
// signed compound) and, for a compound, the signature text.
struct restored {
    std::string path;         // in the cipher file's folder, under the stored name
    std::string name;         // the stored name (without ".sf" for a compound)
    std::string signature;    // the compound's signature text, up to "end_sig:"
    wxString algorithm;
    bool compound = false;
};

inline std::string folder_of(const std::string& path) { return path.substr(0, path.find_last_of('/')); }

// Deciphers `cipher` with `priv` through the program's decipher operation.
// `cap_keyword` empty: no cap expected; otherwise the key word of the cap
// ("intrinsic" for an intrinsic cap, which needs no word). Returns false
// (with a test failure message in `why`) when the operation fails. The
// signature file of a compound is read into `signature` and removed.
inline bool decipher_elliptic(const std::string& cipher, const ell_privkey& priv, const wxString& cap_keyword,
                              bool legacy, restored& out, std::string& why) {
    decipher_request request;
    request.cipher_path = wxString::FromUTF8(cipher);
    request.key = priv;
    request.show_progress = false;
    int asked = 0;
    const cap_question ask = [&] {
        cap_answer a;
        a.given = ++asked == 1 && !cap_keyword.empty();
        a.keyword = cap_keyword;
        a.legacy = legacy;
        return a;
    };
    decipher_report report;
    const decipher_outcome o = decipher_elliptic_file(request, [] { return true; }, ask, nullptr, report);
    if (o != decipher_outcome::deciphered && o != decipher_outcome::split) {
        why = "decipher outcome " + std::to_string(static_cast<int>(o));
        return false;
    }
    if (report.capped != !cap_keyword.empty()) {
        why = "cap found where none was expected, or the other way round";
        return false;
    }
    out.algorithm = report.header.algorithm;
    out.path = report.restored;
    out.name = out.path.substr(out.path.find_last_of('/') + 1);
    out.compound = o == decipher_outcome::split;
    if (out.compound) {
        out.signature = qvtest::read_file(report.signature);
        std::remove(report.signature.c_str());
    }
    return true;
}

// The engines' own draws (IVs, padding) from the system's generator, as the
// program's start-up call would give them the pool's.
inline void install_engine_source() {
    qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
        return n <= 0xffffffffu && longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n));
    });
}

using byte_source = std::function<bool(unsigned char* out, std::size_t n)>;

// A reproducible stream of bytes, picked by `seed`; `prefix` bytes come
// first, over and over, for the first `prefix_count` draws.
inline byte_source fixed_source(std::uint64_t seed, const std::string& prefix = "", std::size_t prefix_count = 0) {
    auto state = std::make_shared<std::uint64_t>(seed * 0x9e3779b97f4a7c15ULL + 1);
    auto drawn = std::make_shared<std::size_t>(0);
    return [state, drawn, prefix, prefix_count](unsigned char* out, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i, ++*drawn) {
            if (*drawn < prefix_count) {
                out[i] = static_cast<unsigned char>(prefix[*drawn % prefix.size()]);
                continue;
            }
            std::uint64_t& x = *state;
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            out[i] = static_cast<unsigned char>(x >> 24);
        }
        return true;
    };
}

// Every random byte of a run (the pool's numbers and the engines' own draws)
// from `next`, for golden files; removed at the end of scope.
class FixedRandom {
public:
    explicit FixedRandom(std::uint64_t seed) : FixedRandom(fixed_source(seed)) {}
    explicit FixedRandom(const byte_source& next) {
        longnumber::set_random_source([next](unsigned char* out, std::uint32_t n) { return next(out, n); });
        qv_cipher::set_random_source(next);
    }
    ~FixedRandom() {
        longnumber::set_random_source(nullptr);
        install_engine_source();
    }
    FixedRandom(const FixedRandom&) = delete;
    FixedRandom& operator=(const FixedRandom&) = delete;
};

inline cap_question answer_cap(const wxString& keyword, bool legacy = false) {
    return [keyword, legacy] {
        cap_answer a;
        a.given = true;
        a.keyword = keyword;
        a.legacy = legacy;
        return a;
    };
}

inline cap_question refuse_cap() {
    return [] { return cap_answer{}; };
}

using qvtest::pattern;

}  // namespace enctest
