#!/usr/bin/env bash
# Runs a command of the end-to-end run (run.py, or the harness's self-test)
# on the current X server with a private session bus and, on it, the
# accessibility bus, through which the command reads a program's windows.
#
#   on_bus.sh COMMAND [ARGUMENT...]
set -euo pipefail
# The toolkit's accessibility bridge must connect.
unset NO_AT_BRIDGE GTK_A11Y
export PYTHONDONTWRITEBYTECODE=1   # nothing written beside the sources

# An X server resets when its last client leaves and refuses connections
# while it does: a program started in that moment cannot open its display
# (between two starts of a program nothing else is connected). A client
# waiting for a window that never comes keeps the server from resetting.
xdotool search --sync --name "^no window has this name: it keeps the X server up$" > /dev/null 2>&1 &
x_keeper=$!
trap 'kill "$x_keeper" 2> /dev/null || true' EXIT
# Keys do not repeat: on a loaded machine the release of a key xdotool
# pressed can come later than the server's repeat delay.
xset r off 2> /dev/null || echo "note: xset missing, keys may repeat under load" >&2

# A session bus of the command's own; on it the accessibility bus, started
# here and stopped here (the bus's end takes anything else it started).
dbus-run-session -- bash -c '
  /usr/libexec/at-spi-bus-launcher --launch-immediately &
  bus=$!
  "$@"
  rc=$?
  kill "$bus" 2> /dev/null
  wait "$bus" 2> /dev/null
  exit $rc
' on_bus "$@"
