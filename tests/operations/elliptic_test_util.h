// The deciphering side of elliptic cipher files, as the tests need it for
// round trips: take off a cap, read the header, regain the key with d^-1,
// decipher the body with the built readers, restore the plaintext under its
// stored name and split a signed compound.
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
#include "elliptic_header.h"
#include "files.h"
#include "hybrid.h"
#include "keys.h"
#include "point_encipher.h"
#include "reze_cap.h"
#include "splice.h"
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

// Deciphers `cipher` with `priv`. `cap_keyword` empty: no cap; otherwise the
// key word ("intrinsic" for an intrinsic cap). Returns false (with a test
// failure message in `why`) when any step fails.
inline bool decipher_elliptic(const std::string& cipher, const ell_privkey& priv, const wxString& cap_keyword,
                              bool legacy, restored& out, std::string& why) {
    std::int32_t offset = 0;
    elliptic_header header;
    if (!cap_keyword.empty()) {
        const std::string snippet = qv::private_temp_path("snippet");
        if (!decap_file(cap_keyword, wxString::FromUTF8(cipher), wxString::FromUTF8(snippet), "X:", priv.A, offset,
                        false, true, legacy)) {
            why = "decap failed";
            return false;
        }
        const header_scan h = read_elliptic_header(wxString::FromUTF8(snippet), header);
        std::remove(snippet.c_str());
        if (h != header_scan::complete) {
            why = "capped header unreadable";
            return false;
        }
    } else {
        if (read_elliptic_header(wxString::FromUTF8(cipher), header) != header_scan::complete) {
            why = "header unreadable";
            return false;
        }
        if (!find_terminator(wxString::FromUTF8(cipher), "X:", offset, 1000)) {
            why = "no end mark";
            return false;
        }
    }
    ell_domain domain;
    if (!find_known_domain(header.domain_name, domain) || !recipient_point_usable(header.B, domain)) {
        why = "header domain or point refused";
        return false;
    }
    longnumber key;
    if (!ell_deciph_point(priv.d, header.B, key, domain)) {
        why = "key agreement failed";
        return false;
    }
    key.setsize(1);
    key.grow(4);
    qv_cipher::engine_params p{};
    if (!qv_cipher::hybrid_body_params(header.algorithm, p)) {
        why = "no parameters for the algorithm";
        return false;
    }
    out.algorithm = header.algorithm;
    std::string plain_path;
    if (!decipher_hybrid(offset, cipher, plain_path, key.digits, static_cast<std::int32_t>(key.len), p.w, p.v, p.M,
                         1, header.algorithm, false)) {
        why = "body decipher failed";
        return false;
    }
    const qv_cipher::algorithm_row* row = qv_cipher::find_algorithm(header.algorithm);
    const bool block = row && (row->kind == qv_cipher::engine_kind::block || row->kind == qv_cipher::engine_kind::aes);
    const std::string folder = folder_of(cipher);
    if (block) {
        // The block family's stream comes back unsplit: the first-level
        // header ends at the first "X:".
        const std::string stream = qvtest::read_file(plain_path);
        std::remove(plain_path.c_str());
        const std::size_t end = stream.find("X:");
        if (end == std::string::npos) {
            why = "no end of the first-level header";
            return false;
        }
        out.name = qv_cipher::stored_file_name(stream.substr(0, end));
        if (out.name.empty()) {
            why = "stored name unreadable";
            return false;
        }
        out.path = folder + "/" + out.name;
        qvtest::write_file(out.path, stream.substr(end + 2));
    } else {
        out.path = plain_path;
        out.name = plain_path.substr(plain_path.find_last_of('/') + 1);
    }
    if (out.name.size() > 3 && out.name.compare(out.name.size() - 3, 3, ".sf") == 0) {
        const std::string compound = qvtest::read_file(out.path);
        std::remove(out.path.c_str());
        const std::size_t sig_end = compound.find("end_sig:");
        const std::size_t split = sig_end == std::string::npos ? sig_end : compound.find("split_here:", sig_end);
        if (split == std::string::npos) {
            why = "compound does not split";
            return false;
        }
        out.compound = true;
        out.signature = compound.substr(0, sig_end);
        out.name = out.name.substr(0, out.name.size() - 3);
        out.path = folder + "/" + out.name;
        qvtest::write_file(out.path, compound.substr(split + 11));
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

inline std::string pattern(std::size_t n, std::uint32_t seed) {
    std::string s(n, '\0');
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        s[i] = static_cast<char>(x >> 11);
    }
    return s;
}

}  // namespace enctest
