"""Inputs to the program and their confirmation.

Every input leaves through Inputs.send: an accessible action (a button
pressed, a menu item chosen; sent by a short-lived gdbus on a connection of
its own, as a button's handler runs inside the call and a modal window it
opens would hold the run's connection), a field's text set through its
editable-text interface, or a key or a click through xdotool. With
QV_E2E_CHAOS=1 every input waits a random 0-1.5 s and one in 15 is dropped.

An input says what it expects, and only that confirms it. It counts as lost,
and is sent again (at most `tries` times in all), only when the program kept
answering for `settle` seconds (scaled) and nothing changed: no window came
or went and the action it was sent by is no longer under way. A program too
busy to answer may be handling it, so that time is no evidence of a loss.
A window that came and is not the one expected confirms nothing: the input
fails at its deadline, naming the window it awaited (when its expectation
says so, see Awaited) and the windows that came instead.
"""

import os
import subprocess
import time

from access import NoAnswer, action_index, ask, extents, name

POINTER_REST = (1275, 1019)   # the screen's corner, away from every window


class Awaited:
    """An input's expected state together with its words ("the window
    \"Details\""), which a failure quotes; called as the state itself."""

    def __init__(self, words, holds):
        self.words = words
        self.holds = holds

    def __call__(self):
        return self.holds()


def window_words(w):
    title = name(w)
    return "the window \"%s\"" % title if title else "a window without a title"


class Inputs:
    def __init__(self, run, chaos, rng):
        self.run = run
        self.chaos = chaos
        self.rng = rng
        self.sent = self.dropped = self.retries = self.retried_inputs = 0
        self.helpers = []      # the gdbus processes of accessible actions
        self.address_of = {}
        self.drop_next = 0     # inputs to drop whatever the chaos (the harness's self-test)

    def send(self, what, fn):
        """The one way an input leaves the run."""
        if self.chaos:
            time.sleep(self.rng.uniform(0, 1.5))
        if self.drop_next or (self.chaos and self.rng.randrange(15) == 0):
            self.drop_next = max(0, self.drop_next - 1)
            self.dropped += 1
            self.run.log("chaos: dropped %s" % what)
            return
        self.sent += 1
        try:
            fn()
        except NoAnswer:
            # It may have arrived all the same: the confirmation tells.
            self.run.log("no answer while sending %s: the program is busy" % what)

    def under_way(self):
        """An accessible action whose call has not returned: its handler runs
        (or a modal window it opened stands)."""
        self.helpers = [h for h in self.helpers if h.poll() is None]
        return bool(self.helpers)

    def stop(self):
        for h in self.helpers:
            if h.poll() is None:
                h.kill()
            h.wait()
        self.helpers = []

    def act(self, acc, what, action="click"):
        """An accessible action of a widget (a button pressed, an item chosen)."""
        def fn():
            i = action_index(acc, action)
            if i is None:
                return
            address = self.direct_address(acc)
            self.helpers.append(subprocess.Popen(
                ["gdbus", "call", "--address", address, "--dest", acc.app.bus_name,
                 "--object-path", acc.path, "--method", "org.a11y.atspi.Action.DoAction", str(i),
                 "--timeout", "3600"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.send(what, fn)

    def direct_address(self, acc):
        """The program's own address for direct connections (one per start).
        A program that does not reply is busy (NoAnswer); one that replies
        with no address cannot be driven at all, which fails the run: an
        input that cannot be sent must not pass for one that was lost."""
        key = (self.run.program.pid, acc.app.bus_name)
        if self.address_of.get("key") != key:
            bus = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                  "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                                 capture_output=True, text=True).stdout.split("'")
            got = subprocess.run(["gdbus", "call", "--address", bus[1] if len(bus) > 1 else "",
                                  "--dest", acc.app.bus_name, "--object-path", "/org/a11y/atspi/accessible/root",
                                  "--method", "org.a11y.atspi.Application.GetApplicationBusAddress"],
                                 capture_output=True, text=True)
            parts = got.stdout.split("'")
            if got.returncode != 0 or len(parts) < 2:
                raise NoAnswer("no address for direct calls: %s" % got.stderr.strip())
            if not parts[1]:
                # The toolkit's bridge could not listen on its socket (in
                # XDG_RUNTIME_DIR; the bus library takes at most 99 bytes of
                # path).
                self.run.fail("the program gives no address for direct calls (its socket in %s)"
                              % os.environ.get("XDG_RUNTIME_DIR", "XDG_RUNTIME_DIR"))
            self.address_of = {"key": key, "address": parts[1]}
        return self.address_of["address"]

    def set_text(self, acc, text, what):
        self.send(what, lambda: ask(lambda: acc.set_text_contents(text)))

    def xdotool(self, what, *args):
        self.send(what, lambda: subprocess.call(["xdotool"] + list(args), stderr=subprocess.DEVNULL))

    def click_at(self, acc, what):
        """A mouse click in the middle of the widget, at the place the bus
        gives; then the pointer leaves the windows (no tool tip in the way)."""
        ext = extents(acc)
        if not ext:
            return
        x, y = ext[0] + ext[2] // 2, ext[1] + ext[3] // 2
        self.xdotool(what, "mousemove", str(x), str(y), "click", "1",
                     "mousemove", str(POINTER_REST[0]), str(POINTER_REST[1]))

    def confirmed(self, what, send, expect, tries=6, settle=4.0, needs=None, secs=60, tend=None):
        """Sends an input once needs() holds (when given) and until expect()
        holds; returns expect()'s answer. Fails when it does not hold within
        secs (scaled) of the first send, or was lost `tries` times. tend,
        when given, answers the messages that come meanwhile."""
        run = self.run
        deadline = None
        for attempt in range(tries):
            if needs is not None:
                def ready():
                    got = expect()
                    return ("done", got) if got else (("ready", None) if needs() else None)
                state, got = run.wait("the state %s needs" % what, ready)
                if state == "done":
                    return got
            if attempt:
                self.retries += 1
                if attempt == 1:
                    self.retried_inputs += 1
                run.log("retry: %s (%d of %d)" % (what, attempt + 1, tries))
            before = run.wait("the program's windows before %s" % what, lambda: (run.screen.windows(),))[0]
            send()
            deadline = deadline or run.deadline(secs)
            got = self.outcome(what, expect, before, settle * run.slow, deadline, tend)
            if got:
                return got
        run.fail("%s had no effect after %d tries" % (what, tries))

    def outcome(self, what, expect, before, settle, deadline, tend):
        """expect()'s answer once it holds; None when the input was lost."""
        run = self.run
        taken = False
        answered_since = run.clock()
        while True:
            try:
                got = expect()
                if got:
                    return got
                taken = taken or run.screen.windows() != before
                if tend is not None:
                    tend()
            except NoAnswer:
                answered_since = run.clock()
            run.check_alive(what)
            if deadline.over():
                run.fail("waited %d s for %s to take effect%s" % (deadline.secs, what, self.instead(expect, before)))
            if not taken and not self.under_way() and run.clock() - answered_since >= settle:
                return None
            time.sleep(0.3)

    def instead(self, expect, before):
        """The words a failed input ends with: the state it awaited, when its
        expectation has words, and the windows that came since it was sent."""
        awaited = getattr(expect, "words", None)
        try:
            came = [window_words(w) for w in self.run.screen.windows() if w not in before]
        except NoAnswer:
            came = []
        said = ": it awaited %s" % awaited if awaited else ""
        if came:
            said += "%s%s came instead" % (", and " if awaited else "; ", " and ".join(came))
        return said
