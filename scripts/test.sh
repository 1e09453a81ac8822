#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh               the normal build (build/release)
#   QV_SKIP_PROGRAM_RUNS=1 scripts/test.sh
#                                 every test but the two runs of the whole
#                                 program, the end-to-end run and the free
#                                 watch (which .ci/run starts on its own,
#                                 beside the rest)
#   scripts/test.sh --sanitizers  AddressSanitizer + UndefinedBehaviorSanitizer over
#                                 every test, the window ones too, but the two runs
#                                 of whole programs (below), then ThreadSanitizer
#                                 over the threaded ones but the window ones
#   QV_SANITIZER_RUNS=address|thread scripts/test.sh --sanitizers
#                                 builds and runs the one suite named
#   QV_BUILD_ONLY=1 scripts/test.sh [--sanitizers]
#                                 builds what those tests run and runs none
#                                 (.ci/run builds the AddressSanitizer build so
#                                 first, to know when the fuzz targets can run)
#   QV_XVFB_FROM=n                the display number from which the tests' X
#                                 server is looked for (default 99)
# The AddressSanitizer build is the fuzz build (clang, scripts/fuzz.sh uses the
# same folder and options), so a CI run compiles the libraries for both once.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh
# shellcheck source=configure_once.sh
source scripts/configure_once.sh

jobs=$(nproc 2>/dev/null || echo 2)
export LANG=C LC_ALL=C

# The ctest options that choose a build's tests: ctest options, [tests left
# out (a regular expression)]. Sets `chosen`.
choose() {
  local ctest_opts="$1" left_out="${2:-}"
  [ "${QV_SKIP_PROGRAM_RUNS:-0}" = 1 ] && left_out="${left_out:+$left_out|}^program_(end_to_end|free_watch)\$"
  chosen=($ctest_opts)
  if [ -n "$left_out" ]; then chosen+=(-E "$left_out"); fi
}

build() {  # folder, cmake options, ctest options, [tests left out]
  local dir="$1" opts="$2"
  choose "$3" "${4:-}"
  qv_configure "$dir" -DQV_LINE_TABLES=ON $opts
  if [ "${#chosen[@]}" -gt 0 ]; then
    # Build only what the chosen tests run. Each test is named after its
    # program, a program run in parts as <program>/<part>; a test that runs a
    # script has none.
    local t targets="" known
    known=$(ninja -C "$dir" -t targets all | sed 's/: .*//')
    for t in $(ctest --test-dir "$dir" -N "${chosen[@]}" | sed -n 's/^ *Test *#[0-9]*: *//p' \
               | sed 's|/.*||' | sort -u); do
      if grep -qxF "$t" <<< "$known"; then targets="$targets $t"; fi
    done
    cmake --build "$dir" -j "$jobs" --target $targets
  else
    cmake --build "$dir" -j "$jobs"
  fi
}

run_tests() {  # folder, ctest options, [tests left out]
  local dir="$1"
  choose "$2" "${3:-}"
  # Windows need an X server: every test runs under xvfb-run, which only the
  # GUI-labelled ones use (the end-to-end run starts its own). Its keys
  # repeat only after a minute (tests/CMakeLists.txt says why).
  # Each line of CI runs its tests beside the others with an X server of its
  # own; QV_XVFB_FROM says where its look for a free display starts.
  xvfb-run -n "${QV_XVFB_FROM:-99}" -a -s "-screen 0 1280x1024x24 -ardelay 60000" \
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${chosen[@]}"
}

if [ "${1:-}" = "--sanitizers" ]; then
  # shellcheck source=fuzz_build.sh
  source scripts/fuzz_build.sh
  # The window tests run here too: a fault of memory or an undefined operation
  # in a window's code is only reached through its windows, and the build
  # stops a test at its first report (-fno-sanitize-recover). Left out are the
  # two runs of whole programs, which find nothing here that the rest does not:
  #   program_end_to_end   CI runs it on the normal build beside all of this;
  #                        here it would take several times as long as
  #                        every window test program together
  #   program_e2e_harness  tries the harness on a Python stand-in: no code of
  #                        this build runs in it.
  asan_left_out='^(program_end_to_end|program_e2e_harness)$'
  # Not the window tests: the toolkit's libraries are not instrumented, so the
  # race detector reports their own threads.
  tsan_options="-DQV_SANITIZE=thread -DQV_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo"
  tsan_tests="-L threads -LE gui"
  runs="${QV_SANITIZER_RUNS:-address thread}"
  named() { case " $runs " in *" $1 "*) return 0 ;; esac; return 1; }
  if named address; then
    CC=clang CXX=clang++ build "$fuzz_build" "$fuzz_build_options" "" "$asan_left_out"
  fi
  if named thread; then build build/tsan "$tsan_options" "$tsan_tests"; fi
  [ "${QV_BUILD_ONLY:-0}" = 1 ] && exit 0
  # Here one suite after the other; .ci/run runs each in a line of its own,
  # beside the normal build's.
  # The sanitizer builds leave out the tests that a qv_add_test names
  # NORMAL_BUILD_ONLY (tests/CMakeLists.txt): the second halves of walks
  # whose paths the first halves take.
  if named address; then run_tests "$fuzz_build" "" "$asan_left_out"; fi
  if named thread; then run_tests build/tsan "$tsan_tests"; fi
else
  build build/release "-DCMAKE_BUILD_TYPE=RelWithDebInfo" ""
  [ "${QV_BUILD_ONLY:-0}" = 1 ] && exit 0
  run_tests build/release ""
fi
