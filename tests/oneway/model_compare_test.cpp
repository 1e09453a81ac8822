// Compares the one-way functions byte for byte with the independent Python
// model in tests/oneway/model, on random inputs, lengths and round counts,
// and again at degenerate lengths (0, 1, 2 and the smallest each accepts).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>

#include "oneway.h"
#include "oneway_test_util.h"
#include "test_env.h"

using namespace owtest;

namespace {

using Result = std::optional<Bytes>;

// One call written twice: python is the text the model evaluates, and cpp makes the call here with
// the same inputs. make_cases fills a list of these, and the test runs the two sides at different
// times, so a Case must own its inputs: cpp holds copies of them. The position in the list is the
// only link between a Case and the model's answer.
struct Case {
    std::string python;                 // a call of the model
    std::function<Result()> cpp;        // the same call here
    // Only counted for the closing summary; it does not change how the call is compared.
    bool edge = false;                  // drawn at degenerate lengths
    // Set where the text would read or write out of bounds (or divide by a
    // zero length) and the C++ refuses instead: the C++ must give None there,
    // whatever the model makes of the call.
    const char* mend = nullptr;
};

// Writes a block as a Python literal expression. An empty block becomes bytes.fromhex(''), which
// Python reads as empty bytes and not as None, so a missing key has to be written as None by the
// caller.
std::string py(const Bytes& b) { return "bytes.fromhex('" + hex(b) + "')"; }

// Seventeen significant digits are enough for Python to read back exactly the same double. Whole
// values lose their point, so 12.0 reaches the model as the integer 12 and -1.0 as -1.
std::string real(double v) {
    char s[64];
    std::snprintf(s, sizeof s, "%.17g", v);
    return s;
}

// Turns a status and a buffer into a Result: a refusal drops whatever the buffer holds and is
// later printed as None.
Result ok_if(bool ok, const Bytes& b) { return ok ? Result(b) : std::nullopt; }

// Takes ownership of a malloc'd block of n bytes, copies it and frees it, so the caller must not
// touch p afterwards. A null p counts as a refusal, while a non-null p with n of 0 gives an empty
// result, and the comparison tells these two apart. n must not exceed the size of the block.
Result from_block(unsigned char* p, int n) {
    if (!p) return std::nullopt;
    Bytes b(p, p + n);
    std::free(p);
    return b;
}

// Source of all the random inputs, drawn from one generator state. Each draw moves that state on,
// so adding, removing or reordering draws in make_cases changes the inputs of the calls that
// follow, even under the same seed. The distribution's algorithm is left to the standard library,
// so one seed can give different calls on another platform.
class Gen {
public:
    explicit Gen(std::uint32_t seed) : rng_(seed) {}
    // When set, every length is drawn from 0, 1, 2 and the smallest length
    // the function accepts (and the one after it), where refusals and
    // empty results live.
    bool degenerate = false;
    // Both ends are included, and lo must not be greater than hi.
    int range(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    // Takes one draw as the seed of the block, whatever n is, so the length of a block does not
    // shift the draws after it. A negative n gives an empty block.
    Bytes bytes(int n) { return random_bytes(static_cast<size_t>(std::max(n, 0)), static_cast<std::uint32_t>(rng_())); }
    // Mostly small lengths, some powers of two, a few larger blocks.
    int length(int lo = 2) {
        // Degenerate mode leaves before k is drawn, so the size classes below apply to random
        // calls only.
        if (degenerate) return edge(lo);
        // Ten equally likely values share out the sizes: 0 to 4 give lo to 40, 5 and 6 a power of
        // two from 2 to 256 raised to at least lo, 7 and 8 the range up to 160, and 9 gives 161 to
        // 520. The first class needs lo to be at most 40.
        int k = range(0, 9);
        if (k < 5) return range(lo, 40);
        if (k < 7) return std::max(lo, 1 << range(1, 8));
        if (k < 9) return range(std::max(lo, 41), 160);
        return range(161, 520);
    }
    // A length from lo to hi (lo is the smallest the function accepts).
    int count(int lo, int hi) { return degenerate ? edge(lo) : range(lo, hi); }
    // Zero is included, so a call that runs no rounds is compared too.
    int rounds() { return range(0, 3); }

private:
    // The five slots are equally likely but may repeat. With lo of 5 the choice is 0, 1, 2, 5 or
    // 6; with lo of 1 it is 0, 1, 2, 1 or 2, so 0 comes up one time in five and 1 and 2 twice as
    // often.
    int edge(int lo) {
        const int v[] = {0, 1, 2, lo, lo + 1};
        return v[range(0, 4)];
    }
    std::mt19937 rng_;
};

// Builds the whole list of calls before one of them is run. Each block draws its inputs, writes
// them into the Python text and captures the same values by copy in a lambda. The lambdas run
// after this function has returned, so capturing by reference would leave them with dead locals.
std::vector<Case> make_cases(Gen& g) {
    std::vector<Case> cs;
    // Reads g.degenerate at the moment of adding, so the flag must already be set for the current
    // pass.
    auto add = [&](std::string p, std::function<Result()> f) {
        cs.push_back({std::move(p), std::move(f), g.degenerate, nullptr});
    };
    // Marks the last `calls` calls as refused on purpose when `cond` holds.
    auto mend_if = [&](bool cond, const char* why, size_t calls = 1) {
        for (size_t k = 0; cond && k < calls; ++k) cs[cs.size() - 1 - k].mend = why;
    };
    // The Case keeps only the pointer to the reason. These are string literals, which outlive this
    // function, so the pointer is still valid when the test prints it.
    const char* const kNoKeyByte = "a key of no bytes extended to a longer block";
    const char* const kEmptySource = "a source of no bytes (its length must be at least 1)";

    // Random lengths first, then rounds of degenerate ones.
    constexpr int kRandomReps = 16, kEdgeReps = 32;
    // Passes 0 to 15 draw random lengths and passes 16 to 47 degenerate ones, through the same
    // blocks of code, so a function added below gets both kinds.
    for (int rep = 0; rep < kRandomReps + kEdgeReps; ++rep) {
        g.degenerate = rep >= kRandomReps;
        // --- mixers ---
        {
            int n = g.length();
            Bytes b = g.bytes(n);
            unsigned step = static_cast<unsigned>(g.range(0, 600));
            add("m.bytchain(" + std::to_string(n) + "," + py(b) + "," + std::to_string(step) + ")", [=] {
                // The function works in place, and a captured copy is const inside the lambda, so
                // it gets a fresh copy to write on.
                Bytes x = b;
                bytchain(n, x.data(), step);
                // bytchain reports no status here, so this call cannot count as refused on the C++
                // side.
                return Result(x);
            });
        }
        {
            int n = g.length(), r = g.rounds();
            Bytes b = g.bytes(n);
            // Bytes of 128 or more steer through the signed widening.
            for (auto& x : b) x |= static_cast<unsigned char>(g.range(0, 1) << 7);
            add("m.bytrot(" + std::to_string(n) + "," + py(b) + "," + std::to_string(r) + ")", [=] {
                Bytes x = b;
                return ok_if(bytrot(n, x.data(), r) == 1, x);
            });
        }
        for (const char* name : {"bytadd", "bytmult"}) {
            int n = g.length(), r = g.rounds();
            // The ranges run past 255 on purpose of the comparison: values that do not fit a byte
            // must be treated alike on both sides.
            unsigned a = static_cast<unsigned>(g.range(0, 300)), bb = static_cast<unsigned>(g.range(0, 270));
            Bytes b = g.bytes(n);
            // The text is compared through std::string because == on two char pointers would
            // compare addresses. The outcome is kept as a bool, which the lambda can copy.
            const bool is_add = std::string(name) == "bytadd";
            add(std::string("m.") + name + "(" + std::to_string(n) + "," + py(b) + "," + std::to_string(r) + "," +
                    std::to_string(a) + "," + std::to_string(bb) + ")",
                [=] {
                    // The vector starts as zeros, so a byte the function leaves unwritten has a
                    // definite value in the comparison.
                    Bytes out(b.size());
                    int ok = is_add ? bytadd(n, b.data(), out.data(), r, a, bb) : bytmult(n, b.data(), out.data(), r, a, bb);
                    return ok_if(ok == 1, out);
                });
        }
        {
            int n = g.length(), r = g.rounds();
            unsigned a = static_cast<unsigned>(g.range(0, 300));
            const double factors[] = {1.5, 0.0, 3.7, 12.0, -1.0, 10.0, 0.3};
            // The index range must match the seven entries above; a factor added there is not
            // drawn until the upper bound grows as well.
            const double f = factors[g.range(0, 6)];
            Bytes b = g.bytes(n);
            add("m.bytmult_f(" + std::to_string(n) + "," + py(b) + "," + std::to_string(r) + "," + std::to_string(a) +
                    "," + real(f) + ")",
                [=] {
                    Bytes out(b.size());
                    return ok_if(bytmult_f(n, b.data(), out.data(), r, a, f) == 1, out);
                });
        }
        using SrcDst = int (*)(int, const unsigned char*, unsigned char*, int);
        const std::pair<const char*, SrcDst> fixed[] = {{"bytadd_hop", bytadd_hop},
                                                        {"bytadd_sum", bytadd_sum},
                                                        {"bytmult_carry", bytmult_carry},
                                                        {"bytperm", bytperm},
                                                        {"bytmix_rounds", bytmix_rounds},
                                                        {"bytmix_single", bytmix_single}};
        for (const auto& [name, fn] : fixed) {
            int n = g.length(), r = g.rounds();
            Bytes b = g.bytes(n);
            // fn is a structured binding, which a lambda cannot capture before C++20, so the
            // pointer is copied into an ordinary variable first. The loops below do the same.
            SrcDst f = fn;
            add(std::string("m.") + name + "(" + std::to_string(n) + "," + py(b) + "," + std::to_string(r) + ")", [=] {
                Bytes out(b.size());
                return ok_if(f(n, b.data(), out.data(), r) == 1, out);
            });
        }
        using Plain = int (*)(int, const unsigned char*, unsigned char*);
        const std::pair<const char*, Plain> plain[] = {
            {"bytmix_add", bytmix_add}, {"bytmix_mul", bytmix_mul}, {"bytmix", bytmix}};
        for (const auto& [name, fn] : plain) {
            int n = g.length();
            Bytes b = g.bytes(n);
            Plain f = fn;
            add(std::string("m.") + name + "(" + std::to_string(n) + "," + py(b) + ")", [=] {
                Bytes out(b.size());
                return ok_if(f(n, b.data(), out.data()) == 1, out);
            });
        }
        {
            int len = g.length(1), datalen = g.count(0, 30), r = g.rounds(), minlen = g.count(0, 60);
            // A key length of 0 stands for no key: the model gets None and the C++ a null pointer.
            // Both sides must switch on the same condition, or they would be given different
            // calls.
            int keylen = g.count(0, 9);
            Bytes buf = g.bytes(len), data = g.bytes(datalen), key = g.bytes(keylen);
            add("m.kbytmixx(" + std::to_string(len) + "," + py(buf) + "," + std::to_string(datalen) + "," + py(data) +
                    "," + std::to_string(r) + "," + std::to_string(minlen) + "," + std::to_string(keylen) + "," +
                    (keylen ? py(key) : "None") + ")",
                [=] {
                    Bytes out(buf.size());
                    int ok = kbytmixx(len, buf.data(), out.data(), datalen, data.data(), r, minlen, keylen,
                                      keylen ? key.data() : nullptr);
                    return ok_if(ok == 1, out);
                });
        }
        {
            // In degenerate passes n can be 0, which makes the upper bound 0 and less than the
            // lower bound of 1. That is allowed only because count ignores hi in that mode; in
            // random passes n is at least 2, so the bound is at least 4.
            int n = g.length(), keylen = g.count(1, 2 * n), r = g.rounds();
            Bytes data = g.bytes(n), key = g.bytes(keylen);
            add("m.kbytmixx_xor(" + std::to_string(n) + "," + py(data) + "," + std::to_string(keylen) + "," + py(key) + ")",
                [=] {
                    Bytes out(data.size());
                    return ok_if(kbytmixx_xor(n, data.data(), out.data(), keylen, key.data()) == 1, out);
                });
            add("m.kbytmixx_xor_rounds(" + std::to_string(n) + "," + py(data) + "," + std::to_string(keylen) + "," +
                    py(key) + "," + std::to_string(r) + ")",
                [=] {
                    Bytes out(data.size());
                    return ok_if(kbytmixx_xor_rounds(n, data.data(), out.data(), keylen, key.data(), r) == 1, out);
                });
            // Marks both calls above, which share one key. With n of 2 and keylen of 0 each must
            // give None; with n of 0 there is no block to extend a key to, so the model's own
            // answer stays the expected one.
            mend_if(keylen < 1 && n > 0, kNoKeyByte, 2);
        }
        {
            int len = g.count(1, 50), n = g.count(0, 60), r = g.rounds();
            Bytes src = g.bytes(len);
            // n is used twice, as the length asked of the function and as the number of bytes
            // from_block copies out. The two must stay the same value, or the copy would not match
            // the block.
            add("m.bytmixmalloc(" + std::to_string(len) + "," + py(src) + "," + std::to_string(r) + "," +
                    std::to_string(n) + ")",
                [=] { return from_block(bytmixmalloc(len, src.data(), r, n), n); });
            add("m.bytmixmalloc1(" + std::to_string(len) + "," + py(src) + "," + std::to_string(n) + ")",
                [=] { return from_block(bytmixmalloc1(len, src.data(), n), n); });
            // Covers the two allocating calls above, which read the same src. Here len is the
            // source length; an n of 0 does not count as a refusal by itself.
            mend_if(len < 1, kEmptySource, 2);
        }

        // --- word mixer and flight ---
        const double factors[] = {1.5, 0.0, 3.5, 12.0, -2.0, 10.0, 0.2, 2.25};
        {
            // The smallest length given for wordmix is 5, so degenerate passes use 0, 1, 2, 5 and
            // 6.
            int len = g.count(5, 200), r = g.rounds();
            unsigned a = static_cast<unsigned>(g.range(0, 1000));
            double f = factors[g.range(0, 7)];
            Bytes b = g.bytes(len);
            add("m.wordmix(" + std::to_string(len) + "," + py(b) + "," + std::to_string(r) + "," + std::to_string(a) +
                    "," + real(f) + ")",
                [=] {
                    Bytes out(b.size());
                    return ok_if(wordmix(len, b.data(), out.data(), r, a, f) == 1, out);
                });
            // Lengths 5 to 7 leave the last word below offset 4, where the two
            // readings of the backward pass differ; no caller passes them.
            const int klen = g.degenerate ? g.length(8) : std::max(len, 8);
            // The kernels need a block of their own because klen can differ from len: a random len
            // of 6 becomes 8 while 50 stays 50, and degenerate passes draw 0, 1, 2, 8 or 9 afresh.
            const Bytes kb = g.bytes(klen);
            add("m.flight_kernel_rounds(" + std::to_string(klen) + "," + py(kb) + "," + std::to_string(r) + "," +
                    std::to_string(a) + "," + real(f) + ")",
                [=] {
                    Bytes out(kb.size());
                    return ok_if(flight_kernel_rounds(klen, kb.data(), out.data(), r, a, f) == 1, out);
                });
            add("m.flight_kernel(" + std::to_string(klen) + "," + py(kb) + "," + std::to_string(a) + "," + real(f) + ")",
                [=] {
                    Bytes out(kb.size());
                    return ok_if(flight_kernel(static_cast<std::uint32_t>(klen), kb.data(), out.data(), a, f), out);
                });
        }
        {
            int len = g.length();
            unsigned a = static_cast<unsigned>(g.range(0, 300));
            Bytes b = g.bytes(len);
            add("m.longblock_kernel(" + std::to_string(len) + "," + py(b) + "," + std::to_string(a) + ")", [=] {
                Bytes out(b.size());
                return ok_if(longblock_kernel(static_cast<std::uint32_t>(len), b.data(), out.data(), a), out);
            });
            // Drawn within a byte because the functions below take an unsigned char. The model
            // receives the plain number, so a larger value would be cut on the C++ side only.
            unsigned char ab = static_cast<unsigned char>(g.range(0, 255));
            const std::pair<const char*, bool (*)(unsigned char*, int, unsigned char)> byte_devs[] = {
                {"dev_flight", dev_flight}, {"dev_flight_fixed", dev_flight_fixed}};
            for (const auto& [name, fn] : byte_devs) {
                auto f = fn;
                add(std::string("m.") + name + "(" + py(b) + "," + std::to_string(len) + "," + std::to_string(ab) + ")",
                    [=] {
                        Bytes x = b;
                        return ok_if(f(x.data(), len, ab), x);
                    });
            }
            add("m.dev_longblock(" + py(b) + "," + std::to_string(len) + "," + std::to_string(ab) + ")", [=] {
                Bytes x = b;
                return ok_if(dev_longblock(x.data(), static_cast<std::uint32_t>(len), ab), x);
            });
            // These are floats, and real() widens them to double before printing. The model thus
            // gets the float's exact value, about 2.2999999523 for 2.3f, and not the nearest
            // double to 2.3.
            const float ff[] = {1.5f, 3.5f, 2.3f, 0.1f, 11.0f};
            float f = ff[g.range(0, 4)];
            add("m.dev_flightx(" + py(b) + "," + std::to_string(len) + "," + std::to_string(ab) + "," + real(f) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(dev_flightx(x.data(), len, ab, f), x);
                });
        }

        // --- block developments ---
        using Dev = bool (*)(unsigned char*, int, int);
        const std::pair<const char*, Dev> devs[] = {{"develop_a", develop_a}, {"develop_b", develop_b},
                                                    {"develop_c", develop_c}, {"develop_d", develop_d},
                                                    {"develop_e", develop_e}, {"develop_e2", develop_e2},
                                                    {"develop_l", develop_l}};
        for (const auto& [name, fn] : devs) {
            int len = g.length(), r = g.rounds();
            Bytes b = g.bytes(len);
            Dev f = fn;
            // In-place functions take the buffer first and the length second, the reverse of the
            // mixers above, and the model's text follows the same order.
            add(std::string("m.") + name + "(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + ")", [=] {
                Bytes x = b;
                return ok_if(f(x.data(), len, r), x);
            });
        }
        {
            int len = g.length(), r = g.rounds(), paths = g.range(2, 6);
            Bytes b = g.bytes(len);
            add("m.develop_x(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + "," +
                    std::to_string(paths) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(develop_x(x.data(), len, r, paths), x);
                });
            // Uses the same block, rounds and paths as the call above, but each lambda makes its
            // own copy, so the in-place work of one does not reach the other.
            add("m.develop_x_f5(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + "," +
                    std::to_string(paths) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(develop_x_f5(x.data(), len, r, paths), x);
                });
            int q = g.range(0, 300);
            add("m.develop_o(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + "," +
                    std::to_string(paths) + "," + std::to_string(q) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(develop_o(x.data(), len, r, paths, q), x);
                });
        }
        using KDev = bool (*)(unsigned char*, int, const unsigned char*, int, int);
        const std::pair<const char*, KDev> kdevs[] = {{"k_develop_a", k_develop_a}, {"k_develop_b", k_develop_b},
                                                      {"k_develop_c", k_develop_c}, {"k_develop_d", k_develop_d}};
        for (const auto& [name, fn] : kdevs) {
            // The upper bound of len + 5 lets the key be shorter than the block, equal to it or
            // longer.
            int len = g.length(), keylen = g.count(1, len + 5), r = g.rounds();
            Bytes b = g.bytes(len), key = g.bytes(keylen);
            KDev f = fn;
            add(std::string("m.") + name + "(" + py(b) + "," + std::to_string(len) + "," + py(key) + "," +
                    std::to_string(keylen) + "," + std::to_string(r) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(f(x.data(), len, key.data(), keylen, r), x);
                });
            // Sits inside the loop so that it marks the call just added for this function; after
            // the loop it would reach only the last one.
            mend_if(keylen < 1 && len > 0, kNoKeyByte);
        }
        {
            int len = g.length(1), srclen = g.count(0, 30), r = g.rounds(), minlen = g.count(0, 40);
            int keylen = g.count(0, 8);
            Bytes b = g.bytes(len), src = g.bytes(srclen), key = g.bytes(keylen);
            add("m.kdevelop_b_f3(" + std::to_string(len) + "," + py(b) + "," + std::to_string(srclen) + "," + py(src) +
                    "," + std::to_string(r) + "," + std::to_string(minlen) + "," + std::to_string(keylen) + "," +
                    (keylen ? py(key) : "None") + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(kdevelop_b_f3(len, x.data(), srclen, src.data(), r, minlen, keylen,
                                               keylen ? key.data() : nullptr),
                                 x);
                });
        }
        {
            int len = g.count(1, 40), n = g.count(0, 50), r = g.rounds(), paths = g.range(2, 5), q = g.range(0, 3);
            Bytes src = g.bytes(len);
            // The four calls below share these texts, though each places them in the order of its
            // own parameters: n comes last in three of them, and before q in develop_o_malloc.
            std::string L = std::to_string(len), N = std::to_string(n), R = std::to_string(r);
            add("m.develop_b_malloc(" + L + "," + py(src) + "," + R + "," + N + ")",
                [=] { return from_block(develop_b_malloc(len, src.data(), r, n), n); });
            add("m.develop_x_malloc(" + L + "," + py(src) + "," + R + "," + std::to_string(paths) + "," + N + ")",
                [=] { return from_block(develop_x_malloc(len, src.data(), r, paths, n), n); });
            add("m.develop_o_malloc(" + L + "," + py(src) + "," + R + "," + std::to_string(paths) + "," + N + "," +
                    std::to_string(q) + ")",
                [=] { return from_block(develop_o_malloc(len, src.data(), r, paths, n, q), n); });
            add("m.develop_l_malloc(" + L + "," + py(src) + "," + R + "," + N + ")",
                [=] { return from_block(develop_l_malloc(len, src.data(), r, n), n); });
            // The count of 4 must follow the number of add calls in this block. If one were added
            // without raising it, the first of them would be held to the model's answer for an
            // empty source.
            mend_if(len < 1, kEmptySource, 4);
        }

        // --- lane developments ---
        for (const char* name : {"develop_ls", "develop_ln"}) {
            int len = g.length(), r = g.rounds(), lanes = g.range(1, 7), start = g.range(0, 300), step = g.range(0, 300);
            Bytes b = g.bytes(len);
            const bool ls = std::string(name) == "develop_ls";
            add(std::string("m.") + name + "(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + "," +
                    std::to_string(lanes) + "," + std::to_string(start) + "," + std::to_string(step) + ")",
                [=] {
                    Bytes x = b;
                    // Both functions take the same arguments, so the flag only selects which one
                    // is called.
                    return ok_if((ls ? develop_ls : develop_ln)(x.data(), len, r, lanes, start, step), x);
                });
        }
        for (const char* name : {"develop_ln2", "develop_ln2_mt"}) {
            // step stops at 255 here, unlike the 300 above, because it is cast to unsigned char
            // for the C++ call. A step of 256 would arrive there as 0 while the model still saw
            // 256.
            int len = g.length(), r = g.rounds(), lanes = g.range(1, 6), start = g.range(0, 300), step = g.range(0, 255);
            Bytes b = g.bytes(len);
            const bool mt = std::string(name) == "develop_ln2_mt";
            add(std::string("m.") + name + "(" + py(b) + "," + std::to_string(len) + "," + std::to_string(r) + "," +
                    std::to_string(lanes) + "," + std::to_string(start) + "," + std::to_string(step) + ")",
                [=] {
                    Bytes x = b;
                    auto f = mt ? develop_ln2_mt : develop_ln2;
                    return ok_if(f(x.data(), len, r, static_cast<std::uint32_t>(lanes), start,
                                   static_cast<unsigned char>(step)),
                                 x);
                });
        }
        {
            // start is kept within a byte for co_develop_ln2, which gets it through a cast to
            // unsigned char; co_develop_ls is given the same value as an int.
            int buflen = g.length(), srclen = g.count(0, 40), r = g.rounds(), lanes = g.range(1, 4), start = g.range(0, 255);
            Bytes b = g.bytes(buflen), src = g.bytes(srclen);
            // The leading arguments common to the three calls below. Each call adds its own tail,
            // so a change here changes all three.
            std::string head = py(b) + "," + std::to_string(buflen) + "," + py(src) + "," + std::to_string(srclen) + "," +
                               std::to_string(r);
            add("m.co_develop_l(" + head + ")", [=] {
                Bytes x = b;
                return ok_if(co_develop_l(x.data(), buflen, src.data(), srclen, r), x);
            });
            add("m.co_develop_ls(" + head + "," + std::to_string(lanes) + "," + std::to_string(start) + ")", [=] {
                Bytes x = b;
                return ok_if(co_develop_ls(x.data(), buflen, src.data(), srclen, r, lanes, start), x);
            });
            add("m.co_develop_ln2(" + head + "," + std::to_string(lanes) + "," + std::to_string(start) + ")", [=] {
                Bytes x = b;
                return ok_if(co_develop_ln2(x.data(), buflen, src.data(), srclen, r, lanes,
                                            static_cast<unsigned char>(start)),
                             x);
            });
        }

        // --- keyed development, round function, network ---
        for (unsigned algo = 0; algo <= 16; ++algo) {
            // The lengths are drawn before the branch below, which may replace two of them. The
            // buffers are made only after it, so their sizes agree with the final values.
            int len = g.length(1), keylen = g.count(0, 20), datalen = g.count(0, 40), r = g.rounds();
            if (!g.degenerate && g.range(0, 3) == 0) {  // the two-window shapes
                // Gives a power of two from 8 to 128, and the data length is then drawn below it.
                // With a len of 16, for example, datalen is 0 to 15.
                len = 1 << g.range(3, 7);
                datalen = g.range(0, len - 1);
            }
            Bytes b = g.bytes(len), key = g.bytes(keylen), data = g.bytes(datalen);
            add("m.k_develop_f4(" + std::to_string(len) + "," + py(b) + "," + std::to_string(keylen) + "," +
                    (keylen ? py(key) : "None") + "," + std::to_string(datalen) + "," + py(data) + "," +
                    std::to_string(r) + "," + std::to_string(algo) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(k_develop_f4(len, x.data(), keylen, keylen ? key.data() : nullptr, datalen,
                                              data.data(), r, algo, nullptr),
                                 x);
                });
        }
        // The numbers are listed one by one because the set has gaps: 5 and 14, for instance, are
        // not called here.
        for (unsigned algo : {0u, 4u, 6u, 9u, 10u, 11u, 13u, 15u, 16u, 18u, 19u, 20u, 12u, 17u}) {
            int len = g.length(1), keylen = g.count(0, 20), datalen = g.count(0, 30), r = g.rounds();
            Bytes b = g.bytes(len), key = g.bytes(keylen), data = g.bytes(datalen);
            add("m.roundfun(" + std::to_string(len) + "," + std::to_string(datalen) + "," + py(b) + "," + py(data) + "," +
                    std::to_string(r) + "," + std::to_string(keylen) + "," + (keylen ? py(key) : "None") + "," +
                    std::to_string(algo) + ")",
                [=] {
                    Bytes x = b;
                    return ok_if(roundfun(len, datalen, x.data(), data.data(), r, keylen, keylen ? key.data() : nullptr,
                                          algo),
                                 x);
                });
        }
        for (const char* name : {"Zozud_4", "Zozud_5", "Zozud_x2", "Zrvbe_y1", "Zozud_o2", "Akwcc_i9", "Zozud_l",
                                 "Zozud_ls", "Zozud_l3", "Zozud_lc", "Zozud_ld", "Zozud_lb", "flight", "flightx",
                                 "Mjifs_0_5", "Zozud_3", "chimera"}) {
            // Random passes use even lengths from 6 to 120. Degenerate passes draw 0, 1, 2 or 3
            // instead, which brings in odd and very small blocks. A key length of 0 is passed as
            // empty bytes here, not as None.
            int len = g.degenerate ? g.length() : 2 * g.range(3, 60), keylen = g.count(1, 20), datalen = g.count(0, 20);
            // A quarter of the calls run a multiple of 256 rounds, which the
            // network counts as none: in is copied to out.
            int rounds = g.range(0, 3) == 0 ? 256 * g.range(-2, 3) : g.range(-5, 5), devrounds = g.range(0, 2);
            // The round count can be negative in either branch: the first gives a multiple from
            // -512 to 768, the second a value from -5 to 5.
            Bytes in = g.bytes(len), key = g.bytes(keylen), data = g.bytes(datalen);
            const std::string nm = name;
            // out starts as zeros, so a network that wrote nothing would differ.
            add("m.dofeistel(" + std::to_string(len) + "," + std::to_string(datalen) + "," + py(in) + "," + py(data) +
                    "," + std::to_string(rounds) + "," + std::to_string(devrounds) + "," + std::to_string(keylen) +
                    "," + py(key) + ",'" + nm + "')",
                [=] {
                    Bytes out(in.size(), 0);
                    return ok_if(dofeistel(len, datalen, in.data(), out.data(), data.data(), rounds, devrounds, keylen,
                                           key.data(), wxString(nm)),
                                 out);
                });
        }
    }
    // The last pass left the flag set. Without this reset the name lookups below would be counted
    // as calls at degenerate lengths.
    g.degenerate = false;
    // Besides plain names the list has one with a trailing space and one that differs from an
    // earlier name only in case, so both sides must agree on how strictly a name is matched.
    for (const char* name : {"Zozud_4", "Zozud_l", "Zozud_ls", "flight", "flightx", "threefish", "Mjifs_0_5",
                             "chimera", "aes", "", "Zozud_l ", "zozud_3"}) {
        const std::string nm = name;
        // The comparison works on bytes, so the number is sent as its low byte and then its high
        // byte: 300 becomes 44 and 1. This suits numbers from 0 to 65535; outside that range
        // Python's bytes() raises an error.
        add("bytes([m.algo_number('" + nm + "') % 256, m.algo_number('" + nm + "') // 256])", [=] {
            const int v = algo_number(wxString(nm));
            return Result(Bytes{static_cast<unsigned char>(v % 256), static_cast<unsigned char>(v / 256)});
        });
    }
    return cs;
}

}  // namespace

