// Results that stored keys, signatures and files depend on, pinned byte for
// byte: modular powers and products, multiples of G and of another point on
// every built-in domain (values and capacities), deterministic signatures and
// their verification, stretched keys and keyword cap keys. The lines are
// compared with tests/ecc/data/ops_golden.txt, written by the code before the
// arithmetic was made faster; set QV_WRITE_GOLDEN to a path to write them anew.
#include "ecc_test_util.h"
#include "jacobian.h"
#include "reze_cap.h"
#include "sign.h"
#include "stretch.h"
#include "verify.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

using namespace ecctest;

namespace {

// Gives 2 * bytes digits, the first one 1, so the top byte lies between 10 and 1f. Digits come
// straight from the low four bits of the generator, whose sequence the C++ standard fixes; a std
// distribution could differ between libraries and break the stored lines.
std::string random_hex(std::mt19937_64& rng, int bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s = "1";   // no leading zero, so every length is exercised as asked
    for (int i = 1; i < 2 * bytes; ++i) s += digits[rng() & 15];
    return s;
}

// Depends on the characters of the name alone and wraps modulo 2^64. std::hash would not do here,
// since its values may change with the library.
uint64_t seed(const std::string& name) {
    uint64_t h = 5381;
    for (char c : name) h = h * 33 + static_cast<unsigned char>(c);
    return h;
}

// Works on a copy, so n keeps its own size. The number after "c" is the capacity of that copy
// after setsize(1).
std::string described(const longnumber& n) {
    longnumber c(n);
    c.setsize(1);
    return hex(c) + " c" + std::to_string(c.capacity);
}

// Unlike fmt, this prints the coordinates of a point at infinity too, so whatever a routine leaves
// in them is pinned as well.
std::string described(const ell_point& P) {
    return std::to_string(P.infinity) + " " + described(P.x) + " " + described(P.y);
}

// Each size runs three rounds: the modulus as drawn, forced odd, and with 13 bytes of spare
// capacity. The base is 0, 1 or 2 bytes shorter than the modulus. All values come from one
// generator, so one more or one fewer draw changes every later line.
void number_lines(std::ostream& out) {
    std::mt19937_64 rng(11);
    const int sizes[] = {8, 16, 31, 32, 33, 64, 96, 128, 256};
    for (int bytes : sizes) {
        for (int round = 0; round < 3; ++round) {
            longnumber m = num(random_hex(rng, bytes));
            if (round == 1) m.setbit(0, 1);   // odd
            if (round == 2) m.resize(m.capacity + 13, 0);
            longnumber a = num(random_hex(rng, bytes - round));
            // The exponent stops at 64 bytes even for the 256-byte modulus, which bounds the time
            // powmod takes.
            longnumber e = num(random_hex(rng, bytes > 64 ? 64 : bytes));
            longnumber x(a);
            int rc = x.powmod(e, m);
            out << "powmod " << bytes << " " << round << " " << rc << " " << described(x) << "\n";
            longnumber y(a), b = num(random_hex(rng, bytes));
            b.reduce_if_ge(m);
            y.reduce_if_ge(m);
            // z is copied before mulmod_columns overwrites y with the product, so the squaring
            // starts from the same reduced operand.
            longnumber z(y);
            rc = y.mulmod_columns(b, m);
            out << "mulmod " << bytes << " " << round << " " << rc << " " << described(y) << "\n";
            rc = z.sqrmod_columns(m);
            out << "sqrmod " << bytes << " " << round << " " << rc << " " << described(z) << "\n";
        }
    }
}

// Scalars over q: the edges, low and high Hamming weights, random ones.
std::vector<longnumber> scalars(const ell_domain& D, std::mt19937_64& rng) {
    // The list holds 20 scalars: nine fixed ones, q - 1, q and q + 1, two of extreme weight, and
    // six random ones. Their order matters, because curve_lines prints the index and derives a
    // flag from it.
    std::vector<longnumber> ks;
    const char* fixed[] = {"0", "1", "2", "3", "10", "3ff", "400", "401", "ffff"};
    for (const char* f : fixed) ks.push_back(num(f));
    longnumber q(D.q);
    q.setsize(1);
    longnumber qm1(q), qp1(q);
    qm1.decrement();
    // The added capacity gives the increment room for a carry out of the top byte.
    qp1.resize(qp1.capacity + 2, 0);
    qp1.increment();
    ks.push_back(qm1);
    ks.push_back(q);
    ks.push_back(qp1);
    int bits = q.topbit();
    longnumber low;
    low.resize(q.capacity, 0);
    // Just two bits are set here, bits - 1 and 3. Its counterpart below sets every bit from 0 to
    // bits - 1, which makes 2^bits - 1.
    low.setbit(bits - 1, 1);
    low.setbit(3, 1);
    ks.push_back(low);
    longnumber high;
    high.resize(q.capacity, 0);
    for (int i = 0; i < bits; ++i) high.setbit(i, 1);
    ks.push_back(high);
    int bytes = static_cast<int>(q.current_len());
    // The lengths are those of q, one byte less and two bytes less, each twice. Nothing reduces
    // these values mod q.
    for (int i = 0; i < 6; ++i) ks.push_back(num(random_hex(rng, bytes - (i % 3))));
    return ks;
}

// Sends each scalar through four multiplication routines, two starting from G and two from A =
// a*G. Every call gets its own copy of the scalar, which is printed afterwards, so the state a
// routine leaves its scalar in is pinned along with the point.
void curve_lines(std::ostream& out, const std::string& name) {
    std::mt19937_64 rng(seed(name));
    ell_domain D = builtin(name);
    longnumber a = num(random_hex(rng, static_cast<int>(D.q.current_len()) - 1));
    ell_point A(D.G);
    ell_multiply(A, a, D, 0);
    out << name << " A " << described(A) << "\n";
    int i = 0;
    for (const longnumber& k0 : scalars(D, rng)) {
        longnumber k1(k0), k2(k0), k3(k0), k4(k0);
        // S starts as A only to have a value; to_affine replaces it with the result held in J.
        ell_point P(D.G), Q(A), R(D.G), S(A);
        ell_multiply(P, k1, D, i % 2);
        ell_multiply_threaded(Q, k2, D);
        proj_multiply(R, k3, D);
        ell_point_jac J(A);
        jac_multiply(J, k4, D, 0);
        J.to_affine(S, D);
        out << name << " " << i << " kG " << described(P) << " k " << described(k1) << "\n";
        out << name << " " << i << " kA " << described(Q) << " k " << described(k2) << "\n";
        out << name << " " << i << " pG " << described(R) << " k " << described(k3) << "\n";
        out << name << " " << i << " jA " << described(S) << " k " << described(k4) << "\n";
        ++i;
    }
}

std::string write_file(const std::string& text) {
    std::string path = qvtest::fresh_dir("golden") + "/doc.txt";
    qvtest::write_file(path, text);
    return path;
}

// The seed is one above that of curve_lines, so the keys do not repeat its random values. The
// three cases are sha2 with no word, sha2 with "determinate" and sha4 with "determinate"; r and s
// must come out the same on every run for the comparison to hold.
void signature_lines(std::ostream& out, const std::string& name) {
    std::mt19937_64 rng(seed(name) + 1);
    ell_domain D = builtin(name);
    std::string file = write_file("a document to be signed on " + name + "\n");
    for (int i = 0; i < 3; ++i) {
        longnumber d = num(random_hex(rng, static_cast<int>(D.q.current_len()) - 1));
        // The multiplication gets a copy, so that d reaches the signing call unchanged.
        longnumber dd(d);
        ell_point A(D.G);
        ell_multiply(A, dd, D, 1);
        longnumber r, s;
        wxString hash_name(i == 2 ? "sha4" : "sha2");
        wxString word(i == 0 ? "" : "determinate");
        sign_result res = ell_sign_file(file, D, d, r, s, hash_name, false, true, i == 0 ? nullptr : &word);
        out << name << " sig " << i << " " << static_cast<int>(res) << " " << described(r) << " " << described(s)
            << "\n";
        bool ok = ell_verify_file(file, D, A, r, s, hash_name, false);
        longnumber s2(s);
        // Flipping bit 1 moves s by 2: an s ending in binary 01 becomes one ending in 11. The
        // verdict on this altered signature is printed beside the one on the real signature.
        s2.setbit(1, !s2.testbit(1));
        bool bad = ell_verify_file(file, D, A, r, s2, hash_name, false);
        out << name << " verify " << i << " " << ok << " " << bad << "\n";
    }
}

void stretch_lines(std::ostream& out) {
    ell_domain D253 = builtin("stretchdom_253");
    ell_domain D1024 = builtin("stretchdom_1024");
    longnumber salt = num("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef");
    for (int rounds : {1, 3, 16}) {   // from 16 rounds on with the chain's table of multiples of G
        longnumber key;
        bool ok = kyprep(key, "a passphrase of the usual length", &salt, &D253, rounds, 64, 0);
        out << "kyprep " << rounds << " " << ok << " " << described(key) << "\n";
    }
    {
        longnumber key;
        bool ok = kyprep_variant(key, "another passphrase", &salt, &D253, 2, 40);
        out << "kyprep_variant " << ok << " " << described(key) << "\n";
    }
    longnumber cap_salt;
    cap_salt.resize(258, 0);
    // The cast keeps the low byte: i = 255 gives 1786, stored as 250. The last byte is nonzero, so
    // the salt has its full 256 bytes.
    for (int i = 0; i < 256; ++i) cap_salt.digits[i] = static_cast<unsigned char>(i * 7 + 1);
    cap_salt.setsize(1);
    for (bool legacy : {true, false}) {
        // The counter is filled anew on each pass and printed after the call, so the second
        // variant does not start from what the first one left in it.
        longnumber counter, key;
        counter.resize(514, 0);
        for (int i = 0; i < 512; ++i) counter.digits[i] = static_cast<unsigned char>(i * 3 + 5);
        counter.setsize(1);
        bool ok = cap_prep_keyword("keyword", cap_salt, counter, 512, key, D1024, 2, 512, legacy);
        out << "cap " << legacy << " " << ok << " " << described(key) << " " << described(counter) << "\n";
    }
}

// The order of the parts is that of the stored file, which is compared line by line. Each part
// that draws random values seeds its own generator, so a change in one does not shift the values
// of another.
std::string all_lines() {
    std::ostringstream out;
    number_lines(out);
    for (const std::string& name : builtin_names()) curve_lines(out, name);
    for (const std::string& name : builtin_names()) signature_lines(out, name);
    stretch_lines(out);
    return out.str();
}

TEST(GoldenOps, ResultsAndCapacitiesStayAsTheyWere) {
    std::string got = all_lines();
    // In this mode the lines are written out and the test is skipped, so nothing is compared.
    // Binary mode on both sides keeps the line ends as they are.
    if (const char* path = std::getenv("QV_WRITE_GOLDEN")) {
        std::ofstream(path, std::ios::binary) << got;
        GTEST_SKIP() << "written to " << path;
    }
    std::ifstream f(std::string(QV_TEST_DATA_DIR) + "/data/ops_golden.txt", std::ios::binary);
    ASSERT_TRUE(f.good());
    std::stringstream want;
    want << f.rdbuf();
    std::istringstream g(got), w(want.str());
    std::string gl, wl;
    int line = 0;
    // The stored file leads the loop. A differing line is reported and the loop goes on, a missing
    // one ends the test, and the check after the loop catches surplus lines.
    while (std::getline(w, wl)) {
        ++line;
        ASSERT_TRUE(std::getline(g, gl)) << "missing line " << line;
        EXPECT_EQ(gl, wl) << "line " << line;
    }
    EXPECT_FALSE(std::getline(g, gl)) << "extra line " << line + 1;
}

}  // namespace
