// Signing and verifying files: signatures checked by an independent
// implementation (Python's cryptography and the raw ECDSA equation), the
// hash-name table, deterministic signatures, precomputed values, and the
// signatures that must never pass.
#include "ecc_test_util.h"
#include "freed_blocks.h"
#include "ephemeral_key.h"
#include "jacobian.h"
#include "messages.h"
#include "program_values.h"
#include "random_scalar.h"
#include "sign.h"
#include "verify.h"
#include "zozud_file_hash.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

using namespace ecctest;

namespace {

// A key pair on the given domain: d is drawn against q, and A starts as G and is multiplied in
// place by a copy of d, so d itself stays as drawn. The draw is checked with EXPECT_TRUE because
// the fatal assertions cannot be used in a constructor.
struct Key {
    ell_domain D;
    longnumber d;
    ell_point A;
    explicit Key(const ell_domain& domain = ell_domain()) : D(domain) {
        EXPECT_TRUE(draw_scalar(d, D.q));
        longnumber k(d);
        A.assign(D.G);
        ell_multiply(A, k, D, 0);
    }
};

// The folder is made on the first call and then shared by the tests of this run, so file names
// have to differ from test to test.
std::string make_file(const std::string& name, const std::string& content) {
    static std::string dir = qvtest::fresh_dir("sigfiles");
    std::string path = dir + "/" + name;
    qvtest::write_file(path, content);
    return path;
}

// Steps through the alphabet by 7: a, h, o, v, c and so on. As 7 and 26 share no factor, all 26
// letters come up before the text repeats. The same n gives the same text, so a test can rebuild
// it and change one byte.
std::string sample_text(int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7) % 26));
    return s;
}

struct Sig {
    longnumber r, s;
};

// Signs and expects success. ell_sign_file may replace the hash name, so it gets a variable, and
// the check afterwards makes this helper fit only for names the program knows. The checks are not
// fatal: after a failure the returned r and s mean nothing.
Sig sign(const Key& key, const std::string& path, const char* hash, int deterministic = 0,
         wxString* text = nullptr) {
    Sig sig;
    wxString name(hash);
    EXPECT_EQ(ell_sign_file(path, key.D, key.d, sig.r, sig.s, name, 0, deterministic, text), sign_result::done) << hash;
    EXPECT_EQ(name, hash);
    return sig;
}

// show = 0 silences the message about a missing file, but not those about an unknown or an
// insecure hash, which the tests below still find in the output.
bool verify(const Key& key, const std::string& path, const Sig& sig, const char* hash, int show = 0,
            verify_road road = verify_road::fastest) {
    return ell_verify_file(path, key.D, key.A, sig.r, sig.s, hash, show, road);
}

