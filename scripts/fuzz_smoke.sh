#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A short fuzzing run of every libFuzzer target: builds the fuzzing tree when
# needed, seeds each target's corpus, and shares the given number of seconds
# (default 60) among the targets: half to the picture loader, a quarter each
# to the container drivers and the option parser. Prints one line when all is
# well; on a crash, leak, hang or sanitizer report prints the end of that
# fuzzer's log and exits non-zero. docs/fuzzing.md describes the targets.
#
# usage: scripts/fuzz_smoke.sh [seconds]
# Set VARNOKA_FUZZ_BUILD to use another build tree than build-fuzz.
set -uo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNOKA_FUZZ_BUILD:-$root/build-fuzz}
targets=(load_fuzzer container_fuzzer arguments_fuzzer)

case $seconds in
  '' | *[!0-9]*)
    echo "usage: $0 [seconds]" >&2
    exit 2
    ;;
esac
if [ "$seconds" -lt 4 ]; then
  echo "fuzz smoke: give at least 4 seconds, one or more for each target" >&2
  exit 2
fi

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
# Incremental: a no-op when the fuzzers are up to date.
if ! cmake --build "$build" --target "${targets[@]}" >"$build/build.log" 2>&1; then
  tail -n 40 "$build/build.log" >&2
  echo "fuzz smoke: building the fuzzers failed" >&2
  exit 1
fi

# Each corpus is kept between runs so that it keeps growing.
corpus_of() {
  case $1 in
    load_fuzzer) echo "$build/fuzz-corpus" ;;
    *) echo "$build/fuzz-corpus-${1%_fuzzer}" ;;
  esac
}

# The load fuzzer reads its first byte as the format code, so each fixture
# is seeded behind the code of its folder; regression inputs are fuzzer
# inputs already.
code_for() {
  case $1 in
    bmp) echo 1 ;; gif) echo 2 ;; jpeg) echo 3 ;; png) echo 4 ;; ico) echo 5 ;;
    tiff) echo 6 ;; tga) echo 7 ;; pcx) echo 8 ;; wbmp) echo 9 ;; wmf) echo 10 ;;
    jp2) echo 11 ;; jpc) echo 12 ;; pgx) echo 13 ;; pnm) echo 14 ;; ras) echo 15 ;;
    *) echo 0 ;;
  esac
}
corpus=$(corpus_of load_fuzzer)
mkdir -p "$corpus"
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

# The container fuzzer: a switch byte (1 puts the key's marker in front),
# the destination base up to a zero byte, then the container's bytes.
corpus=$(corpus_of container_fuzzer)
mkdir -p "$corpus"
printf '\001out\000\022\064\126\170' >"$corpus/seed-extension-only"
printf '\013dir/x\000%0300d' 7 >"$corpus/seed-one-block-replacing"
printf '\000x\000%020d' 0 >"$corpus/seed-no-marker"

# The option parser: arguments separated by zero bytes.
corpus=$(corpus_of arguments_fuzzer)
mkdir -p "$corpus"
printf -- '-k\000key.png\000-o\000out.ncr\000--force\000file.pdf' >"$corpus/seed-encrypt"
printf -- '--key=k.png\000--ext\000tar\000-o\000-\000-' >"$corpus/seed-standard-streams"
printf -- '-qfkkey\000--\000-x' >"$corpus/seed-bundled"

# Undefined behaviour stops the run instead of scrolling past in the log.
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
status=0
summary=()
for fuzzer in "${targets[@]}"; do
  case $fuzzer in
    load_fuzzer)
      share=$((seconds / 2))
      extra=(-max_len=65536 -rss_limit_mb=2560 -dict="$root/fuzz/load.dict")
      ;;
    container_fuzzer)
      share=$((seconds / 4))
      extra=(-max_len=4096)
      ;;
    arguments_fuzzer)
      share=$((seconds - seconds / 2 - seconds / 4))
      extra=(-max_len=4096 -dict="$root/fuzz/arguments.dict")
      ;;
  esac
  artifacts="$build/fuzz-artifacts/${fuzzer%_fuzzer}"
  log="$build/fuzz-smoke-${fuzzer%_fuzzer}.log"
  mkdir -p "$artifacts"
  "$build/fuzz/$fuzzer" -max_total_time="$share" -timeout=25 "${extra[@]}" \
    -artifact_prefix="$artifacts/" -print_final_stats=1 "$(corpus_of "$fuzzer")" >"$log" 2>&1
  result=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  if [ $result -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "fuzz smoke: $fuzzer failed (exit $result) after ${runs:-?} runs; inputs in $artifacts, log in $log" >&2
    status=1
  fi
  summary+=("$fuzzer ${runs:-?} runs in ${share}s")
done
[ $status -eq 0 ] || exit 1
echo "fuzz smoke: $(IFS=,; echo "${summary[*]}" | sed 's/,/, /g'); nothing found"
