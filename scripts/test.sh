#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# a round trip through the desktop program driven from the keyboard, the
# tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of every fuzzing target. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1
status=0
passed=0
failed=0

# Runs ctest in a build tree and adds its counts to the totals.
run_ctest() {
  local log
  log=$(mktemp)
  (cd "$1" && ctest --output-on-failure -j"$(nproc)") 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  local line total bad
  line=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    bad=$(sed -E 's/.* ([0-9]+) tests? failed out of ([0-9]+).*/\1/' <<<"$line")
    total=$(sed -E 's/.* failed out of ([0-9]+).*/\1/' <<<"$line")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
  rm -f "$log"
}

echo "== build and test"
if "$root/scripts/build.sh" "$root/build"; then
  run_ctest "$root/build"
else
  status=1
fi

echo "== desktop round trip on a virtual display"
if "$root/scripts/ui_end_to_end.sh" "$root/build"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

# One clang tree serves the sanitizer tests and the fuzzers: it is built with
# the fuzzer's coverage hooks as well.
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DVARNOKA_SANITIZE=ON -DVARNOKA_FUZZ=ON -DVARNOKA_BUILD_UI=OFF -DVARNOKA_BUILD_BENCH=OFF; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$root/build-asan"
else
  status=1
fi

echo "== fuzzing smoke run"
if VARNOKA_FUZZ_BUILD="$root/build-asan" "$root/scripts/fuzz_smoke.sh" 60; then
  passed=$((passed + 1))
else
  failed=$((failed + 1))
  status=1
fi

echo
echo "summary: $passed passed, $failed failed"
exit $status
