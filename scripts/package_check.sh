#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the Debian package from debian/ and checks it as a distribution's
# reviewer would: lintian with every tag shown, hardening-check on each
# program, the desktop entry and the AppStream file validated; then installs
# it on this machine, checks that it took no picture type and no mailcap
# entry for pictures, and removes it again, checking that nothing is left.
# Run as root (it installs and removes the package). Exits non-zero on any
# fault, naming it.
# usage: package_check.sh [OUTPUT_DIR]   (default: build-deb; the .deb stays there)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(realpath -m "${1:-$root/build-deb}")
faults=0
fault() {
  echo "FAULT: $*" >&2
  faults=$((faults + 1))
}

# dpkg-buildpackage writes its results beside the source tree, so the build
# runs in a copy of the tracked and new files, inside OUTPUT_DIR.
rm -rf "$out"
mkdir -p "$out/src"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  xargs -0 cp --parents -t "$out/src") || exit 1
# Compiled through ccache where it is installed, as scripts/build.sh does, so
# a second run rebuilds only what changed; paths are hashed relative to the
# copy. The compile lines keep the compiler itself, as checked below.
if command -v ccache >/dev/null; then
  export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CCACHE_BASEDIR=$out/src
fi
echo "== building the package"
if ! (cd "$out/src" &&
  DEB_BUILD_OPTIONS="parallel=$(nproc)" dpkg-buildpackage -b -uc -us) >"$out/build.log" 2>&1; then
  tail -40 "$out/build.log"
  echo "FAULT: the package did not build (log: $out/build.log)" >&2
  exit 1
fi
deb=$(ls "$out"/varnoka_*.deb) || exit 1
echo "package: $deb"

# Every compile and link line of the package's build carries the hardening
# flags; the key code also keeps its rounding; nothing is built for speed at
# the cost of exactness.
compile_lines=$(grep -E '/usr/bin/c(c|\+\+) .* -c /' "$out/build.log")
link_lines=$(grep -E '/usr/bin/c\+\+ .* -o (src/varnoka-cli|bin/varnoka|src/wmf_render/varnoka-wmf-render) ' "$out/build.log")
[ "$(wc -l <<<"$link_lines")" -eq 3 ] || fault "the build log does not show the three programs linked"
flags=(-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection)
[ "$(dpkg-architecture -qDEB_HOST_ARCH_CPU)" = amd64 ] && flags+=(-fcf-protection)
for flag in "${flags[@]}"; do
  grep -v -q -- " $flag " <<<"$compile_lines" && fault "a file was compiled without $flag"
done
for flag in -Wl,-z,relro -Wl,-z,now; do
  grep -v -q -- " $flag " <<<"$link_lines" && fault "a program was linked without $flag"
done
grep -q -- '-ffp-contract=off .*key/key_derivation\.cpp$' <<<"$compile_lines" ||
  fault "the key code was compiled without -ffp-contract=off"
grep -q -- '-ffast-math' "$out/build.log" && fault "-ffast-math in the package build"

echo "== lintian"
# Every tag counts, informational and pedantic ones too: those that stay are
# overridden in debian/varnoka.lintian-overrides with their reasons.
lintian -i -I -E --pedantic "$deb" | tee "$out/lintian.txt"
[ "${PIPESTATUS[0]}" -eq 0 ] || fault "lintian failed"
grep -qE '^[EWIPX]: ' "$out/lintian.txt" && fault "lintian reports the tags above"

tree=$out/contents
dpkg-deb -x "$deb" "$tree" || exit 1

echo "== hardening-check"
programs=("$tree/usr/bin/varnoka" "$tree/usr/bin/varnoka-cli"
  "$tree/usr/libexec/varnoka/varnoka-wmf-render")
for p in "${programs[@]}"; do
  [ -x "$p" ] || fault "not in the package: ${p#"$tree"}"
done
# hardening-check cannot see -fcf-protection in a Debian 12 program: the C
# library's start files carry no IBT/SHSTK note, so the linker drops the note
# from every program (/usr/bin/ls shows the same). It is checked on the
# objects instead, which all must carry it.
while IFS= read -r -d '' f; do
  if file -b "$f" | grep -q '^ELF'; then
    options=(--nocfprotection)
    # See debian/varnoka.lintian-overrides: its compile lines have
    # _FORTIFY_SOURCE (checked above); no call of it could be checked.
    [ "${f#"$tree"}" = /usr/libexec/varnoka/varnoka-wmf-render ] && options+=(--nofortify)
    hardening-check "${options[@]}" "$f" || fault "hardening-check: ${f#"$tree"}"
    # A program people install reads no test hook and knows no build tree.
    if grep -q -e VARNOKA_WMF_RENDERER -e "$out" "$f"; then
      fault "${f#"$tree"} holds a test hook or the build's path"
    fi
  fi
