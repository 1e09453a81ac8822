"""The steps of the end-to-end run after the key pair's journey: the
public-key ring, time stamps, ellip_decrypt of the letter to oneself, the
curve domains. Dialogs by their headings, widgets by their labels."""

import hashlib
import os
import re

from messages import holds
from access import ROLE, children, field, find, name, role, text_of
from drive import back_to, choose_file, choose_item, menu, press, press_closes, select_row, wait_file, wait_window
import sessions
import steps


# ---- the public-key ring -------------------------------------------------------------
# "Edit Pubkey List": the user exports their own key (the ring's first row)
# to a ".pell" file; importing that file again is refused, its id being in
# the ring; the same key under a fresh id and holder ("a friend's key") is
# imported, becomes the ring's second row and exports back to the same bytes;
# it is deleted again, and the ring holds only the user's key.

RING_DIALOG = "Choose Public elliptic key to delete"
EXPORT_TITLE = "Filename for export, please leave \".pell\" extension."
IMPORT_TITLE = "Choose a file to import"


def ring_dialog(run):
    return wait_window(run, "the public key list", heading=RING_DIALOG)


def rows(win):
    t = steps.table_of(win)
    return [name(c) for c in children(t) if role(c) == ROLE.TABLE_CELL] if t else []


def ring_export_row(run, d, index, path):
    """Selects row `index` (from 0) and exports it to path; the notice of the
    export answered."""
    select_row(run, d, run.wait("the key list", lambda: steps.table_of(d)), index)
    notice = "Public key exported to %s" % path
    run.expect(notice)
    mark = len(run.noticed)
    press(run, d, "Export Key", lambda: run.window(title=EXPORT_TITLE))
    choose_file(run, EXPORT_TITLE, path)
    wait_file(run, path)
    back_to(run, d, "the public key list after an export")
    if not any(holds(t, notice) for t in run.texts_since(mark)):
        run.fail("no notice of the export")


def ring_import(run, d, path):
    press(run, d, "Import Public Elliptic Key from File", lambda: run.window(title=IMPORT_TITLE))
    choose_file(run, IMPORT_TITLE, path)


def ring_again(run, d, count, row, path, same_as, what):
    """The list that opens again once d ended: it holds count keys, and its
    row `row` exports to the bytes of same_as (else `what` fails the step)."""
    run.wait("the public key list to end", lambda: run.gone(d))
    d = ring_dialog(run)
    if len(rows(d)) != count:
        run.fail("%s: the ring holds %s" % (what, rows(d)))
    ring_export_row(run, d, row, path)
    if open(path, "rb").read() != open(same_as, "rb").read():
        run.fail(what)
    return d


def ring_export_own_key(run, work, secrets):
    pell = os.path.join(work, "own_key.pell")
    friend = os.path.join(work, "friend.pell")
    back = os.path.join(work, "friend_back.pell")
    again = os.path.join(work, "own_again.pell")
    menu(run, "ECC-crypto", "ellip_keys", "Edit Pubkey List", opens=dict(heading=RING_DIALOG))
    d = ring_dialog(run)

    # The user's own key, the ring's only row, to a ".pell" file: five lines.
    ring_export_row(run, d, 0, pell)
    with open(pell) as f:
        lines = f.read().split("\n")
    if len(lines) != 6 or lines[5] != "":
        run.fail("the .pell file is not five lines")
    # The first key pair, made for the holder typed at the first run.
    if not (re.fullmatch(r"ID_of_key: Te-[0-9a-f]+-[0-9a-f]+ ", lines[0])
            and lines[1] == "Name_of_Keyholder: Tester "
            and re.fullmatch(r"EllipCurve_Domain_Name: [^ ]+ ", lines[2])
            and re.fullmatch(r"Ax: [0-9a-f]+ ", lines[3])
            and re.fullmatch(r"Ay: [0-9a-f]+ ", lines[4])):
        run.fail("the .pell file's lines differ")

    # The same file imported again: its id is in the ring; it is refused and
    # the dialog stays open.
    run.expect("This key ID is already in use for a Public Key")
    mark = len(run.noticed)
    ring_import(run, d, pell)
    back_to(run, d, "the public key list after the refusal")
    if not any(holds(t, "This key ID is already in use for a Public Key") for t in run.texts_since(mark)):
        run.fail("importing the ring's own key again was not refused")

    # A friend's key (the same point under another id and holder) is taken:
    # the dialog opens again with it as the second row, which exports back to
    # the same bytes.
    with open(friend, "w") as f:
        f.write("\n".join(["ID_of_key: Friend-e2e ", "Name_of_Keyholder: Friend "] + lines[2:]))
    run.expect()
    ring_import(run, d, friend)
    d = ring_again(run, d, 2, 1, back, friend, "the imported key does not export to the file it came from")

    # Deleted (it is still selected), the ring is the user's key alone.
    press(run, d, "Delete Key", lambda: run.gone(d))
    d = ring_again(run, d, 1, 0, again, pell, "the friend's key was not deleted")
    press_closes(run, d, "Exit")
    steps.plain_stores_gone(run, secrets, "by the ring's dialog", ("e_ell_knamfile.knf", "e_ell_Keyfile.kyf"))


