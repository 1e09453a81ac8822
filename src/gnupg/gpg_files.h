// Working on files with GnuPG: a detached signature, its verification,
// enciphering for a recipient and deciphering. Outputs are written into a
// temporary file beside the chosen name and moved into place only on
// success; a file already there is kept as "_old". An empty output name (a
// cancelled chooser) is refused before GnuPG runs.
#pragma once
#include <wx/string.h>

#include "gpg_runner.h"

bool gpg_sign_detached(const wxString& key_id, const wxString& file, const wxString& signature_file,
                       const PassphraseSource& ask = PassphraseSource());

// True only when every signature in the file is good and valid and made by
// the presumed signer's key, compared by full fingerprint. `verdict` receives
// the text to show.
bool gpg_verify_detached(const wxString& signer_id, const wxString& document,
                         const wxString& signature_file, wxString& verdict);

// `report` receives GnuPG's messages, one per line.
bool gpg_encrypt_file(const wxString& recipient_id, const wxString& file,
                      const wxString& cipher_file, wxString& report);

bool gpg_decrypt_file(const wxString& cipher_file, const wxString& plain_file,
                      const PassphraseSource& ask = PassphraseSource());