done < <(find "$tree" -type f -print0)
if [ "$(dpkg-architecture -qDEB_HOST_ARCH_CPU)" = amd64 ]; then
  objects=0
  while IFS= read -r -d '' o; do
    objects=$((objects + 1))
    readelf -n "$o" | grep -q 'x86 feature: IBT, SHSTK' || fault "no IBT/SHSTK note: $o"
  done < <(find "$out/src/obj-"* -name '*.o' -print0)
  [ "$objects" -gt 0 ] || fault "no object files to check for IBT/SHSTK"
fi

echo "== desktop entry and AppStream file"
desktop-file-validate "$tree/usr/share/applications/varnoka.desktop" ||
  fault "desktop-file-validate"
appstreamcli validate --no-net "$tree"/usr/share/metainfo/*.metainfo.xml ||
  fault "appstreamcli validate"

if dpkg-query -W -f='${db:Status-Status}' varnoka 2>/dev/null | grep -qx installed; then
  echo "varnoka is installed already: removing it first"
  apt-get purge -y -qq -o DPkg::Lock::Timeout=300 varnoka >/dev/null
fi

echo "== installing"
export DEBIAN_FRONTEND=noninteractive
# A run that stops half-way still takes the package off the machine.
installed=true
trap '$installed && apt-get purge -y -qq -o DPkg::Lock::Timeout=300 varnoka >/dev/null' EXIT
apt-get install -y -qq -o DPkg::Lock::Timeout=300 "$deb" >"$out/install.log" 2>&1 || {
  cat "$out/install.log"
  echo "FAULT: apt-get install" >&2
  exit 1
}

# Queries as a user with no choices of their own, so that only what the
# packages installed decides.
home=$(mktemp -d)
trap 'rm -rf "$home"; $installed && apt-get purge -y -qq -o DPkg::Lock::Timeout=300 varnoka >/dev/null' EXIT
default_for() { HOME=$home XDG_CONFIG_HOME=$home/.config xdg-mime query default "$1"; }
[ "$(default_for application/x-varnoka-container)" = varnoka.desktop ] ||
  fault "varnoka.desktop does not open .ncr files"
for type in image/bmp image/jpeg image/png image/gif image/tiff; do
  [ "$(default_for "$type")" = varnoka.desktop ] && fault "varnoka is the default for $type"
done
[ -e /usr/share/mime/application/x-varnoka-container.xml ] ||
  fault "the .ncr type is not in the MIME database"
# The .ncr type may have its mailcap entry; no picture type may.
if grep -n 'varnoka' /etc/mailcap | grep -v '^[0-9]*:application/x-varnoka-container;'; then
  fault "/etc/mailcap has the varnoka entries above"
fi
cp "$root/tests/data/key/golden_key.bmp" "$home/holiday.bmp"
run-mailcap --norun --action=view "$home/holiday.bmp" 2>&1 | grep varnoka &&
  fault "run-mailcap would view a picture with varnoka"

# The installed varnoka-cli runs its installed renderer, whatever the
# environment names: a metafile key gives the same report with or without a
# renderer named in VARNOKA_WMF_RENDERER.
wmf=$root/tests/data/wmf/stretched_bitmap.wmf
varnoka-cli --version || fault "the installed varnoka-cli does not run"
plain=$(varnoka-cli key "$wmf" 2>&1)
hooked=$(VARNOKA_WMF_RENDERER=/bin/false varnoka-cli key "$wmf" 2>&1)
[ "$plain" = "$hooked" ] || fault "VARNOKA_WMF_RENDERER changed what the installed varnoka-cli did"
grep -qx 'accepted' <<<"$plain" || fault "the installed renderer did not draw the key: $plain"

echo "== removing"
apt-get purge -y -qq -o DPkg::Lock::Timeout=300 varnoka >/dev/null || fault "apt-get purge"
installed=false
dpkg-query -W -f='${db:Status-Status}' varnoka 2>/dev/null | grep -qx installed &&
  fault "varnoka is still installed"
while read -r path; do
  [ -e "/$path" ] || [ -L "/$path" ] && [ ! -d "/$path" ] && fault "left behind: /$path"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's#^\./##')
for d in /usr/share/doc/varnoka /usr/share/varnoka /usr/libexec/varnoka; do
  [ -e "$d" ] && fault "left behind: $d"
done
grep -l varnoka /usr/share/applications/mimeinfo.cache /etc/mailcap 2>/dev/null &&
  fault "the files above still name varnoka"
[ -e /usr/share/mime/application/x-varnoka-container.xml ] &&
  fault "the .ncr type is still in the MIME database"

if [ "$faults" -ne 0 ]; then
  echo "package check: $faults fault(s)" >&2
  exit 1
fi
echo "package check: passed ($deb)"
