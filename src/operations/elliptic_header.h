// Reading the text header of an elliptic cipher file: the recipient's key id,
// the domain name, the header point B and the algorithm name.
//
// The header is scanned as the width-limited formatted input of the older
// readers scans it ("kid: %200s domnam: %100s Bx: %1000s By: %1000s algo:
// %50s"): the file begins with "kid:", each value is one word of at most its
// width, any run of white space (none included) separates the items, and a
// longer value stops the scan at the next label. Only the first 64 KiB of a
// file are looked at.
#pragma once
#include <string>

#include <wx/string.h>

#include "curve.h"

struct elliptic_header {
    wxString key_id;
    wxString domain_name;
    ell_point B;            // from the hexadecimal texts; never the neutral element
    wxString algorithm;     // "Mjifs_0_5" when the header names none
};

enum class [[nodiscard]] header_scan : int {
    complete = 0,       // all five values
    no_algorithm = 1,   // the first four values; algorithm "Mjifs_0_5"
    incomplete = 2,     // fewer than four values: not a readable header (capped, or no cipher file)
    no_file = 3,        // no regular file at the path, or it cannot be read
};

// The header at the start of `bytes`. The fields read are filled even when
// the result is incomplete.
header_scan scan_elliptic_header(const std::string& bytes, elliptic_header& out);

// The same for the file at `path`.
header_scan read_elliptic_header(const wxString& path, elliptic_header& out);

// ---- what the decipher dialog makes of a header -------------------------

enum class [[nodiscard]] header_check : int {
    usable = 0,     // read whole, and B lies on the curve of the domain found
    unreadable,     // no file, or fewer than four values: no plain header (a capped file)
    off_curve,      // read, but B is not a point of that curve ((0, 0) neither)
};

// Reads the header of the file chosen or dropped for deciphering and tells
// the user what it finds, in this order: a path of more than 1000 characters
// (alert; the path is cut), no algorithm (notice; "Mjifs_0_5" is taken), the
// hidden recipient "xxx" (notice), a domain that is neither `current` nor
// listed (3-second notice; `domain` keeps its value), B off the curve
// (notice). `domain` becomes `current` when the header names it, else the
// listed domain of that name. On unreadable nothing is changed and nothing
// is said; on off_curve `out` and `domain` hold what was read.
header_check read_header_for_decipher(const wxString& path, const ell_domain& current, elliptic_header& out,
                                      ell_domain& domain);

class longnumber;
class ell_privkey;

enum class [[nodiscard]] key_selection : int {
    selected = 0,
    not_found,      // no record of that id, or the store could not be read ("Key read Error!")
    bad_scalar,     // the stored d gives no number ("error reading d")
};

// The stored private key `id` of the key store in `folder` (under
// `storage_key`): the first record whose id is equal, letter case included.
// `domain` follows: `current` when the key's domain is the current one, else
// the listed domain that the header names (`header_domain`); when neither,
// a 3-second notice and `domain` keeps its value. On selected `chosen` holds
// the key's d, its own domain name, id and holder's name (blanks for the
// stored "_"), its public point left as it was, and the success notice has
// been shown. Otherwise `chosen` is unchanged.
key_selection select_stored_key_by_id(const wxString& folder, const longnumber& storage_key, const wxString& id,
                                      const wxString& header_domain, const ell_domain& current,
                                      ell_privkey& chosen, ell_domain& domain);
