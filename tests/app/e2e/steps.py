"""The steps of the end-to-end run inside a login: the accessories, GnuPG,
ellip_encrypt, signing and verifying, the public-key ring. Each dialog is
found by its heading, its fields by their labels, its buttons by theirs;
the files a step leaves are checked by the caller or here."""

import os
import re
import subprocess

from harness import ROLE, children, find, name, role

CRYPTO = ("ECC-crypto", "crypto_operations")
PUBLIC_PICKER = "Load Public Elliptic Key"          # ellip_encrypt, ellip_Verify, CheckTimestamp
PRIVATE_PICKER = "Select Private elliptic key to load"   # ellip_Sign, MakeTimestamp


def table_of(win):
    return find(win, lambda a: role(a) == ROLE.TABLE)


def pick_first_key(run, dialog, heading, load):
    """The key picker over the dialog: its first row, then its load button;
    back to the dialog."""
    p = run.wait_window("the key picker", heading=heading)
    run.select_row(p, run.wait("the picker's list", lambda: table_of(p)), 0)
    run.press(p, load, lambda: run.gone(p), "load the picked key")
    run.back_to(dialog, "the dialog back after the key picker")


def press_for_file(run, dialog, label, path, secs=90):
    """Presses a button that writes the file `path`; answers the messages
    that come with it until the file is there and they have settled."""
    run.press(dialog, label, lambda: os.path.exists(path) or not run.free(dialog))
    run.wait("the file %s" % path, lambda: os.path.isfile(path), secs=secs, tend=run.tend)
    run.back_to(dialog, "the dialog back after %s" % os.path.basename(path))


# ---- accessories -----------------------------------------------------------------

PASSWORD_DIALOG = "Advanced (Salt+Stretch) Symmetric En- Deciphering"
HASH_DIALOG = "Calculate Hash Value and write it to File"


def password_dialog(run):
    run.menu("Accessories", "Hardened Password Encrypt")
    return run.wait_window("the password dialog", heading=PASSWORD_DIALOG)


def encipher_under_password(run, path, password):
    """Enciphers the file under the password with the cipher the dialog
    proposes (the settings' default)."""
    d = password_dialog(run)
    run.type_into(d, "File to operate on:", path)
    run.type_into(d, "Password here:", password)
    run.type_into(d, "Password again (to encipher):", password)
    # "salted and stretched cipher *_ciph created" closes itself.
    press_for_file(run, d, "Do symmetric", path + "_ciph")
    run.press_closes(d, "Abort/Exit")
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
    run.step("accessories: password encipher")
    original = b"Dear Ada,\nthe key is under the mat.\n"
    with open(letter, "wb") as f:
        f.write(original)
    encipher_under_password(run, letter, pw)
    with open(letter + "_ciph", "rb") as f:
        if b"Dear Ada" in f.read():
            run.fail("the cipher file shows the letter")
    os.remove(letter)

    run.step("accessories: password decipher")
    d = password_dialog(run)                               # decipher: the password once
    run.type_into(d, "File to operate on:", letter + "_ciph")
    run.type_into(d, "Password here:", pw)
    press_for_file(run, d, "Do symmetric", letter)
    run.press_closes(d, "Abort/Exit")
    with open(letter, "rb") as f:
        if f.read() != original:
            run.fail("the deciphered letter differs")

    run.step("accessories: hash file")
    run.menu("Accessories", "Create Hash from File")
    d = run.wait_window("the hash tool", heading=HASH_DIALOG)
    run.type_into(d, "File to Hash:", letter)
    choice = run.wait("the hash choice", lambda: find(d, lambda a: role(a) == ROLE.COMBO_BOX))
    run.choose_item(d, choice, first_item(run, choice))      # sha256, the choice's first entry
    mark = len(run.noticed)
    run.press(d, "Make Hash", lambda: os.path.exists(letter + ".sha2") or not run.free(d))
    run.wait_file(letter + ".sha2")
    run.back_to(d, "the hash tool back after the notice that shows the hash")
    if len(run.noticed) == mark:
        run.fail("no notice showed the hash")
    run.press_closes(d, "Exit/Cancel")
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

def gnupg_sign_and_verify(run, work):
    contract = os.path.join(work, "contract.txt")
    run.step("GnuPG: select version")
    run.menu("Invoke GnuPG", "Select Version")
    d = run.wait_window("the GnuPG selection after the search's messages", heading="Select GnuPG")
    run.press_closes(d, "OK")                                 # gpg is proposed

    run.step("GnuPG: GPG Sign")
    run.menu("Invoke GnuPG", "GPG Sign")
    d = run.wait_window("the GnuPG signing dialog", heading="Create GnuPG detached signature")
    chooser(run, d, "Select File", "Open a file for signing", contract)
    run.press(d, "Do Sign", lambda: not run.free(d))
    p = run.wait_window("the passphrase request", heading="Passphrase request(autosubmit after 90s)")
    run.type_into(p, run.wait("the passphrase field",
                              lambda: find(p, lambda a: role(a) == ROLE.PASSWORD_TEXT)), GNUPG_PASS,
                  "type the GnuPG passphrase")
    run.press(p, "Submit", lambda: run.gone(p))
    # "GnuPG detached signature created." closes itself.
    run.wait("the signature file", lambda: os.path.isfile(contract + ".sig"), tend=run.tend)
    run.back_to(d, "the signing dialog back after its notice")
    run.press_closes(d, "Exit/Cancel")
    with open(os.path.join(run.out, "gnupg_verify.log"), "w") as log:
        if subprocess.call(["gpg", "--batch", "--verify", contract + ".sig", contract],
                           stdout=log, stderr=log) != 0:
            run.fail("the signature GPG Sign made does not verify")

    run.step("GnuPG: GPG Verify")
    run.menu("Invoke GnuPG", "GPG Verify")
    d = run.wait_window("the GnuPG verifying dialog", heading="GnuPG verify detached signature")
    chooser(run, d, "Select Signed Document", "Open a file for gpg verifying", contract)
    mark = len(run.noticed)
    # "Signature accepted!" shows and closes itself.
    run.press(d, "Do Verify Signature", lambda: not run.free(d))
    run.back_to(d, "the verifying dialog back after the verdict")
    if "Signature accepted!" not in run.texts_since(mark):
        run.fail("the signature was not accepted")
    run.press_closes(d, "Exit")
    names = sorted(os.listdir(work))
    with open(os.path.join(run.out, "gnupg_files.txt"), "w") as f:
        f.write("\n".join(names) + "\n")
    if len([n for n in names if "contract" in n]) != 2:
        run.fail("GnuPG left other files: %s" % " ".join(names))


