// Private and public key records. A key names its domain; the domain itself
// is found as current_domain or in known_domains.
//
// The private scalar d is kept locked in memory for the life of the record
// (also after its buffer grows or moves), and every buffer that held it is
// wiped when it is freed; a moved-from record keeps no copy of d.
#pragma once
#include "curve.h"

#include <cstdint>
#include <wx/string.h>

class ell_privkey {
public:
    longnumber d;
    wxString domain_name;
    wxString key_id;
    wxString holder_name;
    ell_point A;

    // The placeholder key: a fixed scalar, the current domain's name, key id
    // "BSE", holder "Zuz_Ore_Dozodez" and A = O.
    ell_privkey();
    // A key from a small integer: d := value, A := d*G on the domain.
    ell_privkey(int32_t value, const ell_domain& domain, const wxString& key_id,
                const wxString& holder_name);
    static ell_privkey from_int(int32_t value, const ell_domain& domain, const wxString& key_id,
                                const wxString& holder_name);
    ell_privkey(const ell_privkey& other);
    ell_privkey(ell_privkey&& other) noexcept;
    ell_privkey& operator=(const ell_privkey& other);
    ell_privkey& operator=(ell_privkey&& other) noexcept;
    ~ell_privkey();

    // Copies d (value only), A and the three texts. Returns 1.
    int assign(const ell_privkey& other);
    // Sets d and the three texts; A is left as it was. Returns 1.
    int set(const longnumber& d, const wxString& domain_name, const wxString& key_id,
            const wxString& holder_name);
};

class ell_pubkey {
public:
    wxString domain_name;
    wxString key_id;
    wxString holder_name;
    ell_point A;

    // The placeholder key: domain "empty", key id "Trivial", holder
    // "Do_not_use_this_Trivial_Key", A = G of the current domain.
    ell_pubkey();
    ell_pubkey(const ell_point& A, const wxString& domain_name, const wxString& key_id,
               const wxString& holder_name);
    static ell_pubkey from_parts(const ell_point& A, const wxString& domain_name,
                                 const wxString& key_id, const wxString& holder_name);
    ell_pubkey(const ell_pubkey& other) = default;
    ell_pubkey& operator=(const ell_pubkey& other) = default;

    int set(const ell_point& A, const wxString& domain_name, const wxString& key_id,
            const wxString& holder_name);
    // Copies A and the three texts; 0 (nothing changed) for a null other.
    int assign(const ell_pubkey* other);

    // Whether the key may be used: its domain is the current domain or in
    // known_domains, A is not O, and A lies on the curve. A refusal shows its
    // reason when show is set.
    bool accept(uint8_t show);
};
