/*
 * Hashes files through the SHA-2, HMAC, JH and Skein file routines and compares each result with
 * an independent one: Python's hashlib and hmac, published digests, or the in-memory JH and Skein
 * functions run on the bytes behind the skip. Every test writes its input into a fresh folder and
 * turns the returned status into a number before comparing it. The Python tests gather their own
 * results and the script in step, run the script once and then match its output line by line.
 * Where messages or a progress window matter, a RecordingUi created before the call collects them.
 */
#include "file_digest.h"

#include <gtest/gtest.h>

#include <sstream>

#include "hex_util.h"
#include "jh.h"
#include "recording_ui.h"
#include "skein.h"
#include "test_env.h"

using hashtest::pattern;
using hashtest::RecordingUi;
using hashtest::hex;

namespace {

// The documented number of a file routine's status.
int code(digest_status s) { return static_cast<int>(s); }

// Returns the path so that a call can stand directly inside another one. The data goes over as an
// iterator range, so zero bytes in it are kept rather than ending the string.
std::string make_file(const std::string& dir, const std::string& name, const std::vector<unsigned char>& data) {
    const std::string path = dir + "/" + name;
    qvtest::write_file(path, std::string(data.begin(), data.end()));
    return path;
}

std::vector<unsigned char> tail(const std::vector<unsigned char>& v, std::size_t skip) {
    // The skip is clamped to the size because an iterator past the end would be undefined
    // behaviour. With 3 bytes and a skip of 10 the result is empty.
    return std::vector<unsigned char>(v.begin() + std::min(skip, v.size()), v.end());
}

// ---------------------------------------------------------------- SHA-2

TEST(Sha2FileDigest, MatchesPythonForSizesAndSkips) {
    const std::string dir = qvtest::fresh_dir("sha2");
    std::ostringstream script;
    script << "import hashlib\n";
    std::vector<std::string> ours;
    // The sizes sit on and beside 1024 and 65536, so a mistake at a buffer edge shows up as a
    // wrong digest, and 200000 needs several rounds of 64 KiB.
    for (std::size_t size : {0, 1, 1023, 1024, 65535, 65536, 65537, 200000}) {
        const auto data = pattern(size, uint32_t(size));
        const std::string path = make_file(dir, "f" + std::to_string(size), data);
        // Skips may repeat: size 0 runs skip 0 twice and size 1 runs skip 1 twice. That is
        // harmless, since each run adds one result and one Python line. Skips beyond the size are
        // left out because they end in status 2, which the next test covers.
        for (std::size_t skip : {std::size_t(0), std::size_t(1), std::size_t(1000), size}) {
            if (skip > size) continue;
            unsigned char d256[32], d224[28], d512[64], d384[48];
            // A third argument of 0 selects the full digests, 32 and 64 bytes; the calls further
            // down pass 1 to get the 28-byte and 48-byte ones.
            ASSERT_EQ(0, code(sha2_file_from(path.c_str(), d256, 0, int32_t(skip))));
            ASSERT_EQ(0, code(sha4_file_from(path.c_str(), d512, 0, int32_t(skip))));
            // Results are matched with Python purely by position, so every push_back here needs
            // exactly one print in the script, added in the same order.
            ours.push_back(hex(d256, 32) + " " + hex(d512, 64));
            // The path is pasted into a single-quoted Python literal, so it must contain neither a
            // quote nor a backslash.
            script << "d = open('" << path << "', 'rb').read()[" << skip << ":]\n"
                   << "print(hashlib.sha256(d).hexdigest(), hashlib.sha512(d).hexdigest())\n";
            // The shorter variants run for one case only, 65536 bytes left after the skip. Their
            // print reuses the variable d, so it has to follow the lines that read the file.
            if (size == 65537 && skip == 1) {
                ASSERT_EQ(0, code(sha2_file_from(path.c_str(), d224, 1, int32_t(skip))));
                ASSERT_EQ(0, code(sha4_file_from(path.c_str(), d384, 1, int32_t(skip))));
                ours.push_back(hex(d224, 28) + " " + hex(d384, 48));
                script << "print(hashlib.sha224(d).hexdigest(), hashlib.sha384(d).hexdigest())\n";
            }
        }
    }
    std::istringstream lines(qvtest::run_python(script.str()));
    for (const std::string& mine : ours) {
        // Declared inside the loop so that it starts empty. If Python prints too few lines,
        // getline leaves it empty and the comparison fails instead of passing on an old value.
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, mine);
    }
}

