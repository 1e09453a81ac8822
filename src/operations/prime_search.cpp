#include "prime_search.h"

#include <cstdint>
#include <cwctype>
#include <climits>
#include <vector>

#include "longnumber.h"
#include "longnumber_extra.h"
#include "messages.h"

void first_prime_candidate(const longnumber& start, bool only_3_mod_4, longnumber& out) {
    out.copy_from(start, 0);
    out.setbit(0, 1);
    if (only_3_mod_4) out.setbit(1, 1);
}

namespace {

// The odd primes below 2^16.
const std::vector<std::uint32_t>& sieve_primes() {
    static const std::vector<std::uint32_t> primes = [] {
        constexpr std::uint32_t limit = 1u << 16;
        std::vector<bool> composite(limit, false);
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 3; i < limit; i += 2) {
            if (composite[i]) continue;
            out.push_back(i);
            for (std::uint32_t j = i * i; j < limit; j += 2 * i) composite[j] = true;
        }
        return out;
    }();
    return primes;
}

// The candidate's remainders by every odd prime below 2^16, kept up to date
// as the candidate steps on. A candidate with a remainder 0 is divisible by
// that prime and, being larger than it, composite: the primality test would
// refuse it, so it is refused here without the test's modular powers. Used
// only for candidates above 2^17, which no sieve prime can equal.
class small_factor_sieve {
public:
    explicit small_factor_sieve(const longnumber& c) : active_(c.topbit() > 17) {
        if (!active_) return;
        const std::vector<std::uint32_t>& primes = sieve_primes();
        residues_.resize(primes.size());
        const std::uint32_t n = c.current_len();
        for (std::size_t k = 0; k < primes.size(); ++k) {
            // Five bytes at a time: the remainder stays below 2^16.
            std::uint64_t r = 0;
            std::uint32_t i = n;
            while (i > 0) {
                const std::uint32_t take = i >= 5 ? 5 : i;
                std::uint64_t chunk = 0;
                for (std::uint32_t j = 0; j < take; ++j) chunk = (chunk << 8) | c.digits[i - 1 - j];
                r = ((r << (8 * take)) | chunk) % primes[k];
                i -= take;
            }
            residues_[k] = static_cast<std::uint32_t>(r);
        }
    }
    bool active() const { return active_; }
    bool has_small_factor() const {
        if (!active_) return false;
        for (std::uint32_t r : residues_)
            if (r == 0) return true;
        return false;
    }
    void advance(std::uint32_t step) {
        if (!active_) return;
        const std::vector<std::uint32_t>& primes = sieve_primes();
        for (std::size_t k = 0; k < residues_.size(); ++k) {
            std::uint32_t r = residues_[k] + step;
            if (r >= primes[k]) r -= primes[k];
            residues_[k] = r;
        }
    }

private:
    bool active_;
    std::vector<std::uint32_t> residues_;
};

}  // namespace

prime_search_outcome search_prime(const longnumber& start, bool only_3_mod_4, longnumber& prime,
                                  std::uint32_t& attempts, const std::function<bool(std::uint32_t)>& go_on) {
    first_prime_candidate(start, only_3_mod_4, prime);
    const std::uint32_t step_value = only_3_mod_4 ? 4 : 2;
    longnumber step;
    step.set_int(static_cast<std::int32_t>(step_value));
    small_factor_sieve sieve(prime);
    attempts = 1;
    for (;;) {
        // A candidate that fails the base-2 test is composite and would fail
        // the primality test too; only the rare one that passes pays for the
        // test's rounds with random bases.
        if (!sieve.has_small_factor() && (!sieve.active() || fermat_base_two(prime)) &&
            prime.is_prime(prime_test_rounds))
            return prime_search_outcome::found;
        if (attempts % prime_question_interval == 0 && go_on && !go_on(attempts)) return prime_search_outcome::aborted;
        if (prime.addnum(step, 1) != add_result::done) return prime_search_outcome::failed;
        sieve.advance(step_value);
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