// One Python run: our signatures checked with the raw equation and with
// cryptography's ECDSA verify over (e mod q) as 32 big-endian bytes, and
// signatures made by cryptography over the same value for us to check.
TEST(SignVerify, CrossCheckedWithCryptography) {
    Key key;
    const std::string file = make_file("cross.txt", sample_text(5000));
    Sig sha2 = sign(key, file, "sha2");
    Sig sha4 = sign(key, file, "sha4");
    // The determinate signature goes through the same outside checks, since its scalar is made in
    // another way but the equation is the same.
    Sig det = sign(key, file, "sha2", 1);
    // The digest is read as a little-endian number and reduced mod q, so even the 64-byte digest
    // of sha4 fits into 32 bytes. Prehashed makes the library take those bytes as they are, and
    // their length matches the SHA-256 named there. Reading the digest in the other byte order
    // would make each of these checks fail.
    std::string script =
        "import hashlib\n"
        "from cryptography.hazmat.primitives.asymmetric import ec, utils\n"
        "from cryptography.hazmat.primitives import hashes\n"
        "from cryptography.exceptions import InvalidSignature\n"
        "c = curve('p256r1')\n"
        "data = open('" + file + "', 'rb').read()\n"
        "A = (int('" + hex(key.A.x) + "', 16), int('" + hex(key.A.y) + "', 16))\n"
        "pub = ec.EllipticCurvePublicNumbers(A[0], A[1], ec.BrainpoolP256R1()).public_key()\n"
        "def e_of(name):\n"
        "    h = hashlib.sha256(data) if name == 'sha2' else hashlib.sha512(data)\n"
        "    return int.from_bytes(h.digest(), 'little') % c.q\n"
        "def raw(e, r, s, A):\n"
        "    if not (0 < r and 0 < s < c.q): return 0\n"
        "    w = pow(s, -1, c.q)\n"
        "    X = c.add(c.mul(e * w % c.q, c.G), c.mul(r * w % c.q, A))\n"
        "    return int(X is not None and X[0] == r)\n"
        "def lib(e, r, s):\n"
        "    try:\n"
        "        pub.verify(utils.encode_dss_signature(r, s), e.to_bytes(32, 'big'),\n"
        "                   ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
        "        return 1\n"
        "    except InvalidSignature:\n"
        "        return 0\n"
        "for name, r, s in [('sha2', '" + hex(sha2.r) + "', '" + hex(sha2.s) + "'),\n"
        "                   ('sha4', '" + hex(sha4.r) + "', '" + hex(sha4.s) + "'),\n"
        "                   ('sha2', '" + hex(det.r) + "', '" + hex(det.s) + "')]:\n"
        "    r, s, e = int(r, 16), int(s, 16), e_of(name)\n"
        "    print(raw(e, r, s, A), lib(e, r, s), raw((e + 1) % c.q, r, s, A))\n"
        "for name in ['sha2', 'sha4']:\n"
        "    priv = ec.generate_private_key(ec.BrainpoolP256R1())\n"
        "    n = priv.public_key().public_numbers()\n"
        "    sig = priv.sign(e_of(name).to_bytes(32, 'big'), ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
        "    r, s = utils.decode_dss_signature(sig)\n"
        "    print(hx(n.x), hx(n.y), hx(r), hx(s))\n";
    auto lines = python_lines(script);
    // Three lines of verdicts on our signatures come first, then two lines with a public key and a
    // signature each. The check is fatal because a script that broke off would leave the indexing
    // below without its lines.
    ASSERT_EQ(lines.size(), 5u);
    // The raw equation and the library both accept, and the raw equation refuses the same
    // signature for e + 1. The 0 shows that the script's own check can say no.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(lines[i], "1 1 0") << "our signature " << i;

    const std::string changed = make_file("cross_changed.txt", [] {
        std::string t = sample_text(5000);
        // Flips the lowest bit of one byte in the middle; the length stays the same, so only the
        // content can make the difference.
        t[2500] ^= 1;
        return t;
    }());
    const char* names[] = {"sha2", "sha4"};
    for (int i = 0; i < 2; ++i) {
        std::istringstream in(lines[3 + i]);
        std::string x, y, r, s;
        in >> x >> y >> r >> s;
        // theirs draws a pair of its own, but only its domain is used. A is replaced by the
        // library's public point and no longer belongs to d, which verification never needs.
        Key theirs;
        theirs.A = ell_point(num(x), num(y));
        Sig sig;
        sig.r = num(r);
        sig.s = num(s);
        EXPECT_TRUE(verify(theirs, file, sig, names[i])) << names[i];
        EXPECT_FALSE(verify(theirs, changed, sig, names[i])) << names[i];
    }
    EXPECT_TRUE(verify(key, file, sha2, "sha2"));
    EXPECT_FALSE(verify(key, changed, sha2, "sha2"));
    EXPECT_FALSE(verify(key, file, sha2, "sha4"));
}

// Every name of the table signs and verifies; a changed byte fails.
TEST(SignVerify, EveryHashNameRoundTrips) {
    Key key;
    const std::string text = sample_text(3000);
    const std::string file = make_file("names.txt", text);
    std::string altered = text;
    // Flipping bit 0x20 changes the case of a letter, here the first one from a to A.
    altered[0] ^= 0x20;
    const std::string changed = make_file("names_changed.txt", altered);
    for (const char* name : {"Mjifs_0_5", "sha2", "sha4", "JH", "Zozud_3", "Zozud_4", "Zozud_5", "Zozud_x2",
                             "Zozud_o2", "Zrvbe_y1", "Akwcc_i9", "Zozud_l", "Zozud_lx", "Zozud_lx3", "Zozud_lc",
                             "Zozud_ld", "Zozud_lb", "Zozud_b", "Zozud_c", "Zozud_d", "skein"}) {
        SCOPED_TRACE(name);
        Sig sig = sign(key, file, name);
        bool ok = false;
        std::string out = said_while([&] { ok = verify(key, file, sig, name); });
        EXPECT_TRUE(ok);
        // Checked in both directions: the warning must appear for Zozud_l and must stay away for
        // the other names. It does not change the verdict.
        EXPECT_EQ(out.find("insecure Hash") != std::string::npos, std::string(name) == "Zozud_l");
        EXPECT_FALSE(verify(key, changed, sig, name));
    }
}