// Both SHA-2 routines must give the same status for the same bad input: 1 when the file cannot be
// opened, 2 when skipping or reading fails.
TEST(Sha2FileDigest, FailureStatuses) {
    const std::string dir = qvtest::fresh_dir("sha2f");
    const std::string empty = make_file(dir, "empty", {});
    const std::string three = make_file(dir, "three", {'a', 'b', 'c'});
    unsigned char out[64];
    struct Case {
        std::string path;
        int32_t skip;
        int status;
    };
    const Case cases[] = {
        {empty, 1, 2},                 // the file ends while skipping
        {three, 4, 2},                 // likewise
        {three, -1, 2},                // negative skip, nothing opened
        {dir + "/missing", 0, 1},      // cannot open
        {dir, 0, 2},                   // a folder opens but cannot be read
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.status, code(sha2_file_from(c.path.c_str(), out, 0, c.skip))) << c.path << " skip " << c.skip;
        EXPECT_EQ(c.status, code(sha4_file_from(c.path.c_str(), out, 0, c.skip))) << c.path << " skip " << c.skip;
    }
    // A skip equal to the size gives the digest of the empty message.
    ASSERT_EQ(0, code(sha2_file_from(three.c_str(), out, 0, 3)));
    EXPECT_EQ("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855", hex(out, 32));
    // Without a skip the same file is the message "abc", so this shows that the earlier digest
    // came from the skip and not from the file's content.
    ASSERT_EQ(0, code(sha2_file_from(three.c_str(), out, 0, 0)));
    EXPECT_EQ("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad", hex(out, 32));
}

// The MAC is RFC 2104 HMAC over the file's digest (not the file), keyed with
// the whole key buffer given, zero bytes included.
TEST(HmacSha2FileDigest, MatchesPythonHmacOverTheDigest) {
    const std::string dir = qvtest::fresh_dir("hmac");
    const auto data = pattern(70000, 5);
    const std::string path = make_file(dir, "data", data);
    struct Case {
        int32_t bits;
        std::size_t key_value, key_width;
        int32_t skip;
    };
    // The widths lie on both sides of the HMAC block, 64 bytes for SHA-256 and 128 for SHA-512. A
    // key of 100 or 150 bytes is hashed first, while one of 64 or 128 just fits.
    const Case cases[] = {{256, 20, 100, 0}, {256, 20, 64, 0}, {256, 20, 20, 7},
                          {512, 30, 150, 0}, {512, 30, 128, 3}, {384, 16, 40, 0}};
    std::ostringstream script;
    script << "import hashlib, hmac\n";
    std::vector<std::string> ours;
    for (const Case& c : cases) {
        std::vector<unsigned char> key = pattern(c.key_value, 77);
        // The key is a short value followed by zeros up to the full width. For the first case that
        // is 20 pattern bytes and 80 zero bytes, and all 100 are passed as the key.
        key.resize(c.key_width, 0);
        unsigned char out[64];
        ASSERT_EQ(0, code(hmac_sha2_file_from(path.c_str(), key.data(), key.size(), c.bits, c.skip, out)));
        // Only 256 gives a 32-byte MAC. For 384 the MAC is still 64 bytes, because SHA-512
        // computes it and only the file digest fed into it is cut, to 384 / 8 = 48 bytes.
        ours.push_back(hex(out, c.bits == 256 ? 32 : 64));
        script << "d = open('" << path << "', 'rb').read()[" << c.skip << ":]\n"
               << "k = bytes.fromhex('" << hex(key) << "')\n";
        if (c.bits == 256)
            script << "print(hmac.new(k, hashlib.sha256(d).digest(), hashlib.sha256).hexdigest())\n";
        else
            script << "print(hmac.new(k, hashlib.sha512(d).digest()[:" << c.bits / 8
                   << "], hashlib.sha512).hexdigest())\n";
    }
    std::istringstream lines(qvtest::run_python(script.str()));
    for (const std::string& mine : ours) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, mine);
    }
    // Zero bytes above the value change the MAC only when they push the key
    // past the block (64 bytes for SHA-256).
    EXPECT_NE(ours[0], ours[1]);
    // HMAC itself pads a key shorter than the block with zeros, so 20 bytes and the same 20 bytes
    // widened to 64 must agree. The second result also equals ours[1], which used the same key,
    // width and skip.
    unsigned char a[64], b[64];
    auto key = pattern(20, 77);
    ASSERT_EQ(0, code(hmac_sha2_file_from(path.c_str(), key.data(), 20, 256, 0, a)));
    key.resize(64, 0);
    ASSERT_EQ(0, code(hmac_sha2_file_from(path.c_str(), key.data(), 64, 256, 0, b)));
    EXPECT_EQ(hex(a, 32), hex(b, 32));
    EXPECT_EQ(ours[1], hex(b, 32));
}