# ---- time stamps ---------------------------------------------------------------------
# "MakeTimestamp" stamps a document with the first key (the file and the key
# chosen in the dialog's own choosers, SHA-256 as the hash); the ".ects" it
# leaves is checked field by field. "CheckTimestamp" then checks it against
# the user's own public key: valid; and refused once one byte of the
# document changed.

STAMP_MAKER = "Make Timestamp for File"
STAMP_CHECKER = "Verify Timestamp for File"


def make_time_stamp_step(run, doc):
    with open(doc, "w") as f:
        f.write("This deed is stamped before it is signed.\n")
    menu(run, *steps.CRYPTO, "MakeTimestamp", opens=dict(heading=STAMP_MAKER))
    d = wait_window(run, "the time-stamp maker", heading=STAMP_MAKER)
    steps.chooser(run, d, "Select File to Stamp", "Open a file for time stamping", doc)
    press(run, d, "Select Private Key", lambda: not run.free(d))
    steps.pick_first_key(run, d, steps.PRIVATE_PICKER, "Load Selected Private Key")
    choice = run.wait("the hash choice", lambda: find(d, lambda a: role(a) == ROLE.COMBO_BOX))
    choose_item(run, d, choice, steps.first_item(run, choice))     # sha256, its first entry
    steps.press_for_file(run, d, "Do Stamping", doc + ".ects")    # "Timestamp generated!"
    press_closes(run, d, "Cancel/Exit")


def check_time_stamp_file(run, work, secrets, doc):
    kid = steps.setting(secrets, "privkey")
    stars = "* " + "*" * 48 + " "
    with open(doc + ".ects") as f:
        data = f.read()
    lines = data.split("\n")
    expect = [
        (lambda: lines[0] == "Domnam: brennick_768_1", "the stamp's domain line differs"),
        (lambda: re.fullmatch(r" r: [0-9a-f]+", lines[1]), "the stamp's r line differs"),
        (lambda: re.fullmatch(r" s: [0-9a-f]+ ", lines[2]), "the stamp's s line differs"),
        (lambda: lines[3] == "Hash: sha2 ", "the stamp's hash line differs"),
        (lambda: lines[4] == "" and lines[5] == "stamp_data: ", "no stamp_data marker"),
        (lambda: lines[6] == stars and lines[7] == "", "no opening asterisk line"),
        (lambda: lines[8] == "Timestamping deed_to_stamp.txt for anonymous", "the timing text names another file"),
        (lambda: re.fullmatch(r"at: \d{4}-\d\d-\d\d \d\d:\d\d:\d\d MEZ ", lines[9]),
         "the timing text's date line differs"),
        (lambda: lines[10] == "by Tester using_key: %s" % kid, "the timing text names another key"),
        (lambda: lines[11] == "Comment: -" and lines[12] == stars, "the timing text's end differs"),
        (lambda: len(lines) == 14 and lines[13] == "", "the stamp does not end after its closing asterisk line"),
    ]
    for ok, what in expect:
        try:
            good = ok()
        except IndexError:
            good = False
        if not good:
            run.fail(what)
    if any(re.fullmatch(r"[0-9a-f]{8,20}(\.ecsg)?", n) for n in os.listdir(work)):
        run.fail("stamping left temporary files")
    steps.plain_stores_gone(run, secrets, "by the stamping")


