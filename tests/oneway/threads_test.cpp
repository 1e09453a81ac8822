// Threaded and unthreaded forms give the same bytes.
#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include "developments.h"
#include "keyed.h"
#include "memblo.h"
#include "oneway_workers.h"
#include "mixers.h"
#include "oneway_test_util.h"
#include "thread_setting.h"

using namespace owtest;

namespace {

// The multithreading setting the one-way functions read, for the life of the
// object.
struct UseMC {
    int value;
    explicit UseMC(int v) : value(v) { set_thread_setting(&value); }
    ~UseMC() { set_thread_setting(nullptr); }
};

Bytes kdev_with(int mc, const Bytes& buf, const Bytes& key, const Bytes& data, unsigned algo) {
    UseMC set(mc);
    Bytes b = buf;
    EXPECT_TRUE(k_develop_f4(static_cast<int>(b.size()), b.data(), static_cast<int>(key.size()), key.data(),
                             static_cast<int>(data.size()), data.data(), 2, algo, nullptr));
    return b;
}

}  // namespace

TEST(Threads, Ln2MatchesItsThreadedForm) {
    // From 9000 bytes on (at two rounds) the lanes are shared out to workers.
    for (int len : {2, 3, 64, 1000, 4099, 9000}) {
        for (std::uint32_t lanes : {1u, 2u, 3u, 4u, 7u, 12u}) {
            const Bytes in = random_bytes(static_cast<size_t>(len), static_cast<std::uint32_t>(len) * 10 + lanes);
            Bytes a = in, b = in;
            ASSERT_TRUE(develop_ln2(a.data(), len, 2, lanes, 11, 3));
            ASSERT_TRUE(develop_ln2_mt(b.data(), len, 2, lanes, 11, 3));
            EXPECT_EQ(a, b) << len << " " << lanes;
            EXPECT_NE(in, a);
        }
    }
}

TEST(Threads, KeyedDevelopmentAlgorithm10AcrossUseMC) {
    const Bytes buf = random_bytes(200, 1), key = random_bytes(17, 2), data = random_bytes(30, 3);
    Bytes unthreaded = kdev_with(7, buf, key, data, 10);
    EXPECT_EQ(unthreaded, kdev_with(8, buf, key, data, 10));
    EXPECT_EQ(unthreaded, kdev_with(0, buf, key, data, 13));
}

TEST(Threads, KeyedDevelopmentAlgorithm14AcrossUseMC) {
    const Bytes buf = random_bytes(333, 4), key = random_bytes(5, 5), data = random_bytes(12, 6);
    EXPECT_EQ(kdev_with(9, buf, key, data, 14), kdev_with(10, buf, key, data, 14));
}

TEST(Threads, KdevWorkerMatchesDirectCall) {
    const Bytes key = random_bytes(32, 7), data = random_bytes(64, 8);
    for (unsigned algo : {4u, 9u, 10u, 16u}) {
        Bytes direct = random_bytes(128, 9), worked = direct;
        ASSERT_TRUE(k_develop_f4(128, direct.data(), 32, key.data(), 64, data.data(), 2, algo, nullptr));
        unsigned char result = 0;
        kdev_thr t;
        t.len = 128;
        t.buf = worked.data();
        t.keylen = 32;
        t.key = key.data();
        t.datalen = 64;
        t.data = data.data();
        t.rounds = 2;
        t.algorithm = static_cast<std::int32_t>(algo);
        t.result = &result;
        ASSERT_TRUE(t.Create());
        ASSERT_TRUE(t.Run());
        t.Wait();
        EXPECT_EQ(1, result);
        EXPECT_EQ(direct, worked) << algo;
    }
}

// Four workers on four counter blocks, sharing key and data, as the counter
// modes run them; with use_MC 10 each also starts lane threads of its own.
TEST(Threads, FourKdevWorkersMatchFourSequentialCalls) {
    const Bytes key = random_bytes(64, 10), data = random_bytes(100, 11);
    for (int mc : {5, 10}) {
        UseMC set(mc);
        for (unsigned algo : {10u, 14u, 13u, 9u}) {
            Bytes counter = random_bytes(64, 12);
            std::vector<Bytes> blocks, expect;
            for (int w = 0; w < 4; ++w) {
                blocks.push_back(counter);
                counter[0]++;
            }
            for (Bytes b : blocks) {
                EXPECT_TRUE(k_develop_f4(64, b.data(), 64, key.data(), 100, data.data(), 2, algo, nullptr));
                expect.push_back(b);
            }
            unsigned char results[4] = {0, 0, 0, 0};
            std::vector<std::unique_ptr<kdev_thr>> workers;
            for (int w = 0; w < 4; ++w) {
                auto t = std::make_unique<kdev_thr>();
                t->len = 64;
                t->buf = blocks[w].data();
                t->keylen = 64;
                t->key = key.data();
                t->datalen = 100;
                t->data = data.data();
                t->rounds = 2;
                t->algorithm = static_cast<std::int32_t>(algo);
                t->result = &results[w];
                ASSERT_TRUE(t->Create());
                ASSERT_TRUE(t->Run());
                workers.push_back(std::move(t));
            }
            for (auto& t : workers) t->Wait();
            for (int w = 0; w < 4; ++w) {
                EXPECT_EQ(1, results[w]);
                EXPECT_EQ(expect[w], blocks[w]) << "algorithm " << algo << " worker " << w;
            }
        }
    }
}

