#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh               the normal build (build/release)
#   scripts/test.sh --sanitizers  AddressSanitizer + UndefinedBehaviorSanitizer over
#                                 every test, then ThreadSanitizer over the threaded ones
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)
export LANG=C LC_ALL=C

build_and_test() {  # folder, cmake options, ctest options
  local dir="$1" opts="$2" ctest_opts="$3"
  cmake -S . -B "$dir" -G Ninja $opts >/dev/null
  if [ -n "$ctest_opts" ]; then
    # Build only what the chosen tests run: each test is named after its program.
    local targets
    targets=$(ctest --test-dir "$dir" -N $ctest_opts | sed -n 's/^ *Test *#[0-9]*: *//p')
    cmake --build "$dir" -j "$jobs" --target $targets
  else
    cmake --build "$dir" -j "$jobs"
  fi
  # Windows need an X server: every test runs under xvfb-run, which only the
  # GUI-labelled ones use.
  xvfb-run -a -s "-screen 0 1280x1024x24" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" $ctest_opts
}

if [ "${1:-}" = "--sanitizers" ]; then
  build_and_test build/asan "-DQV_SANITIZE=address -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug" ""
  build_and_test build/tsan "-DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo" "-L threads"
else
  build_and_test build/release "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ""
fi
