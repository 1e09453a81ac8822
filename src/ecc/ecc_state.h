// The program-wide curve state (the current and stretch domains, the known
// domains, the current and maintainer keys) with the types it needs, and the
// one lookup of the domain a key names.
#pragma once
#include <cstdint>

#include <wx/string.h>

#include "curve.h"
#include "domain_list.h"
#include "keys.h"

// The default domain; replaced at run time by the domain selector.
extern ell_domain current_domain;
// The domain of the passphrase stretching and of the maintainer key.
extern ell_domain stretch_domain;
// The domains known besides the current one.
extern ellipse_portfolio known_domains;

// The start-up placeholder private key: a small fixed scalar on the current
// domain, with its decimal text as key id and holder name.
constexpr std::int32_t placeholder_privkey_scalar = 37;
extern ell_privkey current_privkey;
extern ell_pubkey current_pubkey;
extern ell_pubkey maintainer_key;

// The domain named `name` when the program knows it: the current domain, else
// the first of that name in known_domains. Copied into `out`; false (out
// unchanged) when neither has it.
bool find_known_domain(const wxString& name, ell_domain& out);
