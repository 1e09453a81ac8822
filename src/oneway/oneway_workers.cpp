#include "oneway_workers.h"

#include "keyed.h"
#include "mixers.h"
#include "worker_pool.h"

oneway_worker::~oneway_worker() {
    // The creator waits before deleting a worker; should it not have, a task
    // that has not started is dropped (the derived part is already gone) and
    // a running one is waited for.
    if (task_) task_->cancel_or_wait();
}

bool oneway_worker::Run() {
    if (task_) return false;
    auto task = std::make_shared<qv_oneway::PoolTask>([this] { Entry(); });
    if (!qv_oneway::pool_submit(task)) return false;
    task_ = std::move(task);
    return true;
}

void oneway_worker::Wait() {
    if (task_) task_->wait();
}

int oneway_thr::Entry() {
    const std::uint32_t bb = static_cast<std::uint32_t>(static_cast<std::int32_t>(b));
    *result = static_cast<unsigned char>(variant ? bytadd(len, src, dst, rounds, a, bb)
                                                 : bytmult(len, src, dst, rounds, a, bb));
    return 0;
}

int badd_thr::Entry() {
    *result = static_cast<unsigned char>(
        bytadd(len, src, dst, rounds, a, static_cast<std::uint32_t>(static_cast<std::int32_t>(b))));
    return 0;
}

int bmul_thr::Entry() {
    *result = static_cast<unsigned char>(
        bytmult(len, src, dst, rounds, a, static_cast<std::uint32_t>(static_cast<std::int32_t>(b))));
    return 0;
}

int kdev_thr::Entry() {
    *result = k_develop_f4(len, buf, keylen, key, datalen, data, rounds,
                           static_cast<unsigned>(algorithm), nullptr)
                  ? 1
                  : 0;
    return 0;
}
