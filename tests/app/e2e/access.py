"""Questions to the program through the accessibility bus.

Each question has three outcomes, kept apart: an answer; "gone" (the widget
or the program no longer exists: the question's default); and "no answer"
(the program is too busy to reply within the bus's timeout), raised as
NoAnswer so that a wait asks again instead of taking it for a picture.
Only the bus's own errors are interpreted; a fault of the run itself
(a TypeError, an AttributeError) is not caught here.
"""

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

ROLE = Atspi.Role
STATE = Atspi.StateType
EDITABLE_ROLES = (ROLE.TEXT, ROLE.PASSWORD_TEXT, ROLE.SPIN_BUTTON, ROLE.ENTRY)
# A question that reached the program but got no reply in time.
NO_REPLY = ("NoReply", "Did not receive a reply", "Timeout was reached", "timed out")


class NoAnswer(Exception):
    """The program did not answer a question in time (it is busy)."""


_alive = [lambda: True]


def watch(alive):
    """alive() tells whether the program whose widgets are asked about runs."""
    _alive[0] = alive


def ask(fn, gone=None):
    """fn()'s answer; `gone` when the widget or the program no longer
    exists; NoAnswer when the program did not reply in time."""
    try:
        return fn()
    except GLib.Error as e:
        if any(s in str(e) for s in NO_REPLY):
            raise NoAnswer(str(e)) from None
        return gone


def ask_of(acc, fn, silent, gone=None):
    """fn()'s answer about acc. The library gives the same answer, without an
    error, when the program did not reply in time as when it is gone (a
    count of -1, no role, a state of "defunct" alone: `silent` tells it):
    then the program is asked about acc once more, in a way that tells a
    widget gone ("does not exist") from a program that does not answer."""
    got = ask(fn, gone)
    if not silent(got) or not _alive[0]():
        return got
    try:
        attributes = acc.get_attributes()
    except GLib.Error as e:
        if any(s in str(e) for s in NO_REPLY):
            raise NoAnswer(str(e)) from None
        return gone                      # the widget does not exist
    # No attributes from a running program: no reply. Attributes: it answers
    # now, so the first answer was a reply that came too late: ask again.
    raise NoAnswer("no reply%s" % ("" if attributes is None else " in time"))


def norm(text):
    """Labels compared without their line breaks and runs of blanks."""
    return " ".join((text or "").split())


def role(acc):
    return ask_of(acc, acc.get_role, lambda r: r == ROLE.INVALID)


def name(acc):
    return ask(acc.get_name, "") or ""


def states(acc):
    return ask_of(acc, acc.get_state_set, lambda s: s is not None and s.get_states() == [STATE.DEFUNCT])


def has_state(acc, state):
    s = states(acc)
    return s is not None and s.contains(state)


def showing(acc):
    return has_state(acc, STATE.SHOWING)


def children(acc):
    n = ask_of(acc, acc.get_child_count, lambda n: n == -1, 0)
    out = []
    for i in range(n):
        c = ask_of(acc, lambda: acc.get_child_at_index(i), lambda c: c is None)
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
    return ask(lambda: acc.get_text(0, -1), "") or ""


def extents(acc):
    """(x, y, width, height) on the screen, or None."""
    r = ask(lambda: acc.get_extents(Atspi.CoordType.SCREEN))
    return (r.x, r.y, r.width, r.height) if r is not None else None


def action_index(acc, wanted):
    n = ask(acc.get_n_actions, 0) or 0
    for i in range(n):
        if ask(lambda: acc.get_action_name(i)) == wanted:
            return i
    return 0 if n and wanted is None else None


def labelled_by(acc):
    """The names of the labels the widget says it is labelled by."""
    out = []
    for rel in ask(acc.get_relation_set, []) or []:
        if ask(rel.get_relation_type) == Atspi.RelationType.LABELLED_BY:
            for i in range(ask(rel.get_n_targets, 0) or 0):
                t = ask(lambda: rel.get_target(i))
                if t is not None:
                    out.append(norm(name(t)))
    return out


def find(win, pred):
    for a in descendants(win):
        if pred(a):
            return a
    return None


def button(win, label):
    return find(win, lambda a: role(a) in (ROLE.PUSH_BUTTON, ROLE.TOGGLE_BUTTON, ROLE.CHECK_BOX)
                and norm(name(a)) == norm(label))


def field(win, label):
    """The text field the label names: by the label beside it, else by the
    field's own accessible name."""
    want = norm(label)
    fields = [a for a in descendants(win) if role(a) in EDITABLE_ROLES]
    for a in fields:
        if want in labelled_by(a):
            return a
    for a in fields:
        if norm(name(a)) == want:
            return a
    return None


def texts(win):
    """The labels and read-only texts a window shows, in its order."""
    out = []
    for a in descendants(win):
        r = role(a)
        if r == ROLE.LABEL and name(a):
            out.append(name(a))
        elif r == ROLE.TEXT and not has_state(a, STATE.EDITABLE):
            t = text_of(a)
            if t:
                out.append(t)
    return out


def dump(acc, depth=0, out=None, limit=18):
    """The widget tree as text, for the failure report."""
    out = [] if out is None else out
    rel = labelled_by(acc)
    ext = extents(acc)
    line = "%s%s %r" % ("  " * depth, ask(acc.get_role_name, "?"), name(acc))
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


def desktop_apps():
    return children(Atspi.get_desktop(0))


def set_timeout(ms, startup_ms):
    Atspi.set_timeout(ms, startup_ms)