TEST(SignVerify, UnknownHashNames) {
    Key key;
    const std::string file = make_file("unknown.txt", sample_text(100));
    Sig sig;
    wxString name("md5");
    std::string out =
        said_while([&] { EXPECT_EQ(ell_sign_file(file, key.D, key.d, sig.r, sig.s, name, 0, 0, nullptr), sign_result::done); });
    EXPECT_NE(out.find("unknown hash,\n using Mjifs_0_5 instead"), std::string::npos);
    // The replacement is written into the caller's variable. Whoever stores the signature must
    // store this name, since verification succeeds only under the hash that was really used.
    EXPECT_EQ(name, "Mjifs_0_5");
    EXPECT_TRUE(verify(key, file, sig, "Mjifs_0_5"));
    // Verifying never substitutes a name.
    bool ok = true;
    out = said_while([&] { ok = verify(key, file, sig, "md5"); });
    EXPECT_FALSE(ok);
    EXPECT_NE(out.find("Unknown Hash"), std::string::npos);
}

TEST(SignVerify, MissingFiles) {
    Key key;
    const std::string missing = qvtest::fresh_dir("nofile") + "/absent.txt";
    Sig sig;
    // Marker values. They also lie between 1 and q - 1, so the verify calls below have no reason
    // in r or s to refuse, only the missing file.
    sig.r.set_int(5);
    sig.s.set_int(7);
    wxString name("sha2");
    std::string out =
        said_while([&] { EXPECT_EQ(ell_sign_file(missing, key.D, key.d, sig.r, sig.s, name, 0, 0, nullptr), sign_result::failed); });
    EXPECT_NE(out.find("File does not exist error\ncannot sign"), std::string::npos);
    EXPECT_EQ(hex(sig.r), "05");   // untouched on failure
    bool ok = true;
    out = said_while([&] { ok = verify(key, missing, sig, "sha2", 0); });
    EXPECT_FALSE(ok);
    EXPECT_EQ(out, "");
    out = said_while([&] { ok = verify(key, missing, sig, "sha2", 1); });
    EXPECT_NE(out.find("cannot verify"), std::string::npos);
}

