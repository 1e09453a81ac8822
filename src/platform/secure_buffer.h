// The one way to hold secret bytes: containers whose storage is wiped before
// it is given back, and a guard that wipes on every way out of a scope.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "secure_memory.h"

namespace qv {

// Called with every block a wiping allocator (or adopt_malloced) gives back,
// after the wipe and before the free. Tests install one to check that freed secrets are zero;
// the program leaves it empty.
using freed_block_observer = void (*)(const void* p, std::size_t n);
void set_freed_block_observer(freed_block_observer observer) noexcept;
void notify_freed_block(const void* p, std::size_t n) noexcept;

// An allocator that wipes what it frees: a vector that grows, shrinks or dies
// leaves no copy of its bytes behind in the heap.
template <class T>
struct wiping_allocator {
    using value_type = T;
    wiping_allocator() noexcept = default;
    template <class U>
    wiping_allocator(const wiping_allocator<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept {
        secure_wipe(p, n * sizeof(T));
        notify_freed_block(p, n * sizeof(T));
        ::operator delete(p);
    }
    template <class U>
    bool operator==(const wiping_allocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const wiping_allocator<U>&) const noexcept { return false; }
};

template <class T>
using secure_vector = std::vector<T, wiping_allocator<T>>;

// Secret bytes: keys, key streams, stretching scratch, deciphered headers.
using secure_buffer = secure_vector<std::uint8_t>;

// Secret text (passphrases, headers that carry keys). Its whole storage is
// wiped, not only the characters it holds now: a string keeps earlier,
// longer text past its end, and a short one lives in a buffer inside the
// object that the allocator never sees (and that keeps its bytes when the
// string moves to the heap or is moved from). Destruction, clear, assignment
// and the source of a move are all wiped so.
class secure_string : public std::basic_string<char, std::char_traits<char>, wiping_allocator<char>> {
    using base = std::basic_string<char, std::char_traits<char>, wiping_allocator<char>>;
public:
    using base::base;
    secure_string(const base& s) : base(s) {}
    secure_string(base&& s) : base(std::move(s)) { wipe_storage(s); }
    secure_string(const secure_string&) = default;
    secure_string(secure_string&& s) noexcept : base(std::move(static_cast<base&>(s))) { s.wipe(); }
    secure_string& operator=(const secure_string& s) {
        if (this != &s) {
            wipe();
            base::operator=(s);
        }
        return *this;
    }
    secure_string& operator=(secure_string&& s) noexcept {
        if (this != &s) {
            wipe();
            base::operator=(std::move(static_cast<base&>(s)));
            s.wipe();
        }
        return *this;
    }
    secure_string& operator=(const char* s) {
        wipe();
        base::operator=(s);
        return *this;
    }
    // Every other form of assign: the earlier text is wiped first. (Not for
    // a part of the string itself.)
    template <class... A>
    secure_string& assign(A&&... a) {
        wipe();
        base::assign(std::forward<A>(a)...);
        return *this;
    }
    ~secure_string() { wipe(); }
    void clear() noexcept { wipe(); }
    // Zeros the whole storage and empties the string; a heap block goes
    // back (wiped by the allocator) and the string is left in its own,
    // zeroed buffer.
    void wipe() noexcept { wipe_storage(*this); }

private:
    static void wipe_storage(base& s) noexcept {
        // capacity() characters and the terminal null.
        secure_wipe(&s[0], s.capacity() + 1);
        s.clear();
        try {
            // An empty string that gives its heap block back returns to its
            // in-object buffer, which may still hold a text from before it
            // grew.
            s.shrink_to_fit();
        } catch (...) {
        }
        secure_wipe(&s[0], s.capacity() + 1);
    }
};

// Runs a function on every way out of a scope, unless dismissed: "wipe the
// key and fail" in one place instead of before every early return.
template <class F>
class scope_exit {
public:
    explicit scope_exit(F f) : f_(std::move(f)) {}
    ~scope_exit() {
        if (armed_) f_();
    }
    scope_exit(const scope_exit&) = delete;
    scope_exit& operator=(const scope_exit&) = delete;
    void dismiss() noexcept { armed_ = false; }
private:
    F f_;
    bool armed_ = true;
};
template <class F>
scope_exit<F> on_exit(F f) { return scope_exit<F>(std::move(f)); }

// Wipes a plain buffer that someone else owns (a std::string filled by a
// library call, a stack array) when the scope ends.
class wipe_on_exit {
public:
    wipe_on_exit(void* p, std::size_t n) noexcept : p_(p), n_(n) {}
    template <class C>
    explicit wipe_on_exit(C& c) noexcept : p_(c.empty() ? nullptr : &c[0]), n_(c.size() * sizeof(c[0])) {}
    ~wipe_on_exit() { secure_wipe(p_, n_); }
    wipe_on_exit(const wipe_on_exit&) = delete;
    wipe_on_exit& operator=(const wipe_on_exit&) = delete;
private:
    void* p_;
    std::size_t n_;
};

// Takes a block that an interface handed out with malloc (n bytes; nullptr
// gives an empty buffer) into a secure_buffer, wiping and freeing the
// original on every way out. The observer sees the original go as well.
inline secure_buffer adopt_malloced(void* block, std::size_t n) {
    auto release = on_exit([&] {
        if (block == nullptr) return;
        secure_wipe(block, n);
        notify_freed_block(block, n);
        std::free(block);
    });
    auto* b = static_cast<const std::uint8_t*>(block);
    return b ? secure_buffer(b, b + n) : secure_buffer();
}

}  // namespace qv
