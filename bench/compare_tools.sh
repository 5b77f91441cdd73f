#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Whole-process speed of varnoka-cli beside the file-encryption tools people
# already use, in one run on the same file: age, gpg -c -z 0, openssl enc
# -aes-256-ctr, and cp as the floor. varnoka-cli runs with its default thread
# count (one for each processor) and with --threads 1. Prints the median of
# several rounds, MB/s and the ratio to age in the same direction; then the
# other figures docs/performance.md keeps (key loading beside djpeg, a 1-byte
# file, peak memory). The load average before and after says how quiet the
# machine was. The varnoka-cli rows are repeated at the AVX2, SSSE3 and
# portable levels, capped with GLIBC_TUNABLES, for the processors most people
# have.
#
# usage: bench/compare_tools.sh [BUILD_DIR] [SIZE_MIB] [ROUNDS] [LEVELS]
#   BUILD_DIR  a release build (default build-release; made if missing)
#   LEVELS     the capped levels to repeat, out of "avx2 ssse3 portable" (the
#              default), e.g. "avx2"; "" for none
# Needs Debian's age, gpg, openssl and libjpeg-turbo-progs (cjpeg, djpeg).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-release}
size_mib=${2:-256}
rounds=${3:-5}
read -r -a levels <<<"${4-avx2 ssse3 portable}"
cli="$build/src/varnoka-cli"
if [ ! -x "$cli" ]; then
  "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Release -DVARNOKA_BUILD_UI=OFF \
    -DVARNOKA_BUILD_TESTS=OFF >&2
