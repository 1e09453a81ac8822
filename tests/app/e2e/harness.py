"""Window and widget helpers of the end-to-end run.

The run drives the real program from outside and reads its state through the
accessibility bus: windows, buttons, fields and menus are found by their
labels, and every input is confirmed by the state it causes. An input that
did not take effect (a key or a click the toolkit never saw) is sent again,
a bounded number of times, and the log says so ("retry: ...").

Inputs (all through Run.send, the one place that sends anything):
  - an accessible action (a button pressed, a menu item activated),
  - a field's text set through its editable-text interface,
  - a key or a click through xdotool (where only a real event will do).
With QV_E2E_CHAOS=1 every input waits a random 0-1.5 s and one in 15 is
dropped unsent: the run must pass all the same.

Waiting: a deadline counts only the time in which the program makes no
progress (processor time of the program and the processes it started), so a
long computation on a loaded machine does not end the run; QV_E2E_SLOW
multiplies every deadline.
"""

import os
import random
import subprocess
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

MAIN_TITLE = "Crypto Tools"
ROLE = Atspi.Role
STATE = Atspi.StateType
EDITABLE_ROLES = (ROLE.TEXT, ROLE.PASSWORD_TEXT, ROLE.SPIN_BUTTON, ROLE.ENTRY)
ANSWER_LABELS = ("Ok", "OK", "Yes", "Close")   # the button that takes a message
POINTER_REST = (1275, 1019)   # the screen's corner, away from every window


class Failed(Exception):
    """A step's check failed; the message says what was awaited."""


def norm(text):
    """Labels compared without their line breaks and runs of blanks."""
    return " ".join((text or "").split())


def quiet_call(fn, default=None):
    """A query of a window that may be gone or busy: no answer is 'no'."""
    try:
        return fn()
    except (GLib.Error, RuntimeError, AttributeError, TypeError):
        return default


# ---- widgets -----------------------------------------------------------------------

def role(acc):
    return quiet_call(acc.get_role)


def name(acc):
    return quiet_call(acc.get_name, "") or ""


def has_state(acc, state):
    return bool(quiet_call(lambda: acc.get_state_set().contains(state), False))


def showing(acc):
    return has_state(acc, STATE.SHOWING)


def children(acc):
    n = quiet_call(acc.get_child_count, 0) or 0
    out = []
    for i in range(n):
        c = quiet_call(lambda: acc.get_child_at_index(i))
        if c is not None:
            out.append(c)
    return out


def descendants(acc, only_showing=True, depth=24):
    """The widgets under acc, breadth first; hidden branches left out."""
    level = [acc]
    for _ in range(depth):
        nxt = []
        for a in level:
            for c in children(a):
                if only_showing and not showing(c) and role(c) not in (ROLE.MENU, ROLE.MENU_ITEM):
                    continue
                yield c
                nxt.append(c)
        if not nxt:
            return
        level = nxt


def text_of(acc):
    return quiet_call(lambda: acc.get_text(0, -1), "") or ""


def extents(acc):
    """(x, y, width, height) on the screen, or None."""
    r = quiet_call(lambda: acc.get_extents(Atspi.CoordType.SCREEN))
    return (r.x, r.y, r.width, r.height) if r is not None else None


def action_index(acc, wanted):
    n = quiet_call(acc.get_n_actions, 0) or 0
    for i in range(n):
        if quiet_call(lambda: acc.get_action_name(i)) == wanted:
            return i
    return 0 if n and wanted is None else None


def labelled_by(acc):
    """The names of the labels the widget says it is labelled by."""
    out = []
    for rel in quiet_call(acc.get_relation_set, []) or []:
        if quiet_call(rel.get_relation_type) == Atspi.RelationType.LABELLED_BY:
            for i in range(quiet_call(rel.get_n_targets, 0) or 0):
                t = quiet_call(lambda: rel.get_target(i))
                if t is not None:
                    out.append(norm(name(t)))
    return out


