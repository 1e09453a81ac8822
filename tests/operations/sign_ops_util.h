// Helpers of the signing and verifying tests: a real key pair, documents and
// signature files.
#pragma once
#include "ops_test_util.h"

#include "curve.h"
#include "jacobian.h"
#include "keys.h"
#include "random_scalar.h"

#include <string>

namespace signtest {

struct Signer {
    ell_privkey priv;
    ell_pubkey pub;
    explicit Signer(const ell_domain& domain = ell_domain(), const wxString& id = "alice") {
        longnumber d;
        EXPECT_TRUE(draw_scalar(d, domain.q));
        longnumber k(d);
        ell_point A(domain.G);
        ell_multiply(A, k, domain, 0);
        priv.set(d, domain.name, id, "Alice_Example");
        priv.A.assign(A);
        pub = ell_pubkey(A, domain.name, id, "Alice_Example");
    }
};

inline std::string sample_text(std::size_t n, int seed = 0) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s.push_back(static_cast<char>('a' + (i * 7 + seed) % 26));
    return s;
}

// A fresh folder with one document in it; returns the document's path.
inline std::string document(const std::string& name, const std::string& content) {
    const std::string path = qvtest::fresh_dir("docs") + "/" + name;
    qvtest::write_file(path, content);
    return path;
}

inline std::string hex_of(const longnumber& n) {
    longnumber c(n);
    wxString t;
    c.to_hex(t, 0);
    return t.ToStdString();
}

}  // namespace signtest
