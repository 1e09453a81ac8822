// Signature files checked by an independent ECDSA: the system's Python with
// its cryptography package verifies what the program signs on
// brainpoolP256r1, and the program verifies signature files made there.
//
// How a digest becomes ECDSA's e: the program reads the digest least
// significant byte first, so for SHA-256 the other side signs the digest with
// its bytes reversed (a 256-bit value needs no cutting on this curve); for
// SHA-512 the program reduces the whole 512-bit value mod q, which the other
// side gets as that residue.
#include "sign_ops_util.h"

#include "sign_files.h"
#include "signature_file.h"
#include "verify_signature.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

using namespace signtest;

namespace {

const char* const system_python = "/usr/bin/python3";

// Runs the system interpreter on `script`; false when it failed.
bool run_system_python(const std::string& script, std::string& out) {
    const std::string path = qvtest::fresh_dir("py") + "/check.py";
    qvtest::write_file(path, script);
    FILE* p = popen((std::string(system_python) + " '" + path + "' 2>&1").c_str(), "r");
    if (!p) return false;
    char buf[4096];
    std::size_t n;
    out.clear();
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    return pclose(p) == 0;
}

bool have_cryptography() {
    std::string out;
    return run_system_python("import cryptography.hazmat.primitives.asymmetric.ec\n", out);
}

const char* const python_head =
    "import hashlib, re, sys\n"
    "from cryptography.hazmat.primitives.asymmetric import ec, utils\n"
    "from cryptography.hazmat.primitives import hashes\n"
    "from cryptography.exceptions import InvalidSignature\n"
    "q = 0xa9fb57dba1eea9bc3e660a909d838d718c397aa3b561a6f7901e0e82974856a7\n"
    "def prehashed(name, data):\n"
    "    if name == 'sha2':\n"
    "        return hashlib.sha256(data).digest()[::-1]\n"
    "    e = int.from_bytes(hashlib.sha512(data).digest(), 'little') % q\n"
    "    return e.to_bytes(32, 'big')\n"
    "def hx(v):\n"
    "    h = format(v, 'x')\n"
    "    return h if len(h) % 2 == 0 else '0' + h\n"
    "LAYOUT = re.compile(rb'Domnam: (\\S+)\\n r: ([0-9a-f]+)\\n s: ([0-9a-f]+) \\nHash: (\\S+) \\Z')\n";

TEST(CrossCheck, SignatureFilesAgreeWithPythonCryptography) {
    if (!have_cryptography())
        GTEST_SKIP() << system_python << " has no cryptography package (Debian: python3-cryptography); "
                     << "the cross-check with an independent ECDSA is skipped";
    Signer alice;
    const std::string doc = document("cross.txt", sample_text(6000));
    const std::string changed = document("cross_changed.txt", [] {
        std::string t = sample_text(6000);
        t[3000] ^= 1;
        return t;
    }());
    const std::string dir = doc.substr(0, doc.rfind('/'));
    // Ours, one per hash, each beside its own copy of the document.
    for (const char* hash : {"sha2", "sha4"}) {
        const std::string copy = dir + "/ours_" + hash + ".txt";
        qvtest::write_file(copy, qvtest::read_file(doc));
        ell_domain signing_domain;
        sign_choice c;
        c.hash_name = hash;
        ASSERT_EQ(sign_document(alice.priv, signing_domain, copy, c, nullptr, {}), sign_outcome::signed_file);
    }
    std::string script = std::string(python_head) +
                         "pub = ec.EllipticCurvePublicNumbers(int('" + hex_of(alice.pub.A.x) + "', 16), int('" +
                         hex_of(alice.pub.A.y) + "', 16), ec.BrainpoolP256R1()).public_key()\n"
                         "dir = '" + dir + "'\n"
                         "def check(sig_path, doc_path):\n"
                         "    m = LAYOUT.match(open(sig_path, 'rb').read())\n"
                         "    if not m or m.group(1) != b'p256r1': return 'layout'\n"
                         "    name = m.group(4).decode()\n"
                         "    der = utils.encode_dss_signature(int(m.group(2), 16), int(m.group(3), 16))\n"
                         "    try:\n"
                         "        pub.verify(der, prehashed(name, open(doc_path, 'rb').read()),\n"
                         "                   ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
                         "        return 'good'\n"
                         "    except InvalidSignature:\n"
                         "        return 'bad'\n"
                         "for name in ['sha2', 'sha4']:\n"
                         "    sig = dir + '/ours_' + name + '.txt.ecsg'\n"
                         "    print(name, check(sig, dir + '/ours_' + name + '.txt'), check(sig, '" + changed + "'))\n"
                         // Theirs: a fresh key signs, and writes the signature file as the program would.
                         "for name in ['sha2', 'sha4']:\n"
                         "    priv = ec.generate_private_key(ec.BrainpoolP256R1())\n"
                         "    n = priv.public_key().public_numbers()\n"
                         "    der = priv.sign(prehashed(name, open('" + doc + "', 'rb').read()),\n"
                         "                    ec.ECDSA(utils.Prehashed(hashes.SHA256())))\n"
                         "    r, s = utils.decode_dss_signature(der)\n"
                         "    path = dir + '/theirs_' + name + '.txt'\n"
                         "    open(path, 'wb').write(open('" + doc + "', 'rb').read())\n"
                         "    open(path + '.ecsg', 'wb').write(('Domnam: p256r1\\n r: %s\\n s: %s \\nHash: %s ' %\n"
                         "                                      (hx(r), hx(s), name)).encode())\n"
                         "    print(name, hx(n.x), hx(n.y))\n";
    std::string out;
    ASSERT_TRUE(run_system_python(script, out)) << out;
    std::istringstream lines(out);
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "sha2 good bad");
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "sha4 good bad");
    for (const char* hash : {"sha2", "sha4"}) {
        SCOPED_TRACE(hash);
        ASSERT_TRUE(std::getline(lines, line));
        std::istringstream words(line);
        std::string name, x, y;
        words >> name >> x >> y;
        EXPECT_EQ(name, hash);
        longnumber X, Y;
        ASSERT_TRUE(X.from_hex(wxString(x)));
        ASSERT_TRUE(Y.from_hex(wxString(y)));
        const ell_pubkey theirs(ell_point(X, Y), "p256r1", "theirs", "Their_Key");
        const std::string copy = dir + "/theirs_" + hash + ".txt";
        EXPECT_EQ(verify_signature(copy, copy + ".ecsg", theirs), verdict::verified);
        EXPECT_EQ(verify_signature(changed, copy + ".ecsg", theirs), verdict::rejected);
        EXPECT_EQ(verify_signature(copy, copy + ".ecsg", alice.pub), verdict::rejected);
    }
}

}  // namespace
