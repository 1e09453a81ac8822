// The program's one unsigned integer type of unlimited size, and everything
// computed with it: sizes and copies, bits and shifts, hexadecimal and decimal
// text, the raw number file, plain and modular arithmetic, the sparse form of
// lean moduli, division, inverses, powers, square roots and primality.
//
// A number's value is all the bytes of its buffer, least significant first.
// `len` and `top_bit` cache the significant length and the highest set bit;
// `size_valid` says whether that cache is current. Bytes above the value are
// kept zero, so reading past `len` (but below `capacity`) reads zeros.
//
// Results follow the house conventions: most operations return 1 for success
// and 0 for failure (a few -1); the additions addnum, add_rare and addmod give
// an add_result, whose numbers are 0 for success and -1 for failure. Failures
// are reported to the user through the message helpers.
//
// Threads: a number takes no lock. Operations only read their operands (the
// modulus m, factors b, exponents e): they never write an operand's bytes or
// cached size, so two threads may share a modulus or a factor as long as no
// thread changes it. The one exception is a factor at or above the modulus
// handed to an operation with prereduce 1 (addmod, mulmod, mulmod_bits,
// multnum_qqq) or to mulmod_gaps: it is reduced in place. The number an
// operation is called on belongs to the calling thread.
//
// Secrets: every buffer a number frees, shrinks or moves is wiped first. A
// number can be asked to keep its buffer locked in memory (lock_in_memory);
// it then locks every new buffer it moves to.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <wx/string.h>

// The result of the additions: read it (an overflow is a failure too).
enum class [[nodiscard]] add_result : int {
    done = 0,
    failed = -1,   // a resize failed, or a carry ran past the capacity
};

class longnumber {
public:
    // ---- the record -------------------------------------------------------
    unsigned char* digits = nullptr;     // the value, base 256, least significant byte first
    uint32_t capacity = 0;               // bytes in `digits`
    uint32_t len = 0;                    // 1 + index of the highest nonzero byte; 0 for zero
    int32_t top_bit = -1;                // index of the highest set bit; -1 for zero (method: topbit())
    uint8_t size_valid = 0;              // 1: len and top_bit describe the bytes
    uint8_t has_sparse = 0;              // 1: sparse_plus and sparse_minus hold the sparse form
    unsigned char* sparse_plus = nullptr;   // count byte k, then k (position, value) pairs
    unsigned char* sparse_minus = nullptr;  // same format; the value is plus - minus

    // ---- lifetime ---------------------------------------------------------
    longnumber();                        // capacity 8, value zero
    explicit longnumber(uint32_t n);     // capacity n, value zero
    ~longnumber();
    // Deep copies with the same capacity, bytes, size cache and sparse form; a
    // copy constructed from a number kept locked is kept locked too.
    longnumber(const longnumber& other);
    longnumber& operator=(const longnumber& other);
    longnumber(longnumber&& other) noexcept;
    longnumber& operator=(longnumber&& other) noexcept;

    void lonu_message();
    int drop_sparse();

    // Keeps the buffer locked in memory (and out of core dumps) from now on,
    // also after it grows or moves. A refused lock is not fatal.
    void lock_in_memory();
    void unlock_from_memory();
    bool is_locked() const { return keep_locked_; }

    // ---- size bookkeeping -------------------------------------------------
    uint32_t setsize(int force);         // len when it recounted, 0 when it did nothing
    void setsize();                      // setsize(0)
    uint32_t setsize_below(uint32_t b);
    int32_t topbit_from_len(uint32_t n) const;
    int32_t topbit_below(uint32_t b) const;
    int32_t count_topbit();
    int32_t topbit() const;              // current highest set bit, -1 for zero
    bool is_zero() const;

    // ---- capacity ---------------------------------------------------------
    int resize(uint32_t n, int warn = 0);
    int grow(uint8_t k);
    int set_capacity(uint32_t n);

    // ---- whole values -----------------------------------------------------
    int clear();
    int fill(unsigned char value);
    void set_zero();
    int set_int(int32_t v);
    int set_bytes(const unsigned char* bytes, int32_t n);

    // ---- writing the bytes in place ---------------------------------------
    // Code outside the arithmetic that fills or changes `digits` itself does so
    // through a writer, which keeps the size cache honest when it goes out of
    // scope: `recount` brings len and top_bit up to date at once; `stale` only
    // marks the cache out of date, so the next reader recounts and `len` keeps
    // its recorded value until then (the mixers rely on that between passes).
    // The writer neither grows the buffer nor touches the sparse form.
    enum class after_write : uint8_t { recount, stale };
    class byte_writer {
    public:
        byte_writer(longnumber& n, after_write then) : n_(n), then_(then) {}
        ~byte_writer();
        byte_writer(const byte_writer&) = delete;
        byte_writer& operator=(const byte_writer&) = delete;
        unsigned char* data() const { return n_.digits; }
        uint32_t size() const { return n_.capacity; }
        unsigned char& operator[](uint32_t i) const { return n_.digits[i]; }

