// The random pool: its placeholder, the draw window, development and
// reseeding, time stirs and mixes, the bulk draws and the random numbers.
#include <gtest/gtest.h>

#include "lonu_mixing.h"
#include "pool_fixture.h"
#include "random_numbers.h"

using namespace rptest;

namespace {

// A pool whose state is a known 2011-byte mix (it stays flagged).
void seed(randpool& p, uint32_t s) {
    // The bytes depend only on s, so a test gets the same pool on each run. Mixing to 2011 bytes
    // gives a full-length state without any dialog.
    longnumber x = number(random_bytes(100, s), 100);
    p.mix_into_pool(x, randpool::pool_length);
}

}  // namespace

TEST_F(PoolTest, AFreshPoolHoldsItsPlaceholder) {
    randpool p;
    EXPECT_EQ(1, p.needs_priming());
    EXPECT_EQ(1u, p.state().current_len());
    EXPECT_EQ(1u, p.output().current_len());
    EXPECT_EQ(p.state().digits[0], p.output().digits[0]);
    EXPECT_EQ(0u, p.development_counter());
    EXPECT_EQ(0, p.read_position());
    // With an interval of 2 a placeholder pool soon reseeds. A pool mixed to full length reports
    // 0x7F000000 instead, which the next test checks.
    EXPECT_EQ(2u, p.reseed_interval());
}

TEST_F(PoolTest, DrawsWalkTheOutputWindowThenDevelop) {
    randpool p;
    seed(p, 1);
    ASSERT_EQ(randpool::pool_length, p.state().capacity);
    EXPECT_EQ(0x7F000000u, p.reseed_interval());
    const uint32_t L = p.output().len;
    ASSERT_EQ(2011u, L);
    // A copy is needed because the last draw of the loop replaces the output.
    const Bytes first(p.output().digits, p.output().digits + L);
    // The window ends three bytes short of the output: 2011 - 3 = 2008 draws return bytes 0 to
    // 2007, and bytes 2008 to 2010 are not handed out.
    for (uint32_t i = 0; i < L - 3; ++i) ASSERT_EQ(first[i], p.rand_byte()) << i;
    // The 2008th draw developed the pool: the next draw is byte 0 of a new output.
    EXPECT_EQ(1u, p.development_counter());
    EXPECT_EQ(0, p.read_position());
    const unsigned char next0 = p.output().digits[0];
    EXPECT_NE(hex(first.data(), 64), hex(p.output().digits, 64));
    EXPECT_EQ(next0, p.rand_byte());
}

TEST_F(PoolTest, ThirdDevelopmentAfterAStirWithIntervalTwoStirsAgain) {
    randpool p;  // interval 2; its stir tries to prime first (nothing scripted: cancelled)
    // Two developments bring the counter up to the interval and leave an 8-byte state. The third
    // one stirs, which sets the counter back to 0 and brings the state to 2011 bytes. The
    // cancelled priming does not make it fail.
    ASSERT_TRUE(p.develop_pool(1));
    ASSERT_TRUE(p.develop_pool(1));
    EXPECT_EQ(2u, p.development_counter());
    EXPECT_EQ(8u, p.state().capacity);
    ASSERT_TRUE(p.develop_pool(1));
    EXPECT_EQ(0u, p.development_counter());
    EXPECT_EQ(randpool::pool_length, p.state().capacity);
    EXPECT_TRUE(log_.has("you didn't select a file!"));
}

TEST_F(PoolTest, TheTimeStirUsesTheLowWordOfTheClock) {
    randpool p;
    prime(p);
    // The value needs more than 32 bits, so a stir that took the whole clock would give another
    // state than the one expected from 0x23456789.
    p.set_time_source([] { return int64_t(0x123456789); });
    p.mix_into_pool(wxString("shorter"), 1500);  // any state length before the stir
    ASSERT_EQ(1500u, p.state().capacity);
    longnumber expect;
    // The expected state is worked out from a copy taken before the stir, by calling the mixing
    // function directly with length 2011.
    expect.copy_all(p.state());
    longnumber t;
    t.set_int(0x23456789);
    lonu_hash_develop_o(expect, 3, &t, 2011, 0, 0);
    // Moves the read position off 0, so that the check after the stir shows a real reset. A single
    // draw this early does not develop the pool, so the copied state still holds.
    p.rand_byte();
    p.stir_pool_with_time();
    EXPECT_EQ(randpool::pool_length, p.state().capacity);
    EXPECT_EQ(hex(buffer_of(expect)), hex(buffer_of(p.state())));
    EXPECT_EQ(0, p.read_position());
    EXPECT_EQ(0u, p.development_counter());
    EXPECT_EQ(p.output().digits[0], p.rand_byte());
}

TEST_F(PoolTest, MixWithLengthZeroKeepsTheStateLength) {
    randpool p;
    seed(p, 2);
    p.mix_into_pool(wxString("x"), 777);
    EXPECT_EQ(777u, p.state().capacity);
    p.mix_into_pool(wxString(), 0);  // an empty text is mixed in as zero
    EXPECT_EQ(777u, p.state().capacity);
    EXPECT_EQ(0, p.read_position());
}

