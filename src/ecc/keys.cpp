// Key records.
#include "keys.h"

#include "domain_list.h"
#include "ecc_state.h"
#include "jacobian.h"
#include "messages.h"


// ---------------------------------------------------------------------------
// private keys

ell_privkey::ell_privkey() {
    // The lock comes before the first write to d, here and in the other constructors, so the
    // scalar is never stored in d while it is still unlocked.
    d.lock_in_memory();
    d.from_hex("7a3c91e4b2c6e8f05");
    d.setsize(1);
    domain_name = current_domain.name;
    key_id = "BSE";
    holder_name = "Zuz_Ore_Dozodez";
}

ell_privkey::ell_privkey(int32_t value, const ell_domain& domain, const wxString& kid,
                         const wxString& holder) {
    d.lock_in_memory();
    d.set_int(value);
    d.setsize(1);
    // A starts as G and is multiplied in place, so value 5 gives A = 5*G. The call also leaves d
    // reduced mod q; a value that reduces to 0 makes A the point O.
    A.assign(domain.G);
    ell_multiply(A, d, domain, 1);   // also reduces d mod q
    domain_name = domain.name;
    key_id = kid;
    holder_name = holder;
}

ell_privkey ell_privkey::from_int(int32_t value, const ell_domain& domain, const wxString& kid,
                                  const wxString& holder) {
    return ell_privkey(value, domain, kid, holder);
}

ell_privkey::ell_privkey(const ell_privkey& other) {
    d.lock_in_memory();
    assign(other);
}

ell_privkey::ell_privkey(ell_privkey&& other) noexcept {
    d.lock_in_memory();
    // The scalar is copied into this object's own locked d and then wiped from the source, so one
    // key holds it afterwards. The source keeps its A and its names.
    d.copy_value(other.d);
    other.d.clear();
    A.assign(other.A);
    domain_name = other.domain_name;
    key_id = other.key_id;
    holder_name = other.holder_name;
}

ell_privkey& ell_privkey::operator=(const ell_privkey& other) {
    assign(other);
    return *this;
}

ell_privkey& ell_privkey::operator=(ell_privkey&& other) noexcept {
    // Without this test a self-move would wipe the key: assign returns early for the same object,
    // and the clear that follows would erase its only scalar.
    if (this != &other) {
        assign(other);
        other.d.clear();
    }
    return *this;
}

ell_privkey::~ell_privkey() { d.clear(); }

int ell_privkey::assign(const ell_privkey& other) {
    if (this == &other) return 1;
    d.lock_in_memory();
    d.copy_value(other.d);
    A.assign(other.A);
    domain_name = other.domain_name;
    key_id = other.key_id;
    holder_name = other.holder_name;
    return 1;
}

// Replaces the scalar and the labels but leaves A as it was; no multiplication happens here.
int ell_privkey::set(const longnumber& new_d, const wxString& dn, const wxString& kid,
                     const wxString& holder) {
    d.lock_in_memory();
    // The addresses are compared because a caller may pass this key's own fields back in to keep
    // them while changing the others.
    if (&new_d != &d) d.copy_value(new_d);
    d.setsize(1);
    if (&dn != &domain_name) domain_name = dn;
    if (&kid != &key_id) key_id = kid;
    if (&holder != &holder_name) holder_name = holder;
    return 1;
}

// ---------------------------------------------------------------------------
// public keys

ell_pubkey::ell_pubkey() : domain_name("empty"), key_id("Trivial"), holder_name("Do_not_use_this_Trivial_Key") {
    // G is 1*G, so the private scalar matching this placeholder is 1.
    A.assign(current_domain.G);
}

ell_pubkey::ell_pubkey(const ell_point& point, const wxString& dn, const wxString& kid,
                       const wxString& holder)
    : domain_name(dn), key_id(kid), holder_name(holder), A(point) {}

ell_pubkey ell_pubkey::from_parts(const ell_point& point, const wxString& dn, const wxString& kid,
                                  const wxString& holder) {
    return ell_pubkey(point, dn, kid, holder);
}

int ell_pubkey::set(const ell_point& point, const wxString& dn, const wxString& kid,
                    const wxString& holder) {
    A.assign(point);
    if (&dn != &domain_name) domain_name = dn;
    if (&kid != &key_id) key_id = kid;
    if (&holder != &holder_name) holder_name = holder;
    return 1;
}

// Returns 0 only for a null source, leaving this key unchanged; assigning a key to itself counts
// as success.
int ell_pubkey::assign(const ell_pubkey* other) {
    if (!other) return 0;
    if (other == this) return 1;
    A.assign(other->A);
    domain_name = other->domain_name;
    key_id = other->key_id;
    holder_name = other->holder_name;
    return 1;
}

// The domain is looked up first because the curve test needs its parameters. The first failed
// check ends the function, and show only controls the message, not the result.
bool ell_pubkey::accept(uint8_t show) {
    ell_domain domain;
    if (!find_known_domain(domain_name, domain)) {
        if (show) show_news(qv::tr("key domain unknown\n will not accept public key!"));
        return false;
    }
    // O is refused because every multiple of it is O again, whatever the scalar.
    if (A.infinity) {
        if (show) show_news(qv::tr("Public key is neutral elementn\n will not accept key!"));
        return false;
    }
    // The test gets a copy, so A stays as it is whatever is_on_curve does to its argument.
    ell_point copy(A);
    if (!is_on_curve(copy, domain)) {
        if (show) show_news(qv::tr("key is incompatible with own domain\n will not accept key!"));
        return false;
    }
    return true;
}
