// The REZE cap: files capped here the way the enciphering side caps them
// (random salt and counter primer, the header XORed byte by byte up to its end
// mark), then taken off again with decap_file.
#include "ecc_test_util.h"
#include "freed_blocks.h"
#include "keyed.h"
#include "keys.h"
#include "messages.h"
#include "reze_cap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <dirent.h>
#include <unistd.h>

using namespace ecctest;

namespace {

// Takes raw bytes from the digit buffer, least significant byte first. Zero bytes at the top are
// kept, so a 512-byte field stays 512 bytes long whatever its value. The caller must keep count
// within the number's buffer, as nothing here checks it.
std::string bytes_of(const longnumber& n, size_t count) {
    return std::string(reinterpret_cast<const char*>(n.digits), count);
}

// Makes one 512-byte block of key stream: the counter's bytes are copied into block and developed
// there under the key. Both numbers need buffers of at least 512 bytes. ASSERT_TRUE can stand only
// in a function returning void, so the result goes out through the pointer; a failure ends this
// call but not the caller.
void next_block(const longnumber& counter, const longnumber& key, unsigned char* block) {
    std::memcpy(block, counter.digits, 512);
    ASSERT_TRUE(k_develop_f4(512, block, 0, nullptr, 512, key.digits, 2, 13, nullptr));
}

// The capping side: salt (word caps), primer, header capped up to the end
// mark "X:" (at most 4000 characters), then the body uncapped.
std::string capped(const std::string& header, const std::string& body, const wxString& word,
                   const ell_pubkey& recipient, bool legacy) {
    // The word "intrinsic" is reserved: it selects the cap made from the recipient's point, so it
    // cannot serve as an ordinary keyword.
    const bool intrinsic = word == "intrinsic";
    std::string out;
    longnumber salt, counter, key;
    // Only a word cap carries a salt. Its 256 bytes go in front of the 512-byte primer, so the
    // capped head starts at byte 768 there and at byte 512 in an intrinsic cap.
    if (!intrinsic) {
        salt.makerand(256);
        out += bytes_of(salt, 256);
    }
    counter.makerand(512);
    // The primer has to be written out before the preparation below, which changes counter in
    // place. Written afterwards, it would lead the reading side to another key stream.
    out += bytes_of(counter, 512);
    if (intrinsic) {
        EXPECT_TRUE(cap_prep_intrinsic(recipient, counter, 512, key, 512));
    } else {
        ell_domain D;
        D.set_stretchdom_1024();
        EXPECT_TRUE(cap_prep_keyword(word, salt, counter, 512, key, D, 13, 512, legacy));
    }
    // The first block comes from the prepared counter plus one, and each further block adds one
    // more. The reading side has to count in the same way.
    counter.increment();
    const std::string mark = "X:";
    const size_t n = mark.size();
    unsigned char block[512];
    next_block(counter, key, block);
    std::string window;
    // The first two bytes fill the window before any comparison. The header's length is not tested
    // here, so it must have at least as many characters as the mark.
    for (size_t i = 0; i < n; ++i) {
        window += header[i];
        out += static_cast<char>(header[i] ^ block[i]);
    }
    size_t used = n;
    // window holds the last two plain characters, and the loop ends once they are the mark. With a
    // 200-byte header the colon is read at l = 199, and the loop stops before it looks at l = 200.
    // The mark itself is capped too.
    for (size_t l = n; window != mark && l != 4000; ++l) {
        window.erase(0, 1);
        if (l >= header.size()) {
            ADD_FAILURE() << "header without end mark";
            return out;
        }
        char c = header[l];
        window += c;
        unsigned char k;
        // A block serves 512 bytes, so a 1500-byte header takes three: for bytes 0 to 511, 512 to
        // 1023 and 1024 to 1499. Byte 0 of the new block is spent at once, hence used = 1.
        if (used == 512) {
            counter.increment();
            next_block(counter, key, block);
            k = block[0];
            used = 1;
        } else {
            k = block[used++];
        }
        out += static_cast<char>(c ^ k);
    }
    return out + body;
}

// The filler is lower-case letters and the fixed lines hold no capital X, so the mark cannot turn
// up early. length must be at least 2, or length - 2 wraps around.
std::string header_of(size_t length) {
    // A text header whose end mark completes at its last byte.
    std::string h = "kid: AbCd \ndomnam: p256r1 \nalgo: D_jeu_8d \n";
    while (h.size() + 2 < length) h += static_cast<char>('a' + h.size() % 23);
    return h.substr(0, length - 2) + "X:";
}

// The bytes come through makerand, so inside the CapFiles tests they come from the fixed generator
// and are the same in each run.
std::string random_body(size_t n) {
    longnumber r;
    r.makerand(static_cast<int32_t>(n));
    return bytes_of(r, n);
}

// What one decap_file call returned and said. offset counts from the start of the capped file,
// with salt and primer included; after a success it points just behind the end mark.
struct Decap {
    bool ok = false;
    int32_t offset = -1;
    std::string said;
};

// Runs decap_file while its messages are collected, so a test can judge verdict and text together.
// With no_tail set, the output ends with the end mark; otherwise the body follows it.
Decap decap(const std::string& capped_path, const std::string& out_path, const wxString& word,
            const ell_point& point, bool no_tail = true, bool legacy = false,
            const wxString& mark = "X:") {
    Decap d;
    d.said = said_while([&] { d.ok = decap_file(word, capped_path, out_path, mark, point, d.offset, true, no_tail, legacy); });
    return d;
}

// The fixed number 123457 gives the same point in each test. Its coordinates both fill 32 bytes,
// which the byte counts in the CapPrep tests rely on.
ell_pubkey recipient() {
    ell_domain D;
    ell_privkey k = ell_privkey::from_int(123457, D, "r", "recipient");
    return ell_pubkey::from_parts(k.A, "p256r1", "r", "recipient");
}

TEST(CapPrep, IntrinsicKeyAndCounter) {
    ell_pubkey R = recipient();
    ASSERT_EQ(R.A.x.current_len(), 32u);
    ASSERT_EQ(R.A.y.current_len(), 32u);
    longnumber primer;
    primer.makerand(512);
    // cap_prep changes the counter it is given, so each of the two calls gets its own copy of the
    // primer.
    longnumber c1(primer), c2(primer), k1, k2;
    ASSERT_TRUE(cap_prep_intrinsic(R, c1, 512, k1, 512));
    ASSERT_TRUE(cap_prep(R.A, c2, 512, k2, 512));
    // All 514 bytes of the buffer are compared, so a stray byte above the 512 asked for would show
    // as well.
    EXPECT_EQ(bytes_of(k1, 514), bytes_of(k2, 514));
    EXPECT_EQ(bytes_of(c1, 514), bytes_of(c2, 514));
    EXPECT_EQ(k1.capacity, 514u);
    // 66 developed bytes, zeros above.
    EXPECT_LE(k1.current_len(), 66u);
    // current_len leaves out zero bytes at the top, and a developed byte may happen to be zero, so
    // the lower bound allows for six of them.
    EXPECT_GE(k1.current_len(), 60u);
    EXPECT_EQ(bytes_of(k1, 514).substr(66), std::string(448, '\0'));
    EXPECT_NE(bytes_of(c1, 512), bytes_of(primer, 512));

    // Another primer, same key, another counter.
    longnumber other;
    other.makerand(512);
    longnumber k3;
    ASSERT_TRUE(cap_prep(R.A, other, 512, k3, 512));
    // Files capped for one recipient share this key. Their key streams differ only through the
    // counter, so each file needs a primer of its own.
    EXPECT_EQ(bytes_of(k3, 514), bytes_of(k1, 514));
    EXPECT_NE(bytes_of(other, 512), bytes_of(c1, 512));
}

TEST(CapPrep, DegenerateLengthsAreRefused) {
    ell_pubkey R = recipient();
    longnumber primer;
    primer.makerand(64);
    const int32_t bad[][2] = {{0, 64}, {64, 0}, {-1, 64}, {64, -1}, {0, 0}};
    for (const auto& b : bad) {
        SCOPED_TRACE(std::to_string(b[0]) + " " + std::to_string(b[1]));
        longnumber c(primer), k;
        // 77 is a marker. A refusal for bad lengths must come before anything is written, so key
        // and counter are both compared with what they held before.
        k.set_int(77);
        EXPECT_FALSE(cap_prep(R.A, c, b[0], k, b[1]));
        EXPECT_EQ(bytes_of(c, 64), bytes_of(primer, 64));
        EXPECT_EQ(k.current_len(), 1u);
        EXPECT_EQ(k.digits[0], 77);
    }
    // One byte each is too short to develop: refused after a message.
    longnumber c(primer), k;
    // ok starts as the opposite of the expected verdict, so the check can pass only if the call
    // has set it.
    bool ok = true;
    const std::string said = said_while([&] { ok = cap_prep(R.A, c, 1, k, 1); });
    EXPECT_FALSE(ok);
    EXPECT_NE(said.find("couldn't develop counter in cap_prep!"), std::string::npos) << said;
}

TEST(CapPrep, ShorterCoordinateShortensTheDevelopedPart) {
    // x with a zero top byte: 31 + 32 coordinate bytes and 2 zero bytes developed.
    ell_point P(num(std::string(62, '7')), num(std::string(64, '5')));
    longnumber c, k;
    c.makerand(512);
    ASSERT_TRUE(cap_prep(P, c, 512, k, 512));
    // 31 + 32 + 2 = 65 developed bytes leave 514 - 65 = 449 zeros, one more than for a point with
    // two full coordinates.
    EXPECT_EQ(bytes_of(k, 514).substr(65), std::string(449, '\0'));
    EXPECT_GE(k.current_len(), 58u);
}

TEST(CapPrep, CounterWithBytesAboveItsLengthIsCutBack) {
    ell_pubkey R = recipient();
    longnumber c;
    c.makerand(600);   // nonzero bytes above 512
    longnumber k;
    bool ok = false;
    // Bytes 512 to 599 lie above the stated length. That brings a warning but no refusal: the call
    // goes on and leaves a counter of at most 512 bytes.
    std::string said = said_while([&] { ok = cap_prep(R.A, c, 512, k, 512); });
    ASSERT_TRUE(ok);
    EXPECT_NE(said.find("Warning, this should not happen in cap_prep!"), std::string::npos);
    EXPECT_LE(c.current_len(), 512u);
    EXPECT_EQ(c.capacity, 514u);
}

// A wrong key gives random head bytes, in which "X:" turns up by chance in
// about one of 22 runs of 3000 bytes: the random bytes of these tests come
// from a fixed generator, so every run sees the same bytes.
uint64_t state = 0;
// An xorshift generator: each step mixes state by three shifts and hands out bits 24 to 31. state
// must not be zero, because zero stays zero and each byte would then be 0; SetUp gives it a seed
// before it installs this source.
bool fixed_random_bytes(unsigned char* out, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out[i] = static_cast<unsigned char>(state >> 24);
    }
    return true;
}

