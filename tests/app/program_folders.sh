# Sourced by the scripts that start the real program for a driven run: makes
# OUTPUT_FOLDER ($out) anew with the run's working folder (where it is left,
# with a seed file for the random pool) and its data folder, and points
# every home and data folder of the program at folders inside it, so that
# nothing of the run reaches the real home folder.
rm -rf "$out" && mkdir -p "$out/work" "$out/appdata"
out="$(realpath "$out")"
cd "$out/work"
head -c 5000 /dev/urandom > seed.bin
export APPDATA="$out/appdata"
export HOME="$out/home" XDG_DATA_HOME="$out/home/data" XDG_CONFIG_HOME="$out/home/config" XDG_CACHE_HOME="$out/home/cache"
export XDG_RUNTIME_DIR="$out/home/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
