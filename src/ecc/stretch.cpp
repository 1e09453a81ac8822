// Passphrase stretching on a curve domain.
#include "stretch.h"

#include "jacobian.h"
#include "lonu_mixing.h"
#include "messages.h"
#include "oneway.h"
#include "cp1252.h"
#include "secure_buffer.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

const char* const kyprep_placeholder_word = "unarmed";

namespace {

enum class form { plain, hugeblock, variant };

// One byte per character as the Windows 8-bit code page gives it. Windows
// holds text as UTF-16, so a character outside the basic plane is two
// units there and becomes two "?".
bool text_to_cp1252(longnumber& N, const wxString& text) {
    if (text.empty()) {
        N.set_zero();
        return true;
    }
    qv::secure_string bytes;
    bytes.reserve(2 * text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it) {
        uint32_t v = (*it).GetValue();
        if (v < 128) {
            bytes.push_back(static_cast<char>(v));
        } else if (v >= 0x10000) {
            bytes.append("??");
        } else {
            wxString one(*it);
            wxScopedCharBuffer u = one.utf8_str();
            bool lossless = true;
            qv::secure_string b = (u.data() && u.length()) ? qv::utf8_to_cp1252(u.data(), u.length(), &lossless)
                                                           : qv::secure_string();
            if (u.data()) qv::secure_wipe(const_cast<char*>(u.data()), u.length());
            bytes.push_back((lossless && b.size() == 1) ? b[0] : '?');
        }
    }
    return N.set_bytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                       static_cast<int32_t>(bytes.size())) == 1;
}

// out := the first low_width bytes of low, gap zero bytes, then the first
// high_width bytes of high (bytes above a number's buffer read as zero). The
// buffer of out is exactly that wide.
bool join(longnumber& out, const longnumber& low, uint32_t low_width, uint32_t gap, const longnumber& high,
          uint32_t high_width) {
    uint32_t total = low_width + gap + high_width;
    longnumber t(total ? total : 1);
    t.lock_in_memory();
    if (t.capacity < total && !t.resize(total, 0)) return false;
    uint32_t a = low_width < low.capacity ? low_width : low.capacity;
    uint32_t b = high_width < high.capacity ? high_width : high.capacity;
    {
        auto w = t.write_bytes();
        std::memset(w.data(), 0, w.size());
        if (a) std::memcpy(w.data(), low.digits, a);
        if (b) std::memcpy(w.data() + low_width + gap, high.digits, b);
    }
    return out.copy_all(t) == 1;
}

// out := develop_o_malloc(significant bytes of src, 2 rounds, p 5, key_length
// bytes, q 2) read as a number whose buffer holds `width` bytes.
bool develop_to_key(longnumber& out, const longnumber& src, int32_t key_length, uint32_t width) {
    // How many bytes are developed is the significant length of src, so a
    // secret whose top bytes are zero is developed over fewer bytes: the
    // stretching's own steering by the data, which the key depends on.
    uint32_t n = src.current_len();
    if (n == 0) {
        // The development needs at least one byte: an empty passphrase with no
        // salt or a zero one.
        show_news(qv::tr("Fatal error!\nnothing to develop into a key\n(empty passphrase?)\n aborting!"));
        return false;
    }
    const qv::secure_buffer block = qv::adopt_malloced(
        develop_o_malloc(static_cast<int>(n), src.digits, 2, 5, key_length, 2), static_cast<size_t>(key_length));
    if (block.empty()) return false;   // the development told the user
    longnumber t(width);
    t.lock_in_memory();
    {
        auto w = t.write_bytes();
        std::memset(w.data(), 0, w.size());
        std::memcpy(w.data(), block.data(), block.size());
    }
    return out.copy_all(t) == 1;
}

// Step 1: the text as a number, straight into the key.
bool passphrase_number(longnumber& key, const wxString& passphrase, uint8_t mapping, form kind) {
    if (kind == form::plain && mapping) return text_to_cp1252(key, passphrase);
    key.from_string_bytes(passphrase);
    return true;
}

