"""The program's messages: each one, as it is first seen, held against the
texts the current step expects (a message no expectation allows fails the
step with its text), and answered by its button."""

import re

from access import NoAnswer, button, showing
from clock import Failed
from screen import ANSWER_LABELS, message_text


def holds(text, part):
    """Whether a message's text holds `part`. A message window breaks a line
    too wide for it wherever the width ends, a path or a name included, and
    the text read from it has a blank there: taken without its blanks, the
    text holds `part` taken without its blanks."""
    return part in text or "".join(part.split()) in "".join(text.split())


class Messages:
    def __init__(self, log):
        self.log = log
        self.noticed = []      # (step, title, text) of every message seen, in order
        self.expected = ()
        self.step = "start"
        self.holding = True    # off while a failure is reported

    def expect(self, step, texts):
        self.step, self.expected = step, tuple(texts)

    def allows(self, text):
        """An expected text is a part of the message's text, or a pattern
        (re) found in it."""
        return any(e.search(text) if isinstance(e, re.Pattern) else holds(text, e) for e in self.expected)

    def notice(self, w, title, text):
        self.noticed.append((self.step, title, text))
        self.log("message: %s%s" % ("%s " % title if title else "", text))
        if self.holding and not self.allows(text):
            raise Failed("an unexpected message: \"%s\"" % text)

    def since(self, mark):
        """The texts of the messages seen since len(noticed) was mark."""
        return [t for _, _, t in self.noticed[mark:]]


def answer(run, w):
    """Answers one message by its button (a timed notice that closes by
    itself meanwhile needs none)."""
    text = message_text(w)
    b = None
    for label in ANSWER_LABELS:
        b = button(w, label)
        if b is not None:
            break
    if b is None:
        run.wait("the message \"%s\" to close" % text, lambda: run.gone(w))
        return
    run.confirmed("answer the message \"%s\"" % text[:60], lambda: run.act(b, "Ok"), lambda: run.gone(w))


def tend(run):
    """Answers the messages that are shown; True when there was one."""
    ms = run.screen.messages()
    for w in ms:
        if showing(w):
            answer(run, w)
    return bool(ms)


def settle(run, what, quiet=2.0, secs=90, check=None):
    """Answers messages until the program has answered for `quiet` seconds
    (scaled) without showing one; a program too busy to answer may still
    have one to come."""
    state = {"since": None}

    def quiet_now():
        if check is not None:
            check()
        try:
            shown = tend(run)
        except NoAnswer:
            state["since"] = None
            raise
        if shown or state["since"] is None:
            state["since"] = run.clock()
            return False
        return run.clock() - state["since"] >= quiet * run.slow
    run.wait("the messages to end (%s)" % what, quiet_now, secs=secs)
