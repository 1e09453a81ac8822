// The prime search: where it ends and after how many candidates, in both
// modes, and the question every 400 candidates.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "longnumber.h"
#include "prime_search.h"

namespace {

// Empty text skips from_dec and hands back a default-constructed number, which is how the rows
// with an empty start search from an unset value. The first character is read unconditionally, so
// text must not be null.
longnumber dec(const char* text) {
    longnumber x;
    if (*text) x.from_dec(text);
    return x;
}

// The reference is non-const, so a temporary such as dec("12") cannot be passed straight in;
// callers keep the number in a variable first.
std::string dec_of(longnumber& x) {
    wxString s;
    x.to_dec(s);
    return s.utf8_string();
}

TEST(PrimeSearch, FindsTheNextPrimeAfterTheKnownNumberOfCandidates) {
    struct row {
        const char* start;
        bool only_3_mod_4;
        const char* prime;
        // Counts the candidates tested, the prime itself included, so a start that is already an
        // accepted prime gives 1.
        std::uint32_t attempts;
    };
    // The large rows can be checked by hand: from 10^20 the odd candidates end in 01, 03 up to 39,
    // which makes 20, while those that are 3 mod 4 end in 03, 07 up to 39, which makes 10.
    const row rows[] = {
        {"", false, "3", 2},   // 1 fails, then 3
        {"", true, "3", 1},
        {"1", true, "3", 1},
        {"2", false, "3", 1},  // 2 is never a result
        {"2", true, "3", 1},
        {"4", true, "7", 1},
        {"7", false, "7", 1},  // a prime start is the result
        {"8", false, "11", 2},
        {"100000000000000000000", false, "100000000000000000039", 20},
        {"100000000000000000000", true, "100000000000000000039", 10},
        // 2^128
        {"340282366920938463463374607431768211456", false, "340282366920938463463374607431768211507", 26},
        {"340282366920938463463374607431768211456", true, "340282366920938463463374607431768211507", 13},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.start) + (r.only_3_mod_4 ? " (3 mod 4)" : ""));
        longnumber prime;
        std::uint32_t attempts = 0;
        int asked = 0;
        // The callback would let the search go on, but it also counts its calls; with at most 26
        // attempts in a row it must stay unused.
        ASSERT_EQ(prime_search_outcome::found, search_prime(dec(r.start), r.only_3_mod_4, prime, attempts,
                                                            [&](std::uint32_t) { return ++asked > 0; }));
        EXPECT_EQ(r.prime, dec_of(prime));
        EXPECT_EQ(r.attempts, attempts);
        EXPECT_EQ(0, asked);
    }
}

// 1693182318746371 is followed by 1131 composites (a gap of 1132): the search
// from the next odd number tests 565 composites before the prime.
TEST(PrimeSearch, AsksEvery400CandidatesAndStopsOnlyWhenTold) {
    const char* start = "1693182318746373";
    longnumber prime;
    std::uint32_t attempts = 0;
    std::vector<std::uint32_t> asked;
    // An aborted search leaves the last candidate tested in prime, not the one after it:
    // 1693182318746373 + 2 * 399 = 1693182318747171.
    EXPECT_EQ(prime_search_outcome::aborted, search_prime(dec(start), false, prime, attempts, [&](std::uint32_t n) {
                  asked.push_back(n);
                  return false;
              }));
    EXPECT_EQ(400u, attempts);
    EXPECT_EQ(std::vector<std::uint32_t>({400}), asked);
    EXPECT_EQ("1693182318747171", dec_of(prime));

    // Only the list needs clearing. The search begins again from start and sets attempts afresh,
    // giving 566 and not 400 + 566.
    asked.clear();
    EXPECT_EQ(prime_search_outcome::found, search_prime(dec(start), false, prime, attempts, [&](std::uint32_t n) {
                  asked.push_back(n);
                  return true;
              }));
    // The prime comes at attempt 566, before a second question would be due at 800.
    EXPECT_EQ(std::vector<std::uint32_t>({400}), asked);
    EXPECT_EQ(566u, attempts);
    EXPECT_EQ("1693182318747503", dec_of(prime));

    // Without anyone to answer, the search goes on.
    EXPECT_EQ(prime_search_outcome::found, search_prime(dec(start), false, prime, attempts));
    EXPECT_EQ(566u, attempts);
}

// Candidates above 2^17 with a factor below 2^16 are refused without the
// primality test: the result and the count of attempts are those of testing
// every candidate with the test alone.
TEST(PrimeSearch, RefusingSmallFactorsFirstChangesNothing) {
    std::vector<longnumber> starts;
    // These starts sit on both sides of 2^17 and 2^18, so the search is also tried where the
    // small-factor check begins to apply.
    for (const char* d : {"131071", "131072", "262143", "262144", "1000000007"}) starts.push_back(dec(d));
    // The sizes passed run from 3 to 12. The starts are random, so the trace below prints each one
    // to let a failure be repeated.
    for (int i = 0; i < 24; ++i) {
        longnumber x;
        x.makerand(3 + i % 10);
        starts.push_back(x);
    }
    for (longnumber& s : starts) {
        for (bool mode : {false, true}) {
            SCOPED_TRACE(dec_of(s) + (mode ? " (3 mod 4)" : ""));
            longnumber expected;
            // The reference search takes its first candidate from this helper, so an error in it
            // could go unseen here; the Texts test checks its results for 12.
            first_prime_candidate(s, mode, expected);
            longnumber step;
            // Adding 4 keeps a candidate 3 mod 4, and adding 2 keeps it odd.
            step.set_int(mode ? 4 : 2);
            // Starts at 1 because the first candidate counts as an attempt even when it is prime
            // at once.
            std::uint32_t expected_attempts = 1;
            while (!expected.is_prime(prime_test_rounds)) {
                ASSERT_EQ(add_result::done, expected.addnum(step, 1));
                ++expected_attempts;
            }
            longnumber prime;
            std::uint32_t attempts = 0;
            ASSERT_EQ(prime_search_outcome::found, search_prime(s, mode, prime, attempts));
            EXPECT_TRUE(longnumber::equals(expected, prime));
            EXPECT_EQ(expected_attempts, attempts);
        }
    }
}

TEST(PrimeSearch, Texts) {
    EXPECT_EQ(wxString("No prime found yet\nafter 400 attempts."), prime_progress_text(400));
    EXPECT_EQ(wxString("Prime found after 2 attempts."), prime_found_text(2));
    EXPECT_EQ(wxString("Aborting search"), prime_aborted_text());
    EXPECT_EQ(wxString("Startvalue for Primesearch was set!"), prime_start_set_text());
    EXPECT_EQ(wxString("12345678"), join_field_lines("1234\n56\r\n78"));
    struct row {
        const char* text;
        std::int32_t count;
    };
    // The leading number is read after any blanks and ends at the first character that is no
    // digit; text without one gives 0. A negative count comes back as it is, so zero and negative
    // results are the caller's to handle.
    const row rows[] = {{"10", 10}, {"  7 bytes", 7}, {"-3", -3}, {"+4", 4}, {"", 0}, {"x12", 0}, {"5\n9", 5}};
    for (const row& r : rows) EXPECT_EQ(r.count, random_start_byte_count(r.text)) << r.text;
    longnumber c;
    // 12 is divisible by 4, so the first candidate that is 3 mod 4 is 15, against 13 for the next
    // odd number.
    first_prime_candidate(dec("12"), true, c);
    EXPECT_EQ("15", dec_of(c));
    first_prime_candidate(dec("12"), false, c);
    EXPECT_EQ("13", dec_of(c));
}

}  // namespace