    private:
        longnumber& n_;
        after_write then_;
    };
    [[nodiscard]] byte_writer write_bytes(after_write then = after_write::recount) {
        return byte_writer(*this, then);
    }
    // Copies n bytes to position `at` (within capacity) and recounts: a
    // write_bytes for the common case of one block copied in.
    void put_bytes(uint32_t at, const unsigned char* bytes, uint32_t n);

    // ---- copies -----------------------------------------------------------
    int copy_from(const longnumber& other, int with_sparse);
    int copy_value(const longnumber& other);
    int copy_all(const longnumber& other);
    longnumber& swap(longnumber& other);
    int concat(const longnumber& other);

    // ---- comparison -------------------------------------------------------
    static int compare(const longnumber& a, const longnumber& b);   // 1, 0, -1
    // The same answer for secret values: every byte of both buffers is read
    // and the answer made without a branch on them, so its time follows the
    // capacities alone.
    static int compare_secret(const longnumber& a, const longnumber& b);
    static bool equals(const longnumber& a, const longnumber& b);
    static uint32_t count_equal_bytes(const longnumber& a, const longnumber& b);

    // ---- bits, byte positions, shifts -------------------------------------
    bool testbit(uint32_t i) const;
    void setbit(int32_t i, int value);
    uint32_t lowbit() const;             // 0xffffffff for zero
    bool is_3_mod_4() const;
    int compare_aligned(int32_t a, const longnumber& other, int32_t b, int32_t c) const;
    int incrpos(int32_t n);
    int decrpos(int32_t n);
    int decrement();
    int addword_at(uint32_t p, uint32_t w);
    int subword_at(uint32_t p, uint32_t w);
    int32_t shl1();
    void shr1();
    void shl_bits(uint32_t k);
    void shr_bits(uint32_t k);
    void shift_bits(int32_t k);
    int shift_bytes(int32_t m);
    int split_signed(longnumber& plus, longnumber& minus);
    uint32_t low_word() const;
    uint32_t ones_below_top() const;
    uint32_t top16() const;
    int32_t top16_exp(int32_t* out) const;
    int32_t top31_exp(uint32_t* out) const;
    void shr1_recount();
    uint32_t shr_bitwise(uint32_t k);
    void shl_bitwise(uint32_t k);

    // ---- text and files ---------------------------------------------------
    bool to_hex(wxString& out, int lsb_first = 0);
    bool from_hex(const wxString& text);
    // The same for a text of single-byte characters (bytes of 128 and above
    // are skipped, as characters beyond ASCII are above).
    bool from_hex_bytes(const std::string& text);
    int from_string_bytes(const wxString& text);
    int from_string_chars(const wxString& text);
    bool save_lonufil(const wxString& path);
    bool load_lonufil(const wxString& path);
    int to_string_bytes(wxString& out, int show);
    bool to_bits(wxString& out) const;
    bool to_dec(wxString& out);
    // Refuses (value 0, after a message) a text of more than max_dec_digits
    // digits, or a value of more than max_dec_bytes bytes: to_dec never
    // writes one, so every number read can be written again.
    bool from_dec(const wxString& text);
    static constexpr size_t max_dec_digits = 32767;
    // The longest value to_dec writes: len * 2.40824 (decimal digits per
    // byte) at most 32767.
    static constexpr uint32_t max_dec_bytes = 13606;
    int to_real(long double* out);
    double to_double();
    int set_real(const long double* x);

    // ---- addition and subtraction ------------------------------------------
    add_result addnum(const longnumber& b, int order);
    int increment();
    int subtrnum(const longnumber& b, int32_t lowbit);
    int subtrnum_q_b(const longnumber& b, uint32_t bitoff, int recompute);
    int subtrnum_om(const longnumber& b, uint32_t bitoff, uint16_t factor, int check);

    // ---- sparse form of moduli --------------------------------------------
    int make_sparse();
    uint32_t split_runs(longnumber& plus, longnumber& minus);
    add_result add_rare(const longnumber& b);
    int subtr_rare(const longnumber& b, uint32_t byteoff);
    int subtr_rare_b(const longnumber& b, uint32_t bitoff);
    int subtr_om_bit(const longnumber& b, uint32_t bitoff, uint16_t factor, int check);
    int cheapmod(const longnumber& m);
    int mod_sparse(const longnumber& m);
    int check_sparse() const;

