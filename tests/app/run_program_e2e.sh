#!/usr/bin/env bash
# The real program driven from outside with xdotool on the X server that the
# test runs under: a first run in an empty application-data folder (folder
# made, pool primed from a file, passphrase typed twice, a first key pair),
# the main window, "Logout and Quit" by Alt-F4; then a second start that logs
# in and uses the accessories (a letter enciphered under a password and back,
# a hash file), GnuPG signing and verifying, a letter enciphered for the
# user's own key; the key pair's journey; the public-key ring's export, import
# and delete; a time stamp made and checked; the letter deciphered again; the
# domain list sorted, a domain exported and the list saved under a new MAC.
# (The refusal of a wrong passphrase is driven inside the process by
# shell_session_tests.)
#
#   run_program_e2e.sh PROGRAM OUTPUT_FOLDER
set -euo pipefail
program="$1"
out="$2"
rm -rf "$out" && mkdir -p "$out/work" "$out/appdata"
cd "$out/work"
head -c 5000 /dev/urandom > seed.bin
export APPDATA="$out/appdata"
# Nothing of the run reaches the real home folder.
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
mkdir -p "$HOME"
secrets="$APPDATA/quorvn/x_secrets"
pass="correct horse battery staple"

fail() { echo "FAIL: $*" >&2; exit 1; }
source "$(dirname "$0")/e2e_stamps.sh"   # time stamps: time_stamp_journey
source "$(dirname "$0")/e2e_ring.sh"       # the public-key ring: ring_export_own_key
source "$(dirname "$0")/e2e_decipher.sh"   # ellip_decrypt: decipher_own_letter
source "$(dirname "$0")/e2e_domains.sh"    # ellip_domain: domain_list_step

# The top window that is not the root and not a 1x1 helper; waits for one.
top_window() {
  local tries=0 w g
  while [ $tries -lt 400 ]; do   # a loaded machine can take half a minute to show a window
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null | tac); do
      g=$(xdotool getwindowgeometry "$w" 2>/dev/null | tail -1) || continue
      case "$g" in *" 1x1"|*"1280x1024"|"") continue ;; esac
      echo "$w"
      return 0
    done
    sleep 0.1
    tries=$((tries + 1))
  done
  fail "no window appeared"
}
# Waits for the top window to have the given size (WxH).
wait_size() {
  local i w
  for i in $(seq 1 100); do
    w=$(top_window)
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q " $1\$" && { echo "$w"; return 0; }
    sleep 0.1
  done
  fail "no window of size $1"
}
name_of() { xdotool getwindowname "$1" 2>/dev/null || true; }
focus() { xdotool windowfocus "$1" 2>/dev/null || true; sleep 0.3; }
# Presses Return in every window that opens until the main window shows.
return_until_main() {
  local w i
  for i in $(seq 1 12); do
    w=$(top_window)
    [ "$(name_of "$w")" = "Crypto Tools" ] && return 0
    case "$(name_of "$w")" in
      "Answer in 90 seconds") focus "$w"; xdotool type --delay 5 "$1"; xdotool key Return ;;
      *) focus "$w"; xdotool key Return ;;
    esac
    sleep 1.5
  done
  fail "the main window did not show"
}

