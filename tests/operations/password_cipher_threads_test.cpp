// The password cipher's threads under the thread checker: the MAC hashed on
// a thread of its own while the stream cipher's key stream is made on the
// workers, and AES read and written on threads of its own beside the
// caller's. A file goes both ways at every multithreading setting, and a
// decipher under a wrong password in between is refused and leaves nothing
// behind that a thread still touches.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "bytes_util.h"
#include "cipher_support.h"
#include "curve.h"
#include "files.h"
#include "longnumber.h"
#include "ops_test_util.h"
#include "password_cipher.h"
#include "program_state.h"
#include "program_values.h"

namespace {

struct ThreadCase {
    const char* what;
    int choice;          // the dialog's cipher choice
    std::size_t bytes;   // the file's length
};

class PasswordCipherThreads : public testing::TestWithParam<ThreadCase> {
protected:
    void SetUp() override {
        qv::init_program_state();
        qv_cipher::set_random_source([](unsigned char* out, std::size_t n) {
            return longnumber::default_random_bytes(out, static_cast<std::uint32_t>(n));
        });
        domain_.set_stretchdom_253();
        use_mc_before_ = use_MC;
        ring_before_ = password_mac_ring_bytes();
        password_mac_ring_bytes() = 16u << 10;
    }
    void TearDown() override {
        use_MC = use_mc_before_;
        password_mac_ring_bytes() = ring_before_;
    }
    ell_domain domain_;
    int use_mc_before_ = 5;
    std::size_t ring_before_ = 0;
};

// The stream cipher whose MAC is hashed beside it (longer than a few of the
// hash's blocks, and than its ring, shrunk so that the writer waits for room
// and the ring wraps; the thread checker runs the key stream slowly),
// and AES over more than its four buffers of a megabyte.
INSTANTIATE_TEST_SUITE_P(Ciphers, PasswordCipherThreads,
                         testing::Values(ThreadCase{"stream_with_mac_thread", 12, (96u << 10) + 13},
                                         ThreadCase{"aes_pipeline", 0, (5u << 20) + 13}),
                         [](const testing::TestParamInfo<ThreadCase>& i) { return std::string(i.param.what); });

TEST_P(PasswordCipherThreads, BothWaysAndAWrongPasswordAtEverySetting) {
    const qvtest::Bytes b = qvtest::random_bytes(GetParam().bytes, 5);
    const std::string plain(b.begin(), b.end());
    for (int mc : {0, 5, 10}) {
        SCOPED_TRACE(mc);
        use_MC = mc;
        const std::string dir = qvtest::fresh_dir("pwthreads");
        const std::string path = dir + "/doc.bin";
        qvtest::write_file(path, plain);
        longnumber salt;
        salt.makerand(32);
        password_encipher_request r;
        r.input = wxString::FromUTF8(path);
        r.choice = GetParam().choice;
        r.stretch = 1;
        r.show = false;
        ASSERT_EQ(password_encipher_outcome::enciphered,
                  encipher_salted_file(r, password_bytes("right"), password_bytes("right"), salt, domain_));
        ASSERT_EQ(0, std::remove(path.c_str()));
        {
            opstest::Captured said;
            EXPECT_EQ(password_decipher_outcome::rejected,
                      decipher_salted_file(wxString::FromUTF8(path + "_ciph"), password_bytes("wrong"), false,
                                           domain_, {}, nullptr, false));
            EXPECT_TRUE(said.has("Wrong password or violation of ciphertext integrity!"));
        }
        EXPECT_FALSE(qv::file_exists(path)) << "a refused decipher writes nothing";
        ASSERT_EQ(password_decipher_outcome::deciphered,
                  decipher_salted_file(wxString::FromUTF8(path + "_ciph"), password_bytes("right"), false, domain_, {},
                                       nullptr, false));
        EXPECT_TRUE(qvtest::read_file(path) == plain);
    }
}

}  // namespace
