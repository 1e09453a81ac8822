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
# The first session also enciphers a letter under a password with the cipher
# the dialog proposes, as a new user would before their first logout.
# (The refusal of a wrong passphrase is driven inside the process by
# shell_session_tests.)
#
#   run_program_e2e.sh PROGRAM OUTPUT_FOLDER
# QV_E2E_SLOW (a whole number, 1 by default) multiplies every deadline.
set -euo pipefail
program="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$out" && mkdir -p "$out/work" "$out/appdata"
cd "$out/work"
head -c 5000 /dev/urandom > seed.bin
export APPDATA="$out/appdata"
# Nothing of the run reaches the real home folder.
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
mkdir -p "$HOME"
secrets="$APPDATA/quorvn/x_secrets"
pass="correct horse battery staple"

# ---- failing, waiting, asking the X server ---------------------------------------
# A step fails only through its own checks: fail names the step and what it
# waited for, and keeps a picture of the screen at that moment (xwd's format;
# any image viewer or `convert` reads it). A check that fails inside a
# command substitution leaves a mark, so the run stops at the next wait
# instead of going on with an empty answer.
step="start"
fail_mark="$out/FAILED"
begin_step() { step="$1"; echo "step: $1 ($(date +%T))"; }
fail() {
  [ -e "$fail_mark" ] && exit 1                       # told already
  echo "FAIL: $step: $*" >&2
  printf '%s: %s\n' "$step" "$*" > "$fail_mark"
  local shot="$out/failure_screen.xwd"
  if xwd -root -silent -out "$shot" 2> /dev/null; then
    echo "FAIL: the screen at that moment: $shot" >&2
  else
    echo "FAIL: no screenshot (xwd missing?)" >&2
  fi
  exit 1
}
# Anything else that ends the run (a tool's error, a typo) says so too, and
# the GnuPG agent goes, whatever ended it.
on_exit() {
  local rc=$?
  if [ "$rc" -ne 0 ] && [ ! -e "$fail_mark" ]; then
    echo "FAIL: $step: the run ended with status $rc outside its checks" >&2
    xwd -root -silent -out "$out/failure_screen.xwd" 2> /dev/null &&
      echo "FAIL: the screen at that moment: $out/failure_screen.xwd" >&2
  fi
  gnupg_cleanup
  # A program left running by a failure ends with the run.
  [ -z "${app:-}" ] || kill "$app" 2> /dev/null || true
  [ -z "${x_keeper:-}" ] || kill "$x_keeper" 2> /dev/null || true
  return "$rc"
}
trap on_exit EXIT

# Every deadline is scaled by QV_E2E_SLOW (a whole number, 1 by default),
# which CI raises on a slow or loaded machine. Waits poll their condition.
slow="${QV_E2E_SLOW:-1}"
case "$slow" in ""|*[!0-9]*|0) echo "QV_E2E_SLOW must be a whole number of at least 1" >&2; exit 2 ;; esac
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
# The processor time the program has used, in clock ticks (0 when it runs not).
program_ticks() {
  local stat
  stat=$(cat "/proc/${app:-0}/stat" 2> /dev/null) || { echo 0; return 0; }
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}
# A deadline counts the time in which the program makes no progress: while it
# computes (a passphrase stretched, a key made on a loaded machine), at least
# a fifth of a second of processor time every two seconds, the deadline moves
# on. A program that waits for input uses next to none.
deadline_start() { dl_secs=$1; dl_end=$(( $(now_ms) + dl_secs * slow * 1000 )); dl_mark=$(now_ms); dl_ticks=$(program_ticks); }
deadline_passed() {
  local now ticks
  now=$(now_ms)
  if [ $(( now - dl_mark )) -ge 2000 ]; then
    ticks=$(program_ticks)
    [ $(( ticks - dl_ticks )) -ge 20 ] && dl_end=$(( now + dl_secs * slow * 1000 ))
    dl_mark=$now; dl_ticks=$ticks
  fi
  [ "$now" -ge "$dl_end" ]
}
# wait_until SECONDS WHAT COMMAND...: until the command succeeds.
wait_until() {
  local secs="$1" what="$2" dl_secs dl_end dl_mark dl_ticks; shift 2
  deadline_start "$secs"
  until "$@"; do
    [ -e "$fail_mark" ] && exit 1
    deadline_passed && fail "waited $((secs * slow)) s (of no progress of the program) for $what"
    sleep 0.1
  done
}
# wait_for SECONDS WHAT COMMAND...: until the command prints something; prints it.
wait_for() {
  local secs="$1" what="$2" got dl_secs dl_end dl_mark dl_ticks; shift 2
  deadline_start "$secs"
  while :; do
    [ -e "$fail_mark" ] && exit 1
    got=$("$@" || true)
    [ -n "$got" ] && { echo "$got"; return 0; }
    deadline_passed && fail "waited $((secs * slow)) s (of no progress of the program) for $what"
    sleep 0.1
  done
}

