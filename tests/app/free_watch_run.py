"""The real program under the free watch (tests/support/free_watch_preload.cpp),
driven through the windows that take a secret, with the secrets typed as
keys (xdotool) and confirmed by Return wherever a field confirms on Return:
the first run (random characters, passphrase), a login, the passphrase
change, a 768-bit key typed into the key-pair dialog, shown and changed in
the viewer and stored, its export password asked twice in the masked
question, that export imported into the key-pair dialog (its password
confirmed by OK) and, exported again under a new id, into the store from the
private-key list (confirmed by Return), the password accessory, and a GnuPG
signature's passphrase.

    run_free_watch.sh PROGRAM WATCH_LIBRARY OUTPUT_FOLDER

It prints the counted blocks by where they were freed; the report file
beside it holds each block's stack.
"""

import os
import subprocess
import sys

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "e2e"))

from access import ROLE, NoAnswer, ask, button, children, extents, field, find, name, norm, role, showing, text_of  # noqa: E402,E501
import drive  # noqa: E402
from harness import Failed, Run  # noqa: E402
import run as e2e  # noqa: E402
import sessions  # noqa: E402
import steps  # noqa: E402

PASS1 = "correct horse battery staple"
PASS2 = "a new and longer login passphrase 42"
RANDOM = "qwe8r7qw6er87qw6e8r7zx9"
KEY1 = "1" + "3f6c9a27e51b8d04" * 11 + "7c2e9b41a8d3f05"       # 192 hex digits, 768 bits
KEY2 = "1" + "a09d4e7b3c6f2815" * 11 + "e4b7c1d9f02a683"       # the key as changed in the viewer
EXPORT_PW = "export password for the key 9"   # also the imports' (they read its files)
ACCESSORY_PW = "accessory password 31"
SECRETS = [PASS1, PASS2, RANDOM, KEY1, KEY2, EXPORT_PW, ACCESSORY_PW, steps.GNUPG_PASS]
# The secrets a window shows as they are typed (the first run's random
# characters, the key in the viewer): the toolkit lays a shown text out after
# every keystroke and frees the layout unwiped, and the accessibility bridge
# copies it. Those copies are the only blocks a shown secret may leave (the
# watch writes where each block was freed); every other secret must leave
# none.
SHOWN = [RANDOM, KEY2]
PASSPHRASE_DIALOG = "Passphrase Dialog"     # the imports' password question
IMPORT_TITLE = "Choose a file to import"
IMPORTED_INTO_DIALOG = ("Done, now don't forget to save locally!",)
EXPORTED_AGAIN = ("private key cipher created in selected directory!", "Secret key exported to ")
IMPORTED_INTO_STORE = ("Private key securely stored",)


def click_field(run, f, what, click=True):
    ext = extents(f)
    if not ext:
        run.fail("no place on the screen for %s" % what)
    x, y = ext[0] + ext[2] // 2, ext[1] + ext[3] // 2
    subprocess.call(["xdotool", "mousemove", str(x), str(y)] + (["click", "1"] if click else []))


# Commands are given by mouse clicks, not by the accessibility bus's actions:
# a window opened inside an action's call keeps the program's connection to
# the bus busy, and the bridge then waits for ever on the first key typed.
def click_menu(run, *path):
    run.settle_messages("the messages before the menu")
    main = run.wait("the main window", run.main_window)
    bar = run.wait("the menu bar", lambda: find(main, lambda a: role(a) == ROLE.MENU_BAR))
    node = bar
    for i, label in enumerate(path):
        parent = node
        node = run.wait("the menu entry \"%s\"" % label,
                        lambda: next((c for c in children(parent) if norm(name(c)) == label and showing(c)), None))
        # A submenu opens under the pointer; a click would close it again.
        click_field(run, node, "the menu entry %s" % label, click=i == 0 or i == len(path) - 1)
    return run.wait("a window beside the main window", lambda: run.others() and run.others()[0])


