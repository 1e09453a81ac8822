// The pool file and the priming: the file's bytes, the lengths it is accepted
// with, what a load does to it, and the priming dialogs driven by scripted
// answers.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstring>

#include "lonu_lock.h"
#include "pool_fixture.h"

using namespace rptest;

namespace {

const char* const absent_text = "Random Pool needs secure initialisation for proper hatching!";
const char* const damaged_text = "random pool has not been found or seems damaged...";
const char* const first_question = "Type arbitrary charcters into here and forget them.";
const char* const second_question = "Type some mixed arbitrary charcters, no need to memorize.";
const char* const hash_failed_text = "error creating pool from file\ngoing on anyways...";

wxString wx(const std::string& s) { return wxString::FromUTF8(s.c_str()); }

size_t entries_in(const std::string& dir) {
    size_t n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

// A saved pool is its 2012-byte state locked as one block (the significant
// length rounded up to even, so a state whose top bytes happen to be zero
// makes a shorter block) and four zero bytes.
bool is_pool_file_size(std::size_t n) { return n % 2 == 0 && n >= 2008 && n <= 2016; }

TEST_F(PoolTest, TheFileIsTheLockedStateAndFourZeroBytes) {
    randpool p;
    prime(p);
    ASSERT_TRUE(p.save_pool(wx(pool_file())));
    const std::string file = qvtest::read_file(pool_file());
    // After the save the pool holds the stirred state the file was made from.
    const longnumber& s = p.state();
    const uint32_t len = s.current_len();
    const uint32_t L = lonu_block_length(len);
    Bytes block(s.digits, s.digits + len);
    block.resize(L, 0);
    const std::string expect = qvtest::run_python(
        model_prelude() + "b = m.feistel(" + py_bytes(block) + ", " +
        py_bytes(Bytes(storage_key.digits, storage_key.digits + storage_key.current_len())) +
        ", 5, 3, 'Zozud_l') + bytes(4)\nprint(b.hex())\n");
    EXPECT_EQ(expect.substr(0, expect.size() - 1), hex(reinterpret_cast<const unsigned char*>(file.data()), file.size()));
    EXPECT_EQ(L + 4u, file.size());
    EXPECT_EQ(0600u, mode_of(pool_file()));
    EXPECT_EQ(1u, entries_in(dir_)) << "a temporary file was left behind";
}

TEST_F(PoolTest, OnlyFilesOf2007To2311BytesAreLoaded) {
    for (size_t n : {2006u, 2007u, 2016u, 2311u, 2312u}) {
        SCOPED_TRACE(n);
        Bytes content = random_bytes(n, static_cast<uint32_t>(n));
        qvtest::write_file(pool_file(), std::string(content.begin(), content.end()));
        Messages log;
        randpool p;
        const bool valid = n >= 2007 && n <= 2311;
        EXPECT_EQ(valid, p.load_pool(wx(pool_file())));
        EXPECT_EQ(valid ? 0 : 1, p.needs_priming());
        EXPECT_EQ(!valid, log.has(damaged_text));
        if (valid) {
            // Loaded without a word, though under another key, and rewritten at once.
            EXPECT_EQ("", log.text());
            EXPECT_NE(std::string(content.begin(), content.end()), qvtest::read_file(pool_file()));
            EXPECT_EQ(randpool::pool_length, p.state().capacity);
        } else {
            EXPECT_TRUE(log.has("Giving up after 3 unsuccessful attemts"));
        }
    }
}

TEST_F(PoolTest, SavedPoolLoadsAndACopiedFileDoesNotPredictTheRun) {
    {
        randpool p;
        prime(p);
        ASSERT_TRUE(p.save_pool(wx(pool_file())));
    }
    const std::string saved = qvtest::read_file(pool_file());
    ASSERT_TRUE(is_pool_file_size(saved.size())) << saved.size();
    const std::string copy = files_ + "/copied.rnpl";
    qvtest::write_file(copy, saved);

    // Same file, same key, same second: the system's bytes still part them.
    randpool a, b;
    a.set_time_source([] { return int64_t(1700000000); });
    b.set_time_source([] { return int64_t(1700000000); });
    ASSERT_TRUE(a.load_pool(wx(pool_file())));
    ASSERT_TRUE(b.load_pool(wx(copy)));
    EXPECT_NE(hex(buffer_of(a.state())), hex(buffer_of(b.state())));
    EXPECT_NE(hex(a.output().digits, 64), hex(b.output().digits, 64));
    EXPECT_NE(saved, qvtest::read_file(pool_file()));
    EXPECT_EQ(0600u, mode_of(pool_file()));
}

TEST_F(PoolTest, PrimingFromAChosenFileAsksOnceAndWritesThePoolFile) {
    randpool p;
    use_test_hash(p);
    qv::script_path(wx(files_ + "/missing.jpg"));
    qv::script_path(wx(chosen_file("tiny", "ab")));
    qv::script_path(wx(chosen_file("three", "abc")));  // 3 bytes are enough
    qv::script_input(1, "");                           // an empty answer counts
    ASSERT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_TRUE(log_.has(absent_text));
    EXPECT_TRUE(log_.has("Error, File does not exist!\nSelect somethin reasonable!!"));
    EXPECT_TRUE(log_.has("Error, File is empty (or near empty)"));
    EXPECT_EQ(1u, log_.count(first_question));
    EXPECT_FALSE(log_.has(second_question));
    EXPECT_FALSE(log_.has("no additional entropy"));
    EXPECT_TRUE(is_pool_file_size(qvtest::read_file(pool_file()).size()));
    EXPECT_EQ(randpool::pool_length, p.state().capacity);
}

TEST_F(PoolTest, CancellingOrFourChoicesEndThePriming) {
    {
        randpool p;
        EXPECT_FALSE(p.prime_pool());
        EXPECT_TRUE(log_.has("you didn't select a file!\nQuorvane will be closing down"));
        EXPECT_EQ(1, p.needs_priming());
    }
    {
        randpool p;
        use_test_hash(p);
        for (int i = 0; i < 3; ++i) qv::script_path(wx(files_ + "/nothing" + std::to_string(i)));
        qv::script_path(wx(chosen_file("good", "good bytes")));
        EXPECT_FALSE(p.prime_pool());
        EXPECT_TRUE(log_.has("no success after four attempts"));
        EXPECT_EQ(0, hasher_.calls) << "the fourth choice is not examined";
        EXPECT_EQ(1, p.needs_priming());
    }
    EXPECT_FALSE(qv::file_exists(pool_file()));
}

TEST_F(PoolTest, AFailedHashIsAFailedAttemptAndNeverPrimes) {
    const std::string bad = chosen_file("unhashable", "bytes the hash refuses");
    hasher_.failing.insert(bad);
    {
        // A failed hash, then a good file: primed by the second, and no
        // priming started inside the first.
        randpool p;
        use_test_hash(p);
        qv::script_path(wx(bad));
        qv::script_path(wx(chosen_file("good", "good bytes")));
        qv::script_input(1, "abc");
        EXPECT_TRUE(p.prime_pool());
        EXPECT_EQ(0, p.needs_priming());
        EXPECT_EQ(1u, log_.count(hash_failed_text));
        EXPECT_EQ(1u, log_.count(absent_text));
        EXPECT_FALSE(log_.has("surrender"));
    }
    ASSERT_EQ(0, std::remove(pool_file().c_str()));
    {
        // A failed hash, then cancel: the program ends, nothing is marked
        // primed and no pool file is written.
        randpool p;
        use_test_hash(p);
        qv::script_path(wx(bad));
        EXPECT_FALSE(p.prime_pool());
        EXPECT_EQ(1, p.needs_priming());
        EXPECT_FALSE(qv::file_exists(pool_file()));
    }
    {
        // Three failed hashes use up the attempts.
        randpool p;
        use_test_hash(p);
        for (int i = 0; i < 4; ++i) qv::script_path(wx(bad));
        EXPECT_FALSE(p.prime_pool());
        EXPECT_EQ(1, p.needs_priming());
        EXPECT_TRUE(log_.has("no success after four attempts"));
        EXPECT_FALSE(qv::file_exists(pool_file()));
    }
}

TEST_F(PoolTest, ADamagedFileLeadsToItsOwnLoopAndTwoQuestions) {
    qvtest::write_file(pool_file(), "far too short");
    randpool p;
    use_test_hash(p);
    qv::script_path(wx(chosen_file("good", "good bytes")));
    qv::script_input(1, "first");
    qv::script_input(0, "");  // the second question is cancelled
    ASSERT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_TRUE(log_.has(damaged_text));
    EXPECT_FALSE(log_.has(absent_text));
    EXPECT_EQ(1u, log_.count(first_question));
    EXPECT_EQ(1u, log_.count(second_question));
    EXPECT_TRUE(log_.has("pool preset from filename."));
    EXPECT_TRUE(log_.has("no additional entropy from char-line given"));
    EXPECT_TRUE(is_pool_file_size(qvtest::read_file(pool_file()).size()));
}

TEST_F(PoolTest, FourFailuresInTheDamagedLoopFallBackToTheFullLoop) {
    qvtest::write_file(pool_file(), "far too short");
    randpool p;
    use_test_hash(p);
    for (int i = 0; i < 4; ++i) qv::script_path(wxString());  // cancelled four times
    qv::script_path(wx(chosen_file("good", "good bytes")));
    qv::script_input(1, "x");
    ASSERT_TRUE(p.prime_pool());
    EXPECT_TRUE(log_.has("Giving up after 3 unsuccessful attemts"));
    EXPECT_TRUE(log_.has(absent_text));
    EXPECT_EQ(0, p.needs_priming());
}

TEST_F(PoolTest, SavingAFlaggedPoolPrimesItFirstOrWritesNothing) {
    {
        randpool p;  // priming cancelled: an unprimed pool is not saved
        EXPECT_TRUE(p.save_pool(wx(pool_file())));
        EXPECT_FALSE(qv::file_exists(pool_file()));
    }
    {
        randpool p;
        use_test_hash(p);
        qv::script_path(wx(chosen_file("good", "good bytes")));
        qv::script_input(1, "x");
        EXPECT_TRUE(p.save_pool(wx(pool_file())));
        EXPECT_EQ(0, p.needs_priming());
        EXPECT_TRUE(qv::file_exists(pool_file()));
    }
}

// Priming before the login happens under a placeholder key: while the guard
// refuses, neither the priming nor a save writes the pool file.
TEST_F(PoolTest, TheSaveGuardKeepsThePoolOffTheDisk) {
    randpool p;
    use_test_hash(p);
    bool allowed = false;
    p.set_save_guard([&] { return allowed; });
    qv::script_path(wx(chosen_file("good", "good bytes")));
    qv::script_input(1, "x");
    ASSERT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_FALSE(qv::file_exists(pool_file()));
    EXPECT_FALSE(p.save_pool(wx(pool_file())));
    EXPECT_FALSE(qv::file_exists(pool_file()));
    allowed = true;
    EXPECT_TRUE(p.save_pool(wx(pool_file())));
    EXPECT_TRUE(is_pool_file_size(qvtest::read_file(pool_file()).size()));
}

TEST_F(PoolTest, LoadingAtStartUpAsksNothing) {
    {
        randpool p;
        prime(p);
        p.save_pool(wx(pool_file()));
    }
    Messages log;
    randpool p;
    EXPECT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_EQ("", log.text());
}

TEST_F(PoolTest, AFileThatDoesNotDecipherIsAFailedLoadAndThePoolComesFromTheSystem) {
    {
        randpool p;
        prime(p);
        ASSERT_TRUE(p.save_pool(wx(pool_file())));
    }
    const std::string file = qvtest::read_file(pool_file());
    storage_key.set_int(0);  // the lock refuses a zero key
    {
        Messages log;
        randpool p;
        EXPECT_FALSE(p.load_pool(wx(pool_file())));
        EXPECT_TRUE(log.has("The pool file could not be deciphered.\nThe random pool was primed afresh"))
            << log.text();
        EXPECT_EQ(0, p.needs_priming());
    }
    // Nothing was written: the file cannot be locked under this key either.
    EXPECT_EQ(file, qvtest::read_file(pool_file()));
    // At start-up such a file asks nothing and leaves a primed pool.
    Messages log;
    randpool p;
    EXPECT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_FALSE(log.has("Random Pool needs secure initialisation"));
    unsigned char a[32], b[32];
    ASSERT_TRUE(p.rand_bytes(32, a));
    ASSERT_TRUE(p.rand_bytes(32, b));
    EXPECT_NE(0, std::memcmp(a, b, 32));
}

TEST_F(PoolTest, PrimingTwiceFromTheSameFileGivesDifferentPools) {
    // The same picture, the same typed text, the same second: the pools and
    // the files they write still differ.
    const std::string picture = chosen_file("same.jpg", "the very same picture");
    std::string states[2], files[2];
    for (int i = 0; i < 2; ++i) {
        randpool p;
        use_test_hash(p);
        p.set_time_source([] { return int64_t(1800000000); });
        qv::script_path(wx(picture));
        qv::script_input(1, "same text");
        ASSERT_TRUE(p.prime_pool());
        states[i] = hex(buffer_of(p.state()));
        files[i] = qvtest::read_file(pool_file());
        std::remove(pool_file().c_str());
    }
    EXPECT_NE(states[0], states[1]);
    EXPECT_NE(files[0], files[1]);
}

TEST_F(PoolTest, AStateThatCannotBeLockedIsNeverWritten) {
    randpool p;
    prime(p);
    std::remove(pool_file().c_str());
    storage_key.clear();  // no key: the lock refuses
    const std::string before = hex(buffer_of(p.state()));
    EXPECT_TRUE(p.save_pool(wx(pool_file())));
    EXPECT_FALSE(qv::file_exists(pool_file()));
    EXPECT_TRUE(log_.has("roundfun ERROR!"));
    EXPECT_EQ(randpool::pool_length, p.state().capacity);
    EXPECT_NE(before, hex(buffer_of(p.state())));  // stirred all the same
}

TEST_F(PoolTest, PrimingHashesTheChosenFileWithTheProgramsHash) {
    randpool p;  // the file hash the program uses
    qv::script_path(wx(chosen_file("three", "abc")));
    qv::script_input(1, "typed");
    ASSERT_TRUE(p.prime_pool());
    EXPECT_EQ(0, p.needs_priming());
    EXPECT_FALSE(log_.has(hash_failed_text));
    EXPECT_TRUE(is_pool_file_size(qvtest::read_file(pool_file()).size()));
}
