// Whether an operation may start a worker thread of its own. With
// caller_only no thread is ever started: the work happens on the caller, as
// when the system refuses a thread, and the outcome is the same.
#pragma once

enum class thread_use { worker, caller_only };

// How the last attempt to start a worker went: the system may refuse to
// create the thread, or refuse to run one it created.
enum class thread_start { started, not_created, not_run };
