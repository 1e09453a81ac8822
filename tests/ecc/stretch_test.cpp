// Passphrase stretching: fixed keys for fixed inputs, the key-length limits,
// the texts that stand for themselves, the 8-bit mapping and the refusals.
#include "ecc_test_util.h"
#include "freed_blocks.h"
#include "messages.h"
#include "stretch.h"
#include "stretch_model.h"

#include "lonu_mixing.h"
#include "oneway.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using namespace ecctest;

namespace {

using qvtest::buffer_hex;

ell_domain stretchdom_253() { return builtin("stretchdom_253"); }

longnumber salt_value() { return num("0123456789abcdeffedcba98765432100f1e2d3c4b5a6978"); }

TEST(Kyprep, SameInputsGiveTheSameKey) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber k1, k2;
    ASSERT_TRUE(kyprep(k1, "correct horse", &salt, &D, 3, 64, 0));
    ASSERT_TRUE(kyprep(k2, "correct horse", &salt, &D, 3, 64, 0));
    EXPECT_EQ(buffer_hex(k1, k1.capacity), buffer_hex(k2, k2.capacity));
    // The key bytes and two zero bytes above them; the key stays locked.
    EXPECT_EQ(k1.capacity, 66u);
    EXPECT_EQ(buffer_hex(k1, 66).substr(0, 4), "0000");
    EXPECT_TRUE(k1.is_locked());
    // Each input counts.
    longnumber other;
    ASSERT_TRUE(kyprep(other, "correct horsf", &salt, &D, 3, 64, 0));
    EXPECT_NE(buffer_hex(other, 64), buffer_hex(k1, 64));
    ASSERT_TRUE(kyprep(other, "correct horse", &salt, &D, 2, 64, 0));
    EXPECT_NE(buffer_hex(other, 64), buffer_hex(k1, 64));
    ASSERT_TRUE(kyprep(other, "correct horse", nullptr, &D, 3, 64, 0));
    EXPECT_NE(buffer_hex(other, 64), buffer_hex(k1, 64));
}

// Keys made once by this implementation; they lock stored files, so they
// must never change.
TEST(Kyprep, GoldenKeys) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber k;
    ASSERT_TRUE(kyprep(k, "correct horse", &salt, &D, 3, 64, 0));
    EXPECT_EQ(buffer_hex(k, 64), 
              "423ab27b63a917901f560b91d67b8a92f2c463d557f7e05a0e9871788cb255df"
              "234ff7dd5e7b36891d5f06095da2e3cff89c05d570caf488e7298639747297e7");
    ASSERT_TRUE(kyprep(k, "correct horse", nullptr, &D, 3, 32, 0));
    EXPECT_EQ(buffer_hex(k, 32), "117bd4d517b77854c46eeeab83017051f186a100bc3f8f2da5a6e51b496198ac");
    ASSERT_TRUE(kyprep(k, "correct horse", &salt, nullptr, 7, 16, 0));
    EXPECT_EQ(buffer_hex(k, 16), "f478034ed7557fc374cfafbb17c39c67");
    ASSERT_TRUE(kyprep(k, wxString::FromUTF8("Grüße €"), &salt, &D, 2, 20, 1));
    EXPECT_EQ(buffer_hex(k, 20), "dd84cec283f8c2306a93da7694e365f554d14db5");
    ASSERT_TRUE(keyprep_long(k, "correct horse", &salt, &D, 2, 64, 4096));
    EXPECT_EQ(buffer_hex(k, 64), 
              "6b5fc45a9761f426f83556df92753adf43b62b5ffcfc0c29a550f9c86d38719a"
              "49bd5ea5fe68f63cec5699b4f1f2b37b14e501300f517fc38a1f4693cc323215");
    ASSERT_TRUE(kyprep_variant(k, "correct horse", &salt, &D, 2, 64));
    EXPECT_EQ(buffer_hex(k, 64), 
              "784afeb3fc50356f6f0a6bbc80955752722cb0f9e99113ec97f8a9d414078f7a"
              "39f5f9be36999863ee45a2b9468029ae7cd81e3c16bbe954d548b66a99988eff");
}

