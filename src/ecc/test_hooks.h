// Switches that let the tests reach paths the program takes only when the
// system refuses something, or compare a fast road with the plain one. The
// program itself never changes them; they live here, together, so that no
// source file keeps a switch of its own.
#pragma once
#include <atomic>

namespace ecc_test_hooks {

// Every helper thread of the scalar multiplication fails to start; the
// caller then does the doublings itself.
inline std::atomic<bool> fail_multiply_helper{false};

// The verification's worker thread fails to start ("Can't create the
// thread!"); the caller then forms both products.
inline std::atomic<bool> fail_verify_worker{false};

// Repeated products of a domain's base point read its multiples from a
// table; off, every product takes the general road. The points (and so the
// stretched keys and signatures) are the same either way.
inline std::atomic<bool> base_point_table{true};

// Sets a switch for the life of a scope and puts the old value back.
class scoped_switch {
public:
    scoped_switch(std::atomic<bool>& hook, bool on) : hook_(hook), saved_(hook.exchange(on)) {}
    ~scoped_switch() { hook_.store(saved_); }
    scoped_switch(const scoped_switch&) = delete;
    scoped_switch& operator=(const scoped_switch&) = delete;

private:
    std::atomic<bool>& hook_;
    bool saved_;
};

}  // namespace ecc_test_hooks
