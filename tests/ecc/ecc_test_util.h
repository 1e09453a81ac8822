// Shared helpers of the curve tests: hexadecimal text of numbers and points,
// and the Python model of affine arithmetic (ecc_reference.py).
#pragma once
#include "captured_output.h"
#include "curve.h"
#include "jacobian.h"
#include "number_hex.h"
#include "test_env.h"

#include <sstream>
#include <string>
#include <vector>

namespace ecctest {

using qvtest::said_while;

inline std::string hex(const longnumber& n) { return qvtest::number_hex(n); }

inline longnumber num(const std::string& hex_text) {
    longnumber n;
    n.from_hex(wxString(hex_text));
    n.setsize(1);
    return n;
}

// "O" or "x y", as ecc_reference.fmt writes it.
inline std::string fmt(const ell_point& P) {
    if (P.infinity) return "O";
    return hex(P.x) + " " + hex(P.y);
}

inline ell_domain builtin(const std::string& name) {
    ell_domain D;
    if (name == "stretchdom_1024") D.set_stretchdom_1024();
    if (name == "brennick_768_1") D.set_brennick_768_1();
    if (name == "stretchdom_253") D.set_stretchdom_253();
    return D;
}

inline const std::vector<std::string>& builtin_names() {
    static const std::vector<std::string> names = {"p256r1", "stretchdom_1024", "brennick_768_1",
                                                   "stretchdom_253"};
    return names;
}

// k*G by the two roads of the scalar multiplication. By the table: 2k*G on
// G itself, twice, since the second product on a domain reads G's multiples
// from a table. By the general product: k*(2G), with 2G in a Jacobian form
// that no table serves. The two must name the same point.
inline std::string base_product_by_table(const longnumber& k, const ell_domain& D) {
    std::string out;
    for (int use = 0; use < 2; ++use) {
        longnumber twice(k);
        twice.shl1();
        ell_point P(D.G);
        ell_multiply(P, twice, D, 0);
        out = fmt(P);
    }
    return out;
}
inline std::string base_product_general(const longnumber& k, const ell_domain& D) {
    ell_point_jac J(D.G);
    jac_double(J, D);
    longnumber kk(k);
    jac_multiply(J, kk, D, 0);
    ell_point P;
    J.to_affine(P, D);
    return fmt(P);
}

// Runs `body` after importing the model; returns python's output lines.
inline std::vector<std::string> python_lines(const std::string& body) {
    std::string script = "import sys\nsys.path.insert(0, '" + std::string(QV_TEST_DATA_DIR) +
                         "')\nfrom ecc_reference import *\n" + body;
    std::istringstream in(qvtest::run_python(script));
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace ecctest
