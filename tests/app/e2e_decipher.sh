# Steps of the end-to-end run (sourced by run_program_e2e.sh; functions only).

# ---- ellip_decrypt: the letter enciphered for the user's own key opens again ----
# In a login of its own: "Select File" chooses for_me.cip, whose header names
# the user's first key, which the dialog loads from the store at once; "Do
# Decipher" restores the letter beside the cipher file under the name stored
# inside it ("letter to me.txt" is stored as "letter_to_me.txt": a stored name
# holds no blanks). An earlier file of that name is there first: it must be
# kept as "_old", and the letter the user wrote must stay as it was.
decipher_prepare() {
  printf 'an earlier file of that name\n' > "$out/work/letter_to_me.txt"
  sha256sum "$out/work/for_me.cip" "$out/work/letter to me.txt" > "$out/decipher_before.sha256"
  ls -A "$out/work" > "$out/decipher_files_before.txt"
}
# Buttons by the mouse, at their places in the dialog (its layout is fixed):
# the control a dialog opens with focused differs with what ran before. What
# a click brings is awaited by the caller. The pointer then leaves the
# windows: a tool tip could stand where the next click goes.
decipher_click() {   # $1 the dialog, $2 $3 the place in it
  focus "$1"; xdo mousemove --window "$1" "$2" "$3" click 1; sleep 0.3
  xdo mousemove 1275 1019
}
# Closes the messages of a step wherever they are stacked (the main window
# may be raised over the dialog and its messages), until none has shown for
# two seconds; then raises the dialog $1 again.
decipher_settle() {
  settle_messages "ellip_decrypt"
  still_shown "$1" "the decipher dialog to stay open"
  xdo windowraise "$1"; sleep 0.3
}
decipher_size="952x260"   # the decipher dialog (no title; its layout is fixed)
decipher_own_letter() {
  local dd
  open_crypto_command 3                                 # ellip_decrypt
  dd=$(wait_dialog "$decipher_size" "the decipher dialog")
  decipher_click "$dd" 878 65                           # "Select File"
  type_into_chooser "Choose a file to decipher" "$out/work/for_me.cip"
  decipher_settle "$dd"                                 # the key taken from the store
  decipher_click "$dd" 474 232                          # "Do Decipher"
  wait_file "$out/work/letter_to_me.txt_old"
  decipher_settle "$dd"                                 # "_old" notice, what was checked, success
  decipher_click "$dd" 71 21                            # "Close/Exit"
  closed "$dd" "the decipher dialog to close"
}
# The restored bytes, the earlier file kept, the letter and the cipher file
# unchanged, and nothing else left in the folder.
check_decipher_own_letter() {
  local work="$out/work"
  [ "$(cat "$work/letter_to_me.txt"; echo x)" = $'a letter to myself\nx' ] ||
    fail "ellip_decrypt restored other bytes"
  cmp -s "$work/letter_to_me.txt" "$work/letter to me.txt" || fail "the restored letter differs from the one enciphered"
  [ "$(cat "$work/letter_to_me.txt_old"; echo x)" = $'an earlier file of that name\nx' ] ||
    fail "the earlier file of the restored name was not kept as _old"
  sha256sum -c --quiet "$out/decipher_before.sha256" || fail "ellip_decrypt changed the cipher file or the letter"
  { cat "$out/decipher_files_before.txt"; echo letter_to_me.txt_old; } | sort > "$out/decipher_files_expected.txt"
  ls -A "$work" | sort | diff - "$out/decipher_files_expected.txt" > /dev/null ||
    fail "ellip_decrypt left other files: $(ls -A "$work" | sort | diff - "$out/decipher_files_expected.txt" | tr '\n' ' ')"
  grep -q "^ privkey: Te-" "$secrets/settings.txt" || fail "no default private key after deciphering"
  for f in ell_knamfile.knf ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind by ellip_decrypt"
  done
  echo "ellip_decrypt: passed"
}