// Runs in three steps: build the calls, let one Python process answer them all, then make each C++
// call while reading the answers line by line. One process for the whole list avoids starting
// Python and importing the model once per call.
TEST(OnewayModelCompare, RandomCallsAgreeByteForByte) {
    const std::string model_dir = std::string(QV_SOURCE_DIR) + "/tests/oneway/model";
    // A model file that reads as empty skips the test instead of failing it.
    if (!qvtest::read_file(model_dir + "/oneway_model.py").size()) GTEST_SKIP() << "no model";
    // QV_MODEL_SEED picks another set of random calls (the default set is fixed).
    const char* seed = std::getenv("QV_MODEL_SEED");
    // The text is read as decimal, and strtoul gives 0 for text that does not start with a number,
    // so such a setting selects seed 0 and not the default.
    Gen g(seed ? static_cast<std::uint32_t>(std::strtoul(seed, nullptr, 10)) : 20261214u);
    const std::vector<Case> cases = make_cases(g);

    std::ostringstream script;
    // out() must print exactly one line per call, since answers are matched by position. For that
    // reason line breaks in an exception's text are replaced by spaces. An EXC line equals neither
    // hex nor None, so it shows up as a mismatch unless the call is marked as a refusal. Bytecode
    // writing is turned off so that the import leaves no cache files beside the model.
    script << "import sys\nsys.dont_write_bytecode = True\nsys.path.insert(0, '" << model_dir << "')\n"
           << "import oneway_model as m\n"
           << "def out(f):\n"
           << "    try:\n"
           << "        r = f()\n"
           << "        print('None' if r is None else bytes(r).hex())\n"
           << "    except Exception as e:\n"
           << "        print('EXC ' + type(e).__name__ + ': ' + str(e).replace('\\n', ' '))\n";
    // The lambda delays the call until out() is inside its try block. Without it, an exception
    // would end the script and lose the answers of the remaining calls.
    for (const Case& c : cases) script << "out(lambda: " << c.python << ")\n";

    const std::string output = qvtest::run_python(script.str());
    std::istringstream lines(output);
    std::string line;
    size_t i = 0, mismatches = 0, edges = 0, mends = 0;
    {
        MessageLog quiet;  // the failing calls show their messages; keep them out of the way
        // The index is tested before a line is read, and i stays in step with the lines. If the
        // script stops early the loop ends there, and i holds the number of calls actually
        // compared, which the check after the loop relies on.
        for (; i < cases.size() && std::getline(lines, line); ++i) {
            const Case& c = cases[i];
            const Result got = c.cpp();
            // The comparison is on text, so hex() has to write the same lowercase digits as
            // Python's bytes.hex(). An empty result is an empty line and stays distinct from None.
            const std::string mine = got ? hex(*got) : std::string("None");
            // For a marked call the model's line is still read, which keeps the positions aligned,
            // but its content is ignored.
            const std::string want = c.mend ? std::string("None") : line;
            edges += c.edge;
            mends += c.mend != nullptr;
            if (mine != want) {
                // ADD_FAILURE does not stop the test, so one run reports every mismatch it meets.
                // The texts are cut because a block of 520 bytes alone would take 1040 hex digits.
                ++mismatches;
                ADD_FAILURE() << "call " << i << ": " << c.python.substr(0, 400) << "\n  C++:   " << mine.substr(0, 200)
                              << "\n  " << (c.mend ? "refusal expected: " : "model: ")
                              << (c.mend ? c.mend : line.substr(0, 200));
            }
        }
    }
    EXPECT_EQ(cases.size(), i) << "the model printed fewer lines than there are calls";
    EXPECT_EQ(0u, mismatches) << "of " << cases.size() << " calls";
    std::printf("compared %zu calls with the model, %zu at degenerate lengths, %zu of them refused on purpose\n", i,
                edges, mends);
}
