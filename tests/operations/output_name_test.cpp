// An output whose name is longer than the file system takes is refused before
// anything is written, with the reason, in the same words for every output.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "elliptic_test_util.h"
#include "hash_file.h"
#include "longnumber.h"
#include "ops_test_util.h"
#include "password_cipher.h"
#include "path_text.h"
#include "program_state.h"
#include "signature_file.h"

namespace {

using opstest::list_dir;

constexpr const char* reason = "the name is too long for the file system";

class OutputName : public testing::Test {
protected:
    void SetUp() override {
        qv::init_program_state();
        enctest::install_engine_source();
        dir = qvtest::fresh_dir("long_names");
    }
    std::string dir;
};

// Each output with a document name that makes the output's name 256 bytes
// (one past the limit), ASCII and two-byte characters; the hash file once
// more at exactly 255 bytes, which is written.
TEST_F(OutputName, AnOutputNameOverTheLimitIsRefusedWithItsReasonAndNothingWritten) {
    const enctest::key_pair keys = enctest::make_keys(918273645);
    ell_domain stretch_domain;
    stretch_domain.set_stretchdom_253();
    struct Row {
        const char* what;
        std::size_t added;  // the bytes the output adds to the document's name
        // Runs the operation on `doc`; true when it reports success.
        std::function<bool(const std::string& doc)> run;
    };
    const Row rows[] = {
        {"hash file", 5,
         [](const std::string& doc) {
             return make_hash_file(qv::path_text(doc), 0, nullptr, qv::ExistingFile::keep_as_old, false) ==
                    hash_file_outcome::written;
         }},
        {"password cipher", 5,
         [&](const std::string& doc) {
             password_encipher_request r;
             r.input = qv::path_text(doc);
             r.choice = 0;
             r.stretch = 1;
             r.show = false;
             longnumber salt;
             salt.from_hex("77");
             return encipher_salted_file(r, password_bytes("pw"), password_bytes("pw"), salt, stretch_domain,
                                         nullptr) == password_encipher_outcome::enciphered;
         }},
        {"elliptic cipher", 3,
         [&](const std::string& doc) {
             encipher_request r;
             r.plain_path = qv::path_text(doc);
             r.cipher_path = qv::path_text(doc + "_ec");
             r.algorithm = "aes";
             r.recipient = keys.pub;
             r.show_progress = false;
             return encipher_for_key(r, enctest::refuse_cap()) == encipher_outcome::enciphered;
         }},
        {"signature file", 5,
         [](const std::string& doc) {
             longnumber r, s;
             r.from_hex("1234");
             s.from_hex("5678");
             return write_signature_file(qv::path_text(doc), "p256r1", r, s, "sha4") ==
                    signature_write_result::written;
         }},
    };
    for (const Row& row : rows) {
        for (const char* unit : {"n", "\xc3\xa9"}) {
            for (const std::size_t output_bytes : {std::size_t{256}, std::size_t{255}}) {
                if (output_bytes == 255 && (row.what != std::string("hash file") || *unit != 'n')) continue;
                SCOPED_TRACE(testing::Message() << row.what << ", " << unit << ", output " << output_bytes);
                dir = qvtest::fresh_dir("long_names");
                std::string name;
                while (name.size() + std::strlen(unit) <= output_bytes - row.added) name += unit;
                name.append(output_bytes - row.added - name.size(), 'x');
                const std::string doc = dir + "/" + name;
                qvtest::write_file(doc, "a document");
                const auto before = list_dir(dir);
                opstest::Captured said;
                const bool written = row.run(doc);
                if (output_bytes == 255) {
                    EXPECT_TRUE(written) << said.text();
                    EXPECT_FALSE(said.has(reason)) << said.text();
                    EXPECT_EQ(list_dir(dir).size(), before.size() + 1);
                } else {
                    EXPECT_FALSE(written);
                    EXPECT_TRUE(said.has(reason)) << said.text();
                    EXPECT_EQ(list_dir(dir), before);
                }
                // The hash file's own words come first, as on any failed write.
                const bool hash_refused = row.what == std::string("hash file") && output_bytes == 256;
                EXPECT_EQ(said.has("Error: the hash file could not be written:\n" + doc + ".sha2\n" + reason), hash_refused)
                    << said.text();
            }
        }
    }
}

// Deciphering a signed document splits it into the document and its
// signature file: with a document name of 251 bytes the signature file's name
// would be 256. It is refused with the reason; the compound stays whole, as
// when any split fails, and no signature file is written.
TEST_F(OutputName, ASignatureFileSplitOffOverTheLimitIsRefusedWithItsReason) {
    const enctest::key_pair keys = enctest::make_keys(918273645);
    const enctest::key_pair signer = enctest::make_keys(555666777, "signer7");
    const std::string name(251, 'n');
    const std::string doc = dir + "/" + name;
    qvtest::write_file(doc, "a document");
    const std::string out = qvtest::fresh_dir("deciphered");
    sign_encipher_request r;
    r.document = qv::path_text(doc);
    r.cipher_path = qv::path_text(out + "/c");
    r.algorithm = "aes";
    r.recipient = keys.pub;
    r.signer = signer.priv;
    r.show_progress = false;
    ASSERT_EQ(sign_and_encipher(r, [] { return true; }, enctest::refuse_cap()), encipher_outcome::enciphered);

    decipher_request d;
    d.cipher_path = qv::path_text(out + "/c");
    d.key = keys.priv;
    d.show_progress = false;
    decipher_report report;
    opstest::Captured said;
    EXPECT_EQ(decipher_elliptic_file(d, [] { return true; }, enctest::refuse_cap(), nullptr, report),
              decipher_outcome::split_failed);
    EXPECT_TRUE(said.has("Error: the file could not be written:\n" + out + "/" + name + ".ecsg\n" + reason))
        << said.text();
    EXPECT_EQ(list_dir(out), std::set<std::string>({"c", name + ".sf"}));
}

}  // namespace