// The last round joins P.x at the byte length of p, not at its own length:
// for this passphrase the last x has two zero top bytes, so a key made at
// the significant length would differ. Stored files rely on the width.
TEST(Kyprep, LastXKeepsTheWidthOfP) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    const wxString pass = "zero top byte 76";
    const auto widths = python_lines("c = curve('stretchdom_253')\nK = int('" + first_development_hex(pass, salt, 64) +
                                     "', 16)\nfor i in range(3):\n"
                                     "    x, y = c.mul(K % c.q, c.G)\n"
                                     "    w = (c.p.bit_length() + 7) // 8\n"
                                     "    b = y.to_bytes((y.bit_length() + 7) // 8, 'little') + b'\\0' + "
                                     "x.to_bytes(w, 'little')\n"
                                     "    K = int.from_bytes(b, 'little')\n"
                                     "print(w, (x.bit_length() + 7) // 8)\n");
    ASSERT_EQ(widths.size(), 1u);
    EXPECT_EQ(widths[0], "32 30");
    longnumber k;
    ASSERT_TRUE(kyprep(k, pass, &salt, &D, 3, 64, 0));
    EXPECT_EQ(buffer_hex(k, 64),
              "64b8d853f4be4ef4fb2da851f3844d7a9b03be8a766e0ae21938d34abb3a2238"
              "c3dea3c45c6cab2966c7b5fc17d0a26f35a7e483af13957523c3fcb978a6add0");
    EXPECT_EQ(buffer_hex(k, 64), model_key_hex("stretchdom_253", pass, salt, 3, 64));
}

// The chain of multiplications against the Python curve model: the key made
// from the model's last number by the same final steps must be kyprep's.
TEST(Kyprep, ChainMatchesTheCurveModel) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber key;
    ASSERT_TRUE(kyprep(key, "model check", &salt, &D, 3, 48, 0));
    EXPECT_EQ(buffer_hex(key, 48), model_key_hex("stretchdom_253", "model check", salt, 3, 48));
}

// Long chains take the base point's multiples from a table; the points are
// those of the general scalar multiplication, on every built-in domain the
// stretching uses.
TEST(Kyprep, BaseTableGivesTheGeneralProduct) {
    for (const char* name : {"stretchdom_253", "p256r1", "brennick_768_1"}) {
        SCOPED_TRACE(name);
        ell_domain D = builtin(name);
        for (const char* k : {"5a5a5a5a5a", "123456789abcdef0123456789abcdef0",
                              "fedcba9876543210fedcba9876543210fedcba9876543210fedcba98765432"}) {
            const longnumber scalar = num(k);
            EXPECT_EQ(base_product_by_table(scalar, D), base_product_general(scalar, D)) << k;
        }
    }
}

TEST(Kyprep, KeyLengthLimits) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    struct Case {
        int32_t length;
        bool accepted;
    };
    for (Case c : {Case{4, false}, Case{5, true}, Case{2000, true}, Case{2001, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.length);
        longnumber k;
        qv::start_capturing_output();
        bool ok = kyprep(k, "passphrase", &salt, &D, 1, c.length, 0);
        std::string out = qv::captured_output();
        qv::stop_capturing_output();
        EXPECT_EQ(ok, c.accepted);
        bool told = out.find("keylength > 2000 bytes or <5 byte is crazy") != std::string::npos;
        EXPECT_EQ(told, !c.accepted);
        if (ok) {
            EXPECT_EQ(k.capacity, static_cast<uint32_t>(c.length) + 2);
        } else {
            // No passphrase bytes stay behind in the caller's number.
            EXPECT_TRUE(k.is_zero());
        }
    }
    longnumber k;
    qv::start_capturing_output();
    EXPECT_FALSE(kyprep_variant(k, "passphrase", &salt, &D, 1, 2001));
    EXPECT_NE(qv::captured_output().find("<5 byteis crazy"), std::string::npos);
    qv::stop_capturing_output();
}

