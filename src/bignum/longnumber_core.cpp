// The long-number record: buffer ownership, wiping and locking, the size
// cache, capacity, whole-value setters, copies and comparison; and the bit,
// byte-position and shift operations.
#include "limbs.h"
#include "messages.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>


namespace {

// The system is asked for the page size on the first call; later calls return the stored value.
size_t page_size() {
    static const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return page;
}

// A buffer of n bytes (at least one), zeroed. Buffers that are kept locked get
// pages of their own, so that unlocking one never unlocks a neighbour.
unsigned char* allocate(uint32_t n, bool locked) {
    // A request for zero bytes still gets one byte, so a null result means that the allocation
    // failed. deallocate rounds by the same rule.
    size_t bytes = n ? n : 1;
    void* p = nullptr;
    if (locked) {
        size_t page = page_size();
        // Rounds up to whole pages. With 4096-byte pages, 5000 bytes give (5000 + 4095) / 4096 = 2
        // pages, so 8192 bytes.
        size_t rounded = (bytes + page - 1) / page * page;
        if (posix_memalign(&p, page, rounded) != 0) return nullptr;
        // posix_memalign leaves the memory unset, while the calloc branch hands it out zeroed.
        // move_buffer relies on zeroed memory when a number grows.
        std::memset(p, 0, rounded);
        qv::lock_memory(p, rounded);
    } else {
        p = std::calloc(bytes, 1);
    }
    return static_cast<unsigned char*>(p);
}

// n and locked must be the values the buffer was allocated with, because the rounded size is
// worked out again from them. Callers therefore pass buffer_locked_, which describes the buffer,
// and not keep_locked_, which is what the number wants for its next one.
void deallocate(unsigned char* p, uint32_t n, bool locked) {
    if (!p) return;
    // The wipe comes before the unlock, so the digits are gone by the time the pages may be
    // swapped out.
    qv::secure_wipe(p, n);
    if (locked) {
        size_t page = page_size();
        size_t rounded = ((n ? n : 1) + page - 1) / page * page;
        qv::unlock_memory(p, rounded);
    }
    std::free(p);
}

// A sparse part starts with a count byte, followed by two bytes per entry. A count of 3 makes 7
// bytes, and the largest count, 255, makes 511.
uint32_t sparse_size(const unsigned char* part) { return part ? 2u * part[0] + 1u : 0u; }

// Null stands both for an absent part and for a failed malloc. copy_from and copy_all treat the
// two alike and drop the sparse form.
unsigned char* copy_part(const unsigned char* part) {
    if (!part) return nullptr;
    uint32_t n = sparse_size(part);
    auto* p = static_cast<unsigned char*>(std::malloc(n));
    if (p) std::memcpy(p, part, n);
    return p;
}

// b must not be zero, since the builtin is undefined there. For 0x05 there are 29 leading zeros in
// 32 bits, so the result is 2.
int highest_bit(unsigned char b) { return 31 - __builtin_clz(static_cast<unsigned>(b)); }
int lowest_bit(unsigned char b) { return __builtin_ctz(static_cast<unsigned>(b)); }

}  // namespace

// ---------------------------------------------------------------------------
// lifetime

void longnumber::init_buffer(uint32_t n) {
    digits = allocate(n, false);
    buffer_locked_ = false;
    if (!digits) {
        // After a failed allocation the number has capacity 0 and a null buffer. The size methods
        // read that state as zero, and a later resize can still give the number a buffer.
        show_news(qv::tr("Error creating\n longnumber"));
        capacity = 0;
    } else {
        capacity = n;
    }
    size_valid = 0;
    has_sparse = 0;
    sparse_plus = sparse_minus = nullptr;
    setsize();
}

longnumber::longnumber() { init_buffer(8); }
longnumber::longnumber(uint32_t n) { init_buffer(n); }

// The size of a part is read from its own first byte, so it has to be worked out before the wipe
// clears that byte.
void longnumber::release_sparse() {
    if (sparse_plus) {
        qv::secure_wipe(sparse_plus, sparse_size(sparse_plus));
        std::free(sparse_plus);
    }
    if (sparse_minus) {
        qv::secure_wipe(sparse_minus, sparse_size(sparse_minus));
        std::free(sparse_minus);
    }
    sparse_plus = sparse_minus = nullptr;
    has_sparse = 0;
}

// Capacity and the size cache stay as they were, so the number needs a new buffer before its
// digits are used again. The destructor has no further use for them.
void longnumber::release_buffer() {
    deallocate(digits, capacity, buffer_locked_);
    digits = nullptr;
    buffer_locked_ = false;
}

longnumber::~longnumber() {
    if (!digits) {
        lonu_message();
    } else {
        release_buffer();
    }
    release_sparse();
}

longnumber::longnumber(const longnumber& other) {
    init_buffer(other.capacity ? other.capacity : 8);
    // A copy of a number kept locked is kept locked as well.
    if (other.keep_locked_) lock_in_memory();
    // The lock above is taken first, so the digits are written straight into locked pages. The
    // capacities already match here, and copy_all does not move the buffer again.
    copy_all(other);
}

// The target takes over the capacity, the size cache and the sparse form, but keeps its own
// keep_locked_ setting.
longnumber& longnumber::operator=(const longnumber& other) {
    if (this != &other) copy_all(other);
    return *this;
}

