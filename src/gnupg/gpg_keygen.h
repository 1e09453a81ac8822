// Making a GnuPG key pair without questions, and certifying a public key.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

#include "gpg_runner.h"

// The parameter lines of GnuPG's unattended key generation. The passphrase
// is not among them: it goes to GnuPG on a pipe of its own, and `protect`
// says whether there is one. Empty when a value holds a line break, which
// would let it add parameters of its own, or when the key length is not a
// number.
wxArrayString gpg_key_parameters(const wxString& name, const wxString& comment,
                                 const wxString& email, const wxString& key_type,
                                 const wxString& key_length, bool protect, const wxString& expiry);

// True when GnuPG made the key: it said so in its status lines, or the secret
// ring holds a key it did not hold before. `key_type` "RSA" makes an RSA key;
// any other text a DSA key with an ElGamal subkey.
bool gpg_generate_key(const wxString& name, const wxString& comment, const wxString& email,
                      const wxString& key_type, const wxString& key_length,
                      const qv::secure_string& passphrase, const wxString& expiry);

// Certifies the public key `key_id` with the secret key chosen for signing
// (gpg_sec_selected_id, or GnuPG's default key when none is chosen).
bool gpg_sign_public_key(const wxString& key_id, const PassphraseSource& ask = PassphraseSource());
