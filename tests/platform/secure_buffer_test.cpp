#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "freed_blocks.h"
#include "secure_buffer.h"

namespace {

TEST(FreedBytes, GrowingAndDyingBufferLeavesOnlyZeros) {
    qvtest::FreedBlocks watch;
    {
        qv::secure_buffer b;
        for (int i = 0; i < 5000; ++i) b.push_back(static_cast<std::uint8_t>(0xA5 ^ i));
        b.resize(10);
        b.shrink_to_fit();
    }
    EXPECT_GT(watch.freed(), 3u);  // every reallocation gave a block back
    EXPECT_EQ(watch.dirty(), 0u);
}

TEST(FreedBytes, SecureStringWipesHeapAndInlineText) {
    qvtest::FreedBlocks watch;
    {
        qv::secure_string s(300, 'x');
        s += "passphrase";
    }
    EXPECT_GE(watch.freed(), 1u);
    EXPECT_EQ(watch.dirty(), 0u);

    qv::secure_string small("pw");
    small.wipe();
    EXPECT_TRUE(small.empty());
}

// A short text lives in a buffer inside the string object, which no
// allocator sees: every way a string lets go of a text leaves none of it
// there, nor in a heap block it still holds. The object is built in storage
// the test owns, so its bytes can be looked at after it is gone.
TEST(SecureString, NoWayOfLettingGoLeavesTheTextInTheObject) {
    // Fits the in-object buffer; no four of its bytes in a row are zero.
    static const char secret[] = "Kq7-sso-secret";
    using qv::secure_string;
    struct row {
        const char* what;
        // Acts on the string built in the test's storage; its bytes are
        // looked at after it returns (and after `destroy`, when set).
        std::function<void(secure_string&)> act;
        bool destroy;
    } rows[] = {
        {"destroyed after shortening", [](secure_string& s) { s = secret; s.resize(1); }, true},
        {"destroyed after growing to the heap",
         [](secure_string& s) { s = secret; s.append(200, 'x'); std::fill(s.begin(), s.end(), 'y'); }, true},
        {"cleared", [](secure_string& s) { s = secret; s.clear(); }, false},
        {"assigned a shorter text", [](secure_string& s) { s = secret; s = "ab"; }, false},
        {"assigned a shorter text by assign", [](secure_string& s) { s = secret; s.assign("ab", 2); }, false},
        {"moved from", [](secure_string& s) { s = secret; secure_string taken(std::move(s)); EXPECT_EQ(taken, secret); }, false},
        {"moved from by assignment", [](secure_string& s) {
             s = secret;
             secure_string taken("an earlier text");
             taken = std::move(s);
             EXPECT_EQ(taken, secret);
         }, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        alignas(secure_string) unsigned char raw[sizeof(secure_string)];
        auto* s = new (raw) secure_string();
        r.act(*s);
        std::vector<unsigned char> left(raw, raw + sizeof raw);
        if (!r.destroy) {
            const auto* data = reinterpret_cast<const unsigned char*>(s->data());
            if (data < raw || data >= raw + sizeof raw) left.insert(left.end(), data, data + s->capacity() + 1);
            s->~secure_string();
        } else {
            s->~secure_string();
            left.assign(raw, raw + sizeof raw);
        }
        // Any four of the secret's bytes in a row.
        const std::string text(secret);
        bool found = false;
        for (std::size_t i = 0; i + 4 <= text.size() && !found; ++i)
            found = std::search(left.begin(), left.end(), text.begin() + i, text.begin() + i + 4) != left.end();
        EXPECT_FALSE(found);
    }
}

TEST(FreedBytes, AdoptedMallocBlockKeepsItsBytesAndGoesWiped) {
    qvtest::FreedBlocks watch;
    auto* m = static_cast<std::uint8_t*>(std::malloc(40));
    for (int i = 0; i < 40; ++i) m[i] = static_cast<std::uint8_t>(i + 1);
    {
        qv::secure_buffer b = qv::adopt_malloced(m, 40);
        ASSERT_EQ(b.size(), 40u);
        EXPECT_EQ(b[0], 1);
        EXPECT_EQ(b[39], 40);
        EXPECT_EQ(watch.freed(), 1u);   // the malloc'd original, wiped
    }
    EXPECT_EQ(watch.freed(), 2u);
    EXPECT_EQ(watch.dirty(), 0u);
    // A failed allocation upstream adopts as an empty buffer.
    EXPECT_TRUE(qv::adopt_malloced(nullptr, 40).empty());
    EXPECT_EQ(watch.freed(), 2u);
}

TEST(ScopeExit, RunsOnEveryExitUnlessDismissed) {
    int runs = 0;
    auto fail_path = [&](bool fail) {
        auto g = qv::on_exit([&] { ++runs; });
        if (fail) return false;
        g.dismiss();
        return true;
    };
    EXPECT_FALSE(fail_path(true));
    EXPECT_TRUE(fail_path(false));
    EXPECT_EQ(runs, 1);
}

TEST(WipeOnExit, ZerosABorrowedBuffer) {
    std::vector<char> borrowed(64, 'k');
    { qv::wipe_on_exit w(borrowed); }
    EXPECT_TRUE(std::all_of(borrowed.begin(), borrowed.end(), [](char c) { return c == 0; }));
}

}  // namespace
