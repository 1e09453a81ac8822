"""The end-to-end run: the real program driven from outside, its state read
through the accessibility bus.

A first run in an empty application-data folder (folder made, pool primed
from a file, passphrase typed twice, a first key pair), a letter enciphered
under a password before the first logout; then logins that use the
accessories (a letter enciphered under a password and back, a hash file),
GnuPG signing and verifying, a letter enciphered for the user's own key; the
key pair's journey; the public-key ring's export, import and delete; a time
stamp made and checked; the letter deciphered again; the domain list
sorted, a domain exported and the list saved under a new MAC. (The refusal
of a wrong passphrase is driven inside the process by shell_session_tests.)

    run.py PROGRAM OUTPUT_FOLDER   (run_program_e2e.sh starts it on a bus of its own)
"""

import faulthandler
import os
import signal
import stat
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from harness import Failed, Run  # noqa: E402
import sessions  # noqa: E402
import steps  # noqa: E402
import steps_more  # noqa: E402


def check_first_run(run, secrets):
    expected = (" docpath: empty \n\n cryptpath: empty \n\n pubkey: empty \n\n privkey: empty \n\n"
                " def_cip: F_cnt_lc \n\n def_hash: Zozud_b \n\n use_MC: 5 \n")
    with open(os.path.join(secrets, "settings.txt")) as f:
        if f.read() != expected:
            run.fail("settings.txt differs")
    for n in ("paphr_hash.flea", "salt.txt", "randpool.rnpl", "ell_knamfile.knf_c3", "ell_Keyfile.kyf_c3",
              "e_ell_knamfile.knf_c3"):
        if not os.path.isfile(os.path.join(secrets, n)):
            run.fail("missing %s" % n)
    if not any(n in ("e_ell_Keyfile.kyf_c3", "e_ell_Keyfile.kyf_cph") for n in os.listdir(secrets)):
        run.fail("no locked public key store")
    steps.plain_stores_gone(run, secrets, "")
    if stat.S_IMODE(os.stat(secrets).st_mode) != 0o700:
        run.fail("secrets folder is not 0700")


def gnupg_setup(run, work):
    """A private GnuPG home with one key under a passphrase."""
    home = subprocess.run(["mktemp", "-d", "/tmp/qve.XXXXXX"], capture_output=True, text=True).stdout.strip()
    os.environ["GNUPGHOME"] = home
    os.chmod(home, 0o700)
    with open(os.path.join(home, "gpg-agent.conf"), "w") as f:
        f.write("allow-loopback-pinentry\n")
    with open(os.path.join(run.out, "gnupg_key.log"), "w") as log:
        if subprocess.call(["gpg", "--batch", "--pinentry-mode", "loopback", "--passphrase", steps.GNUPG_PASS,
                            "--quick-gen-key", "E2E Signer <e2e@example.org>", "future-default", "default", "1y"],
                           stdout=log, stderr=log) != 0:
            run.fail("no GnuPG key made")
    with open(os.path.join(work, "contract.txt"), "w") as f:
        f.write("the signed contract\n")


def gnupg_cleanup():
    home = os.environ.pop("GNUPGHOME", None)
    if home and os.path.isdir(home):
        env = dict(os.environ, GNUPGHOME=home)
        subprocess.call(["gpgconf", "--kill", "gpg-agent"], env=env, stdout=subprocess.DEVNULL,
                        stderr=subprocess.DEVNULL)
        subprocess.call(["rm", "-rf", home])


def whole_run(run):
    out = run.out
    work = os.path.join(out, "work")
    secrets = os.path.join(os.environ["APPDATA"], "quorvn", "x_secrets")

    sessions.first_run(run, work)
    # Before the first logout, the password encipherment works with the
    # default cipher the first run set.
    run.step("first session: password encipher", steps.ENCIPHERED_UNDER_PASSWORD)
    first_day = os.path.join(work, "first day.txt")
    with open(first_day, "w") as f:
        f.write("Written on the first day.\n")
    steps.encipher_under_password(run, first_day, "first day password")
    sessions.quit_program(run, "first run")
    check_first_run(run, secrets)

    gnupg_setup(run, work)
    sessions.login(run, "second")
    steps.accessories_steps(run, work)
    steps.gnupg_sign_and_verify(run, work)
    steps.encipher_for_own_key(run, work)
    sessions.quit_program(run, "after the login")
    gnupg_cleanup()
    steps.check_cipher_for_own_key(run, work, secrets)

    steps.key_pair_journey(run, work, secrets, sessions.login, sessions.quit_program)

    sessions.login(run, "ring")
    run.step("public-key ring")          # each action says what it expects
    steps_more.ring_export_own_key(run, work, secrets)
    sessions.quit_program(run, "ring")
    run.log("public-key ring: passed")

    steps_more.time_stamp_journey(run, work, secrets)

    steps_more.decipher_prepare(run, work)
    sessions.login(run, "decipher")
    run.step("ellip_decrypt", ("sucessfully selected appropriate private key.",
                              "File with orig name already exists will rename to *_old and continue",
                              "Checked: the header, the key agreement and the layout of the deciphered stream.",
                              "successfully deciphered! Plaintext was put into the cipherfile's folder."))
    steps_more.decipher_own_letter(run, work)
    sessions.quit_program(run, "decipher")
    steps_more.check_decipher_own_letter(run, work, secrets)

    sessions.login(run, "domains")
    run.step("curve domains", ("ellipse list file read properly",))
    steps_more.domain_list_step(run, secrets)
    sessions.quit_program(run, "domains")
    steps_more.check_domain_list_files(run, secrets)


def main():
    program, out = sys.argv[1], sys.argv[2]
    faulthandler.register(signal.SIGUSR1)   # `kill -USR1` shows where a run stands
    run = Run(program, out)
    try:
        whole_run(run)
    except Failed as e:
        run.report_failure(str(e))
        run.summary()
        return 1
    except Exception as e:  # a fault of the run itself says where it stood
        run.report_failure("the run ended outside its checks: %r" % e)
        raise
    finally:
        run.stop_program()
        gnupg_cleanup()
    run.summary()
    print("end to end: passed", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