// Gives each test a fresh folder and restarts the generator from the same seed, so the bytes a
// test sees do not depend on which tests ran before it.
class CapFiles : public ::testing::Test {
protected:
    void SetUp() override {
        dir = qvtest::fresh_dir("cap");
        state = 0x2545f4914f6cdd1dull;
        longnumber::set_random_source(fixed_random_bytes);
    }
    // The random source is shared by the whole program. Left installed, the fixed generator would
    // also feed the tests that run later.
    void TearDown() override { longnumber::set_random_source({}); }
    std::string put(const std::string& name, const std::string& data) {
        std::string path = dir + "/" + name;
        qvtest::write_file(path, data);
        return path;
    }
    bool exists(const std::string& name) const { return ::access((dir + "/" + name).c_str(), F_OK) == 0; }
    std::string dir;
};

TEST_F(CapFiles, IntrinsicCapComesOffWithTheRightPoint) {
    ell_pubkey R = recipient();
    for (size_t length : {200u, 1500u}) {   // 1500: three key-stream blocks
        SCOPED_TRACE(length);
        const std::string header = header_of(length), body = random_body(5000);
        const std::string path = put("c.bin", capped(header, body, "intrinsic", R, false));
        Decap d = decap(path, dir + "/head", "intrinsic", R.A);
        ASSERT_TRUE(d.ok) << d.said;
        // The head follows the 512 primer bytes, so a 1500-byte header ends at offset 2012.
        EXPECT_EQ(d.offset, static_cast<int32_t>(512 + length));
        EXPECT_EQ(qvtest::read_file(dir + "/head"), header);
        EXPECT_NE(d.said.find("End Mark was found at byte " + std::to_string(length)), std::string::npos);

        // With the tail: the uncapped file.
        d = decap(path, dir + "/whole", "intrinsic", R.A, false);
        ASSERT_TRUE(d.ok);
        EXPECT_EQ(qvtest::read_file(dir + "/whole"), header + body);
        ::unlink((dir + "/head").c_str());
        ::unlink((dir + "/whole").c_str());
    }
}