STAMP_VALID = "Valid Time Stamp"
STAMP_REJECTED = "Timestamp rejected"
STAMP_TRUST = "Make sure You trust the Source of the Public Key!!!!"


def verify_stamp(run, d, verdict):
    """"Verify Stamping": the verdict the checker shows in its result field
    must be `verdict` (a refusal comes with the "Rejected!" box first)."""
    result = run.wait("the checker's result field", lambda: field(d, "Test Result:"))
    press(run, d, "Verify Stamping", lambda: not run.free(d) or text_of(result) == verdict)
    back_to(run, d, "the time-stamp checker back after the verdict")
    got = run.wait("the checker's verdict", lambda: text_of(result))
    if got != verdict:
        run.fail("the checker's verdict reads \"%s\", not \"%s\"" % (got, verdict))


def check_time_stamp_step(run, work, doc):
    menu(run, *steps.CRYPTO, "CheckTimestamp", opens=dict(heading=STAMP_CHECKER))
    d = wait_window(run, "the time-stamp checker", heading=STAMP_CHECKER)
    press(run, d, "Select Public Signer Key", lambda: not run.free(d))
    steps.pick_first_key(run, d, steps.PUBLIC_PICKER, "Load")
    steps.chooser(run, d, "Select Stamped File", "Choose a file for inspecting its Timestamp", doc)
    verify_stamp(run, d, STAMP_VALID)
    with open(doc, "r+b") as f:
        f.write(b"X")                                          # one byte changed
    run.expect(STAMP_TRUST, "Rejected! Signature does not correspond to File and/or public Key.")
    verify_stamp(run, d, STAMP_REJECTED)
    press_closes(run, d, "Cancel/Exit")
    if any(re.fullmatch(r"[0-9a-f]{8,20}", n) for n in os.listdir(work)):
        run.fail("checking left temporary files")


def time_stamp_journey(run, work, secrets):
    doc = os.path.join(work, "deed to stamp.txt")
    sessions.login(run, "stamps1")
    run.step("time stamps: make", (steps.PRIVATE_KEY_TAKEN, steps.OTHER_DOMAIN,
                                   "Hash size is smaller than domain size. Questionable practice!",
                                   "Timestamp generated!"))
    make_time_stamp_step(run, doc)
    sessions.quit_program(run, "stamps1")
    check_time_stamp_file(run, work, secrets, doc)
    sessions.login(run, "stamps2")
    run.step("time stamps: check", (steps.PUBLIC_KEY_TAKEN, STAMP_TRUST))
    check_time_stamp_step(run, work, doc)
    sessions.quit_program(run, "stamps2")
    run.log("time stamps: passed")


# ---- ellip_decrypt -------------------------------------------------------------------
# "Select File" chooses for_me.cip, whose header names the user's first key,
# which the dialog loads from the store at once; "Do Decipher" restores the
# letter beside the cipher file under the name stored inside it ("letter to
# me.txt" is stored as "letter_to_me.txt": a stored name holds no blanks).
# An earlier file of that name is there first: it must be kept as "_old",
# and the letter the user wrote must stay as it was.

DECIPHER_DIALOG = "Decipher EllipseCryptFile"


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def decipher_prepare(run, work):
    with open(os.path.join(work, "letter_to_me.txt"), "w") as f:
        f.write("an earlier file of that name\n")
    run.decipher_before = {n: digest(os.path.join(work, n)) for n in ("for_me.cip", "letter to me.txt")}
    run.decipher_files = sorted(os.listdir(work))