TEST(Threads, LaneWorkersMatchTheirMixers) {
    const Bytes in = random_bytes(300, 13);
    for (unsigned char variant : {0, 1}) {
        Bytes worked = in, direct(300);
        unsigned char result = 0;
        oneway_thr t;
        t.len = 300;
        t.src = t.dst = worked.data();
        t.rounds = 2;
        t.a = 9;
        t.b = -3;  // widened with its sign: low byte 253, above 10, so 3
        t.result = &result;
        t.variant = variant;
        ASSERT_TRUE(t.Create() && t.Run());
        t.Wait();
        EXPECT_EQ(1, result);
        if (variant)
            bytadd(300, in.data(), direct.data(), 2, 9, 3);
        else
            bytmult(300, in.data(), direct.data(), 2, 9, 3);
        EXPECT_EQ(direct, worked);
    }
    Bytes x = in, y = in, dx(300), dy(300);
    unsigned char rx = 0, ry = 0;
    badd_thr ta;
    bmul_thr tb;
    ta.len = tb.len = 300;
    ta.src = ta.dst = x.data();
    tb.src = tb.dst = y.data();
    ta.rounds = tb.rounds = 1;
    ta.a = tb.a = 4;
    ta.b = tb.b = 2;
    ta.result = &rx;
    tb.result = &ry;
    ASSERT_TRUE(ta.Run() && tb.Run());
    ta.Wait();
    tb.Wait();
    bytadd(300, in.data(), dx.data(), 1, 4, 2);
    bytmult(300, in.data(), dy.data(), 1, 4, 2);
    EXPECT_EQ(dx, x);
    EXPECT_EQ(dy, y);
    EXPECT_EQ(1, rx);
    EXPECT_EQ(1, ry);
}

TEST(Threads, PairedLaneThreadedForm) {
    const Bytes in = random_bytes(90, 14);
    auto run = [&](int lanes) {
        Bytes b = in;
        EXPECT_TRUE(develop_l_mt(b.data(), 90, 2, lanes, 3, 1));
        return b;
    };
    // The first pair: bytadd and bytmult both with a = start.
    Bytes a = chained(in, 3, 1), b = chained(a, 3, 1);
    Bytes A = a, B = b;
    bytadd(90, A.data(), A.data(), 2, 3, 2);
    bytmult(90, B.data(), B.data(), 2, 3, 2);
    EXPECT_EQ(xored(A, B), run(2));
    EXPECT_NE(run(2), run(3));
    EXPECT_NE(run(3), run(4));
    EXPECT_EQ(run(4), run(4));
}

TEST(Threads, WorkerFailureIsReportedThroughTheResult) {
    MessageLog log;
    unsigned char one = 7;
    EXPECT_FALSE(develop_ln2_mt(&one, 1, 2, 3, 1, 1));
    EXPECT_EQ(7, one);
    EXPECT_TRUE(log.has("bytadd error in develop_ln2"));
}

// Many more nested workers than pool threads: every wait still finishes, and
// every block is the one a direct call gives.
TEST(Threads, ManyNestedWorkersFinish) {
    UseMC set(10);
    const Bytes key = random_bytes(16, 20), data = random_bytes(40, 21);
    const int kWorkers = 48;
    std::vector<Bytes> blocks, expect;
    for (int w = 0; w < kWorkers; ++w) {
        blocks.push_back(random_bytes(96, 100 + static_cast<std::uint32_t>(w)));
        Bytes e = blocks.back();
        ASSERT_TRUE(k_develop_f4(96, e.data(), 16, key.data(), 40, data.data(), 1, w % 2 ? 10 : 14, nullptr));
        expect.push_back(e);
    }
    std::vector<unsigned char> results(kWorkers, 0);
    std::vector<std::unique_ptr<kdev_thr>> workers;
    for (int w = 0; w < kWorkers; ++w) {
        auto t = std::make_unique<kdev_thr>();
        t->len = 96;
        t->buf = blocks[w].data();
        t->keylen = 16;
        t->key = key.data();
        t->datalen = 40;
        t->data = data.data();
        t->rounds = 1;
        t->algorithm = w % 2 ? 10 : 14;
        t->result = &results[w];
        ASSERT_TRUE(t->Run());
        workers.push_back(std::move(t));
    }
    for (int w = kWorkers - 1; w >= 0; --w) workers[w]->Wait();
    for (int w = 0; w < kWorkers; ++w) {
        EXPECT_EQ(1, results[w]);
        EXPECT_EQ(expect[w], blocks[w]) << w;
    }
}

// A failure inside a worker is told through the message helpers from the
// worker thread (printed here, never a window there) and stored as result 0.
TEST(Threads, WorkerFailureMessageIsHandedOver) {
    MessageLog log;
    Bytes b = random_bytes(16, 30), keep = b;
    unsigned char result = 1;
    kdev_thr t;
    t.len = 16;
    t.buf = b.data();
    t.algorithm = 17;
    t.result = &result;
    ASSERT_TRUE(t.Create() && t.Run());
    t.Wait();
    EXPECT_EQ(0, result);
    EXPECT_EQ(keep, b);
    EXPECT_TRUE(log.has("unknown algorithm in k_develop_f4"));
}

// A process forked while the pool threads wait holds none of them; its
// developments must still finish (run by the caller), not block on the
// parent's copied queue and its waiters that no longer exist.
TEST(Threads, DevelopmentsFinishInAForkedChild) {
    const Bytes in = random_bytes(92, 7);
    Bytes expect = in;
    ASSERT_TRUE(develop_ln2_mt(expect.data(), 92, 2, 3, 1, 1));  // the pool threads now wait
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        alarm(10);  // a hang ends the child with SIGALRM instead of the test run
        for (int i = 0; i < 300; ++i) {
            Bytes b = in;
            if (!develop_ln2_mt(b.data(), 92, 2, 3, 1, 1) || b != expect) _exit(3);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status)) << "child ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}
