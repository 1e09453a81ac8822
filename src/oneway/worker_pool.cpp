#include "worker_pool.h"

#include <deque>
#include <system_error>

#include <pthread.h>
#include <thread>
#include <vector>

namespace qv_oneway {

bool PoolTask::try_run() {
    int expected = 0;
    if (!state_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
    fn_();
    {
        std::lock_guard<std::mutex> lock(m_);
        state_.store(2, std::memory_order_release);
    }
    done_.notify_all();
    return true;
}

void PoolTask::wait() {
    if (try_run()) return;
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return state_.load(std::memory_order_acquire) == 2; });
}

void PoolTask::cancel_or_wait() {
    int expected = 0;
    if (state_.compare_exchange_strong(expected, 2, std::memory_order_acq_rel)) return;
    std::unique_lock<std::mutex> lock(m_);
    done_.wait(lock, [this] { return state_.load(std::memory_order_acquire) == 2; });
}

namespace {

// Set in the child of a fork(). The child has none of the pool threads, and
// the pool's mutex and condition variable may have been caught mid-use by
// them, so the child must not touch either.
std::atomic<bool> forked{false};

class Pool {
public:
    Pool() { pthread_atfork(nullptr, nullptr, [] { forked.store(true, std::memory_order_relaxed); }); }

    ~Pool() {
        if (forked.load(std::memory_order_relaxed)) {
            // The handles name threads of the parent: neither join nor
            // destroy them.
            new std::vector<std::thread>(std::move(threads_));
            return;
        }
        {
            std::lock_guard<std::mutex> lock(m_);
            stop_ = true;
        }
        cv_.notify_all();
        for (auto& t : threads_) t.join();
    }

    bool submit(const std::shared_ptr<PoolTask>& task) {
        // Left unqueued, the task is run by the thread that waits for it.
        if (forked.load(std::memory_order_relaxed)) return true;
        {
            std::lock_guard<std::mutex> lock(m_);
            if (threads_.empty() && !start_threads()) return false;
            queue_.push_back(task);
        }
        cv_.notify_one();
        return true;
    }

private:
    // Called with m_ held.
    bool start_threads() {
        unsigned n = std::thread::hardware_concurrency();
        if (n < 4) n = 4;
        if (n > 64) n = 64;
        for (unsigned i = 0; i < n; ++i) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error&) {
                break;
            }
        }
        return !threads_.empty();
    }

    void run() {
        for (;;) {
            std::shared_ptr<PoolTask> task;
            {
                std::unique_lock<std::mutex> lock(m_);
                cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
                if (queue_.empty()) return;
                task = std::move(queue_.front());
                queue_.pop_front();
            }
            task->try_run();
        }
    }

    std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::shared_ptr<PoolTask>> queue_;
    std::vector<std::thread> threads_;
    bool stop_ = false;
};

Pool& pool() {
    static Pool p;
    return p;
}

}  // namespace

bool pool_submit(const std::shared_ptr<PoolTask>& task) { return pool().submit(task); }

}  // namespace qv_oneway