def click_button(run, win, label, done):
    b = run.wait("the button \"%s\"" % label, lambda: button(win, label))
    run.confirmed("click \"%s\"" % label, lambda: click_field(run, b, label), done,
                  needs=lambda: run.free(win), tend=run.tend)


def type_keys(run, win, label, text, what=None):
    """Types the text into the field as keys, after emptying it; read back."""
    f = label if not isinstance(label, str) else run.wait("the field \"%s\"" % label, lambda: field(win, label))
    what = what or "type into %s" % label
    secret = role(f) == ROLE.PASSWORD_TEXT

    def took():
        got = text_of(f) or ""
        return len(got) == len(text) if secret else got == text

    def send():
        # Emptied through the accessibility bus (no secret in that), then
        # the keys.
        try:
            ask(lambda: f.set_text_contents(""))
        except NoAnswer:
            return          # busy: nothing typed; the confirmation tells
        click_field(run, f, what)
        subprocess.call(["xdotool", "type", "--delay", "12", text])
    run.confirmed(what, send, took, settle=3.0)
    return f


def press_return(run, f, done, what):
    def send():
        click_field(run, f, what)
        subprocess.call(["xdotool", "key", "End", "Return"])
    run.confirmed(what, send, done, tries=2, tend=run.tend)


def first_run(run, work):
    run.step("first run, confirmed by Return", sessions.FIRST_RUN_MESSAGES)
    run.start_program("first.log")
    q = sessions.first_window(run, "the question to create the folder", button_label="No")
    run.answer(q)
    drive.choose_file(run, "Choose a file to prime random class", os.path.join(work, "seed.bin"))
    w = drive.wait_window(run, "the window for typed characters", title=sessions.ASK_TITLE)
    f = type_keys(run, w, "Input:", RANDOM, "type the random characters")
    press_return(run, f, lambda: run.gone(w), "Return under the random characters")
    w = drive.wait_window(run, "the first-run window", heading="Select a passphrase")
    type_keys(run, w, "Carefully select a fairly strong login-Passphrase:", PASS1)
    f = type_keys(run, w, "Type again:", PASS1)
    press_return(run, f, lambda: not run.free(w) or run.gone(w), "Return in the second passphrase field")
    sessions.until_main(run, holder="Tester")


def login_by_return(run, session, passphrase):
    run.step("login by Return (%s)" % session, sessions.LOGIN_MESSAGES)
    run.start_program("%s.log" % session)
    w = sessions.first_window(run, "the login window", title="lgn")
    f = type_keys(run, w, "Type your Passphrase:", passphrase)
    press_return(run, f, lambda: run.gone(w) or not run.running(), "Return in the login window")
    sessions.until_main(run)


def change_passphrase(run):
    run.step("passphrase change, confirmed by Return", ("Converted 1 private keys", "Passphrase change successful!"))
    click_menu(run, "File", "Change Passphrase")
    w = drive.wait_window(run, "the passphrase change", heading="Type old Passphrase:")
    type_keys(run, w, "Type old Passphrase:", PASS1)
    type_keys(run, w, "New Passphrase:", PASS2)
    f = type_keys(run, w, "Type Again:", PASS2)
    press_return(run, f, lambda: run.gone(w), "Return in the passphrase change")


