#include "memblo.h"
#include "keyed.h"
#include "mixers.h"

#include "messages.h"
#include <wx/intl.h>

#include "worker_pool.h"
#include "oneway_internal.h"


#include <cstdlib>
#include <new>

#include "secure_buffer.h"

namespace {

// The blocks hold lanes of keyed developments: they come from the wiping
// allocator, which wipes them when they go. nullptr when memory ran out.
unsigned char* new_block(std::int32_t size) {
    try {
        return qv::wiping_allocator<unsigned char>().allocate(static_cast<std::size_t>(size ? size : 1));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void free_block(unsigned char* p, std::int32_t size) {
    if (p) qv::wiping_allocator<unsigned char>().deallocate(p, static_cast<std::size_t>(size ? size : 1));
}

}  // namespace

memblo::~memblo() { release(); }

void memblo::release() {
    if (blocks) {
        for (std::int32_t i = 0; i < count; ++i) free_block(blocks[i], size);
        std::free(blocks);
    }
    blocks = nullptr;
    assigned = 0;
}

void memblo::assign(std::int32_t new_size, std::int32_t new_count) {
    release();
    count = new_count;
    size = new_size;
    if (new_count < 0 || new_size < 0) {
        show_news(qv::tr("memblo assignement failed(1)"));
        count = 0;
        return;
    }
    blocks = static_cast<unsigned char**>(std::malloc(sizeof(unsigned char*) * (new_count ? new_count : 1)));
    if (!blocks) {
        show_news(qv::tr("memblo assignement failed(1)"));
        count = 0;
        return;
    }
    for (std::int32_t i = 0; i < new_count; ++i) {
        blocks[i] = new_block(new_size);
        if (!blocks[i]) {
            show_news(qv::tr("memblo assignement failed(2)"));
            for (std::int32_t k = 0; k < i; ++k) free_block(blocks[k], size);
            std::free(blocks);
            blocks = nullptr;
            count = 0;
            return;
        }
    }
    assigned = 1;
}

unsigned char* memblo::get_block(std::int32_t index) {
    if (assigned == 1 && blocks && index >= 0 && index < count) return blocks[index];
    show_news(qv::tr("illegal request in memblo"));
    return nullptr;
}

int memblo::reassign(std::int32_t, std::int32_t new_count) {
    // Fewer entries than blocks would write past the array: refuse.
    if (new_count < count) {
        show_news(qv::tr("memblo reassignement failed(1)"));
        return 0;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        free_block(blocks[i], size);
        blocks[i] = nullptr;
    }
    auto* grown = static_cast<unsigned char**>(
        std::realloc(blocks, sizeof(unsigned char*) * (new_count ? new_count : 1)));
    if (!grown) {
        show_news(qv::tr("memblo reassignement failed(1)"));
        std::free(blocks);
        blocks = nullptr;
        assigned = 0;
        count = 0;
        return 0;
    }
    blocks = grown;
    for (std::int32_t i = 0; i < count; ++i) {
        blocks[i] = new_block(size);
        if (!blocks[i]) {
            show_news(qv::tr("memblo assignement failed(2)"));
            for (std::int32_t k = 0; k < i; ++k) free_block(blocks[k], size);
            std::free(blocks);
            blocks = nullptr;
            assigned = 0;
            count = 0;
            return 0;
        }
    }
    assigned = 1;
    return 1;
}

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
