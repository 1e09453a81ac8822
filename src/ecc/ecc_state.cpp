// Definitions of the program-wide curve state, in the order the program
// initialises it: within one file, C++ constructs them top to bottom and
// destroys them in the reverse order. The key records are built from the
// current domain, so they come after it.
#include "ecc_state.h"

ell_domain current_domain;
ell_domain stretch_domain;
ellipse_portfolio known_domains;
ell_privkey current_privkey(placeholder_privkey_scalar, current_domain, "37", "37");
ell_pubkey current_pubkey;
ell_pubkey maintainer_key;

bool find_known_domain(const wxString& name, ell_domain& out) {
    if (current_domain.name.length() == name.length() && current_domain.name == name) {
        out.assign(current_domain);
        return true;
    }
    return known_domains.find(out, name) >= 0;
}
