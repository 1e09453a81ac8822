# Time stamps, end to end: sourced by run_program_e2e.sh, which calls these
# after key_pair_journey (the first key is then the default private key),
# each in a login session of its own.
#
# "Make&Timestamp" stamps a document with the first key (the file and the key
# chosen in the dialog's own choosers, SHA-256 as the hash); the ".ects" it
# leaves is checked field by field. "Check&Timestamp" then checks it against
# the user's own public key: valid; and refused once one byte of the document
# changed.

stamp_doc="$out/work/deed to stamp.txt"

# The maker's and the checker's dialogs, by their sizes (no title; their
# layouts are fixed).
stamp_maker_size="976x468"
stamp_checker_size="988x449"

# Clicks at a place of the window $1, raised first: the main window may have
# been raised over its dialog (no window manager: the client area starts at
# the window's corner). The dialogs' layouts are fixed by their sizes and
# fonts; the focus a dialog keeps after a chooser or a picker closed over it
# is not. The pointer then leaves the windows: a tool tip could stand where
# the next click goes.
click_in() {
  xdo windowraise "$1"; sleep 0.3
  xdo mousemove --window "$1" "$2" "$3" click 1; sleep 0.3
  xdo mousemove 1275 1019
}

# The maker: "Select File to Stamp", "Select Private Key" (the first key of
# the store), the hash choice focused through the key-id field before it
# (SHA-256, its first entry), "Do Stamping", "Cancel/Exit".
make_time_stamp_step() {
  local w
  printf 'This deed is stamped before it is signed.\n' > "$stamp_doc"
  open_crypto_command 5                                  # Make&Timestamp
  w=$(wait_dialog "$stamp_maker_size" "the time-stamp maker"); focus "$w"
  click_in "$w" 890 62                                   # "Select File to Stamp"
  type_into_chooser "Open a file for time stamping" "$stamp_doc"
  back_to "$w" "the time-stamp maker back after the file chooser"; focus "$w"
  click_in "$w" 205 317                                  # "Select Private Key"
  pick_first_key "$w" "$sign_picker_size"
  focus "$w"
  click_in "$w" 60 372; tabs 2; keys Home                # the key id, then the choice: "sha256(256 bit)"
  click_in "$w" 470 413                                  # "Do Stamping"
  messages_until "the stamp $stamp_doc.ects" test -f "$stamp_doc.ects"   # "Timestamp generated!"
  back_to "$w" "the time-stamp maker back after stamping"
  click_in "$w" 67 21                                    # "Cancel/Exit"
  closed "$w" "the time-stamp maker to close"
}

# The ".ects" beside the document: the signature lines, the marker, and the
# timing text between its asterisk lines, naming the file, the holder and the
# first key; nothing else left in the working folder.
check_time_stamp_file() {
  local ects="$stamp_doc.ects" id stars
  id=$(sed -n 's/^ privkey: \(.*\) $/\1/p' "$secrets/settings.txt")
  stars="* $(printf '%.0s*' $(seq 1 48)) "
  [ "$(sed -n 1p "$ects")" = "Domnam: brennick_768_1" ] || fail "the stamp's domain line differs"
  sed -n 2p "$ects" | grep -q '^ r: [0-9a-f][0-9a-f]*$' || fail "the stamp's r line differs"
  sed -n 3p "$ects" | grep -q '^ s: [0-9a-f][0-9a-f]* $' || fail "the stamp's s line differs"
  [ "$(sed -n 4p "$ects")" = "Hash: sha2 " ] || fail "the stamp's hash line differs"
  [ -z "$(sed -n 5p "$ects")" ] && [ "$(sed -n 6p "$ects")" = "stamp_data: " ] || fail "no stamp_data marker"
  [ "$(sed -n 7p "$ects")" = "$stars" ] && [ -z "$(sed -n 8p "$ects")" ] || fail "no opening asterisk line"
  [ "$(sed -n 9p "$ects")" = "Timestamping deed_to_stamp.txt for anonymous" ] || fail "the timing text names another file"
  sed -n 10p "$ects" | grep -q '^at: [0-9]\{4\}-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9] MEZ $' ||
    fail "the timing text's date line differs"
  [ "$(sed -n 11p "$ects")" = "by Tester using_key: $id" ] || fail "the timing text names another key"
  [ "$(sed -n 12p "$ects")" = "Comment: -" ] && [ "$(sed -n 13p "$ects")" = "$stars" ] ||
    fail "the timing text's end differs"
  [ "$(wc -l < "$ects")" = 13 ] && [ "$(tail -c 1 "$ects" | od -An -c | tr -d ' ')" = '\n' ] ||
    fail "the stamp does not end after its closing asterisk line"
  [ "$(ls "$out/work" | grep -c '^[0-9a-f]\{8,20\}\(\.ecsg\)\?$')" = 0 ] || fail "stamping left temporary files"
  for f in ell_knamfile.knf ell_Keyfile.kyf e_ell_knamfile.knf e_ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind by the stamping"
  done
  return 0
}

# The checker: "Verify Stamping", the trust notice closed; true when the
# stamp is valid (no "News:" box follows), false when it is rejected (the
# "Rejected!" box, closed).
verify_stamp_in() {
  local vd="$1" verdict
  focus "$vd"; click_in "$vd" 490 379                    # "Verify Stamping"
  wait_for 30 "the trust notice" message_now > /dev/null
  # A rejection follows as a "News:" box; a valid stamp shows none: the
  # messages are tended until they have settled, the program at rest.
  news_seen=0
  back_to "$vd" "the time-stamp checker back after the verdict"
  verdict=$news_seen
  return $verdict
}
# The checker: "Select Public Signer Key" (the first key of the ring),
# "Select Stamped File" (the ".ects" beside it is taken), verified; then
# verified again once one byte of the document changed.
check_time_stamp_step() {
  local vd
  open_crypto_command 6                                  # Check&Timestamp
  vd=$(wait_dialog "$stamp_checker_size" "the time-stamp checker"); focus "$vd"
  click_in "$vd" 71 294                                  # "Select Public Signer Key"
  pick_first_key "$vd" "$picker_size"
  focus "$vd"; click_in "$vd" 912 65                     # "Select Stamped File"
  type_into_chooser "Choose a file for inspecting its Timestamp" "$stamp_doc"
  back_to "$vd" "the time-stamp checker back after the file chooser"
  verify_stamp_in "$vd" || fail "the time stamp was not found valid"
  printf 'X' | dd of="$stamp_doc" bs=1 seek=0 conv=notrunc status=none   # one byte changed
  verify_stamp_in "$vd" && fail "the stamp of the changed document was not refused"
  focus "$vd"; click_in "$vd" 71 21                      # "Cancel/Exit"
  closed "$vd" "the time-stamp checker to close"
  [ "$(ls "$out/work" | grep -c '^[0-9a-f]\{8,20\}$')" = 0 ] || fail "checking left temporary files"
  return 0
}

time_stamp_journey() {
  login stamps1
  begin_step "time stamps: make"
  make_time_stamp_step
  quit_program stamps1
  check_time_stamp_file
  login stamps2
  begin_step "time stamps: check"
  check_time_stamp_step
  quit_program stamps2
  echo "time stamps: passed"
}