// A file that cannot be hashed never verifies: with a zero (or stale) e
// anyone could make a signature for any public key, and every such file
// would share one signature.
TEST(SignVerify, UnhashableFileNeverVerifies) {
    Key key;
    const std::string empty = make_file("empty.txt", "");
    const longnumber& q = key.D.q;
    // The forgery for e = 0: X = t*A, r = x(X), s = r / t.
    longnumber t;
    ASSERT_TRUE(draw_scalar(t, q));
    ell_point X(key.A);
    longnumber tt(t);
    ell_multiply(X, tt, key.D, 0);
    // Verification computes (e/s)*G + (r/s)*A. With e = 0 the first part vanishes, and s = r/t
    // makes r/s = t, so the sum is t*A = X, whose x is r. The equation therefore holds without
    // knowledge of d, and only the refusal of the file itself can stop it.
    Sig forged;
    forged.r.copy_value(X.x);
    longnumber t_inv;
    t.mod_inverse(t_inv, q);
    forged.s.copy_value(forged.r);
    forged.s.mulmod_columns(t_inv, q);
    // The holder's own signature over the value a failed hash leaves.
    longnumber E;
    set_empty_file_value(E);
    // Reduced like any hash value, so that the addition mod q below starts from two numbers under
    // q.
    E.reduce_if_ge(q);
    longnumber k;
    ASSERT_TRUE(draw_scalar(k, q));
    ell_point R(key.D.G);
    longnumber kk(k);
    ell_multiply(R, kk, key.D, 0);
    Sig dummy;
    dummy.r.copy_value(R.x);
    longnumber k_inv;
    k.mod_inverse(k_inv, q);
    // Builds s = (E + d*r) / k mod q in place: d, times r, plus E, times the inverse of k. This is
    // the usual signing equation, so the pair would verify if E were taken as the hash of the
    // empty file.
    dummy.s.copy_value(key.d);
    dummy.s.mulmod_columns(dummy.r, q);
    ASSERT_EQ(dummy.s.addmod(E, q, 1), add_result::done);
    dummy.s.mulmod_columns(k_inv, q);
    for (const char* name : {"Mjifs_0_5", "Zozud_lc", "Zozud_3"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(verify(key, empty, forged, name));
        EXPECT_FALSE(verify(key, empty, dummy, name));
        EXPECT_FALSE(ell_verify_file_simple(empty, key.D, key.A, forged.r, forged.s));
        // And nothing is signed over it.
        Sig sig;
        wxString n(name);
        // Tried with a drawn scalar and then with a determinate one; both ways have to give up
        // once the file cannot be hashed.
        EXPECT_EQ(ell_sign_file(empty, key.D, key.d, sig.r, sig.s, n, 0, 0, nullptr), sign_result::failed);
        EXPECT_EQ(ell_sign_file(empty, key.D, key.d, sig.r, sig.s, n, 0, 1, nullptr), sign_result::failed);
    }
}

// r = 0, s = 0 and s outside [1, q - 1] are refused; s + q would otherwise
// pass as a second form of the same signature.
TEST(SignVerify, ValuesOutOfRangeAreRefused) {
    Key key;
    const std::string file = make_file("range.txt", sample_text(700));
    Sig good = sign(key, file, "sha2");
    ASSERT_TRUE(verify(key, file, good, "sha2"));
    // Pairs the good r with another s, so that a refusal can only come from s.
    auto with_s = [&](const longnumber& s) {
        Sig v;
        v.r.copy_value(good.r);
        v.s.copy_value(s);
        return v;
    };
    longnumber zero, q(key.D.q), s_plus_q(good.s), big(key.D.q);
    zero.set_int(0);
    ASSERT_EQ(s_plus_q.addnum(q, 0), add_result::done);
    // Three bits up gives 8q, which is 0 mod q and one byte longer than q, so it also tries a
    // value that is too long.
    big.shl_bits(3);
    for (const longnumber* s : {&zero, &q, &s_plus_q, &big}) EXPECT_FALSE(verify(key, file, with_s(*s), "sha2"));
    Sig r0 = with_s(good.s);
    r0.r.set_int(0);
    EXPECT_FALSE(verify(key, file, r0, "sha2"));
    // r is compared as stored: r + q is another value.
    Sig rq = with_s(good.s);
    ASSERT_EQ(rq.r.addnum(q, 0), add_result::done);
    EXPECT_FALSE(verify(key, file, rq, "sha2"));
}

TEST(SignVerify, PerSignatureScalarsAtTheBoundsOfTheRange) {
    // The drawn k is refused when k + 2 > q, and told (signing goes on)
    // when k < 257. Each draw is forced through the random source, which
    // first offers q itself: that must be drawn again, never folded.
    Key key;
    const std::string file = make_file("edges.txt", sample_text(300));
    // Counts down from q, so minus(1) is q - 1 and minus(2) is q - 2.
    auto minus = [&](int n) {
        longnumber v(key.D.q);
        for (int i = 0; i < n; ++i) v.decrement();
        return v;
    };
    auto small = [](int n) {
        longnumber v;
        v.set_int(n);
        return v;
    };
    const char* const told = "dysfunctionally small ephemeral key";
    // The cases sit on both sides of each bound. For k = q - 1, k + 2 is q + 1 and too large; for
    // k = q - 2 it is exactly q and still allowed. 256 is the last value that brings the message,
    // 257 the first that does not.
    struct Case {
        const char* what;
        longnumber k;
        bool signs;
        bool small_told;
    } cases[] = {
        {"k = q - 1", minus(1), false, false}, {"k = q - 2", minus(2), true, false},
        {"k = 1", small(1), true, true},       {"k = 256", small(256), true, true},
        {"k = 257", small(257), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int calls = 0;
        // The first call hands out q and later calls the wanted k, least significant byte first.
        // Bytes above the number's length are filled with zeros, so any requested n gives the same
        // value.
        longnumber::set_random_source([&](unsigned char* out, uint32_t n) {
            const longnumber& v = calls++ == 0 ? key.D.q : c.k;
            for (uint32_t i = 0; i < n; ++i) out[i] = i < v.current_len() ? v.digits[i] : 0;
            return true;
        });
        Sig sig;
        wxString name("sha2");
        int r = 0;
        const std::string said =
            said_while([&] { r = static_cast<int>(ell_sign_file(file, key.D, key.d, sig.r, sig.s, name, 0, 0, nullptr)); });
        // The source refers to calls and c of this round, so it has to be removed before they go
        // out of scope. verify and the next round must not draw from it either.
        longnumber::set_random_source(nullptr);
        // One call for q and at least one more for k. A single call would mean that q had been
        // accepted or reduced to 0.
        EXPECT_GE(calls, 2);
        EXPECT_EQ(r, c.signs ? 0 : -1) << said;
        EXPECT_EQ(said.find(told) != std::string::npos, c.small_told) << said;
        if (!c.signs) {
            EXPECT_NE(said.find("Intruder alert!"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(verify(key, file, sig, "sha2"));
        // With k = 1 the point k*G is G itself, the one case where r is known in advance.
        if (c.k.current_len() == 1 && c.k.digits[0] == 1) {
            longnumber gx(key.D.G.x);
            EXPECT_EQ(hex(sig.r), hex(gx));  // r = x(1 G)
        }
    }
}

// The bound k + 2 <= q holds for every order, whatever its last byte: an
// order ending in 0x00 or 0x01 is no order below 2.
TEST(SignVerify, NonceBoundOnOrdersOfEveryLastByte) {
    // 31 bytes of ff; with 01 added this is a 32-byte order whose last byte is smaller than 2.
    const std::string ends_01(62, 'f');
    // Orders and scalars are in hex. For q = 0101, which is 257, the scalar ff gives 255 + 2 = 257
    // and passes, while 0100 gives 258 and is refused. For the long order, q - 2 borrows from the
    // byte above: ...ff01 becomes ...feff. The check sets only an upper bound, so 0 passes for q =
    // 02.
    struct Case {
        std::string q, k;
        bool accepted;
    } cases[] = {
        {"0101", "ff", true},          {"0101", "0100", false},
        {"0200", "01fe", true},        {"0200", "01ff", false},
        {ends_01 + "01", ends_01.substr(2) + "feff", true},
        {ends_01 + "01", ends_01 + "00", false},
        {"03", "01", true},            {"03", "02", false},
        {"02", "00", true},            {"01", "00", false},
        {"00", "00", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("q = " + c.q + ", k = " + c.k);
        bool accepted = false;
        const std::string said =
            said_while([&] { accepted = sign_detail::scalar_acceptable(num(c.k), num(c.q)); });
        EXPECT_EQ(accepted, c.accepted) << said;
        // The message and the refusal go together: none without the other.
        EXPECT_EQ(said.find("Intruder alert!") != std::string::npos, !c.accepted) << said;
    }
}

TEST(SignVerify, DeterministicSignatures) {
    Key key;
    const std::string file = make_file("det.txt", sample_text(1200));
    // w1b repeats the text of w1 in a variable of its own, because signing takes the word by
    // pointer and may shorten it.
    wxString w1("alpha"), w1b("alpha"), w2("beta"), empty;
    Sig a = sign(key, file, "sha4", 1, &w1);
    Sig b = sign(key, file, "sha4", 1, &w1b);
    // r is the x of k*G, so comparing r compares the scalars without seeing them. The same key,
    // file and word must lead to the same k, and then to the same s.
    EXPECT_EQ(hex(a.r), hex(b.r));
    EXPECT_EQ(hex(a.s), hex(b.s));
    Sig c = sign(key, file, "sha4", 1, &w2);
    EXPECT_NE(hex(a.r), hex(c.r));
    Sig none = sign(key, file, "sha4", 1, nullptr);
    Sig blank = sign(key, file, "sha4", 1, &empty);
    // A null pointer and a string that was never filled count alike as having no word, and the
    // scalar then differs from the one made with alpha.
    EXPECT_EQ(hex(none.r), hex(blank.r));
    EXPECT_NE(hex(none.r), hex(a.r));
    for (const Sig* s : {&a, &c, &none}) EXPECT_TRUE(verify(key, file, *s, "sha4"));
    // Another key gives another scalar.
    Key other;
    Sig o = sign(other, file, "sha4", 1, &w1);
    EXPECT_NE(hex(o.r), hex(a.r));
    // A text over 100 characters signs as its first 100, after a message.
    wxString long_text(wxString('x', 100) + "y");
    wxString hundred(wxString('x', 100));
    Sig l, h;
    std::string out = said_while([&] { l = sign(key, file, "sha4", 1, &long_text); });
    EXPECT_NE(out.find("excessively long"), std::string::npos);
    // The cut is made in the caller's string, from 101 characters to 100, so the caller can see
    // which word was really signed with.
    EXPECT_EQ(long_text, hundred);
    h = sign(key, file, "sha4", 1, &hundred);
    EXPECT_EQ(hex(l.r), hex(h.r));
    // The word's Windows-1252 bytes count; a character without one is refused
    // rather than dropped.
    wxString umlaut = wxString::FromUTF8("Gr\xc3\xbc\xc3\x9f""e"), umlaut2 = umlaut;
    // The literal above is split before its last letter because a hex escape runs on over all hex
    // digits that follow, and e is one of them.
    Sig u1 = sign(key, file, "sha4", 1, &umlaut), u2 = sign(key, file, "sha4", 1, &umlaut2);
    EXPECT_EQ(hex(u1.s), hex(u2.s));
    wxString macron = wxString::FromUTF8("\xc4\x81"), mname("sha4");
    Sig m;
    out = said_while([&] { EXPECT_EQ(ell_sign_file(file, key.D, key.d, m.r, m.s, mname, 0, 1, &macron), sign_result::failed); });
    EXPECT_NE(out.find("outside Windows-1252"), std::string::npos);
    // Random signatures differ from one another.
    Sig r1 = sign(key, file, "sha4"), r2 = sign(key, file, "sha4");
    // Two drawn scalars differ except by a negligible chance, so equal r here would mean that the
    // scalar was used again.
    EXPECT_NE(hex(r1.r), hex(r2.r));
}

// Signing leaves no scalar or determinate bytes in freed memory, whether it
// signs or refuses the word. (A fresh scalar lives in long numbers only, which
// wipe their own buffers: that path may free no block here at all.)
TEST(SignVerify, FreedBlocksAreZero) {
    Key key;
    const std::string file = make_file("freed.txt", sample_text(3000));
    struct Case {
        const char* what;
        int deterministic;
        wxString word;
        int result;
        bool holds_text;   // the word's bytes pass through a heap buffer
    } cases[] = {
        {"fresh scalar", 0, "", 0, false},
        {"determinate word", 1, wxString::FromUTF8("a determinate word long enough for the heap \xc3\xbc"), 0, true},
        {"word refused", 1, wxString::FromUTF8("a word with a character outside the code page \xc4\x81"), -1, true},
    };
    // Not const, because the address of c.word is passed on as a word that signing may change.
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::FreedBlocks watch;
        {
            // This inner block ends before the counts are read, so the buffers of sig and name are
            // also freed under the watch.
            Sig sig;
            wxString name("sha4");
            said_while([&] {
                EXPECT_EQ(static_cast<int>(ell_sign_file(file, key.D, key.d, sig.r, sig.s, name, 0, c.deterministic,
                                                         c.deterministic ? &c.word : nullptr)),
                          c.result);
            });
        }
        if (c.holds_text) {
            EXPECT_GT(watch.freed(), 0u);
        }
        EXPECT_EQ(watch.dirty(), 0u);
    }
}

TEST(SignVerify, SmallHashOnLargeDomainWarnsAndSigns) {
    // The sha2 digest has 32 bytes, fewer than this domain's size. That is told to the user, but
    // signing goes on and the result verifies.
    Key key(builtin("stretchdom_1024"));
    const std::string file = make_file("large.txt", sample_text(400));
    Sig sig;
    wxString name("sha2");
    std::string out =
        said_while([&] { EXPECT_EQ(ell_sign_file(file, key.D, key.d, sig.r, sig.s, name, 0, 0, nullptr), sign_result::done); });
    EXPECT_NE(out.find("Hash size is smaller than domain size."), std::string::npos);
    EXPECT_TRUE(verify(key, file, sig, "sha2"));
}

// The verdict does not depend on the road the two products take, nor on
// the thread the verification runs on.
TEST(SignVerify, EveryRoadAndTheWorkerThreadGiveTheSameVerdict) {
    Key key;
    const std::string file = make_file("worker.txt", sample_text(900));
    Sig good = sign(key, file, "Zozud_lc");
    Sig bad = sign(key, file, "Zozud_lc");
    // bad now has its own r with the s of another signature over the same file. Both values are in
    // range, so it takes the equation itself to refuse them, on each road.
    bad.s.copy_value(good.s);
    for (verify_road road : {verify_road::fastest, verify_road::worker, verify_road::caller_only}) {
        SCOPED_TRACE(static_cast<int>(road));
        EXPECT_TRUE(verify(key, file, good, "Zozud_lc", 0, road));
        EXPECT_FALSE(verify(key, file, bad, "Zozud_lc", 0, road));
    }
    // Both start with the wrong verdict, so a worker that never reached its calls would fail the
    // test.
    bool on_worker_good = false, on_worker_bad = true;
    std::thread worker([&] {
        on_worker_good = verify(key, file, good, "Zozud_lc", 0, verify_road::worker);
        on_worker_bad = verify(key, file, bad, "Zozud_lc");
    });
    // The results are read only after the join, which ends the worker's writes to them.
    worker.join();
    EXPECT_TRUE(on_worker_good);
    EXPECT_FALSE(on_worker_bad);
}

// Messages raised while a verification runs on a worker thread are handed
// over by the message interface; no window call is made on the worker.
class RecordingInterface : public qv::UserInterface {
public:
    // Guards both counters, since calls may arrive from more than one thread.
    std::mutex m;
    int windows_on_worker = 0, handed_over = 0;
    // Shared by the overrides that would open a window. Only calls from outside the GUI thread are
    // counted; the overrides then return a fixed answer, so nothing waits for a user.
    void window_call() {
        std::lock_guard<std::mutex> lock(m);
        if (!qv::is_gui_thread()) ++windows_on_worker;
    }
    void news(const wxString&) override { window_call(); }
    int timed_message(const wxString&, int) override {
        window_call();
        return 1;
    }
    int ask_yes_no(const wxString&) override {
        window_call();
        return 0;
    }
    int ask_input(const wxString&, wxString&, qv::InputEcho) override {
        window_call();
        return 0;
    }
    std::unique_ptr<qv::Progress> begin_progress(const wxString&, const wxString&, int, bool) override {
        window_call();
        return nullptr;
    }
    wxString choose_path(qv::FileChoice, const wxString&, const wxString&, const wxString&,
                         const wxString&) override {
        window_call();
        return wxString();
    }
    // The one way that is allowed from a worker, counted apart from the window calls.
    void post_from_worker(const wxString&, bool, int) override {
        std::lock_guard<std::mutex> lock(m);
        ++handed_over;
    }
};

TEST(SignVerify, MessagesOnTheWorkerAreHandedOver) {
    Key key;
    const std::string file = make_file("ui.txt", sample_text(800));
    Sig sig = sign(key, file, "Zozud_l");
    RecordingInterface ui;
    qv::install_user_interface(&ui);
    // gui_messages belongs to the whole program, so its value is kept here and put back once the
    // worker has ended.
    const unsigned char saved = gui_messages;
    gui_messages = 1;
    bool ok = false, unknown = true;
    std::thread worker([&] {
        ok = ell_verify_file(file, key.D, key.A, sig.r, sig.s, "Zozud_l", 1, verify_road::worker);   // two messages
        unknown = ell_verify_file(file, key.D, key.A, sig.r, sig.s, "nohash", 0);
    });
    worker.join();
    gui_messages = saved;
    // ui is a local object, so the pointer to it must be taken back before the test returns. That
    // is possible only after the join, as the worker reports through it.
    qv::install_user_interface(nullptr);
    EXPECT_TRUE(ok);
    EXPECT_FALSE(unknown);
    EXPECT_EQ(ui.windows_on_worker, 0);
    // The first call alone raises two messages, so the bound holds without counting what the
    // unknown hash adds.
    EXPECT_GE(ui.handed_over, 2);
}

TEST(EphemeralSign, UsesThePrecomputedValuesOnce) {
    Key key;
    const std::string file = make_file("eph.txt", sample_text(2000));
    ephemeral_key eph;
    ASSERT_EQ(eph.precompute(key.D, 1), 1);
    // Kept as text before signing, because the record is emptied by its use.
    const std::string stored_r = hex(eph.r);
    Sig sig;
    wxString name("sha2");
    ASSERT_EQ(eph.sign_file(file, key.D, key.d, sig.r, sig.s, name), sign_result::done);
    EXPECT_EQ(hex(sig.r), stored_r);
    EXPECT_TRUE(verify(key, file, sig, "sha2"));
    // A scalar must never serve two signatures: with the same k, s1 - s2 = (e1 - e2)/k mod q,
    // which gives k and from it d. The record is therefore marked empty and its k and k_inv are
    // cleared as soon as it has signed.
    EXPECT_EQ(eph.empty, 1);
    EXPECT_EQ(eph.ready, 0);
    EXPECT_EQ(eph.name, "empty");
    EXPECT_TRUE(eph.k.is_zero());
    EXPECT_TRUE(eph.k_inv.is_zero());
    // Spent: the next signature draws a fresh scalar.
    Sig again;
    ASSERT_EQ(eph.sign_file(file, key.D, key.d, again.r, again.s, name), sign_result::done);
    EXPECT_NE(hex(again.r), stored_r);
    EXPECT_TRUE(verify(key, file, again, "sha2"));
}

TEST(EphemeralSign, UnusableRecordIsLeftAlone) {
    Key key;
    const std::string file = make_file("eph2.txt", sample_text(600));
    ephemeral_key eph;
    ASSERT_EQ(eph.precompute(key.D, 0), 1);
    const std::string stored_r = hex(eph.r);
    // Another domain (by name): the general routine signs, the record stays.
    ell_domain renamed(key.D);
    // Only the name differs and all numbers stay the same, so the record is matched by name, and
    // key.A still verifies under the renamed domain.
    renamed.name = "p256r1_copy";
    Sig sig;
    wxString name("sha4");
    ASSERT_EQ(eph.sign_file(file, renamed, key.d, sig.r, sig.s, name), sign_result::done);
    EXPECT_NE(hex(sig.r), stored_r);
    EXPECT_TRUE(ell_verify_file(file, renamed, key.A, sig.r, sig.s, "sha4", 0));
    EXPECT_EQ(eph.ready, 1);
    EXPECT_EQ(eph.empty, 0);
    // A missing file or a failed hash leaves it as well.
    const std::string missing = qvtest::fresh_dir("eph_missing") + "/none";
    EXPECT_EQ(eph.sign_file(missing, key.D, key.d, sig.r, sig.s, name), sign_result::failed);
    const std::string empty = make_file("eph_empty.txt", "");
    wxString mj("Mjifs_0_5");
    // Mjifs_0_5 is one of the names that cannot hash an empty file, so this call fails after the
    // file was found, a later point than for the missing one.
    EXPECT_EQ(eph.sign_file(empty, key.D, key.d, sig.r, sig.s, mj), sign_result::failed);
    EXPECT_EQ(eph.ready, 1);
    EXPECT_EQ(eph.empty, 0);
    // One signature made without the record and two failures have not touched it. It may be spent
    // only when a signature comes out of it, as the next call shows.
    EXPECT_EQ(hex(eph.r), stored_r);
    // An unknown name: the record signs over "Mjifs_0_5" and says so.
    wxString unknown("nohash");
    ASSERT_EQ(eph.sign_file(file, key.D, key.d, sig.r, sig.s, unknown), sign_result::done);
    EXPECT_EQ(unknown, "Mjifs_0_5");
    EXPECT_EQ(hex(sig.r), stored_r);
    EXPECT_TRUE(verify(key, file, sig, "Mjifs_0_5"));
}

TEST(SimpleForms, SignAndVerify) {
    Key key;
    const std::string file = make_file("simple.txt", sample_text(1500));
    std::string t = sample_text(1500);
    // Flips bit 2 of one byte, leaving the length as it was.
    t[10] ^= 4;
    const std::string changed = make_file("simple_changed.txt", t);
    Sig sig;
    // The simple forms take no hash name, so signing and verifying have to settle on the same hash
    // by themselves.
    ASSERT_EQ(ell_sign_file_simple(file, key.D, key.d, sig.r, sig.s), sign_result::done);
    EXPECT_TRUE(ell_verify_file_simple(file, key.D, key.A, sig.r, sig.s));
    EXPECT_FALSE(ell_verify_file_simple(changed, key.D, key.A, sig.r, sig.s));
    longnumber s_plus_q(sig.s);
    ASSERT_EQ(s_plus_q.addnum(key.D.q, 0), add_result::done);
    // s + q is the same number as s mod q, so the simple form needs the range check on s as well.
    EXPECT_FALSE(ell_verify_file_simple(file, key.D, key.A, sig.r, s_plus_q));
    const std::string missing = qvtest::fresh_dir("simple_missing") + "/none";
    EXPECT_EQ(ell_sign_file_simple(missing, key.D, key.d, sig.r, sig.s), sign_result::failed);
}

TEST(EnciphSelfTest, Succeeds) {
    int result = 0;
    std::string out = said_while([&] { result = test_ell_enciph(); });
    EXPECT_EQ(result, 1);
    // The text must match the program's message letter for letter, spelling included.
    EXPECT_NE(out.find("test ell enciph succeded!"), std::string::npos);
}

}  // namespace
