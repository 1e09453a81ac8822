#!/usr/bin/env bash
# The harness's self-test (selftest.py) on the current X server, in folders
# of its own, on a bus of its own.
#
#   run_selftest.sh OUTPUT_FOLDER
set -euo pipefail
out="$1"
here="$(cd "$(dirname "$0")" && pwd)"
rm -rf "$out" && mkdir -p "$out"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export XDG_RUNTIME_DIR="$out/home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
bash "$here/../on_bus.sh" /usr/bin/python3 "$here/selftest.py" "$out"
