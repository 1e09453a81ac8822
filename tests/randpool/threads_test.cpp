// Two threads drawing from one pool at once: every byte of the pool's stream
// is handed out exactly once.
#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "pool_fixture.h"

using namespace rptest;

namespace {

// Two pools with the same state (mixes take nothing from the clock or the
// system; the state is 2011 bytes, so no draw reseeds it).
void twin_seed(randpool& p) {
    longnumber x = number(random_bytes(200, 31337), 200);
    p.mix_into_pool(x, randpool::pool_length);
}

}  // namespace

TEST_F(PoolTest, ConcurrentMakerandDrawsNeverRepeatBytes) {
    constexpr int chunks = 700;  // 2 * 700 * 16 bytes: several developments
    constexpr int n = 16;
    randpool shared, reference;
    twin_seed(shared);
    twin_seed(reference);
    shared.use_for_makerand();

    std::vector<std::string> got[2];
    auto worker = [&](int w) {
        for (int i = 0; i < chunks; ++i) {
            longnumber k;
            k.makerand(n);
            got[w].push_back(hex(k.digits, n));
        }
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    random_pool.use_for_makerand();

    // Each draw is one whole 16-byte slot of the single stream, and the slots
    // of both threads together are the stream, each slot once.
    std::vector<std::string> stream;
    for (int i = 0; i < 2 * chunks; ++i) {
        Bytes b(n);
        reference.draw_bytes(b.data(), n);
        stream.push_back(hex(b));
    }
    std::vector<std::string> all(got[0]);
    all.insert(all.end(), got[1].begin(), got[1].end());
    std::sort(all.begin(), all.end());
    std::sort(stream.begin(), stream.end());
    EXPECT_EQ(stream, all);
    EXPECT_EQ(all.end(), std::adjacent_find(all.begin(), all.end()));
}

TEST_F(PoolTest, ConcurrentSingleByteDrawsShareOutTheStream) {
    constexpr int per_thread = 6000;
    randpool shared, reference;
    twin_seed(shared);
    twin_seed(reference);
    Bytes got[2];
    auto worker = [&](int w) {
        for (int i = 0; i < per_thread; ++i) got[w].push_back(shared.rand_byte());
    };
    std::thread t0(worker, 0), t1(worker, 1);
    t0.join();
    t1.join();
    Bytes all(got[0]);
    all.insert(all.end(), got[1].begin(), got[1].end());
    Bytes stream(2 * per_thread);
    reference.draw_bytes(stream.data(), static_cast<uint32_t>(stream.size()));
    std::sort(all.begin(), all.end());
    std::sort(stream.begin(), stream.end());
    EXPECT_EQ(hex(stream), hex(all));
}
