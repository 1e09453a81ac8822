/*
 * Checks the routines that hash a file and store the digest in a longnumber, where digest byte i
 * becomes digit i, so the number's hex text is the digest reversed. Expected values come from
 * published digests, OpenSSL, Python or the in-memory JH and Skein functions. The failure tests
 * compare the complete list of recorded messages, both those of the digest step and those added
 * around it. The program also replaces stat and stat64 for itself, which lets one test remove a
 * file between two looks at it.
 */
#include "file_hash.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <algorithm>
#include <sstream>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "file_digest.h"
#include "hex_util.h"
#include "jh.h"
#include "longnumber.h"
#include "number_hex.h"
#include "recording_ui.h"
#include "skein.h"
#include "test_env.h"

using hashtest::pattern;
using hashtest::RecordingUi;
using hashtest::hex;

// The test program's stat() under both of its names: a path named here is
// deleted right after its first successful look, whichever call looks first,
// as if another program removed it in between.
static std::string delete_after_first_look;

// Passes the library's result through unchanged. The name is cleared before the file is removed,
// so the trap springs once, and only for a look that succeeded with exactly this path text.
static int after_look(int r, const char* path) {
    if (r == 0 && !delete_after_first_look.empty() && delete_after_first_look == path) {
        delete_after_first_look.clear();
        ::unlink(path);
    }
    return r;
}

// A definition in the program takes precedence over the C library's for dynamically linked calls,
// so calls made by libraries can land here too. RTLD_NEXT finds the library's own function;
// calling stat64 by name would only recurse.
extern "C" int stat64(const char* path, struct stat64* st) noexcept {
    using real_stat = int (*)(const char*, struct stat64*);
    static const real_stat library_stat = reinterpret_cast<real_stat>(::dlsym(RTLD_NEXT, "stat64"));
    return after_look(library_stat(path, st), path);
}

// The asm label gives this function the symbol name stat while C++ code sees plain_stat. It needs
// a separate declaration because GCC does not accept such a label on a definition.
extern "C" int plain_stat(const char* path, struct stat* st) noexcept __asm__("stat");
extern "C" int plain_stat(const char* path, struct stat* st) noexcept {
    using real_stat = int (*)(const char*, struct stat*);
    static const real_stat library_stat = reinterpret_cast<real_stat>(::dlsym(RTLD_NEXT, "stat"));
    return after_look(library_stat(path, st), path);
}

