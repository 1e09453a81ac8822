/*
 * Turns a mixed state into a stream of random bytes by way of a second buffer. Fresh input changes
 * state_ through mix_into_pool or stir_pool_with_time, after_mix then rebuilds output_ from it,
 * and rand_byte reads output_ from read_pos_ upward until develop_pool has to make the next one.
 * The other draws are loops over rand_byte. These paths call one another while holding mu_, so it
 * has to be recursive, and needs_priming_ tells those that prime whether to do so first.
 */
#include "randpool.h"


#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "developments.h"
#include "files.h"
#include "hash_by_name.h"
#include "lonu_lock.h"
#include "lonu_mixing.h"
#include "messages.h"
#include "program_values.h"
#include "random_pool_instance.h"
#include "secure_memory.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Any fixed byte: it is replaced before anything is drawn.
constexpr int32_t placeholder_value = 0x5b;

// Gives the number of developments allowed between two time stirs, growing with the state's length
// n in bytes: 10 for the one-byte placeholder, 0x7F000000 for a state of 2011 bytes.
uint32_t reseed_interval_for(uint32_t n) {
    if (n < 8) return 10;
    if (n < 12) return 256;
    if (n < 16) return 0x10000;
    if (n < 20) return 0x1000000;
    return 0x7F000000;
}

}  // namespace

// ---------------------------------------------------------------------------
// lifetime

randpool::randpool() : randpool(secrets_directory, storage_key) {}

randpool::randpool(const wxString& folder, const longnumber& key)
    : folder_(folder), key_(key), state_(8), output_(8) {
    // A chosen file is hashed into the pool with the program's "Zozud_lb".
    hasher_ = [](longnumber& out, const wxString& path, uint32_t n) {
        return get_lonu_hash(out, path, n, "Zozud_lb", true, 0);
    };
    state_.lock_in_memory();
    output_.lock_in_memory();
    reset_to_placeholder();
    // Has to follow reset_to_placeholder, which sets 10 for the one-byte state. With 2 the third
    // development already stirs in the time, unless a mix recomputes the interval before that.
    reseed_interval_ = 2;
}

randpool::~randpool() {
    // The source goes first, since its callback holds this pool's address and must not be called
    // once the members are gone.
    if (makerand_source_) longnumber::set_random_source(nullptr);
    Lock lock(mu_);
    if (needs_priming_ == 0) {
        state_.clear();
        output_.clear();
    }
}

void randpool::use_for_makerand() {
    makerand_source_ = true;
    longnumber::set_random_source([this](unsigned char* out, uint32_t n) { return draw_bytes(out, n); });
}

void randpool::set_file_hasher(file_hasher hasher) {
    Lock lock(mu_);
    hasher_ = std::move(hasher);
}

void randpool::set_time_source(time_source source) {
    Lock lock(mu_);
    time_ = std::move(source);
}

void randpool::set_save_guard(save_guard guard) {
    Lock lock(mu_);
    may_save_ = std::move(guard);
}

int64_t randpool::now() const { return time_ ? time_() : static_cast<int64_t>(std::time(nullptr)); }

wxString randpool::pool_file_path() const { return folder_ + "/randpool.rnpl"; }

// Leaves a one-byte state and output, too short for the draw window, so a rand_byte on them turns
// to the system's generator before it reads.
void randpool::reset_to_placeholder() {
    needs_priming_ = 1;
    dev_counter_ = 0;
    read_pos_ = 0;
    state_.set_int(placeholder_value);
    output_.copy_from(state_, 0);
    update_reseed_interval();
}

void randpool::update_reseed_interval() {
    state_.setsize(1);
    reseed_interval_ = reseed_interval_for(state_.len);
}

// The output becomes a developed copy of the state; its recorded length is
// that of the copy, which bounds the draw window.
void randpool::refresh_output(int32_t rounds, uint32_t lanes, int start, unsigned char step) {
    // Only the copy is developed here; state_ keeps its value for the next step.
    output_.copy_from(state_, 0);
    output_.setsize(1);
    develop_ln2(output_.digits, static_cast<int>(output_.capacity), rounds, lanes, start, step);
}

// What follows every change of the state by a stir or a mix.
void randpool::after_mix() {
    refresh_output(2, 3, 11, 3);
    dev_counter_ = 0;
    read_pos_ = 0;
    update_reseed_interval();
}

// ---------------------------------------------------------------------------
// development and mixing