# ---- GnuPG: "GPG Sign" a file, then "GPG Verify" it ---------------------------
# A private GnuPG home with one key under a passphrase; the program is started
# with it, GnuPG is chosen in "Select Version", the file is signed (the
# passphrase typed into the program's passphrase request) and verified. The
# signature file it leaves must verify with gpg itself.
gnupg_pass="gnupg e2e passphrase"
gnupg_setup() {
  GNUPGHOME=$(mktemp -d /tmp/qve.XXXXXX)
  export GNUPGHOME
  trap gnupg_cleanup EXIT                               # the agent goes, whatever fails
  chmod 700 "$GNUPGHOME"
  printf 'allow-loopback-pinentry\n' > "$GNUPGHOME/gpg-agent.conf"
  gpg --batch --pinentry-mode loopback --passphrase "$gnupg_pass" \
      --quick-gen-key "E2E Signer <e2e@example.org>" future-default default 1y > "$out/gnupg_key.log" 2>&1 \
    || fail "no GnuPG key made"
  printf 'the signed contract\n' > "$out/work/contract.txt"
}
gnupg_cleanup() {
  [ -d "${GNUPGHOME:-}" ] || return 0
  gpgconf --kill gpg-agent > /dev/null 2>&1 || true
  rm -rf "$GNUPGHOME"
}
# Opens the item numbered $1 (from 1) of the "Invoke GnuPG" menu.
gnupg_menu() {
  local w
  w=$(top_window); focus "$w"
  xdotool key F10; sleep 0.5; xdotool key Right Right; sleep 0.5
  for i in $(seq 1 "$1"); do xdotool key Down; sleep 0.1; done
  xdotool key Return
  sleep 1.5
}
# Types a path into the file chooser that is open.
type_into_chooser() {
  local w
  w=$(top_window); focus "$w"
  xdotool key ctrl+l; sleep 0.3; xdotool type --delay 5 "$1"; xdotool key Return
  sleep 1.5
}
back_to_main() {
  local w i
  for i in $(seq 1 20); do
    w=$(top_window)
    [ "$(name_of "$w")" = "Crypto Tools" ] && return 0
    sleep 0.5
  done
  fail "$1"
}
gnupg_sign_and_verify() {
  local w
  gnupg_menu 1                                          # Select Version
  sleep 4                                               # the search's own messages pass
  w=$(top_window); focus "$w"; xdotool key Tab space    # gpg is proposed: OK
  back_to_main "the GnuPG selection did not close"
  gnupg_menu 4                                          # GPG Sign
  w=$(top_window); focus "$w"
  xdotool key Tab Tab Tab Tab Tab space                 # "Select File"
  sleep 1.5
  type_into_chooser "$out/work/contract.txt"
  w=$(top_window); focus "$w"; xdotool key Tab space    # "Do Sign"
  sleep 1.5
  w=$(top_window); focus "$w"
  xdotool type --delay 5 "$gnupg_pass"; xdotool key Return
  sleep 5                                               # "GnuPG detached signature created."
  w=$(top_window); focus "$w"; xdotool key Tab space    # "Exit/Cancel"
  back_to_main "the GnuPG signing dialog did not close"
  [ -f "$out/work/contract.txt.sig" ] || fail "GPG Sign left no signature file"
  gpg --batch --verify "$out/work/contract.txt.sig" "$out/work/contract.txt" > "$out/gnupg_verify.log" 2>&1 \
    || fail "the signature GPG Sign made does not verify"

  gnupg_menu 5                                          # GPG Verify
  w=$(top_window); focus "$w"
  xdotool key Tab Tab space                             # "Select Signed\nDocument"
  sleep 1.5
  type_into_chooser "$out/work/contract.txt"
  w=$(top_window); focus "$w"
  xdotool key Tab Tab Tab Tab Tab Tab space             # "Do Verify Signature"
  sleep 5                                               # "Signature accepted!"
  w=$(top_window); focus "$w"; xdotool key Tab Tab space  # "Exit"
  back_to_main "the GnuPG verifying dialog did not close"
  ls "$out/work" > "$out/gnupg_files.txt"
  [ "$(ls "$out/work" | grep -c contract)" = 2 ] || fail "GnuPG left other files: $(ls "$out/work")"
}