    // ---- reductions and bit-serial products --------------------------------
    int lonumodulo_qqq(const longnumber& m);
    int full_reduce(const longnumber& m);
    int reduce_if_ge(const longnumber& m);
    add_result addmod(longnumber& b, const longnumber& m, int prereduce);
    int submod(const longnumber& b, const longnumber& m);
    int mulmod_bits(longnumber& b, const longnumber& m, int prereduce);
    int quadmodul(const longnumber& m, int prereduce);
    int mult_bits(const longnumber& b);
    int lazy_reduce_step(const longnumber& m);
    int mult_bits_gaps(const longnumber& b);
    int mulmod_gaps(longnumber& b, const longnumber& m);
    int quadmodul_qq(const longnumber& m);
    int multnum_qqq(longnumber& b, const longnumber& m, int prereduce);
    int quadmodul_qqqq(const longnumber& m, int prereduce);
    int mult_words(const longnumber& b);

    // ---- word-wise modular products ----------------------------------------
    int mulmod(longnumber& b, const longnumber& m, int prereduce);
    int quadmodul_qqq(const longnumber& m, int prereduce);
    int addnum_om(const longnumber& b, uint32_t offset, uint16_t digit, int check);
    int dblmod(const longnumber& m);
    int mulmod_columns(const longnumber& b, const longnumber& m, longnumber* scratch = nullptr);
    int sqrmod_columns(const longnumber& m, longnumber* scratch = nullptr);
    int sqrmod_rows(const longnumber& m, longnumber* scratch = nullptr);

    // ---- inverse, powers, roots, primes ------------------------------------
    int mod_inverse(longnumber& out, const longnumber& m) const;
    // The same inverse for a secret value (a private scalar, a nonce, Z after
    // a secret product): its time does not depend on this's value. Fermat on
    // the Montgomery field where m is odd and prime, else blinded. Slower
    // than mod_inverse, which stays for public values.
    int mod_inverse_secret(longnumber& out, const longnumber& m) const;
    // this := this mod m for a secret value (a nonce as it is derived): the
    // value is read, reduced and written in steps set by this's capacity and
    // m alone, and its length is found without a scan that stops early. For
    // a modulus beyond 4096 bits the plain reduction. 1 done; 0 on failure.
    int reduce_secret(const longnumber& m);
    // this := this * b mod m and this := this + b mod m for secret values
    // (a private scalar, a nonce's inverse, what a signature makes of them):
    // both values are read, reduced below m and the result written in steps
    // set by the capacities and m alone, for every odd m of 3 up to 4096
    // bits; otherwise (and for a value wider than m's field) the ordinary
    // mulmod_columns and addmod. The same values as those; the product
    // leaves the capacity mulmod_columns leaves for two factors of m's
    // length, the sum keeps this's (grown to m's length + 4 when shorter).
    // 1 done; 0 on failure.
    int mulmod_secret(const longnumber& b, const longnumber& m);
    int addmod_secret(const longnumber& b, const longnumber& m);
    // this := this^e mod m, by who may learn the exponent. powmod_secret for
    // a private exponent (an RSA-form private exponent, anything derived from
    // a key): its time depends on the lengths of e and m, never on e's bits,
    // for every odd m up to 4096 bits. powmod_public for an exponent anyone
    // may know (primality tests, square roots, the RSA-form public exponent,
    // the domain checks): sliding windows, steered by e's bits, much faster.
    // Both give the same value and capacity. powmod is the secret power, for
    // a caller that does not say.
    int powmod_secret(const longnumber& e, const longnumber& m);
    int powmod_public(const longnumber& e, const longnumber& m);
    int powmod(const longnumber& e, const longnumber& m) { return powmod_secret(e, m); }
    int sqrtmod(const longnumber& p, longnumber& out, uint8_t flag) const;
    int is_prime(int32_t rounds) const;
    int trial_division(int32_t bound) const;
    int miller_rabin_round() const;

    // Sets the number to n random bytes (first byte least significant) and two
    // zero bytes: capacity n + 2; an all-zero draw (and n = 0) gives 1.
    int makerand(int32_t n);

    // Where makerand takes its bytes: fills `out` with n random bytes and
    // returns true, or false when it cannot. The random pool installs its
    // source here; until then the bytes come from the operating system.
    using random_source = std::function<bool(unsigned char* out, uint32_t n)>;
    static void set_random_source(random_source source);   // empty: the default
    static bool default_random_bytes(unsigned char* out, uint32_t n);

