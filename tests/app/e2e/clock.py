"""Deadlines of the end-to-end run, and the failure a step ends in.

Every wait ends at an absolute deadline: its time times QV_E2E_SLOW, counted
on the monotonic clock from the moment the wait began. Nothing the program
does moves a deadline; a program that is merely slow needs a larger
QV_E2E_SLOW, not a run that waits for ever.
"""

import os
import time


def slow_factor(environ=os.environ):
    """QV_E2E_SLOW as a whole number of at least 1; unset or empty is 1 (as in
    run_program_e2e.sh). None when it is anything else."""
    value = environ.get("QV_E2E_SLOW") or "1"
    if not (value.isascii() and value.isdigit()) or int(value) < 1:
        return None
    return int(value)


class Deadline:
    def __init__(self, secs):
        self.secs = secs
        self.start = time.monotonic()
        self.end = self.start + secs

    def over(self):
        return time.monotonic() >= self.end

    def elapsed(self):
        return time.monotonic() - self.start


class Failed(Exception):
    """A step's check failed; the message says what was awaited or seen."""
