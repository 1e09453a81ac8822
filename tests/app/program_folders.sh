# Sourced by the scripts that start the real program for a driven run: makes
# OUTPUT_FOLDER ($out) anew with the run's working folder (where it is left,
# with a seed file for the random pool) and its data folder, and points
# every home and data folder of the program at folders inside it, so that
# nothing of the run reaches the real home folder. XDG_RUNTIME_DIR is a
# short folder of its own in /tmp, removed when the sourcing script ends (its
# EXIT trap, which a script that sets one of its own must keep): the
# toolkit's accessibility bridge listens on a socket in it, and the bus
# library refuses a socket path longer than 99 bytes, which a folder inside a
# deep clone's build folder can exceed; the program then cannot be driven.
rm -rf "$out" && mkdir -p "$out/work" "$out/appdata"
out="$(realpath "$out")"
cd "$out/work"
head -c 5000 /dev/urandom > seed.bin
export APPDATA="$out/appdata"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
XDG_RUNTIME_DIR="$(mktemp -d /tmp/qv-run.XXXXXX)"
export XDG_RUNTIME_DIR
program_folders_end() { rm -rf "$XDG_RUNTIME_DIR"; }
trap program_folders_end EXIT
mkdir -p "$HOME"