TEST_F(PoolTest, BulkDrawsPrimeAFlaggedPoolAndCountExactly) {
    randpool p;
    prime(p);
    const int32_t pos = p.read_position();
    unsigned char buf[4] = {1, 2, 3, 4};
    // Zero and negative counts succeed as empty draws: neither the read position nor the caller's
    // buffer changes.
    EXPECT_TRUE(p.rand_bytes(0, buf));
    EXPECT_TRUE(p.rand_bytes(-5, buf));
    EXPECT_EQ(pos, p.read_position());
    EXPECT_EQ(1, buf[0]);

    // Taken before the draw, which must return these 40 bytes in order and resize x from 3 bytes
    // to 40.
    const Bytes ahead(p.output().digits + pos, p.output().digits + pos + 40);
    longnumber x(3);
    EXPECT_TRUE(p.rand_lonu(x, 40));
    EXPECT_EQ(40u, x.capacity);
    EXPECT_EQ(hex(ahead), hex(buffer_of(x)));

    // A flagged pool is primed by a bulk draw.
    randpool q;
    use_test_hash(q);
    qv::script_path(wxString::FromUTF8(chosen_file("other.bin", "abcdef").c_str()));
    qv::script_input(1, "zz");
    unsigned char b[8];
    EXPECT_TRUE(q.rand_bytes(8, b));
    EXPECT_EQ(0, q.needs_priming());
}

TEST_F(PoolTest, DrawingFromThePlaceholderStaysInsideTheBuffer) {
    // Nobody primed these pools: the draws come from an output seeded by the
    // operating system, never from beyond the one-byte placeholder.
    randpool a, b;
    Bytes x(64), y(64);
    for (auto& c : x) c = a.rand_byte();
    for (auto& c : y) c = b.rand_byte();
    EXPECT_NE(hex(x), hex(y));
    // Single-byte draws reseed the state to full length but leave the flag set, unlike rand_bytes
    // above, which primes first.
    EXPECT_EQ(1, a.needs_priming());
    EXPECT_EQ(randpool::pool_length, a.state().capacity);
}

TEST_F(PoolTest, MakerandDrawsTheNextPoolBytes) {
    randpool p;
    seed(p, 3);
    p.use_for_makerand();
    const int32_t pos = p.read_position();
    const Bytes ahead(p.output().digits + pos, p.output().digits + pos + 32);
    longnumber x;
    ASSERT_EQ(1, x.makerand(32));
    // The 32 drawn bytes are followed by two zero bytes, hence 34.
    EXPECT_EQ(34u, x.capacity);
    EXPECT_EQ(hex(ahead) + "0000", hex(buffer_of(x)));

    longnumber one;
    // With no bytes to draw the value would be zero, so it becomes 1, again with two bytes added
    // to the count.
    ASSERT_EQ(1, one.makerand(0));
    EXPECT_EQ(2u, one.capacity);
    EXPECT_EQ(1u, one.len);
    EXPECT_EQ(1, one.digits[0]);
    // The source is shared by all numbers and p ends with this test, so it must be handed back.
    random_pool.use_for_makerand();
}

TEST_F(PoolTest, MakerandBelowStaysBelowItsLimit) {
    // The limits include 1, which leaves 0 as the only result, and ff and 100, which lie on either
    // side of a byte boundary.
    for (const char* h : {"1", "2", "ff", "100", "1ffffffff", "80000000000000000001", "123456789abcdef0123"}) {
        longnumber limit;
        limit.from_hex(h);
        limit.setsize(1);
        for (int i = 0; i < 300; ++i) {
            longnumber x;
            ASSERT_EQ(1, lonu_makerand_below(x, limit));
            EXPECT_EQ(limit.len + 1, x.capacity);
            EXPECT_EQ(-1, longnumber::compare(x, limit)) << h;
        }
    }
    longnumber zero(4), x;
    // No number lies below zero, so the call reports failure.
    EXPECT_EQ(0, lonu_makerand_below(x, zero));
}

TEST_F(PoolTest, MakerandTurnsAnAllZeroDrawIntoOneAndRefusesNegativeCounts) {
    longnumber::set_random_source([](unsigned char* out, uint32_t n) {
        std::memset(out, 0, n);
        return true;
    });
    longnumber x;
    ASSERT_EQ(1, x.makerand(6));
    EXPECT_EQ(8u, x.capacity);
    // Least significant byte first: the value 1 in 6 + 2 bytes.
    EXPECT_EQ("0100000000000000", hex(buffer_of(x)));
    longnumber below;
    longnumber one;
    one.set_int(1);
    ASSERT_EQ(1, lonu_makerand_below(below, one));  // the 1 from an all-zero draw goes below 1
    EXPECT_TRUE(below.is_zero());
    random_pool.use_for_makerand();

    longnumber y = number({5, 6}, 4);
    EXPECT_EQ(0, y.makerand(-1));
    EXPECT_TRUE(log_.has("negative bytenumber does not\nmake sense\nAborting makerandom!"));
    // The refused call leaves the old value and capacity in place.
    EXPECT_EQ("05060000", hex(buffer_of(y)));
}
