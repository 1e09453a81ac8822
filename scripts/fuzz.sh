#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/asan and runs each for a while.
#   scripts/fuzz.sh [seconds] [name...]   runs every target (or the named
#                                         ones) for `seconds` each (default 60),
#                                         as many at a time as there are cores
#                                         (QV_FUZZ_JOBS overrides)
#   scripts/fuzz.sh --seeds               rewrites the seed corpora in
#                                         tests/fuzz/corpus with the program's
#                                         own writers
# Each target starts from a copy of its seeds; a crash, leak, time-out or
# out-of-memory fails the script, and the log shows the input (base64) and
# keeps it under build/fuzz/artifacts. Prints executions per second.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
bash scripts/setup.sh

# shellcheck source=fuzz_build.sh
source scripts/fuzz_build.sh
build=$fuzz_build
export LANG=C LC_ALL=C
jobs=${QV_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}

# shellcheck source=configure_once.sh
source scripts/configure_once.sh
CC=clang CXX=clang++ qv_configure "$build" -DQV_LINE_TABLES=ON $fuzz_build_options

if [ "${1:-}" = "--seeds" ]; then
  cmake --build "$build" -j "$jobs" --target fuzz_seeds
  "$build/tests/fuzz/fuzz_seeds" tests/fuzz/corpus
  exit 0
fi

seconds=${1:-60}
shift || true
if [ $# -gt 0 ]; then
  names=("$@")
else
  names=()
  for f in tests/fuzz/*_fuzz.cpp; do
    n=$(basename "$f" _fuzz.cpp)
    grep -q "^qv_add_fuzz($n " tests/fuzz/CMakeLists.txt && names+=("$n")
  done
fi
targets=()
for n in "${names[@]}"; do targets+=("${n}_fuzz"); done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

work="$build/run"
rm -rf "$work" "$build/artifacts"
mkdir -p "$work" "$build/artifacts"

run_one() {  # name
  local n="$1" corpus="$work/$1"
  mkdir -p "$corpus"
  if [ -d "tests/fuzz/corpus/$n" ]; then cp -r "tests/fuzz/corpus/$n/." "$corpus/"; fi
  # -timeout: one input running this long is itself a finding (a hang).
  set +e
  "$build/tests/fuzz/${n}_fuzz" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$n-" "$corpus" >"$work/$n.log" 2>&1
  echo $? >"$work/$n.rc"
}

running=0
for n in "${names[@]}"; do
  if [ "$running" -ge "$jobs" ]; then
    wait -n || true
    running=$((running - 1))
  fi
  run_one "$n" &
  running=$((running + 1))
done
wait

failed=0
printf '%-16s %12s %10s  %s\n' target executions exec/s result
for n in "${names[@]}"; do
  log="$work/$n.log"
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  rc=$(cat "$work/$n.rc" 2>/dev/null || echo 1)
  result=ok
  if [ "$rc" != 0 ]; then
    result="FAILED (exit $rc)"
    failed=1
  fi
  printf '%-16s %12s %10s  %s\n' "$n" "${execs:--}" "${rate:--}" "$result"
done
for n in "${names[@]}"; do
  if [ "$(cat "$work/$n.rc" 2>/dev/null || echo 1)" != 0 ]; then
    echo "==== $n: the end of its log (the input is kept under $build/artifacts/)"
    tail -n 80 "$work/$n.log"
    for a in "$build/artifacts/$n-"*; do
      [ -f "$a" ] || continue
      echo "---- $a (base64):"
      base64 -w 76 "$a" | head -n 200
    done
  fi
done
exit "$failed"