GNUPG_PASS = "gnupg e2e passphrase"


def chooser(run, dialog, label, title, path):
    """A dialog's button that opens a file chooser, the path given to it,
    back to the dialog."""
    run.press(dialog, label, lambda: run.window(title=title))
    run.choose_file(title, path)
    run.back_to(dialog, "the dialog back after the file chooser")


# ---- ellip_encrypt ---------------------------------------------------------------

def encipher_for_own_key(run, work):
    plain = os.path.join(work, "letter to me.txt")
    cipher = os.path.join(work, "for_me.cip")
    run.step("ellip_encrypt")
    with open(plain, "w") as f:
        f.write("a letter to myself\n")
    # No default key yet: the loader's reason and "Could not load default
    # public key!" come first.
    run.menu(*CRYPTO, "ellip_encrypt")
    d = run.wait_window("the encipher dialog", heading="Elliptic Encipher")
    run.type_into(d, "File to enciph:", plain)
    run.type_into(d, "Cipherfile Name", cipher)
    run.press(d, "Load_Ext_Key from store", lambda: not run.free(d))
    pick_first_key(run, d, PUBLIC_PICKER, "Load")
    run.press(d, "Do Encipher", lambda: (os.path.exists(cipher) and os.path.getsize(cipher) > 0) or not run.free(d))
    run.wait("the cipher file %s" % cipher, lambda: os.path.isfile(cipher) and os.path.getsize(cipher) > 0,
             tend=run.tend)
    run.back_to(d, "the encipher dialog back after its notices")
    run.press_closes(d, "Exit/Cancel")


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
VERIFY_DIALOG = "Verify ECCS Signature"


def sign(run, doc, pick):
    """Signs doc in ellip_Sign, with the first stored key when pick, else
    with the default key it opens with."""
    run.menu(*CRYPTO, "ellip_Sign")
    d = run.wait_window("the signing dialog", heading=SIGN_DIALOG)
    run.type_into(d, "File to Sign:", doc)
    if pick:
        run.press(d, "Select other Key", lambda: not run.free(d))
        pick_first_key(run, d, PRIVATE_PICKER, "Load Selected Private Key")
    # Signing on the 768-bit domain warns about the hash size first.
    press_for_file(run, d, "Create Signature", doc + ".ecsg")
    run.press_closes(d, "Cancel/Exit")
    with open(doc + ".ecsg") as f:
        if not f.read().startswith("Domnam: brennick_768_1"):
            run.fail("the signature is not on the first key's domain")


def verify(run, doc, pick=False):
    """Verifies doc against doc.ecsg, with the first stored public key when
    pick, else with the default key the dialog opens with. True for
    "Verified", False for the "Rejected!" box."""
    run.menu(*CRYPTO, "ellip_Verify")
    d = run.wait_window("the verifying dialog", heading=VERIFY_DIALOG)
    run.type_into(d, "File to prove:", doc)
    run.type_into(d, "signature file:", doc + ".ecsg")
    if pick:
        run.press(d, "Get Stored Pubkey", lambda: not run.free(d))
        pick_first_key(run, d, PUBLIC_PICKER, "Load")
    mark = len(run.noticed)
    # The trust notice, then the verdict: a notice for "Verified", the
    # "Rejected!" box otherwise.
    run.press(d, "Prove ECCS Signature", lambda: not run.free(d))
    run.back_to(d, "the verifying dialog back after the verdict")
    verdict = verdict_of(run, mark)
    run.press_closes(d, "Cancel/Exit")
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
    run.step("key pair journey: sign with the picked key")
    sign(run, doc, pick=True)
    run.step("key pair journey: verify")
    if not verify(run, doc, pick=True):
        run.fail("the signature was not verified")
    run.step("key pair journey: verify a changed document")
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
    run.step("key pair journey: sign with the default key")
    sign(run, doc2, pick=False)
    quit_program(run, "journey2")
    plain_stores_gone(run, secrets, "after the journey")
    run.log("key pair journey: passed")


PLAIN_STORES = ("ell_knamfile.knf", "ell_Keyfile.kyf", "e_ell_knamfile.knf", "e_ell_Keyfile.kyf")


def plain_stores_gone(run, secrets, when, names=PLAIN_STORES):
    for n in names:
        if os.path.exists(os.path.join(secrets, n)):
            run.fail("plain %s left behind %s" % (n, when))
