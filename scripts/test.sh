#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the normal build,
# the tests again under AddressSanitizer and UndefinedBehaviorSanitizer, and a
# short fuzzing run of the picture decoders. Exits non-zero on any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1
status=0

echo "== build and test"
if "$root/scripts/build.sh" "$root/build"; then
  (cd "$root/build" && ctest --output-on-failure -j"$(nproc)") || status=1
else
  status=1
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DVARNOKA_SANITIZE=ON -DVARNOKA_BUILD_UI=OFF -DVARNOKA_BUILD_BENCH=OFF; then
  (cd "$root/build-asan" && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$(nproc)") || status=1
else
  status=1
fi

if [ -x "$root/scripts/fuzz_smoke.sh" ]; then
  echo "== fuzzing smoke run"
  "$root/scripts/fuzz_smoke.sh" 60 || status=1
fi

[ $status -eq 0 ] && echo "all tests passed" || echo "SOME TESTS FAILED"
exit $status