longnumber::longnumber(longnumber&& other) noexcept {
    // The small buffer made here goes to the source in the swap, which leaves the source a usable
    // zero.
    init_buffer(8);
    swap(other);
}

// The old value of this number is not wiped here. It passes to the source and is wiped when that
// number releases its buffer.
longnumber& longnumber::operator=(longnumber&& other) noexcept {
    if (this != &other) swap(other);
    return *this;
}

void longnumber::lonu_message() { show_news(qv::tr("Error destructing\n longnumber")); }

int longnumber::drop_sparse() {
    if (has_sparse) release_sparse();
    return 1;
}

// Replaces the buffer by one of n bytes, locked or not as keep_locked_ says. Growth adds zero
// bytes at the top and shrinking cuts the top bytes off. On failure the old buffer stays in place.
// The size cache is not touched, so a caller that cuts digits off must mark it stale, as resize
// does.
bool longnumber::move_buffer(uint32_t n) {
    unsigned char* p = allocate(n, keep_locked_);
    if (!p) return false;
    if (digits) std::memcpy(p, digits, std::min(n, capacity));
    // The old capacity is needed for the wipe and the unlock, so the new one is stored afterwards.
    deallocate(digits, capacity, buffer_locked_);
    digits = p;
    buffer_locked_ = keep_locked_;
    capacity = n;
    return true;
}

void longnumber::lock_in_memory() {
    // The flag must be set before the move, because move_buffer reads it to choose the kind of
    // memory. The capacity stays the same and only the place changes.
    keep_locked_ = true;
    if (!buffer_locked_) move_buffer(capacity);
}

void longnumber::unlock_from_memory() {
    keep_locked_ = false;
    if (buffer_locked_) move_buffer(capacity);
}

// ---------------------------------------------------------------------------
// size bookkeeping

namespace {
// Index + 1 of the highest nonzero byte below `from`, 0 when none.
uint32_t scan_down(const unsigned char* d, uint32_t from) {
    uint32_t i = from;
    // Skips eight zero bytes at a time, and the byte loop after it finds the exact place. Only a
    // test for zero is made on the word, so byte order does not matter. For bytes 05 01 00 00 and
    // from = 4 the result is 2.
    while (i >= 8) {
        uint64_t w;
        std::memcpy(&w, d + i - 8, 8);
        if (w) break;
        i -= 8;
    }
    while (i > 0 && d[i - 1] == 0) --i;
    return i;
}
}  // namespace

// Being const, this does not store its count, so a stale cache costs a new scan on every call
// until setsize runs.
uint32_t longnumber::current_len() const {
    if (size_valid) return len;
    if (capacity == 0 || !digits) return 0;
    return scan_down(digits, capacity);
}

// Brings len and top_bit up to date with the digits. The return value is the length only after a
// recount: when the cache was already valid it is 0, so callers read len instead. A nonzero force
// recounts even a valid cache, which is needed after digits were written directly.
uint32_t longnumber::setsize(int force) {
    if (size_valid && !force) return 0;
    if (capacity == 0 || !digits) {
        len = 0;
        return 0;
    }
    if (capacity > 0x80000000u) {
        show_news(qv::tr("never see this error:setsize"));
        return 0;
    }
    uint32_t n = scan_down(digits, capacity);
    if (n == 0) {
        size_valid = 1;
        len = 0;
        top_bit = -1;
        return 0;
    }
    len = n;
    if (len > 8388606u)
        show_news(qv::tr("warning: overflow in bitcounting possible!!!\n arithmetic errors in divisions possible"));
    top_bit = topbit_from_len(len);
    size_valid = 1;
    return len;
}

void longnumber::setsize() { setsize(0); }

// Recounts from the byte holding bit b downwards and marks the cache valid. The caller must know
// that the bytes above that one are zero, or the cache will be wrong. For b = 20 the scan starts
// at byte 2.
uint32_t longnumber::setsize_below(uint32_t b) {
    if (capacity == 0 || !digits) {
        len = 0;
        return 0;
    }
    uint32_t start = b / 8;
    if (start >= capacity) start = capacity - 1;
    uint32_t n = scan_down(digits, start + 1);
    if (n == 0) {
        size_valid = 1;
        len = 0;
        top_bit = -1;
        return 0;
    }
    len = n;
    if (len > 8388606u)
        show_news(qv::tr("warning: overflow in bitcounting possible!!!\n arithmetic errors in divisions possible"));
    top_bit = 8 * (int32_t)(n - 1) + highest_bit(digits[n - 1]);
    size_valid = 1;
    return len;
}

// Highest set bit within the lowest n bytes, or -1 if these are zero. With n = 2 and a second byte
// of 0x05 the result is 8 * 1 + 2 = 10.
int32_t longnumber::topbit_from_len(uint32_t n) const {
    if (n == 0) return -1;
    if (n > 8388608u) show_news(qv::tr("error, overflow in return value possible"));
    if (n > capacity) {
        show_news(qv::tr("can't be serious!! \n index out of bounds"));
        return -1;
    }
    uint32_t k = scan_down(digits, n);
    if (k == 0) return -1;
    return 8 * (int32_t)(k - 1) + highest_bit(digits[k - 1]);
}