def key_pair(run, work):
    # The typed key is larger than the domain's order; the "-" in its name
    # is not an ID extension the program knows, and is kept.
    run.step("768-bit key typed, shown, changed, stored and exported",
             ("d too large for domain, modreduced!", "Changes accepted!", "improper ID extension!",
              "don't complain about ID collisions later!", "Private key securely stored in internal storage",
              "public key also file saved to protected internal storage!",
              "private key cipher created in selected directory!", "Secret key exported to "))
    click_menu(run, "ECC-crypto", "ellip_keys", "Create Privkey")
    d = drive.wait_window(run, "the key-pair dialog", heading="Make/Load/Save private elliptic key")
    run.settle_messages("the key-pair dialog's notices")
    drive.type_into(run, d, "Key_ID:", "watched-key")
    drive.type_into(run, d, "Full Name:", "Watch Tester")
    f = type_keys(run, d, "Secret Key(hex):", KEY1, "type the secret key")
    press_return(run, f, lambda: run.free(d), "Return in the secret-key box")
    run.settle_messages("the refresh's notices")
    click_button(run, d, "show priv key for 30 sec", lambda: run.window(title="Show Private Key"))
    v = drive.wait_window(run, "the key viewer", title="Show Private Key")
    box = run.wait("the viewer's box", lambda: find(v, lambda a: role(a) == ROLE.TEXT))
    type_keys(run, v, box, KEY2, "change the key in the viewer")
    click_button(run, v, "Exit and update", lambda: run.gone(v))
    run.settle_messages("the update's notices")
    click_button(run, d, "Store internally", lambda: not run.free(d))
    run.settle_messages("the store's notices")
    click_button(run, d, "Export Secret Key to File", lambda: run.window(title=sessions.ASK_TITLE))
    for n in range(2):
        q = drive.wait_window(run, "the export password question %d" % (n + 1), title=sessions.ASK_TITLE)
        f = type_keys(run, q, "Input:", EXPORT_PW, "type the export password")
        press_return(run, f, lambda: run.gone(q), "Return under the export password")
    drive.choose_file(run, "Choose folder and name for export (\".ciph\" will be added)",
                    os.path.join(work, "exported key"))
    run.settle_messages("the export's notices")
    drive.press_closes(run, d, "Cancel/Exit")


def passphrase_dialog(run, what, password, by_return):
    """Answers the import's password question, the toolkit's password entry
    dialog: the password typed as keys, confirmed by Return or by OK."""
    q = drive.wait_window(run, what, title=PASSPHRASE_DIALOG)
    f = run.wait("its password field", lambda: find(q, lambda a: role(a) == ROLE.PASSWORD_TEXT))
    type_keys(run, q, f, password, "type the import password")
    if by_return:
        press_return(run, f, lambda: run.gone(q), "Return under the import password")
    else:
        click_button(run, q, "OK", lambda: run.gone(q))


def imports(run, work):
    # The key exported above comes back into the key-pair dialog (its id is
    # stored already, as a public key too, and is kept), leaves again under a
    # new id, and that file is imported into the store from the private-key
    # list. Both imports ask the password the file was exported under.
    exported = os.path.join(work, "exported key.ciph")
    again = os.path.join(work, "imported key")
    run.step("the exported key imported into the key-pair dialog, password confirmed by OK",
             IMPORTED_INTO_DIALOG)
    click_menu(run, "ECC-crypto", "ellip_keys", "Create Privkey")
    d = drive.wait_window(run, "the key-pair dialog", heading="Make/Load/Save private elliptic key")
    run.settle_messages("the key-pair dialog's notices")
    click_button(run, d, "Import Secret Key from File", lambda: run.window(title=IMPORT_TITLE))
    drive.choose_file(run, IMPORT_TITLE, exported)
    passphrase_dialog(run, "the key-pair dialog's import password question", EXPORT_PW, by_return=False)
    run.settle_messages("the import's notices")
    run.step("the imported key exported under a new id", EXPORTED_AGAIN)
    drive.type_into(run, d, "Key_ID:", "imported-key")
    click_button(run, d, "Export Secret Key to File", lambda: run.window(title=sessions.ASK_TITLE))
    for n in range(2):
        q = drive.wait_window(run, "the export password question %d" % (n + 1), title=sessions.ASK_TITLE)
        f = type_keys(run, q, "Input:", EXPORT_PW, "type the export password")
        press_return(run, f, lambda: run.gone(q), "Return under the export password")
    drive.choose_file(run, "Choose folder and name for export (\".ciph\" will be added)", again)
    run.settle_messages("the export's notices")
    drive.press_closes(run, d, "Cancel/Exit")
    run.step("that file imported into the store from the private-key list, password confirmed by Return",
             IMPORTED_INTO_STORE)
    click_menu(run, "ECC-crypto", "ellip_keys", "Edit Privkey List")
    d = drive.wait_window(run, "the private-key list", button_label="Import private elliptic key from file")
    click_button(run, d, "Import private elliptic key from file", lambda: run.window(title=IMPORT_TITLE))
    drive.choose_file(run, IMPORT_TITLE, again + ".ciph")
    passphrase_dialog(run, "the private-key list's import password question", EXPORT_PW, by_return=True)
    run.settle_messages("the import's notices")
    # A key taken into the store ends the list, which opens again with it.
    run.wait("the private-key list to end", lambda: run.gone(d), tend=run.tend)
    d = drive.wait_window(run, "the private-key list again", button_label="Import private elliptic key from file")
    drive.press_closes(run, d, "Exit")


