// Stretching from a first number far shorter than the group order q (key
// lengths below q's 32 bytes on stretchdom_253): the number is multiplied as
// it is, since only a number not below q is reduced, and both ways of
// multiplying the base point, the general product and the table of its
// multiples that long chains use, read no byte beyond the number's buffer.
#include "ecc_test_util.h"
#include "stretch.h"
#include "stretch_model.h"
#include "test_hooks.h"

#include <gtest/gtest.h>

#include <string>

using namespace ecctest;
using qvtest::buffer_hex;

namespace {

longnumber salt_value() { return num("0f1e2d3c4b5a69788796a5b4c3d2e1f0"); }

// Key lengths of 5 (the shortest allowed), 16 and 31 bytes; 16 rounds and
// more take the table road.
TEST(KyprepShortScalar, KeysMatchTheCurveModel) {
    ell_domain D = builtin("stretchdom_253");
    ASSERT_EQ(D.q.current_len(), 32u);
    longnumber salt = salt_value();
    const struct {
        int32_t key_length, rounds;
    } cases[] = {{5, 1}, {5, 16}, {16, 2}, {31, 1}};
    for (const auto [key_length, rounds] : cases) {
        SCOPED_TRACE(testing::Message() << "key length " << key_length << ", rounds " << rounds);
        longnumber key;
        ASSERT_TRUE(kyprep(key, "short scalar", &salt, &D, rounds, key_length, 0));
        EXPECT_EQ(buffer_hex(key, static_cast<uint32_t>(key_length)),
                  model_key_hex("stretchdom_253", "short scalar", salt, rounds, key_length));
    }
}

// Every form of the stretching gives the same key with the table of base
// point multiples as with the general product, from a five-byte first number.
TEST(KyprepShortScalar, TableAndGeneralProductAgree) {
    ell_domain D = builtin("stretchdom_253");
    longnumber salt = salt_value();
    const int32_t rounds = 17;
    longnumber with[3], without[3];
    for (int pass = 0; pass < 2; ++pass) {
        ecc_test_hooks::scoped_switch table(ecc_test_hooks::base_point_table, pass == 0);
        longnumber* k = pass == 0 ? with : without;
        ASSERT_TRUE(kyprep(k[0], "five bytes", &salt, &D, rounds, 5, 0));
        ASSERT_TRUE(kyprep_variant(k[1], "five bytes", nullptr, &D, rounds, 5));
        ASSERT_TRUE(keyprep_long(k[2], "five bytes", &salt, &D, rounds, 5, 300));
    }
    for (int i = 0; i < 3; ++i) EXPECT_EQ(buffer_hex(with[i], 7), buffer_hex(without[i], 7)) << i;
    // The key is the same on every run; the form counts.
    longnumber again;
    ASSERT_TRUE(kyprep(again, "five bytes", &salt, &D, rounds, 5, 0));
    EXPECT_EQ(buffer_hex(with[0], 7), buffer_hex(again, 7));
    EXPECT_EQ(buffer_hex(with[0], 7), "00008abc40a8b8");
    EXPECT_NE(buffer_hex(with[0], 5), buffer_hex(with[2], 5));
}

}  // namespace
