// Byte statistics of the mixers over a counter.
#include <gtest/gtest.h>

#include "developments.h"
#include "mixers.h"
#include "oneway_test_util.h"
#include "statistics.h"

using namespace owtest;

namespace {

// Adds to the counts already there, so the caller starts from zeros; upto may stop short of the
// block's end but not pass it.
void count_into(std::uint32_t* counts, const Bytes& b, size_t upto) {
    for (size_t i = 0; i < upto; ++i) ++counts[b[i]];
}

}  // namespace

TEST(CounterChainFreq, OneBlockOf256Bytes) {
    std::uint32_t counts[256], expect[256] = {};
    // counts is uninitialised here, so the comparison below also needs the function to clear the
    // table itself.
    ASSERT_TRUE(counter_chain_freq(counts, 1, 256, "dev_e", 2));
    Bytes zero(256, 0);
    ASSERT_TRUE(develop_e(zero.data(), 256, 2));
    count_into(expect, zero, 256);
    std::uint32_t sum = 0;
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(expect[i], counts[i]) << i;
        sum += counts[i];
    }
    EXPECT_EQ(256u, sum);
}

TEST(CounterChainFreq, LastBlockCountedInPart) {
    std::uint32_t counts[256], expect[256] = {};
    ASSERT_TRUE(counter_chain_freq(counts, 1, 100, "mult_a_add_a", 2));
    // The 256 bytes to count are 100 + 100 + 56, so three counter values are needed. The third
    // block is mixed over its whole length, but only its first 56 bytes count.
    for (unsigned value = 0; value < 3; ++value) {
        Bytes b(100, 0);
        b[0] = static_cast<unsigned char>(value);
        for (int r = 0; r < 2; ++r) {
            // The two mixers alternate round by round, so each call runs one round and the loop
            // repeats the pair.
            bytmult(100, b.data(), b.data(), 1, 5, 3);
            bytadd(100, b.data(), b.data(), 1, 1, 3);
        }
        count_into(expect, b, value < 2 ? 100 : 56);
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(expect[i], counts[i]) << i;
}

TEST(CounterChainFreq, OneByteCounterIsCountedAsItIs) {
    std::uint32_t counts[256];
    MessageLog log;
    // One-byte blocks take 256 counter values; each count is 1 only if the 256 results all differ.
    ASSERT_TRUE(counter_chain_freq(counts, 1, 1, "int_add", 3));
    for (int i = 0; i < 256; ++i) EXPECT_EQ(1u, counts[i]) << i;
}

TEST(CounterChainFreq, EveryTestNameRuns) {
    for (const char* name : {"bytadd_solo", "bytadd_a_solo", "bytmult_solo", "bytmult_a_solo", "bytperm_solo",
                             "mult_add", "mult_a_add", "mult_a_add_a", "add_mult", "add_a_mult_a", "int_add",
                             "int_add_combl", "dev_a_half", "dev_a_full", "dev_e"}) {
        std::uint32_t counts[256];
        ASSERT_TRUE(counter_chain_freq(counts, 4, 64, name, 1)) << name;
        std::uint32_t sum = 0;
        for (std::uint32_t c : counts) sum += c;
        // The second argument counts units of 256 bytes: 4 * 256 = 1024, here sixteen blocks of
        // 64.
        EXPECT_EQ(1024u, sum) << name;
    }
}

TEST(CounterChainFreq, UnknownNamesLeaveCountsAlone) {
    for (const char* name : {"Dev_e", "dev_E", "", "dev_e "}) {
        std::uint32_t counts[256];
        // A marker value: it shows that an unknown name is refused without the table being cleared
        // first.
        for (auto& c : counts) c = 7;
        MessageLog log;
        EXPECT_FALSE(counter_chain_freq(counts, 1, 16, name, 1));
        EXPECT_TRUE(log.has("unknown test in counter chain freq"));
        for (std::uint32_t c : counts) EXPECT_EQ(7u, c);
    }
}
