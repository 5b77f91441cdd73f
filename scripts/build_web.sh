#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the web edition, BUILD_DIR/varnoka.html, with Debian's emscripten:
# first the picture libraries and nettle (scripts/web_libraries.sh, kept in
# BUILD_DIR/libraries once built), then the engine and the page.
# usage: build_web.sh [--own-decoders] BUILD_DIR [cmake options...]
#   --own-decoders  without the libraries: only the decoders Varnoka writes
#                   itself, and no key fingerprint
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
libraries=true
if [ "${1:-}" = --own-decoders ]; then
  libraries=false
  shift
fi
dir=$1
shift
# Debian's emscripten finds its JavaScript modules (acorn) only through
# NODE_PATH when a node other than Debian's comes first on the PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
jobs=${VARNOKA_WEB_JOBS:-2}
options=(-DVARNOKA_LIBRARY_DECODERS=OFF)
if $libraries; then
  prefix=$dir/libraries
  VARNOKA_WEB_JOBS=$jobs "$root/scripts/web_libraries.sh" "$prefix"
  prefix=$(cd "$prefix" && pwd)
  # The libraries are found in the prefix alone, never on this machine.
  export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
  options=(-DVARNOKA_LIBRARY_DECODERS=ON -DVARNOKA_FINGERPRINT=ON
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix")
fi
# Not emcmake: it has node run configure checks with a flag a newer node
# refuses; emscripten's toolchain file is given straight to cmake.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" \
  -DVARNOKA_BUILD_TESTS=OFF -DVARNOKA_BUILD_BENCH=OFF -DVARNOKA_BUILD_UI=OFF \
  -DVARNOKA_WMF=OFF "${options[@]}" "$@" >/dev/null
cmake --build "$dir" -j"$jobs" --target varnoka_page
