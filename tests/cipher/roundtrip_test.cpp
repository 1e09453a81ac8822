// Every algorithm name under each caller's parameters enciphers and deciphers
// back to the same bytes, around every block boundary.
#include <gtest/gtest.h>

#include "algorithms.h"
#include "cipher_fixture.h"
#include "file_ciphers.h"
#include "secure_buffer.h"

#include <algorithm>
#include <mutex>
#include <utility>
#include <vector>

using namespace ciphertest;
using qv_cipher::engine_params;

namespace {

struct Table {
    const char* caller;
    bool (*params)(const wxString&, engine_params&);
};
const Table tables[] = {{"marker lock", qv_cipher::marker_lock_params},
                        {"container", qv_cipher::container_params},
                        {"password cipher", qv_cipher::password_cipher_params},
                        {"public-key body", qv_cipher::hybrid_body_params}};

// The engine's block: 2M for the block family (16 for "aes"), M otherwise.
std::size_t unit(const wxString& name, const engine_params& p) {
    const auto* row = qv_cipher::find_algorithm(name);
    if (row->kind == qv_cipher::engine_kind::aes) return 16;
    if (row->kind == qv_cipher::engine_kind::block) return 2 * static_cast<std::size_t>(p.M);
    return static_cast<std::size_t>(p.M);
}

class RoundTrip : public CipherTest {};

// Enciphers under the name's marker and deciphers both through the marker
// unlock's path (where the name allows it) and through decipher_file.
void round_trip(const wxString& name, const engine_params& p, const std::string& plain, bool both_ways) {
    const std::string dir = qvtest::fresh_dir("rt");
    const std::string path = dir + "/plain.bin";
    qvtest::write_file(path, plain);
    ASSERT_TRUE(encipher_file(path, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
    const std::string marker = qv_cipher::to_path(qv_cipher::find_algorithm(name)->marker);
    const std::string cipher = path + marker;
    ASSERT_TRUE(qv::file_exists(cipher));
    EXPECT_NE(plain.size() > 0 ? plain : std::string("x"), qvtest::read_file(cipher));
    const std::string out = dir + "/back.bin";
    ASSERT_TRUE(decipher_file(0, cipher, out, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
    EXPECT_TRUE(qvtest::read_file(out) == plain) << "decipher_file";
    if (both_ways && name != "chimera") {
        ::remove(path.c_str());
        ASSERT_TRUE(legacy_decipher_file(cipher, test_key, test_keylen, p.w, p.v, p.M, 1, name, false));
        EXPECT_TRUE(qvtest::read_file(path) == plain) << "marker unlock";
    }
    EXPECT_TRUE(qv::file_exists(cipher)) << "the engines never remove their input";
}

TEST_F(RoundTrip, EveryNameEveryCallerAroundBlockBoundaries) {
    for (const Table& t : tables) {
        for (const char* n : all_names) {
            engine_params p;
            const wxString name(n);
            if (!t.params(name, p)) continue;
            const std::size_t M = unit(name, p);
            for (std::size_t size : {std::size_t(0), std::size_t(1), M - 1, M, M + 1, 4 * M, 5 * M, 8 * M + 3}) {
                SCOPED_TRACE(std::string(t.caller) + " " + n + " size " + std::to_string(size));
                round_trip(name, p, pattern(size, static_cast<std::uint32_t>(size + M)),
                           t.params == qv_cipher::marker_lock_params);
            }
        }
    }
}

TEST_F(RoundTrip, AboutOneMegabyteUnderEveryName) {
#ifdef QV_SANITIZED
    const std::string plain = pattern(65539, 5);  // still many blocks and key-stream batches
#else
    const std::string plain = pattern(1000003, 5);
#endif
    for (const char* n : all_names) {
        SCOPED_TRACE(n);
        engine_params p;
        const wxString name(n);
        if (!qv_cipher::marker_lock_params(name, p)) {
            ASSERT_TRUE(qv_cipher::password_cipher_params(name, p));
        }
        round_trip(name, p, plain, false);
    }
}

// The stream family works through the file in batches of at most a
// megabyte: a file one batch and three bytes long comes back whole, not cut
// after the first batch.
TEST_F(RoundTrip, SeveralBatchesUnderEveryStreamName) {
    const std::string plain = pattern((1u << 20) + 3, 11);
    for (const char* n : all_names) {
        const auto kind = qv_cipher::find_algorithm(n)->kind;
        if (kind == qv_cipher::engine_kind::block || kind == qv_cipher::engine_kind::aes) continue;
#ifdef QV_SANITIZED
        // The batches are the same code for every name: one counter name
        // beside Threefish and chimera keeps the slow build's run short.
        if (kind == qv_cipher::engine_kind::counter && std::string(n) != "F_cnt_1c") continue;
#endif
        SCOPED_TRACE(n);
        round_trip(n, params_for(n), plain, false);
    }
}

// Chaining 0: blocks stand alone, and equal plain blocks give equal cipher
// blocks under "aes"; the cipher still deciphers.
TEST_F(RoundTrip, UnchainedBlocks) {
    for (const char* n : {"aes", "Mjifs_0_5", "Zozud_lc"}) {
        SCOPED_TRACE(n);
        engine_params p;
        ASSERT_TRUE(qv_cipher::marker_lock_params(n, p));
        const std::string dir = qvtest::fresh_dir("nochain");
        const std::string path = dir + "/p";
        const std::string plain = std::string(4000, 'A') + pattern(77, 3);
        qvtest::write_file(path, plain);
        ASSERT_TRUE(encipher_file(path, test_key, test_keylen, p.w, p.v, p.M, 0, n, false));
        const std::string cipher = path + qv_cipher::find_algorithm(n)->marker;
        if (std::string(n) == "aes") {
            const std::string c = qvtest::read_file(cipher);
            EXPECT_EQ(c.substr(16 * 10, 16), c.substr(16 * 11, 16));
        }
        ASSERT_TRUE(decipher_file(0, cipher, dir + "/back", test_key, test_keylen, p.w, p.v, p.M, 0, n, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/back") == plain);
    }
}

// Cipher file sizes follow the layouts: the block family pads to whole blocks
// with at least 50 bytes, the stream family adds one block in front.
TEST_F(RoundTrip, CipherSizesFollowTheLayouts) {
    struct Case {
        const char* name;
        std::size_t plain, cipher;
    } cases[] = {
        {"Mjifs_0_5", 80, 130}, {"Mjifs_0_5", 81, 260}, {"aes", 0, 64}, {"aes", 14, 64},
        {"aes", 15, 80},        {"Zozud_lc", 910, 960}, {"threefish", 0, 128}, {"threefish", 300, 428},
        {"chimera", 511, 1023}, {"F_cnt_1c", 5, 485},   {"flight", 0, 480},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.plain));
        const qv_cipher::engine_params p = params_for(c.name);
        const std::string dir = qvtest::fresh_dir("size");
        qvtest::write_file(dir + "/p", pattern(c.plain, 1));
        ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, p.w, p.v, p.M, 1, c.name, false));
        EXPECT_EQ(static_cast<std::int64_t>(c.cipher),
                  qv::file_size(dir + "/p" + qv_cipher::find_algorithm(c.name)->marker));
    }
}

// Two encipherments of one file differ (fresh IV or padding) and both decipher.
TEST_F(RoundTrip, FreshRandomnessEachTime) {
    for (const char* n : {"aes", "Zozud_l", "D_jeu_8d", "threefish", "chimera"}) {
        SCOPED_TRACE(n);
        const qv_cipher::engine_params p = params_for(n);
        const std::string dir = qvtest::fresh_dir("fresh");
        const std::string plain = pattern(3000, 9);
        qvtest::write_file(dir + "/p", plain);
        const std::string cipher = dir + "/p" + qv_cipher::find_algorithm(n)->marker;
        ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string first = qvtest::read_file(cipher);
        ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_NE(first, qvtest::read_file(cipher));
        qvtest::write_file(dir + "/c1", first);
        ASSERT_TRUE(decipher_file(0, dir + "/c1", dir + "/o", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/o") == plain);
    }
}

// A body after a text header deciphers from its offset; the bytes in front
// are ignored.
TEST_F(RoundTrip, BodyAtAnOffset) {
    for (const char* n : {"Zozud_lb", "aes", "F_cnt_1d", "flightx", "threefish", "chimera"}) {
        SCOPED_TRACE(n);
        engine_params p;
        if (!qv_cipher::container_params(n, p)) {
            ASSERT_TRUE(qv_cipher::password_cipher_params(n, p));
        }
        const std::string dir = qvtest::fresh_dir("offset");
        const std::string plain = pattern(2049, 4);
        qvtest::write_file(dir + "/p", plain);
        ASSERT_TRUE(encipher_file(dir + "/p", test_key, test_keylen, p.w, p.v, p.M, 1, n, false));
        const std::string head = "algo: something\nend_header_info::";
        qvtest::write_file(dir + "/X_cph", head + qvtest::read_file(dir + "/p" + qv_cipher::find_algorithm(n)->marker));
        ASSERT_TRUE(decipher_file(static_cast<std::int64_t>(head.size()), dir + "/X_cph", dir + "/X", test_key,
                                  test_keylen, p.w, p.v, p.M, 1, n, false));
        EXPECT_TRUE(qvtest::read_file(dir + "/X") == plain);
    }
}

// The key block derived for the block family (for "aes" its IV and AES key)
// goes back wiped: the freed-block watch sees that very block, all zeros,
// when the keys are let go of.
std::vector<std::pair<const void*, bool>>& freed_seen() {
    static std::vector<std::pair<const void*, bool>> seen;  // the block, whether it was zero
    return seen;
}
std::mutex& freed_seen_lock() {
    static std::mutex m;
    return m;
}
void record_freed(const void* p, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(p);
    const bool zero = std::all_of(b, b + n, [](unsigned char c) { return c == 0; });
    std::lock_guard<std::mutex> lock(freed_seen_lock());
    freed_seen().emplace_back(p, zero);
}

TEST_F(RoundTrip, DerivedKeyBlockGoesBackWiped) {
    struct Case {
        const char* name;
        std::size_t block;  // bytes of the derived block
    } cases[] = {{"aes", 48}, {"Zozud_3", 0}, {"Zozud_lc", 0}, {"Mjifs_0_5", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const engine_params p = params_for(c.name);
        const std::size_t block = c.block ? c.block : static_cast<std::size_t>(p.M);
        const void* derived = nullptr;
        {
            qv_cipher::block_keys keys;
            ASSERT_TRUE(qv_cipher::make_block_keys(*qv_cipher::find_algorithm(c.name), test_key, test_keylen, p.M,
                                                   keys));
            ASSERT_TRUE(keys.r);
            derived = keys.r.get();
            const unsigned char* b = keys.r.get();
            ASSERT_TRUE(std::any_of(b, b + block, [](unsigned char x) { return x != 0; }));
            freed_seen().clear();
            qv::set_freed_block_observer(&record_freed);
        }
        qv::set_freed_block_observer(nullptr);
        const auto& seen = freed_seen();
        const auto it = std::find_if(seen.begin(), seen.end(), [&](const auto& f) { return f.first == derived; });
        ASSERT_NE(it, seen.end()) << "the derived block was never given back";
        EXPECT_TRUE(it->second) << "the derived block was given back unwiped";
    }
}

}  // namespace
