// Signing a file, with a fresh, a derived or a precomputed per-signature
// scalar.
#include "sign.h"

#include "ephemeral_key.h"
#include "file_hash.h"
#include "hash_by_name.h"
#include "jacobian.h"
#include "lonu_mixing.h"
#include "messages.h"
#include "random_scalar.h"
#include "cp1252.h"
#include "secure_buffer.h"

#include <cstring>
#include <string>
#include <wx/filename.h>

namespace {

bool in_list(const wxString& name, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (name == n) return true;
    return false;
}

// The names of the block-hash family hashed to 512 bytes.
const std::initializer_list<const char*> long_block_names = {
    "Zrvbe_y1", "Akwcc_i9", "Zozud_l", "Zozud_lx", "Zozud_lx3", "Zozud_lc",
    "Zozud_ld", "Zozud_lb", "Zozud_b",  "Zozud_c",  "Zozud_d"};

void size_warning() {
    show_timed_message(qv::tr("Hash size is smaller than domain size.\nQuestionable practice!\n\n"
                              "Please consider discarding this signature\nand redo with larger hash"),
                       10);
}

}  // namespace

namespace sign_detail {

// k + 2 > q: refused. k < 257: told, and signing goes on. k is the secret
// nonce: it is compared, whole, with the public bounds q - 2 and 257 (no
// carry through k's low bytes, no stop at its first differing byte).
bool scalar_acceptable(const longnumber& k, const longnumber& q) {
    longnumber q2(q);
    q2.setsize(1);
    const bool q_below_2 = q2.len == 0 || (q2.len == 1 && q2.digits[0] < 2);
    if (!q_below_2) {
        q2.decrement();
        q2.decrement();
    }
    if (q_below_2 || longnumber::compare_secret(k, q2) > 0) {
        show_news(qv::tr("Intruder alert!\n dysfunctional ephemeral key\nnear impossible to happen "
                         "accidentally!!!\naborting immediately!"));
        show_news(qv::tr("Check integrity of Quorvane immediately!"));
        return false;
    }
    longnumber small;
    small.set_int(257);
    if (longnumber::compare_secret(k, small) < 0) {
        show_news(qv::tr("Alert!\n dysfunctionally small ephemeral key\nnear impossible to happen "
                         "accidentally!!!"));
        show_news(qv::tr("If not done on purpose, check integrity of Quorvane immediately!"));
    }
    return true;
}

// s := k^-1 * (e + d*r) mod q; false when it comes out zero. d, k^-1 and
// d*r are secret: the products and the sum take the same steps whatever
// their values (only r, e and s are public).
bool signature_s(const longnumber& e_mod_q, const longnumber& r, const longnumber& k_inv, const longnumber& d,
                 const longnumber& q, longnumber& s) {
    longnumber t;
    t.lock_in_memory();
    t.copy_all(d);
    if (!t.mulmod_secret(r, q)) return false;
    if (!t.addmod_secret(e_mod_q, q)) return false;
    if (!t.mulmod_secret(k_inv, q)) return false;
    t.setsize(1);
    if (t.is_zero()) return false;
    s.copy_value(t);
    return true;
}

// r := x(k*G) (unreduced), then s from it. False when r or s is zero.
bool sign_with_scalar(const longnumber& e_mod_q, const longnumber& k, const ell_domain& domain,
                      const longnumber& d, longnumber& r, longnumber& s, multiply_by how) {
    longnumber kk(k);
    kk.lock_in_memory();
    ell_point P(domain.G);
    if (how == multiply_by::projective)
        proj_multiply(P, kk, domain);
    else
        ell_multiply_threaded(P, kk, domain);
    kk.clear();
    if (P.infinity) return false;
    r.copy_value(P.x);
    r.setsize(1);
    if (r.is_zero()) return false;
    longnumber k_inv;
    k_inv.lock_in_memory();
    // k is the secret nonce: the constant-time inverse, which is below q
    // already (a comparison with q here would take as long as k^-1 is).
    if (k.mod_inverse_secret(k_inv, domain.q) != 1) return false;
    return signature_s(e_mod_q, r, k_inv, d, domain.q, s);
}

}  // namespace sign_detail