def decipher_own_letter(run, work):
    menu(run, *steps.CRYPTO, "ellip_decrypt", opens=dict(heading=DECIPHER_DIALOG))
    d = wait_window(run, "the decipher dialog", heading=DECIPHER_DIALOG)
    steps.chooser(run, d, "Select File", "Choose a file to decipher", os.path.join(work, "for_me.cip"))
    # The "_old" notice, what was checked, success.
    steps.press_for_file(run, d, "Do Decipher", os.path.join(work, "letter_to_me.txt_old"))
    press_closes(run, d, "Close/Exit")


def check_decipher_own_letter(run, work, secrets):
    def read(n):
        with open(os.path.join(work, n)) as f:
            return f.read()
    if read("letter_to_me.txt") != "a letter to myself\n":
        run.fail("ellip_decrypt restored other bytes")
    if read("letter_to_me.txt") != read("letter to me.txt"):
        run.fail("the restored letter differs from the one enciphered")
    if read("letter_to_me.txt_old") != "an earlier file of that name\n":
        run.fail("the earlier file of the restored name was not kept as _old")
    for n, h in run.decipher_before.items():
        if digest(os.path.join(work, n)) != h:
            run.fail("ellip_decrypt changed the cipher file or the letter")
    expected = sorted(run.decipher_files + ["letter_to_me.txt_old"])
    if sorted(os.listdir(work)) != expected:
        run.fail("ellip_decrypt left other files: %s" % " ".join(sorted(set(os.listdir(work)) ^ set(expected))))
    if not steps.setting(secrets, "privkey").startswith("Te-"):
        run.fail("no default private key after deciphering")
    steps.plain_stores_gone(run, secrets, "by ellip_decrypt", ("ell_knamfile.knf", "ell_Keyfile.kyf"))
    run.log("ellip_decrypt: passed")


# ---- curve domains -------------------------------------------------------------------
# "DomainDialog": the list is sorted by group-order size, largest first (the
# selector opens again in the new order); its first domain,
# "stretchdom_1024", is exported to the key tray; "Make changes permanent"
# writes the list and its MAC, and "Exit" finds the MAC good (no alarm) and
# reloads the list. The files are checked after the quit, and the next
# login reads the list without the alarm.

SORT_DESC = "Sort for size desc"   # the selector has no heading: its button tells it
DOMAIN_ALARM = "External agent altered the domain list!"   # a list whose MAC does not match


def domain_alarm_absent(run, when, mark):
    """No alarm among the messages seen since len(noticed) was mark, those
    answered meanwhile included."""
    if any(holds(t, DOMAIN_ALARM) for t in run.texts_since(mark)):
        run.fail("the domain-list alarm appeared (%s)" % when)


def domain_list_step(run, secrets):
    lst = os.path.join(secrets, "ellipse_list.els")
    tray = os.path.join(os.environ["APPDATA"], "quorvn", "key_tray")
    run.domains_before = (open(lst, "rb").read(), open(lst + ".mac", "rb").read())
    exported = os.path.join(tray, "stretchdom_1024.els")
    if os.path.exists(exported):
        os.remove(exported)
    mark = len(run.noticed)
    check = lambda: domain_alarm_absent(run, "the selector", mark)  # noqa: E731
    menu(run, "ECC-crypto", "ellip_domain", "DomainDialog", opens=dict(button_label=SORT_DESC))
    d = wait_window(run, "the domain selector", button_label=SORT_DESC)

    # Sorted, largest group order first: the selector ends and opens again.
    press(run, d, SORT_DESC, lambda: run.gone(d))
    run.wait("the selector to end", lambda: run.gone(d))
    d = wait_window(run, "the domain selector sorted", button_label=SORT_DESC)

    # The first line, now the 1024-bit domain, exported to the key tray.
    select_row(run, d, run.wait("the domain list", lambda: steps.table_of(d)), 0)
    run.expect("wrote domain file named: stretchdom_1024.els to keytray directory",
               "ellipse list file read properly")
    press(run, d, "Export domain", lambda: os.path.exists(exported) or not run.free(d))
    wait_file(run, exported)
    run.settle_messages("export", check=check)
    back_to(run, d, "the domain selector to stay open after the export")

    # The list stored with a new MAC.
    run.expect("Wrote new domains-file and secured it with MAC.", "ellipse list file read properly")
    press(run, d, "Make changes permanent", lambda: open(lst + ".mac", "rb").read() != run.domains_before[1]
              or not run.free(d))
    run.wait("the list's new MAC", lambda: open(lst + ".mac", "rb").read() != run.domains_before[1])
    run.settle_messages("make permanent", check=check)
    back_to(run, d, "the domain selector to stay open after making the changes permanent")

    # Exit: the MAC matches, the stored list is loaded again; no alarm.
    press(run, d, "Exit discard sessions changes", lambda: run.gone(d))
    run.settle_messages("exit", check=check)
    run.wait("the main window", run.main_window)


