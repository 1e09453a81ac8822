"""Starting, logging in and quitting the program, the first run, and the
waits they share (the program's first window, its questions until the
main window)."""

import os

from access import name
from drive import choose_file, key_to_window, press, type_into, wait_window
from screen import MAIN_TITLE

PASSPHRASE = "correct horse battery staple"
ASK_TITLE = "Answer in 90 seconds"   # a question answered with typed text

# The messages of a login into a folder made before: the document folder not
# chosen yet, the domain list read.
LOGIN_MESSAGES = ("docpath still empty", "ellipse list file read properly")
# The first start in an empty folder: the folder made, the pool primed, the
# stores blanked and converted, the domain list written, the first key pair.
FIRST_RUN_MESSAGES = (
    "Standard program data folder is absent. Should empty version be created?",
    "Random Pool needs secure initialisation for proper hatching!",
    "resetted and blanked private keys", "resetted and blanked public keys",
    "could not convert any private Key", "Converted 0 private keys",
    "Proper authenticated Cipher of public key file does not exist. will search for legacy cipher",
    "Conversion successful :-)", "Ellipse list not found.",
    "Should a new private/public keypair be generated ?",
    "Private key securely stored in internal storage",
    "public key also file saved to protected internal storage!",
    "ellipse list file read properly")


def answer_typed(run, w, text):
    """The question for typed text: the text, read back, then OK."""
    type_into(run, w, "Input:", text)
    press(run, w, "OK", lambda: run.gone(w), "press \"OK\" under the typed text")


def first_window(run, what, **where):
    """The program's first window (the wait fails with the log's last lines
    when the program ended instead)."""
    return run.wait("the program's first window (%s)" % what, lambda: run.window(**where), secs=40)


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
    run.step("login %s" % session, LOGIN_MESSAGES)
    run.start_program("%s.log" % session)
    w = first_window(run, "the login window", title="lgn")
    type_into(run, w, "Type your Passphrase:", PASSPHRASE)
    press(run, w, "Login", lambda: run.gone(w))
    until_main(run, check=check)


def quit_program(run, session):
    """Alt-F4 in the main window: "Logout and Quit", once the messages of the
    step before are answered; the program ends with status 0."""
    run.settle_messages("the messages before the quit")   # still the step before's
    run.step("Logout and Quit (%s)" % session)
    run.wait("the main window", run.main_window)
    # From here the program may end; how it ended is checked below.
    run.ended_as_expected()
    key_to_window(run, MAIN_TITLE, "alt+F4", lambda: not run.running(), "Alt-F4 in the main window")
    if run.program.proc.wait() != 0:
        run.fail("the program %s (%s)" % (run.program.ended(), session))


def first_run(run, work):
    """The first start in an empty application-data folder: the folder made,
    the pool primed from a file and typed characters, the passphrase twice,
    the key holder's name; then the main window."""
    run.step("first run", FIRST_RUN_MESSAGES)
    run.start_program("first.log")
    q = first_window(run, "the question to create the folder", button_label="No")
    run.answer(q)                                               # create the folder: Ok
    seed = os.path.join(work, "seed.bin")
    choose_file(run, "Choose a file to prime random class", seed)   # after "the pool needs priming"
    w = wait_window(run, "the window for typed characters", title=ASK_TITLE)
    answer_typed(run, w, "qwe8r7qw6er87qw6e8r7")
    w = wait_window(run, "the first-run window", heading="Select a passphrase")
    type_into(run, w, "Carefully select a fairly strong login-Passphrase:", PASSPHRASE)
    type_into(run, w, "Type again:", PASSPHRASE)
    # The hatching asks and tells from inside the first-run window's handler:
    # its questions stand beside that window until it goes.
    press(run, w, "Hatch and imprint", lambda: not run.free(w) or run.gone(w))
    until_main(run, holder="Tester")