def find(win, pred):
    for a in descendants(win):
        if quiet_call(lambda: pred(a), False):
            return a
    return None


def button(win, label):
    return find(win, lambda a: role(a) in (ROLE.PUSH_BUTTON, ROLE.TOGGLE_BUTTON, ROLE.CHECK_BOX)
                and norm(name(a)) == norm(label))


def field(win, label):
    """The text field the label names: by the label beside it, else by the
    field's own accessible name."""
    want = norm(label)
    editable = [a for a in descendants(win) if role(a) in EDITABLE_ROLES]
    for a in editable:
        if want in labelled_by(a):
            return a
    for a in editable:
        if norm(name(a)) == want:
            return a
    return None


def texts(win):
    """The labels and read-only texts a window shows, in its order."""
    out = []
    for a in descendants(win):
        if role(a) == ROLE.LABEL and name(a):
            out.append(name(a))
        elif role(a) == ROLE.TEXT and not has_state(a, STATE.EDITABLE):
            t = text_of(a)
            if t:
                out.append(t)
    return out


def dump(acc, depth=0, out=None, limit=18):
    """The widget tree as text, for the failure report."""
    out = [] if out is None else out
    rel = labelled_by(acc)
    ext = extents(acc)
    line = "%s%s %r" % ("  " * depth, quiet_call(acc.get_role_name, "?"), name(acc))
    if role(acc) in EDITABLE_ROLES or role(acc) == ROLE.TEXT:
        line += " text=%r" % text_of(acc)[:80]
    if rel:
        line += " labelled by %r" % rel
    if ext:
        line += " at %d,%d %dx%d" % ext
    out.append(line)
    if depth < limit:
        for c in children(acc):
            if showing(c) or role(c) in (ROLE.MENU, ROLE.MENU_ITEM):
                dump(c, depth + 1, out, limit)
    return out


# ---- the run -----------------------------------------------------------------------

