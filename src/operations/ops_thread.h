// Internal to the operations library: one joinable worker thread that runs a
// body and is waited for by the thread that started it.
#pragma once
#include <functional>
#include <memory>
#include <utility>

#include <wx/thread.h>

#include "thread_use.h"

namespace ops {

class joinable_job : public wxThread {
public:
    explicit joinable_job(std::function<void()> body) : wxThread(wxTHREAD_JOINABLE), body_(std::move(body)) {}

    // A started worker, or null when the system refused a thread; `how`
    // says which step it refused.
    static std::unique_ptr<joinable_job> start(std::function<void()> body, thread_start* how = nullptr) {
        auto job = std::make_unique<joinable_job>(std::move(body));
        thread_start result = thread_start::started;
        if (job->Create() != wxTHREAD_NO_ERROR)
            result = thread_start::not_created;
        else if (job->Run() != wxTHREAD_NO_ERROR)
            result = thread_start::not_run;
        if (how) *how = result;
        if (result != thread_start::started) return nullptr;
        return job;
    }

protected:
    ExitCode Entry() override {
        body_();
        return nullptr;
    }

private:
    std::function<void()> body_;
};

}  // namespace ops
