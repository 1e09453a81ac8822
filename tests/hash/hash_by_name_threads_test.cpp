// The multi-lane steps of the block hashes run on worker threads when
// use_MC allows it; the hashes must not change.
#include <gtest/gtest.h>

#include <thread>

#include "name_hash_util.h"
#include "thread_setting.h"

using namespace hashtest;

namespace {

const std::vector<std::string> block_names = {"Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                              "Zozud_lx", "Zozud_lx3", "Zozud_lc", "Zozud_ld", "Zozud_lb",
                                              "Zozud_c",  "Zozud_d",   "Zozud_b"};

// The multithreading setting the hashes read, for the life of the object.
class UseMc {
public:
    // The setting gets the address of value_, not a copy of the number, so the object must outlive
    // every hash call that is to use it. The destructor sets a null pointer instead of the
    // previous setting, so nested objects would not restore the outer one.
    explicit UseMc(int v) : value_(v) { set_thread_setting(&value_); }
    ~UseMc() { set_thread_setting(nullptr); }

private:
    int value_;
};

}  // namespace

TEST(HashByNameThreads, UseMcDoesNotChangeAnyHash) {
    const std::string dir = qvtest::fresh_dir("threads");
    // With n = 128 these 647 bytes make five full blocks and 7 bytes over, while the 100 bytes of
    // the second file stay below one block.
    const std::string path = put_file(dir + "/data", pattern(128 * 5 + 7, 3));
    const std::string one = put_file(dir + "/one", pattern(100, 3));
    longnumber key(40);
    {
        auto w = key.write_bytes();
        // The last byte written is 32 * 7 + 1 = 225, so none of the 33 wraps or is zero.
        for (uint32_t i = 0; i < 33; ++i) w[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    for (const std::string& file : {path, one}) {
        for (const std::string& name : block_names) {
            std::vector<std::string> plain, keyed;
            for (int mc : {0, 8, 10}) {
                // Destroyed at the end of each pass, before the next value is set.
                UseMc setting(mc);
                longnumber a, b;
                ASSERT_TRUE(get_lonu_hash(a, wide(file), 128, wide(name), false, 0));
                ASSERT_TRUE(keyed_file_hash(b, wide(file), key, 128, wide(name), false, 0));
                plain.push_back(hex(buffer_of(a)));
                keyed.push_back(hex(buffer_of(b)));
            }
            EXPECT_EQ(plain[0], plain[1]) << name;
            EXPECT_EQ(plain[0], plain[2]) << name;
            EXPECT_EQ(keyed[0], keyed[1]) << name;
            EXPECT_EQ(keyed[0], keyed[2]) << name;
        }
    }
}

// Hashes made at the same time on several threads agree with one another.
TEST(HashByNameThreads, ConcurrentCallsAgree) {
    const std::string dir = qvtest::fresh_dir("concurrent");
    const std::string path = put_file(dir + "/data", pattern(64 * 9, 5));
    UseMc setting(10);
    longnumber reference;
    ASSERT_TRUE(get_lonu_hash(reference, wide(path), 64, "Zozud_b", false, 0));
    // Sized before the threads start, so each one writes only its own element and needs no lock. A
    // failed hash leaves its string empty, which the final comparison reports.
    std::vector<std::string> results(4);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it.
        threads.emplace_back([&, t] {
            longnumber r;
            if (get_lonu_hash(r, wide(path), 64, "Zozud_b", false, 0)) results[t] = hex(buffer_of(r));
        });
    }
    // The joins must come before results is read and before setting and the captured locals go
    // away.
    for (auto& th : threads) th.join();
    for (const auto& r : results) EXPECT_EQ(hex(buffer_of(reference)), r);
}
