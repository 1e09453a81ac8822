// The built-in maintainer key, a public trust anchor: a file the program
// guards by a MAC (the domain list) may instead carry a signature of the
// program's maintainer in a file named as the guarded file with ".ecsm"
// appended. The key is compiled in and nothing read at run time replaces it;
// only its public point is in the program.
#pragma once
#include <wx/string.h>

class ell_domain;
class ell_pubkey;

// Fills `maintainer_key` with the built-in key on the stretch domain.
void build_maintainer_key();

// True when `path` + ".ecsm" holds a valid signature of the file at `path`
// by the maintainer key on the stretch domain. Every failure (path longer
// than 790 characters, a file missing or unreadable, a field missing, a hash
// name outside the accepted ones, a signature that does not verify) is false,
// without a message of its own.
bool verify_maintainer_signature(const wxString& path);

// The same check against a given key and domain (tests sign with a key of
// their own).
bool verify_maintainer_signature(const wxString& path, const ell_pubkey& key,
                                 const ell_domain& domain);