# ---- ellip_encrypt: a file enciphered for the user's own first key ----------------
# The menu by keyboard, the key from the ring through its picker, the file and
# cipher names typed into the dialog; the cipher file's header names the key.
wait_dialog() {   # presses Return in every other window until one of size $1 is on top
  local i w
  for i in $(seq 1 12); do
    w=$(top_window)
    xdotool getwindowgeometry "$w" 2>/dev/null | grep -q " $1\$" && { echo "$w"; return 0; }
    focus "$w"; xdotool key Return; sleep 1
  done
  fail "no window of size $1"
}
encipher_for_own_key() {
  local w i plain="$out/work/letter to me.txt" cipher="$out/work/for_me.cip"
  printf 'a letter to myself\n' > "$plain"
  w=$(top_window); focus "$w"
  xdotool key F10; sleep 0.5; xdotool key Right; sleep 0.5; xdotool key Down; sleep 0.3
  xdotool key Right; sleep 0.5; xdotool key Down Down Return     # crypto_operations > ellip_encrypt
  sleep 1.5
  # No default key yet: the loader's reason and "Could not load default public key!" come first.
  w=$(wait_dialog 908x382); focus "$w"                        # focus on "Exit/Cancel"
  xdotool key Tab; sleep 0.2; xdotool key ctrl+a; xdotool type --delay 5 "$plain"
  for i in $(seq 1 10); do xdotool key Tab; done; sleep 0.2      # the cipher-file field
  xdotool key ctrl+a; xdotool type --delay 5 "$cipher"
  for i in $(seq 1 8); do xdotool key shift+Tab; done; sleep 0.2 # "Load_Ext_Key from store"
  xdotool key space; sleep 1.5
  w=$(top_window); focus "$w"
  xdotool key Tab Tab; sleep 0.2; xdotool key Down; sleep 0.2; xdotool key Return   # the first key of the ring
  sleep 1
  w=$(wait_dialog 908x382); focus "$w"
  xdotool key shift+Tab shift+Tab space                          # no focus after a message: "Do Encipher"
  for i in $(seq 1 50); do [ -s "$cipher" ] && break; sleep 0.2; done
  sleep 2
  w=$(wait_dialog 908x382); focus "$w"; xdotool key Tab space; sleep 1   # no focus after a message: Tab gives "Exit/Cancel"
  [ -s "$cipher" ] || fail "ellip_encrypt wrote no cipher file"
  return 0
}
# After the quit: the picked key became the default, and the cipher file's
# header names it and its domain; the plaintext shows nowhere in it.
check_cipher_for_own_key() {
  local plain="$out/work/letter to me.txt" cipher="$out/work/for_me.cip" id
  id=$(sed -n 's/^ pubkey: \([^ ]*\) $/\1/p' "$secrets/settings.txt")
  [ -n "$id" ] && [ "$id" != empty ] || fail "the picked key is not the default public key"
  head -1 "$cipher" | grep -q "^kid: $id domnam: [A-Za-z0-9_]\+\$" || fail "the cipher file's header differs"
  sed -n 2p "$cipher" | grep -q "^ Bx: [0-9a-f]\+ By: \|^ Bx: [0-9a-f]\+\$" || fail "no header point"
  grep -q "a letter to myself" "$cipher" && fail "the plaintext shows in the cipher file"
  [ "$(cat "$plain")" = "a letter to myself" ] || fail "the plaintext changed"
  return 0
}

# ---- first run -----------------------------------------------------------------
"$program" > "$out/first.log" 2>&1 &
app=$!
w=$(top_window); focus "$w"; xdotool key Return          # create the folder: Ok
sleep 1.5
w=$(top_window); focus "$w"; xdotool key Return          # the pool needs priming
sleep 1.5
w=$(top_window)
[ "$(name_of "$w")" = "Choose a file to prime random class" ] || fail "no priming file chooser"
focus "$w"; xdotool key ctrl+l; sleep 0.3; xdotool type --delay 5 "$out/work/seed.bin"; xdotool key Return
sleep 1.5
w=$(top_window); focus "$w"; xdotool type --delay 5 "qwe8r7qw6er87qw6e8r7"; xdotool key Return
w=$(wait_size 707x185); focus "$w"                        # the first-run window
xdotool type --delay 5 "$pass"; xdotool key Tab; xdotool type --delay 5 "$pass"; xdotool key Tab Tab space
sleep 3
return_until_main "Tester"
w=$(top_window); focus "$w"; xdotool key alt+F4       # Logout and Quit
for i in $(seq 1 50); do kill -0 $app 2>/dev/null || break; sleep 0.2; done
kill -0 $app 2>/dev/null && fail "the program did not end"
wait $app || fail "the program ended with $?"

