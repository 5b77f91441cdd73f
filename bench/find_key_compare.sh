#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# find-key's rate over a folder of 12-megapixel JPEG photos beside djpeg
# alone decoding the same files on as many processors. Decoding is the floor
# of a search: each picture must be decoded before its key can be tried.
#
# The photos are gradients under Gaussian noise made with ImageMagick, each
# with its own colours and seed, encoded by cjpeg at quality 90: about 3.7 MB
# each, what a 12-megapixel camera writes at that quality (smooth gradients
# alone compress to a tenth of that and decode unrealistically fast). The
# container is
# made with a key that is none of them, so that every photo is tried.
#
# usage: bench/find_key_compare.sh [BUILD_DIR] [PHOTOS] [ROUNDS]
# Needs varnoka-cli in BUILD_DIR (an optimised build), ImageMagick and
# libjpeg-turbo-progs (cjpeg, djpeg).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build}
photos=${2:-24}
rounds=${3:-3}
cli="$build/src/varnoka-cli"
[ -x "$cli" ] || { echo "no $cli: build it first" >&2; exit 1; }
cores=$(nproc)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/photos"
for i in $(seq "$photos"); do
  from=$(printf '#%02x%02x%02x' $((i * 37 % 200)) $((i * 91 % 200)) $((i * 53 % 200)))
  to=$(printf '#%02x%02x%02x' $((255 - i * 29 % 180)) $((255 - i * 67 % 180)) $((255 - i * 13 % 180)))
  convert -size 4000x3000 gradient:"$from"-"$to" -seed "$i" -attenuate 0.5 +noise Gaussian \
    -depth 8 ppm:- | cjpeg -quality 90 >"$work/photos/photo$i.jpg"
done
head -c 100000 /dev/urandom >"$work/secret.bin"
"$cli" encrypt -q -k "$root/tests/data/key/golden_key.bmp" -o "$work/secret.ncr" "$work/secret.bin"

# Median of the wall-clock seconds of ROUNDS runs of a command.
time_median() {
  local times=()
  for _ in $(seq "$rounds"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

djpeg_all() {
  find "$work/photos" -name '*.jpg' -print0 |
    xargs -0 -P "$cores" -n 1 djpeg -dct int -outfile /dev/null
}

cat "$work"/photos/* >/dev/null  # warm cache
t_djpeg=$(time_median djpeg_all)
t_find=$(time_median "$cli" find-key "$work/secret.ncr" "$work/photos")
rate() { awk -v n="$photos" -v t="$1" 'BEGIN {printf "%.2f", n / t}'; }
printf '%s photos of 12 MP (%s bytes in all), %s processors, median of %s\n' "$photos" \
  "$(du -cb "$work"/photos/*.jpg | tail -1 | cut -f1)" "$cores" "$rounds"
printf '%-40s %9s %11s\n' "" seconds "photos/s"
printf '%-40s %9.2f %11s\n' "djpeg, $cores at once" "$t_djpeg" "$(rate "$t_djpeg")"
printf '%-40s %9.2f %11s\n' "varnoka-cli find-key" "$t_find" "$(rate "$t_find")"
awk -v a="$t_djpeg" -v b="$t_find" 'BEGIN {printf "find-key / djpeg rate: %.2f\n", a / b}'