// The search takes in the whole byte that holds bit b, so the result can lie above b. For b = 9
// and a second byte of 0x80 it is 15.
int32_t longnumber::topbit_below(uint32_t b) const {
    if (b > 8388608u) show_news(qv::tr("error, overflow in return value possible"));
    if (b / 8 >= capacity) {
        show_news(qv::tr("can't be serious!! \n index out of bounds"));
        return -1;
    }
    uint32_t k = scan_down(digits, b / 8 + 1);
    if (k == 0) return -1;
    return 8 * (int32_t)(k - 1) + highest_bit(digits[k - 1]);
}

// Like topbit, but it stores the result, so that later calls need no scan.
int32_t longnumber::count_topbit() {
    if (size_valid) return top_bit;
    len = 0;
    uint32_t n = (capacity && digits) ? scan_down(digits, capacity) : 0;
    if (n == 0) {
        top_bit = -1;
        size_valid = 1;
        return -1;
    }
    len = n;
    if (len > 8388606u)
        show_news(qv::tr("warning: overflow in bitcounting possible!!!\n arithmetic errors in divisions possible"));
    size_valid = 1;
    top_bit = 8 * (int32_t)(n - 1) + highest_bit(digits[n - 1]);
    return top_bit;
}

int32_t longnumber::topbit() const {
    if (size_valid) return top_bit;
    uint32_t n = current_len();
    if (n == 0) return -1;
    return 8 * (int32_t)(n - 1) + highest_bit(digits[n - 1]);
}

bool longnumber::is_zero() const { return current_len() == 0; }

// ---------------------------------------------------------------------------
// capacity

int longnumber::resize(uint32_t n, int warn) {
    // With warn = 1 a cut into the value is reported, but it is carried out all the same.
    if (n < len && warn == 1) show_news(qv::tr("warning: longnum truncated"));
    if (n == 0) {
        show_news(qv::tr("warning: longnum of length 0 \ndoes not make sense!"));
        return 0;
    }
    uint32_t old = capacity;
    if (n != old || !digits) {
        if (!move_buffer(n)) {
            show_news(qv::tr("resize error"));
            return 0;
        }
    }
    // When the new size does not exceed the cached length, top bytes may have been cut off and the
    // cache has to be recounted. Growth adds only zeros, so a valid cache stays right.
    if (old >= n && len >= n) size_valid = 0;
    setsize();
    return 1;
}

// The new capacity is len + k and not capacity + k, so spare room can shrink. With 3 bytes in use,
// a capacity of 20 and k = 2, the capacity becomes 5.
int longnumber::grow(uint8_t k) {
    setsize();
    return resize(len + k, 0);
}

int longnumber::set_capacity(uint32_t n) { return resize(n, 0); }

// ---------------------------------------------------------------------------
// whole values

int longnumber::clear() {
    // The sparse form describes the old value, so it must go whenever the digits are replaced.
    drop_sparse();
    if (capacity) std::memset(digits, 0, capacity);
    len = 0;
    top_bit = -1;
    size_valid = 1;
    return 1;
}

int longnumber::fill(unsigned char value) {
    drop_sparse();
    if (capacity) std::memset(digits, value, capacity);
    size_valid = 0;
    return 1;
}

// Unlike clear, this also brings the capacity up to at least 6 bytes.
void longnumber::set_zero() { set_int(0); }

int longnumber::set_int(int32_t v) {
    drop_sparse();
    if (capacity) std::memset(digits, 0, capacity);
    len = 0;
    top_bit = -1;
    // The number is a valid zero before the resize, so no truncation is reported for the old
    // value.
    size_valid = 1;
    if (capacity < 6 && !resize(6, 1)) return 0;
    // The 32 bits are stored as an unsigned value: -1 becomes ff ff ff ff, which is 4294967295.
    uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) {
        digits[i] = static_cast<unsigned char>(u & 0xff);
        u >>= 8;
    }
    size_valid = 0;
    setsize();
    return 1;
}

// The capacity becomes exactly n, with the lowest byte first. A count of zero or less is refused
// by resize, and the result is 0. The source must not lie in this number's own buffer, which the
// resize may free.
int longnumber::set_bytes(const unsigned char* bytes, int32_t n) {
    size_valid = 0;
    if (!resize(n > 0 ? static_cast<uint32_t>(n) : 0u, 0)) return 0;
    std::memcpy(digits, bytes, static_cast<size_t>(n));
    // resize has just marked the cache valid for the old digits, so the recount has to be forced.
    setsize(1);
    return 1;
}

// Settles the size cache once the direct writes are over: it is either counted now or left stale
// for the next setsize.
longnumber::byte_writer::~byte_writer() {
    if (then_ == after_write::recount)
        n_.setsize(1);
    else
        n_.size_valid = 0;
}

void longnumber::put_bytes(uint32_t at, const unsigned char* bytes, uint32_t n) {
    // The writer's destructor recounts the size when the function ends, which is after the memcpy.
    // The range from at to at + n must lie within the buffer.
    byte_writer w(*this, after_write::recount);
    if (n) std::memcpy(w.data() + at, bytes, n);
}

// ---------------------------------------------------------------------------
// copies

