# Curve domains, end to end: sourced by run_program_e2e.sh, which calls
# domain_list_step in a login session of its own, then
# check_domain_list_files, and provides the helpers (open_menu, wait_dialog,
# focus, name_of, wait_file, login, quit_program, fail, ...).
#
# "DomainDialog" (ellip_domain): the list is sorted by group-order size,
# largest first (the selector opens again in the new order); its first
# domain, "stretchdom_1024", is exported to the key tray; "Make changes
# permanent" writes the list and its MAC, and "Exit" finds the MAC good
# (no alarm) and reloads the list. The files are checked after the quit, and
# the next login reads the list without the alarm.
#
# The selector is driven with the mouse at places measured in its layout
# (604x540, no window manager: the client area starts at the window's
# corner). Before each click the selector is raised and focused (the main
# window may stand above it); after it the pointer leaves the windows, whose
# tool tips are windows of their own. The selector has no title: it is known
# by its size, and waited for until it has settled with no message over it.

domains_size="604x540"    # the selector
domains_alarm="649x92"    # the alarm for a list whose MAC does not match
domains_list="$secrets/ellipse_list.els"
domains_tray="$APPDATA/quorvn/key_tray"

domains_click_first_row() { click_at "$1" 220 85; }
domains_click_exit() { click_at "$1" 518 33; }
domains_click_sort_desc() { click_at "$1" 490 375; }
domains_click_export() { click_at "$1" 50 463; }
domains_click_permanent() { click_at "$1" 498 463; }

# Fails when the domain-list alarm is shown anywhere.
domains_no_alarm() {
  local id size name
  while read -r id size name; do
    [ "$size" = "$domains_alarm" ] && fail "the domain-list alarm appeared ($1)"
  done < <(windows_now)
  return 0
}
# Waits for a selector other than $1 (the one that ended); prints it.
domains_wait_selector() { wait_dialog "$domains_size" "the domain selector" "${1:-}"; }
# Closes the messages of a step (settle_messages); fails on the alarm.
domains_settle() { settle_messages "$1" domains_no_alarm; }

domains_no_alarm_at_login() { domains_no_alarm "the next login"; }

domains_mac_changed() { ! cmp -s "$domains_list.mac" "$out/domains_before.els.mac"; }

domain_list_step() {
  local d d2
  cp "$domains_list" "$out/domains_before.els"
  cp "$domains_list.mac" "$out/domains_before.els.mac"
  rm -f "$domains_tray/stretchdom_1024.els"
  open_menu 0.5 Right Down Down Down Right Return       # ECC-crypto > ellip_domain > DomainDialog
  d=$(domains_wait_selector)

  # Sorted, largest group order first: the selector ends and opens again.
  domains_click_sort_desc "$d"
  d2=$(domains_wait_selector "$d"); d=$d2

  # The first line, now the 1024-bit domain, exported to the key tray.
  domains_click_first_row "$d"
  domains_click_export "$d"
  wait_file "$domains_tray/stretchdom_1024.els"
  domains_settle "export"
  still_shown "$d" "the domain selector to stay open after the export"

  # The list stored with a new MAC.
  domains_click_permanent "$d"
  wait_until 30 "the list's new MAC" domains_mac_changed
  domains_settle "make permanent"
  still_shown "$d" "the domain selector to stay open after making the changes permanent"

  # Exit: the MAC matches, the stored list is loaded again; no alarm.
  domains_click_exit "$d"
  domains_settle "exit"
  closed "$d" "the domain selector to close"
  main_window > /dev/null
  return 0
}

# Logs in and waits for the main window, failing when the alarm for a list
# whose MAC does not match shows before or over it.
domains_login_without_alarm() {
  local i
  begin_step "curve domains: the next login"
  "$program" > "$out/domains2.log" 2>&1 &
  app=$!
  login_window "$out/domains2.log" domains_no_alarm_at_login
  # The alarm would come over the main window: watched for two seconds (scaled).
  for i in $(seq 1 $((10 * slow))); do domains_no_alarm "the next login"; sleep 0.2; done
}

# One line per domain record of the list file $1: its name, the bit length
# of its group order and its fields.
domains_records() {
  awk '$1 == "ID:" { if (r != "") print r; r = $2 }
       $1 ~ /^(MODUL|coeff_A|coeff_B|X0|Y0):$/ { r = r " " $2 }
       $1 == "q_MODUL:" {
         q = $2; sub(/^0+/, "", q)
         n = length(q) * 4; c = substr(q, 1, 1)
         if (c ~ /[4-7]/) n -= 1; else if (c ~ /[23]/) n -= 2; else if (c == "1") n -= 3
         r = r " " n " " $2 }
       END { if (r != "") print r }' "$1"
}

# After the quit: the list holds the same domains, largest group order
# first; its MAC was written anew; the exported file is the list's first
# record alone; the next login reads the list without the alarm.
check_domain_list_files() {
  local list="$domains_list" exported="$domains_tray/stretchdom_1024.els" f
  [ "$(domains_records "$list" | cut -d' ' -f1 | tr '\n' ' ')" = \
    "stretchdom_1024 brennick_768_1 p256r1 stretchdom_253 " ] || fail "the stored domain list is not sorted, largest first"
  domains_records "$list" | awk 'NR > 1 && $5 > last { bad = 1 } { last = $5 } END { exit bad }' ||
    fail "the stored domain list's group orders do not descend"
  [ "$(domains_records "$list" | sort)" = "$(domains_records "$out/domains_before.els" | sort)" ] ||
    fail "the stored domain list holds other domains than before"
  head -c 2 "$list" | cmp -s - <(printf ' \n') && [ "$(tail -c 5 "$list")" = " END " ] || fail "the stored domain list's frame differs"
  [ -s "$list.mac" ] || fail "no MAC of the domain list"
  cmp -s "$list.mac" "$out/domains_before.els.mac" && fail "the domain list's MAC was not written anew"
  { head -n 9 "$list"; printf ' END '; } | cmp -s - "$exported" ||
    fail "the exported domain file is not the list's first record"
  [ "$(ls "$domains_tray" | grep -c '\.els$')" = 1 ] || fail "the export left other domain files: $(ls "$domains_tray")"
  for f in ell_knamfile.knf ell_Keyfile.kyf e_ell_knamfile.knf e_ell_Keyfile.kyf; do
    [ -e "$secrets/$f" ] && fail "plain $f left behind by the domain selector"
  done

  cp "$list" "$out/domains_saved.els"; cp "$list.mac" "$out/domains_saved.els.mac"
  domains_login_without_alarm
  quit_program domains2
  cmp -s "$list" "$out/domains_saved.els" && cmp -s "$list.mac" "$out/domains_saved.els.mac" ||
    fail "the login changed the stored domain list or its MAC"
  echo "curve domains: passed"
}
