// Signing a file: ECDSA-form signatures (r, s) over a hash of the file.
//
// The form is fixed, since signatures travel between installations:
//   e = the file's digest read least significant byte first (digest byte 0
//       is the number's byte 0), reduced mod q as a whole (not cut to the
//       bit length of q);
//   r = x(k*G), NOT reduced mod q (it may exceed q);
//   s = k^-1 * (e + d*r) mod q, with d*r reduced mod q.
// r and s travel as lower-case hexadecimal, together with the hash name.
#pragma once
#include "curve.h"

#include <cstdint>
#include <wx/string.h>

// What the signing routines give: the numbers are those their callers count
// on (a negative result is a failure).
enum class [[nodiscard]] sign_result : int {
    failed = -1,   // told to the user; r and s untouched
    done = 0,      // r and s written
};

// What sig_file_hash gives.
enum class [[nodiscard]] sig_hash_result : int {
    refused = -1,   // an unknown hash name while verifying
    failed = 0,     // the hash routine failed
    hashed = 1,     // e holds the hash
};

// Who asks for a file hash: the routines' progress windows and messages are
// turned on differently for each, and only signing replaces an unknown name.
enum class sig_hash_use {
    signing,      // the caller's show for "Zozud_5" and the 512-byte names
    presigned,    // show on for every routine
    verifying,    // the caller's show for "Zozud_5", "Zozud_x2", "Zozud_o2",
                  // the 512-byte names and "skein"; warns for "Zozud_l";
                  // refuses an unknown name
};

// e := the hash of the file by hash name:
//   "Mjifs_0_5" 128 bytes, "sha2" SHA-256, "sha4" SHA-512, "JH" JH-512,
//   "Zozud_3" 128, "Zozud_4" 256, "Zozud_5" 256, "Zozud_x2" and "Zozud_o2"
//   256, "Zrvbe_y1", "Akwcc_i9", "Zozud_l", "Zozud_lx", "Zozud_lx3",
//   "Zozud_lc", "Zozud_ld", "Zozud_lb", "Zozud_b", "Zozud_c", "Zozud_d" 512,
//   "skein" Skein-1024 (128 bytes).
// An unknown name: when signing, "Mjifs_0_5" after a message, and hash_name
// is set to "Mjifs_0_5"; when verifying, a message and -1.
sig_hash_result sig_file_hash(longnumber& e, const wxString& path, wxString& hash_name, bool show, sig_hash_use use);

// Signs the file with the private scalar d on the domain. With deterministic
// clear, k is drawn uniformly from [1, q - 1] out of the random pool (drawn
// again in the rare case that r or s comes out zero); with it set, k is
// derived from the hash, d and the determinate text (cut to 100 characters
// in the caller's variable after a message; its Windows-1252 bytes are
// used), so the same inputs give the same signature.
// Returns done with r and s written, or failed after a message with r and s
// untouched: a missing file, a failed hash, a refused per-signature scalar,
// or a deterministic scalar that gives r = 0 or s = 0.
// An unknown hash name is replaced as sig_file_hash says.
sign_result ell_sign_file(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r,
                          longnumber& s, wxString& hash_name, bool show, bool deterministic, wxString* determinate);

// The short form: "Mjifs_0_5" to (byte length of q) - 1 bytes, a uniform
// random k, k*G formed on the calling thread. Fails for a missing file or a
// failed hash.
sign_result ell_sign_file_simple(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r,
                                 longnumber& s);

// ephemeral_key::sign_file(file, domain, d, r, s, hash_name) -> sign_result:
// signs with the record's precomputed r and k^-1 when the record is ready,
// not empty and made for this domain (by name); otherwise, and when r or s
// would be zero, it signs as ell_sign_file does with a random k (show on).
// Every hash routine shows its window. After a signature from the record,
// the record is reset (spent); a missing file or a failed hash leaves it as
// it was.

// The steps of a signature, named so that the timing rows can time each one
// and the tests can reach them.
namespace sign_detail {

enum class multiply_by { jacobian_threaded, projective };

// k := the deterministic nonce, reduced below q, from the hash e, the private
// scalar d and the determinate word (may be null). False after a message.
bool derived_scalar(longnumber& k, const longnumber& e, const longnumber& d, const longnumber& q,
                    wxString* determinate);
// False (after a message) for k + 2 > q; a message, and true, for k < 257.
bool scalar_acceptable(const longnumber& k, const longnumber& q);
// s := k^-1 * (e + d*r) mod q; false when it comes out zero.
bool signature_s(const longnumber& e_mod_q, const longnumber& r, const longnumber& k_inv, const longnumber& d,
                 const longnumber& q, longnumber& s);
// r := x(k*G) (unreduced), then s from it. False when r or s is zero.
bool sign_with_scalar(const longnumber& e_mod_q, const longnumber& k, const ell_domain& domain,
                      const longnumber& d, longnumber& r, longnumber& s, multiply_by how);
// The deterministic signature of the hash e (e_mod_q its reduction).
bool sign_deterministic(const longnumber& e, const longnumber& e_mod_q, const ell_domain& domain,
                        const longnumber& d, wxString* determinate, longnumber& r, longnumber& s);

}  // namespace sign_detail
