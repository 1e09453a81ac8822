// Definitions of the program-wide curve state, in initialisation order.
#include "ecc_state.h"

ell_domain current_domain;
ell_domain stretch_domain;
ellipse_portfolio known_domains;
ell_privkey current_privkey(placeholder_privkey_scalar, current_domain, "37", "37");
ell_pubkey current_pubkey;
ell_pubkey maintainer_key;