# The queries named *_now print their answer or nothing, and always succeed:
# a "no" is no error under set -e.
# Windows come and go while they are looked at (a timed message closes, a
# tool tip goes): every query below takes a window that is gone by the time
# it is asked about as "not this one", and no X error ends the run.
visible_windows() {   # the visible windows, bottom to top of the stacking order
  local list="" i
  for i in 1 2 3 4 5; do   # xdotool's search ends on a window that vanished mid-way: ask again
    list=$(xdotool search --onlyvisible --name "" 2> /dev/null) && break
  done
  [ -z "$list" ] || printf '%s\n' "$list"
}
size_of() { { xdotool getwindowgeometry "$1" 2> /dev/null || true; } | sed -n 's/^  Geometry: //p'; }
name_of() { xdotool getwindowname "$1" 2> /dev/null || true; }
# X Y WIDTH HEIGHT of the window, for eval; false when it is gone.
place_of() {
  local p; p=$(xdotool getwindowgeometry --shell "$1" 2> /dev/null) || return 1
  case "$p" in *X=*) printf '%s\n' "$p" ;; *) return 1 ;; esac
}
# Actions on a window that may be gone: the checks after them tell.
xdo() { xdotool "$@" 2> /dev/null || true; }
xkey() { xdotool key "$@" 2> /dev/null || true; }
xtype() { xdotool type --delay 5 "$@" 2> /dev/null || true; }
# Whether the window $1 is shown.
shown() { visible_windows | grep -qx "$1"; }
gone() { ! shown "$1"; }
# Fails the step unless the window $1 is still shown; $2 says what was
# expected. One listing can miss a window while the server is busy with
# another's changes (a message closing): a few listings decide.
still_shown() { wait_until 5 "$2" shown "$1"; }

# The top window that is not the root and not a 1x1 helper, now; nothing
# when there is none.
top_now() {
  local w
  for w in $(visible_windows | tac); do
    case "$(size_of "$w")" in ""|1x1|1280x1024) continue ;; esac
    echo "$w"; return 0
  done
  return 0
}
top_window() { wait_for 40 "a window on the screen" top_now; }
# The top window once it is another than $1 (a window that was answered or
# closed); $2 names what is awaited.
top_other_now() { local w; w=$(top_now); if [ -n "$w" ] && [ "$w" != "$1" ]; then echo "$w"; fi; }
next_top() { wait_for 30 "${2:-a window over the one answered}" top_other_now "$1"; }
# The top window once it has the size $1 (WxH).
top_sized_now() { local w; w=$(top_now); if [ -n "$w" ] && [ "$(size_of "$w")" = "$1" ]; then echo "$w"; fi; }
wait_size() { wait_for 40 "a window of size $1 on top" top_sized_now "$1"; }
# A visible window named exactly $1, wherever it is stacked.
named_now() {
  local w
  for w in $(visible_windows); do [ "$(name_of "$w")" = "$1" ] && { echo "$w"; return 0; }; done
  return 0
}
wait_named() { wait_for 30 "a window named \"$1\"" named_now "$1"; }
main_on_top() { [ "$(name_of "$(top_now)")" = "Crypto Tools" ]; }
# Keyboard focus to the window; the short pause lets the toolkit take it
# before keys arrive (xdotool cannot tell when it has).
focus() { xdo windowfocus "$1"; sleep 0.3; }
# Presses Return in every window that opens until the main window shows,
# typing $1 into the question for the key holder's name.
return_until_main() {
  local w n
  for n in $(seq 1 20); do
    w=$(top_window)
    [ "$(name_of "$w")" = "Crypto Tools" ] && return 0
    focus "$w"
    [ "$(name_of "$w")" = "Answer in 90 seconds" ] && xtype "$1"
    xkey Return
    wait_until 30 "the window \"$(name_of "$w")\" to close after Return" top_is_not "$w"
  done
  fail "the main window did not show after Return in twenty windows"
}
top_is_not() { [ "$(top_now)" != "$1" ]; }
# The program's process ends within the deadline and with status 0.
program_ends() {
  wait_until 20 "the program to end ($1)" not_running
  wait $app || fail "the program ended with $? ($1)"
}
not_running() { ! kill -0 "$app" 2> /dev/null; }

