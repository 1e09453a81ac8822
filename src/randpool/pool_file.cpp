// Priming the random pool, and its file: the state enciphered under the
// storage key, least significant byte first, followed by four zero bytes.

#include <cerrno>
#include <cstring>
#include <string>

#include "developments.h"
#include "files.h"
#include "lonu_lock.h"
#include "messages.h"
#include "path_text.h"
#include "randpool.h"
#include "secret_text.h"
#include "secure_buffer.h"
#include "secure_memory.h"

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

const char* const pool_lock_name = "Zozud_l";
const char* const no_entropy_warning = "Warning\nno additional entropy from char-line given";
const char* const empty_file_text = "Error, File is empty (or near empty)\nselect something reasonable!!";

bool is_file(const wxString& path) { return !path.empty() && qv::file_exists(qv::path_bytes(path)); }

wxString choose_priming_file() {
    // GTK's chooser hides files without a dot under "*.*".
    return qv::choose_path(qv::FileChoice::open, qv::tr("Choose a file to prime random class"), wxString(),
                           wxString(), "*");
}

// Tracks the priming in progress, so that a priming never starts inside one.
struct Depth {
    int& d;
    explicit Depth(int& depth) : d(depth) { ++d; }
    ~Depth() { --d; }
};

}  // namespace

void randpool::ask_typed_characters(const char* question) {
    qv::secret_text answer;
    if (qv::ask_input(qv::tr(question), answer.str()) == 1) {
        mix_into_pool(answer.str(), 0);
    } else {
        show_timed_message(qv::tr(no_entropy_warning), 2);
    }
}

bool randpool::prime_pool() {
    Lock lock(mu_);
    // The pool is being primed further up this thread's call chain: the
    // outer priming decides; a second dialog chain would only confuse.
    if (priming_depth_ > 0) return false;
    Depth depth(priming_depth_);

    const wxString path = pool_file_path();
    if (is_file(path)) {
        primed_from_os_ = false;
        if (load_pool(path)) {
            needs_priming_ = 0;
            return true;
        }
        // A pool file that did not decipher was a failed load, but the pool
        // was primed from the system's generator meanwhile.
        if (primed_from_os_) return true;
    }
    show_news(qv::tr("Random Pool needs secure initialisation for proper hatching!\nSelect file to initialize from\ne.g.choose an arbitrary picture YOU took recently\nwhich has never been published anywhere\n and which is bad enough to be deleted afterwards ;-)"));
    reset_to_placeholder();

    int attempts = 4;
    while (true) {
        const wxString chosen = choose_priming_file();
        if (chosen.empty()) {
            show_timed_message(qv::tr("you didn't select a file!\nQuorvane will be closing down"), 10);
            return false;
        }
        const bool exists = is_file(chosen);
        if (!exists) show_news(qv::tr("Error, File does not exist!\nSelect somethin reasonable!!"));
        if (--attempts <= 0) {
            show_timed_message(qv::tr("no success after four attempts\nQuorvane will be closing down"), 10);
            return false;
        }
        if (!exists) continue;
        if (qv::file_size(qv::path_bytes(chosen)) <= 2) {
            show_news(qv::tr(empty_file_text));
            continue;
        }
        switch (prime_from_file(chosen, pool_length)) {
        case FilePriming::done:
            needs_priming_ = 0;
            return true;
        case FilePriming::hash_failed:
            // Nothing of the file reached the pool: that choice was a failed attempt.
            continue;
        case FilePriming::development_failed:
            show_timed_message(qv::tr("somehow everything failed \n-> surrender!"), 3);
            return true;
        }
    }
}

