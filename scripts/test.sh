#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs what is missing, builds, and runs every test: the normal build,
# a round trip through the desktop program driven from the keyboard, the
# Debian package built, checked, installed and removed, the tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzzing run of every
# fuzzing target, the engine, decoder and CLI tests of arm64 and s390x builds
# under qemu-user, and the web edition in headless Chromium. Exits non-zero on
# any failure.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --cross --web || exit 1

# The picture libraries the web edition compiles with emscripten take minutes
# on a fresh machine. They are built from the start, at the lowest priority,
# in the time the stages below leave a processor idle (configure scripts,
# links, lintian, the desktop round trip), and kept outside the checkout,
# keyed by their versions, so that a fresh clone does not compile them again.
# The web stage waits for them before it builds.
export VARNOKA_WEB_CACHE=${VARNOKA_WEB_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnoka-web}
web_libraries_log=$(mktemp)
nice -n 19 "$root/scripts/web_libraries.sh" "$root/build/web/libraries" \
  >"$web_libraries_log" 2>&1 &
web_libraries=$!
status=0
passed=0
# Each stage's heading says how long the run has taken so far, to keep an eye
# on CI's time limit.
stage() { printf '== %s (at %dm%02ds)\n' "$1" $((SECONDS / 60)) $((SECONDS % 60)); }
failed=0

# Runs ctest in a build tree and adds its counts to the totals.
run_ctest() {
  local log dir=$1
  shift
  log=$(mktemp)
  (cd "$dir" && ctest --output-on-failure -j"$(nproc)" "$@") 2>&1 | tee "$log"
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

# Counts one check that is not a ctest run.
count() {
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    status=1
  fi
}

# The sources as clang-format lays them out, so that a change shows only
# what it changes.
stage "source layout"
count bash -c 'find "$1"/{bench,fuzz,src,tests} \( -name "*.cpp" -o -name "*.h" \) -print0 |
  xargs -0 clang-format --dry-run -Werror' _ "$root"

stage "build and test"
if "$root/scripts/build.sh" "$root/build" -DVARNOKA_WERROR=ON; then
  run_ctest "$root/build"
else
  status=1
fi

# The engine's kernels are chosen at run time; the key and cipher tests again
# as a processor without AVX-512, without AVX2, and without SSSE3 would run
# them (the same features turned off from outside, as the benchmarks do).
stage "the key and cipher tests at each processor level"
for caps in -AVX512F -AVX512F,-AVX2 -AVX512F,-AVX2,-SSSE3; do
  echo "GLIBC_TUNABLES=glibc.cpu.hwcaps=$caps"
  GLIBC_TUNABLES=glibc.cpu.hwcaps=$caps run_ctest "$root/build" -L '^(key|cipher)$'
done

stage "desktop round trip on a virtual display"
count "$root/scripts/ui_end_to_end.sh" "$root/build"

# The hardened release build, as the .deb people install: lintian,
# hardening-check, the desktop entry, then installed, its file types checked,
# and removed again.
stage "Debian package: built, checked, installed and removed"
count "$root/scripts/package_check.sh" "$root/build-deb"

# One clang tree serves the sanitizer tests and the fuzzers: it is built with
# the fuzzer's coverage hooks as well, at -O1 with assertions, as the
# sanitizers are meant to run: unoptimised, the four slowest tests (the cipher
# over many batches) took fifteen times as long, 235 s against 16 s.
stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
if CC=clang CXX=clang++ "$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG="-O1 -g" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
    -DVARNOKA_SANITIZE=ON -DVARNOKA_FUZZ=ON -DVARNOKA_BUILD_UI=OFF -DVARNOKA_BUILD_BENCH=OFF \
    -DVARNOKA_WERROR=ON; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_ctest "$root/build-asan"
else
  status=1
fi

stage "fuzzing smoke run"
count env VARNOKA_FUZZ_BUILD="$root/build-asan" "$root/scripts/fuzz_smoke.sh" 60

# The engine, varnoka-cli and their tests for another processor, run under
# qemu-user; the trees' ContainersAcrossMachines test compares their
# containers with the native varnoka-cli's, both ways. Tests that cannot hold
# under the emulator carry a ctest label, set beside each test with its
# reason (tests/CMakeLists.txt lists the labels): host_kernel for the ones
# that look at the process from the kernel's side, fault_address for the one
# that needs a fault's true address (qemu-s390x gets it wrong). They run in
# the native trees; the code they check has nothing that depends on the
# processor.
cross_build() {
  local dir=$1 toolchain=$2
  shift 2
  "$root/scripts/build.sh" "$dir" --toolchain "$root/cmake/toolchains/$toolchain.cmake" \
    -DVARNOKA_BUILD_UI=OFF -DVARNOKA_BUILD_BENCH=OFF \
    -DVARNOKA_NATIVE_CLI="$root/build/src/varnoka-cli" "$@"
}

# The arm64 package: for arm64, and the varnoka-cli in it runs there.
check_arm64_package() {
  local dir=$root/build-arm64/package deb
  rm -rf "$dir"
  (cd "$root/build-arm64" && cpack -B "$dir" >/dev/null) || return 1
  deb=$(ls "$dir"/*.deb) || return 1
  echo "package: $deb"
  dpkg-deb -I "$deb" control
  [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || return 1
  dpkg-deb -x "$deb" "$dir/root" &&
    qemu-aarch64 -L / "$dir/root/usr/bin/varnoka-cli" --help | grep -q '^usage: varnoka-cli'
}

stage "arm64 build (WMF left out) under qemu-user, and its package"
if cross_build "$root/build-arm64" aarch64-linux-gnu -DVARNOKA_WMF=OFF; then
  run_ctest "$root/build-arm64" -LE '^host_kernel$'
  count check_arm64_package
else
  status=1
fi

stage "s390x build (own decoders only) under qemu-user"
if cross_build "$root/build-s390x" s390x-linux-gnu -DVARNOKA_LIBRARY_DECODERS=OFF \
    -DVARNOKA_GTEST_SOURCE=/usr/src/googletest; then
  run_ctest "$root/build-s390x" -LE '^(host_kernel|fault_address)$'
else
  status=1
fi

# The web edition's tests in headless Chromium, against the native
# varnoka-cli built above; each of its tests counts as one.
stage "web edition in headless Chromium"
# A failure of the early build shows here; the stage then builds what is
# missing again and fails on its own if that fails too.
wait "$web_libraries" || echo "the picture libraries' early build failed:"
cat "$web_libraries_log"
rm -f "$web_libraries_log"
web_log=$(mktemp)
"$root/scripts/web_test.sh" "$root/build" 2>&1 | tee "$web_log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
web_counts=$(grep -E '^[0-9]+ passed, [0-9]+ failed$' "$web_log" | tail -1)
if [ -n "$web_counts" ]; then
  passed=$((passed + ${web_counts%% *}))
  web_failed=${web_counts#*, }
  failed=$((failed + ${web_failed%% *}))
else
  failed=$((failed + 1))
  status=1
fi
rm -f "$web_log"

echo
stage "done"
echo "summary: $passed passed, $failed failed"
exit $status