// The MAC routine hands the digest step's status on unchanged: 1 for a missing file, 2 for a skip
// beyond an empty file and 2 for a folder.
TEST(HmacSha2FileDigest, PassesOnFileFailures) {
    const std::string dir = qvtest::fresh_dir("hmacf");
    const unsigned char key[4] = {1, 2, 3, 4};
    unsigned char out[64];
    EXPECT_EQ(1, code(hmac_sha2_file_from((dir + "/none").c_str(), key, 4, 256, 0, out)));
    EXPECT_EQ(2, code(hmac_sha2_file_from(make_file(dir, "e", {}).c_str(), key, 4, 512, 1, out)));
    EXPECT_EQ(2, code(hmac_sha2_file_from(dir.c_str(), key, 4, 256, 0, out)));
}

// ---------------------------------------------------------------- JH

TEST(JhFileDigest, EqualsJhOfTheBytesBehindTheSkip) {
    const std::string dir = qvtest::fresh_dir("jh");
    // With a chunk of 4000, the sizes 4000 and 8000 end exactly on a chunk when nothing is
    // skipped, whereas 70001 leaves a short last read.
    for (std::size_t size : {0, 1, 4000, 8000, 65536, 70001}) {
        const auto data = pattern(size, uint32_t(size + 1));
        const std::string path = make_file(dir, "f" + std::to_string(size), data);
        for (std::size_t skip : {std::size_t(0), std::size_t(3), size}) {
            if (skip > size) continue;
            const auto rest = tail(data, skip);
            for (int32_t bits : {256, 512}) {
                unsigned char expect[64];
                jh_hash(bits, rest.data(), rest.size(), expect);
                // The chunk size only decides how the file is read, so both values must lead to
                // the same digest as the one-piece hash.
                for (uint32_t chunk : {4000u, digest_read_block}) {
                    unsigned char out[64];
                    ASSERT_EQ(0, code(jh_file_digest(bits, path.c_str(), out, int32_t(skip), chunk)));
                    EXPECT_EQ(hex(expect, bits / 8), hex(out, bits / 8))
                        << size << " bytes, skip " << skip << ", " << bits << " bits, chunk " << chunk;
                }
            }
        }
    }
}

TEST(JhFileDigest, FailuresAndTheirMessages) {
    const std::string dir = qvtest::fresh_dir("jhf");
    const std::string three = make_file(dir, "three", {'a', 'b', 'c'});
    struct Case {
        std::string path;
        int32_t bits, skip;
        int status;
        std::vector<std::string> messages;
    };
    // A negative skip succeeds here, while the SHA-2 routines answer it with status 2. With 1024
    // bits and a skip of 4 both arguments are bad, and the single message shows which check runs
    // first.
    const Case cases[] = {
        {dir + "/none", 512, 0, 1, {"could not open file"}},
        {three, 512, 4, 2, {"could not read enough bytes from file!"}},
        {three, 384, 0, 2, {"wrong rh-hashlength!"}},
        {three, 1024, 4, 2, {"could not read enough bytes from file!"}},  // the skip comes first
        {three, 512, -5, 0, {}},                                          // skips nothing
        {dir, 512, 0, 2, {"could not read enough bytes from file!"}},     // read error
    };
    for (const Case& c : cases) {
        // A new recorder for each case keeps earlier messages out of the comparison, which expects
        // the complete list and not just one entry.
        RecordingUi ui;
        unsigned char out[64];
        EXPECT_EQ(c.status, code(jh_file_digest(c.bits, c.path.c_str(), out, c.skip, 4000))) << c.path;
        EXPECT_EQ(c.messages, ui.texts()) << c.path << " " << c.bits << " " << c.skip;
    }
}