bool randpool::load_pool(const wxString& path) {
    Lock lock(mu_);
    int looked = 0;
    const bool there = !path.empty() && qv::file_exists(qv::path_bytes(path), looked);
    const int64_t size = there ? qv::file_size(qv::path_bytes(path), looked) : -1;
    if (size >= min_file_length && size <= max_file_length && state_.load_lonufil(path)) {
        // The stored block is the file without its four closing zero bytes.
        if (!lonu_decipher(state_, key_, pool_lock_name, static_cast<uint32_t>(size - 4))) {
            // The state now holds the file's locked bytes, known to whoever
            // has the file: never draw from them.
            if (prime_from_os_entropy()) {
                show_news(qv::tr("The pool file could not be deciphered.\nThe random pool was primed afresh "
                                 "from the system's random generator."));
            } else {
                show_news(qv::tr("The pool file could not be deciphered,\nand the system's random generator "
                                 "failed."));
            }
            return false;
        }
        needs_priming_ = 0;
        state_.resize(pool_length, 0);
        state_.setsize(1);
        // Whoever holds a copy of the file must not know the state of this run.
        mix_os_entropy();
        stir_pool_with_time();
        {
            // Replace the pool file at once, before any byte is drawn.
            longnumber locked;
            locked.lock_in_memory();
            locked.copy_value(state_);
            uint32_t block_len = 0;
            // A state that could not be locked is never written.
            if (lonu_encipher(locked, key_, pool_lock_name, &block_len))
                write_pool_file(path, locked, block_len);
            state_.setsize(1);
            update_reseed_interval();
            mix_into_pool(locked, state_.capacity);
        }
        output_.copy_from(state_, 0);
        output_.setsize(1);
        bool ok = develop_ls(output_.digits, static_cast<int>(output_.capacity), 2, 2, 13, 3);
        if (ok) {
            dev_counter_ = 0;
            read_pos_ = 0;
        } else {
            show_news(qv::tr("Error in developing cntnt2"));
        }
        return ok;
    }

    // A look that failed is no missing pool: its cause is told instead.
    if (looked != 0)
        show_news(qv::with_cause(qv::tr("The random pool file could not be read:\n") + path, looked));
    else
        show_news(qv::tr("random pool has not been found or seems damaged...\nselect file to initialize pool from\ne.g.choose an arbitrary picture YOU took recently\nwhich has never been published anywhere\nand which is bad enough to be deleted afterwards ;-)"));
    wxString chosen;
    int failures = 0;
    while (failures < 4) {
        chosen = choose_priming_file();
        if (!is_file(chosen)) {
            show_news(qv::tr("Error, File does not exist \n select something reasonable!!"));
            ++failures;
            continue;
        }
        if (qv::file_size(qv::path_bytes(chosen)) <= 2) {
            show_news(qv::tr(empty_file_text));
            ++failures;
            continue;
        }
        break;
    }
    if (failures >= 4) {
        show_timed_message(qv::tr("Giving up after 3 unsuccessful attemts for selecting ANY File  aargh!\n System is in insecure state!!! "), 4);
        needs_priming_ = 1;
        return false;
    }
    if (prime_from_file(chosen, pool_length) != FilePriming::done) {
        show_timed_message(qv::tr("severe failure\n could not prime random pool"), 5);
        return false;
    }
    show_timed_message(qv::tr("pool preset from filename."), 1);
    needs_priming_ = 0;
    ask_typed_characters("Type some mixed arbitrary charcters, no need to memorize.");
    update_reseed_interval();
    stir_pool_with_time();
    bool r = develop_pool(1);
    if (r) {
        dev_counter_ = 0;
        read_pos_ = 0;
    } else {
        show_news(qv::tr("warning!\n developing pool not successful!"));
    }
    return r;
}

bool randpool::prime_from_os_entropy() {
    qv::secure_buffer bytes(pool_length);
    if (!longnumber::default_random_bytes(bytes.data(), pool_length)) {
        reset_to_placeholder();
        return false;
    }
    state_.resize(pool_length, 0);
    std::memcpy(state_.digits, bytes.data(), pool_length);
    state_.setsize(1);
    needs_priming_ = 0;
    primed_from_os_ = true;
    stir_pool_with_time();
    return true;
}

bool randpool::prime_pool_from_file(const wxString& path, uint32_t n) {
    Lock lock(mu_);
    return prime_from_file(path, n) == FilePriming::done;
}

randpool::FilePriming randpool::prime_from_file(const wxString& path, uint32_t n) {
    longnumber hashed;
    hashed.lock_in_memory();
    bool h = hasher_ ? hasher_(hashed, path, n) : false;
    if (!h) {
        // The state stays as it was and the pool stays flagged: the caller
        // counts this as a failed choice instead of saving an unprimed pool.
        show_timed_message(qv::tr("error creating pool from file\ngoing on anyways..."), 3);
        return FilePriming::hash_failed;
    }
    state_.swap(hashed);
    needs_priming_ = 0;
    mix_os_entropy();
    save_pool(pool_file_path());
    ask_typed_characters("Type arbitrary charcters into here and forget them.");
    stir_pool_with_time();
    bool r = develop_pool(1);
    if (r) {
        dev_counter_ = 0;
        read_pos_ = 0;
        return FilePriming::done;
    }
    show_news(qv::tr("warning!\n developing pool not successful!"));
    return FilePriming::development_failed;
}

bool randpool::save_pool(const wxString& path) {
    Lock lock(mu_);
    stir_pool_with_time();  // primes first while the pool is flagged
    if (needs_priming_) {
        // The priming did not happen: a pool file would make an unprimed
        // state look primed at the next start.
        return true;
    }
    if (may_save_ && !may_save_()) return false;
    uint32_t block_len = 0;
    if (!lonu_encipher(state_, key_, pool_lock_name, &block_len)) {
        // Refused (no key): the state is as it was and must not reach the
        // disk in the clear.
        return true;
    }
    write_pool_file(path, state_, block_len);
    lonu_decipher(state_, key_, pool_lock_name, block_len);
    return true;
}

// Writes the locked block (all block_len bytes, also zero ones on top) and
// four zero bytes, atomically and readable by the owner only. The number
// keeps the capacity the written form gives it.
bool randpool::write_pool_file(const wxString& path, longnumber& locked, uint32_t block_len) {
    locked.setsize(1);
    uint32_t m = locked.len > block_len ? locked.len : block_len;
    uint32_t cap = locked.len + 4 > m ? locked.len + 4 : m;
    locked.resize(cap, 0);
    static const unsigned char zeros[4] = {0, 0, 0, 0};
    errno = 0;
    qv::AtomicFile file(qv::path_bytes(path), 0600);
    if (!file.ok()) {
        const int opening = errno;
        show_news(qv::with_cause(qv::tr("lonufil \n not opened for writing error\n for: ") + path, opening));
        return false;
    }
    errno = 0;
    if (!file.write(locked.digits, m) || !file.write(zeros, 4) || !file.commit()) {
        const int writing = errno;
        show_news(qv::with_cause(qv::tr("lonufil write error\n for: ") + path, writing));
        return false;
    }
    return true;
}
