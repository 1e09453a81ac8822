"""The steps of the end-to-end run inside a login: the accessories, GnuPG,
ellip_encrypt, signing and verifying, the public-key ring. Each dialog is
found by its heading, its fields by their labels, its buttons by theirs;
the files a step leaves are checked by the caller or here."""

import os
import re
import subprocess

from messages import holds
from access import ROLE, children, find, name, role
from drive import (back_to, choose_file, choose_item, menu, press, press_closes, select_row, type_into,
                   wait_file, wait_window)

CRYPTO = ("ECC-crypto", "crypto_operations")
PUBLIC_PICKER = "Load Public Elliptic Key"          # ellip_encrypt, ellip_Verify, CheckTimestamp
PRIVATE_PICKER = "Select Private elliptic key to load"   # ellip_Sign, MakeTimestamp
PUBLIC_KEY_TAKEN = "new public key accepted"
PRIVATE_KEY_TAKEN = "new private key accepted."
OTHER_DOMAIN = "warning! this key is intended for use with other than current domain!"


def table_of(win):
    return find(win, lambda a: role(a) == ROLE.TABLE)


def pick_first_key(run, dialog, heading, load):
    """The key picker over the dialog: its first row, then its load button;
    back to the dialog."""
    p = wait_window(run, "the key picker", heading=heading)
    select_row(run, p, run.wait("the picker's list", lambda: table_of(p)), 0)
    press(run, p, load, lambda: run.gone(p), "load the picked key")
    back_to(run, dialog, "the dialog back after the key picker")


def press_for_file(run, dialog, label, path, secs=90):
    """Presses a button that writes the file `path`; answers the messages
    that come with it until the file is there and they have settled."""
    press(run, dialog, label, lambda: os.path.exists(path) or not run.free(dialog))
    run.wait("the file %s" % path, lambda: os.path.isfile(path), secs=secs, tend=run.tend)
    back_to(run, dialog, "the dialog back after %s" % os.path.basename(path))


# ---- accessories -----------------------------------------------------------------

PASSWORD_DIALOG = "Advanced (Salt+Stretch) Symmetric En- Deciphering"
ENCIPHERED_UNDER_PASSWORD = ("enciphered", "salted and stretched cipher *_ciph created next to original file!")
HASH_DIALOG = "Calculate Hash Value and write it to File"


def password_dialog(run):
    menu(run, "Accessories", "Hardened Password Encrypt", opens=dict(heading=PASSWORD_DIALOG))
    return wait_window(run, "the password dialog", heading=PASSWORD_DIALOG)


def encipher_under_password(run, path, password):
    """Enciphers the file under the password with the cipher the dialog
    proposes (the settings' default)."""
    d = password_dialog(run)
    type_into(run, d, "File to operate on:", path)
    type_into(run, d, "Password here:", password)
    type_into(run, d, "Password again (to encipher):", password)
    # "salted and stretched cipher *_ciph created" closes itself.
    press_for_file(run, d, "Do symmetric", path + "_ciph")
    press_closes(run, d, "Abort/Exit")
    with open(path + "_ciph", "rb") as f:
        data = f.read()
    if not re.search(rb"^salt: [0-9a-f]* $", data[:200], re.M):
        run.fail("the cipher file has no salt line")
    if not re.search(rb"^algo: F_cnt_1c $", data, re.M):
        run.fail("the cipher file is not under the default cipher")
    if password.encode() in data:
        run.fail("the cipher file shows the password")