// ---------------------------------------------------------------- Skein

std::string skein1024_hex(const std::vector<unsigned char>& m) {
    unsigned char out[128];
    skein_hash(1024, 1024, m.data(), m.size(), out);
    return hex(out, 128);
}

TEST(SkeinFileDigest, EqualsSkeinOfTheBytesBehindTheSkip) {
    const std::string dir = qvtest::fresh_dir("skein");
    // 12000 is exactly three blocks of 4000 and 12005 leaves five bytes over, so both a full and a
    // partial last block are hashed.
    for (std::size_t size : {1, 12000, 12005, 65537}) {
        const auto data = pattern(size, uint32_t(size + 2));
        const std::string path = make_file(dir, "f" + std::to_string(size), data);
        for (int32_t skip : {0, 1, 4000}) {
            // A skip that reaches the end is left out because the unkeyed routine then returns 3
            // instead of 0; the next test covers it.
            if (std::size_t(skip) >= size) continue;
            const std::string expect = skein1024_hex(tail(data, skip));
            for (uint32_t block : {4000u, digest_read_block}) {
                unsigned char out[128];
                EXPECT_EQ(0, code(skein_file_digest(wxString::FromUTF8(path), out, skip, block, false)));
                EXPECT_EQ(expect, hex(out, 128)) << size << " " << skip << " " << block;
                // A key of length 0 makes the MAC equal the plain digest, so the expected value
                // from above serves for both routines.
                const unsigned char* no_key = nullptr;
                EXPECT_EQ(0, code(skein_mac_file_digest(path.c_str(), out, 0, no_key, skip, block)));
                EXPECT_EQ(expect, hex(out, 128)) << "empty key: " << size << " " << skip << " " << block;
            }
        }
    }
}

// Status 3 still comes with a filled buffer, the digest of the empty message. A skip of 10 in a
// 3-byte file counts as nothing to hash too, whereas the SHA-2 and JH routines fail with 2 when
// the skip passes the end.
TEST(SkeinFileDigest, NothingToHashGivesTheEmptyDigest) {
    const std::string dir = qvtest::fresh_dir("skeine");
    const std::string empty = make_file(dir, "empty", {});
    const std::string three = make_file(dir, "three", {'a', 'b', 'c'});
    const std::string empty_digest = skein1024_hex({});
    for (const auto& [path, skip] : {std::pair<std::string, int32_t>{empty, 0}, {three, 3}, {three, 10}}) {
        RecordingUi ui;
        unsigned char out[128];
        EXPECT_EQ(3, code(skein_file_digest(wxString::FromUTF8(path), out, skip, 4000, true)));
        EXPECT_EQ(empty_digest, hex(out, 128));
        ASSERT_EQ(1u, ui.messages.size());
        EXPECT_EQ("Warning:\ndetermine hash of empty (or near empty) file? \nreturning dummy!", ui.messages[0].text);
        EXPECT_EQ(2, ui.messages[0].seconds);
        EXPECT_TRUE(ui.progress_titles.empty());
    }
    RecordingUi quiet;
    unsigned char out[128];
    EXPECT_EQ(3, code(skein_file_digest(wxString::FromUTF8(empty), out, 0, 4000, false)));
    EXPECT_TRUE(quiet.messages.empty());
}

// A folder counts as missing here and gives 5, while the MAC routine gets as far as reading it and
// returns 2. The last argument controls the message only, not the status.
TEST(SkeinFileDigest, MissingFileOrFolder) {
    const std::string dir = qvtest::fresh_dir("skeinm");
    for (const std::string& path : {dir + "/none", dir}) {
        RecordingUi ui;
        unsigned char out[128];
        EXPECT_EQ(5, code(skein_file_digest(wxString::FromUTF8(path), out, 0, 4000, true)));
        ASSERT_EQ(1u, ui.messages.size());
        EXPECT_EQ("file to hash does not exist!\nDo Nothing.", ui.messages[0].text);
        EXPECT_EQ(3, ui.messages[0].seconds);
        RecordingUi quiet;
        EXPECT_EQ(5, code(skein_file_digest(wxString::FromUTF8(path), out, 0, 4000, false)));
        EXPECT_TRUE(quiet.messages.empty());
    }
}

