// The random pool: every random value of the program is drawn from it.
//
// A secret state of 2011 bytes is developed one way into an output block;
// bytes are handed out of the output one at a time, and when the output is
// nearly used up the state is developed a step further and a new output made.
// The time is stirred in at fixed occasions, typed text can be mixed in, and
// the state is kept enciphered under the storage key in the pool file.
//
// Threads: one (recursive) lock guards every operation, so two threads never
// receive the same bytes, and no draw sees a state that is enciphered or half
// loaded. Priming shows dialogs and holds the lock while it does; it runs on
// the GUI thread at start-up, before any worker draws.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>

#include <wx/string.h>

#include "longnumber.h"

class randpool {
public:
    static constexpr uint32_t pool_length = 2011;
    // Bytes from the operating system's generator mixed in after every load
    // and every priming, so that a copied pool file does not predict a run.
    static constexpr uint32_t os_entropy_bytes = 64;
    // Valid pool file lengths, inclusive.
    static constexpr int64_t min_file_length = pool_length - 4;
    static constexpr int64_t max_file_length = pool_length + 300;

    // A pool whose file lives in the program's secrets folder, locked under
    // the program's storage key.
    randpool();
    // A pool whose file lives in `folder`, locked under `key`; both are read
    // at each use of the file and must outlive the pool.
    randpool(const wxString& folder, const longnumber& key);
    ~randpool();
    randpool(const randpool&) = delete;
    randpool& operator=(const randpool&) = delete;

    // ---- drawing ----------------------------------------------------------
    // The next random byte. Does not prime; a pool that still holds its
    // one-byte placeholder is first seeded from the operating system.
    unsigned char rand_byte();
    // Primes a flagged pool first, then n draws (nothing for n <= 0). True.
    bool rand_bytes(int32_t n, unsigned char* buffer);
    // Primes a flagged pool, gives x a capacity of exactly n bytes and fills
    // them with draws, lowest byte first. True.
    bool rand_lonu(longnumber& x, uint32_t n);
    // n draws in one hold of the lock, without priming (the source of
    // longnumber::makerand). True.
    bool draw_bytes(unsigned char* out, uint32_t n);

    // ---- development and mixing --------------------------------------------
    bool develop_pool(int32_t rounds);
    int32_t stir_pool_with_time();
    // Mixes x into the state; L is the new state length (0: keep the state's
    // capacity). Refreshes the output and starts the draw window again.
    int32_t mix_into_pool(const longnumber& x, uint32_t L);
    int32_t mix_into_pool(const wxString& text, uint32_t L);

    // ---- priming and the pool file ----------------------------------------
    // False only when the user cancelled the file chooser or used up the
    // attempts: the program then ends.
    bool prime_pool();
    // A file that does not decipher under the storage key is a failed load
    // (false): the pool is primed from the system's generator and the user
    // told; without that generator it is left to be primed.
    bool load_pool(const wxString& path);
    bool prime_pool_from_file(const wxString& path, uint32_t n);
    bool save_pool(const wxString& path);

    // Hashes a chosen file into n bytes of `out`; true when `out` holds the
    // hash. Set to the "Zozud_lb" file hash at construction; tests replace it.
    using file_hasher = std::function<bool(longnumber& out, const wxString& path, uint32_t n)>;
    void set_file_hasher(file_hasher hasher);
    // Calendar time in seconds (tests may fix it); empty: the system clock.
    using time_source = std::function<int64_t()>;
    void set_time_source(time_source source);

    // Whether the pool may be written now; false refuses every save (the
    // program allows it only while a real storage key is in force, so the pool
    // never rests under a placeholder). Empty: always.
    using save_guard = std::function<bool()>;
    void set_save_guard(save_guard guard);

    // Makes this pool the source of longnumber::makerand (until destroyed).
    void use_for_makerand();

    // ---- inspection (for tests; the caller keeps other threads away) -------
    uint8_t needs_priming() const {
        std::lock_guard<std::recursive_mutex> lock(mu_);
        return needs_priming_;
    }
    const longnumber& state() const { return state_; }
    const longnumber& output() const { return output_; }
    uint32_t development_counter() const { return dev_counter_; }
    uint32_t reseed_interval() const { return reseed_interval_; }
    int32_t read_position() const { return read_pos_; }

    // The pool file in the pool's folder.
    wxString pool_file_path() const;

private:
    enum class FilePriming { done, hash_failed, development_failed };

    void reset_to_placeholder();
    void update_reseed_interval();
    void refresh_output(int32_t rounds, uint32_t lanes, int start, unsigned char step);
    void after_mix();
    bool mix_os_entropy();
    // Replaces the state with bytes of the system's generator; false (the
    // pool reset to its placeholder) when the generator fails.
    bool prime_from_os_entropy();
    FilePriming prime_from_file(const wxString& path, uint32_t n);
    bool write_pool_file(const wxString& path, longnumber& locked, uint32_t block_len);
    void ask_typed_characters(const char* question);
    int64_t now() const;

    const wxString& folder_;
    const longnumber& key_;
    mutable std::recursive_mutex mu_;
    uint8_t needs_priming_ = 1;
    bool primed_from_os_ = false;   // the last load_pool fell back to the system
    longnumber state_;
    longnumber output_;
    uint32_t dev_counter_ = 0;
    uint32_t reseed_interval_ = 2;
    int32_t read_pos_ = 0;
    int priming_depth_ = 0;
    bool makerand_source_ = false;
    file_hasher hasher_;
    time_source time_;
    save_guard may_save_;
};
