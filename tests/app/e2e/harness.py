"""The end-to-end run's steps, waits and failures.

The run drives the real program from outside and reads its state through the
accessibility bus (access.py: the questions; screen.py: the windows;
messages.py: the messages; inputs.py: inputs and their confirmation;
drive.py: buttons, fields, menus and choosers). A step names what it is
doing and the message texts it expects; anything else the program shows
fails it, with its text, and so does the program's end while the run waits
or sends, with its exit status or signal.

Every wait ends at an absolute deadline, its time times QV_E2E_SLOW (see
clock.py); a question the program does not answer is asked again until
then, never taken for an answer.
"""

import os
import random
import subprocess
import sys
import time

import access
import messages
from access import NoAnswer
from clock import Deadline, Failed, slow_factor
from inputs import Inputs
from program import Program
from screen import Screen

__all__ = ["Failed", "Run"]


# How long the bus waits for the program's reply to one question.
BUS_TIMEOUT_MS = 3000

class Run:
    def __init__(self, program, out, environ=os.environ):
        self.out = out
        slow = slow_factor(environ)
        if slow is None:
            print("QV_E2E_SLOW must be a whole number of at least 1", file=sys.stderr)
            sys.exit(2)
        self.slow = slow
        chaos = environ.get("QV_E2E_CHAOS", "") == "1"
        seed = environ.get("QV_E2E_SEED") or str(int(time.time() * 1000) % 1000000)
        self.started = time.monotonic()
        self.step_name = "start"
        self.step_started = self.started
        self.program = Program(program, out)
        self.alive_expected = False     # the program runs and must not end
        self.messages = messages.Messages(self.log)
        self.screen = Screen(self.program, self.messages.notice)
        self.inputs = Inputs(self, chaos, random.Random(seed))
        access.set_timeout(BUS_TIMEOUT_MS, BUS_TIMEOUT_MS)
        access.watch(self.program.running)
        self.log("chaos: inputs delayed 0-1.5 s, one in 15 dropped (seed %s)" % seed if chaos
                 else "inputs: sent as they are due")

    # -- log, steps, failure
    def log(self, text):
        print(text, flush=True)

    def step(self, text, expect=()):
        """A new step; `expect` holds the parts of the message texts it may
        see (strings, or compiled patterns)."""
        self.step_name = text
        self.step_started = time.monotonic()
        self.messages.expect(text, expect)
        self.log("step: %s (%s)" % (text, time.strftime("%H:%M:%S")))

    def expect(self, *texts):
        """The messages the rest of the step may see, in place of those
        given before."""
        self.messages.expect(self.step_name, texts)

    def fail(self, what):
        raise Failed(what)

    def clock(self):
        return time.monotonic()

    def deadline(self, secs):
        return Deadline(secs * self.slow)

    def check_alive(self, what):
        """Fails when the program ended while it should run."""
        if self.alive_expected and not self.program.running():
            self.alive_expected = False
            self.fail("the program %s while the run waited for %s; its log ends: %s"
                      % (self.program.ended(), what, self.program.log_tail()))

    def report_failure(self, what):
        now = time.monotonic()
        print("FAIL: %s: %s (%d s into the step, %d s into the run)"
              % (self.step_name, what, now - self.step_started, now - self.started), file=sys.stderr, flush=True)
        self.messages.holding = False
        shot = os.path.join(self.out, "failure_screen.xwd")
        if subprocess.call(["xwd", "-root", "-silent", "-out", shot], stderr=subprocess.DEVNULL) == 0:
            print("FAIL: the screen at that moment: %s" % shot, file=sys.stderr)
        tree = os.path.join(self.out, "failure_windows.txt")
        try:
            ws = self.screen.windows()
            with open(tree, "w") as f:
                for w in ws:
                    f.write("\n".join(access.dump(w)) + "\n\n")
            print("FAIL: the program's windows as the accessibility bus showed them: %s" % tree,
                  file=sys.stderr)
        except NoAnswer:
            print("FAIL: no window list: the program did not answer", file=sys.stderr)

    def summary(self):
        i = self.inputs
        self.log("inputs: %d sent, %d dropped by chaos, %d retried (%d retries); %d s"
                 % (i.sent, i.dropped, i.retried_inputs, i.retries, time.monotonic() - self.started))

    # -- the program
    def start_program(self, log_name):
        self.screen.restarted()
        self.program.start(log_name)
        self.alive_expected = True

    def ended_as_expected(self):
        self.alive_expected = False

    def stop_program(self):
        self.alive_expected = False
        self.program.stop()
        self.inputs.stop()

    def running(self):
        return self.program.running()

    # -- waiting
    def wait(self, what, cond, secs=60, tend=None):
        """Polls cond() until it gives something true, and returns it; tend,
        when given, is called at each look (messages answered meanwhile).
        Fails at the deadline (secs times QV_E2E_SLOW), and at once when
        the program ends."""
        deadline = self.deadline(secs)
        silent_since = None
        while True:
            asked = self.clock()
            try:
                got = cond()
                answered = self.clock()
                if got:
                    if deadline.elapsed() > deadline.secs / 2:
                        self.log("slow: %s took %d s of its %d s" % (what, deadline.elapsed(), deadline.secs))
                    return got
                if tend is not None:
                    tend()
                # A question the bus held past its own timeout was one the
                # program sat on: that time it did not answer, even when an
                # answer came at last.
                if answered - asked > BUS_TIMEOUT_MS / 1000:
                    silent_since = silent_since or asked
                else:
                    silent_since = None
            except NoAnswer:
                silent_since = silent_since or asked
            self.check_alive(what)
            if deadline.over():
                self.fail("waited %d s for %s%s" % (
                    deadline.secs, what, "" if silent_since is None else
                    "; the program has not answered for the last %d s" % (self.clock() - silent_since)))
            time.sleep(0.2)

    def settled(self, what, cond, quiet=2.0):
        """cond() holds over `quiet` seconds (scaled) of the program's answers."""
        state = {"since": None}

        def held():
            try:
                ok = cond()
            except NoAnswer:
                state["since"] = None
                raise
            if not ok:
                state["since"] = None
                return False
            state["since"] = state["since"] or self.clock()
            return self.clock() - state["since"] >= quiet * self.slow
        return self.wait(what, held)

    # -- the screen and inputs, as the steps use them
    def window(self, **where):
        return self.screen.window(**where)

    def windows(self):
        return self.screen.windows()

    def free(self, win):
        return self.screen.free(win)

    def gone(self, win):
        return self.screen.gone(win)

    def main_window(self):
        return self.screen.main_window()

    def act(self, acc, what, action="click"):
        self.inputs.act(acc, what, action)

    def confirmed(self, what, send, expect, **kw):
        return self.inputs.confirmed(what, send, expect, **kw)

    def others(self):
        return self.screen.others()

    def tend(self):
        return messages.tend(self)

    def answer(self, w):
        messages.answer(self, w)

    def settle_messages(self, what, check=None):
        messages.settle(self, what, check=check)

    @property
    def noticed(self):
        return self.messages.noticed

    def texts_since(self, mark):
        return self.messages.since(mark)