// Step 4: the salt above the text: after one zero byte, or (variant) directly.
bool add_salt(longnumber& N, const longnumber& salt, form kind) {
    if (kind != form::variant) return join(N, N, N.len, 1, salt, salt.capacity);
    if (!join(N, N, N.len, 0, salt, salt.capacity)) return false;
    N.grow(4);
    return true;
}

// Step 5: keys of 5 to 2000 bytes.
bool key_length_sane(int32_t key_length, form kind) {
    if (static_cast<uint32_t>(key_length - 5) <= 1995u) return true;
    show_news(kind == form::variant
                  ? qv::tr("Fatal error!\nkeylength > 2000 bytes or <5 byteis crazy\n aborting!")
                  : qv::tr("Fatal error!\nkeylength > 2000 bytes or <5 byte is crazy\n aborting!"));
    return false;
}

// The work block of the hugeblock form, locked while it lives.
bool make_work_block(qv::secure_buffer& block, uint32_t size) {
    try {
        block.resize(size ? size : 1);
    } catch (const std::bad_alloc&) {
        show_timed_message(qv::tr("insufficient memory error!\n Aborting"), 3);
        return false;
    }
    qv::lock_memory(block.data(), block.size());
    return true;
}

// The hugeblock step of a round: K's bytes but the top one spread over the
// block, the block developed, and K taking the block's first bytes back.
bool hugeblock_step(longnumber& K, qv::secure_buffer& block) {
    K.setsize(1);
    const uint32_t n = K.len;
    if (n < 2) {
        // The fill cycles over all bytes but the top one: it needs two.
        show_news(qv::tr("Fatal error!\nstretched number too short for the hugeblock\n aborting!"));
        return false;
    }
    const uint32_t size = static_cast<uint32_t>(block.size());
    unsigned char* w = block.data();
    for (uint32_t c = 0; c < size; ++c) w[c] = K.digits[c % (n - 1)];
    if (!dev_longblock(w, size, 1)) {
        show_timed_message(qv::tr("Error in develop longblock\n Aborting!"), 10);
        return false;
    }
    K.put_bytes(0, w, n < size ? n : size);
    return true;
}

// Step 7: the chain of scalar multiplications; each round's point becomes
// the next number. `block` is the work block of the hugeblock form.
bool run_chain(longnumber& K, const ell_domain& domain, int32_t rounds, form kind, qv::secure_buffer& block) {
    std::unique_ptr<qv::Progress> progress =
        qv::begin_progress(qv::tr("stretching"), qv::tr("elliptic curve stretching in progress\nplease wait!"),
                           rounds > 0 ? rounds : 1, false);
    bool updating = true;
    auto update = [&](int value) {
        if (updating && progress && !progress->update(value)) updating = false;
    };
    // The coordinates enter the next number at the width of p, so the key
    // does not depend on how wide a buffer the multiplication left.
    const uint32_t width = domain.p.current_len();
    ell_point P;
    P.x.lock_in_memory();
    P.y.lock_in_memory();
    for (int32_t i = 1; i <= rounds; ++i) {
        if (kind == form::variant) {
            update(i - 1);
            K.lonumodulo_qqq(domain.q);
        } else {
            K.reduce_if_ge(domain.q);
        }
        // The general product: constant in time and memory access whatever
        // the secret number, and from the second round on it reads the
        // multiples of G from the domain's table.
        P.assign(domain.G);
        ell_multiply(P, K, domain, 1);
        if (P.infinity) {
            // A zero number (q dividing it) has no successor; real stretch
            // domains never get here.
            show_news(qv::tr("Fatal error!\nstretching reached the neutral element\n aborting!"));
            return false;
        }
        P.y.setsize(1);
        bool joined = kind == form::variant ? join(K, P.y, width, 0, P.x, width) : join(K, P.y, P.y.len, 1, P.x, width);
        if (!joined) return false;
        if (kind == form::hugeblock && !hugeblock_step(K, block)) return false;
        if (kind != form::variant && i < rounds - 1) update(i);
    }
    return true;
}