TEST_F(CapFiles, WrongPointLeavesNoOutput) {
    ell_pubkey R = recipient();
    const std::string header = header_of(300);
    ell_domain D;
    ell_point wrong = ell_privkey::from_int(99, D, "w", "w").A;
    struct Case {
        const char* what;
        std::string body;
        // Expected offset, or -1 where the case leaves it unchecked.
        int32_t offset;
        const char* message;
    } cases[] = {
        {"long file: stops after 3000 bytes of head", random_body(4000), 512 + 3000, ""},
        {"short file: runs out", random_body(100), -1, "end mark not encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Behind the primer stand 300 + 4000 = 4300 bytes in the first case, enough to reach the
        // limit of 3000, but only 300 + 100 = 400 in the second, so there the file ends first.
        const std::string path = put("c.bin", capped(header, c.body, "intrinsic", R, false));
        Decap d = decap(path, dir + "/head", "intrinsic", wrong);
        EXPECT_FALSE(d.ok);
        if (c.offset >= 0) {
            EXPECT_EQ(d.offset, c.offset);
        }
        EXPECT_NE(d.said.find(c.message), std::string::npos) << d.said;
        EXPECT_FALSE(exists("head"));
    }
    // Nothing else was left in the folder either (no temporary files).
    std::string names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (dirent* e = ::readdir(d))
            if (e->d_name[0] != '.') names += std::string(e->d_name) + ";";
        ::closedir(d);
    }
    // The exact list shows two things at once: no output or leftover file, and the capped input
    // still in place.
    EXPECT_EQ(names, "c.bin;");
}

