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
visible_windows() {
  local list i
  for i in 1 2 3 4 5; do   # xdotool's search ends on a window that vanished mid-way: ask again
    if list=$(xdotool search --onlyvisible --name "" 2> /dev/null); then
      [ -z "$list" ] || printf '%s\n' "$list"
      return 0
    fi
    sleep 0.05
  done
  return 1   # no answer: neither "shown" nor "gone"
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
# Whether the window $1 is shown; whether it is gone (both false when the
# server gave no list).
shown() { local l; l=$(visible_windows) && grep -qx "$1" <<< "$l"; }
gone() { local l; l=$(visible_windows) && ! grep -qx "$1" <<< "$l"; }
# Fails the step unless the window $1 is still shown; $2 says what was
# expected. One listing can miss a window while the server is busy with
# another's changes (a message closing): a few listings decide.
still_shown() { wait_until 5 "$2" shown "$1"; }

# ---- windows, found by what they are ------------------------------------------------
# A step finds the window it acts on by its title where it has one, else by
# its size (the dialogs' layouts are fixed) and by being no message, menu or
# tool tip, and waits until it has settled. It never takes a window for the
# one it opened by its place in the stacking order: on a busy machine a
# notice that closes late, a menu still closing or a tool tip may stand over
# it for a while.
prog_name=$(basename "$program")
# The visible windows a step may act on, bottom to top of the stacking
# order, one line each: "ID WIDTHxHEIGHT NAME" (the name may be empty or
# hold blanks). Left out: the root, the 1x1 helpers, and the menus and tool
# tips, which are windows of their own named after the program.
windows_now() {
  local out i n k lines size name
  for i in 1 2 3 4 5; do
    # One call: six lines of geometry per window, then the names in the same
    # order (the empty names at the end are cut off with the last newlines).
    # A window that vanished mid-way ends the call with an error: ask again.
    out=$(xdotool search --onlyvisible --name "" getwindowgeometry --shell %@ getwindowname %@ 2> /dev/null) ||
      { sleep 0.05; continue; }
    mapfile -t lines <<< "$out"
    n=0
    while [[ "${lines[$((6 * n))]:-}" == WINDOW=* ]]; do n=$((n + 1)); done
    for ((k = 0; k < n; k++)); do
      size="${lines[$((6 * k + 3))]#WIDTH=}x${lines[$((6 * k + 4))]#HEIGHT=}"
      name="${lines[$((6 * n + k))]:-}"
      case "$size" in 1x1|1280x1024) continue ;; esac
      [ "$name" = "$prog_name" ] && continue
      printf '%s %s %s\n' "${lines[$((6 * k))]#WINDOW=}" "$size" "$name"
    done
    return 0
  done
  return 1   # no answer: no window listed
}
# WIDTHxHEIGHT+X+Y of the window; nothing when it is gone.
geometry_of() {
  local X Y WIDTH HEIGHT SCREEN WINDOW p
  p=$(place_of "$1") || return 0
  eval "$p"; echo "${WIDTH}x${HEIGHT}+$X+$Y"
}
# Whether the window stays shown at one place and size over three looks a
# fifth of a second apart: a window just mapped may not have its final size
# or place yet, nor take keys.
settled() {
  local g i
  g=$(geometry_of "$1"); [ -n "$g" ] || return 1
  for i in 1 2; do
    sleep 0.2
    shown "$1" && [ "$(geometry_of "$1")" = "$g" ] || return 1
  done
}
# Messages: the timed notice (a thrower, which keeps this size; no title)
# and the "News:" box.
notice_size="348x265"
is_message_line() { [ "$2" = "$notice_size" ] || [ "$3" = "News:" ]; }
# A shown window of size $1 (WxH), other than $2, that is no message; nothing
# when there is none.
sized_now() {
  local id size name
  while read -r id size name; do
    [ "$id" != "${2:-}" ] && [ "$size" = "$1" ] && ! is_message_line "$id" "$size" "$name" &&
      { echo "$id"; return 0; }
  done < <(windows_now)
  return 0
}
# A visible window named exactly $1, wherever it is stacked.
named_now() {
  local id size name
  while read -r id size name; do [ "$name" = "$1" ] && { echo "$id"; return 0; }; done < <(windows_now)
  return 0
}
named_settled_now() { local w; w=$(named_now "$1"); [ -n "$w" ] && settled "$w" && echo "$w"; return 0; }
# The window named exactly $1, once it has settled.
wait_named() { wait_for 30 "a window named \"$1\"" named_settled_now "$1"; }
main_window() { wait_named "Crypto Tools"; }
# A message shown anywhere (the main window may stand over a dialog and its
# messages), as a line of windows_now, or nothing.
message_line_now() {
  local id size name
  while read -r id size name; do
    is_message_line "$id" "$size" "$name" && { echo "$id $size $name"; return 0; }
  done < <(windows_now | tac)
  return 0
}
message_now() { local l; l=$(message_line_now); echo "${l%% *}"; }
# The uppermost window of the program's other than its main window, as a
# line of windows_now: a question, a notice or a "News:" box; or nothing.
asked_line_now() {
  local id size name
  while read -r id size name; do
    [ "$name" = "Crypto Tools" ] || { echo "$id $size $name"; return 0; }
  done < <(windows_now | tac)
  return 0
}
# Keyboard focus to the window; the short pause lets the toolkit take it
# before keys arrive (xdotool cannot tell when it has).
focus() { xdo windowfocus "$1"; sleep 0.3; }
# Whether the window $2 is gone within $1 seconds (scaled).
gone_within() {
  local end=$(( $(now_ms) + $1 * slow * 1000 ))
  while [ "$(now_ms)" -lt "$end" ]; do gone "$2" && return 0; sleep 0.1; done
  gone "$2"
}
# Presses Return in the window $1 and waits until it is gone. The key is
# sent to that window alone: a timed notice that closes by itself first
# takes it nowhere, and no window under it gets it.
answer_window() {
  local i
  for i in 1 2 3 4 5 6; do
    gone "$1" && return 0
    focus "$1"
    xdo key --window "$1" Return
    gone_within 3 "$1" && return 0
  done
  fail "the window \"$(name_of "$1")\" ($(size_of "$1")) did not close after Return"
}
answer_message() { answer_window "$1"; }
# Answers the program's questions and messages until its main window is shown
# with nothing of the program's beside it, typing $1 into the question for the
# key holder's name; $2, when given, is a check run at each look (it fails
# the step).
return_until_main() {
  local id size name n dl_secs dl_end dl_mark dl_ticks
  deadline_start 60
  for n in $(seq 1 400); do
    [ -e "$fail_mark" ] && exit 1
    [ -z "${2:-}" ] || "$2"
    read -r id size name <<< "$(asked_line_now)" || true
    if [ -z "$id" ]; then
      [ -n "$(named_now "Crypto Tools")" ] && [ -z "$(asked_line_now)" ] && return 0
    elif settled "$id"; then
      [ "$name" = "Answer in 90 seconds" ] && { focus "$id"; xtype "$1"; }
      answer_window "$id"; deadline_start 60
      continue
    fi
    deadline_passed && fail "waited $((60 * slow)) s (of no progress of the program) for the main window"
    sleep 0.2
  done
  fail "the main window did not show"
}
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
# Whether the dialog $1 is free to take keys again: shown, no message shown,
# and nothing over it but the main window, which may be raised over its
# dialog (the stacking order does not tell which window is modal).
free_now() {
  local id size name found="" top="" top_name=""
  while read -r id size name; do
    is_message_line "$id" "$size" "$name" && return 1
    [ "$id" = "$1" ] && found=1
    top=$id; top_name=$name
  done < <(windows_now)
  [ -n "$found" ] && { [ "$top" = "$1" ] || [ "$top_name" = "Crypto Tools" ]; }
}
news_seen=0   # set when tend_messages answers a "News:" box
# One look at the messages shown, for a step that waits for something else:
# the uppermost is answered (a Return sent to it alone: a timed notice that
# closes by itself meanwhile takes none).
tend_messages() {
  local id size name
  read -r id size name <<< "$(message_line_now)" || true
  [ -n "$id" ] || return 0
  [ "$name" = "News:" ] && news_seen=1
  answer_window "$id"
}
# Tends the messages wherever they are stacked (the main window may be
# raised over a dialog and its messages) until none has shown for two
# seconds in which the program used next to no processor time (a program
# still at work may have a message to come); $2, when given, is called with
# $1 before each look (a check that fails the step). $1 names the step in
# the failure.
settle_messages() {
  local quiet_since quiet_ticks end ticks
  end=$(( $(now_ms) + 90 * slow * 1000 ))
  quiet_since=$(now_ms); quiet_ticks=$(program_ticks)
  while :; do
    [ -e "$fail_mark" ] && exit 1
    [ -z "${2:-}" ] || "$2" "$1"
    if [ -n "$(message_now)" ]; then
      tend_messages
      quiet_since=$(now_ms); quiet_ticks=$(program_ticks)
    elif [ $(( $(now_ms) - quiet_since )) -ge 2000 ]; then
      ticks=$(program_ticks)
      [ $(( ticks - quiet_ticks )) -le 10 ] && return 0
      quiet_since=$(now_ms); quiet_ticks=$ticks
    fi
    [ "$(now_ms)" -lt "$end" ] || fail "the messages did not end within $((90 * slow)) s ($1)"
    sleep 0.2
  done
}
# Waits for the dialog of size $1 (WxH), other than $3 (one of that size
# that just ended), once it has settled and the messages that came with it
# are answered or gone (they are tended meanwhile); $2 names it. Prints it.
wait_dialog() {
  local size="$1" what="$2" except="${3:-}" w dl_secs dl_end dl_mark dl_ticks
  deadline_start 60
  while :; do
    [ -e "$fail_mark" ] && exit 1
    tend_messages
    w=$(sized_now "$size" "$except")
    if [ -n "$w" ] && free_now "$w" && settled "$w"; then
      settle_messages "$what"
      free_now "$w" && { echo "$w"; return 0; }
    fi
    deadline_passed && fail "waited $((60 * slow)) s (of no progress of the program) for $what ($size)"
    sleep 0.1
  done
}
# Waits until the dialog $1 is free again: the windows over it closed, the
# messages answered or gone; $2 says what is awaited.
back_to() {
  local what="${2:-the dialog back, no message over it}" dl_secs dl_end dl_mark dl_ticks
  deadline_start 30
  while :; do
    settle_messages "$what"
    still_shown "$1" "the dialog to stay open ($what)"
    free_now "$1" && return 0
    deadline_passed && fail "waited $((30 * slow)) s (of no progress of the program) for $what"
    sleep 0.2
  done
}
# Waits until the window $1 has closed; $2 says what was expected.
closed() { wait_until 30 "$2" gone "$1"; }
# Opens an item of the main window's menus by the keyboard, once the
# messages of the step before are answered or gone: F10, then the keys
# $2..., $1 seconds apart for the menus to open. The pointer leaves the
# windows first: a tool tip would stand over the dialog the item opens.
open_menu() {
  local pace="$1" main k; shift
  settle_messages "the messages before the menu"
  main=$(main_window)
  xdo mousemove 1275 1019
  focus "$main"
  for k in F10 "$@"; do xkey "$k"; sleep "$pace"; done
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
# The dialogs of the GnuPG menu and of ellip_encrypt, by their sizes (they
# have no title; their layouts are fixed), and the file choosers by title.
gnupg_version_size="351x88"
gnupg_sign_size="852x354"
gnupg_passphrase_size="430x173"
gnupg_verify_size="1008x448"
encipher_size="908x382"
picker_size="479x400"   # the key picker of ellip_encrypt, ellip_Verify and Check&Timestamp
# Opens the item numbered $1 (from 1) of the "Invoke GnuPG" menu.
gnupg_menu() {
  local keys=(Right Right) i
  for i in $(seq 1 "$1"); do keys+=(Down); done
  open_menu 0.5 "${keys[@]}" Return
}
# Types the path $2 into the file chooser titled $1 and waits until it has
# closed.
type_into_chooser() {
  local w
  w=$(wait_named "$1"); focus "$w"
  xkey ctrl+l; sleep 0.3; xtype "$2"; sleep 0.5   # paced: the chooser completes the typed path
  confirm_chooser "$w" "$2"
}
# Presses Return in the file chooser $1 until it closes with the path $2: a
# Return typed while the chooser still completes the path can be lost. The
# Returns after the first go to the chooser alone, which may have closed
# meanwhile.
confirm_chooser() {
  local i
  focus "$1"; xkey Return
  for i in 1 2 3 4; do
    gone_within 3 "$1" && return 0
    focus "$1"; xdo key --window "$1" Return
  done
  closed "$1" "the file chooser to take $2"
}
gnupg_sign_and_verify() {
  local w d
  begin_step "GnuPG: select version"
  gnupg_menu 1                                          # Select Version
  d=$(wait_dialog "$gnupg_version_size" "the GnuPG selection after the search's messages")
  focus "$d"; xkey Tab space                            # gpg is proposed: OK
  closed "$d" "the GnuPG selection to close"
  begin_step "GnuPG: GPG Sign"
  gnupg_menu 4                                          # GPG Sign
  d=$(wait_dialog "$gnupg_sign_size" "the GnuPG signing dialog"); focus "$d"
  xkey Tab Tab Tab Tab Tab space                        # "Select File"
  type_into_chooser "Open a file for signing" "$out/work/contract.txt"
  back_to "$d" "the signing dialog back"
  focus "$d"; xkey Tab space                            # "Do Sign"
  w=$(wait_dialog "$gnupg_passphrase_size" "the passphrase request"); focus "$w"
  xtype "$gnupg_pass"; xkey Return
  wait_until 60 "the signature file" test -f "$out/work/contract.txt.sig"
  # "GnuPG detached signature created." closes itself.
  back_to "$d" "the signing dialog back after its notice"
  focus "$d"; xkey Tab space                            # "Exit/Cancel"
  closed "$d" "the GnuPG signing dialog to close"
  gpg --batch --verify "$out/work/contract.txt.sig" "$out/work/contract.txt" > "$out/gnupg_verify.log" 2>&1 \
    || fail "the signature GPG Sign made does not verify"

  begin_step "GnuPG: GPG Verify"
  gnupg_menu 5                                          # GPG Verify
  d=$(wait_dialog "$gnupg_verify_size" "the GnuPG verifying dialog"); focus "$d"
  xkey Tab Tab space                                    # "Select Signed\nDocument"
  type_into_chooser "Open a file for gpg verifying" "$out/work/contract.txt"
  back_to "$d" "the verifying dialog back"
  focus "$d"
  xkey Tab Tab Tab Tab Tab Tab space                    # "Do Verify Signature"
  # "Signature accepted!" shows and closes itself.
  wait_for 30 "the verdict" message_now > /dev/null
  back_to "$d" "the verifying dialog back after the verdict"
  focus "$d"; xkey Tab Tab space                        # "Exit"
  closed "$d" "the GnuPG verifying dialog to close"
  ls "$out/work" > "$out/gnupg_files.txt"
  [ "$(ls "$out/work" | grep -c contract)" = 2 ] || fail "GnuPG left other files: $(ls "$out/work")"
}

# ---- ellip_encrypt: a file enciphered for the user's own first key ----------------
# The menu by keyboard, the key from the ring through its picker, the file and
# cipher names typed into the dialog; the cipher file's header names the key.
encipher_for_own_key() {
  local w p i plain="$out/work/letter to me.txt" cipher="$out/work/for_me.cip"
  begin_step "ellip_encrypt"
  printf 'a letter to myself\n' > "$plain"
  open_menu 0.5 Right Down Right Down Down Return       # crypto_operations > ellip_encrypt
  # No default key yet: the loader's reason and "Could not load default public key!" come first.
  w=$(wait_dialog "$encipher_size" "the encipher dialog"); focus "$w"   # focus on "Exit/Cancel"
  xkey Tab; sleep 0.2; xkey ctrl+a; xtype "$plain"
  for i in $(seq 1 10); do xkey Tab; done; sleep 0.2      # the cipher-file field
  xkey ctrl+a; xtype "$cipher"
  for i in $(seq 1 8); do xkey shift+Tab; done; sleep 0.2 # "Load_Ext_Key from store"
  xkey space
  p=$(wait_dialog "$picker_size" "the key picker"); focus "$p"
  xkey Tab Tab; sleep 0.2; xkey Down; sleep 0.2; xkey Return   # the first key of the ring
  closed "$p" "the key picker to close"
  back_to "$w" "the encipher dialog back after the key's messages"; focus "$w"
  xkey shift+Tab shift+Tab space                          # no focus after a message: "Do Encipher"
  wait_until 60 "the cipher file $cipher" test -s "$cipher"
  back_to "$w" "the encipher dialog back after its notices"
  focus "$w"; xkey Tab space                              # no focus after a message: Tab gives "Exit/Cancel"
  closed "$w" "the encipher dialog to close"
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
# The dialogs have no title: each is known by its size. The file field has
# the focus when a dialog opens; the dialogs are left by their top-left
# button (Abort/Exit, Exit/Cancel).
accessory_sizes=(759x493 763x231)   # Hardened Password Encrypt, Create Hash from File
accessory=""   # the dialog accessories_item opened
accessories_item() {   # $1: 1 Hardened Password Encrypt, 2 Create Hash from File
  local keys=(Left Left) i   # File, then Help, then Accessories
  for i in $(seq 1 "$1"); do keys+=(Down); done
  open_menu 0.5 "${keys[@]}" Return
  accessory=$(wait_dialog "${accessory_sizes[$(($1 - 1))]}" "the dialog of accessories item $1")
  focus "$accessory"
}
leave_dialog() {
  local X=0 Y=0 WIDTH HEIGHT SCREEN WINDOW p
  xdo windowraise "$accessory"
  p=$(place_of "$accessory") || fail "the dialog is gone before it was left"
  eval "$p"
  xdo mousemove $((X + 30)) $((Y + 20)) click 1
  sleep 0.3; xdo mousemove 1275 1019
  closed "$accessory" "the dialog to close"
}
# Clicks at ($2,$3) inside the window $1 (no window manager: the client area
# starts at the window's corner), raised and focused first (the main window
# may stand above its dialog, and keys go to the focused window), then moves
# the pointer away: a button's tool tip is a window of its own, which could
# stand where the next click goes. The pauses let the click arrive before
# the pointer moves on.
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
  back_to "$accessory" "the password dialog back after its notice"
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
  back_to "$accessory" "the password dialog back after its notice"
  leave_dialog
  cmp -s "$letter" "$out/work/letter.orig" || fail "the deciphered letter differs"
  begin_step "accessories: hash file"
  accessories_item 2                                   # hash file: sha256 (the choice's first entry)
  xkey ctrl+a; xtype "$letter"
  xkey Tab Tab Tab Home Tab Tab space
  wait_file "$letter.sha2"
  answer_message "$(wait_for 30 "the notice that shows the hash" message_now)"
  back_to "$accessory" "the hash tool back"
  leave_dialog
  [ "$(cat "$letter.sha2")" = "$(sha256sum "$letter" | cut -c1-64)" ] || fail "the hash file is not the SHA-256"
  [ -z "$(find "$out/work" -name 'prep_file.pre')" ] || fail "a scratch file was left in the working folder"
}

# The program's first window after its start, named $2 or of size $3; fails
# at once, with the lines of the log $1, when the program ended instead.
first_window_now() {
  if not_running; then echo ended
  elif [ -n "$1" ]; then named_settled_now "$1"
  else local w; w=$(sized_now "$2"); [ -n "$w" ] && settled "$w" && echo "$w"; fi
  return 0
}
first_window() {
  local w
  w=$(wait_for 40 "the program's first window" first_window_now "$2" "${3:-}")
  [ "$w" != ended ] || fail "the program ended as it started: $(grep -v dconf "$1" | tail -2 | tr '\n' ' ')"
  echo "$w"
}
# Types the passphrase into the login window and waits for the main window;
# $2, when given, is a check run at each look (return_until_main).
login_window() {
  local w
  w=$(first_window "$1" lgn); focus "$w"                  # the login window
  xtype "$pass"; xkey Return
  wait_until 90 "the login window to close" gone "$w"
  return_until_main "" "${2:-}"
}
login() {
  begin_step "login $1"
  "$program" > "$out/$1.log" 2>&1 &
  app=$!
  login_window "$out/$1.log"
}
# Alt-F4 in the main window: "Logout and Quit", once the messages of the
# step before are answered or gone.
quit_program() {
  local w
  begin_step "Logout and Quit ($1)"
  settle_messages "the messages before the quit"
  w=$(main_window); focus "$w"; xkey alt+F4
  program_ends "$1"
}

# ---- first run -----------------------------------------------------------------
begin_step "first run"
"$program" > "$out/first.log" 2>&1 &
app=$!
question_size="382x167"      # a question answered by Yes or No
first_run_size="707x185"     # the first-run window: the passphrase twice
w=$(first_window "$out/first.log" "" "$question_size")
answer_window "$w"                                          # create the folder: Ok
answer_window "$(wait_named "News:")"                       # the pool needs priming
w=$(wait_named "Choose a file to prime random class")
focus "$w"; xkey ctrl+l; sleep 0.3; xtype "$out/work/seed.bin"; sleep 0.5
confirm_chooser "$w" "$out/work/seed.bin"
w=$(wait_named "Answer in 90 seconds"); focus "$w"          # the window for typed characters
xtype "qwe8r7qw6er87qw6e8r7"; xkey Return
closed "$w" "the window for typed characters to close"
w=$(wait_dialog "$first_run_size" "the first-run window"); focus "$w"
xtype "$pass"; xkey Tab; xtype "$pass"; xkey Tab Tab space
# The hatching asks and tells from inside the first-run window's handler; its
# windows may stand below that window (there is no window manager), so each
# is answered where it is until the first-run window goes (the key holder's
# name typed first).
answer_others_until_gone() {
  local id size name
  while read -r id size name; do
    [ "$id" = "$1" ] || [ "$name" = "Crypto Tools" ] && continue
    settled "$id" || break
    [ "$name" = "Answer in 90 seconds" ] && { focus "$id"; xtype "Tester"; }
    answer_window "$id"
    break
  done < <(windows_now | tac)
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
# The dialogs of the "crypto_operations" submenu by their sizes (they have
# no title; their layouts are fixed), and the key picker of ellip_Sign and
# Make&Timestamp (the other picker is $picker_size).
sign_size="813x264"
verify_size="780x359"
sign_picker_size="467x486"
# Opens a command of the "crypto_operations" submenu by its place (0 ellip_Sign,
# 1 ellip_Verify, 3 ellip_decrypt, 5 Make&Timestamp, 6 Check&Timestamp)
# through the keyboard; the caller waits for its dialog.
open_crypto_command() {
  local keys=(Right Down Right) i
  for i in $(seq 1 "$1"); do keys+=(Down); done
  open_menu 0.8 "${keys[@]}" Return
}
# Presses keys in the focused window, one by one (paced for the toolkit).
keys() { local k; for k in "$@"; do xkey "$k"; sleep 0.25; done; }
tabs() { local i; for i in $(seq 1 "$1"); do xkey Tab; sleep 0.15; done; }
# The key picker of size $2 over the dialog $1: its list (third in the tab
# order), the first row, load; then back to the dialog.
pick_first_key() {
  local w; w=$(wait_dialog "$2" "the key picker"); focus "$w"
  tabs 2; keys Down Return
  closed "$w" "the key picker to close"
  back_to "$1" "the dialog back after the key picker"
}
# Tends every message that shows until "$@" holds, then until the messages
# have settled (signing on the 768-bit domain warns about the hash size in
# a "News:" box); $1 names what is awaited.
messages_until() {
  local what="$1" dl_secs dl_end dl_mark dl_ticks; shift
  deadline_start 90
  until "$@"; do
    [ -e "$fail_mark" ] && exit 1
    tend_messages
    deadline_passed && fail "waited $((90 * slow)) s (of no progress of the program) for $what"
    sleep 0.2
  done
  settle_messages "$what"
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
  closed "$1" "the dialog to close"
}
# Verifies document $1 in the verifying dialog, with the first stored public
# key when $2 is "pick", else with the default key it opens with. True when
# the verdict is "Verified" (a notice), false for "Rejected" (a "News:" box).
verify_document() {
  local vd w verdict i
  open_crypto_command 1
  vd=$(wait_dialog "$verify_size" "the verifying dialog"); focus "$vd"
  tabs 1; xtype "$1"                                  # the document
  tabs 2; xtype "$1.ecsg"                             # its signature file
  if [ "${2:-}" = pick ]; then
    tabs 1; keys space                                # "Get Stored Pubkey"
    pick_first_key "$vd" "$picker_size"
    focus "$vd"; tabs 12                              # the tab order starts over
  else
    tabs 8
  fi
  keys space                                          # "Prove ECCS Signature"
  # The trust notice, then the verdict: a notice for "Verified", a "News:"
  # box for "Rejected"; the notices may close before they are looked at.
  wait_for 30 "the trust notice" message_now > /dev/null
  news_seen=0
  back_to "$vd" "the verifying dialog back after the verdict"
  verdict=$news_seen
  # The verdict's window leaves "Prove ECCS Signature" focused: back eleven
  # places to "Cancel/Exit".
  focus "$vd"; for i in $(seq 1 11); do xkey shift+Tab; sleep 0.15; done
  close_dialog "$vd" focused
  return $verdict
}

key_pair_journey() {
  local doc="$out/work/contract.txt" doc2="$out/work/second.txt" w vd id
  printf 'The first key signs on day one.\n' > "$doc"
  printf 'And again after the next login.\n' > "$doc2"
  [ -f "$secrets/ellipse_list.els" ] && [ -f "$secrets/ellipse_list.els.mac" ] || fail "no domain list after the first run"
  login journey1

  # Sign: the default key is not set yet ("Could not load default private key!").
  begin_step "key pair journey: sign with the picked key"
  open_crypto_command 0
  w=$(wait_dialog "$sign_size" "the signing dialog"); focus "$w"
  tabs 2; xtype "$doc"
  tabs 3; keys space                                  # "Select other Key"
  pick_first_key "$w" "$sign_picker_size"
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
  w=$(wait_dialog "$sign_size" "the signing dialog with the default key"); focus "$w"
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
