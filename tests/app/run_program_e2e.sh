#!/usr/bin/env bash
# The end-to-end run of the real program (tests/app/e2e/run.py says what it
# does): this prepares its folders and environment and starts it on a
# private session bus with the accessibility bus (e2e/on_bus.sh), through
# which it reads the program's windows, fields and buttons.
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
# Unset or empty QV_E2E_SLOW is 1, as in run.py (clock.py), which reads it.
slow="${QV_E2E_SLOW:-1}"
case "$slow" in *[!0-9]*) slow=0 ;; esac
if [ "$((10#$slow))" -lt 1 ]; then
  echo "QV_E2E_SLOW must be a whole number of at least 1" >&2
  exit 2
fi
# shellcheck source=program_folders.sh
source "$here/program_folders.sh"
bash "$here/e2e/on_bus.sh" /usr/bin/python3 "$here/e2e/run.py" "$program" "$out"