namespace {

std::string make_file(const std::string& path, const std::vector<unsigned char>& data) {
    qvtest::write_file(path, std::string(data.begin(), data.end()));
    return path;
}

// Test paths are UTF-8 bytes, which matters for the accented file name in the last test.
wxString wide(const std::string& s) { return wxString::FromUTF8(s); }

using qvtest::number_hex;

// The digest bytes in reverse order, without the zero bytes that end it: the
// text of a number whose digit i is digest byte i.
std::string reversed_hex(std::vector<unsigned char> d) {
    while (!d.empty() && d.back() == 0) d.pop_back();
    // A digest of nothing but zero bytes is the number zero, which is written as one digit and not
    // as an empty text.
    if (d.empty()) return "0";
    std::reverse(d.begin(), d.end());
    return hex(d);
}

TEST(Sha2FileHash, AbcGivesThePublishedDigestReversed) {
    const std::string dir = qvtest::fresh_dir("sha2h");
    wxString path = wide(make_file(dir + "/abc", {'a', 'b', 'c'}));
    longnumber r;
    ASSERT_TRUE(sha2_file_hash(r, path, 256, true, 0));
    EXPECT_EQ(reversed_hex(hashtest::from_hex("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")),
              number_hex(r));
    // The buffer has one digit more than the 32 digest bytes. All 32 count towards the length
    // because the last byte, 0xad, is not zero; it is the number's top digit, so the text begins
    // with ad15.
    EXPECT_EQ(33u, r.capacity);
    EXPECT_EQ(32u, r.len);

    const std::string sha512_abc =
        "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
        "454d4423643ce80e2a9ac94fa54ca49f";
    ASSERT_TRUE(sha2_file_hash(r, path, 512, true, 0));
    EXPECT_EQ(reversed_hex(hashtest::from_hex(sha512_abc)), number_hex(r));
    EXPECT_EQ(65u, r.capacity);
    // 384 gives the first 48 bytes of SHA-512, not SHA-384.
    ASSERT_TRUE(sha2_file_hash(r, path, 384, true, 0));
    // The result variable held a 64-byte number before this call. Now 96 hex characters, or 48
    // bytes, must be all that is left, so old upper digits may not survive.
    EXPECT_EQ(reversed_hex(hashtest::from_hex(sha512_abc.substr(0, 96))), number_hex(r));
}

TEST(Sha2FileHash, TrailingZeroByteShortensTheNumber) {
    const std::string dir = qvtest::fresh_dir("sha2z");
    // Find a short content whose SHA-256 ends in a zero byte.
    std::string content;
    unsigned char d[32];
    // About one digest in 256 ends in a zero byte, so trying the decimal texts 0, 1, 2 and so on
    // finds one quickly without a fixed limit.
    for (int i = 0;; ++i) {
        content = std::to_string(i);
        ASSERT_EQ(1, EVP_Digest(content.data(), content.size(), d, nullptr, EVP_sha256(), nullptr));
        if (d[31] == 0) break;
    }
    wxString path = wide(dir + "/z");
    qvtest::write_file(path.utf8_string(), content);
    longnumber r;
    ASSERT_TRUE(sha2_file_hash(r, path, 256, false, 0));
    // An upper bound and not an exact length, since the byte before the last may happen to be zero
    // as well.
    EXPECT_LE(r.len, 31u);
    EXPECT_EQ(reversed_hex(std::vector<unsigned char>(d, d + 32)), number_hex(r));
}

TEST(Sha2FileHash, FailuresAndMessages) {
    const std::string dir = qvtest::fresh_dir("sha2m");
    const std::string empty = make_file(dir + "/empty", {});
    struct Case {
        std::string path;
        int32_t skip;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {dir + "/none", 0, {"File: " + dir + "/none is not readable"}},
        {dir, 0, {"File: " + dir + " is not readable"}},
        {empty, 1, {" reading file to sign failed"}},
        {empty, -1, {" reading file to sign failed"}},
    };
    for (const Case& c : cases) {
        // Without messages the call must still return false; the flag silences the report and does
        // not change the outcome.
        for (bool show : {true, false}) {
            RecordingUi ui;
            wxString path = wide(c.path);
            longnumber r;
            EXPECT_FALSE(sha2_file_hash(r, path, 256, show, c.skip)) << c.path;
            EXPECT_EQ(show ? c.shown : std::vector<std::string>{}, ui.texts()) << c.path;
        }
    }
    // An unreadable file: the open fails.
    if (geteuid() != 0) {
        // Skipped for root, who may read a file whatever its mode. The expected message is the one
        // about opening, so a file with mode 0 gets past the earlier "not readable" check and
        // fails only at the open.
        const std::string locked = make_file(dir + "/locked", {'x'});
        chmod(locked.c_str(), 0);
        RecordingUi ui;
        wxString path = wide(locked);
        longnumber r;
        EXPECT_FALSE(sha2_file_hash(r, path, 512, true, 0));
        EXPECT_EQ(std::vector<std::string>{" opening file to sign failed"}, ui.texts());
    }
}

// A path of 800 characters is used; one of 801 is refused, never cut, and the
// caller's string is left as it was.
TEST(FileHashFrame, PathOf800CharactersPassesAndLongerIsRefused) {
    std::string dir = qvtest::fresh_dir("long");
    while (dir.size() < 600) {
        // Built from parts of at most 200 characters, as file systems commonly limit a single name
        // to 255 bytes. A start of 30 characters grows to 231, then 432, then 601, which leaves
        // 198 characters for the file name.
        dir += "/" + std::string(std::min<std::size_t>(200, 600 - dir.size()), 'd');
        mkdir(dir.c_str(), 0700);
    }
    const std::string p800 = dir + "/" + std::string(800 - dir.size() - 1, 'f');
    ASSERT_EQ(800u, p800.size());
    make_file(p800, {'a', 'b', 'c'});
    const std::string p801 = p800 + "g";
    // The longer path exists as well, so its refusal can only come from its length and not from a
    // missing file.
    make_file(p801, {'a', 'b', 'c'});
    {
        RecordingUi ui;
        wxString path = wide(p800);
        longnumber r;
        EXPECT_TRUE(sha2_file_hash(r, path, 256, true, 0));
        EXPECT_TRUE(ui.texts().empty());
    }
    for (bool show : {true, false}) {
        RecordingUi ui;
        wxString path = wide(p801);
        longnumber r;
        // All three routines share the limit, so one recorder collects the same alert three times,
        // or nothing when messages are off.
        EXPECT_FALSE(sha2_file_hash(r, path, 256, show, 0));
        EXPECT_FALSE(jh_file_hash(r, path, 512, show, 0));
        EXPECT_FALSE(skein_file_hash(r, path, show, 0));
        EXPECT_EQ(p801, path.utf8_string());
        const std::string alert =
            "Alert! Filename excessively long\n(more than 800 characters):\nrefused, nothing hashed!\nmust check for "
            "malicious attack!";
        const std::vector<std::string> expect =
            show ? std::vector<std::string>{alert, alert, alert} : std::vector<std::string>{};
        EXPECT_EQ(expect, ui.texts());
    }
}

// The key is the key number's whole buffer: zero bytes above the value take
// part. The MAC is over the file's digest.
TEST(HmacSha2FileHash, KeyWidthAndPythonCrossCheck) {
    const std::string dir = qvtest::fresh_dir("hmach");
    const auto data = pattern(5000, 11);
    wxString path = wide(make_file(dir + "/data", data));
    const auto value = pattern(20, 3);

    std::ostringstream script;
    script << "import hashlib, hmac\nd = open('" << path.utf8_string() << "', 'rb').read()\n";
    std::vector<std::string> ours;
    struct Case {
        uint32_t capacity;
        int32_t bits;
    };
    for (const Case c : {Case{100, 256}, Case{20, 256}, Case{64, 256}, Case{150, 512}, Case{128, 512}}) {
        longnumber key;
        key.set_bytes(value.data(), 20);
        // Widens the key's buffer with zeros while its value stays 20 bytes long. The Python key
        // gets the same zeros, so the two agree only if the whole buffer is used.
        key.resize(c.capacity, 0);
        longnumber r;
        ASSERT_TRUE(hmac_sha2_file_hash(r, path, key, c.bits, true, 0));
        // The MAC's buffer has two digits more than the MAC, 32 + 2 or 64 + 2, where the plain
        // SHA-2 hash has one.
        EXPECT_EQ(c.bits == 256 ? 34u : 66u, r.capacity);
        // Reads a fixed 32 or 64 digits rather than the number's length, so zero bytes at the end
        // of the MAC are kept and the text matches Python's byte order.
        std::vector<unsigned char> mac(r.digits, r.digits + (c.bits == 256 ? 32 : 64));
        ours.push_back(hex(mac));
        EXPECT_EQ(reversed_hex(mac), number_hex(r));
        auto full = value;
        full.resize(c.capacity, 0);
        // The bit count is pasted into the Python hash name, which works for 256 and 512. A 384
        // would not fit here, since Python's sha384 is not a shortened SHA-512.
        script << "print(hmac.new(bytes.fromhex('" << hex(full) << "'), hashlib.sha" << c.bits
               << "(d).digest(), hashlib.sha" << c.bits << ").hexdigest())\n";
    }
    std::istringstream lines(qvtest::run_python(script.str()));
    for (const std::string& mine : ours) {
        std::string line;
        std::getline(lines, line);
        EXPECT_EQ(line, mine);
    }
    EXPECT_NE(ours[0], ours[1]);  // 100-byte key: hashed first, its zeros count
    EXPECT_EQ(ours[1], ours[2]);  // up to the block size, zeros change nothing
    EXPECT_EQ(ours[3] == ours[4], false);
}

TEST(HmacSha2FileHash, FailureMessages) {
    const std::string dir = qvtest::fresh_dir("hmacm");
    wxString empty = wide(make_file(dir + "/empty", {}));
    longnumber key(16), r;
    key.set_int(12345);
    RecordingUi ui;
    EXPECT_FALSE(hmac_sha2_file_hash(r, empty, key, 512, true, 1));
    // The 2 in the message matches the status the digest routine gives when a file ends within the
    // skip.
    EXPECT_EQ(std::vector<std::string>{" reading file to sign failed(2)"}, ui.texts());
}

TEST(JhFileHash, DigestReversedAndFailures) {
    const std::string dir = qvtest::fresh_dir("jhh");
    const auto data = pattern(70000, 21);
    wxString path = wide(make_file(dir + "/data", data));
    longnumber r;
    ASSERT_TRUE(jh_file_hash(r, path, 512, true, 5));
    std::vector<unsigned char> d(64);
    jh_hash(512, data.data() + 5, data.size() - 5, d.data());
    EXPECT_EQ(reversed_hex(d), number_hex(r));
    EXPECT_EQ(65u, r.capacity);
    ASSERT_TRUE(jh_file_hash(r, path, 256, true, 0));
    // Shrunk before it is refilled, because otherwise the upper 32 bytes of the 512-bit digest
    // would stay behind and end up in the expected number.
    d.resize(32);
    jh_hash(256, data.data(), data.size(), d.data());
    EXPECT_EQ(reversed_hex(d), number_hex(r));
    EXPECT_EQ(33u, r.capacity);

    struct Case {
        int32_t bits, skip;
        std::vector<std::string> shown;
    };
    const std::string bad = "Bullshit error! \n negative bitlength of JH Hash required ?!?";
    // A bit length of 0 or below is reported but does not stop the call, so the digest step
    // complains again and the general failure follows, three messages in all. The skip of 70001 is
    // one byte past the 70000 in the file.
    const Case cases[] = {
        {384, 0, {"wrong rh-hashlength!", " reading file to sign failed"}},
        {0, 0, {bad, "wrong rh-hashlength!", " reading file to sign failed"}},
        {-8, 0, {bad, "wrong rh-hashlength!", " reading file to sign failed"}},
        {512, 70001, {"could not read enough bytes from file!", " reading file to sign failed"}},
    };
    for (const Case& c : cases) {
        RecordingUi ui;
        EXPECT_FALSE(jh_file_hash(r, path, c.bits, true, c.skip));
        EXPECT_EQ(c.shown, ui.texts()) << c.bits;
    }
}

TEST(SkeinFileHash, DigestReversedEmptyFileAndMac) {
    const std::string dir = qvtest::fresh_dir("skeinh");
    const auto data = pattern(9000, 31);
    wxString path = wide(make_file(dir + "/data", data));
    wxString empty = wide(make_file(dir + "/empty", {}));
    std::vector<unsigned char> d(128);

    longnumber r;
    ASSERT_TRUE(skein_file_hash(r, path, false, 0));
    skein_hash(1024, 1024, data.data(), data.size(), d.data());
    EXPECT_EQ(reversed_hex(d), number_hex(r));
    EXPECT_EQ(129u, r.capacity);

    // Nothing to hash: the digest of the empty message, reported as success.
    ASSERT_TRUE(skein_file_hash(r, empty, false, 0));
    skein_hash(1024, 1024, nullptr, 0, d.data());
    EXPECT_EQ(reversed_hex(d), number_hex(r));
    // Skipping all 9000 bytes leaves the empty message, so the digest still held in d is expected
    // again.
    ASSERT_TRUE(skein_file_hash(r, path, false, 9000));
    EXPECT_EQ(reversed_hex(d), number_hex(r));

    // An empty key is the unkeyed hash; a key is Skein's MAC.
    longnumber m;
    // A key of length 0 may come with a null pointer.
    ASSERT_TRUE(skein_mac_file_hash(m, path, 0, nullptr, false, 0));
    ASSERT_TRUE(skein_file_hash(r, path, false, 0));
    EXPECT_EQ(number_hex(r), number_hex(m));
    const unsigned char key[3] = {1, 2, 3};
    ASSERT_TRUE(skein_mac_file_hash(m, path, 3, key, false, 0));
    skein_ctx ctx;
    skein_prepare(ctx, skein_1024);
    skein_mac_init(ctx, key, 3, 1024);
    skein_update(ctx, data.data(), data.size());
    skein_final(ctx, d.data());
    EXPECT_EQ(reversed_hex(d), number_hex(m));

    // A skip past the end fails for the MAC only.
    RecordingUi ui;
    // Two messages are expected in this order: the digest step's reason first, then the general
    // failure added by its caller.
    EXPECT_FALSE(skein_mac_file_hash(m, path, 3, key, true, 9001));
    EXPECT_EQ((std::vector<std::string>{"could not read enough bytes from file!", " reading file to sign failed"}),
              ui.texts());
}

TEST(SkeinFileHash, MissingFileToldByTheFrame) {
    const std::string dir = qvtest::fresh_dir("skeinhm");
    RecordingUi ui;
    wxString path = wide(dir + "/none");
    longnumber r;
    EXPECT_FALSE(skein_file_hash(r, path, true, 0));
    // The check before hashing reports the missing file, so the digest's own "file to hash does
    // not exist!" must not appear.
    EXPECT_EQ(std::vector<std::string>{"File: " + dir + "/none is not readable"}, ui.texts());
}

// A file that is there for the frame's check but gone when the digest looks
// for it (deleted in between): a failure, never the hash of a buffer the
// digest did not fill. The file is deleted right after the first look at it.
TEST(SkeinFileHash, FileGoneBeforeTheDigestIsAFailure) {
    const std::string dir = qvtest::fresh_dir("skeinhg");
    // The accented name is two UTF-8 bytes for one character. The trap compares raw bytes, so it
    // springs only if the path reaches stat as UTF-8.
    const std::string name = make_file(dir + "/caf\xc3\xa9", pattern(9000, 5));
    wxString path = wide(name);
    longnumber r;
    {
        RecordingUi ui;
        // Set only after the file has been written, so that no look during the setup can spring
        // the trap.
        delete_after_first_look = name;
        EXPECT_FALSE(skein_file_hash(r, path, true, 0));
        EXPECT_TRUE(delete_after_first_look.empty()) << "the file was never looked at";
        // Disarms the trap in case it never sprang, since the file is written again below and must
        // then stay in place.
        delete_after_first_look.clear();
        // Uses access, which is not replaced above, so this check cannot spring the trap itself.
        EXPECT_NE(::access(name.c_str(), F_OK), 0) << "the file is still there";
        EXPECT_EQ(std::vector<std::string>{"file to hash does not exist!\nDo Nothing."}, ui.texts());
    }
    make_file(name, pattern(9000, 5));
    // The same name hashes normally once the file is back, which shows that the failure came from
    // the deletion and not from the accented name.
    ASSERT_TRUE(skein_file_hash(r, path, false, 0));
}

}  // namespace
