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

# ---- second start: login ------------------------------------------------------
"$program" > "$out/second.log" 2>&1 &
app=$!
w=$(top_window); focus "$w"                              # the login window
xdotool type --delay 5 "$pass"; xdotool key Return
sleep 3
return_until_main ""
encipher_for_own_key
w=$(top_window); focus "$w"; xdotool key alt+F4
for i in $(seq 1 50); do kill -0 $app 2>/dev/null || break; sleep 0.2; done
kill -0 $app 2>/dev/null && { kill $app; fail "the program did not end after the login"; }
wait $app || fail "the program ended with $? after the login"
check_cipher_for_own_key
echo "end to end: passed"
