// Making a GnuPG key pair without questions, and certifying a public key.
#pragma once
#include <wx/arrstr.h>
#include <wx/string.h>

#include "gpg_runner.h"

// The parameter lines of GnuPG's unattended key generation. Empty when a
// value holds a line break, which would let it add parameters of its own.
wxArrayString gpg_key_parameters(const wxString& name, const wxString& comment,
                                 const wxString& email, const wxString& key_type,
                                 const wxString& key_length, const qv::secure_string& passphrase,
                                 const wxString& expiry);

// True when GnuPG reported the key created. `key_type` "RSA" makes an RSA
// key; any other text a DSA key with an ElGamal subkey.
bool gpg_generate_key(const wxString& name, const wxString& comment, const wxString& email,
                      const wxString& key_type, const wxString& key_length,
                      const qv::secure_string& passphrase, const wxString& expiry);

// Certifies the public key `key_id` with the secret key chosen for signing
// (gpg_sec_selected_id, or GnuPG's default key when none is chosen).
bool gpg_sign_public_key(const wxString& key_id, const PassphraseSource& ask = PassphraseSource());
