#!/usr/bin/env bash
# The real program driven from outside with xdotool on the X server that the
# test runs under: a first run in an empty application-data folder (folder
# made, pool primed from a file, passphrase typed twice, a first key pair),
# the main window, "Logout and Quit" by Alt-F4; then a second start that logs
# in. (The refusal of a wrong passphrase is driven inside the process by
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

# The top window that is not the root and not a 1x1 helper; waits for one.
top_window() {
  local tries=0 w g
  while [ $tries -lt 100 ]; do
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

# ---- second start: login ------------------------------------------------------
"$program" > "$out/second.log" 2>&1 &
app=$!
w=$(top_window); focus "$w"                              # the login window
xdotool type --delay 5 "$pass"; xdotool key Return
sleep 3
return_until_main ""
w=$(top_window); focus "$w"; xdotool key alt+F4
for i in $(seq 1 50); do kill -0 $app 2>/dev/null || break; sleep 0.2; done
kill -0 $app 2>/dev/null && { kill $app; fail "the program did not end after the login"; }
wait $app || fail "the program ended with $? after the login"
# ---- deciphering (ellip_decrypt) ----------------------------------------------
# Needs a cipher file made for the user's first key, whose public part lies
# locked in the key store; no step of this script makes one yet.
decipher_step() {
  echo "decipher step: skipped: no cipher file for the first key can be made here yet"
}
decipher_step

echo "end to end: passed"
