#!/usr/bin/env bash
# The real program under the free watch, driven by free_watch_run.py (which
# says what it does) on a private session bus with the accessibility bus
# (e2e/on_bus.sh), in folders of its own, as run_program_e2e.sh runs the
# end-to-end run.
#
#   run_free_watch.sh PROGRAM WATCH_LIBRARY OUTPUT_FOLDER
# Under xvfb-run -a -s "-screen 0 1280x1024x24 -ardelay 60000 -noreset". Prints the blocks
# counted by where they were freed; OUTPUT_FOLDER/freed.txt holds each
# block's stack. Fails when the run fails or a block holds a secret, but for
# the copies the toolkit made of a secret a window shows (see SHOWN in
# free_watch_run.py) to lay it out or to hand it to the accessibility bridge.
set -euo pipefail
program="$(realpath "$1")"
library="$(realpath "$2")"
out="$3"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=program_folders.sh
source "$here/program_folders.sh"
export PYTHONDONTWRITEBYTECODE=1   # also for the questions to the driver below
# Every block the watched program frees is searched, which slows it: its
# waits get twice their time unless QV_E2E_SLOW says otherwise.
export QV_E2E_SLOW="${QV_E2E_SLOW:-2}"
# The secrets the watch looks for, as the driver types them.
texts="$(cd "$here" && /usr/bin/python3 -c 'import free_watch_run as r; print("\n".join(r.SECRETS))')"
# Their numbers in the report for those the program shows on the screen.
shown=" $(cd "$here" && /usr/bin/python3 -c 'import free_watch_run as r; print(*[r.SECRETS.index(t) for t in r.SHOWN])') "
# Only the program is watched: a wrapper puts the library in front of it.
cat > "$out/watched_program" <<WRAP
#!/bin/sh
export LD_PRELOAD="$library" G_SLICE=always-malloc QV_FREE_WATCH_REPORT="$out/freed.txt"
export QV_FREE_WATCH_TEXTS='$texts'
exec "$program" "\$@"
WRAP
chmod +x "$out/watched_program"
status=0
# On a session bus of its own with the accessibility bus, as the end-to-end run.
bash "$here/e2e/on_bus.sh" /usr/bin/python3 "$here/free_watch_run.py" "$out/watched_program" "$out" || status=$?
echo "freed blocks holding 16 characters of a secret, by where they were freed:"
grep -c "^block" "$out/freed.txt" 2> /dev/null || echo 0
grep "^block" "$out/freed.txt" 2> /dev/null | awk '{print $5, "text", $4}' | sort | uniq -c || true
# Passes when the run passed, every block holds a secret a window shows and
# was freed where the toolkit lays a shown text out, in the accessibility
# bridge or by GDK as it drops an event (seen holding 16 characters of the
# random characters just typed; now and then, on some machines), and the
# watch saw those copies (it watched at all). A shown secret freed anywhere
# else is a copy the program's own code left: the key changed in the viewer
# goes on to be stored and exported.
excused="text-layout pango-layout accessibility gdk-event"
unexcused=$({ grep "^block" "$out/freed.txt" 2> /dev/null || true; } |
  awk -v shown="$shown" -v excused=" $excused " 'index(shown, " " $4 " ") == 0 || index(excused, " " $5 " ") == 0' | wc -l)
seen=$(grep -c "^block" "$out/freed.txt" 2> /dev/null || true)
if [ "$unexcused" -ne 0 ]; then
  echo "FAIL: $unexcused freed blocks hold a secret that no window shows, or a shown one that the toolkit did not free ($excused)" >&2
  status=1
elif [ "${seen:-0}" -eq 0 ]; then
  echo "FAIL: the watch counted no block at all, not even the shown secrets' layout copies" >&2
  status=1
fi
exit "$status"
