// The maintainer key and its signatures. The program holds only the public
// half; signatures here are made with a key pair of the test's own, checked
// by the same routine that checks the maintainer's.
#include <gtest/gtest.h>

#include <string>

#include "captured_output.h"
#include "jacobian.h"
#include "maintainer_signature.h"
#include "program_state.h"
#include "files.h"
#include "sign.h"
#include "test_env.h"

namespace {

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

TEST(MaintainerKey, IsBuiltInOnTheStretchDomain) {
    stretch_domain.set_stretchdom_253();
    maintainer_key = ell_pubkey();
    build_maintainer_key();
    EXPECT_EQ(maintainer_key.key_id, "master_01");
    EXPECT_EQ(maintainer_key.holder_name, "Program_Maintainer(T.Brennick)");
    EXPECT_EQ(maintainer_key.domain_name, "stretchdom_253");
    ell_point A = maintainer_key.A;
    EXPECT_FALSE(A.infinity);
    EXPECT_TRUE(is_on_curve(A, stretch_domain)) << "the built-in point lies on the stretch curve";
    // Building it again gives the same record; no file can change it.
    const ell_point first = maintainer_key.A;
    build_maintainer_key();
    EXPECT_EQ(longnumber::compare(maintainer_key.A.x, first.x), 0);
    EXPECT_EQ(longnumber::compare(maintainer_key.A.y, first.y), 0);
}

class MaintainerSignature : public testing::Test {
protected:
    void SetUp() override {
        qv::init_program_state();
        domain_.set_stretchdom_253();
        d_.from_hex("1d2c3b4a59687786950a1b2c3d4e5f60718293a4b5c6d7e8f90112233445566");
        ell_point A = domain_.G;
        longnumber k;
        k.copy_from(d_, 0);
        ell_multiply(A, k, domain_, 0);
        key_ = ell_pubkey(A, domain_.name, "test_01", "tester");
        dir_ = qvtest::fresh_dir("maint");
        file_ = dir_ + "/ellipse_list.els";
        qvtest::write_file(file_, "a domain list, or any other guarded file\n");
    }

    // Signs the file and writes its ".ecsm" with the given hash name.
    void sign(const wxString& hash, const std::string& domain_line = "Domnam: no_such_domain\n") {
        longnumber r;
        longnumber s;
        wxString used = hash;
        ASSERT_EQ(ell_sign_file(wx(file_), domain_, d_, r, s, used, false, false, nullptr), sign_result::done);
        wxString rh;
        wxString sh;
        r.to_hex(rh);
        s.to_hex(sh);
        qvtest::write_file(file_ + ".ecsm", domain_line + "r: " + std::string(rh.utf8_str()) + "\n s: " +
                                                std::string(sh.utf8_str()) + "\nHash: " +
                                                std::string(used.utf8_str()) + "\n");
    }
    bool verify(const std::string& path) { return verify_maintainer_signature(wx(path), key_, domain_); }

    ell_domain domain_;
    longnumber d_;
    ell_pubkey key_;
    std::string dir_;
    std::string file_;
};

TEST_F(MaintainerSignature, ValidSignatureOnAnyNamedDomainVerifies) {
    sign("sha2");
    EXPECT_TRUE(verify(file_));
    EXPECT_FALSE(verify_maintainer_signature(wx(file_))) << "the built-in key did not make this signature";
}

TEST_F(MaintainerSignature, EveryFlawGivesFalse) {
    sign("sha4");
    const std::string good = qvtest::read_file(file_ + ".ecsm");
    const struct {
        const char* what;
        std::string ecsm;
    } cases[] = {
        {"an empty file", ""},
        {"a file that ends after s", good.substr(0, good.find("Hash:"))},
        {"a hash outside the nine", good.substr(0, good.find("Hash:")) + "Hash: skein\n"},
        {"a missing r label", good.substr(good.find(" s:"))},
    };
    for (const auto& c : cases) {
        qvtest::write_file(file_ + ".ecsm", c.ecsm);
        EXPECT_FALSE(verify(file_)) << c.what;
    }
    qvtest::write_file(file_ + ".ecsm", good);
    ASSERT_TRUE(verify(file_));
    qvtest::write_file(file_, "a domain list, changed since it was signed\n");
    EXPECT_FALSE(verify(file_)) << "a changed file";
    std::remove((file_ + ".ecsm").c_str());
    EXPECT_FALSE(verify(file_)) << "no signature file";
    EXPECT_FALSE(verify(dir_ + "/absent.els")) << "no guarded file";
}

TEST_F(MaintainerSignature, PathLengthLimit) {
    // A path of 791 characters is refused before any file is looked at; one
    // of 790 goes on to the tests of the files.
    std::string longer = dir_ + "/";
    longer += std::string(791 - longer.size(), 'a');
    ASSERT_EQ(longer.size(), 791u);
    EXPECT_FALSE(verify(longer));
    std::string at_limit = longer.substr(0, 790);
    // The file system allows at most 255 bytes in a name: nest folders.
    std::string nested = dir_;
    while (nested.size() + 201 < 790) {
        nested += "/" + std::string(200, 'd');
        ASSERT_TRUE(qv::make_private_directory(nested));
    }
    at_limit = nested + "/" + std::string(790 - nested.size() - 1, 'f');
    ASSERT_EQ(at_limit.size(), 790u);
    qvtest::write_file(at_limit, "guarded");
    const std::string saved = file_;
    file_ = at_limit;
    sign("sha2");
    file_ = saved;
    EXPECT_TRUE(verify(at_limit));
}

}  // namespace