int longnumber::copy_from(const longnumber& other, int with_sparse) {
    if (&other == this) {
        if (!with_sparse) drop_sparse();
        return 1;
    }
    uint32_t olen = other.current_len();
    // A capacity from equal to 8 bytes above that of the source is kept, which saves a
    // reallocation. For a source of 16 bytes, 16 to 24 stay as they are, while 12 or 30 become 16.
    if (capacity < other.capacity || capacity > other.capacity + 8u || other.capacity == 0) {
        if (!resize(other.capacity, 0)) return 0;
    }
    if (olen) std::memcpy(digits, other.digits, olen);
    // An older, longer value may have left digits above the copied ones.
    if (capacity > olen) std::memset(digits + olen, 0, capacity - olen);
    len = olen;
    top_bit = other.topbit();
    size_valid = 1;
    drop_sparse();
    if (with_sparse == 1 && other.has_sparse) {
        sparse_plus = copy_part(other.sparse_plus);
        sparse_minus = copy_part(other.sparse_minus);
        // The two parts are only of use together. If either is missing, the number goes on without
        // a sparse form, and the copy still counts as done.
        if (sparse_plus && sparse_minus) {
            has_sparse = 1;
        } else {
            release_sparse();
        }
    }
    return 1;
}

int longnumber::copy_value(const longnumber& other) { return copy_from(other, 0); }

// Copies the full capacity and not just the digits in use, so both numbers end with the same
// capacity. copy_from may keep a larger one.
int longnumber::copy_all(const longnumber& other) {
    if (&other == this) return 1;
    if (!resize(other.capacity, 0)) return 0;
    std::memcpy(digits, other.digits, other.capacity);
    // The cache is taken over as it stands. If it is stale in the source, it is stale here as
    // well.
    len = other.len;
    size_valid = other.size_valid;
    top_bit = other.top_bit;
    drop_sparse();
    if (other.has_sparse) {
        sparse_plus = copy_part(other.sparse_plus);
        sparse_minus = copy_part(other.sparse_minus);
        if (sparse_plus && sparse_minus) {
            has_sparse = 1;
        } else {
            release_sparse();
        }
    }
    return 1;
}

longnumber& longnumber::swap(longnumber& other) {
    if (&other == this) return *this;
    std::swap(digits, other.digits);
    std::swap(capacity, other.capacity);
    std::swap(len, other.len);
    std::swap(size_valid, other.size_valid);
    std::swap(top_bit, other.top_bit);
    // This flag belongs to the buffer and travels with it, while keep_locked_ belongs to the
    // number and stays.
    std::swap(buffer_locked_, other.buffer_locked_);
    if (has_sparse || other.has_sparse) {
        std::swap(sparse_plus, other.sparse_plus);
        std::swap(sparse_minus, other.sparse_minus);
        std::swap(has_sparse, other.has_sparse);
    }
    // A number that keeps its buffer locked locks the buffer it received.
    if (keep_locked_ && !buffer_locked_) move_buffer(capacity);
    if (other.keep_locked_ && !other.buffer_locked_) other.move_buffer(other.capacity);
    return *this;
}

// Places the other number above this one's whole capacity, not above its top digit. The result is
// this + other * 256^c. Two numbers of capacity 8 holding 1 and 2 give 1 + 2 * 2^64.
int longnumber::concat(const longnumber& other) {
    uint32_t c = capacity;
    uint32_t oc = other.capacity;
    if (&other == this) {
        if (!resize(c + c, 0)) return 0;
        // The resize may have moved the buffer, so digits is read afresh here. Its lower c bytes
        // still hold the old value.
        std::memcpy(digits + c, digits, c);
    } else {
        if (!resize(c + oc, 0)) return 0;
        std::memcpy(digits + c, other.digits, oc);
    }
    setsize(1);
    return 1;
}

// ---------------------------------------------------------------------------
// comparison

int longnumber::compare(const longnumber& a, const longnumber& b) {
    uint32_t la = a.current_len(), lb = b.current_len();
    // Lengths count up to the highest nonzero byte, so the longer number is the greater one,
    // whatever the capacities are.
    if (la != lb) return la > lb ? 1 : -1;
    uint32_t i = la;
    while (i >= 8) {
        uint64_t x, y;
        std::memcpy(&x, a.digits + i - 8, 8);
        std::memcpy(&y, b.digits + i - 8, 8);
        // Comparing the words as numbers needs the highest byte to weigh most, which holds on a
        // little-endian machine.
        if (x != y) return x > y ? 1 : -1;
        i -= 8;
    }
    while (i > 0) {
        --i;
        if (a.digits[i] != b.digits[i]) return a.digits[i] > b.digits[i] ? 1 : -1;
    }
    return 0;
}

// Gives the same 1, 0 or -1 as compare, but runs over the larger capacity in full and does not
// stop at the first difference. The size cache is not used. Bytes beyond the smaller buffer count
// as zero.
int longnumber::compare_secret(const longnumber& a, const longnumber& b) {
    const uint32_t n = std::max(a.capacity, b.capacity);
    // From the top byte down, the first difference decides; later bytes are
    // read all the same.
    uint32_t greater = 0, less = 0;
    for (uint32_t i = n; i-- > 0;) {
        const uint32_t x = i < a.capacity ? a.digits[i] : 0u;
        const uint32_t y = i < b.capacity ? b.digits[i] : 0u;
        // 1 until a difference has been found, then 0, so that lower bytes cannot change the
        // result.
        const uint32_t open = 1u ^ (greater | less);
        // Both bytes are below 256, so the top bit of y - x is set exactly when x is greater. For
        // x = 7 and y = 5 the difference wraps to 0xfffffffe and gives 1.
        greater |= ((y - x) >> 31) & open;
        less |= ((x - y) >> 31) & open;
    }
    return static_cast<int>(greater) - static_cast<int>(less);
}

