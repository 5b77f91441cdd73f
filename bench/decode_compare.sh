#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# JPEG and PNG decoding speed of the engine beside djpeg and pngtopnm on
# the same two files: a 12-megapixel gradient under noise, made here with
# ImageMagick and encoded with cjpeg (quality 90) and pnmtopng.
#
# usage: bench/decode_compare.sh [BUILD_DIR] [ROUNDS]
# Needs varnoka_bench in BUILD_DIR (a release build gives the fair figures),
# ImageMagick, libjpeg-turbo-progs and netpbm.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
rounds=${2:-5}
bench="$build/bench/varnoka_bench"
[ -x "$bench" ] || { echo "no $bench: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
convert -size 4000x3000 gradient:'#203060'-'#e0c050' -seed 7 -attenuate 0.25 +noise Uniform \
  -depth 8 "$work/picture.ppm"
cjpeg -quality 90 "$work/picture.ppm" >"$work/picture.jpg"
pnmtopng "$work/picture.ppm" >"$work/picture.png" 2>/dev/null
megapixels=12

# Median of the wall-clock seconds of ROUNDS runs of a command.
time_median() {
  local times=()
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

# Median seconds of one decode by the engine, from the benchmark's own timing.
kit_median() {
  VARNOKA_BENCH_JPEG="$work/picture.jpg" VARNOKA_BENCH_PNG="$work/picture.png" \
    "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions="$rounds" \
    --benchmark_report_aggregates_only=true --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("aggregate_name") == "median":
        scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
        print(b["real_time"] * scale)'
}

mps() { awk -v m="$megapixels" -v t="$1" 'BEGIN {printf "%.1f", m / t}'; }

cat "$work/picture.jpg" "$work/picture.png" >/dev/null  # warm cache
printf '%-34s %10s %10s\n' "12 MP, median of $rounds" seconds "MP/s"
printf '%-34s %10s %10s\n' "JPEG ($(stat -c %s "$work/picture.jpg") bytes)" "" ""
t=$(kit_median BM_DecodeJpeg)
printf '%-34s %10.3f %10s\n' "  DecodeJpeg" "$t" "$(mps "$t")"
t=$(time_median djpeg -dct int -outfile /dev/null "$work/picture.jpg")
printf '%-34s %10.3f %10s\n' "  djpeg -dct int" "$t" "$(mps "$t")"
printf '%-34s %10s %10s\n' "PNG ($(stat -c %s "$work/picture.png") bytes)" "" ""
t=$(kit_median BM_DecodePng)
printf '%-34s %10.3f %10s\n' "  DecodePng" "$t" "$(mps "$t")"
t=$(time_median pngtopnm "$work/picture.png")
printf '%-34s %10.3f %10s\n' "  pngtopnm" "$t" "$(mps "$t")"