bool randpool::develop_pool(int32_t rounds) {
    Lock lock(mu_);
    state_.setsize(1);
    bool ok = develop_o(state_.digits, static_cast<int>(state_.capacity), rounds, 2, 2);
    refresh_output(rounds, 3, 13, 5);
    if (ok) {
        ++dev_counter_;
        // The counter must exceed the interval: at 10, the eleventh development since the last mix
        // stirs in the time.
        if (reseed_interval_ < dev_counter_) {
            stir_pool_with_time();
            dev_counter_ = 0;
        }
    } else {
        show_news(qv::tr("Alert! Error in PRNG development!\n stop crypto-ops immediately!\nrestart quorvn and \nmanually refresh PRNG! "));
    }
    return ok;
}

int32_t randpool::stir_pool_with_time() {
    Lock lock(mu_);
    if (needs_priming_) prime_pool();
    longnumber x;
    // Only the low 32 bits of the time go in: 4294967301 seconds would enter as 5.
    x.set_int(static_cast<int32_t>(static_cast<uint32_t>(now() & 0xffffffff)));
    int32_t r = lonu_hash_develop_o(state_, 3, &x, pool_length, 0, 0);
    after_mix();
    return r;
}

int32_t randpool::mix_into_pool(const longnumber& x, uint32_t L) {
    Lock lock(mu_);
    if (L == 0) L = state_.capacity;
    longnumber other;
    other.lock_in_memory();
    // The mix is given a locked copy, so the caller's x stays as it is.
    other.copy_all(x);
    int32_t r = lonu_hash_develop_o(state_, 3, &other, L, 0, 0);
    after_mix();
    return r;
}

int32_t randpool::mix_into_pool(const wxString& text, uint32_t L) {
    longnumber x;
    x.lock_in_memory();
    x.from_string_bytes(text);  // an empty text gives zero, mixed in all the same
    return mix_into_pool(x, L);
}

bool randpool::mix_os_entropy() {
    unsigned char bytes[os_entropy_bytes];
    bool ok = longnumber::default_random_bytes(bytes, os_entropy_bytes);
    longnumber x;
    x.lock_in_memory();
    if (ok) x.set_bytes(bytes, os_entropy_bytes);
    // Wiped before ok is tested, so the stack copy goes on the failing path too.
    qv::secure_wipe(bytes, sizeof bytes);
    if (!ok) {
        show_news(qv::tr("The system's random generator failed."));
        return false;
    }
    mix_into_pool(x, pool_length);
    return true;
}

// ---------------------------------------------------------------------------
// drawing

unsigned char randpool::rand_byte() {
    Lock lock(mu_);
    // The draw window needs an output of at least four bytes. The one-byte
    // placeholder of a pool nobody primed has none: seed it from the system
    // first instead of reading past the output (the flag stays set).
    if (output_.len < 4 || read_pos_ < 0 || static_cast<uint32_t>(read_pos_) + 3 >= output_.len ||
        output_.len > output_.capacity) {
        mix_os_entropy();
        if (output_.len < 4 || output_.len > output_.capacity) {
            output_.setsize(1);
            if (output_.len < 4) output_.len = output_.capacity;
        }
        read_pos_ = 0;
    }
    // The byte is taken before develop_pool replaces the output. With an output length of 2011,
    // positions 0 to 2007 are handed out; read_pos_ is then 2008, the last three bytes are skipped
    // and the next output is read from 0.
    unsigned char b = output_.digits[read_pos_];
    ++read_pos_;
    if (static_cast<uint32_t>(read_pos_) >= output_.len - 3u) {
        develop_pool(1);
        read_pos_ = 0;
    }
    return b;
}

bool randpool::rand_bytes(int32_t n, unsigned char* buffer) {
    Lock lock(mu_);
    if (needs_priming_) prime_pool();
    for (int32_t i = 0; i < n; ++i) buffer[i] = rand_byte();
    return true;
}

bool randpool::rand_lonu(longnumber& x, uint32_t n) {
    Lock lock(mu_);
    if (needs_priming_) prime_pool();
    if (!x.resize(n, 0)) return true;
    if (needs_priming_) prime_pool();
    {
        auto w = x.write_bytes(longnumber::after_write::stale);
        for (uint32_t i = 0; i < n; ++i) w[i] = rand_byte();
    }
    x.drop_sparse();
    return true;
}

bool randpool::draw_bytes(unsigned char* out, uint32_t n) {
    Lock lock(mu_);
    for (uint32_t i = 0; i < n; ++i) out[i] = rand_byte();
    return true;
}