expected=$' docpath: empty \n\n cryptpath: empty \n\n pubkey: empty \n\n privkey: empty \n\n def_cip: F_cnt_lc \n\n def_hash: Zozud_b \n\n use_MC: 5 \n'
[ "$(cat "$secrets/settings.txt"; echo x)" = "${expected}x" ] || fail "settings.txt differs"
for f in paphr_hash.flea salt.txt randpool.rnpl ell_knamfile.knf_c3 ell_Keyfile.kyf_c3 e_ell_knamfile.knf_c3; do
  [ -f "$secrets/$f" ] || fail "missing $f"
done
ls "$secrets" | grep -q '^e_ell_Keyfile.kyf_c\(3\|ph\)$' || fail "no locked public key store"
for f in ell_knamfile.knf ell_Keyfile.kyf e_ell_knamfile.knf e_ell_Keyfile.kyf; do
  [ -e "$secrets/$f" ] && fail "plain $f left behind"
done
[ "$(stat -c %a "$secrets")" = 700 ] || fail "secrets folder is not 0700"

# ---- accessories: a letter enciphered under a password and back, hash files ----
# The dialogs have no title: each is the top window once its menu item is
# chosen. The file field has the focus when a dialog opens; the dialogs are
# left by their top-left button (Abort/Exit, Exit/Cancel).
accessories_item() {   # $1: 1 Hardened Password Encrypt, 2 Create Hash from File
  local w; w=$(top_window); focus "$w"
  xdotool key F10; sleep 0.5; xdotool key Left Left; sleep 0.5   # File, then Help, then Accessories
  for _ in $(seq 1 "$1"); do xdotool key Down; done
  xdotool key Return; sleep 1.5
  w=$(top_window); [ "$(name_of "$w")" = "Crypto Tools" ] && fail "accessories item $1 opened no dialog"
  focus "$w"
}
leave_dialog() {
  local w X Y WIDTH HEIGHT SCREEN WINDOW
  w=$(top_window); eval "$(xdotool getwindowgeometry --shell "$w")"
  xdotool mousemove $((X + 30)) $((Y + 20)) click 1; sleep 1
  [ "$(name_of "$(top_window)")" = "Crypto Tools" ] || fail "the dialog did not close"
}
# Clicks at ($2,$3) inside the window $1 (no window manager: the client area
# starts at the window's corner), raised and focused first (the main window
# may stand above its dialog, and keys go to the focused window), then moves
# the pointer away: a button's tool tip is a window of its own, which would
# otherwise be taken for the top window.
click_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  xdotool windowraise "$1"; focus "$1"
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
  xdotool mousemove 1275 1019
  sleep 0.5
}
# Waits for a visible window of size $1 ("WxH") other than $2 (a dialog of
# that size that just ended); prints it, or fails with $3.
wait_other_window() {
  local i w
  for i in $(seq 1 60); do
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
      [ "$w" = "${2:-}" ] && continue
      xdotool getwindowgeometry "$w" 2>/dev/null | grep -q " $1\$" && { echo "$w"; return 0; }
    done
    sleep 0.25
  done
  fail "$3"
}
# Whether the window $1 is shown.
shown() { xdotool search --onlyvisible --name "" 2>/dev/null | grep -qx "$1"; }
# Closes the notices and "News:" boxes wherever they are stacked (the main
# window may be raised over a dialog and its messages), until none has shown
# for two seconds; $2, when given, is called with $1 before each look (a check
# that fails the step). $1 names the step in the failure.
settle_messages() {
  local i w found quiet=0
  for i in $(seq 1 60); do
    [ -z "${2:-}" ] || "$2" "$1"
    found=""
    for w in $(xdotool search --onlyvisible --name "" 2>/dev/null); do
      if [ "$(xdotool getwindowgeometry "$w" 2>/dev/null | tail -1)" = "$notice_size" ] ||
         [ "$(name_of "$w")" = "News:" ]; then found=$w; break; fi
    done
    if [ -z "$found" ]; then
      quiet=$((quiet + 1)); [ $quiet -ge 4 ] && return 0
      sleep 0.5; continue
    fi
    quiet=0
    focus "$found"; xdotool key Return; sleep 1.2
  done
  fail "the messages did not end ($1)"
}
# Waits until the file exists (the dialog's messages close by themselves).
wait_file() {
  local i; for i in $(seq 1 50); do [ -f "$1" ] && return 0; sleep 0.2; done
  fail "no $1"
}
accessories_steps() {
  local letter="$out/work/letter.txt" pw="letter password 7"
  printf 'Dear Ada,
the key is under the mat.
' > "$letter"
  cp "$letter" "$out/work/letter.orig"
  accessories_item 1                                   # encipher: password twice, Enter
  xdotool type --delay 5 "$letter"; xdotool key Tab Tab
  xdotool type --delay 5 "$pw"; xdotool key Tab Tab; xdotool type --delay 5 "$pw"; xdotool key Return
  wait_file "${letter}_ciph"
  sleep 3; leave_dialog
  head -c 200 "${letter}_ciph" | grep -q "^salt: [0-9a-f]* $" || fail "the cipher file has no salt line"
  grep -aq "^algo: F_cnt_1c $" "${letter}_ciph" || fail "the cipher file is not under the default cipher"
  grep -aq "Dear Ada" "${letter}_ciph" && fail "the cipher file shows the letter"
  grep -aq "$pw" "${letter}_ciph" && fail "the cipher file shows the password"
  rm "$letter"
  accessories_item 1                                   # decipher: the password once
  xdotool type --delay 5 "${letter}_ciph"; xdotool key Tab Tab
  xdotool type --delay 5 "$pw"; xdotool key Return
  wait_file "$letter"; sleep 2; leave_dialog
  cmp -s "$letter" "$out/work/letter.orig" || fail "the deciphered letter differs"
  accessories_item 2                                   # hash file: sha256 (the choice's first entry)
  xdotool key ctrl+a; xdotool type --delay 5 "$letter"
  xdotool key Tab Tab Tab Home Tab Tab space
  wait_file "$letter.sha2"; sleep 1; focus "$(top_window)"; xdotool key Return; sleep 1; leave_dialog
  [ "$(cat "$letter.sha2")" = "$(sha256sum "$letter" | cut -c1-64)" ] || fail "the hash file is not the SHA-256"
  [ -z "$(find "$out/work" -name 'prep_file.pre')" ] || fail "a scratch file was left in the working folder"
}

