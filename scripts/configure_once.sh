# qv_configure <folder> <cmake options...> (sourced by the build and test
# scripts): configures a build folder with Ninja when it is new or was
# configured with other options; otherwise ninja configures it again only if
# a CMakeLists.txt changed since. The compiler comes from CC and CXX, as with
# cmake itself; a folder keeps the one it was first configured with.
qv_configure() {
  local dir="$1"
  shift
  local opts="$*"
  if [ ! -f "$dir/build.ninja" ] || [ "$(cat "$dir/qv_options" 2>/dev/null)" != "$opts" ]; then
    cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
    echo "$opts" > "$dir/qv_options"
  else
    ninja -C "$dir" build.ninja >/dev/null
  fi
}