class Run:
    def __init__(self, program, out):
        self.program = program
        self.out = out
        slow = os.environ.get("QV_E2E_SLOW", "1")
        if not slow.isdigit() or int(slow) < 1:
            print("QV_E2E_SLOW must be a whole number of at least 1", file=sys.stderr)
            sys.exit(2)
        self.slow = int(slow)
        self.chaos = os.environ.get("QV_E2E_CHAOS", "") == "1"
        seed = os.environ.get("QV_E2E_SEED") or str(int(time.time() * 1000) % 1000000)
        self.rng = random.Random(seed)
        self.sent = self.dropped = self.retries = 0
        self.retried_inputs = 0
        self.step_name = "start"
        self.proc = None
        self.app_acc = None
        self.helpers = []        # the processes that sent accessible actions
        self.kinds = {}          # window -> kind()
        self.names_of = {}       # window -> names_in()
        self.noticed = []        # (title, text) of every message seen, in order
        self.address_of = {}
        self.started = time.time()
        Atspi.set_timeout(3000, 15000)
        self.log("chaos: inputs delayed 0-1.5 s, one in 15 dropped (seed %s)" % seed if self.chaos
                 else "inputs: sent as they are due")

    # -- log, steps, failure
    def log(self, text):
        print(text, flush=True)

    def step(self, text):
        self.step_name = text
        self.log("step: %s (%s)" % (text, time.strftime("%H:%M:%S")))

    def fail(self, what):
        raise Failed(what)

    def report_failure(self, what):
        print("FAIL: %s: %s" % (self.step_name, what), file=sys.stderr, flush=True)
        shot = os.path.join(self.out, "failure_screen.xwd")
        if subprocess.call(["xwd", "-root", "-silent", "-out", shot], stderr=subprocess.DEVNULL) == 0:
            print("FAIL: the screen at that moment: %s" % shot, file=sys.stderr)
        tree = os.path.join(self.out, "failure_windows.txt")
        try:
            with open(tree, "w") as f:
                for w in self.windows():
                    f.write("\n".join(dump(w)) + "\n\n")
            print("FAIL: the program's windows as the accessibility bus showed them: %s" % tree,
                  file=sys.stderr)
        except Exception as e:  # the report of a failure must not hide it
            print("FAIL: no window list (%s)" % e, file=sys.stderr)

    def summary(self):
        self.log("inputs: %d sent, %d dropped by chaos, %d retried (%d retries); %d s"
                 % (self.sent, self.dropped, self.retried_inputs, self.retries,
                    time.time() - self.started))

    # -- the program's process
    def start_program(self, log_name):
        self.app_acc = None
        self.log_path = os.path.join(self.out, log_name)
        env = dict(os.environ)
        env.pop("NO_AT_BRIDGE", None)
        self.proc = subprocess.Popen([self.program], stdout=open(self.log_path, "w"),
                                     stderr=subprocess.STDOUT, env=env)

    def log_tail(self):
        with open(self.log_path, errors="replace") as f:
            return " ".join([l.strip() for l in f if "dconf" not in l][-2:])

    def running(self):
        return self.proc is not None and self.proc.poll() is None

    def stop_program(self):
        if self.running():
            self.proc.kill()
            self.proc.wait()
        for h in self.helpers:
            if h.poll() is None:
                h.kill()
            h.wait()
        self.helpers = []

    def ticks(self):
        """Processor time, in clock ticks, of the program and its children."""
        if not self.running():
            return 0
        pids = {self.proc.pid}
        try:
            stats = []
            for d in os.listdir("/proc"):
                if d.isdigit():
                    try:
                        with open("/proc/%s/stat" % d) as f:
                            s = f.read()
                    except OSError:
                        continue
                    rest = s[s.rfind(")") + 2:].split()
                    stats.append((int(d), int(rest[1]), int(rest[11]) + int(rest[12])))
            total, grew = 0, True
            while grew:
                grew = False
                for pid, ppid, t in stats:
                    if ppid in pids and pid not in pids:
                        pids.add(pid)
                        grew = True
            for pid, ppid, t in stats:
                if pid in pids:
                    total += t
            return total
        except OSError:
            return 0

    # -- waiting
    def wait(self, what, cond, secs=60, poll=0.2, tend=None):
        """Polls cond() until it gives something true; returns it. Fails when
        the program made no progress for secs (scaled). tend, when given, is
        called at each look (messages answered meanwhile)."""
        limit = secs * self.slow
        end = time.time() + limit
        mark, mark_ticks = time.time(), self.ticks()
        was_running = self.running()
        while True:
            got = quiet_call(cond)
            if got:
                return got
            if was_running and not self.running():
                self.fail("the program ended (status %s) while the run waited for %s; its log ends: %s"
                          % (self.proc.returncode, what, self.log_tail()))
            if tend is not None:
                tend()
            now = time.time()
            if now - mark >= 2:
                t = self.ticks()
                if t - mark_ticks >= 20:     # a fifth of a second of work in two
                    end = now + limit
                mark, mark_ticks = now, t
            if now >= end:
                self.fail("waited %d s (of no progress of the program) for %s" % (limit, what))
            time.sleep(poll)

    def settled(self, what, cond, quiet=2.0):
        """cond() holds over `quiet` seconds in which the program was at rest."""
        def held():
            t0, k0 = time.time(), self.ticks()
            while time.time() - t0 < quiet:
                if not quiet_call(cond):
                    return False
                time.sleep(0.25)
            return self.ticks() - k0 <= 10 * quiet and quiet_call(cond)
        return self.wait(what, held)

    # -- inputs
    def send(self, what, fn):
        """The one way an input leaves the run. With chaos it waits a random
        0-1.5 s first and one input in 15 is dropped unsent."""
        if self.chaos:
            time.sleep(self.rng.uniform(0, 1.5))
            if self.rng.randrange(15) == 0:
                self.dropped += 1
                self.log("chaos: dropped %s" % what)
                return
        self.sent += 1
        quiet_call(fn)

    def confirmed(self, what, send, done, tries=6, settle=4.0, needs=None):
        """Sends an input once `needs()` holds (when given) and until it has
        taken effect: done() holds, or a window of the program came that was
        not there before (the program took the input and answers it; the
        caller waits for the rest). When the program is at rest for `settle`
        seconds (scaled) with neither, the input is taken as lost and sent
        again, at most `tries` times in all."""
        for attempt in range(tries):
            if needs is not None:
                ready = self.wait("the state %s needs" % what, lambda: quiet_call(done) or needs())
                if quiet_call(done):
                    return ready
            if attempt:
                self.retries += 1
                if attempt == 1:
                    self.retried_inputs += 1
                self.log("retry: %s (%d of %d)" % (what, attempt + 1, tries))
            before = self.windows()
            send()
            got = self.effect(lambda: done() or [w for w in self.windows() if w not in before],
                              settle * self.slow)
            if got:
                return got
        self.fail("%s had no effect after %d tries" % (what, tries))

    def effect(self, done, settle):
        """done()'s answer once it holds; None once the program has been at
        rest for `settle` seconds without it (at least that long in all), or
        has stayed busy eight times that long (the looks themselves cost the
        program time: a large window looked through keeps it from resting)."""
        start = rest_since = time.time()
        rest_ticks = self.ticks()
        while True:
            got = quiet_call(done)
            if got:
                return got
            now = time.time()
            if now - start >= 8 * settle:
                return None
            if now - rest_since >= settle:
                t = self.ticks()
                if t - rest_ticks <= 10 * settle:     # at most a tenth busy: at rest
                    return None
                rest_since, rest_ticks = now, t
            time.sleep(0.5)

    def act(self, acc, what, action="click"):
        """An accessible action of a widget (a button pressed, an item chosen).

        It is sent by a short-lived process on a connection of its own to
        the program: the toolkit runs a button's handler inside the call, and
        a handler that shows a modal window does not return until that
        window closes; the run's own connection would wait all that time."""
        def fn():
            i = action_index(acc, action)
            address = self.direct_address(acc)
            if i is None or not address:
                return
            self.helpers.append(subprocess.Popen(
                ["gdbus", "call", "--address", address, "--dest", acc.app.bus_name,
                 "--object-path", acc.path, "--method", "org.a11y.atspi.Action.DoAction", str(i),
                 "--timeout", "3600"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        self.helpers = [h for h in self.helpers if h.poll() is None]
        self.send(what, fn)

    def direct_address(self, acc):
        """The program's own address for direct connections (one per start)."""
        key = (self.proc.pid, acc.app.bus_name)
        if self.address_of.get("key") != key:
            bus = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                  "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"],
                                 capture_output=True, text=True).stdout.split("'")
            got = subprocess.run(["gdbus", "call", "--address", bus[1] if len(bus) > 1 else "",
                                  "--dest", acc.app.bus_name, "--object-path", "/org/a11y/atspi/accessible/root",
                                  "--method", "org.a11y.atspi.Application.GetApplicationBusAddress"],
                                 capture_output=True, text=True).stdout.split("'")
            if len(got) < 2:
                return None
            self.address_of = {"key": key, "address": got[1]}
        return self.address_of["address"]

    def set_text(self, acc, text, what):
        self.send(what, lambda: acc.set_text_contents(text))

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

    # -- windows
    def application(self):
        if self.app_acc is not None and quiet_call(self.app_acc.get_process_id) == self.proc.pid:
            return self.app_acc
        self.app_acc = None
        desk = Atspi.get_desktop(0)
        for a in children(desk):
            if quiet_call(a.get_process_id) == self.proc.pid:
                self.app_acc = a
                return a
        return None

    def windows(self):
        """The program's shown windows, oldest first."""
        app = self.application() if self.running() else None
        if app is None:
            return []
        quiet_call(app.clear_cache)
        for _ in range(10):              # a busy program may not answer at once
            n = quiet_call(app.get_child_count)
            if n is not None:
                break
            time.sleep(0.2)
        tops = [quiet_call(lambda: app.get_child_at_index(i)) for i in range(n or 0)]
        ws = [w for w in tops if w is not None and showing(w) and role(w) not in (ROLE.TOOL_TIP, ROLE.WINDOW)]
        for w in ws:
            self.kind(w)
        return ws

    def others(self):
        """The shown windows besides the main window and progress windows."""
        return [w for w in self.windows() if name(w) != MAIN_TITLE and not self.is_progress(w)]

    def main_window(self):
        for w in self.windows():
            if name(w) == MAIN_TITLE:
                return w
        return None

    def names_in(self, w):
        """The labels and button names a window shows; asked once it is
        built (every question to the program costs it time, which would
        look like work)."""
        got = self.names_of.get(w)
        if got is None:
            ws = list(descendants(w))
            got = {norm(name(a)) for a in ws if role(a) in (ROLE.LABEL, ROLE.PUSH_BUTTON)}
            if any(role(a) == ROLE.PUSH_BUTTON for a in ws):
                self.names_of[w] = got
        return got

    def window(self, title=None, heading=None, button_label=None):
        """A shown window by its title, or by a label it shows, or a button."""
        for w in self.windows():
            if title is not None and name(w) != title:
                continue
            if heading is not None and norm(heading) not in self.names_in(w):
                continue
            if button_label is not None and norm(button_label) not in self.names_in(w):
                continue
            return w
        return None

    def is_message(self, w):
        """A notice, a question or a "News:" box: a window whose buttons all
        answer it and which asks for nothing typed."""
        return self.kind(w) == "message"

    def messages(self):
        return [w for w in self.windows() if self.is_message(w)]

    def texts_since(self, mark):
        """The texts of the messages seen since len(noticed) was mark."""
        return [t for _, t in self.noticed[mark:]]

    def message_text(self, w):
        return norm(" | ".join(texts(w)))

    def kind(self, w):
        """"message", "progress" or "window". Known once a window shows a
        button or a bar; asked once per window (every question to the
        program costs it time, which would look like work)."""
        k = self.kinds.get(w)
        if k is not None:
            return k
        if role(w) == ROLE.ALERT or name(w) == "News:":
            k = "message"
        elif name(w) in (MAIN_TITLE, "Answer in 90 seconds") or role(w) == ROLE.FILE_CHOOSER:
            k = "window"
        else:
            ws = list(descendants(w))
            roles = [role(a) for a in ws]
            buttons = [norm(name(a)) for a in ws if role(a) == ROLE.PUSH_BUTTON]
            fields = [a for a in ws if role(a) in EDITABLE_ROLES and has_state(a, STATE.EDITABLE)]
            if ROLE.PROGRESS_BAR in roles and not buttons:
                k = "progress"
            elif not buttons:
                return "window"          # not built yet: asked again
            elif all(b in ANSWER_LABELS + ("No",) for b in buttons) and not fields:
                k = "message"
            else:
                k = "window"
        self.kinds[w] = k
        if k == "message":
            # Every message is noted as it is first seen: a timed notice may
            # close by itself before anything answers it.
            self.noticed.append((name(w), self.message_text(w)))
            self.log("message: %s%s" % ("%s " % name(w) if name(w) else "", self.noticed[-1][1]))
        return k

    def is_progress(self, w):
        """A progress window: a bar and no button (it may stay up beside a
        question of the work it shows)."""
        return self.kind(w) == "progress"

    def free(self, win):
        """The window is shown and takes input: no message stands beside it
        and no window newer than it but a progress window (a dialog opened
        from a dialog's handler is newer than the dialog it stands over)."""
        ws = self.windows()
        if win not in ws:
            return False
        newer = ws[ws.index(win) + 1:]
        return all(self.is_progress(w) for w in newer) and \
            not any(w != win and self.is_message(w) for w in ws)

    def gone(self, win):
        """The window is hidden or destroyed, or the program ended. A question
        that timed out (a busy program) tells nothing: not gone."""
        if not self.running():
            return True
        try:
            states = win.get_state_set()
        except GLib.Error as e:
            return "does not exist" in str(e)
        return states.contains(STATE.DEFUNCT) or not states.contains(STATE.SHOWING)

    # -- messages
    def answer(self, w):
        """Answers one message by its button (a timed notice that closes by
        itself meanwhile needs none)."""
        text = self.message_text(w)
        b = None
        for label in ANSWER_LABELS:
            b = button(w, label)
            if b is not None:
                break
        if b is None:
            self.wait("the message \"%s\" to close" % text, lambda: self.gone(w))
            return
        self.confirmed("answer the message \"%s\"" % text[:60], lambda: self.act(b, "Ok"),
                       lambda: self.gone(w))

    def tend(self):
        """Answers the messages that are shown; True when there was one."""
        ms = self.messages()
        for w in ms:
            if showing(w):
                self.answer(w)
        return bool(ms)

    def settle_messages(self, what, check=None):
        """Answers messages until none has shown for two seconds in which the
        program was at rest (a program still at work may have one to come)."""
        def quiet_now():
            if check is not None:
                check()
            if self.tend():
                return False
            t0, k0 = time.time(), self.ticks()
            while time.time() - t0 < 2:
                if check is not None:
                    check()
                if self.messages():
                    return False
                time.sleep(0.25)
            return self.ticks() - k0 <= 20
        self.wait("the messages to end (%s)" % what, quiet_now, secs=90)

    def wait_window(self, what, secs=60, **where):
        """Waits for the window (title, heading or button, see window()),
        answering the messages that come before it, until it is free."""
        def ready():
            w = self.window(**where)
            if w is not None and self.free(w):
                return w
            self.tend()
            return None
        w = self.wait(what, ready, secs=secs)
        self.settle_messages(what)
        return self.wait(what, lambda: self.window(**where) if self.free(w) else None, secs=secs)

    def back_to(self, win, what):
        """Waits until the dialog is free again, its messages answered."""
        self.settle_messages(what)
        if self.gone(win):
            self.fail("the dialog closed (%s)" % what)
        self.wait(what, lambda: self.free(win), tend=self.tend)

    # -- widgets, each used the one way
    def press(self, win, label, done, what=None, tries=6):
        """Presses the dialog's button named `label` once the dialog is free;
        done() is the state the press causes."""
        what = what or "press \"%s\"" % norm(label)
        b = self.wait("the button \"%s\"" % norm(label), lambda: button(win, label))
        return self.confirmed(what, lambda: self.act(b, what), done,
                              needs=lambda: self.free(win) and has_state(b, STATE.SENSITIVE), tries=tries)

    def press_closes(self, win, label):
        """Presses the button that closes the dialog."""
        self.press(win, label, lambda: self.gone(win), "press \"%s\" to close the dialog" % norm(label))

    def type_into(self, win, label, text, what=None):
        """Sets the field named by `label` (or a field given itself) to text
        and reads it back."""
        f = label if not isinstance(label, str) else \
            self.wait("the field \"%s\"" % norm(label), lambda: field(win, label))
        what = what or "type into \"%s\"" % (norm(label) if isinstance(label, str) else "the field")
        secret = role(f) == ROLE.PASSWORD_TEXT

        def took():
            got = text_of(f)
            # A hidden field reads back as as many bullets as it holds.
            return len(got) == len(text) if secret else got == text
        self.confirmed(what, lambda: self.set_text(f, text, what), took, settle=2.0)
        if not took():
            self.fail("the field reads back otherwise (%s)" % what)

    def choose_item(self, win, combo, item):
        """Chooses an item of a choice (a combo box), confirmed by the choice
        showing it."""
        menu_item = self.wait("the item \"%s\"" % item,
                              lambda: find(combo, lambda a: role(a) == ROLE.MENU_ITEM and norm(name(a)) == norm(item)))
        self.confirmed("choose \"%s\"" % item, lambda: self.act(menu_item, "choose %s" % item),
                       lambda: norm(name(combo)) == norm(item), needs=lambda: self.free(win))

    def select_row(self, win, table, index=0):
        """Selects a row of a list by a click at its place; confirmed by the
        row's selected state."""
        def cell():
            cells = [c for c in children(table) if role(c) == ROLE.TABLE_CELL]
            return cells[index] if len(cells) > index else None
        c = self.wait("row %d of the list" % (index + 1), cell)
        self.confirmed("select row %d" % (index + 1), lambda: self.click_at(c, "click row %d" % (index + 1)),
                       lambda: has_state(c, STATE.SELECTED), needs=lambda: self.free(win))

    def menu(self, *path, opens=None):
        """Runs a command of the main window's menus by its labels (menu,
        submenu, item) through the item's action, once the messages of the
        step before are answered; confirmed by a window of the program shown
        beside the main window and the menus closed."""
        self.settle_messages("the messages before the menu")
        main = self.wait("the main window", self.main_window)
        bar = self.wait("the menu bar", lambda: find(main, lambda a: role(a) == ROLE.MENU_BAR))
        node = bar
        for label in path:
            parent = node
            node = self.wait("the menu entry \"%s\"" % label,
                             lambda: next((c for c in children(parent) if norm(name(c)) == label), None))
        item = node
        what = "the menu command %s" % " > ".join(path)

        def menus_closed():
            return not any(showing(i) for m in children(bar) for i in children(m))

        def opened():
            if not self.running():
                return "ended"
            others = self.others()
            if opens is not None:
                return (opens() or None) if menus_closed() else None
            return others[0] if others and menus_closed() else None
        self.wait("%s to be enabled" % what, lambda: has_state(item, STATE.SENSITIVE))
        return self.confirmed(what, lambda: self.act(item, what), opened,
                              needs=lambda: not self.others())

    def choose_file(self, title, path):
        """Gives the file chooser titled `title` the path through its location
        field, read back, then its Open or Save button; confirmed by the
        chooser closing."""
        w = self.wait_window("the file chooser \"%s\"" % title, title=title)

        def location():
            return find(w, lambda a: role(a) == ROLE.TEXT and has_state(a, STATE.EDITABLE))
        if location() is None:
            widget = find(w, lambda a: role(a) == ROLE.FILE_CHOOSER)
            self.confirmed("show the location field", lambda: self.act(widget, "show location", "show_location"),
                           location)
        entry = self.wait("the location field", location)
        self.type_into(w, entry, path, "type the path %s" % path)
        ok = find(w, lambda a: role(a) == ROLE.PUSH_BUTTON and norm(name(a)) in ("Open", "Save"))
        if ok is None:
            self.fail("the file chooser \"%s\" has no Open or Save button" % title)
        self.confirmed("take the path %s" % path, lambda: self.act(ok, "Open"), lambda: self.gone(w),
                       needs=lambda: text_of(entry) == path)

    def key_to_window(self, title, keys, done, what):
        """A key by xdotool to the window titled `title`, focused first."""
        def send():
            ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                                 capture_output=True, text=True).stdout.split()
            if ids:
                self.xdotool(what, "windowfocus", "--sync", ids[0], "key", keys)
        return self.confirmed(what, send, done)

    def wait_file(self, path, secs=60):
        self.wait("the file %s" % path, lambda: os.path.isfile(path), secs=secs)