// The window moves once per percentage point, only for more than 10 full
// blocks, and is closed before the routine returns.
TEST(SkeinFileDigest, ProgressWindowSteps) {
    const std::string dir = qvtest::fresh_dir("skeinp");
    {
        RecordingUi ui;
        const std::string path = make_file(dir, "big", pattern(44000, 1));
        unsigned char out[128];
        EXPECT_EQ(0, code(skein_file_digest(wxString::FromUTF8(path), out, 0, 4000, true)));
        EXPECT_EQ(std::vector<std::string>{"Hashing Progress|Skein Hashing......"}, ui.progress_titles);
        // 44000 bytes are 11 blocks of 4000, and each value is 100 * k / 11 rounded down: 9 after
        // the first block, 18 after the second and 100 after the last.
        EXPECT_EQ((std::vector<int>{9, 18, 27, 36, 45, 54, 63, 72, 81, 90, 100}), ui.progress_values);
        EXPECT_EQ(0, ui.progress_open);
        EXPECT_TRUE(ui.messages.empty());
    }
    {
        RecordingUi ui;
        // One byte less leaves 10 full blocks and a rest of 3999 bytes. The window is still opened
        // and closed, but it never moves.
        const std::string path = make_file(dir, "small", pattern(43999, 1));
        unsigned char out[128];
        EXPECT_EQ(0, code(skein_file_digest(wxString::FromUTF8(path), out, 0, 4000, true)));
        EXPECT_EQ(1u, ui.progress_titles.size());
        EXPECT_TRUE(ui.progress_values.empty());
        EXPECT_EQ(0, ui.progress_open);
    }
    {
        RecordingUi ui;
        const std::string path = make_file(dir, "quiet", pattern(44000, 1));
        unsigned char out[128];
        EXPECT_EQ(0, code(skein_file_digest(wxString::FromUTF8(path), out, 0, 4000, false)));
        EXPECT_TRUE(ui.progress_titles.empty());
    }
}

TEST(SkeinMacFileDigest, EqualsSkeinMacOfTheBytesBehindTheSkip) {
    const std::string dir = qvtest::fresh_dir("skeinmac");
    const auto data = pattern(9001, 4);
    const std::string path = make_file(dir, "data", data);
    // 128 bytes is the state size of Skein-1024, so the keys lie far below it, exactly on it and
    // one byte beyond it.
    for (std::size_t key_len : {1, 128, 129}) {
        const auto key = pattern(key_len, uint32_t(key_len));
        // The last skip equals the file size. The MAC of an empty message is an ordinary result
        // with status 0, not the 3 that the unkeyed routine returns.
        for (int32_t skip : {0, 17, 9001}) {
            const auto rest = tail(data, std::size_t(skip));
            skein_ctx ctx;
            // The expected value is built by hand, and the order matters: prepare the context, mix
            // in the key, add the data, then finish.
            skein_prepare(ctx, skein_1024);
            skein_mac_init(ctx, key.data(), key.size(), 1024);
            skein_update(ctx, rest.data(), rest.size());
            unsigned char expect[128], out[128];
            skein_final(ctx, expect);
            ASSERT_EQ(0, code(skein_mac_file_digest(path.c_str(), out, uint32_t(key_len), key.data(), skip, 4000)));
            EXPECT_EQ(hex(expect, 128), hex(out, 128)) << key_len << " " << skip;
        }
    }
}

TEST(SkeinMacFileDigest, FailuresAndTheirMessages) {
    const std::string dir = qvtest::fresh_dir("skeinmacf");
    const std::string three = make_file(dir, "three", {'a', 'b', 'c'});
    const unsigned char key[2] = {9, 9};
    struct Case {
        std::string path;
        int32_t skip;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {dir + "/none", 0, 1, "could not open file"},
        {three, 4, 2, "could not read enough bytes from file!"},
        {dir, 0, 2, "could not read enough bytes from file!"},  // a read error is not the end of the file
    };
    // Each failure must produce exactly one message, so a second one would fail the test as well
    // as a missing one.
    for (const Case& c : cases) {
        RecordingUi ui;
        unsigned char out[128];
        EXPECT_EQ(c.status, code(skein_mac_file_digest(c.path.c_str(), out, 2, key, c.skip, 4000))) << c.path;
        EXPECT_EQ(std::vector<std::string>{c.message}, ui.texts()) << c.path;
    }
}

}  // namespace
