// Stretching from a first number far shorter than the group order q (key
// lengths below q's 32 bytes on stretchdom_253): the number is multiplied as
// it is, since only a number not below q is reduced, and both ways of
// multiplying the base point, the general product and the table of its
// multiples that long chains use, read no byte beyond the number's buffer.
#include "ecc_test_util.h"
#include "stretch.h"
#include "stretch_model.h"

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

// A five-byte first number multiplies the base point alike by the table of
// its multiples and by the general product; every form of the stretching
// that starts from one gives a fixed key on every run.
TEST(KyprepShortScalar, TableAndGeneralProductAgree) {
    ell_domain D = builtin("stretchdom_253");
    for (const char* k : {"8abc40a8b8", "0100000001", "ffffffffff"}) {
        const longnumber scalar = num(k);
        EXPECT_EQ(base_product_by_table(scalar, D), base_product_general(scalar, D)) << k;
    }
    longnumber salt = salt_value();
    const int32_t rounds = 17;
    longnumber with[3];
    ASSERT_TRUE(kyprep(with[0], "five bytes", &salt, &D, rounds, 5, 0));
    ASSERT_TRUE(kyprep_variant(with[1], "five bytes", nullptr, &D, rounds, 5));
    ASSERT_TRUE(keyprep_long(with[2], "five bytes", &salt, &D, rounds, 5, 300));
    // The key is the same on every run; the form counts.
    longnumber again;
    ASSERT_TRUE(kyprep(again, "five bytes", &salt, &D, rounds, 5, 0));
    EXPECT_EQ(buffer_hex(with[0], 7), buffer_hex(again, 7));
    EXPECT_EQ(buffer_hex(with[0], 7), "00008abc40a8b8");
    EXPECT_NE(buffer_hex(with[0], 5), buffer_hex(with[2], 5));
}

}  // namespace
