#!/usr/bin/env bash
# The end-to-end run of the real program (tests/app/e2e/run.py says what it
# does): this prepares its folders and environment and starts it on a
# private session bus with the accessibility bus, through which it reads
# the program's windows, fields and buttons.
#
#   run_program_e2e.sh PROGRAM OUTPUT_FOLDER
# QV_E2E_SLOW (a whole number, 1 by default) multiplies every deadline;
# QV_E2E_CHAOS=1 delays every input by up to 1.5 s and drops one in 15.
# It prints "end to end: passed" at the end, or "FAIL: <step>: ..." and
# leaves failure_screen.xwd (and failure_windows.txt) in OUTPUT_FOLDER.
set -euo pipefail
program="$1"
out="$2"
here="$(cd "$(dirname "$0")" && pwd)"
case "${QV_E2E_SLOW:-1}" in ""|*[!0-9]*|0) echo "QV_E2E_SLOW must be a whole number of at least 1" >&2; exit 2 ;; esac
rm -rf "$out" && mkdir -p "$out/work" "$out/appdata"
cd "$out/work"
head -c 5000 /dev/urandom > seed.bin
export APPDATA="$out/appdata"
# Nothing of the run reaches the real home folder.
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export XDG_RUNTIME_DIR="$out/home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
# The toolkit's accessibility bridge must connect.
unset NO_AT_BRIDGE GTK_A11Y
export PYTHONDONTWRITEBYTECODE=1   # nothing written beside the sources

# An X server resets when its last client leaves and refuses connections
# while it does: a program started in that moment cannot open its display
# (between two sessions of this run nothing else is connected). A client
# waiting for a window that never comes keeps the server from resetting.
xdotool search --sync --name "^no window has this name: it keeps the X server up$" > /dev/null 2>&1 &
x_keeper=$!
trap 'kill "$x_keeper" 2> /dev/null || true' EXIT
# Keys do not repeat: on a loaded machine the release of a key xdotool
# pressed can come later than the server's repeat delay.
xset r off 2> /dev/null || echo "note: xset missing, keys may repeat under load" >&2

# A session bus of the run's own; on it the accessibility bus, started here
# and stopped here (the bus's end takes anything else it started).
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  /usr/bin/python3 "$1/e2e/run.py" "$2" "$3"
  rc=$?
  kill "$bus" 2> /dev/null
  wait "$bus" 2> /dev/null
  exit $rc
' run "$here" "$program" "$out"
