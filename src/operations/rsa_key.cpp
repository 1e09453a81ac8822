/*
 * Builds RSA key records, grades them by a trial round trip and raises numbers with them. The
 * constructors for private keys copy the numbers in, settle the block size and run the
 * self-checks. The state stored there later decides how a power is computed: through p and q in
 * state 3, otherwise modulo n. The self-checks call the power routines directly, because the state
 * is still 0 while they run.
 */
#include "rsa_form.h"

#include <algorithm>

#include "longnumber_extra.h"
#include "ops_text.h"
#include "random_pool_instance.h"
#include "rsa_internal.h"

namespace ops {

uint32_t byte_length(const longnumber& x) { return x.current_len(); }

namespace {

// Apart from picking the route, the state is not checked here, so refusing an unusable record is
// up to the caller.
bool raise(longnumber& x, const longnumber& exponent, const rsa_key& key, bool secret) {
    if (key.state == 3)
        return (secret ? crt_power(x, exponent, key.p, key.q) : crt_power_public(x, exponent, key.p, key.q)) == 1;
    const uint32_t nl = byte_length(key.n);
    // Modulo 0 is undefined and modulo 1 every result is 0, so both are refused before x is
    // touched.
    if (nl == 0 || (nl == 1 && key.n.digits[0] == 1)) return false;
    // The power's result value says nothing about success once n is usable.
    if (secret)
        x.powmod_secret(exponent, key.n);
    else
        x.powmod_public(exponent, key.n);
    return true;
}

}  // namespace

bool rsa_raise_e(longnumber& x, const rsa_key& key, rsa_base base) {
    return raise(x, key.e, key, base == rsa_base::secret);
}

bool rsa_raise_d(longnumber& x, const rsa_key& key) { return raise(x, key.d, key, true); }

void pool_bytes(unsigned char* out, uint32_t n) {
    if (n) random_pool.draw_bytes(out, n);
}

}  // namespace ops

namespace {

// A result modulo n is below n, so a modulus not above this value can never give it back: a key
// with n = 3233 ends in state 0.
const int32_t probe_value = 123456789;

void lock_secrets(rsa_key& k) {
    k.d.lock_in_memory();
    k.p.lock_in_memory();
    k.q.lock_in_memory();
}

}  // namespace

rsa_key::rsa_key() : id(qv::tr("default")), name(qv::tr("Jon Doe")) {
    lock_secrets(*this);
    e.set_int(0);
    n.set_int(0);
    d.set_int(0);
}

rsa_key::rsa_key(const wxString& id_, const wxString& name_, int32_t blocksize_, const longnumber& e_,
                 const longnumber& n_)
    : state(1), blocksize(blocksize_), id(id_), name(name_) {
    lock_secrets(*this);
    e.copy_value(e_);
    n.copy_value(n_);
    d.set_int(0);
}

rsa_key::rsa_key(const wxString& id_, const wxString& name_, int32_t blocksize_, const longnumber& e_,
                 const longnumber& n_, const longnumber& d_)
    : blocksize(blocksize_), id(id_), name(name_) {
    lock_secrets(*this);
    e.copy_value(e_);
    n.copy_value(n_);
    d.copy_value(d_);
    // With size 0 no message appears, and a 128-byte modulus gives 127. A size other than 0 is
    // kept unchecked.
    if (blocksize == 0) blocksize = check_blocksize();
    state = test_plain() ? 2 : 0;
}

rsa_key::rsa_key(const wxString& id_, const wxString& name_, int32_t blocksize_, const longnumber& e_,
                 const longnumber& p_, const longnumber& q_, const longnumber& d_)
    : blocksize(blocksize_), id(id_), name(name_) {
    lock_secrets(*this);
    e.copy_value(e_);
    p.copy_value(p_);
    q.copy_value(q_);
    d.copy_value(d_);
    // n must be complete before check_blocksize() and test_plain(), which both read it.
    n.copy_value(p);
    n.mult_bytes(q);
    if (blocksize == 0) blocksize = check_blocksize();
    if (test_crt()) {
        state = 3;
    } else {
        // In state 2 the factors stay stored, but powers go through n.
        state = test_plain() ? 2 : 0;
    }
}

void rsa_key::assign(const rsa_key& other) {
    if (&other == this) return;
    id = other.id;
    name = other.name;
    blocksize = other.blocksize;
    state = other.state;
    e.copy_value(other.e);
    n.copy_value(other.n);
    p.copy_value(other.p);
    q.copy_value(other.q);
    d.copy_value(other.d);
}

// A block one byte shorter than n is always a smaller number than n. For a 256-byte n, m is 255: a
// blocksize of 300 is cut to 255, while 200 stays and 255 is still returned.
int32_t rsa_key::check_blocksize() {
    const uint32_t bl = ops::byte_length(n);
    const int32_t m = static_cast<int32_t>(std::min<uint32_t>(bl > 0 ? bl - 1 : 0, 65535));
    if (m < blocksize) {
        show_news(qv::tr("blosiz was defective \n and had to be resized!"));
        blocksize = m;
    }
    return m;
}

bool rsa_key::test_plain() const {
    const uint32_t nl = ops::byte_length(n);
    if (nl == 0 || (nl == 1 && n.digits[0] == 1)) return false;
    longnumber v, probe;
    probe.set_int(probe_value);
    v.set_int(probe_value);
    v.powmod_public(e, n);
    v.powmod_secret(d, n);
    return longnumber::equals(v, probe);
}

bool rsa_key::test_crt() const {
    if (ops::byte_length(p) == 0 || ops::byte_length(q) == 0) return false;
    longnumber v, probe;
    probe.set_int(probe_value);
    v.set_int(probe_value);
    if (crt_power_public(v, e, p, q) != 1) return false;
    if (crt_power(v, d, p, q) != 1) return false;
    return longnumber::equals(v, probe);
}