def domain_records(text):
    """One tuple per domain record: its name, the bit length of its group
    order and its fields."""
    out, rec = [], None
    for line in text.split("\n"):
        f = line.split()
        if not f:
            continue
        if f[0] == "ID:":
            if rec:
                out.append(tuple(rec))
            rec = [f[1]]
        elif rec is not None and f[0] in ("MODUL:", "coeff_A:", "coeff_B:", "X0:", "Y0:"):
            rec.append(f[1])
        elif rec is not None and f[0] == "q_MODUL:":
            rec += [int(f[1], 16).bit_length(), f[1]]
    if rec:
        out.append(tuple(rec))
    return out


def check_domain_list_files(run, secrets):
    lst = os.path.join(secrets, "ellipse_list.els")
    tray = os.path.join(os.environ["APPDATA"], "quorvn", "key_tray")
    exported = os.path.join(tray, "stretchdom_1024.els")
    text = open(lst).read()
    recs = domain_records(text)
    if [r[0] for r in recs] != ["stretchdom_1024", "brennick_768_1", "p256r1", "stretchdom_253"]:
        run.fail("the stored domain list is not sorted, largest first")
    bits = [next(x for x in r if isinstance(x, int)) for r in recs]
    if bits != sorted(bits, reverse=True):
        run.fail("the stored domain list's group orders do not descend")
    if sorted(recs) != sorted(domain_records(run.domains_before[0].decode())):
        run.fail("the stored domain list holds other domains than before")
    if not (text.startswith(" \n") and text.endswith(" END ")):
        run.fail("the stored domain list's frame differs")
    mac = open(lst + ".mac", "rb").read()
    if not mac:
        run.fail("no MAC of the domain list")
    if mac == run.domains_before[1]:
        run.fail("the domain list's MAC was not written anew")
    if open(exported).read() != "".join(text.split("\n", 9)[i] + "\n" for i in range(9)) + " END ":
        run.fail("the exported domain file is not the list's first record")
    els = [n for n in os.listdir(tray) if n.endswith(".els")]
    if len(els) != 1:
        run.fail("the export left other domain files: %s" % " ".join(os.listdir(tray)))
    steps.plain_stores_gone(run, secrets, "by the domain selector")

    saved = (open(lst, "rb").read(), mac)
    mark = len(run.noticed)
    sessions.login(run, "domains2", check=lambda: domain_alarm_absent(run, "the next login", mark))
    run.step("curve domains: the next login")
    # The alarm would come over the main window: watched for two seconds (scaled).
    run.settled("no alarm after the login", lambda: not run.screen.messages())
    domain_alarm_absent(run, "the next login", mark)
    sessions.quit_program(run, "domains2")
    if (open(lst, "rb").read(), open(lst + ".mac", "rb").read()) != saved:
        run.fail("the login changed the stored domain list or its MAC")
    run.log("curve domains: passed")
