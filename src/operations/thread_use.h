// Whether an operation may start a worker thread of its own. With
// caller_only no thread is ever started: the work happens on the caller, as
// when the system refuses a thread, and the outcome is the same.
#pragma once

enum class thread_use { worker, caller_only };
