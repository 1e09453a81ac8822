// The multithreading setting (0 to 10) that the one-way functions, the file
// hashes and the cipher engines read at each multi-lane step; the bytes never
// depend on it. These layers do not reach for the program's setting: the
// program points them at it at start-up. Until then, and in programs that
// never do, the setting reads 5, its initial value.
#pragma once

// Points the readers at `setting`, which must outlive its use; nullptr goes
// back to the fixed 5. Thread-safe; the value is read afresh at every step.
void set_thread_setting(const int* setting);

// The current value of the setting.
int thread_setting();
