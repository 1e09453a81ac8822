// The two commands about the current default domain: its parameters as text,
// and its soundness and MOV tests with the verdict told to the user. Neither
// changes the domain's values.
#pragma once
#include <wx/string.h>

class ell_domain;

// The caption of the box that shows domain_parameters_text.
wxString domain_parameters_caption();

// Seven lines "label value\n": the name, a, b, p, q and the base point's x and
// y, the numbers in lower-case hexadecimal, most significant digit first.
wxString domain_parameters_text(const ell_domain& domain);

enum class [[nodiscard]] domain_safety {
    unsound,          // the soundness test failed; the MOV test was not run
    weak,             // sound, but the MOV condition failed
    passed,           // both tests passed
};

// Runs the soundness test and, when it passes, the MOV condition test, and
// tells the user the verdict. The domain is tested on a copy, so the caller's
// record is left exactly as it was.
domain_safety check_domain_safety(const ell_domain& domain);
