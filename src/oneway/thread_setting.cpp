#include "thread_setting.h"

#include <atomic>

namespace {

constexpr int initial_setting = 5;

// Constant-initialised, so it is usable from any static initialiser.
std::atomic<const int*> installed_setting{nullptr};

}  // namespace

void set_thread_setting(const int* setting) { installed_setting.store(setting); }

int thread_setting() {
    const int* setting = installed_setting.load();
    return setting ? *setting : initial_setting;
}
