#!/usr/bin/env bash
# Whole-file encryption and decryption speed of varnoka-cli beside
# `openssl enc -aes-256-ctr` on the same file, in the same run.
#
# usage: bench/compare_cli.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS]
# Needs a release build (scripts/build.sh build-release -DCMAKE_BUILD_TYPE=Release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
size_mib=${2:-256}
rounds=${3:-3}
cli="$build/src/varnoka-cli"
[ -x "$cli" ] || { echo "no $cli: build it first" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/plain.bin"
python3 "$root/scripts/make_sample_key.py" 4000 3000 12 "$work/key.bmp"
cat "$work/plain.bin" >/dev/null  # warm cache

# Median of the wall-clock seconds of ROUNDS runs of a command.
time_median() {
  local times=()
  for _ in $(seq "$rounds"); do
    rm -f "$work/out"*
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s.%N)
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
  done
  printf '%s\n' "${times[@]}" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

mbps() { awk -v m="$size_mib" -v t="$1" 'BEGIN {printf "%.1f", m * 1.048576 / t}'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", a / b}'; }

"$cli" encrypt -q -k "$work/key.bmp" -o "$work/sealed.ncr" "$work/plain.bin"
openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/plain.bin" -out "$work/sealed.aes"

t_enc=$(time_median "$cli" encrypt -q -f -k "$work/key.bmp" -o "$work/out.ncr" "$work/plain.bin")
t_dec=$(time_median "$cli" decrypt -q -f -k "$work/key.bmp" -o "$work/out" "$work/sealed.ncr")
t_ssl_enc=$(time_median openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/plain.bin" -out "$work/out.aes")
t_ssl_dec=$(time_median openssl enc -d -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/sealed.aes" -out "$work/out.dec")

printf '%-34s %8s %10s\n' "$size_mib MiB, median of $rounds" seconds "MB/s"
printf '%-34s %8.2f %10s\n' "varnoka-cli encrypt" "$t_enc" "$(mbps "$t_enc")"
printf '%-34s %8.2f %10s\n' "varnoka-cli decrypt" "$t_dec" "$(mbps "$t_dec")"
printf '%-34s %8.2f %10s\n' "openssl enc -aes-256-ctr" "$t_ssl_enc" "$(mbps "$t_ssl_enc")"
printf '%-34s %8.2f %10s\n' "openssl enc -d -aes-256-ctr" "$t_ssl_dec" "$(mbps "$t_ssl_dec")"
printf 'ratio varnoka/openssl: encrypt %s, decrypt %s\n' \
  "$(ratio "$t_ssl_enc" "$t_enc")" "$(ratio "$t_ssl_dec" "$t_dec")"
