#include "prime_search.h"

#include <cstdint>
#include <cwctype>
#include <climits>

#include "longnumber.h"
#include "messages.h"

void first_prime_candidate(const longnumber& start, bool only_3_mod_4, longnumber& out) {
    out.copy_from(start, 0);
    out.setbit(0, 1);
    if (only_3_mod_4) out.setbit(1, 1);
}

prime_search_outcome search_prime(const longnumber& start, bool only_3_mod_4, longnumber& prime,
                                  std::uint32_t& attempts, const std::function<bool(std::uint32_t)>& go_on) {
    first_prime_candidate(start, only_3_mod_4, prime);
    longnumber step;
    step.set_int(only_3_mod_4 ? 4 : 2);
    attempts = 1;
    for (;;) {
        if (prime.is_prime(prime_test_rounds)) return prime_search_outcome::found;
        if (attempts % prime_question_interval == 0 && go_on && !go_on(attempts)) return prime_search_outcome::aborted;
        if (prime.addnum(step, 1) != add_result::done) return prime_search_outcome::failed;
        ++attempts;
    }
}

wxString prime_progress_text(std::uint32_t attempts) {
    return wxString::Format(qv::tr("No prime found yet\nafter %li attempts."), static_cast<long>(attempts));
}

wxString prime_found_text(std::uint32_t attempts) {
    return wxString::Format(qv::tr("Prime found after %li attempts."), static_cast<long>(attempts));
}

wxString prime_aborted_text() { return qv::tr("Aborting search"); }

wxString prime_start_set_text() { return qv::tr("Startvalue for Primesearch was set!"); }

wxString join_field_lines(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    for (wxString::const_iterator it = text.begin(); it != text.end(); ++it)
        if (*it != '\n' && *it != '\r') out += *it;
    return out;
}

std::int32_t random_start_byte_count(const wxString& text) {
    const wxString line = text.BeforeFirst('\n');
    std::size_t i = 0;
    const std::size_t n = line.length();
    while (i < n && std::iswspace(static_cast<wint_t>(line[i].GetValue()))) ++i;
    bool negative = false;
    if (i < n && (line[i] == '+' || line[i] == '-')) negative = line[i++] == '-';
    long long v = 0;
    for (; i < n && line[i] >= '0' && line[i] <= '9'; ++i) {
        v = v * 10 + (line[i].GetValue() - '0');
        if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative) v = -v;
    if (v > INT_MAX) v = INT_MAX;
    if (v < INT_MIN) v = INT_MIN;
    return static_cast<std::int32_t>(v);
}
