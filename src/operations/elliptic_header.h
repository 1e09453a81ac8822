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
