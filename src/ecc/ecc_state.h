// The program-wide curve state: the current and stretch domains, the list of
// known domains, and the current and maintainer key records. Defined in one
// file, in this order, because the key records are built from the current
// domain.
#pragma once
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
constexpr int32_t placeholder_privkey_scalar = 37;
extern ell_privkey current_privkey;
extern ell_pubkey current_pubkey;
extern ell_pubkey maintainer_key;
