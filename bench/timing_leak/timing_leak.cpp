// Timing-leak check by dudect's method: each operation is timed on two
// classes of input (a fixed secret and random ones), the classes interleaved
// at random and prepared by the same steps (a random input is drawn for
// both, and one of the two copied into the same place), and Welch's t
// computed on the raw timings and on timings cropped at several percentiles. |t| above 10 is a leak; below 4.5 there is no
// evidence of one. Prints one line per operation: samples, the largest |t|,
// the crop it came from and the difference of the class means.
//
//   timing_leak [--samples N] [--only SUBSTRING] [--cpu C]
//
// Pin it to a quiet core (--cpu); a busy machine only adds noise, which
// lowers |t| for real leaks and never makes one up.
#include "curve.h"
#include "developments.h"
#include "jacobian.h"
#include "longnumber.h"
#include "lonu_mixing.h"
#include "passphrase_files.h"
#include "program_values.h"
#include "sign.h"
#include "stretch.h"

#include <sched.h>
#include <x86intrin.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>
#include <wx/init.h>

namespace {

inline uint64_t ticks() {
    _mm_lfence();
    uint64_t t = __rdtsc();
    _mm_lfence();
    return t;
}

struct Op {
    std::string name;
    // Makes the input of one sample of class 0 (fixed) or 1 (random).
    std::function<void(int cls)> prepare;
    // The timed operation on that input.
    std::function<void()> run;
    int samples_div = 1;   // slow operations take fewer samples
};

struct Welch {
    double n[2] = {0, 0}, mean[2] = {0, 0}, m2[2] = {0, 0};
    void add(int c, double x) {
        n[c] += 1;
        double d = x - mean[c];
        mean[c] += d / n[c];
        m2[c] += d * (x - mean[c]);
    }
    double t() const {
        if (n[0] < 2 || n[1] < 2) return 0;
        double v0 = m2[0] / (n[0] - 1), v1 = m2[1] / (n[1] - 1);
        double den = std::sqrt(v0 / n[0] + v1 / n[1]);
        return den > 0 ? (mean[0] - mean[1]) / den : 0;
    }
};

struct Result {
    double max_t = 0;
    std::string crop;
    double diff_pct = 0;
};

Result analyse(const std::vector<int>& cls, const std::vector<double>& x) {
    // The first samples warm caches and predictors: dropped.
    size_t skip = x.size() / 100;
    std::vector<double> sorted(x.begin() + static_cast<long>(skip), x.end());
    std::sort(sorted.begin(), sorted.end());
    const double crops[] = {1.0, 0.99, 0.95, 0.9, 0.75, 0.5, 0.25};
    Result r;
    for (double c : crops) {
        double limit = c >= 1.0 ? INFINITY : sorted[static_cast<size_t>(c * (sorted.size() - 1))];
        Welch w;
        for (size_t i = skip; i < x.size(); ++i)
            if (x[i] <= limit) w.add(cls[i], x[i]);
        double t = std::fabs(w.t());
        if (t >= r.max_t) {
            r.max_t = t;
            char b[32];
            std::snprintf(b, sizeof b, c >= 1.0 ? "none" : "p%.0f", c * 100);
            r.crop = b;
            r.diff_pct = w.mean[1] > 0 ? 100.0 * (w.mean[0] - w.mean[1]) / w.mean[1] : 0;
        }
    }
    return r;
}

std::mt19937_64 rng(20261214);

// A value in [1, q - 1] from the generator (not for keys: only inputs).
longnumber random_below(const longnumber& q) {
    longnumber qq(q);
    qq.setsize(1);
    uint32_t L = qq.len;
    std::vector<unsigned char> b(L);
    longnumber k;
    do {
        for (auto& c : b) c = static_cast<unsigned char>(rng());
        b[L - 1] &= static_cast<unsigned char>((2u << (qq.topbit() % 8)) - 1);
        k.set_bytes(b.data(), static_cast<int32_t>(L));
    } while (k.is_zero() || longnumber::compare(k, qq) >= 0);
    return k;
}

longnumber random_bits(uint32_t bits) {
    std::vector<unsigned char> b((bits + 7) / 8);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    longnumber x;
    x.set_bytes(b.data(), static_cast<int32_t>(b.size()));
    x.setbit(bits - 1, 1);
    return x;
}

// ell_multiply(G, k, D, 1) for a fixed k against random ones.
Op multiply_op(const std::string& domain_name, void (ell_domain::*set)(), int div) {
    struct St {
        ell_domain D;
        longnumber fixed, k;
        ell_point P;
    };
    auto s = std::make_shared<St>();
    (s->D.*set)();
    s->D.refresh_sizes();
    s->fixed = random_below(s->D.q);
    Op op;
    op.name = "ell_multiply(G, k, D, 1) " + domain_name;
    op.prepare = [s](int c) {
        longnumber r = random_below(s->D.q);
        s->k.copy_value(c ? r : s->fixed);
        s->P.assign(s->D.G);
    };
    op.run = [s] { ell_multiply(s->P, s->k, s->D, 1); };
    op.samples_div = div;
    return op;
}

// to_affine alone, on points k*G for a fixed k against random ones.
Op to_affine_op() {
    struct St {
        ell_domain D;
        ell_point_jac fixed, J;
        std::vector<ell_point_jac> pool;
        ell_point out;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    auto product = [s](const longnumber& k0) {
        ell_point_jac J(s->D.G);
        longnumber k(k0);
        jac_multiply(J, k, s->D, 0);
        return J;
    };
    s->fixed = product(random_below(s->D.q));
    for (int i = 0; i < 2048; ++i) s->pool.push_back(product(random_below(s->D.q)));
    Op op;
    op.name = "to_affine after k*G, p256r1";
    op.prepare = [s](int c) {
        const ell_point_jac& r = s->pool[rng() % s->pool.size()];
        s->J = c ? r : s->fixed;
    };
    op.run = [s] { s->J.to_affine(s->out, s->D); };
    return op;
}

// The nonce inverse of signing: k^-1 mod q as sign.cpp computes it.
Op nonce_inverse_op() {
    struct St {
        ell_domain D;
        longnumber fixed, k, k_inv;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    s->fixed = random_below(s->D.q);
    Op op;
    op.name = "nonce inverse k^-1 mod q, p256r1";
    op.prepare = [s](int c) {
        longnumber r = random_below(s->D.q);
        s->k.copy_value(c ? r : s->fixed);
    };
    op.run = [s] { static_cast<void>(s->k.mod_inverse_secret(s->k_inv, s->D.q)); };
    return op;
}

// powmod with a 1024-bit modulus of capacity 128: exponents whose
// second-lowest set bit is bit 32 against random exponents of the same
// length; random bases for both.
Op powmod_op() {
    struct St {
        longnumber m, e, x;
    };
    auto s = std::make_shared<St>();
    s->m = random_bits(1024);
    s->m.setbit(0, 1);
    s->m.resize(128, 0);
    Op op;
    op.name = "powmod 1024-bit, 2nd set bit 32 vs random";
    op.prepare = [s](int c) {
        s->e = random_bits(1024);   // both classes: a fresh random exponent, then class 0's bits
        if (!c) {
            for (uint32_t b = 1; b < 32; ++b) s->e.setbit(b, 0);
            s->e.setbit(0, 1);
            s->e.setbit(32, 1);
        }
        s->x = random_below(s->m);
    };
    op.run = [s] { static_cast<void>(s->x.powmod_secret(s->e, s->m)); };
    op.samples_div = 1;
    return op;
}

// The secret power where the modulus has room (the windowed road rather than
// the capacity replay): the same two classes of exponent.
Op powmod_windowed_op() {
    struct St {
        longnumber m, e, x;
    };
    auto s = std::make_shared<St>();
    s->m = random_bits(1024);
    s->m.setbit(0, 1);
    s->m.resize(140, 0);
    Op op;
    op.name = "powmod_secret 1024-bit windows, 2nd bit 32";
    op.prepare = [s](int c) {
        s->e = random_bits(1024);
        if (!c) {
            for (uint32_t b = 1; b < 32; ++b) s->e.setbit(b, 0);
            s->e.setbit(0, 1);
            s->e.setbit(32, 1);
        }
        s->x = random_below(s->m);
    };
    op.run = [s] { static_cast<void>(s->x.powmod_secret(s->e, s->m)); };
    return op;
}

// The nonce inverse for a nonce a byte shorter than q (the fixed class)
// against random nonces below q.
Op short_nonce_inverse_op() {
    struct St {
        ell_domain D;
        longnumber fixed, k, k_inv;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    longnumber below(s->D.q.current_len() + 2);
    below.setbit(static_cast<int32_t>(8 * (s->D.q.current_len() - 1)), 1);   // 256^(len q - 1)
    s->fixed = random_below(below);
    Op op;
    op.name = "nonce inverse, k a byte shorter than q";
    op.prepare = [s](int c) {
        // Both classes written as q's full width of bytes (a copy of the
        // value alone would store fewer bytes for the short one).
        longnumber r = random_below(s->D.q);
        const longnumber& v = c ? r : s->fixed;
        std::vector<unsigned char> bytes(s->D.q.current_len(), 0);
        std::memcpy(bytes.data(), v.digits, std::min<size_t>(bytes.size(), v.capacity));
        s->k.set_bytes(bytes.data(), static_cast<int32_t>(bytes.size()));
    };
    op.run = [s] { static_cast<void>(s->k.mod_inverse_secret(s->k_inv, s->D.q)); };
    return op;
}

std::string random_passphrase(size_t n) {
    std::string p;
    for (size_t i = 0; i < n; ++i) p += static_cast<char>('!' + rng() % 94);
    return p;
}

// kyprep with no rounds: a fixed passphrase against random ones of the same
// length, under one salt.
Op kyprep_op() {
    struct St {
        ell_domain D;
        longnumber salt, key;
        wxString fixed, pass;
    };
    auto s = std::make_shared<St>();
    s->D.set_stretchdom_253();
    s->D.refresh_sizes();
    s->salt = random_bits(128);
    s->fixed = wxString::FromAscii(random_passphrase(16).c_str());
    Op op;
    op.name = "kyprep, 0 rounds, 16-char passphrase";
    op.prepare = [s](int c) {
        wxString r = wxString::FromAscii(random_passphrase(16).c_str());
        s->pass = c ? r : s->fixed;
    };
    op.run = [s] { static_cast<void>(kyprep(s->key, s->pass, &s->salt, &s->D, 0, 64, 1)); };
    return op;
}

// The first development of kyprep alone: passphrase, zero byte, salt.
Op develop_o_op() {
    struct St {
        std::vector<unsigned char> fixed, in;
    };
    auto s = std::make_shared<St>();
    auto block = [] {
        std::string p = random_passphrase(16);
        std::vector<unsigned char> b(p.begin(), p.end());
        b.push_back(0);
        for (int i = 0; i < 16; ++i) b.push_back(static_cast<unsigned char>(0x5a + i));
        return b;
    };
    s->fixed = block();
    Op op;
    op.name = "develop_o_malloc(33 bytes, 2, 5, 64, 2)";
    s->in = s->fixed;
    op.prepare = [s, block](int c) {
        // The input stays in one buffer: both classes are written the same way.
        std::vector<unsigned char> r = block();
        std::copy((c ? r : s->fixed).begin(), (c ? r : s->fixed).end(), s->in.begin());
    };
    op.run = [s] {
        unsigned char* r = develop_o_malloc(static_cast<int>(s->in.size()), s->in.data(), 2, 5, 64, 2);
        std::free(r);
    };
    return op;
}

// The long-number mixers on secrets. Each input is written into the same
// number by the same steps for both classes, as the program fills it.
void fill(longnumber& x, const std::vector<unsigned char>& bytes, uint32_t capacity) {
    x.resize(capacity, 0);
    auto w = x.write_bytes(longnumber::after_write::stale);
    std::copy(bytes.begin(), bytes.end(), w.data());
}

std::vector<unsigned char> random_block(size_t n) {
    std::vector<unsigned char> b(n);
    for (auto& c : b) c = static_cast<unsigned char>(rng());
    return b;
}

// Deterministic signing's nonce, by the steps of its derivation: the private
// scalar whitened, widened with the message hash and mixed one way, q's
// length kept (then, with a determinate word, mixed again with the word's
// bytes) and reduced below q. A fixed scalar (and word) against random ones
// of the same length, under one message hash.
Op derived_nonce_op(bool with_word) {
    struct St {
        ell_domain D;
        longnumber e, fixed, d, k, word;
        std::vector<unsigned char> fixed_word;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    s->e = random_bits(512);
    s->fixed = random_below(s->D.q);
    auto printable = [](size_t n) {
        std::vector<unsigned char> w(n);
        for (auto& c : w) c = static_cast<unsigned char>('!' + rng() % 94);
        return w;
    };
    s->fixed_word = printable(16);
    Op op;
    op.name = with_word ? "deterministic nonce, 16-byte word, p256r1" : "deterministic nonce derivation, p256r1";
    op.prepare = [s, printable, with_word](int c) {
        longnumber r = random_below(s->D.q);
        s->d.copy_all(c ? r : s->fixed);
        if (with_word) {
            std::vector<unsigned char> w = printable(16);
            const std::vector<unsigned char>& use = c ? w : s->fixed_word;
            s->word.set_bytes(use.data(), static_cast<int32_t>(use.size()));
        }
    };
    op.run = [s, with_word] {
        longnumber D;
        D.copy_all(s->d);
        static_cast<void>(lonu_develop(D, 0));
        longnumber T;
        T.copy_all(s->e);
        static_cast<void>(lonu_hash_mix(T, 3, &D, s->D.q.current_len(), 0, 0));
        if (with_word) {
            T.setsize(1);
            longnumber X;
            X.copy_all(s->word);
            static_cast<void>(lonu_hash_mix(T, 3, &X, T.len, 0, 0));
        }
        s->k.copy_all(T);
        s->k.reduce_secret(s->D.q);
    };
    return op;
}

// The login's check value made from a 64-byte passphrase key: a fixed key
// against random ones.
Op check_value_op() {
    struct St {
        std::vector<unsigned char> fixed;
        longnumber key;
    };
    auto s = std::make_shared<St>();
    s->fixed = random_block(64);
    Op op;
    op.name = "turn_into_check_value, 64-byte key";
    op.prepare = [s](int c) {
        std::vector<unsigned char> r = random_block(64);
        fill(s->key, c ? r : s->fixed, 64);
    };
    op.run = [s] { qv::turn_into_check_value(s->key); };
    return op;
}

// A new private key's mixing, d.mix(2, 0) on q's length + 3 drawn bytes: a
// fixed draw against random ones.
Op key_mix_op(const std::string& domain_name, void (ell_domain::*set)()) {
    struct St {
        uint32_t n = 0;
        std::vector<unsigned char> fixed;
        longnumber d;
    };
    auto s = std::make_shared<St>();
    ell_domain D;
    (D.*set)();
    D.refresh_sizes();
    s->n = D.q.current_len() + 3;
    s->fixed = random_block(s->n);
    Op op;
    op.name = "new key d.mix(2, 0), " + domain_name;
    op.prepare = [s](int c) {
        std::vector<unsigned char> r = random_block(s->n);
        fill(s->d, c ? r : s->fixed, s->n);
    };
    op.run = [s] { static_cast<void>(s->d.mix(2, 0)); };
    return op;
}

// A private folder for the documents the signature rows sign; removed at the
// end.
const std::string& scratch_dir() {
    static std::string dir = [] {
        char t[] = "/tmp/qv_timing_leak_XXXXXX";
        const char* made = mkdtemp(t);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void remove_scratch_dir() {
    std::error_code ec;
    if (scratch_dir() != "/tmp") std::filesystem::remove_all(scratch_dir(), ec);
}

std::vector<unsigned char> printable_block(size_t n) {
    std::vector<unsigned char> w(n);
    for (auto& c : w) c = static_cast<unsigned char>('!' + rng() % 94);
    return w;
}

// The whole ell_sign_file on p256r1 with SHA-512, as the program calls it:
// the document is written to the same file by the same steps for both
// classes (the same length), and only what the class says differs.
//   message:   a fixed document against random ones (deterministic: the
//              derived nonce is fixed against random);
//   word:      one document, a fixed determinate word against random ones;
//   fresh:     a fixed document against random ones with a random nonce.
enum class sign_row { message, word, fresh };

Op whole_sign_op(sign_row what) {
    struct St {
        ell_domain D;
        longnumber d, r, s;
        std::string path;
        std::vector<unsigned char> fixed_doc, fixed_word;
        wxString word;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    s->d = random_below(s->D.q);
    s->path = scratch_dir() + "/doc.bin";
    s->fixed_doc = random_block(256);
    s->fixed_word = printable_block(16);
    Op op;
    switch (what) {
    case sign_row::message: op.name = "whole sign, deterministic, message, p256r1"; break;
    case sign_row::word: op.name = "whole sign, deterministic, word, p256r1"; break;
    case sign_row::fresh: op.name = "whole sign, random nonce, message, p256r1"; break;
    }
    op.prepare = [s, what](int c) {
        std::vector<unsigned char> doc = random_block(256);
        std::vector<unsigned char> w = printable_block(16);
        const bool doc_fixed = what == sign_row::word || !c;
        const std::vector<unsigned char>& use_doc = doc_fixed ? s->fixed_doc : doc;
        const std::vector<unsigned char>& use_word = (what == sign_row::word && !c) ? s->fixed_word : w;
        std::ofstream f(s->path, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(use_doc.data()), static_cast<std::streamsize>(use_doc.size()));
        f.close();
        s->word = wxString(reinterpret_cast<const char*>(use_word.data()), wxConvISO8859_1, use_word.size());
    };
    op.run = [s, what] {
        wxString hash_name("sha4");
        const bool deterministic = what != sign_row::fresh;
        wxString* word = what == sign_row::word ? &s->word : nullptr;
        static_cast<void>(ell_sign_file(wxString::FromUTF8(s->path), s->D, s->d, s->r, s->s, hash_name, false,
                                        deterministic, word));
    };
    op.samples_div = 1;
    return op;
}

// The steps of a deterministic signature on p256r1, each timed alone on the
// nonce as signing derives it: a fixed message hash against random ones, so
// a fixed nonce against random ones. The nonce (and what the step before
// made of it) is prepared outside the timing by the same steps for both
// classes.
enum class sign_step { from_hash, derive, acceptable, with_scalar, multiply, inverse, s_value };

Op sign_step_op(sign_step what) {
    struct St {
        ell_domain D;
        longnumber d, fixed_e, e, e_mod_q, k, kk, r, s, k_inv;
        ell_point P;
    };
    auto s = std::make_shared<St>();
    s->D.set_p256r1();
    s->D.refresh_sizes();
    s->d = random_below(s->D.q);
    s->fixed_e = random_bits(512);
    Op op;
    switch (what) {
    case sign_step::from_hash: op.name = "sign step: deterministic from the hash"; break;
    case sign_step::derive: op.name = "sign step: derived_scalar"; break;
    case sign_step::acceptable: op.name = "sign step: scalar_acceptable"; break;
    case sign_step::with_scalar: op.name = "sign step: sign_with_scalar, threaded"; break;
    case sign_step::multiply: op.name = "sign step: ell_multiply_threaded(G, k)"; break;
    case sign_step::inverse: op.name = "sign step: k^-1 of the derived k"; break;
    case sign_step::s_value: op.name = "sign step: signature_s"; break;
    }
    op.prepare = [s, what](int c) {
        longnumber r = random_bits(512);
        s->e.copy_all(c ? r : s->fixed_e);
        s->e.setsize(1);
        s->e_mod_q.copy_all(s->e);
        s->e_mod_q.reduce_if_ge(s->D.q);
        if (what == sign_step::from_hash || what == sign_step::derive) return;
        s->k.clear();
        static_cast<void>(sign_detail::derived_scalar(s->k, s->e, s->d, s->D.q, nullptr));
        if (what == sign_step::multiply) {
            s->kk.copy_all(s->k);
            s->P.assign(s->D.G);
        }
        if (what == sign_step::s_value) {
            ell_point P(s->D.G);
            longnumber kk(s->k);
            ell_multiply_threaded(P, kk, s->D);
            s->r.copy_value(P.x);
            s->r.setsize(1);
            static_cast<void>(s->k.mod_inverse_secret(s->k_inv, s->D.q));
        }
    };
    op.run = [s, what] {
        using namespace sign_detail;
        switch (what) {
        case sign_step::from_hash:
            static_cast<void>(sign_deterministic(s->e, s->e_mod_q, s->D, s->d, nullptr, s->r, s->s));
            break;
        case sign_step::derive: static_cast<void>(derived_scalar(s->k, s->e, s->d, s->D.q, nullptr)); break;
        case sign_step::acceptable: static_cast<void>(scalar_acceptable(s->k, s->D.q)); break;
        case sign_step::with_scalar:
            static_cast<void>(sign_with_scalar(s->e_mod_q, s->k, s->D, s->d, s->r, s->s,
                                               multiply_by::jacobian_threaded));
            break;
        case sign_step::multiply: ell_multiply_threaded(s->P, s->kk, s->D); break;
        case sign_step::inverse: static_cast<void>(s->k.mod_inverse_secret(s->k_inv, s->D.q)); break;
        case sign_step::s_value:
            static_cast<void>(signature_s(s->e_mod_q, s->r, s->k_inv, s->d, s->D.q, s->s));
            break;
        }
    };
    return op;
}

}  // namespace

int main(int argc, char** argv) {
    long samples = 100000;
    std::string only;
    int cpu = -1;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--samples")) samples = std::atol(argv[i + 1]);
        else if (!std::strcmp(argv[i], "--only")) only = argv[i + 1];
        else if (!std::strcmp(argv[i], "--cpu")) cpu = std::atoi(argv[i + 1]);
    }
    if (cpu >= 0) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        if (sched_setaffinity(0, sizeof set, &set) != 0) std::perror("sched_setaffinity");
    }
    wxInitializer wx;
    gui_messages = 0;

    std::vector<std::function<Op()>> makers = {
        [] { return multiply_op("p256r1", &ell_domain::set_p256r1, 1); },
        [] { return multiply_op("brennick_768_1", &ell_domain::set_brennick_768_1, 1); },
        to_affine_op,
        nonce_inverse_op,
        short_nonce_inverse_op,
        powmod_op,
        powmod_windowed_op,
        kyprep_op,
        develop_o_op,
        [] { return derived_nonce_op(false); },
        [] { return derived_nonce_op(true); },
        check_value_op,
        [] { return key_mix_op("p256r1", &ell_domain::set_p256r1); },
        [] { return key_mix_op("brennick_768_1", &ell_domain::set_brennick_768_1); },
        [] { return whole_sign_op(sign_row::message); },
        [] { return whole_sign_op(sign_row::word); },
        [] { return whole_sign_op(sign_row::fresh); },
        [] { return sign_step_op(sign_step::from_hash); },
        [] { return sign_step_op(sign_step::derive); },
        [] { return sign_step_op(sign_step::acceptable); },
        [] { return sign_step_op(sign_step::with_scalar); },
        [] { return sign_step_op(sign_step::multiply); },
        [] { return sign_step_op(sign_step::inverse); },
        [] { return sign_step_op(sign_step::s_value); },
    };
    std::printf("%-46s %9s %8s %6s %8s\n", "operation", "samples", "max|t|", "crop", "diff%");
    for (auto& make : makers) {
        Op op = make();
        if (!only.empty() && op.name.find(only) == std::string::npos) continue;
        long n = samples / op.samples_div;
        std::vector<int> cls(static_cast<size_t>(n));
        std::vector<double> x(static_cast<size_t>(n));
        for (long i = 0; i < n; ++i) {
            int c = static_cast<int>(rng() & 1);
            op.prepare(c);
            uint64_t t0 = ticks();
            op.run();
            uint64_t t1 = ticks();
            cls[static_cast<size_t>(i)] = c;
            x[static_cast<size_t>(i)] = static_cast<double>(t1 - t0);
        }
        Result r = analyse(cls, x);
        std::printf("%-46s %9ld %8.1f %6s %+7.2f%%\n", op.name.c_str(), n, r.max_t, r.crop.c_str(), r.diff_pct);
        std::fflush(stdout);
    }
    remove_scratch_dir();
    return 0;
}
