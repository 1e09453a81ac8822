// The point key agreement of the public-key cipher files: the sender turns an
// ephemeral scalar k and the recipient's public point A into the transmitted
// point C = k*A and the shared value v = x(k*G); the recipient, holding d with
// A = d*G, regains v as x((d^-1 mod q) * C).
#pragma once
#include "curve.h"

// C := k*A and v := x(k*G), both with the threaded multiplication. A k at or
// above q is first reduced after the warning "Warning, ephemeral key too
// large, modreducing.". False (C and v unchanged) when k is 0 mod q or a
// product is the neutral element.
[[nodiscard]] bool ell_enciph_point(longnumber& k, const ell_domain& domain, const ell_point& A, ell_point& C,
                                    longnumber& v);

// w := x((d^-1 mod q) * C). False (w unchanged) when d has no inverse mod q or
// the product is the neutral element.
[[nodiscard]] bool ell_deciph_point(const longnumber& d, const ell_point& C, longnumber& w,
                                    const ell_domain& domain);

// Whether A may stand for a recipient: not the neutral element, both
// coordinates below p, and on the domain's curve.
[[nodiscard]] bool recipient_point_usable(const ell_point& A, const ell_domain& domain);