    // ---- declared for the further arithmetic built in separate files --------
    // Plain products and difference (longnumber_plain.cpp).
    int mult_bytes(const longnumber& other);          // 0; -1 when this cannot grow
    int mult_columns(const longnumber& other);        // 0; -1 when this cannot grow
    int subtract_bytes(const longnumber& other);      // 1; 0 when this < other
    // The carry step of the byte products; ignores the number it is called on
    // (the free function sqeeze in longnumber_extra.h does the work).
    int sqeeze(uint8_t add, unsigned char* buffer, uint32_t pos, uint32_t last);
    // Remainders by byte estimates and what is built on them
    // (longnumber_bytemod.cpp). Only addmod_bytes writes an operand: b is
    // reduced in place when it is not below m.
    int mod_bytes(const longnumber& m);               // 1; 0 when this < m; -1 for m = 0
    int mod_bytes_bits(const longnumber& m);          // as mod_bytes
    int addnum_bytes(const longnumber& b);            // 0; -1 resize error; 1 carry lost
    int addmod_bytes(longnumber& b, const longnumber& m);
    int submod_bytes(const longnumber& b, const longnumber& m);
    int sqrmod_bytes(const longnumber& m);
    int powmod_twice(const longnumber& e, const longnumber& m);
    // Further products (longnumber_variants.cpp). With prereduce 1,
    // lazy_reduce and multnum_qqq_f reduce b in place when it is not below m.
    int mulmod_rows(const longnumber& b, const longnumber& m, longnumber* scratch = nullptr);
    int lazy_reduce(longnumber& b, const longnumber& m, int prereduce);
    int multnum_qqq_f(longnumber& b, const longnumber& m, int prereduce);
    int mult_karatsuba(const longnumber& b, uint32_t threshold);
    int addnum_om_bit(const longnumber& b, uint32_t bitoffset, uint16_t digit, int check);
    int subtrnum_om_q(const longnumber& b, uint32_t offset, uint16_t digit, int check);
    // Greatest common divisors (longnumber_crt.cpp); this is only read.
    int bezout(const longnumber& b, longnumber& g, longnumber& u, longnumber& v) const;
    int get_mod_inv(longnumber& out, const longnumber& m) const;
    // Byte-wise power, copying power, integer square root (longnumber_roots.cpp).
    int powmod_bytes(const longnumber& e, const longnumber& m);
    int powmod_to(longnumber& out, const longnumber& e, const longnumber& m, uint32_t size) const;
    int isqrt(const longnumber* estimate);            // 1 for a perfect square, else 0

    // ---- one-way mixing and keyed locking of a number: defined with the
    // random pool (src/randpool), which these forward to.
    uint8_t develop(uint8_t warn);
    uint8_t mix(int32_t rounds, uint8_t warn);
    uint8_t mix_oneway(int32_t rounds, uint8_t warn);
    int32_t hash_mix(int32_t rounds, longnumber* other, uint32_t out_len, uint32_t min_len, uint8_t warn);
    int32_t hash_develop_o(int32_t rounds, longnumber* other, uint32_t out_len, uint32_t min_len,
                           uint8_t warn);
    int smear_bytes(uint8_t a, uint8_t b, uint8_t mode);
    int rotmix_bytes();
    int modmix_bytes();
    int makerand_below(const longnumber& limit);
    uint8_t feistel(const longnumber& key, int32_t d, int32_t r, const wxString& name,
                    uint32_t stored_len = 0, uint32_t* block_len = nullptr);
    uint8_t encipher(const longnumber& key, const wxString& name, uint32_t* block_len = nullptr);
    uint8_t decipher(const longnumber& key, const wxString& name, uint32_t stored_len = 0);

    // The current significant length without touching the cache (a recount
    // when the cache is stale). Safe on numbers other threads read.
    uint32_t current_len() const;

private:
    bool keep_locked_ = false;    // lock every buffer this number owns
    bool buffer_locked_ = false;  // the current buffer is locked (page-aligned)
    void init_buffer(uint32_t n);
    void release_buffer();
    void release_sparse();
    // Replaces the buffer by one of exactly n bytes holding the first
    // min(n, capacity) bytes; the old one is wiped. False when out of memory.
    bool move_buffer(uint32_t n);
    // The value of `count` hexadecimal digit values, most significant first.
    bool from_nibbles(const unsigned char* nib, std::size_t count);
};

// this := a - b * 256^start (a >= b * 256^start); 1 done, 0 failure.
int subtrnum_q(longnumber& a, const longnumber& b, uint32_t start, int recompute);

// a := floor(a / b), r := a mod b. 1 done; 0 when a < b; -1 for b = 0.
int divnum_qqq_e(longnumber& a, const longnumber& b, longnumber& r);

// 1 for a prime, 0 for a composite (callers pass a >= 2).
int is_prime_int(int32_t a);

// 0-15 for a hexadecimal digit character, 16 for any other.
uint32_t hex_digit_value(uint32_t c);

void reverse_string(wxString& text);

int overnum(longnumber& x, longnumber& y, longnumber& out);
int restcompare(longnumber& x, longnumber& y, int32_t a);