// The placeholder word, and a text without salt or rounds, are their own
// bytes: no length test, no development.
TEST(Kyprep, TextsThatStandForThemselves) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber k;
    ASSERT_TRUE(kyprep(k, kyprep_placeholder_word, &salt, &D, 5, 3000, 0));
    EXPECT_EQ(hex(k), "64656d72616e75");   // "unarmed", first byte least significant
    ASSERT_TRUE(keyprep_long(k, kyprep_placeholder_word, &salt, &D, 5, 3, 100));
    EXPECT_EQ(hex(k), "64656d72616e75");
    ASSERT_TRUE(kyprep(k, "abc", nullptr, &D, 0, 1, 0));
    EXPECT_EQ(hex(k), "636261");
    EXPECT_EQ(k.capacity, 3u);
}

// With the mapping flag each character is one Windows-1252 byte; without it
// the text's UTF-8 bytes are used. ASCII is the same either way.
TEST(Kyprep, MappingFlagChangesOnlyCharactersFrom128) {
    struct Case {
        const char* utf8;
        const char* mapped_hex;   // the bytes, most significant first
    };
    const Case cases[] = {
        {"Ab~", "7e6241"},
        {"\xe2\x82\xac" "u", "7580"},           // euro sign -> 0x80
        {"\xc3\xbc\xc3\x9f", "dffc"},           // u-umlaut, sharp s
        {"\xc4\x81x", "783f"},                  // a-macron has no 8-bit form
        {"\xf0\x9f\x94\x91!", "213f3f"},        // outside the basic plane: two units on Windows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        wxString text = wxString::FromUTF8(c.utf8);
        longnumber k;
        ASSERT_TRUE(kyprep(k, text, nullptr, nullptr, 0, 64, 1));
        EXPECT_EQ(hex(k), c.mapped_hex);
    }
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber a, b;
    ASSERT_TRUE(kyprep(a, "plain ascii", &salt, &D, 1, 32, 0));
    ASSERT_TRUE(kyprep(b, "plain ascii", &salt, &D, 1, 32, 1));
    EXPECT_EQ(buffer_hex(a, 34), buffer_hex(b, 34));
    ASSERT_TRUE(kyprep(a, wxString::FromUTF8("caf\xc3\xa9"), &salt, &D, 1, 32, 0));
    ASSERT_TRUE(kyprep(b, wxString::FromUTF8("caf\xc3\xa9"), &salt, &D, 1, 32, 1));
    EXPECT_NE(buffer_hex(a, 32), buffer_hex(b, 32));
}

// Nothing to develop: an empty passphrase with no salt or a zero one.
TEST(Kyprep, RefusesAnEmptySource) {
    ell_domain D = stretchdom_253();
    longnumber zero;
    zero.set_int(0);
    longnumber k;
    qv::start_capturing_output();
    EXPECT_FALSE(kyprep(k, "", nullptr, &D, 2, 64, 0));
    EXPECT_FALSE(kyprep(k, "", &zero, &D, 2, 64, 0));
    EXPECT_FALSE(keyprep_long(k, "", &zero, &D, 2, 64, 1000));
    EXPECT_NE(qv::captured_output().find("nothing to develop"), std::string::npos);
    qv::stop_capturing_output();
    // A salt alone is enough.
    longnumber salt = salt_value();
    EXPECT_TRUE(kyprep(k, "", &salt, &D, 1, 64, 0));
}

TEST(KeyprepLong, HugeblockNotLongerThanKeyIsWidened) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    longnumber a, b;
    qv::start_capturing_output();
    ASSERT_TRUE(keyprep_long(a, "pass", &salt, &D, 1, 64, 64));
    EXPECT_NE(qv::captured_output().find("hugeblock smaller than keylength"), std::string::npos);
    qv::stop_capturing_output();
    ASSERT_TRUE(keyprep_long(b, "pass", &salt, &D, 1, 64, 10));
    EXPECT_EQ(buffer_hex(a, 66), buffer_hex(b, 66));
    // The block step changes the key.
    ASSERT_TRUE(kyprep(b, "pass", &salt, &D, 1, 64, 0));
    EXPECT_NE(buffer_hex(a, 64), buffer_hex(b, 64));
}

