# The public-key ring, end to end: sourced by run_program_e2e.sh, which
# calls ring_export_own_key in a login session of its own and provides the
# helpers (open_menu, wait_dialog, focus, name_of, wait_file, fail, ...).
#
# "Edit Pubkey List": the user exports their own key (the ring's first row)
# to a ".pell" file; importing that file again is refused, its id being in the
# ring; the same key under a fresh id and holder ("a friend's key") is
# imported, becomes the ring's second row and exports back to the same bytes;
# it is deleted again, and the ring holds only the user's key.
#
# The list dialog is driven with the mouse (click_at) at places measured in
# its layout. It has no title: it is known by its size, which its layout
# fixes, and waited for until it has settled with no message over it.

ring_dialog_size="494x503"

# The places, from the dialog's top-left corner: the two columns of buttons
# (127 and 205 wide, 5 of border), the rows above the list, the list's first row.
ring_click_first_row() { click_at "$1" 200 193; }
ring_click_exit() { click_at "$1" 68 27; }
ring_click_export() { click_at "$1" 68 93; }
ring_click_import() { click_at "$1" 315 93; }
ring_click_delete() { click_at "$1" 68 340; }

# Waits for a visible window named exactly $1; prints it.
ring_window_named() { wait_named "$1"; }
# Waits for the list dialog (other than $1, the one that ended); prints it.
ring_wait_dialog() { wait_dialog "$ring_dialog_size" "the public key list" "${1:-}"; }
# Types the path $2 into the file chooser named $1 and confirms it
# (confirm_chooser).
ring_choose() {
  local w
  w=$(ring_window_named "$1"); focus "$w"
  case "$1" in
    "Choose a file to import") xkey ctrl+l; sleep 0.3 ;;
    *) xkey ctrl+a ;;                      # the name field, holding the proposed name
  esac
  xtype "$2"; sleep 0.5                   # paced: the chooser completes the typed path
  confirm_chooser "$w" "$2"
}
# Closes the notices and "News:" boxes that are shown (found by name and
# size: the main window may stand above the dialog they came from); prints
# how many it closed.
ring_dismiss() {
  local i w n=0
  for i in $(seq 1 10); do
    w=$(message_now)
    [ -n "$w" ] || { echo "$n"; return 0; }
    answer_message "$w"; n=$((n + 1))
  done
  fail "the messages did not end"
}
# Selects row $2 (1 or 2) of the dialog $1 and exports it to the path $3;
# waits for the file and closes the notice.
ring_export_row() {
  ring_click_first_row "$1"
  [ "$2" = 1 ] || { xkey Down; sleep 0.3; }   # a list of one row keeps the first selected
  ring_click_export "$1"
  ring_choose "Filename for export, please leave \".pell\" extension." "$3"
  wait_file "$3"
  # "Public key exported to ...", a notice.
  answer_message "$(wait_for 30 "the notice of the export" message_now)"
  ring_dismiss > /dev/null
  still_shown "$1" "the public key list to stay open after an export"
}

ring_export_own_key() {
  local d d2 f work="$out/work"
  local pell="$work/own_key.pell" friend="$work/friend.pell" back="$work/friend_back.pell" again="$work/own_again.pell"
  open_menu 0.5 Right Down Down Right Down Return       # ECC-crypto > ellip_keys > Edit Pubkey List
  d=$(ring_wait_dialog)

  # The user's own key, the ring's only row, to a ".pell" file: five lines.
  ring_export_row "$d" 1 "$pell"
  [ "$(wc -l < "$pell")" = 5 ] || fail "the .pell file is not five lines"
  # The first key pair, made for the holder typed at the first run.
  sed -n 1p "$pell" | grep -q '^ID_of_key: Te-[0-9a-f][0-9a-f]*-[0-9a-f][0-9a-f]* $' &&
    [ "$(sed -n 2p "$pell")" = "Name_of_Keyholder: Tester " ] &&
    sed -n 3p "$pell" | grep -q '^EllipCurve_Domain_Name: [^ ][^ ]* $' &&
    sed -n 4p "$pell" | grep -q '^Ax: [0-9a-f][0-9a-f]* $' &&
    sed -n 5p "$pell" | grep -q '^Ay: [0-9a-f][0-9a-f]* $' || fail "the .pell file's lines differ"

  # The same file imported again: its id is in the ring, "News:" refuses it
  # and the dialog stays open.
  ring_click_import "$d"
  ring_choose "Choose a file to import" "$pell"
  ring_window_named "News:" > /dev/null || fail "importing the ring's own key again was not refused"
  ring_dismiss > /dev/null
  still_shown "$d" "the public key list to stay open after the refusal"

  # A friend's key (the same point under another id and holder) is taken:
  # the dialog opens again with it as the second row, which exports back to
  # the same bytes.
  sed -e '1s/.*/ID_of_key: Friend-e2e /' -e '2s/.*/Name_of_Keyholder: Friend /' "$pell" > "$friend"
  ring_click_import "$d"
  ring_choose "Choose a file to import" "$friend"
  d2=$(ring_wait_dialog "$d"); d=$d2
  ring_export_row "$d" 2 "$back"
  cmp -s "$friend" "$back" || fail "the imported key does not export to the file it came from"

  # Deleted (it is still selected), the ring is the user's key alone: the
  # second row of the list opened again is the first.
  ring_click_delete "$d"
  d2=$(ring_wait_dialog "$d"); d=$d2
  ring_export_row "$d" 2 "$again"
  cmp -s "$pell" "$again" || fail "the friend's key was not deleted"

  ring_click_exit "$d"
  closed "$d" "the public key list to close"
  for f in e_ell_knamfile.knf e_ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind by the ring's dialog"
  done
  return 0
}
