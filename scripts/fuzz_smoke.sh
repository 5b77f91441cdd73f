#!/usr/bin/env bash
# A short fuzzing run of the picture loader: builds the fuzzing tree when
# needed, seeds a corpus with every test fixture and every regression input,
# and runs the load fuzzer for the given number of seconds (default 60).
# Prints one line when all is well; on a crash, leak, hang or sanitizer report
# prints the end of the fuzzer's log and exits non-zero.
#
# usage: scripts/fuzz_smoke.sh [seconds]
# Set VARNOKA_FUZZ_BUILD to use another build tree than build-fuzz.
set -uo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNOKA_FUZZ_BUILD:-$root/build-fuzz}
fuzzer=$build/fuzz/load_fuzzer
corpus=$build/fuzz-corpus
artifacts=$build/fuzz-artifacts
log=$build/fuzz-smoke.log

case $seconds in
  '' | *[!0-9]*)
    echo "usage: $0 [seconds]" >&2
    exit 2
    ;;
esac

mkdir -p "$build"
if [ ! -f "$build/CMakeCache.txt" ]; then
  if ! CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DVARNOKA_FUZZ=ON \
      -DVARNOKA_BUILD_UI=OFF -DVARNOKA_BUILD_BENCH=OFF -DVARNOKA_BUILD_TESTS=OFF \
      >"$build/configure.log" 2>&1; then
    tail -n 40 "$build/configure.log" >&2
    echo "fuzz smoke: configuring $build failed" >&2
    exit 1
  fi
fi
# Incremental: a no-op when the fuzzer is up to date.
if ! cmake --build "$build" --target load_fuzzer >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "fuzz smoke: building load_fuzzer failed" >&2
  exit 1
fi

# The fuzzer reads its first byte as the format code, so each fixture is
# seeded behind the code of its folder; regression inputs are fuzzer inputs
# already. The corpus is kept between runs so that it keeps growing.
code_for() {
  case $1 in
    bmp) echo 1 ;; gif) echo 2 ;; jpeg) echo 3 ;; png) echo 4 ;; ico) echo 5 ;;
    tiff) echo 6 ;; tga) echo 7 ;; pcx) echo 8 ;; wbmp) echo 9 ;; wmf) echo 10 ;;
    jp2) echo 11 ;; jpc) echo 12 ;; pgx) echo 13 ;; pnm) echo 14 ;; ras) echo 15 ;;
    *) echo 0 ;;
  esac
}
mkdir -p "$corpus" "$artifacts"
for dir in "$root"/tests/data/*/; do
  folder=$(basename "$dir")
  for file in "$dir"*; do
    [ -f "$file" ] || continue
    if [ "$folder" = regressions ]; then
      cp "$file" "$corpus/regression-$(basename "$file")"
    else
      seed="$corpus/seed-$folder-$(basename "$file")"
      printf "\\$(printf '%03o' "$(code_for "$folder")")" >"$seed"
      cat "$file" >>"$seed"
    fi
  done
done

# Undefined behaviour stops the run instead of scrolling past in the log.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
"$fuzzer" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 -max_len=65536 \
  -dict="$root/fuzz/load.dict" -artifact_prefix="$artifacts/" -print_final_stats=1 \
  "$corpus" >"$log" 2>&1
status=$?

runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
if [ $status -ne 0 ]; then
  tail -n 60 "$log" >&2
  echo "fuzz smoke: load_fuzzer failed (exit $status) after ${runs:-?} runs; inputs in $artifacts, log in $log" >&2
  exit 1
fi
echo "fuzz smoke: ${runs:-?} runs in ${seconds}s, nothing found"
