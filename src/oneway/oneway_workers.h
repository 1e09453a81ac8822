// The worker threads that run one computation of the one-way functions each.
#pragma once
#include <cstdint>
#include <memory>

namespace qv_oneway {
class PoolTask;
}

// A joinable worker: Create, Run, then Wait before the creator touches the
// worker's buffers or result byte; then delete it. Workers never show a
// window: a message raised in Entry is handed to the GUI thread or printed.
// Entry runs on a persistent pool thread (or on the waiting thread when no
// pool thread has taken it by then); the bytes are the same either way.
class oneway_worker {
public:
    oneway_worker() = default;
    virtual ~oneway_worker();
    oneway_worker(const oneway_worker&) = delete;
    oneway_worker& operator=(const oneway_worker&) = delete;

    bool Create() { return true; }  // nothing to prepare; kept for the protocol
    bool Run();                     // false when the thread cannot be started
    void Wait();                    // blocks until Entry has returned

protected:
    virtual int Entry() = 0;

private:
    std::shared_ptr<qv_oneway::PoolTask> task_;
};

// Runs one lane mixer, bytadd.
class badd_thr : public oneway_worker {
public:
    std::int32_t len = 0;
    const unsigned char* src = nullptr;
    unsigned char* dst = nullptr;
    std::int32_t rounds = 0;
    std::uint32_t a = 0;
    std::int8_t b = 0;
    unsigned char* result = nullptr;

protected:
    int Entry() override;
};

// Runs one lane mixer: bytadd when `variant` is nonzero, else bytmult.
class oneway_thr : public badd_thr {
public:
    unsigned char variant = 0;

protected:
    int Entry() override;
};

// Runs one lane mixer, bytmult.
class bmul_thr : public badd_thr {
protected:
    int Entry() override;
};

// Runs one keyed development k_develop_f4 (never with a memblo).
class kdev_thr : public oneway_worker {
public:
    std::int32_t len = 0;
    unsigned char* buf = nullptr;
    std::int32_t keylen = 0;
    const unsigned char* key = nullptr;
    std::int32_t datalen = 0;
    const unsigned char* data = nullptr;
    std::int32_t rounds = 0;
    std::int32_t algorithm = 0;
    unsigned char* result = nullptr;

protected:
    int Entry() override;
};
