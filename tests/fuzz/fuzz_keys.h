// Fixed keys for the fuzz targets and their seed writer: the targets read
// what these keys wrote.
#pragma once
#include "longnumber.h"
#include "rsa_form.h"

namespace qvfuzz {

// A 640-bit RSA-form private key with its factors (state 3).
inline const rsa_key& rsa_test_key() {
    static const rsa_key key = [] {
        longnumber p, q, e, d;
        p.from_hex("a8aaca51b98c67c215bd448ff26149edbe4c5ce666c1494e7691b06f6555abfeb8c9817af8be8831");
        q.from_hex("8c3ba85923bc91526d6b987a73309b95c25e114fff18fe335534a034e8009d9073f6e53d3853933d");
        e.from_hex("10001");
        d.from_hex("6b19519f66ca38a30fed9514480207b69c8fa262509801b442a384c58afda94b0c950b837d9270e2f6545a5e"
                   "14c08a377eb3bbc6c93829dbebee51af0c1ef005d8e45c3dd41cf51bf5d10213270e701");
        return rsa_key("fuzz", "Fuzz", 0, e, p, q, d);
    }();
    return key;
}

// Parameters of the RSA-form file cipher in the seeds and the target.
constexpr int8_t rsa_rounds = 2;
constexpr int32_t rsa_devrounds = 1;
constexpr int32_t rsa_half_block = 32;

}  // namespace qvfuzz