// A toy domain whose points of order 3 have x = 0: each round's number is then
// a single byte (y, the zero byte, x = 0), or the product is the neutral
// element. Both end in a refusal, never in a division by zero or a key made
// from nothing.
TEST(KeyprepLong, DegenerateChainIsRefused) {
    ell_domain T;
    T.name = "toy_251";
    T.p.set_int(251);
    T.a.set_int(0);
    T.b.set_int(4);
    T.q.set_int(3);
    T.G = ell_point(num("00"), num("02"));
    T.G.infinity = 0;
    T.refresh_sizes();
    longnumber salt = salt_value();
    bool short_seen = false, neutral_seen = false;
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        longnumber k;
        bool ok = true;
        qv::start_capturing_output();
        ok = keyprep_long(k, wxString::Format("word%d", i), &salt, &T, 2, 16, 1000);
        std::string out = qv::captured_output();
        qv::stop_capturing_output();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(k.is_zero());
        bool is_short = out.find("too short for the hugeblock") != std::string::npos;
        bool is_neutral = out.find("reached the neutral element") != std::string::npos;
        EXPECT_NE(is_short, is_neutral);
        short_seen |= is_short;
        neutral_seen |= is_neutral;
    }
    EXPECT_TRUE(short_seen);
    EXPECT_TRUE(neutral_seen);
}

// Without a domain no multiplication is done: the rounds do not matter.
TEST(Kyprep, NoDomainNoStretching) {
    longnumber salt = salt_value();
    longnumber a, b;
    ASSERT_TRUE(kyprep(a, "pass", &salt, nullptr, 1, 40, 0));
    ASSERT_TRUE(kyprep(b, "pass", &salt, nullptr, 400, 40, 0));
    EXPECT_EQ(buffer_hex(a, 42), buffer_hex(b, 42));
    ell_domain D = stretchdom_253();
    ASSERT_TRUE(kyprep(b, "pass", &salt, &D, 0, 40, 0));   // rounds 0: the same
    EXPECT_EQ(buffer_hex(a, 42), buffer_hex(b, 42));
}

}  // namespace

// Stretching leaves no passphrase or key bytes in freed memory: every buffer
// that held them came from the wiping allocator and went back zeroed, on the
// way to a key and on the way out of a refusal.
TEST(StretchSecrets, FreedBlocksAreZero) {
    ell_domain D = stretchdom_253();
    longnumber salt = salt_value();
    const wxString pass =
        wxString::FromUTF8("a passphrase long enough to leave the inline buffer, \xc3\xa4\xe2\x82\xac");
    struct Case {
        const char* what;
        std::function<bool(longnumber&)> run;
        bool succeeds;
    } cases[] = {
        {"kyprep, 8-bit mapping", [&](longnumber& k) { return kyprep(k, pass, &salt, &D, 3, 64, 1); }, true},
        {"keyprep_long", [&](longnumber& k) { return keyprep_long(k, pass, &salt, &D, 2, 64, 4096); }, true},
        {"kyprep_variant", [&](longnumber& k) { return kyprep_variant(k, pass, nullptr, &D, 2, 40); }, true},
        {"refused key length", [&](longnumber& k) { return kyprep(k, pass, &salt, &D, 1, 2001, 1); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        qvtest::FreedBlocks watch;
        {
            longnumber k;
            bool ok = false;
            qv::start_capturing_output();
            ok = c.run(k);
            qv::stop_capturing_output();
            EXPECT_EQ(ok, c.succeeds);
        }
        EXPECT_GT(watch.freed(), 0u);
        EXPECT_EQ(watch.dirty(), 0u);
    }
}
