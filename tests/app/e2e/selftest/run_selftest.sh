#!/usr/bin/env bash
# The harness's self-test (selftest.py) on the current X server, in folders
# of its own (made as for a driven run of the program), on a bus of its own.
#
#   run_selftest.sh OUTPUT_FOLDER
set -euo pipefail
out="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../program_folders.sh
source "$here/../../program_folders.sh"
bash "$here/../on_bus.sh" /usr/bin/python3 "$here/selftest.py" "$out"
