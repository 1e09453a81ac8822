// A persistent set of worker threads that runs the one-way workers, so that a
// development does not start a thread per lane on every call.
//
// A task is run exactly once, either by a pool thread or, when no pool thread
// has taken it yet, by the thread that waits for it. Waiting therefore never
// blocks on a task that nobody runs, also when tasks wait for tasks of their
// own (a keyed-development worker running threaded lanes).
#pragma once
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace qv_oneway {

class PoolTask {
public:
    explicit PoolTask(std::function<void()> fn) : fn_(std::move(fn)) {}
    // Runs the task here unless someone already has; true when this call ran it.
    bool try_run();
    // Returns once the task has run (running it here if nobody has started it).
    void wait();
    // Drops the task if nobody has started it; else waits for it to finish.
    void cancel_or_wait();

private:
    std::function<void()> fn_;
    std::atomic<int> state_{0};  // 0 queued, 1 running, 2 done
    std::mutex m_;
    std::condition_variable done_;
};

// Queues a task for the pool threads; false when no pool thread can be started.
bool pool_submit(const std::shared_ptr<PoolTask>& task);

}  // namespace qv_oneway
