// The prime search tool's work: the next probable prime upward from a start
// value, among the odd numbers or among those that are 3 modulo 4, and the
// texts the tool shows.
//
// A candidate is a probable prime when longnumber::is_prime passes it with 5
// rounds (trial division by small primes, then Miller-Rabin with bases from
// the random pool). Every 400 failed candidates the search asks whether to go
// on.
#pragma once
#include <cstdint>
#include <functional>

#include <wx/string.h>

class longnumber;

constexpr std::int32_t prime_test_rounds = 5;
constexpr std::uint32_t prime_question_interval = 400;

// The first candidate: the smallest odd number not below `start`, or with
// `only_3_mod_4` the smallest number not below it that is 3 modulo 4.
void first_prime_candidate(const longnumber& start, bool only_3_mod_4, longnumber& out);

enum class [[nodiscard]] prime_search_outcome : int {
    found = 0,     // `prime` holds the probable prime
    aborted = 1,   // the answer was to stop: `prime` holds the last candidate tested
    failed = 2,    // a number could not grow (out of memory)
};

// Tests the candidates from the first one upward (step 2, or 4 with
// `only_3_mod_4`). `attempts` counts the candidates tested, the last one
// included. After every 400th failed candidate `go_on` is asked with the count
// so far (the dialog shows prime_progress_text and answers as the user
// does); false stops the search. Without `go_on` the search goes on.
prime_search_outcome search_prime(const longnumber& start, bool only_3_mod_4, longnumber& prime,
                                  std::uint32_t& attempts,
                                  const std::function<bool(std::uint32_t attempts)>& go_on = {});

// "No prime found yet\nafter <n> attempts."
wxString prime_progress_text(std::uint32_t attempts);
// "Prime found after <n> attempts."
wxString prime_found_text(std::uint32_t attempts);
// "Aborting search"
wxString prime_aborted_text();
// "Startvalue for Primesearch was set!"
wxString prime_start_set_text();

// A number field's text as one number: its lines joined with nothing between.
wxString join_field_lines(const wxString& text);
// The byte count of a random start: the first line read as C reads an int
// from text (leading blanks, an optional sign, the digits up to the first
// other character; none gives 0).
std::int32_t random_start_byte_count(const wxString& text);
