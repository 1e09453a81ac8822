"""Starting, logging in and quitting the program, the first run, and the
waits they share (the program's first window, its questions until the
main window)."""

import os

from harness import MAIN_TITLE, name

PASSPHRASE = "correct horse battery staple"
ASK_TITLE = "Answer in 90 seconds"   # a question answered with typed text


def answer_typed(run, w, text):
    """The question for typed text: the text, read back, then OK."""
    run.type_into(w, "Input:", text)
    run.press(w, "OK", lambda: run.gone(w), "press \"OK\" under the typed text")


def first_window(run, what, **where):
    """The program's first window; fails at once with the log's last lines
    when the program ended instead."""
    def shown():
        if not run.running():
            return "ended"
        return run.window(**where)
    w = run.wait("the program's first window (%s)" % what, shown, secs=40)
    if w == "ended":
        run.fail("the program ended as it started: %s" % run.log_tail())
    return w


def until_main(run, holder="", check=None):
    """Answers the program's questions and messages until its main window
    stands alone, typing `holder` into the question for typed text; check(),
    when given, runs at each look (it fails the step)."""
    def alone():
        if check is not None:
            check()
        ws = run.windows()
        for w in ws:
            if name(w) == ASK_TITLE:
                answer_typed(run, w, holder)
                return False
        if run.tend():
            return False
        return run.main_window() is not None and not run.others()
    run.wait("the main window", alone, secs=60)
    run.settle_messages("the main window", check=check and (lambda: check()))
    run.wait("the main window alone", alone, secs=60)


def login(run, session, check=None):
    run.step("login %s" % session)
    run.start_program("%s.log" % session)
    w = first_window(run, "the login window", title="lgn")
    run.type_into(w, "Type your Passphrase:", PASSPHRASE)
    run.press(w, "Login", lambda: run.gone(w) or not run.running())
    until_main(run, check=check)


def quit_program(run, session):
    """Alt-F4 in the main window: "Logout and Quit", once the messages of the
    step before are answered; the program ends with status 0."""
    run.step("Logout and Quit (%s)" % session)
    run.settle_messages("the messages before the quit")
    run.wait("the main window", run.main_window)
    run.key_to_window(MAIN_TITLE, "alt+F4", lambda: not run.running(), "Alt-F4 in the main window")
    status = run.proc.wait()
    if status != 0:
        run.fail("the program ended with %d (%s)" % (status, session))


def first_run(run, work):
    """The first start in an empty application-data folder: the folder made,
    the pool primed from a file and typed characters, the passphrase twice,
    the key holder's name; then the main window."""
    run.step("first run")
    run.start_program("first.log")
    q = first_window(run, "the question to create the folder", button_label="No")
    run.answer(q)                                               # create the folder: Ok
    seed = os.path.join(work, "seed.bin")
    run.choose_file("Choose a file to prime random class", seed)   # after "the pool needs priming"
    w = run.wait_window("the window for typed characters", title=ASK_TITLE)
    answer_typed(run, w, "qwe8r7qw6er87qw6e8r7")
    w = run.wait_window("the first-run window", heading="Select a passphrase")
    run.type_into(w, "Carefully select a fairly strong login-Passphrase:", PASSPHRASE)
    run.type_into(w, "Type again:", PASSPHRASE)
    # The hatching asks and tells from inside the first-run window's handler:
    # its questions stand beside that window until it goes.
    run.press(w, "Hatch and imprint", lambda: not run.free(w) or run.gone(w))
    until_main(run, holder="Tester")