// Step 8: the final mixing, with the salt when there is one.
bool final_mixing(longnumber& K, const longnumber* salt, int32_t key_length) {
    bool ok;
    if (salt) {
        longnumber S;
        S.copy_all(*salt);
        ok = lonu_hash_develop_o(K, 2, &S, static_cast<uint32_t>(key_length), 0, 0);
    } else {
        K.setsize(1);
        ok = K.len < 2 || lonu_mix_oneway(K, 2, 0);
    }
    if (!ok) show_news(qv::tr("Fatal error!\nfinal development of the key failed\n aborting!"));
    return ok;
}

bool stretch(longnumber& key, const wxString& passphrase, const longnumber* salt, const ell_domain* domain,
             int32_t rounds, int32_t key_length, uint8_t mapping, form kind, uint32_t hugeblock_length) {
    key.lock_in_memory();
    // On every failure the key is cleared: the passphrase bytes do not stay
    // behind in the caller's number.
    auto clear_key = qv::on_exit([&] { key.clear(); });

    if (!passphrase_number(key, passphrase, mapping, kind)) return false;
    // 2, 3. The placeholder word, and a plain text without salt or rounds,
    // stand for themselves.
    if (passphrase == qv::tr(kyprep_placeholder_word) || (!salt && rounds == 0)) {
        clear_key.dismiss();
        return true;
    }

    if (kind == form::hugeblock && static_cast<uint32_t>(key_length) >= hugeblock_length) {
        show_timed_message(qv::tr("Warning, hugeblock smaller than keylength\nadjusting to keylength!"), 2);
        hugeblock_length = static_cast<uint32_t>(key_length);
    }

    longnumber N;
    N.lock_in_memory();
    N.copy_all(key);
    N.setsize(1);
    if (salt && !add_salt(N, *salt, kind)) return false;
    if (!key_length_sane(key_length, kind)) return false;

    // 6. First development.
    longnumber K;
    K.lock_in_memory();
    if (!develop_to_key(K, N, key_length, static_cast<uint32_t>(key_length))) return false;
    N.clear();

    qv::secure_buffer block;
    auto unlock_block = qv::on_exit([&] {
        qv::secure_wipe(block.data(), block.size());
        qv::unlock_memory(block.data(), block.size());
    });
    if (kind == form::hugeblock && !make_work_block(block, hugeblock_length)) return false;

    if (domain && !run_chain(K, *domain, rounds, kind, block)) return false;
    if (!final_mixing(K, salt, key_length)) return false;

    // 9. At most key length + 2 bytes go on.
    K.resize(static_cast<uint32_t>(key_length) + 2, 0);
    K.setsize(1);
    // 10, 11. Second development into the key.
    if (!develop_to_key(key, K, key_length, static_cast<uint32_t>(key_length) + 2)) return false;
    clear_key.dismiss();
    return true;
}

}  // namespace

bool kyprep(longnumber& key, const wxString& passphrase, const longnumber* salt, const ell_domain* domain,
            int32_t rounds, int32_t key_length, uint8_t mapping) {
    return stretch(key, passphrase, salt, domain, rounds, key_length, mapping, form::plain, 0);
}

bool keyprep_long(longnumber& key, const wxString& passphrase, const longnumber* salt,
                  const ell_domain* domain, int32_t rounds, int32_t key_length, uint32_t hugeblock_length) {
    return stretch(key, passphrase, salt, domain, rounds, key_length, 0, form::hugeblock, hugeblock_length);
}

bool kyprep_variant(longnumber& key, const wxString& passphrase, const longnumber* salt,
                    const ell_domain* domain, int32_t rounds, int32_t key_length) {
    return stretch(key, passphrase, salt, domain, rounds, key_length, 0, form::variant, 0);
}
