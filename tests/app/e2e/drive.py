"""Buttons, fields, choices, lists, menus, file choosers and keys, each used
the one way, each input confirmed by the state it is meant to cause."""

import os
import subprocess

import messages
from access import ROLE, STATE, button, children, field, find, has_state, name, norm, role, showing, text_of
from inputs import Awaited


def wait_window(run, what, secs=60, **where):
    """Waits for the window (title, heading or button, see Screen.window),
    answering the messages that come before it, until it is free."""
    def ready():
        w = run.window(**where)
        if w is not None and run.free(w):
            return w
        messages.tend(run)
        return None
    w = run.wait(what, ready, secs=secs)
    messages.settle(run, what)
    return run.wait(what, lambda: run.window(**where) if run.free(w) else None, secs=secs)


def where_words(where):
    """A window as Screen.window finds it (title, heading, button), in words."""
    said = "the window"
    if where.get("title") is not None:
        said += " \"%s\"" % where["title"]
    if where.get("heading") is not None:
        said += " showing \"%s\"" % norm(where["heading"])
    if where.get("button_label") is not None:
        said += " with the button \"%s\"" % norm(where["button_label"])
    return said


def shows(run, **where):
    """The window `where` names (see Screen.window) shown: an input's
    expected state, its words quoted when the input fails."""
    return Awaited(where_words(where), lambda: run.window(**where))


def back_to(run, win, what):
    """Waits until the dialog is free again, its messages answered."""
    messages.settle(run, what)
    if run.gone(win):
        run.fail("the dialog closed (%s)" % what)
    run.wait(what, lambda: run.free(win), tend=lambda: messages.tend(run))


def press(run, win, label, done, what=None, tries=6, tend=False):
    """Presses the dialog's button named `label` once the dialog is free;
    done() is the state the press causes (messages answered meanwhile when
    tend)."""
    what = what or "press \"%s\"" % norm(label)
    b = run.wait("the button \"%s\"" % norm(label), lambda: button(win, label))
    return run.confirmed(what, lambda: run.act(b, what), done, tries=tries,
                         needs=lambda: run.free(win) and has_state(b, STATE.SENSITIVE),
                         tend=(lambda: messages.tend(run)) if tend else None)


def press_closes(run, win, label):
    """Presses the button that closes the dialog."""
    press(run, win, label, lambda: run.gone(win), "press \"%s\" to close the dialog" % norm(label))


def type_into(run, win, label, text, what=None):
    """Sets the field named by `label` (or a field given itself) to text
    and reads it back."""
    f = label if not isinstance(label, str) else \
        run.wait("the field \"%s\"" % norm(label), lambda: field(win, label))
    what = what or "type into \"%s\"" % (norm(label) if isinstance(label, str) else "the field")
    secret = role(f) == ROLE.PASSWORD_TEXT

    def took():
        got = text_of(f)
        # A hidden field reads back as as many bullets as it holds.
        return len(got) == len(text) if secret else got == text
    run.confirmed(what, lambda: run.inputs.set_text(f, text, what), took, settle=2.0)


def choose_item(run, win, combo, item):
    """Chooses an item of a choice (a combo box), confirmed by the choice
    showing it."""
    menu_item = run.wait("the item \"%s\"" % item,
                         lambda: find(combo, lambda a: role(a) == ROLE.MENU_ITEM and norm(name(a)) == norm(item)))
    run.confirmed("choose \"%s\"" % item, lambda: run.act(menu_item, "choose %s" % item),
                  lambda: norm(name(combo)) == norm(item), needs=lambda: run.free(win))


def select_row(run, win, table, index=0):
    """Selects a row of a list by a click at its place; confirmed by the
    row's selected state."""
    def cell():
        cells = [c for c in children(table) if role(c) == ROLE.TABLE_CELL]
        return cells[index] if len(cells) > index else None
    c = run.wait("row %d of the list" % (index + 1), cell)
    run.confirmed("select row %d" % (index + 1), lambda: run.inputs.click_at(c, "click row %d" % (index + 1)),
                  lambda: has_state(c, STATE.SELECTED), needs=lambda: run.free(win))


def menu(run, *path, opens):
    """Runs a command of the main window's menus by its labels (menu,
    submenu, item) through the item's action, once the messages of the
    step before are answered; confirmed by the window `opens` names (title,
    heading or button, see Screen.window) with the menus closed. The
    messages that come before it are answered (and held against the step)."""
    messages.settle(run, "the messages before the menu")
    main = run.wait("the main window", run.main_window)
    bar = run.wait("the menu bar", lambda: find(main, lambda a: role(a) == ROLE.MENU_BAR))
    node = bar
    for label in path:
        parent = node
        node = run.wait("the menu entry \"%s\"" % label,
                        lambda: next((c for c in children(parent) if norm(name(c)) == label), None))
    item = node
    what = "the menu command %s" % " > ".join(path)

    def opened():
        menus_open = any(showing(i) for m in children(bar) for i in children(m))
        return None if menus_open else run.window(**opens)
    run.wait("%s to be enabled" % what, lambda: has_state(item, STATE.SENSITIVE))
    return run.confirmed(what, lambda: run.act(item, what), Awaited(where_words(opens), opened),
                         needs=lambda: not run.screen.others(), tend=lambda: messages.tend(run))


def choose_file(run, title, path):
    """Gives the file chooser titled `title` the path through its location
    field, read back, then its Open or Save button; confirmed by the
    chooser closing."""
    w = wait_window(run, "the file chooser \"%s\"" % title, title=title)

    def location():
        return find(w, lambda a: role(a) == ROLE.TEXT and has_state(a, STATE.EDITABLE))
    if location() is None:
        widget = find(w, lambda a: role(a) == ROLE.FILE_CHOOSER)
        run.confirmed("show the location field", lambda: run.act(widget, "show location", "show_location"),
                      location)
    entry = run.wait("the location field", location)
    type_into(run, w, entry, path, "type the path %s" % path)
    ok = find(w, lambda a: role(a) == ROLE.PUSH_BUTTON and norm(name(a)) in ("Open", "Save"))
    if ok is None:
        run.fail("the file chooser \"%s\" has no Open or Save button" % title)
    run.confirmed("take the path %s" % path, lambda: run.act(ok, "Open"), lambda: run.gone(w),
                  needs=lambda: text_of(entry) == path)


def key_to_window(run, title, keys, done, what):
    """A key by xdotool to the window titled `title`, focused first."""
    def send():
        ids = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^%s$" % title],
                             capture_output=True, text=True).stdout.split()
        if ids:
            run.inputs.xdotool(what, "windowfocus", "--sync", ids[0], "key", keys)
    return run.confirmed(what, send, done)


def wait_file(run, path, secs=60):
    run.wait("the file %s" % path, lambda: os.path.isfile(path), secs=secs)