# ---- public-key ring: export, import and delete in "Edit Pubkey List" ------------

# ---- second start: login ------------------------------------------------------
gnupg_setup
"$program" > "$out/second.log" 2>&1 &
app=$!
w=$(top_window); focus "$w"                              # the login window
xdotool type --delay 5 "$pass"; xdotool key Return
sleep 3
return_until_main ""
accessories_steps
gnupg_sign_and_verify
encipher_for_own_key
w=$(top_window); focus "$w"; xdotool key alt+F4
for i in $(seq 1 50); do kill -0 $app 2>/dev/null || break; sleep 0.2; done
kill -0 $app 2>/dev/null && { kill $app; fail "the program did not end after the login"; }
wait $app || fail "the program ended with $? after the login"
gnupg_cleanup
check_cipher_for_own_key
# ---- key pair journey: the first key signs, its public key verifies ----------------
# Opens a command of the "crypto_operations" submenu by its place (0 ellip_Sign,
# 1 ellip_Verify) through the keyboard.
open_crypto_command() {
  local w i k
  sleep 2      # the notice a signing dialog may show as it goes
  w=$(top_window); [ "$(name_of "$w")" = "Crypto Tools" ] || fail "the main window is not on top"
  focus "$w"
  for k in F10 Right Down Right; do xdotool key $k; sleep 0.8; done
  for i in $(seq 1 "$1"); do xdotool key Down; sleep 0.8; done
  xdotool key Return; sleep 2
}
# Presses keys in the top window, one by one.
keys() { local k; for k in "$@"; do xdotool key "$k"; sleep 0.25; done; }
tabs() { local i; for i in $(seq 1 "$1"); do xdotool key Tab; sleep 0.15; done; }
# Waits until the window $1 is on top again (the notices over it closed
# themselves).
back_to() {
  local i
  for i in $(seq 1 60); do
    [ "$(top_window)" = "$1" ] && return 0
    sleep 0.3
  done
  fail "the dialog did not come back on top"
}
# The key picker on top: its list (third in the tab order), the first row,
# load; then back to the dialog $1 that opened it.
pick_first_key() {
  local w; w=$(top_window); focus "$w"
  tabs 2; keys Down Return
  sleep 1
  back_to "$1"
}
# Closes the timed notices (the thrower windows) of a dialog being opened;
# prints the dialog.
notice_size="  Geometry: 348x265"   # the thrower keeps this client size
dismiss_notices() {
  local w i
  for i in $(seq 1 20); do
    w=$(top_window)
    if [ "$(xdotool getwindowgeometry "$w" | tail -1)" = "$notice_size" ]; then
      focus "$w"; xdotool key Return; sleep 1.2
    elif [ "$(name_of "$w")" = "Crypto Tools" ]; then
      sleep 0.5      # between two notices, or the dialog not shown yet
    else
      echo "$w"; return 0
    fi
  done
  fail "no dialog after the notices"
}
# Closes every message on top, notices and "News:" boxes alike (signing on
# the 768-bit domain warns about the hash size); prints the window under them.
dismiss_messages() {
  local w i
  for i in $(seq 1 8); do
    w=$(top_window)
    if [ "$(xdotool getwindowgeometry "$w" | tail -1)" != "$notice_size" ] && [ "$(name_of "$w")" != "News:" ]; then
      echo "$w"; return 0
    fi
    focus "$w"; xdotool key Return; sleep 1.2
  done
  fail "the messages did not end"
}
# Closes the dialog $1 by its "Cancel/Exit" button, first in the tab order
# (a window that closed over it left no control focused; the dialogs have no
# cancel button for Escape), and waits until it is gone. The stacking order
# does not tell which window is modal: the main window may be raised over its
# dialog.
close_dialog() {
  local i
  focus "$1"
  [ "${2:-}" = focused ] || keys Tab
  keys space
  for i in $(seq 1 30); do
    xdotool search --onlyvisible --name "" 2>/dev/null | grep -qx "$1" || { sleep 2.5; return 0; }
    sleep 0.3
  done
  fail "the dialog did not close"
}
# Verifies document $1 in the verifying dialog, with the first stored public
# key when $2 is "pick", else with the default key it opens with. True when
# the verdict is "Verified" (a notice), false for "Rejected" (a "News:" box).
verify_document() {
  local vd w verdict i
  open_crypto_command 1
  vd=$(dismiss_notices); focus "$vd"
  tabs 1; xdotool type --delay 5 "$1"                 # the document
  tabs 2; xdotool type --delay 5 "$1.ecsg"            # its signature file
  if [ "${2:-}" = pick ]; then
    tabs 1; keys space; sleep 1.5                     # "Get Stored Pubkey"
    pick_first_key "$vd"
    focus "$vd"; tabs 12                              # the tab order starts over
  else
    tabs 8
  fi
  keys space; sleep 2                                 # "Prove ECCS Signature"
  w=$(top_window); focus "$w"; xdotool key Return; sleep 1.5   # the trust notice
  w=$(top_window)
  if [ "$(name_of "$w")" = "News:" ]; then verdict=1; else verdict=0; fi
  [ "$w" = "$vd" ] && fail "no verdict shown"
  focus "$w"; xdotool key Return; sleep 1.5
  # The verdict's window leaves "Prove ECCS Signature" focused: back eleven
  # places to "Cancel/Exit".
  focus "$vd"; for i in $(seq 1 11); do xdotool key shift+Tab; sleep 0.15; done
  close_dialog "$vd" focused
  return $verdict
}
login() {
  "$program" > "$out/$1.log" 2>&1 &
  app=$!
  w=$(top_window); focus "$w"
  xdotool type --delay 5 "$pass"; xdotool key Return
  sleep 3
  return_until_main ""
}
quit_program() {
  local w i
  w=$(top_window); focus "$w"; xdotool key alt+F4
  for i in $(seq 1 50); do kill -0 $app 2>/dev/null || break; sleep 0.2; done
  kill -0 $app 2>/dev/null && { kill $app; fail "the program did not end ($1)"; }
  wait $app || fail "the program ended with $? ($1)"
}


