// RSA-form routines: a key record with its self-checks, block padding, the
// block-wise private and public power over a padded number, a text export of
// the public half, a signature text file, and a hybrid file cipher whose
// session key is raised with the RSA key and whose body runs through the
// Feistel network.
//
// Random bytes (session keys, padding, fill) come from the program's random
// pool. Files that replace something are written atomically; a read error,
// a short read or a damaged length is a failure, never a result cut short.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "longnumber.h"

struct rsa_key {
    // 0 unusable; 1 public half only; 2 private key that passed the plain
    // check; 3 private key with its prime factors that passed the residue check.
    uint8_t state = 0;
    longnumber e;       // public exponent
    longnumber n;       // modulus
    longnumber d;       // private exponent (0 in a public record); kept locked
    longnumber p, q;    // prime factors (only in state 3); kept locked
    longnumber spare;   // never set or read
    int32_t blocksize = 0;  // payload bytes per cipher block (session key length)
    wxString id;
    wxString name;
    wxString spare_text;    // never set or read

    // An unusable record named "default" / "Jon Doe".
    rsa_key();
    // The public half: state 1.
    rsa_key(const wxString& id, const wxString& name, int32_t blocksize, const longnumber& e,
            const longnumber& n);
    // A private key: state 2 when the exponents invert each other, else 0.
    // Block size 0 is replaced by check_blocksize().
    rsa_key(const wxString& id, const wxString& name, int32_t blocksize, const longnumber& e,
            const longnumber& n, const longnumber& d);
    // A private key from its factors (n := p q): state 3 when the residue
    // round trip holds, else 2 when the plain one does, else 0.
    rsa_key(const wxString& id, const wxString& name, int32_t blocksize, const longnumber& e,
            const longnumber& p, const longnumber& q, const longnumber& d);
    ~rsa_key() = default;
    rsa_key(const rsa_key&) = delete;
    rsa_key& operator=(const rsa_key&) = delete;

    // Copies the texts, blocksize, state, e, n, p, q and d.
    void assign(const rsa_key& other);

    // m = min(byte length of n - 1, 65535); a blocksize above m is shown as
    // defective and set to m. Returns m.
    int32_t check_blocksize();
    // 123456789 raised to e and then to d modulo n comes back.
    bool test_plain() const;
    // The same round trip through the residues modulo p and q.
    bool test_crt() const;
};

// x := its padded form with blocks of B bytes whose last P bytes are random:
// bytes 0-3 hold the payload length L (x's significant bytes), then the
// payload; the capacity becomes ceil((L + 4) / (B - P)) * B. Returns the
// number of blocks, or 0 (x unchanged) when B - 5 is below P or P < 0.
int32_t prep_rsa(longnumber& x, int32_t B, int32_t P);
// The inverse of prep_rsa: x := the L payload bytes; returns L. 0 (x
// unchanged) when x's capacity is not a whole number of blocks or the length
// field does not fit the blocks.
uint32_t clean_rsa(longnumber& x, int32_t B, int32_t P);

// x padded (block length B - 1, padding 2, B the byte length of n) and every
// block raised to d. False (x unchanged) without a private key.
bool enciph_d_rsa(longnumber& x, const rsa_key& key);
// Every B-byte block raised to e and the padding removed: undoes enciph_d_rsa.
// False (x unchanged) for a damaged length, a block whose top byte is not 0,
// or padding that does not fit. True verifies nothing: the form carries no
// check value, so changed blocks mostly give another payload. Compare the
// payload with what was expected before calling anything "verified".
bool deciph_e_rsa(longnumber& x, const rsa_key& key);

// Writes the public half as "<folder>/<id>.r_exp" ("id: %s  Name: %s  \n
// e: %s  n: %s " with decimal e and n); an empty folder is the working
// folder; an earlier export there is kept as "_old". False after a message
// for an unverified key, an id that is not a plain file name, or a file that
// cannot be written.
bool export_rsa_key(const rsa_key& key, const wxString& folder = wxString());

// Writes "rsg: " and the number in decimal to the file at `path`, keeping an
// earlier file there as "_old".
bool write_sig_text(const wxString& path, const longnumber& number);

// Enciphers the file at `path` into path + "_rsa": "rsa: %d :" and the
// session key raised to e, then the Feistel-enciphered blocks of 2M bytes
// ("Mjifs_0_5", `rounds`, `devrounds`, the session key as data). The first
// block starts with "siz:%ld " and a zero byte; random fill follows up to the
// file's bytes, which end the last block. Needs a private record (state 2 or
// 3) and M >= 26. An earlier path + "_rsa" is kept as "_old". False after a
// message on any failure (no output left).
bool rsa_encipher_file(const wxString& path, const rsa_key& key, int8_t rounds, int32_t devrounds,
                       int32_t M);
// Reads a file that rsa_encipher_file wrote and writes the plaintext to the
// path with its last three characters replaced by "p" (x_rsa -> x_p).
// `rounds` is passed to the Feistel network as it is: give the negated count
// of the encipherment. The "siz:" length is checked against the file's
// length before anything is written; an earlier plaintext under the output
// name is kept as "_old". False after a message on any failure.
bool rsa_decipher_file(const wxString& path, const rsa_key& key, int8_t rounds, int32_t devrounds,
                       int32_t M);
