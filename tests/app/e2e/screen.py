"""The program's windows as the accessibility bus shows them.

A picture is the list of the program's shown top-level windows, oldest
first. "No windows" (the program has none, or has not yet come onto the bus)
is an answer; a program that does not reply raises NoAnswer and gives no
picture. Each window is classified once it is built: a message (a notice, a
question, a "News:" box: all its buttons answer it and it asks for nothing
typed), a progress window (a bar and no button), or a window. Every message
is handed to `on_message` the first time it is seen, so that none passes
unseen, not even a timed notice that closes by itself.
"""

from access import (EDITABLE_ROLES, ROLE, STATE, ask, children, descendants, desktop_apps, has_state, name, norm,
                    role, showing, states, texts)

MAIN_TITLE = "Crypto Tools"
ANSWER_LABELS = ("Ok", "OK", "Yes", "Close")   # the button that takes a message
PLAIN_WINDOWS = (MAIN_TITLE, "Answer in 90 seconds")


class Screen:
    def __init__(self, program, on_message):
        self.program = program
        self.on_message = on_message
        self.app = None
        self.app_pid = None
        self.kinds = {}        # window -> its kind, for the windows of the last picture
        self.names_of = {}     # window -> the labels and buttons it shows, once built
        self.noted = set()     # the message windows handed on (of this start)

    def restarted(self):
        self.app = None
        self.kinds, self.names_of, self.noted = {}, {}, set()

    def application(self):
        pid = self.program.pid
        if self.app is not None and self.app_pid == pid and ask(self.app.get_process_id) == pid:
            return self.app
        self.app = None
        for a in desktop_apps():
            if ask(a.get_process_id) == pid:
                self.app, self.app_pid = a, pid
                return a
        return None

    def windows(self):
        """The program's shown windows, oldest first ([] when it has none or
        does not run); NoAnswer when it does not reply."""
        if not self.program.running():
            return []
        app = self.application()
        if app is None:
            return []
        ask(app.clear_cache)
        tops = children(app)
        ws = [w for w in tops if showing(w) and role(w) not in (ROLE.TOOL_TIP, ROLE.WINDOW)]
        # What was learnt of a window is forgotten once it is no longer shown.
        self.kinds = {w: k for w, k in self.kinds.items() if w in ws}
        self.names_of = {w: k for w, k in self.names_of.items() if w in ws}
        for w in ws:
            self.kind(w)
        return ws

    def kind(self, w):
        """"message", "progress" or "window"; asked again until the window
        shows a button or a bar."""
        k = self.kinds.get(w)
        if k is not None:
            return k
        if role(w) == ROLE.ALERT or name(w) == "News:":
            k = "message"
        elif name(w) in PLAIN_WINDOWS or role(w) == ROLE.FILE_CHOOSER:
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
            elif all(b in ANSWER_LABELS + ("No", "") for b in buttons) and not fields:
                if "" in buttons:
                    return "window"      # a button's name not read yet: asked again
                k = "message"
            else:
                k = "window"
        if k == "message" and w not in self.noted:
            # A busy program's texts can read as empty (the library's silent
            # answer): a message counts once its text reads the same twice.
            text = message_text(w)
            if not text or message_text(w) != text:
                return k
            self.noted.add(w)
            self.on_message(w, name(w), text)
        self.kinds[w] = k
        return k

    def names_in(self, w):
        """The labels and button names a window shows (kept once it shows a
        button, built, and every name read: a busy program's names can
        read as empty)."""
        got = self.names_of.get(w)
        if got is None:
            ws = list(descendants(w))
            got = {norm(name(a)) for a in ws if role(a) in (ROLE.LABEL, ROLE.PUSH_BUTTON)}
            if any(role(a) == ROLE.PUSH_BUTTON for a in ws) and "" not in got:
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

    def main_window(self):
        for w in self.windows():
            if name(w) == MAIN_TITLE:
                return w
        return None

    def others(self):
        """The shown windows besides the main window and progress windows."""
        return [w for w in self.windows() if name(w) != MAIN_TITLE and self.kind(w) != "progress"]

    def messages(self):
        return [w for w in self.windows() if self.kind(w) == "message"]

    def free(self, win):
        """The window is shown and takes input: no message stands beside it
        and no window newer than it but a progress window (a dialog opened
        from a dialog's handler is newer than the dialog it stands over)."""
        ws = self.windows()
        if win not in ws:
            return False
        newer = ws[ws.index(win) + 1:]
        return all(self.kind(w) == "progress" for w in newer) and \
            not any(w != win and self.kind(w) == "message" for w in ws)

    def gone(self, win):
        """The window is hidden or destroyed while the program runs on. The
        program's end closes no window: the waits fail on it instead."""
        if not self.program.running():
            return False
        s = states(win)
        if s is not None and not s.contains(STATE.DEFUNCT) and s.contains(STATE.SHOWING):
            return False
        # The window says it is gone; so it is if the program still answers.
        return self.application() is not None and self.program.running()


def message_text(w):
    return norm(" | ".join(texts(w)))