key_pair_journey() {
  local doc="$out/work/contract.txt" doc2="$out/work/second.txt" w sign_size vd id
  printf 'The first key signs on day one.\n' > "$doc"
  printf 'And again after the next login.\n' > "$doc2"
  [ -f "$secrets/ellipse_list.els" ] && [ -f "$secrets/ellipse_list.els.mac" ] || fail "no domain list after the first run"
  login journey1

  # Sign: the default key is not set yet ("Could not load default private key!").
  open_crypto_command 0
  w=$(dismiss_notices); focus "$w"
  sign_size=$(xdotool getwindowgeometry "$w" | tail -1)
  tabs 2; xdotool type --delay 5 "$doc"
  tabs 3; keys space; sleep 1.5                       # "Select other Key"
  pick_first_key "$w"
  # A window that closes leaves no control focused: the tab order starts over.
  focus "$w"
  tabs 10; keys space; sleep 2                        # "Create Signature"
  dismiss_messages > /dev/null
  [ -f "$doc.ecsg" ] || fail "no signature written with the first key"
  grep -q '^Domnam: brennick_768_1' "$doc.ecsg" || fail "the signature is not on the first key's domain"
  close_dialog "$w"

  # Verify with the stored public key, then with one byte changed.
  verify_document "$doc" pick || fail "the signature was not verified"
  printf 'X' | dd of="$doc" bs=1 seek=0 conv=notrunc status=none   # one byte changed
  verify_document "$doc" && fail "the changed document was not rejected"
  quit_program journey1

  id=$(sed -n 's/^ privkey: \(.*\) $/\1/p' "$secrets/settings.txt")
  case "$id" in ""|empty) fail "the first key is not the default private key" ;; esac
  grep -q "^ pubkey: $id \$" "$secrets/settings.txt" || fail "the first key is not the default public key"

  # After the next login the signing dialog opens with that key: no notice,
  # and it signs at once.
  login journey2
  open_crypto_command 0
  sleep 2.5                                           # "new private key accepted." closes itself
  w=$(top_window)
  [ "$(xdotool getwindowgeometry "$w" | tail -1)" = "$sign_size" ] || fail "the signing dialog did not open with the default key"
  focus "$w"
  tabs 2; xdotool type --delay 5 "$doc2"
  tabs 7; keys space; sleep 2
  dismiss_messages > /dev/null
  [ -f "$doc2.ecsg" ] || fail "the default key did not sign after the login"
  grep -q '^Domnam: brennick_768_1' "$doc2.ecsg" || fail "the second signature is not on the first key's domain"
  close_dialog "$w"
  quit_program journey2
  for f in ell_knamfile.knf ell_Keyfile.kyf e_ell_knamfile.knf e_ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind after the journey"
  done
  echo "key pair journey: passed"
}
key_pair_journey
login ring; ring_export_own_key; quit_program ring
echo "public-key ring: passed"
time_stamp_journey
decipher_prepare; login decipher; decipher_own_letter; quit_program decipher; check_decipher_own_letter
login domains; domain_list_step; quit_program domains; check_domain_list_files
echo "end to end: passed"