TEST_F(CapFiles, EndMarkMustCompleteWithinTheFirst3000Bytes) {
    ell_pubkey R = recipient();
    const std::string body = random_body(64);
    // Ends at head byte 2999: found.
    std::string path = put("c.bin", capped(header_of(3000), body, "intrinsic", R, false));
    Decap d = decap(path, dir + "/head", "intrinsic", R.A);
    EXPECT_TRUE(d.ok) << d.said;
    EXPECT_EQ(d.offset, 512 + 3000);
    ::unlink((dir + "/head").c_str());
    // Ends at head byte 3000: not found.
    path = put("c.bin", capped(header_of(3001), body, "intrinsic", R, false));
    d = decap(path, dir + "/head", "intrinsic", R.A);
    EXPECT_FALSE(d.ok);
    // The offset is 3512 here and in the successful case above, so only the return value tells a
    // found mark from a missed one.
    EXPECT_EQ(d.offset, 512 + 3000);
    EXPECT_FALSE(exists("head"));
}

// Taking a cap off leaves no key stream or deciphered head in freed memory,
// on success and on the early ways out.
TEST_F(CapFiles, FreedBlocksAreZero) {
    ell_pubkey R = recipient();
    ell_domain D;
    const ell_point wrong = ell_privkey::from_int(99, D, "w", "w").A;
    const std::string header = header_of(1500);
    const std::string path = put("c.bin", capped(header, random_body(4000), "intrinsic", R, false));
    // 1500 + 10 = 1510 bytes of head and body are fewer than 3000, so the wrong point makes the
    // reader run out of file.
    const std::string short_path = put("s.bin", capped(header, random_body(10), "intrinsic", R, false));
    struct Case {
        const char* what;
        std::string capped;
        ell_point point;
        bool ok;
    } cases[] = {
        {"head found", path, R.A, true},
        {"no mark within the limit", path, wrong, false},
        {"file runs out", short_path, wrong, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The watch starts after the files were capped, so blocks freed by the capping helper are
        // not counted.
        qvtest::FreedBlocks watch;
        Decap d = decap(c.capped, dir + "/head", "intrinsic", c.point);
        EXPECT_EQ(d.ok, c.ok) << d.said;
        // Without at least one freed block, a count of zero dirty ones would prove nothing.
        EXPECT_GT(watch.freed(), 0u);
        EXPECT_EQ(watch.dirty(), 0u);
        ::unlink((dir + "/head").c_str());
    }
}

TEST_F(CapFiles, WordCapsBothKindsAndTheWrongWordOrFlag) {
    ell_pubkey R = recipient();
    const std::string header = header_of(700), body = random_body(3500);
    for (bool legacy : {false, true}) {
        SCOPED_TRACE(legacy);
        const std::string path = put("c.bin", capped(header, body, "open sesame", R, legacy));
        Decap d = decap(path, dir + "/head", "open sesame", R.A, false, legacy);
        ASSERT_TRUE(d.ok) << d.said;
        // 256 bytes of salt, 512 of primer and 700 of header put the body at offset 1468.
        EXPECT_EQ(d.offset, static_cast<int32_t>(256 + 512 + header.size()));
        EXPECT_EQ(qvtest::read_file(dir + "/head"), header + body);
        ::unlink((dir + "/head").c_str());
        // The refusals below are tried once, on the file capped without the legacy flag.
        if (legacy) break;

        // The other stretching, and a word that differs in case.
        d = decap(path, dir + "/head", "open sesame", R.A, false, true);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(exists("head"));
        d = decap(path, dir + "/head", "Open sesame", R.A, false, false);
        EXPECT_FALSE(d.ok);
        EXPECT_FALSE(exists("head"));
    }
}

TEST_F(CapFiles, RefusalsAndAnEarlierOutputFile) {
    ell_pubkey R = recipient();
    const std::string header = header_of(100);
    const std::string good = capped(header, random_body(10), "intrinsic", R, false);
    // The cuts are chosen by layout: 300 bytes end inside the 512-byte primer, and 513 bytes leave
    // a single head byte where the mark needs two.
    struct Case {
        const char* what;
        std::string file;   // empty: no file
        wxString mark;
        const char* message;
    } cases[] = {
        {"no capped file", "", "X:", "file to decap does not exist!"},
        {"primer cut short", good.substr(0, 300), "X:", "Could not read counter primer!"},
        {"end mark of 51 characters", good, wxString(51, 'X'), "Are you Nuts!"},
        {"head cut inside the end mark", good.substr(0, 513), "X:", "end mark not encountered"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = dir + "/case.bin";
        ::unlink(path.c_str());
        if (!c.file.empty()) put("case.bin", c.file);
        Decap d = decap(path, dir + "/head", "intrinsic", R.A, true, false, c.mark);
        EXPECT_FALSE(d.ok);
        EXPECT_NE(d.said.find(c.message), std::string::npos) << d.said;
        EXPECT_FALSE(exists("head"));
    }

    // A file already under the output name is kept, not overwritten.
    put("head", "the user's own file");
    const std::string path = put("c.bin", good);
    Decap d = decap(path, dir + "/head", "intrinsic", R.A);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(qvtest::read_file(dir + "/head"), header);
    // The earlier file moves to the name with _old added, and the new head takes the requested
    // name.
    EXPECT_EQ(qvtest::read_file(dir + "/head_old"), "the user's own file");
}

}  // namespace
