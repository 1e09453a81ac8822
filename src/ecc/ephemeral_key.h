// The per-signature values of a signer, computed ahead of the signature on
// the signing dialog's worker: k, k^-1 mod q and r = x(k*G), with the name of
// the domain they belong to.
#pragma once
#include "curve.h"
#include "sign.h"

#include <cstdint>
#include <wx/string.h>

class ephemeral_key {
public:
    uint8_t first = 0;   // cleared by reset()
    uint8_t ready = 0;   // a precomputation has finished
    uint8_t empty = 1;   // no usable values
    uint8_t busy = 0;    // a precomputation is under way
    longnumber k;        // the ephemeral scalar, in [1, q - 1]
    longnumber k_inv;    // k^-1 mod q
    longnumber r;        // x(k*G) in 0 .. p - 1, not reduced mod q
    wxString name;       // the domain of the last precomputation

    ephemeral_key();
    ~ephemeral_key();
    ephemeral_key(const ephemeral_key&) = delete;
    ephemeral_key& operator=(const ephemeral_key&) = delete;

    // Clears k and k_inv, ready := 0, name := "empty", empty := 1, first := 0.
    void reset();

    // Draws k uniformly in [1, q - 1] and fills k_inv, r and name; 1 on
    // success, 0 on failure (a domain whose q allows no such k, or no
    // inverse). threaded is passed to the scalar multiplication.
    int32_t precompute(const ell_domain& domain, uint8_t threaded);
    sign_result sign_file(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r, longnumber& s, wxString& hash_name);   // sign.h
};