bool longnumber::equals(const longnumber& a, const longnumber& b) { return compare(a, b) == 0; }

// Compares position by position over the smaller capacity, unused zero bytes included. Two numbers
// of capacity 8 holding 1 and 2 give 7.
uint32_t longnumber::count_equal_bytes(const longnumber& a, const longnumber& b) {
    uint32_t n = std::min(a.capacity, b.capacity);
    uint32_t count = 0;
    for (uint32_t i = 0; i < n; ++i)
        if (a.digits[i] == b.digits[i]) ++count;
    return count;
}

// ---------------------------------------------------------------------------
// bits

bool longnumber::testbit(uint32_t i) const {
    if (size_valid && len == 0) return false;
    // Bits beyond the buffer read as zero, so callers may ask for positions above the value.
    if (i / 8 >= capacity) return false;
    return (digits[i / 8] >> (i % 8)) & 1;
}

void longnumber::setbit(int32_t i, int value) {
    // A position outside the buffer is reported and ignored. The number does not grow, so callers
    // make room first.
    if (i < 0 || static_cast<uint32_t>(i) / 8 >= capacity) {
        show_news(qv::tr("out of bounds in setbit"));
        return;
    }
    unsigned char mask = static_cast<unsigned char>(1u << (i % 8));
    if (value)
        digits[i / 8] |= mask;
    else
        digits[i / 8] &= static_cast<unsigned char>(~mask);
    // A change below the top bit leaves length and top bit as they were. For a zero number top_bit
    // is -1, so a bit set at any position marks the cache stale.
    if (i >= top_bit) size_valid = 0;
}

// A zero number gives 0xffffffff, which compare_aligned turns into -1 by its cast.
uint32_t longnumber::lowbit() const {
    uint32_t n = current_len();
    if (n == 0) return 0xffffffffu;
    for (uint32_t i = 0; i < n; ++i)
        if (digits[i]) return 8 * i + lowest_bit(digits[i]);
    return 0xffffffffu;
}

bool longnumber::is_3_mod_4() const { return capacity > 0 && (digits[0] & 3) == 3; }

// Compares the bits of this from a downwards with those of other from b downwards, as if bits a
// and b stood in the same column. c is the lowest set bit of other, or -1 to have it looked up.
// For 1100 with a = 3 and 11 with b = 1 the result is 0.
int longnumber::compare_aligned(int32_t a, const longnumber& other, int32_t b, int32_t c) const {
    int32_t d = static_cast<int32_t>(lowbit());
    if (c == -1) c = static_cast<int32_t>(other.lowbit());
    // Other has no set bit at or below b. The answer is then 0, whatever this number holds.
    if (b - c < 0) return 0;
    if (a - d < 0) return -1;
    // The loop needs to go only as far as the nearer of the two lowest set bits. e is that
    // position in this number and f the matching one in other.
    int32_t e = a - std::min(b - c, a - d);
    int32_t f = b - (a - e);
    for (int32_t h = a; h >= e; --h) {
        bool x = testbit(static_cast<uint32_t>(h));
        bool y = other.testbit(static_cast<uint32_t>(b - (a - h)));
        if (y && !x) return -1;
        if (!y && x) return 1;
    }
    // The compared columns were equal, so a set bit still to come in one number decides. For 1101
    // with a = 3 against 11 with b = 1, e is 2 and d is 0, so the result is 1.
    if (d < e) return 1;
    if (c < f) return -1;
    return 0;
}

// ---------------------------------------------------------------------------
// byte positions

int longnumber::incrpos(int32_t n) {
    // A negative position counts as 0. The call adds 256^n, and the carry runs through ff bytes:
    // ff ff 01 becomes 00 00 02.
    uint32_t p = n > 0 ? static_cast<uint32_t>(n) : 0u;
    for (; p < capacity; ++p) {
        if (digits[p] != 0xff) {
            ++digits[p];
            // The length or the top bit can change only if the carry ended in the top byte or
            // above it.
            if (size_valid && static_cast<int64_t>(p) >= static_cast<int64_t>(len) - 1) size_valid = 0;
            return 1;
        }
        digits[p] = 0;
    }
    show_news(qv::tr("increment ERROR"));
    size_valid = 0;
    return 0;
}

int longnumber::decrpos(int32_t n) {
    // Subtracts 256^n, with the borrow running through zero bytes: 00 00 01 becomes ff ff 00. If
    // no nonzero byte is found, the bytes passed stay at ff and the result is 0.
    uint32_t p = n > 0 ? static_cast<uint32_t>(n) : 0u;
    for (; p < capacity; ++p) {
        if (digits[p] != 0) {
            --digits[p];
            if (static_cast<int64_t>(p) + 1 >= static_cast<int64_t>(len)) size_valid = 0;
            return 1;
        }
        digits[p] = 0xff;
    }
    show_news(qv::tr("decrementERROR"));
    size_valid = 0;
    return 0;
}

int longnumber::decrement() { return decrpos(0); }

