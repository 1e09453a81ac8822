"""The harness's self-test: the harness drives a small stand-in window
program (standin.py, no crypto) and must fail a step at its deadline, on an
unexpected message box, on the program's end, on a press that opens another
window than the one awaited (naming both) and on a program it cannot press,
and must send a dropped input again. Run by run_selftest.sh on a bus of its own.

    selftest.py OUTPUT_FOLDER
"""

import contextlib
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.dirname(HERE))

import drive  # noqa: E402
from access import button, field, text_of  # noqa: E402
from harness import Failed, Run  # noqa: E402

STANDIN = os.path.join(HERE, "standin.py")
problems = []


def check(ok, what):
    print("%s: %s" % ("ok" if ok else "WRONG", what), flush=True)
    if not ok:
        problems.append(what)


@contextlib.contextmanager
def standin(out, case, bare=False):
    """A run over a fresh stand-in, its main window shown; stopped after."""
    os.environ["STANDIN_BARE"] = "1" if bare else "0"
    run = Run([sys.executable, STANDIN], out, environ={"QV_E2E_SLOW": "1"})
    try:
        run.step(case)
        run.start_program("%s.log" % case.replace(" ", "_"))
        run.main = run.wait("the stand-in's main window", lambda: run.window(title="Stand-in"), secs=30)
        yield run
    finally:
        run.stop_program()


def fails(run, action, secs, *words):
    """action() fails within twice its deadline of secs, saying words."""
    t0 = time.monotonic()
    try:
        action()
        said = None
    except Failed as e:
        said = str(e)
    took = time.monotonic() - t0
    print("  %s: %s (%.1f s)" % (run.step_name, said, took), flush=True)
    check(said is not None, "%s: the step failed" % run.step_name)
    check(said is not None and all(w in said for w in words),
          "%s: the failure says %s" % (run.step_name, " and ".join(words)))
    check(took < 2 * secs, "%s: it failed within %d s" % (run.step_name, 2 * secs))


def never_comes(out):
    # A main window without a button: nothing about it may extend the wait.
    for bare in (True, False):
        with standin(out, "a window that never comes (%s)" % ("bare" if bare else "buttons"), bare) as run:
            fails(run, lambda: drive.wait_window(run, "the window \"Never\"", secs=5, title="Never"), 5,
                  "waited 5 s", "\"Never\"")


def busy_never_answers(out):
    with standin(out, "a program that does not answer") as run:
        drive.press(run, run.main, "Busy, then details", lambda: run.window(title="Details"))
        check(run.inputs.retries == 0, "an input the busy program took late was sent once")
        run.step("a wait while the program does not answer")
        run.inputs.act(button(run.main, "Busy, then details"), "press again")
        time.sleep(0.5)
        fails(run, lambda: run.wait("the window \"Never\"", lambda: run.window(title="Never"), secs=5), 5,
              "waited 5 s", "has not answered")


def unexpected_message(out):
    with standin(out, "an unexpected message box") as run:
        fails(run, lambda: drive.press(run, run.main, "Surprise", lambda: run.window(title="Details")), 60,
              "unexpected message", "Something went wrong")
    with standin(out, "an expected message box") as run:
        run.expect("Something went wrong")
        drive.press(run, run.main, "Surprise", lambda: not run.free(run.main))
        run.settle_messages("the message answered")
        check(run.texts_since(0) == ["Something went wrong"], "an expected message is answered")


def other_window(out):
    # The window that came takes the press (it is not sent again) but is not
    # the one awaited: only the expected state confirms an input.
    with standin(out, "a press opens another window") as run:
        what = "press \"Open other\""
        b = run.wait("the button \"Open other\"", lambda: button(run.main, "Open other"))
        fails(run, lambda: run.confirmed(what, lambda: run.act(b, what), drive.shows(run, title="Details"), secs=10),
              10, "waited 10 s", "awaited the window \"Details\"", "the window \"Other\" came instead")
        check(run.inputs.sent == 1 and run.inputs.retries == 0, "the press that opened another window was sent once")


def program_ends(out):
    for label, words in (("Exit 3", ("exited with status 3",)), ("Abort", ("signal 6", "SIGABRT"))):
        with standin(out, "the program ends (%s)" % label) as run:
            fails(run, lambda: drive.press(run, run.main, label, lambda: run.window(title="Details")), 60,
                  "the program", *words)
            # A window closed by the program's end is not a window closed.
            check(not run.gone(run.main), "%s: the main window does not count as closed" % label)


def dropped_input(out):
    with standin(out, "a dropped press") as run:
        run.inputs.drop_next = 1
        drive.press(run, run.main, "Open details", lambda: run.window(title="Details"))
        check(run.inputs.dropped == 1 and run.inputs.retries == 1, "the dropped press was sent again")
        run.step("a dropped text")
        d = run.window(title="Details")
        drive.press_closes(run, d, "Close details")
        run.inputs.drop_next = 1
        drive.type_into(run, run.main, "Name:", "Ada")
        f = field(run.main, "Name:")
        check(run.inputs.retries == 2 and text_of(f) == "Ada", "the dropped text was sent again and read back")


def no_direct_calls(out):
    # The toolkit's bridge cannot listen on a socket path over 99 bytes: the
    # stand-in then gives no address for direct calls, and a press must fail
    # at once, not pass for a lost one until its tries run out.
    runtime = os.environ["XDG_RUNTIME_DIR"]
    os.environ["XDG_RUNTIME_DIR"] = os.path.join(runtime, "r" * 100)
    try:
        with standin(out, "a program that cannot take direct calls") as run:
            fails(run, lambda: drive.press(run, run.main, "Open details", lambda: run.window(title="Details")), 5,
                  "no address for direct calls")
    finally:
        os.environ["XDG_RUNTIME_DIR"] = runtime


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for case in (never_comes, busy_never_answers, unexpected_message, other_window, program_ends, dropped_input,
                 no_direct_calls):
        try:
            case(out)
        except Failed as e:
            check(False, "%s: the harness failed where it should pass: %s" % (case.__name__, e))
    if problems:
        print("harness self-test: %d wrong" % len(problems), flush=True)
        return 1
    print("harness self-test: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