def accessories_steps(run, work):
    letter = os.path.join(work, "letter.txt")
    pw = "letter password 7"
    run.step("accessories: password encipher", ENCIPHERED_UNDER_PASSWORD)
    original = b"Dear Ada,\nthe key is under the mat.\n"
    with open(letter, "wb") as f:
        f.write(original)
    encipher_under_password(run, letter, pw)
    with open(letter + "_ciph", "rb") as f:
        if b"Dear Ada" in f.read():
            run.fail("the cipher file shows the letter")
    os.remove(letter)

    run.step("accessories: password decipher", ("found PLSC", "deciphered."))
    d = password_dialog(run)                               # decipher: the password once
    type_into(run, d, "File to operate on:", letter + "_ciph")
    type_into(run, d, "Password here:", pw)
    press_for_file(run, d, "Do symmetric", letter)
    press_closes(run, d, "Abort/Exit")
    with open(letter, "rb") as f:
        if f.read() != original:
            run.fail("the deciphered letter differs")

    # The one notice names the hash file it wrote.
    notice = "Textfile: %s.sha2 created in hex notation" % letter
    run.step("accessories: hash file", (notice,))
    menu(run, "Accessories", "Create Hash from File", opens=dict(heading=HASH_DIALOG))
    d = wait_window(run, "the hash tool", heading=HASH_DIALOG)
    type_into(run, d, "File to Hash:", letter)
    choice = run.wait("the hash choice", lambda: find(d, lambda a: role(a) == ROLE.COMBO_BOX))
    choose_item(run, d, choice, first_item(run, choice))      # sha256, the choice's first entry
    mark = len(run.noticed)
    press(run, d, "Make Hash", lambda: os.path.exists(letter + ".sha2") or not run.free(d))
    wait_file(run, letter + ".sha2")
    back_to(run, d, "the hash tool back after the notice that shows the hash")
    if not any(holds(t, notice) for t in run.texts_since(mark)):
        run.fail("no notice showed the hash")
    press_closes(run, d, "Exit/Cancel")
    digest = subprocess.run(["sha256sum", letter], capture_output=True, text=True).stdout[:64]
    with open(letter + ".sha2") as f:
        if f.read() != digest:
            run.fail("the hash file is not the SHA-256")
    for _, _, files in os.walk(work):
        if "prep_file.pre" in files:
            run.fail("a scratch file was left in the working folder")


def first_item(run, combo):
    for m in children(combo):
        for i in children(m):
            if role(i) == ROLE.MENU_ITEM:
                return name(i)
    run.fail("the choice has no entries")


# ---- GnuPG ---------------------------------------------------------------------

# The messages of the search for GnuPG's programs.
GNUPG_SEARCH = ("testing for presence of:", re.compile(r"^\S*gpg2? (not )?found!$"))