// Adds w * 256^p. A failure for want of room comes after the lower bytes have been changed, and
// these are not put back.
int longnumber::addword_at(uint32_t p, uint32_t w) {
    uint32_t carry = 0;
    int64_t highest = -1;
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t add = ((w >> (8 * k)) & 0xff) + carry;
        // Nothing to add also means no pending carry. Skipping the byte lets a small w be added at
        // the last byte of the buffer, where its zero upper bytes would have no room.
        if (add == 0) continue;
        uint32_t pos = p + k;
        if (pos >= capacity) {
            show_news(qv::tr("increment ERROR"));
            size_valid = 0;
            return 0;
        }
        uint32_t s = digits[pos] + add;
        digits[pos] = static_cast<unsigned char>(s);
        carry = s >> 8;
        highest = pos;
    }
    if (highest >= 0 && size_valid && highest + 1 >= static_cast<int64_t>(len)) size_valid = 0;
    if (carry) return incrpos(static_cast<int32_t>(p + 4));
    return 1;
}

int longnumber::subword_at(uint32_t p, uint32_t w) {
    if (w == 0) return 1;
    uint32_t borrow = 0;
    for (uint32_t k = 0; k < 4; ++k) {
        uint32_t sub = ((w >> (8 * k)) & 0xff) + borrow;
        uint32_t pos = p + k;
        if (sub == 0) continue;
        if (pos >= capacity) {
            show_news(qv::tr("decrementERROR"));
            show_news(qv::tr("decrpos failed!"));
            size_valid = 0;
            return 0;
        }
        // The borrow must be found before the digit is overwritten. sub can be 256, from 0xff plus
        // a borrow: a digit of 7 then stays 7 and passes on a borrow of 1.
        borrow = digits[pos] < sub;
        digits[pos] = static_cast<unsigned char>(digits[pos] - sub);
    }
    // The cache is marked stale as soon as the word reaches the top byte, even if that byte did
    // not change.
    if (static_cast<int64_t>(p) + 4 >= static_cast<int64_t>(len)) size_valid = 0;
    if (borrow) {
        if (!decrpos(static_cast<int32_t>(p + 4))) {
            show_news(qv::tr("decrpos failed!"));
            return 0;
        }
        size_valid = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------
// shifts

namespace {
// Room for the word holding the top byte and the byte above it.
uint32_t word_room(uint32_t len) { return 4 * (len / 4) + 5; }
}  // namespace

// Doubles the number and returns the new top bit. A zero number returns 0, and if there is no room
// the old top bit comes back with the digits unchanged.
int32_t longnumber::shl1() {
    setsize();
    if (len == 0) return 0;
    if (capacity < word_room(len) && !resize(word_room(len), 1)) return top_bit;
    // Bytes 0 .. len (the byte above the value takes the carry), from the top
    // down, eight at a time while a byte below the group is there.
    uint32_t i = len + 1;
    while (i >= 9) {
        uint64_t w;
        std::memcpy(&w, digits + i - 8, 8);
        // The lowest bit of the group comes from the top bit of the byte below it. That byte must
        // still hold its old value, hence the order from the top down.
        w = (w << 1) | (digits[i - 9] >> 7);
        std::memcpy(digits + i - 8, &w, 8);
        i -= 8;
    }
    for (uint32_t j = i; j-- > 1;)
        digits[j] = static_cast<unsigned char>((digits[j] << 1) | (digits[j - 1] >> 7));
    digits[0] = static_cast<unsigned char>(digits[0] << 1);
    ++top_bit;
    // The top bit has moved into a new byte, as from 7 to 8, so the length grows by one. The cache
    // is kept right without a recount.
    if (top_bit % 8 == 0) ++len;
    return top_bit;
}

void longnumber::shr1() {
    setsize();
    if (len == 0) return;
    if (capacity < word_room(len) && !resize(word_room(len), 1)) return;
    // From the bottom up, eight bytes at a time while a byte above the group
    // belongs to the value.
    uint32_t i = 0;
    while (i + 9 <= len) {
        uint64_t w;
        std::memcpy(&w, digits + i, 8);
        // The lowest bit of the byte above becomes bit 63 of the group. Working upwards, that byte
        // has not been shifted yet.
        w = (w >> 1) | (static_cast<uint64_t>(digits[i + 8] & 1) << 63);
        std::memcpy(digits + i, &w, 8);
        i += 8;
    }
    for (; i + 1 < len; ++i)
        digits[i] = static_cast<unsigned char>((digits[i] >> 1) | (digits[i + 1] << 7));
    digits[len - 1] = static_cast<unsigned char>(digits[len - 1] >> 1);
    // Tested before top_bit is lowered: at top bit 8 the second byte becomes empty. A value of 1
    // ends with length 0 and top bit -1.
    if (top_bit % 8 == 0) --len;
    --top_bit;
}

void longnumber::shl_bits(uint32_t k) {
    setsize();
    // Whole bytes are moved first, and the remaining 0 to 7 bits are shifted afterwards. For k =
    // 20 that is 2 bytes and 4 bits.
    if (k >= 8) {
        uint32_t m = k / 8;
        if (m + 1 >= capacity - len) {
            if (!resize(len + m + 2, 1)) return;
        }
        if (len) std::memmove(digits + m, digits, len);
        std::memset(digits, 0, std::min(m, capacity));
        size_valid = 0;
        setsize();
    }
    uint32_t s = k % 8;
    if (s == 0) return;
    if (capacity < word_room(len) && !resize(word_room(len), 1)) return;
    // Starts at the zero byte above the value, which takes the bits pushed out of the top. Going
    // down, the byte below is still unshifted when it is read.
    for (uint32_t i = len; i > 0; --i)
        digits[i] = static_cast<unsigned char>((digits[i] << s) | (digits[i - 1] >> (8 - s)));
    digits[0] = static_cast<unsigned char>(digits[0] << s);
    size_valid = 0;
    setsize();
}

void longnumber::shr_bits(uint32_t k) {
    setsize();
    // If the byte shift takes away the whole value, the number is zero and the bit shift below
    // finds nothing to do.
    if (k >= 8) shift_bytes(-static_cast<int32_t>(k / 8));
    uint32_t s = k % 8;
    if (s == 0) return;
    if (capacity < word_room(len) && !resize(word_room(len), 1)) return;
    for (uint32_t i = 0; i + 1 < len; ++i)
        digits[i] = static_cast<unsigned char>((digits[i] >> s) | (digits[i + 1] << (8 - s)));
    if (len) digits[len - 1] = static_cast<unsigned char>(digits[len - 1] >> s);
    size_valid = 0;
    setsize();
}

void longnumber::shift_bits(int32_t k) {
    if (k > 0)
        shl_bits(static_cast<uint32_t>(k));
    else if (k < 0)
        shr_bits(static_cast<uint32_t>(-static_cast<int64_t>(k)));
}

// Positive m multiplies by 256^m, and negative m divides and drops the low bytes. The result is 0
// both for m = 0 and for a failed resize, so 0 alone does not tell them apart.
int longnumber::shift_bytes(int32_t m) {
    if (m == 0) return 0;
    if (m > 0) {
        uint32_t um = static_cast<uint32_t>(m);
        setsize();
        if (um + 1 >= capacity - len) {
            if (!resize(um + len + 2, 1)) return 0;
        }
        if (len) std::memmove(digits + um, digits, len);
        std::memset(digits, 0, um);
    } else {
        uint32_t q = static_cast<uint32_t>(-static_cast<int64_t>(m));
        setsize();
        if (q >= len) {
            set_zero();
            return 1;
        }
        std::memmove(digits, digits + q, len - q);
        // Clears the q bytes left over at the top. With length 5 and q = 2, bytes 2 to 4 move to 0
        // to 2, and bytes 3 and 4 are cleared.
        std::memset(digits + len - q, 0, q);
    }
    size_valid = 0;
    setsize();
    return 1;
}

// Writes the number as plus - minus, so that long runs of ones need few set bits. A run of at
// least three ones becomes one bit above it in plus and one at its start in minus: 7 becomes 8 -
// 1. Single and double ones stay in plus. The result is 0, or -1 for a zero number or a failed
// resize.
int longnumber::split_signed(longnumber& plus, longnumber& minus) {
    setsize();
    if (len + 1 >= capacity && !resize(capacity + 2, 1)) return -1;
    if (!plus.copy_value(*this) || !plus.resize(capacity + 1, 1)) return -1;
    minus.set_zero();
    if (!minus.resize(capacity + 1, 1)) return -1;
    uint32_t low = lowbit();
    if (low == 0xffffffffu) return -1;
    auto bit = [&](int64_t i) { return i >= 0 && i < 8 * (int64_t)capacity && testbit((uint32_t)i); };
    bool run = false;
    // Goes one place beyond the top bit, where a run that reaches the top puts its closing bit.
    // The extra byte in plus has room for it.
    for (int64_t i = low; i <= (int64_t)top_bit + 1; ++i) {
        bool b0 = bit(i), b1 = bit(i + 1), b2 = bit(i + 2);
        int32_t ii = static_cast<int32_t>(i);
        if (!run) {
            if (b0 && b1 && b2) {
                minus.setbit(ii, 1);
                plus.setbit(ii, 0);
                run = true;
            }
        } else if (b0) {
            plus.setbit(ii, 0);
        } else if (b1 && b2) {
            // A single zero with two or more ones above it does not end the run, but costs one bit
            // in minus. 119, or 1110111, becomes 128 - 9.
            minus.setbit(ii, 1);
        } else {
            plus.setbit(ii, 1);
            run = false;
        }
    }
    plus.setsize();
    minus.setsize();
    return 0;
}

// ---------------------------------------------------------------------------
// rarely used bit helpers

uint32_t longnumber::low_word() const {
    uint32_t w = 0;
    for (uint32_t k = 0; k < 4 && k < capacity; ++k) w |= static_cast<uint32_t>(digits[k]) << (8 * k);
    return w;
}

// The top bit itself is not counted: 13, or 1101, gives 2. Zero and one both give 0.
uint32_t longnumber::ones_below_top() const {
    int32_t t = topbit();
    if (t <= 0) return 0;
    uint32_t count = 0;
    for (int32_t i = 0; i < t; ++i) count += testbit(static_cast<uint32_t>(i)) ? 1 : 0;
    return count;
}

namespace {
// count bits of x starting at bit `from` (bits below 0 read as zero).
uint64_t bits_from(const longnumber& x, int32_t from, int count) {
    uint64_t v = 0;
    for (int k = count - 1; k >= 0; --k) {
        int32_t i = from + k;
        v = (v << 1) | ((i >= 0 && x.testbit(static_cast<uint32_t>(i))) ? 1u : 0u);
    }
    return v;
}
}  // namespace

uint32_t longnumber::top16() const {
    uint32_t n = current_len();
    if (n == 0) return 0;
    // A value of at most two bytes is returned as it is. Longer ones give the 16 bits from the top
    // bit down, so bit 15 is set: 0x012345 has top bit 16 and gives 0x91a2.
    if (n <= 2) return low_word() & 0xffff;
    int32_t t = topbit();
    return static_cast<uint32_t>(bits_from(*this, t - 15, 16));
}

// The low 16 bits of *out times 2 to the returned power give the number, apart from the bits cut
// off. With three bytes or more, the upper half of *out is kept, so it must hold a value before
// the call.
int32_t longnumber::top16_exp(int32_t* out) const {
    uint32_t n = current_len();
    if (n < 3) {
        *out = static_cast<int32_t>(low_word() & 0xffff);
        return 0;
    }
    int32_t t = topbit();
    uint32_t v = static_cast<uint32_t>(bits_from(*this, t - 15, 16));
    *out = static_cast<int32_t>((static_cast<uint32_t>(*out) & 0xffff0000u) | v);
    return t - 15;
}

// Gives a mantissa of at most 31 bits in *out and returns its power of two. A four-byte value with
// bit 31 set is halved to fit: 0x80000001 gives 0x40000000 and 1.
int32_t longnumber::top31_exp(uint32_t* out) const {
    uint32_t n = current_len();
    if (n > 4) {
        int32_t t = topbit();
        *out = static_cast<uint32_t>(bits_from(*this, t - 30, 31));
        return t - 30;
    }
    *out = low_word();
    if (*out & 0x80000000u) {
        *out /= 2;
        return 1;
    }
    return 0;
}

void longnumber::shr1_recount() {
    setsize();
    if (capacity < word_room(len) && !resize(word_room(len), 1)) return;
    for (uint32_t i = 0; i + 1 < capacity && i < len; ++i)
        digits[i] = static_cast<unsigned char>((digits[i] >> 1) | (digits[i + 1] << 7));
    if (len) digits[len - 1] = static_cast<unsigned char>(digits[len - 1] >> 1);
    size_valid = 0;
    setsize();
}

uint32_t longnumber::shr_bitwise(uint32_t k) {
    uint32_t n = current_len();
    uint64_t nbits = 8ull * n;
    // A larger k would make nbits - k wrap around below. Limited like this, it just clears the
    // value.
    if (k > nbits) k = static_cast<uint32_t>(nbits);
    // Goes upwards, so that a bit is read before the shift overwrites it.
    for (uint64_t j = 0; j + k < nbits; ++j)
        setbit(static_cast<int32_t>(j), testbit(static_cast<uint32_t>(j + k)) ? 1 : 0);
    for (uint64_t j = nbits - k; j < nbits; ++j) setbit(static_cast<int32_t>(j), 0);
    size_valid = 0;
    return 0;
}

void longnumber::shl_bitwise(uint32_t k) {
    setsize();
    uint32_t n = len;
    // Enough for the highest bit: 3 bytes shifted by 10 put bit 23 at 33, and the new capacity of
    // 5 bytes has 40 bits.
    if (!resize(len + k / 8 + 1, 0)) return;
    for (int64_t i = 8ll * n - 1; i >= 0; --i)
        setbit(static_cast<int32_t>(i + k), testbit(static_cast<uint32_t>(i)) ? 1 : 0);
    for (uint32_t i = 0; i < k; ++i) setbit(static_cast<int32_t>(i), 0);
    size_valid = 0;
    setsize();
}

// ---------------------------------------------------------------------------
// free helpers

int overnum(longnumber& x, longnumber& y, longnumber& out) {
    int32_t tx = x.count_topbit();
    int32_t ty = y.count_topbit();
    if (tx == ty) {
        out.set_zero();
        return 0;
    }
    if (tx < ty) {
        out.set_zero();
        show_news(qv::tr("wrong use of overnum"));
        return -1;
    }
    out.copy_value(x);
    // y is zero, so the whole of x lies above it.
    if (ty == -1) return tx + 1;
    out.shr_bits(static_cast<uint32_t>(ty + 1));
    return tx - ty;
}

// Compares only bits a down to 0 of the two numbers and ignores what lies above. For 1101 and 0110
// with a = 1 the result is -1. x must have at least as high a top bit as y, and a must lie within
// both buffers. Otherwise the result is -2, apart from the usual 1, 0 and -1.
int restcompare(longnumber& x, longnumber& y, int32_t a) {
    if (x.count_topbit() < y.count_topbit() || a < 0 ||
        static_cast<int64_t>(a) >= 8ll * y.capacity || static_cast<int64_t>(a) >= 8ll * x.capacity) {
        show_news(qv::tr("Wrong use of restcompare"));
        return -2;
    }
    // After the check above, a zero x means that y is zero too. This case is answered with -1 and
    // not with 0.
    if (x.current_len() == 0) return -1;
    for (int32_t i = a; i >= 0; --i) {
        bool bx = x.testbit(static_cast<uint32_t>(i)), by = y.testbit(static_cast<uint32_t>(i));
        if (by && !bx) return -1;
        if (!by && bx) return 1;
    }
    return 0;
}