sig_hash_result sig_file_hash(longnumber& e, const wxString& path, wxString& hash_name, bool show, sig_hash_use use) {
    const bool on = true;
    // The caller's show reaches these routines; the others always show.
    const bool own = use == sig_hash_use::presigned ? on : show;
    const bool own_v = use == sig_hash_use::verifying ? show : on;
    wxString p(path);
    const wxString& n = hash_name;
    if (n == "Mjifs_0_5") return mjifs_0_5_file_hash(e, p, 128, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "sha2") return sha2_file_hash(e, p, 256, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "sha4") return sha2_file_hash(e, p, 512, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "JH") return jh_file_hash(e, p, 512, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "Zozud_3") return zozud_3_file_hash(e, p, 128, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "Zozud_4") return zozud_4_file_hash(e, p, 256, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "Zozud_5") return zozud_5_file_hash(e, p, 256, own, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (n == "Zozud_x2" || n == "Zozud_o2") return get_lonu_hash(e, p, 256, n, own_v, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (in_list(n, long_block_names)) {
        if (use == sig_hash_use::verifying && n == "Zozud_l")
            show_timed_message(qv::tr("Warning: Signature employs insecure Hash algorithm.\nWill prove anyways..."),
                               4);
        return get_lonu_hash(e, p, 512, n, own, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    }
    if (n == "skein") return skein_file_hash(e, p, own_v, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
    if (use == sig_hash_use::verifying) {
        show_news(qv::tr("Unknown Hash specifier\naborting verification!"));
        return sig_hash_result::refused;
    }
    show_news(qv::tr("unknown hash,\n using Mjifs_0_5 instead"));
    hash_name = "Mjifs_0_5";
    return mjifs_0_5_file_hash(e, p, 128, on, 0) ? sig_hash_result::hashed : sig_hash_result::failed;
}

namespace {

// The determinate word, as its Windows-1252 bytes up to the first zero byte,
// mixed into T. The word must give the same scalar wherever it is typed, so a
// character without a Windows-1252 form refuses the signature.
bool mix_determinate(longnumber& T, wxString& determinate) {
    if (determinate.length() > 100) {
        show_news(qv::tr("Alert! suggested determinate excessively long\n truncating!"));
        determinate = determinate.Left(100);
    }
    wxScopedCharBuffer u = determinate.utf8_str();
    bool lossless = true;
    qv::secure_string bytes =
        (u.data() && u.length()) ? qv::utf8_to_cp1252(u.data(), u.length(), &lossless) : qv::secure_string();
    if (u.data()) qv::secure_wipe(const_cast<char*>(u.data()), u.length());
    if (!lossless) {
        show_news(qv::tr("The determinate word holds characters\noutside Windows-1252.\ncannot sign"));
        return false;
    }
    size_t z = bytes.find('\0');
    if (z != qv::secure_string::npos) bytes.resize(z);
    if (bytes.empty()) return true;
    longnumber X;
    X.lock_in_memory();
    X.set_bytes(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int32_t>(bytes.size()));
    if (!lonu_hash_mix(T, 3, &X, T.len, 0, 0)) {
        show_timed_message(qv::tr(" error in randomizing fun"), 3);
        return false;
    }
    return true;
}

}  // namespace

namespace sign_detail {

// k from the hash, a whitened copy of d and the determinate text.
bool derived_scalar(longnumber& k, const longnumber& e, const longnumber& d, const longnumber& q,
                    wxString* determinate) {
    longnumber D;
    D.lock_in_memory();
    D.copy_all(d);
    if (!lonu_develop(D, 0)) {
        show_timed_message(qv::tr(" error in randomizing fun"), 3);
        return false;
    }
    longnumber T;
    T.lock_in_memory();
    T.copy_all(e);
    if (!lonu_hash_mix(T, 3, &D, q.current_len(), 0, 0)) {
        show_timed_message(qv::tr(" error in randomizing fun"), 3);
        return false;
    }
    if (determinate) {
        T.setsize(1);
        if (!mix_determinate(T, *determinate)) return false;
    }
    k.copy_all(T);
    // Whether the mixed value was at least q must not show in the time.
    return k.reduce_secret(q) == 1;
}

bool sign_deterministic(const longnumber& e, const longnumber& e_mod_q, const ell_domain& domain,
                        const longnumber& d, wxString* determinate, longnumber& r, longnumber& s) {
    longnumber k;
    k.lock_in_memory();
    if (!derived_scalar(k, e, d, domain.q, determinate) || !scalar_acceptable(k, domain.q)) return false;
    if (!sign_with_scalar(e_mod_q, k, domain, d, r, s, multiply_by::jacobian_threaded)) {
        // Another scalar would give another signature for the same inputs.
        show_news(qv::tr("Alert!\n this determinate word gives a signature value of zero\n"
                         "choose another word"));
        return false;
    }
    return true;
}

}  // namespace sign_detail

namespace {

using namespace sign_detail;

// A fresh scalar from the pool for each attempt; r or s zero draws again.
bool sign_with_fresh_scalar(const longnumber& e_mod_q, const ell_domain& domain, const longnumber& d,
                            longnumber& r, longnumber& s) {
    longnumber k;
    k.lock_in_memory();
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!draw_scalar(k, domain.q)) break;
        if (!scalar_acceptable(k, domain.q)) return false;
        if (sign_with_scalar(e_mod_q, k, domain, d, r, s, multiply_by::jacobian_threaded)) return true;
    }
    show_news(qv::tr("alert, strange ephemeral key, aborting!"));
    return false;
}

}  // namespace

using namespace sign_detail;

sign_result ell_sign_file(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r,
                          longnumber& s, wxString& hash_name, bool show, bool deterministic, wxString* determinate) {
    if (!wxFileName::FileExists(file)) {
        show_timed_message(qv::tr("File does not exist error\ncannot sign"), 4);
        return sign_result::failed;
    }
    longnumber e;
    // A failed hash leaves no digest to sign: refused before anything else.
    if (sig_file_hash(e, file, hash_name, show, sig_hash_use::signing) != sig_hash_result::hashed) {
        show_timed_message(qv::tr(" hash calculation failed"), 5);
        return sign_result::failed;
    }
    e.setsize(1);
    if (e.len < domain.q.current_len()) size_warning();

    longnumber e_mod_q(e);
    e_mod_q.reduce_if_ge(domain.q);
    longnumber r_new, s_new;
    s_new.lock_in_memory();
    const bool ok = deterministic ? sign_deterministic(e, e_mod_q, domain, d, determinate, r_new, s_new)
                                  : sign_with_fresh_scalar(e_mod_q, domain, d, r_new, s_new);
    if (!ok) return sign_result::failed;
    r.copy_value(r_new);
    s.copy_value(s_new);
    return sign_result::done;
}

sign_result ell_sign_file_simple(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r,
                                 longnumber& s) {
    if (!wxFileName::FileExists(file)) {
        show_timed_message(qv::tr("File does not exist error\ncannot sign"), 20);
        return sign_result::failed;
    }
    const longnumber& q = domain.q;
    const uint32_t L = q.current_len();
    longnumber e;
    if (L < 3 || !mjifs_0_5_file_hash(e, file, L - 1, true, 0)) {
        show_timed_message(qv::tr(" hash calculation failed"), 5);
        return sign_result::failed;
    }
    e.reduce_if_ge(q);
    longnumber k, r_new, s_new;
    k.lock_in_memory();
    s_new.lock_in_memory();
    // k uniform in [1, q - 1]: a k with fixed top bytes lets a few signatures
    // give away d.
    for (int attempt = 0; attempt < 16; ++attempt) {
        if (!draw_scalar(k, q)) break;
        if (sign_with_scalar(e, k, domain, d, r_new, s_new, multiply_by::projective)) {
            r.copy_value(r_new);
            s.copy_value(s_new);
            return sign_result::done;
        }
    }
    show_news(qv::tr("alert, strange ephemeral key, aborting!"));
    return sign_result::failed;
}

sign_result ephemeral_key::sign_file(wxString file, const ell_domain& domain, const longnumber& d, longnumber& r,
                                     longnumber& s, wxString& hash_name) {
    if (!(ready && name == domain.name && !empty))
        return ell_sign_file(file, domain, d, r, s, hash_name, true, false, nullptr);
    if (!wxFileName::FileExists(file)) {
        show_timed_message(qv::tr("File does not exist error\ncannot sign"), 4);
        return sign_result::failed;
    }
    longnumber e;
    if (sig_file_hash(e, file, hash_name, true, sig_hash_use::presigned) != sig_hash_result::hashed) {
        show_timed_message(qv::tr(" hash calculation failed"), 5);
        return sign_result::failed;
    }
    e.setsize(1);
    if (e.len < domain.q.current_len()) size_warning();
    e.reduce_if_ge(domain.q);
    longnumber s_new;
    s_new.lock_in_memory();
    longnumber rr(this->r);
    rr.setsize(1);
    bool ok = !rr.is_zero() && signature_s(e, rr, k_inv, d, domain.q, s_new);
    // The values are spent whatever came of them.
    reset();
    if (!ok) {
        // r or s zero: sign with a fresh scalar instead.
        return ell_sign_file(file, domain, d, r, s, hash_name, true, false, nullptr);
    }
    r.copy_value(rr);
    s.copy_value(s_new);
    return sign_result::done;
}