def gnupg_sign_and_verify(run, work):
    contract = os.path.join(work, "contract.txt")
    run.step("GnuPG: select version", GNUPG_SEARCH)
    menu(run, "Invoke GnuPG", "Select Version", opens=dict(heading="Select GnuPG"))
    d = wait_window(run, "the GnuPG selection after the search's messages", heading="Select GnuPG")
    press_closes(run, d, "OK")                                 # gpg is proposed

    run.step("GnuPG: GPG Sign", ("GnuPG detached signature created.",))
    menu(run, "Invoke GnuPG", "GPG Sign", opens=dict(heading="Create GnuPG detached signature"))
    d = wait_window(run, "the GnuPG signing dialog", heading="Create GnuPG detached signature")
    chooser(run, d, "Select File", "Open a file for signing", contract)
    press(run, d, "Do Sign", lambda: not run.free(d))
    p = wait_window(run, "the passphrase request", heading="Passphrase request(autosubmit after 90s)")
    type_into(run, p, run.wait("the passphrase field",
                              lambda: find(p, lambda a: role(a) == ROLE.PASSWORD_TEXT)), GNUPG_PASS,
                  "type the GnuPG passphrase")
    press(run, p, "Submit", lambda: run.gone(p))
    # "GnuPG detached signature created." closes itself.
    run.wait("the signature file", lambda: os.path.isfile(contract + ".sig"), tend=run.tend)
    back_to(run, d, "the signing dialog back after its notice")
    press_closes(run, d, "Exit/Cancel")
    with open(os.path.join(run.out, "gnupg_verify.log"), "w") as log:
        if subprocess.call(["gpg", "--batch", "--verify", contract + ".sig", contract],
                           stdout=log, stderr=log) != 0:
            run.fail("the signature GPG Sign made does not verify")

    run.step("GnuPG: GPG Verify", ("Signature accepted!",))
    menu(run, "Invoke GnuPG", "GPG Verify", opens=dict(heading="GnuPG verify detached signature"))
    d = wait_window(run, "the GnuPG verifying dialog", heading="GnuPG verify detached signature")
    chooser(run, d, "Select Signed Document", "Open a file for gpg verifying", contract)
    mark = len(run.noticed)
    # "Signature accepted!" shows and closes itself.
    press(run, d, "Do Verify Signature", lambda: not run.free(d))
    back_to(run, d, "the verifying dialog back after the verdict")
    if "Signature accepted!" not in run.texts_since(mark):
        run.fail("the signature was not accepted")
    press_closes(run, d, "Exit")
    names = sorted(os.listdir(work))
    with open(os.path.join(run.out, "gnupg_files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    if len([n for n in names if "contract" in n]) != 2:
        run.fail("GnuPG left other files: %s" % " ".join(names))


GNUPG_PASS = "gnupg e2e passphrase"


def chooser(run, dialog, label, title, path):
    """A dialog's button that opens a file chooser, the path given to it,
    back to the dialog."""
    press(run, dialog, label, lambda: run.window(title=title))
    choose_file(run, title, path)
    back_to(run, dialog, "the dialog back after the file chooser")


# ---- ellip_encrypt ---------------------------------------------------------------

def encipher_for_own_key(run, work):
    plain = os.path.join(work, "letter to me.txt")
    cipher = os.path.join(work, "for_me.cip")
    run.step("ellip_encrypt", ("Key not found/File read Error!", "Could not load default public key!",
                               PUBLIC_KEY_TAKEN, "enciphered"))
    with open(plain, "w") as f:
        f.write("a letter to myself\n")
    # No default key yet: the loader's reason and "Could not load default
    # public key!" come first.
    menu(run, *CRYPTO, "ellip_encrypt", opens=dict(heading="Elliptic Encipher"))
    d = wait_window(run, "the encipher dialog", heading="Elliptic Encipher")
    type_into(run, d, "File to enciph:", plain)
    type_into(run, d, "Cipherfile Name", cipher)
    press(run, d, "Load_Ext_Key from store", lambda: not run.free(d))
    pick_first_key(run, d, PUBLIC_PICKER, "Load")
    press(run, d, "Do Encipher", lambda: (os.path.exists(cipher) and os.path.getsize(cipher) > 0) or not run.free(d))
    run.wait("the cipher file %s" % cipher, lambda: os.path.isfile(cipher) and os.path.getsize(cipher) > 0,
             tend=run.tend)
    back_to(run, d, "the encipher dialog back after its notices")
    press_closes(run, d, "Exit/Cancel")


def check_cipher_for_own_key(run, work, secrets):
    plain = os.path.join(work, "letter to me.txt")
    cipher = os.path.join(work, "for_me.cip")
    kid = setting(secrets, "pubkey")
    if kid in ("", "empty"):
        run.fail("the picked key is not the default public key")
    with open(cipher, "rb") as f:
        lines = f.read().split(b"\n")
    if not re.fullmatch(rb"kid: %s domnam: [A-Za-z0-9_]+" % re.escape(kid.encode()), lines[0]):
        run.fail("the cipher file's header differs")
    if not re.match(rb"^ Bx: [0-9a-f]+ By: |^ Bx: [0-9a-f]+$", lines[1]):
        run.fail("no header point")
    if any(b"a letter to myself" in l for l in lines):
        run.fail("the plaintext shows in the cipher file")
    with open(plain) as f:
        if f.read() != "a letter to myself\n":
            run.fail("the plaintext changed")


def setting(secrets, key):
    """A value of settings.txt (" key: value " lines)."""
    with open(os.path.join(secrets, "settings.txt")) as f:
        for line in f:
            m = re.fullmatch(r" %s: (.*) \n?" % key, line)
            if m:
                return m.group(1)
    return ""


# ---- signing and verifying ---------------------------------------------------------

SIGN_DIALOG = "ECCS Sign File"
# A key picked for signing (or the default one), on a domain other than the
# current one; the document is padded; the signature is written.
SIGNING = (PRIVATE_KEY_TAKEN, OTHER_DOMAIN, "warning!! File is very small!! padding necessary",
           "Signature was created (*.ecsg) in directory of signed document.")
TRUST = "Make sure you trust the source of the presumed signers public key!"
VERIFY_DIALOG = "Verify ECCS Signature"


def sign(run, doc, pick):
    """Signs doc in ellip_Sign, with the first stored key when pick, else
    with the default key it opens with."""
    menu(run, *CRYPTO, "ellip_Sign", opens=dict(heading=SIGN_DIALOG))
    d = wait_window(run, "the signing dialog", heading=SIGN_DIALOG)
    type_into(run, d, "File to Sign:", doc)
    if pick:
        press(run, d, "Select other Key", lambda: not run.free(d))
        pick_first_key(run, d, PRIVATE_PICKER, "Load Selected Private Key")
    # Signing on the 768-bit domain warns about the hash size first.
    press_for_file(run, d, "Create Signature", doc + ".ecsg")
    press_closes(run, d, "Cancel/Exit")
    with open(doc + ".ecsg") as f:
        if not f.read().startswith("Domnam: brennick_768_1"):
            run.fail("the signature is not on the first key's domain")


def verify(run, doc, pick=False):
    """Verifies doc against doc.ecsg, with the first stored public key when
    pick, else with the default key the dialog opens with. True for
    "Verified", False for the "Rejected!" box."""
    menu(run, *CRYPTO, "ellip_Verify", opens=dict(heading=VERIFY_DIALOG))
    d = wait_window(run, "the verifying dialog", heading=VERIFY_DIALOG)
    type_into(run, d, "File to prove:", doc)
    type_into(run, d, "signature file:", doc + ".ecsg")
    if pick:
        press(run, d, "Get Stored Pubkey", lambda: not run.free(d))
        pick_first_key(run, d, PUBLIC_PICKER, "Load")
    mark = len(run.noticed)
    # The trust notice, then the verdict: a notice for "Verified", the
    # "Rejected!" box otherwise.
    press(run, d, "Prove ECCS Signature", lambda: not run.free(d))
    back_to(run, d, "the verifying dialog back after the verdict")
    verdict = verdict_of(run, mark)
    press_closes(run, d, "Cancel/Exit")
    return verdict


def verdict_of(run, mark):
    """True for a "Verified!" notice since mark, False for a "Rejected!" box;
    neither fails the step."""
    texts = run.texts_since(mark)
    if any(t.startswith("Rejected!") for t in texts):
        return False
    if any(t.startswith("Verified!") for t in texts):
        return True
    run.fail("no verdict showed (messages: %s)" % " / ".join(texts))


def key_pair_journey(run, work, secrets, login, quit_program):
    doc = os.path.join(work, "contract.txt")
    doc2 = os.path.join(work, "second.txt")
    with open(doc, "w") as f:
        f.write("The first key signs on day one.\n")
    with open(doc2, "w") as f:
        f.write("And again after the next login.\n")
    if not (os.path.isfile(os.path.join(secrets, "ellipse_list.els"))
            and os.path.isfile(os.path.join(secrets, "ellipse_list.els.mac"))):
        run.fail("no domain list after the first run")
    login(run, "journey1")
    # The default key is not set yet ("Could not load default private key!").
    run.step("key pair journey: sign with the picked key",
             ("Private Key not found/File read Error!", "Could not load default private key!") + SIGNING)
    sign(run, doc, pick=True)
    run.step("key pair journey: verify", (PUBLIC_KEY_TAKEN, TRUST, "Verified! Holder of public Key signed this file"))
    if not verify(run, doc, pick=True):
        run.fail("the signature was not verified")
    run.step("key pair journey: verify a changed document",
             (TRUST, "Rejected! Signature does not correspond to File and/or public Key."))
    with open(doc, "r+b") as f:
        f.write(b"X")                                          # one byte changed
    if verify(run, doc):
        run.fail("the changed document was not rejected")
    quit_program(run, "journey1")
    kid = setting(secrets, "privkey")
    if kid in ("", "empty"):
        run.fail("the first key is not the default private key")
    if setting(secrets, "pubkey") != kid:
        run.fail("the first key is not the default public key")

    # After the next login the signing dialog opens with that key: no notice
    # but "new private key accepted.", which closes itself; it signs at once.
    login(run, "journey2")
    run.step("key pair journey: sign with the default key", SIGNING)
    sign(run, doc2, pick=False)
    quit_program(run, "journey2")
    plain_stores_gone(run, secrets, "after the journey")
    run.log("key pair journey: passed")


PLAIN_STORES = ("ell_knamfile.knf", "ell_Keyfile.kyf", "e_ell_knamfile.knf", "e_ell_Keyfile.kyf")


def plain_stores_gone(run, secrets, when, names=PLAIN_STORES):
    for n in names:
        if os.path.exists(os.path.join(secrets, n)):
            run.fail("plain %s left behind %s" % (n, when))
