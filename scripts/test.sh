#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh               the normal build (build/release)
#   QV_SKIP_E2E=1 scripts/test.sh every test but the end-to-end run (which
#                                 .ci/run starts on its own, beside the rest)
#   scripts/test.sh --sanitizers  AddressSanitizer + UndefinedBehaviorSanitizer over
#                                 every test but the window ones, then ThreadSanitizer
#                                 over the threaded ones but the window ones (the
#                                 toolkit's libraries are not instrumented, so the
#                                 race detector reports their own threads)
# The AddressSanitizer build is the fuzz build (clang, scripts/fuzz.sh uses the
# same folder and options), so a CI run compiles the libraries for both once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export LANG=C LC_ALL=C

build_and_test() {  # folder, cmake options, ctest options
  local dir="$1" opts="$2" ctest_opts="$3"
  cmake -S . -B "$dir" -G Ninja -DQV_LINE_TABLES=ON $opts >/dev/null
  if [ -n "$ctest_opts" ]; then
    # Build only what the chosen tests run. Each test is named after its program; a test that runs a script has none.
    local t targets=""
    for t in $(ctest --test-dir "$dir" -N $ctest_opts | sed -n 's/^ *Test *#[0-9]*: *//p'); do
      if ninja -C "$dir" -t query "$t" >/dev/null 2>&1; then targets="$targets $t"; fi
    done
    cmake --build "$dir" -j "$jobs" --target $targets
  else
    cmake --build "$dir" -j "$jobs"
  fi
  # Windows need an X server: every test runs under xvfb-run, which only the
  # GUI-labelled ones use (the end-to-end run starts its own).
  local skip=()
  [ "${QV_SKIP_E2E:-0}" = 1 ] && skip=(-E '^program_end_to_end$')
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_opts "${skip[@]}"
}

if [ "${1:-}" = "--sanitizers" ]; then
  # shellcheck source=fuzz_build.sh
  source scripts/fuzz_build.sh
  CC=clang CXX=clang++ build_and_test "$fuzz_build" "$fuzz_build_options" "-LE gui"
  build_and_test build/tsan "-DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" "-L threads -LE gui"
else
  build_and_test build/release "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ""
fi