def accessory(run, work):
    run.step("password accessory, confirmed by Return", steps.ENCIPHERED_UNDER_PASSWORD)
    letter = os.path.join(work, "watched letter.txt")
    with open(letter, "w") as f:
        f.write("A letter under a password.\n")
    click_menu(run, "Accessories", "Hardened Password Encrypt")
    d = drive.wait_window(run, "the password dialog", heading=steps.PASSWORD_DIALOG)
    drive.type_into(run, d, "File to operate on:", letter)
    type_keys(run, d, "Password here:", ACCESSORY_PW)
    f = type_keys(run, d, "Password again (to encipher):", ACCESSORY_PW)
    press_return(run, f, lambda: os.path.exists(letter + "_ciph") or not run.free(d), "Return in the password field")
    run.wait("the cipher file", lambda: os.path.isfile(letter + "_ciph"), tend=run.tend)
    drive.back_to(run, d, "the password dialog after its notice")
    drive.press_closes(run, d, "Abort/Exit")


def gnupg(run, work):
    run.step("GnuPG: select version", steps.GNUPG_SEARCH)
    contract = os.path.join(work, "contract.txt")
    drive.menu(run, "Invoke GnuPG", "Select Version", opens=dict(heading="Select GnuPG"))
    d = drive.wait_window(run, "the GnuPG selection", heading="Select GnuPG")
    drive.press_closes(run, d, "OK")
    run.step("GnuPG signature, passphrase by Return", ("GnuPG detached signature created.",))
    click_menu(run, "Invoke GnuPG", "GPG Sign")
    d = drive.wait_window(run, "the GnuPG signing dialog", heading="Create GnuPG detached signature")
    steps.chooser(run, d, "Select File", "Open a file for signing", contract)
    click_button(run, d, "Do Sign", lambda: not run.free(d))
    p = drive.wait_window(run, "the passphrase request", heading="Passphrase request(autosubmit after 90s)")
    f = run.wait("the passphrase field", lambda: find(p, lambda a: role(a) == ROLE.PASSWORD_TEXT))
    type_keys(run, p, f, steps.GNUPG_PASS, "type the GnuPG passphrase")
    press_return(run, f, lambda: run.gone(p), "Return in the passphrase request")
    run.wait("the signature file", lambda: os.path.isfile(contract + ".sig"), tend=run.tend)
    drive.back_to(run, d, "the signing dialog after its notice")
    drive.press_closes(run, d, "Exit/Cancel")


def main():
    program, out = sys.argv[1], sys.argv[2]
    work = os.path.join(out, "work")
    run = Run(program, out)
    try:
        first_run(run, work)
        sessions.quit_program(run, "first run")
        login_by_return(run, "second", PASS1)
        change_passphrase(run)
        sessions.quit_program(run, "second")
        e2e.gnupg_setup(run, work)
        login_by_return(run, "third", PASS2)
        key_pair(run, work)
        imports(run, work)
        accessory(run, work)
        gnupg(run, work)
        sessions.quit_program(run, "third")
    except Failed as e:
        run.report_failure(str(e))
        return 1
    finally:
        run.stop_program()
        e2e.gnupg_cleanup()
    print("free watch run: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
