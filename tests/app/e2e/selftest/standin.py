"""A small window program for the harness's self-test, with no crypto: a
main window "Stand-in" and, unless STANDIN_BARE=1 (a main window with no
button at all), buttons that open a dialog, show a message box, exit, or
keep the program from answering for a while; "Open other" opens a window
"Other", not "Details"."""

import os
import time

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402


def details(_button, title="Details"):
    d = Gtk.Window(title=title)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.add(Gtk.Label(label="%s of the stand-in" % title))
    close = Gtk.Button(label="Close %s" % title.lower())
    close.connect("clicked", lambda _b: d.destroy())
    box.add(close)
    d.add(box)
    d.show_all()


def surprise(_button):
    m = Gtk.MessageDialog(message_type=Gtk.MessageType.ERROR, buttons=Gtk.ButtonsType.OK,
                          text="Something went wrong")
    m.run()
    m.destroy()


def busy_then_details(button):
    time.sleep(8)          # the main loop stands: no question is answered
    details(button)


def main():
    w = Gtk.Window(title="Stand-in")
    w.connect("destroy", Gtk.main_quit)
    box = Gtk.Box(orientation=Gtk.Orientation.VERTICAL)
    box.add(Gtk.Label(label="Stand-in main window"))
    if os.environ.get("STANDIN_BARE") != "1":
        row = Gtk.Box()
        row.add(Gtk.Label(label="Name:"))
        entry = Gtk.Entry()
        entry.get_accessible().set_name("Name:")
        row.add(entry)
        box.add(row)
        for label, handler in (("Open details", details), ("Open other", lambda b: details(b, "Other")),
                               ("Surprise", surprise),
                               ("Exit 3", lambda _b: os._exit(3)), ("Abort", lambda _b: os.abort()),
                               ("Busy, then details", busy_then_details)):
            b = Gtk.Button(label=label)
            b.connect("clicked", handler)
            box.add(b)
    w.add(box)
    w.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
