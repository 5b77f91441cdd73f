#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# A container is a file format: the same key picture and file must give the
# same container bytes on every machine, each machine must open what every
# other one wrote, and all must tell a wrong key the same way.
# usage: containers_across_machines.sh DATA_DIR CLI [CLI...]
# Each CLI is a command line that starts a varnoka-cli, its words separated by
# blanks (e.g. "qemu-s390x -L /usr/s390x-linux-gnu build-s390x/src/varnoka-cli").
set -uo pipefail
data=$1
shift
clis=("$@")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Inputs: nothing, one short block, odd lengths, and a file of many blocks
# (about 600 KiB) so the key stream runs through many refills.
mkdir "$work/in"
: >"$work/in/empty.txt"
printf 'x' >"$work/in/one.bin"
cp "$data/key/other_key.bmp" "$work/in/picture.bmp"
cp "$data/pnm/p6_16bit.ppm" "$work/in/odd.ppm"
for _ in $(seq 20); do cat "$data"/bmp/*.bmp; done >"$work/in/many_blocks.dat"
key="$data/key/golden_key.bmp"

for m in "${!clis[@]}"; do
  mkdir "$work/$m"
  # shellcheck disable=SC2086  # a command line: split into its words
  ${clis[$m]} key "$key" >"$work/$m/key_output" 2>&1 || fail "machine $m: key $key"
  # A build without the fingerprint's library prints no fingerprint; where
  # both print one, it must be the same.
  grep -v '^fingerprint: ' "$work/$m/key_output" >"$work/$m/key_report"
  grep '^fingerprint: ' "$work/$m/key_output" >"$work/$m/fingerprint" || true
  for input in "$work"/in/*; do
    name=$(basename "$input")
    ${clis[$m]} encrypt -q -k "$key" -o "$work/$m/$name.ncr" "$input" ||
      fail "machine $m: encrypt $name"
  done
done

for m in "${!clis[@]}"; do
  [ "$m" -eq 0 ] && continue
  cmp -s "$work/0/key_report" "$work/$m/key_report" ||
    fail "machine $m reports another key than machine 0: $(diff "$work/0/key_report" "$work/$m/key_report")"
  if [ -s "$work/0/fingerprint" ] && [ -s "$work/$m/fingerprint" ]; then
    cmp -s "$work/0/fingerprint" "$work/$m/fingerprint" ||
      fail "machine $m shows another fingerprint than machine 0"
  fi
  for input in "$work"/in/*; do
    name=$(basename "$input")
    cmp "$work/0/$name.ncr" "$work/$m/$name.ncr" || fail "machine $m wrote another $name.ncr"
  done
done

for writer in "${!clis[@]}"; do
  for reader in "${!clis[@]}"; do
    [ "$writer" -eq "$reader" ] && continue
    for input in "$work"/in/*; do
      name=$(basename "$input")
      out="$work/$reader/from_$writer.$name"
      if ${clis[$reader]} decrypt -q -k "$key" -o - "$work/$writer/$name.ncr" >"$out"; then
        cmp "$input" "$out" || fail "machine $reader opened machine $writer's $name wrongly"
      else
        fail "machine $reader could not open machine $writer's $name"
      fi
    done
    ${clis[$reader]} check -k "$data/key/other_key.bmp" "$work/$writer/many_blocks.dat.ncr" \
      2>/dev/null
    status=$?
    [ "$status" -eq 1 ] ||
      fail "machine $reader: a wrong key on machine $writer's container gave status $status, not 1"
  done
done

echo "${#clis[@]} machines, $(ls "$work/in" | wc -l) files: $failures failures"
[ "$failures" -eq 0 ]