# An X server resets when its last client leaves and refuses connections
# while it does: a program started in that moment cannot open its display
# (between two sessions of this run nothing else is connected). A client
# waiting for a window that never comes keeps the server from resetting.
xdotool search --sync --name "^no window has this name: it keeps the X server up$" > /dev/null 2>&1 &
x_keeper=$!

# Keys do not repeat: on a loaded machine the release of a key xdotool
# pressed can come later than the server's repeat delay, and a repeated
# space presses a button twice (a first run hatched twice over).
xset r off 2> /dev/null || echo "note: xset missing, keys may repeat under load" >&2

source "$here/e2e_stamps.sh"   # time stamps: time_stamp_journey
source "$here/e2e_ring.sh"       # the public-key ring: ring_export_own_key
source "$here/e2e_decipher.sh"   # ellip_decrypt: decipher_own_letter
source "$here/e2e_domains.sh"    # ellip_domain: domain_list_step

# ---- messages ----------------------------------------------------------------------
notice_size="348x265"   # the thrower (timed notice) keeps this client size
is_message() { [ "$(size_of "$1")" = "$notice_size" ] || [ "$(name_of "$1")" = "News:" ]; }
top_is() { [ "$(top_now)" = "$1" ]; }
# Whether the dialog $1 is free to take keys again: shown, no message shown,
# and nothing over it but the main window, which may be raised over its
# dialog (the stacking order does not tell which window is modal).
free_now() {
  local t
  shown "$1" && [ -z "$(message_now)" ] || return 1
  t=$(top_now)
  [ "$t" = "$1" ] || [ "$(name_of "$t")" = "Crypto Tools" ]
}
# Closes the message $1 by Return and waits until it is gone.
answer_message() {
  focus "$1"; xkey Return
  wait_until 20 "the message to close after Return" gone "$1"
}
# A message shown anywhere (the main window may stand over a dialog and its
# messages), or nothing.
message_now() {
  local w
  for w in $(visible_windows | tac); do is_message "$w" && { echo "$w"; return 0; }; done
  return 0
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
# Opens the item numbered $1 (from 1) of the "Invoke GnuPG" menu and waits
# for a window over the main window. The pauses between keys let the menus
# open (pacing the keyboard; the windows are awaited).
gnupg_menu() {
  local w i
  w=$(top_window); focus "$w"
  xkey F10; sleep 0.5; xkey Right Right; sleep 0.5
  for i in $(seq 1 "$1"); do xkey Down; sleep 0.1; done
  xkey Return
  wait_until 30 "a window of the GnuPG menu's item $1" top_is_not "$w"
}
# Types a path into the file chooser on top and waits until it has closed.
type_into_chooser() {
  local w
  w=$(top_window); focus "$w"
  xkey ctrl+l; sleep 0.3; xtype "$1"; xkey Return
  wait_until 30 "the file chooser to take $1" gone "$w"
}
back_to_main() { wait_until 30 "the main window on top ($1)" main_on_top; }
# The top window once it is neither the main window nor a message.
dialog_now() {
  local w; w=$(top_now)
  [ -n "$w" ] && [ "$(name_of "$w")" != "Crypto Tools" ] && ! is_message "$w" && echo "$w"
  return 0
}
# The same, once it has stayed on top at the same size for half a second: a
# window just mapped may not have its final size yet (a timed notice would
# pass for a dialog) nor take keys.
settled_dialog_now() {
  local w size
  w=$(dialog_now); [ -n "$w" ] || return 0
  size=$(size_of "$w"); sleep 0.5
  [ "$(dialog_now)" = "$w" ] && [ "$(size_of "$w")" = "$size" ] && echo "$w"
  return 0
}
gnupg_sign_and_verify() {
  local w d
  begin_step "GnuPG: select version"
  gnupg_menu 1                                          # Select Version
  d=$(wait_for 40 "the GnuPG selection after the search's messages" settled_dialog_now)
  focus "$d"; xkey Tab space                            # gpg is proposed: OK
  back_to_main "the GnuPG selection did not close"
  begin_step "GnuPG: GPG Sign"
  gnupg_menu 4                                          # GPG Sign
  d=$(wait_for 30 "the GnuPG signing dialog" settled_dialog_now); focus "$d"
  xkey Tab Tab Tab Tab Tab space                        # "Select File"
  next_top "$d" "the file chooser" > /dev/null
  type_into_chooser "$out/work/contract.txt"
  wait_until 30 "the signing dialog back" free_now "$d"
  focus "$d"; xkey Tab space                            # "Do Sign"
  w=$(next_top "$d" "the passphrase request"); focus "$w"
  xtype "$gnupg_pass"; xkey Return
  wait_until 60 "the signature file" test -f "$out/work/contract.txt.sig"
  # "GnuPG detached signature created." closes itself.
  wait_until 30 "the signing dialog back after its notice" free_now "$d"
  focus "$d"; xkey Tab space                            # "Exit/Cancel"
  back_to_main "the GnuPG signing dialog did not close"
  gpg --batch --verify "$out/work/contract.txt.sig" "$out/work/contract.txt" > "$out/gnupg_verify.log" 2>&1 \
    || fail "the signature GPG Sign made does not verify"

  begin_step "GnuPG: GPG Verify"
  gnupg_menu 5                                          # GPG Verify
  d=$(wait_for 30 "the GnuPG verifying dialog" settled_dialog_now); focus "$d"
  xkey Tab Tab space                                    # "Select Signed\nDocument"
  next_top "$d" "the file chooser" > /dev/null
  type_into_chooser "$out/work/contract.txt"
  wait_until 30 "the verifying dialog back" free_now "$d"
  focus "$d"
  xkey Tab Tab Tab Tab Tab Tab space                    # "Do Verify Signature"
  # "Signature accepted!" shows and closes itself.
  wait_for 30 "the verdict" message_now > /dev/null
  wait_until 30 "the verifying dialog back after the verdict" free_now "$d"
  focus "$d"; xkey Tab Tab space                        # "Exit"
  back_to_main "the GnuPG verifying dialog did not close"
  ls "$out/work" > "$out/gnupg_files.txt"
  [ "$(ls "$out/work" | grep -c contract)" = 2 ] || fail "GnuPG left other files: $(ls "$out/work")"
}

# ---- ellip_encrypt: a file enciphered for the user's own first key ----------------
# The menu by keyboard, the key from the ring through its picker, the file and
# cipher names typed into the dialog; the cipher file's header names the key.
# Waits for a window of size $1 on top, pressing Return in every other window
# (messages) that comes first; prints it.
wait_dialog() {
  local w end
  end=$(( $(now_ms) + 60 * slow * 1000 ))
  while :; do
    w=$(top_window)
    [ "$(size_of "$w")" = "$1" ] && { echo "$w"; return 0; }
    [ "$(now_ms)" -lt "$end" ] || fail "no window of size $1 within $((60 * slow)) s"
    if [ "$(name_of "$w")" = "Crypto Tools" ]; then sleep 0.2; continue; fi   # not shown yet
    focus "$w"; xkey Return
    wait_until 20 "the window over the dialog to close after Return" top_is_not "$w"
  done
}
encipher_for_own_key() {
  local w i plain="$out/work/letter to me.txt" cipher="$out/work/for_me.cip"
  begin_step "ellip_encrypt"
  printf 'a letter to myself\n' > "$plain"
  w=$(top_window); focus "$w"
  xkey F10; sleep 0.5; xkey Right; sleep 0.5; xkey Down; sleep 0.3
  xkey Right; sleep 0.5; xkey Down Down Return     # crypto_operations > ellip_encrypt
  # No default key yet: the loader's reason and "Could not load default public key!" come first.
  w=$(wait_dialog 908x382); focus "$w"                        # focus on "Exit/Cancel"
  xkey Tab; sleep 0.2; xkey ctrl+a; xtype "$plain"
  for i in $(seq 1 10); do xkey Tab; done; sleep 0.2      # the cipher-file field
  xkey ctrl+a; xtype "$cipher"
  for i in $(seq 1 8); do xkey shift+Tab; done; sleep 0.2 # "Load_Ext_Key from store"
  xkey space
  w=$(next_top "$w" "the key picker"); focus "$w"
  xkey Tab Tab; sleep 0.2; xkey Down; sleep 0.2; xkey Return   # the first key of the ring
  w=$(wait_dialog 908x382); focus "$w"
  xkey shift+Tab shift+Tab space                          # no focus after a message: "Do Encipher"
  wait_until 60 "the cipher file $cipher" test -s "$cipher"
  w=$(wait_dialog 908x382); focus "$w"; xkey Tab space   # no focus after a message: Tab gives "Exit/Cancel"
  wait_until 30 "the encipher dialog to close" gone "$w"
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

# ---- accessories: a letter enciphered under a password and back, hash files ----
# The dialogs have no title: each is the top window once its menu item is
# chosen. The file field has the focus when a dialog opens; the dialogs are
# left by their top-left button (Abort/Exit, Exit/Cancel).
accessory=""   # the dialog accessories_item opened
accessories_item() {   # $1: 1 Hardened Password Encrypt, 2 Create Hash from File
  local w; w=$(top_window); focus "$w"
  [ "$(name_of "$w")" = "Crypto Tools" ] || fail "the main window is not on top"
  xkey F10; sleep 0.5; xkey Left Left; sleep 0.5   # File, then Help, then Accessories
  for _ in $(seq 1 "$1"); do xkey Down; done
  xkey Return
  accessory=$(wait_for 30 "the dialog of accessories item $1" settled_dialog_now)
  focus "$accessory"
}
leave_dialog() {
  local X=0 Y=0 WIDTH HEIGHT SCREEN WINDOW p
  xdo windowraise "$accessory"
  p=$(place_of "$accessory") || fail "the dialog is gone before it was left"
  eval "$p"
  xdo mousemove $((X + 30)) $((Y + 20)) click 1
  wait_until 30 "the dialog to close" gone "$accessory"
  back_to_main "after the dialog closed"
}
# Clicks at ($2,$3) inside the window $1 (no window manager: the client area
# starts at the window's corner), raised and focused first (the main window
# may stand above its dialog, and keys go to the focused window), then moves
# the pointer away: a button's tool tip is a window of its own, which would
# otherwise be taken for the top window. The pauses let the click arrive
# before the pointer moves on.
click_at() {
  local X=0 Y=0 WIDTH HEIGHT SCREEN WINDOW p
  xdo windowraise "$1"; focus "$1"
  p=$(place_of "$1") || fail "the window to click in is gone"
  eval "$p"
  xdo mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
  xdo mousemove 1275 1019
  sleep 0.3
}
# Waits for a visible window of size $1 ("WxH") other than $2 (a dialog of
# that size that just ended); prints it, or fails with $3.
other_window_now() {
  local w
  for w in $(visible_windows); do
    [ "$w" = "$2" ] && continue
    [ "$(size_of "$w")" = "$1" ] && { echo "$w"; return 0; }
  done
  return 0
}
wait_other_window() { wait_for 30 "$3" other_window_now "$1" "${2:-}"; }
# Closes the notices and "News:" boxes wherever they are stacked (the main
# window may be raised over a dialog and its messages), until none has shown
# for two seconds; $2, when given, is called with $1 before each look (a check
# that fails the step). $1 names the step in the failure.
settle_messages() {
  local w quiet_since end
  end=$(( $(now_ms) + 90 * slow * 1000 ))
  quiet_since=$(now_ms)
  while :; do
    [ -z "${2:-}" ] || "$2" "$1"
    w=$(message_now)
    if [ -n "$w" ]; then
      answer_message "$w"
      quiet_since=$(now_ms)
    elif [ $(( $(now_ms) - quiet_since )) -ge 2000 ]; then
      return 0
    fi
    [ "$(now_ms)" -lt "$end" ] || fail "the messages did not end within $((90 * slow)) s ($1)"
    sleep 0.2
  done
}
# Waits until the file exists.
wait_file() { wait_until 30 "the file $1" test -f "$1"; }
# Enciphers $1 under the password $2 with the cipher the dialog proposes
# (the settings' default): the name, the password twice, Enter.
encipher_under_password() {
  accessories_item 1
  xtype "$1"; xkey Tab Tab
  xtype "$2"; xkey Tab Tab; xtype "$2"; xkey Return
  wait_file "${1}_ciph"
  # "salted and stretched cipher *_ciph created" closes itself.
  wait_until 30 "the password dialog back after its notice" free_now "$accessory"
  leave_dialog
  head -c 200 "${1}_ciph" | grep -q "^salt: [0-9a-f]* $" || fail "the cipher file has no salt line"
  grep -aq "^algo: F_cnt_1c $" "${1}_ciph" || fail "the cipher file is not under the default cipher"
  grep -aq "$2" "${1}_ciph" && fail "the cipher file shows the password"
  return 0
}
accessories_steps() {
  local letter="$out/work/letter.txt" pw="letter password 7"
  begin_step "accessories: password encipher"
  printf 'Dear Ada,
the key is under the mat.
' > "$letter"
  cp "$letter" "$out/work/letter.orig"
  encipher_under_password "$letter" "$pw"
  grep -aq "Dear Ada" "${letter}_ciph" && fail "the cipher file shows the letter"
  rm "$letter"
  begin_step "accessories: password decipher"
  accessories_item 1                                   # decipher: the password once
  xtype "${letter}_ciph"; xkey Tab Tab
  xtype "$pw"; xkey Return
  wait_file "$letter"
  wait_until 30 "the password dialog back after its notice" free_now "$accessory"
  leave_dialog
  cmp -s "$letter" "$out/work/letter.orig" || fail "the deciphered letter differs"
  begin_step "accessories: hash file"
  accessories_item 2                                   # hash file: sha256 (the choice's first entry)
  xkey ctrl+a; xtype "$letter"
  xkey Tab Tab Tab Home Tab Tab space
  wait_file "$letter.sha2"
  answer_message "$(next_top "$accessory" "the window that shows the hash")"
  wait_until 30 "the hash tool back" free_now "$accessory"
  leave_dialog
  [ "$(cat "$letter.sha2")" = "$(sha256sum "$letter" | cut -c1-64)" ] || fail "the hash file is not the SHA-256"
  [ -z "$(find "$out/work" -name 'prep_file.pre')" ] || fail "a scratch file was left in the working folder"
}

# The program's first window after its start ($1 its log); fails at once,
# with the log's last lines, when the program ended instead.
first_window_now() { if not_running; then echo ended; else top_now; fi; }
first_window() {
  local w
  w=$(wait_for 40 "the program's first window" first_window_now)
  [ "$w" != ended ] || fail "the program ended as it started: $(grep -v dconf "$1" | tail -2 | tr '\n' ' ')"
  echo "$w"
}
# Types the passphrase into the login window and waits for the main window.
login_window() {
  local w
  w=$(first_window "$1"); focus "$w"                       # the login window
  xtype "$pass"; xkey Return
  wait_until 90 "the login window to close" gone "$w"
  return_until_main ""
}
login() {
  begin_step "login $1"
  "$program" > "$out/$1.log" 2>&1 &
  app=$!
  login_window "$out/$1.log"
}
quit_program() {
  local w
  begin_step "Logout and Quit ($1)"
  w=$(top_window); focus "$w"; xkey alt+F4
  program_ends "$1"
}

# ---- first run -----------------------------------------------------------------
begin_step "first run"
"$program" > "$out/first.log" 2>&1 &
app=$!
w=$(first_window "$out/first.log"); focus "$w"; xkey Return   # create the folder: Ok
w=$(next_top "$w" "the notice that the pool needs priming"); focus "$w"; xkey Return
w=$(wait_named "Choose a file to prime random class")
focus "$w"; xkey ctrl+l; sleep 0.3; xtype "$out/work/seed.bin"; xkey Return
w=$(next_top "$w" "the window for typed characters"); focus "$w"
xtype "qwe8r7qw6er87qw6e8r7"; xkey Return
w=$(wait_size 707x185); focus "$w"                        # the first-run window
xtype "$pass"; xkey Tab; xtype "$pass"; xkey Tab Tab space
# The hatching asks and tells from inside the first-run window's handler; its
# windows may stand below that window (there is no window manager), so each
# is answered where it is until the first-run window goes.
answer_others_until_gone() {
  local x
  for x in $(visible_windows | tac); do
    case "$(size_of "$x")" in ""|1x1|1280x1024) continue ;; esac
    [ "$x" = "$1" ] && continue
    [ "$(name_of "$x")" = "Crypto Tools" ] && continue
    focus "$x"
    [ "$(name_of "$x")" = "Answer in 90 seconds" ] && xtype "Tester"
    xkey Return
    wait_until 30 "the window \"$(name_of "$x")\" to close after Return" gone "$x"
    break
  done
  gone "$1"
}
wait_until 90 "the first-run window to close" answer_others_until_gone "$w"
return_until_main "Tester"
# Before the first logout, the password encipherment works with the default
# cipher the first run set.
begin_step "first session: password encipher"
printf 'Written on the first day.\n' > "$out/work/first day.txt"
encipher_under_password "$out/work/first day.txt" "first day password"
quit_program "first run"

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

# ---- second start: login ------------------------------------------------------
gnupg_setup
login second
accessories_steps
gnupg_sign_and_verify
encipher_for_own_key
quit_program "after the login"
gnupg_cleanup
check_cipher_for_own_key
# ---- key pair journey: the first key signs, its public key verifies ----------------
# Opens a command of the "crypto_operations" submenu by its place (0 ellip_Sign,
# 1 ellip_Verify) through the keyboard, once the main window is on top (a
# signing dialog may leave a notice as it goes); waits for its first window.
open_crypto_command() {
  local w i k
  wait_until 30 "the main window on top" main_on_top
  w=$(top_window); focus "$w"
  for k in F10 Right Down Right; do xkey $k; sleep 0.8; done
  for i in $(seq 1 "$1"); do xkey Down; sleep 0.8; done
  xkey Return
  wait_until 30 "a window of crypto command $1" top_is_not "$w"
}
# Presses keys in the top window, one by one (paced for the toolkit).
keys() { local k; for k in "$@"; do xkey "$k"; sleep 0.25; done; }
tabs() { local i; for i in $(seq 1 "$1"); do xkey Tab; sleep 0.15; done; }
# Waits until the window $1 is on top again (the notices over it closed
# themselves).
back_to() { wait_until 30 "the dialog back, no message over it" free_now "$1"; }
# The key picker on top: its list (third in the tab order), the first row,
# load; then back to the dialog $1 that opened it.
pick_first_key() {
  local w; w=$(next_top "$1" "the key picker"); focus "$w"
  tabs 2; keys Down Return
  back_to "$1"
}
# Closes the timed notices (the thrower windows) of a dialog being opened;
# prints the dialog.
dismiss_notices() {
  local w end
  end=$(( $(now_ms) + 60 * slow * 1000 ))
  while :; do
    w=$(top_window)
    if [ "$(size_of "$w")" = "$notice_size" ]; then
      answer_message "$w"
    elif [ "$(name_of "$w")" != "Crypto Tools" ]; then
      echo "$w"; return 0
    fi
    [ "$(now_ms)" -lt "$end" ] || fail "no dialog after the notices within $((60 * slow)) s"
    sleep 0.2        # between two notices, or the dialog not shown yet
  done
}
# Closes every message on top, notices and "News:" boxes alike; prints the
# window under them.
dismiss_messages() {
  local w end
  end=$(( $(now_ms) + 60 * slow * 1000 ))
  while :; do
    w=$(top_window)
    is_message "$w" || { echo "$w"; return 0; }
    answer_message "$w"
    [ "$(now_ms)" -lt "$end" ] || fail "the messages did not end within $((60 * slow)) s"
  done
}
# Answers every message that shows until "$@" holds and no message has shown
# for two seconds (signing on the 768-bit domain warns about the hash size);
# $1 names what is awaited.
messages_until() {
  local what="$1" w quiet_since end; shift
  end=$(( $(now_ms) + 90 * slow * 1000 ))
  quiet_since=$(now_ms)
  while :; do
    w=$(message_now)
    if [ -n "$w" ]; then
      answer_message "$w"; quiet_since=$(now_ms)
    elif "$@" && [ $(( $(now_ms) - quiet_since )) -ge 2000 ]; then
      return 0
    fi
    [ "$(now_ms)" -lt "$end" ] || fail "waited $((90 * slow)) s for $what"
    sleep 0.2
  done
}
# Closes the dialog $1 by its "Cancel/Exit" button, first in the tab order
# (a window that closed over it left no control focused; the dialogs have no
# cancel button for Escape), and waits until it is gone. The stacking order
# does not tell which window is modal: the main window may be raised over its
# dialog.
close_dialog() {
  focus "$1"
  [ "${2:-}" = focused ] || keys Tab
  keys space
  wait_until 30 "the dialog to close" gone "$1"
}
# Verifies document $1 in the verifying dialog, with the first stored public
# key when $2 is "pick", else with the default key it opens with. True when
# the verdict is "Verified" (a notice), false for "Rejected" (a "News:" box).
verify_document() {
  local vd w verdict i
  open_crypto_command 1
  vd=$(dismiss_notices); focus "$vd"
  tabs 1; xtype "$1"                                  # the document
  tabs 2; xtype "$1.ecsg"                             # its signature file
  if [ "${2:-}" = pick ]; then
    tabs 1; keys space                                # "Get Stored Pubkey"
    pick_first_key "$vd"
    focus "$vd"; tabs 12                              # the tab order starts over
  else
    tabs 8
  fi
  keys space                                          # "Prove ECCS Signature"
  w=$(wait_for 30 "the trust notice" message_now); answer_message "$w"
  w=$(wait_for 30 "the verdict" message_now)
  if [ "$(name_of "$w")" = "News:" ]; then verdict=1; else verdict=0; fi
  answer_message "$w"
  # The verdict's window leaves "Prove ECCS Signature" focused: back eleven
  # places to "Cancel/Exit".
  back_to "$vd"
  focus "$vd"; for i in $(seq 1 11); do xkey shift+Tab; sleep 0.15; done
  close_dialog "$vd" focused
  return $verdict
}

key_pair_journey() {
  local doc="$out/work/contract.txt" doc2="$out/work/second.txt" w sign_size vd id
  printf 'The first key signs on day one.\n' > "$doc"
  printf 'And again after the next login.\n' > "$doc2"
  [ -f "$secrets/ellipse_list.els" ] && [ -f "$secrets/ellipse_list.els.mac" ] || fail "no domain list after the first run"
  login journey1

  # Sign: the default key is not set yet ("Could not load default private key!").
  begin_step "key pair journey: sign with the picked key"
  open_crypto_command 0
  w=$(dismiss_notices); focus "$w"
  sign_size=$(size_of "$w")
  tabs 2; xtype "$doc"
  tabs 3; keys space                                  # "Select other Key"
  pick_first_key "$w"
  # A window that closes leaves no control focused: the tab order starts over.
  focus "$w"
  tabs 10; keys space                                 # "Create Signature"
  messages_until "the signature $doc.ecsg" test -f "$doc.ecsg"
  grep -q '^Domnam: brennick_768_1' "$doc.ecsg" || fail "the signature is not on the first key's domain"
  close_dialog "$w"

  # Verify with the stored public key, then with one byte changed.
  begin_step "key pair journey: verify"
  verify_document "$doc" pick || fail "the signature was not verified"
  begin_step "key pair journey: verify a changed document"
  printf 'X' | dd of="$doc" bs=1 seek=0 conv=notrunc status=none   # one byte changed
  verify_document "$doc" && fail "the changed document was not rejected"
  quit_program journey1

  id=$(sed -n 's/^ privkey: \(.*\) $/\1/p' "$secrets/settings.txt")
  case "$id" in ""|empty) fail "the first key is not the default private key" ;; esac
  grep -q "^ pubkey: $id \$" "$secrets/settings.txt" || fail "the first key is not the default public key"

  # After the next login the signing dialog opens with that key: no notice
  # but "new private key accepted.", which closes itself; it signs at once.
  login journey2
  begin_step "key pair journey: sign with the default key"
  open_crypto_command 0
  w=$(wait_for 30 "the signing dialog with the default key" top_sized_now "$sign_size")
  focus "$w"
  tabs 2; xtype "$doc2"
  tabs 7; keys space
  messages_until "the signature $doc2.ecsg" test -f "$doc2.ecsg"
  grep -q '^Domnam: brennick_768_1' "$doc2.ecsg" || fail "the second signature is not on the first key's domain"
  close_dialog "$w"
  quit_program journey2
  for f in ell_knamfile.knf ell_Keyfile.kyf e_ell_knamfile.knf e_ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind after the journey"
  done
  echo "key pair journey: passed"
}
key_pair_journey
login ring; begin_step "public-key ring"; ring_export_own_key; quit_program ring
echo "public-key ring: passed"
time_stamp_journey
decipher_prepare; login decipher; begin_step "ellip_decrypt"; decipher_own_letter; quit_program decipher
check_decipher_own_letter
login domains; begin_step "curve domains"; domain_list_step; quit_program domains; check_domain_list_files
echo "end to end: passed"