fi
for tool in age age-keygen gpg openssl cjpeg djpeg; do
  command -v "$tool" >/dev/null || { echo "missing $tool (apt-get install age gpg openssl libjpeg-turbo-progs)" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((size_mib * 1024 * 1024)) /dev/urandom >"$work/plain.bin"
head -c 1 /dev/urandom >"$work/one.bin"
python3 "$root/scripts/make_sample_key.py" 4000 3000 12 "$work/key.bmp"
cjpeg -quality 92 -outfile "$work/key.jpg" "$work/key.bmp"
python3 "$root/scripts/make_sample_key.py" 320 240 5 "$work/small.bmp"
age-keygen -o "$work/age.key" 2>/dev/null
recipient=$(age-keygen -y "$work/age.key")
gpg_opts=(--batch --yes --quiet --passphrase bench --pinentry-mode loopback --homedir "$work/gnupg")
mkdir -m 700 "$work/gnupg"
load_before=$(cut -d' ' -f1-3 /proc/loadavg)

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# Median wall-clock seconds of ROUNDS runs of a command (its output
# discarded), then the median processor seconds (user + system) of the same
# runs: on a shared machine the second says what the work costs.
seconds() {
  local log="$work/time.log"
  : >"$log"
  for _ in $(seq "$rounds"); do
    /usr/bin/time -a -o "$log" -f '%e %U %S' "$@" >/dev/null 2>&1
  done
  echo "$(awk '{print $1}' "$log" | median) $(awk '{print $2 + $3}' "$log" | median)"
}
wall() { echo "${1% *}"; }
mbps() { awk -v m="$size_mib" -v t="$1" 'BEGIN {printf "%.0f", m * 1.048576 / t}'; }

# Containers to decrypt, made once.
"$cli" encrypt -q -f -k "$work/key.jpg" -o "$work/sealed.ncr" "$work/plain.bin"
age -r "$recipient" -o "$work/sealed.age" "$work/plain.bin"
openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/plain.bin" -out "$work/sealed.aes"
gpg "${gpg_opts[@]}" -c -z 0 -o "$work/sealed.gpg" "$work/plain.bin"
cat "$work/plain.bin" "$work/sealed."* >/dev/null  # warm the cache

declare -A t
enc=(encrypt -q -f -k "$work/key.jpg" -o "$work/out.ncr" "$work/plain.bin")
dec=(decrypt -q -f -k "$work/key.jpg" -o "$work/out" "$work/sealed.ncr")
t[varnoka_enc]=$(seconds "$cli" "${enc[@]}")
t[varnoka_enc1]=$(seconds "$cli" "${enc[@]}" --threads 1)
t[varnoka_dec]=$(seconds "$cli" "${dec[@]}")
t[varnoka_dec1]=$(seconds "$cli" "${dec[@]}" --threads 1)
# The same runs as a processor with less would make them: the instruction
# sets above each level turned off from outside, as docs/performance.md says.
declare -A caps=([avx2]=-AVX512F [ssse3]=-AVX512F,-AVX2 [portable]=-AVX512F,-AVX2,-SSSE3)
for level in "${levels[@]}"; do
  export GLIBC_TUNABLES=glibc.cpu.hwcaps=${caps[$level]}
  t[enc_$level]=$(seconds "$cli" "${enc[@]}")
  t[enc1_$level]=$(seconds "$cli" "${enc[@]}" --threads 1)
  t[dec_$level]=$(seconds "$cli" "${dec[@]}")
  t[dec1_$level]=$(seconds "$cli" "${dec[@]}" --threads 1)
  unset GLIBC_TUNABLES
done
t[age_enc]=$(seconds age -r "$recipient" -o "$work/out.age" "$work/plain.bin")
t[age_dec]=$(seconds age -d -i "$work/age.key" -o "$work/out.dec" "$work/sealed.age")
t[gpg_enc]=$(seconds gpg "${gpg_opts[@]}" -c -z 0 -o "$work/out.gpg" "$work/plain.bin")
t[gpg_dec]=$(seconds gpg "${gpg_opts[@]}" -d -o "$work/out.dec" "$work/sealed.gpg")
t[openssl_enc]=$(seconds openssl enc -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/plain.bin" -out "$work/out.aes")
t[openssl_dec]=$(seconds openssl enc -d -aes-256-ctr -pbkdf2 -pass pass:bench -in "$work/sealed.aes" -out "$work/out.dec")
t[cp]=$(seconds cp "$work/plain.bin" "$work/out.copy")

echo "$size_mib MiB random file, 12-megapixel JPEG key, median of $rounds, warm cache, $(nproc) processors"
echo "load average before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-34s %9s %8s %8s %9s %8s\n' "" seconds "MB/s" "vs age" "CPU s" "vs age"
# A tool's row: wall seconds, MB/s and speed against age, then processor
# seconds and cost against age's, each in the same direction.
row() {
  local w=${2% *} c=${2#* } aw=${3% *} ac=${3#* }
  printf '%-34s %9.3f %8s %8s %9.3f %8s\n' "$1" "$w" "$(mbps "$w")" \
    "$(awk -v a="$aw" -v b="$w" 'BEGIN {printf "%.2fx", a / b}')" "$c" \
    "$(awk -v a="$ac" -v b="$c" 'BEGIN {if (b > 0) printf "%.2fx", a / b; else print "-"}')"
}
row "varnoka-cli encrypt" "${t[varnoka_enc]}" "${t[age_enc]}"
row "varnoka-cli encrypt --threads 1" "${t[varnoka_enc1]}" "${t[age_enc]}"
row "age -r (encrypt)" "${t[age_enc]}" "${t[age_enc]}"
row "gpg -c -z 0" "${t[gpg_enc]}" "${t[age_enc]}"
row "openssl enc -aes-256-ctr" "${t[openssl_enc]}" "${t[age_enc]}"
row "cp" "${t[cp]}" "${t[age_enc]}"
row "varnoka-cli decrypt" "${t[varnoka_dec]}" "${t[age_dec]}"
row "varnoka-cli decrypt --threads 1" "${t[varnoka_dec1]}" "${t[age_dec]}"
row "age -d (decrypt)" "${t[age_dec]}" "${t[age_dec]}"
row "gpg -d" "${t[gpg_dec]}" "${t[age_dec]}"
row "openssl enc -d -aes-256-ctr" "${t[openssl_dec]}" "${t[age_dec]}"
for level in "${levels[@]}"; do
  row "encrypt, $level level" "${t[enc_$level]}" "${t[age_enc]}"
  row "encrypt --threads 1, $level level" "${t[enc1_$level]}" "${t[age_enc]}"
  row "decrypt, $level level" "${t[dec_$level]}" "${t[age_dec]}"
  row "decrypt --threads 1, $level level" "${t[dec1_$level]}" "${t[age_dec]}"
done
ratio() { awk -v a="$(wall "$1")" -v b="$(wall "$2")" 'BEGIN {printf "%.2f", a / b}'; }
printf 'default threads / --threads 1 (wall): encrypt %sx, decrypt %sx\n' \
  "$(ratio "${t[varnoka_enc1]}" "${t[varnoka_enc]}")" "$(ratio "${t[varnoka_dec1]}" "${t[varnoka_dec]}")"
printf 'varnoka-cli / gpg -c -z 0 (wall): encrypt %sx, decrypt %sx\n' \
  "$(ratio "${t[gpg_enc]}" "${t[varnoka_enc]}")" "$(ratio "${t[gpg_dec]}" "${t[varnoka_dec]}")"

echo
echo "Key loading, 4000 x 3000 JPEG (median of $rounds):"
printf '  %-40s %7.3f s\n' "varnoka-cli key (+ fingerprint)" "$(wall "$(seconds "$cli" key "$work/key.jpg")")"
# What every run waits for before its first block: the key loaded and
# derived, the keystream started, one byte encrypted and published.
printf '  %-40s %7.3f s\n' "varnoka-cli encrypt of 1 byte" \
  "$(wall "$(seconds "$cli" encrypt -q -f -k "$work/key.jpg" -o "$work/one.ncr" "$work/one.bin")")"
printf '  %-40s %7.3f s\n' "djpeg -outfile /dev/null" "$(wall "$(seconds djpeg -outfile /dev/null "$work/key.jpg")")"
echo "A 1-byte file (median of $rounds):"
printf '  %-40s %7.4f s\n' "varnoka-cli encrypt, 320 x 240 BMP key" \
  "$(wall "$(seconds "$cli" encrypt -q -f -k "$work/small.bmp" -o "$work/one.ncr" "$work/one.bin")")"
printf '  %-40s %7.4f s\n' "age -r" "$(wall "$(seconds age -r "$recipient" -o "$work/one.age" "$work/one.bin")")"
echo "Peak memory (maximum resident set), 320 x 240 BMP key, default threads:"
head -c $((1024 * 1024)) /dev/urandom >"$work/mib.bin"
for f in "$work/mib.bin" "$work/plain.bin"; do
  kb=$( { /usr/bin/time -f %M "$cli" encrypt -q -f -k "$work/small.bmp" -o "$work/mem.ncr" "$f"; } 2>&1 | tail -1)
  printf '  encrypt %-10s %8s KiB\n' "$(du -h "$f" | cut -f1)" "$kb"
done
