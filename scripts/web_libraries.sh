#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds, with emscripten, the libraries the engine decodes pictures and
# hashes fingerprints with, from Debian's source packages of exactly the
# versions this machine's own build links, and installs them static under
# PREFIX. A library already built at its version is not built again: under
# PREFIX, or in CACHE (VARNOKA_WEB_CACHE, a folder outside the tree that
# survives a fresh checkout, keyed by the versions).
# usage: web_libraries.sh PREFIX
set -euo pipefail
prefix=$(mkdir -p "$1" && cd "$1" && pwd)
cache=${VARNOKA_WEB_CACHE:-}
jobs=${VARNOKA_WEB_JOBS:-2}
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
work=$prefix/work
mkdir -p "$work"

# The development package whose library the native build links, for each
# source package.
libraries=(zlib:zlib1g-dev libpng1.6:libpng-dev libjpeg-turbo:libjpeg62-turbo-dev
  tiff:libtiff-dev openjpeg2:libopenjp2-7-dev nettle:nettle-dev)

# This machine's own package: the arm64 one of a cross build may be installed
# beside it.
version_of() { dpkg-query -W -f='${source:Version}\n' "$1:$(dpkg --print-architecture)"; }

# apt's own configuration, with the machine's sources turned into source
# entries, kept in the build tree: the machine's configuration is left alone.
apt_ready=false
apt_options=()
prepare_apt() {
  $apt_ready && return
  local conf=$work/apt f
  rm -rf "$conf"
  mkdir -p "$conf/sources.list.d" "$conf/lists/partial"
  : >"$conf/sources.list"
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -e "$f" ] || continue
    sed -E 's/^Types:.*/Types: deb-src/' "$f" >"$conf/sources.list.d/$(basename "$f")"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -e "$f" ] || continue
    sed -nE 's/^deb(\s)/deb-src\1/p' "$f" >>"$conf/sources.list"
  done
  apt_options=(-o "Dir::Etc::SourceList=$conf/sources.list"
    -o "Dir::Etc::SourceParts=$conf/sources.list.d" -o "Dir::State::Lists=$conf/lists")
  apt-get "${apt_options[@]}" update -qq
  apt_ready=true
}

# Unpacks SOURCE at VERSION into $work/SOURCE and prints the folder. When the
# archive no longer serves that exact version (a security update whose files
# have gone from the mirror), the newest version it does serve of the same
# upstream release is taken instead, and said so: the manifest keeps the
# version built.
upstream_of() { sed -E 's/^[0-9]+://; s/-[^-]*$//' <<<"$1"; }
fetch() {
  local source=$1 version=$2 dir=$work/$1 candidate
  rm -rf "$dir"
  mkdir -p "$dir"
  prepare_apt
  local candidates=("$version")
  while read -r candidate; do
    [ "$candidate" = "$version" ] && continue
    [ "$(upstream_of "$candidate")" = "$(upstream_of "$version")" ] && candidates+=("$candidate")
  done < <(apt-cache "${apt_options[@]}" showsrc "$source" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u | sort -r -V)
  for candidate in "${candidates[@]}"; do
    rm -rf "${dir:?}"/*
    if (cd "$dir" && apt-get "${apt_options[@]}" source -qq "$source=$candidate" \
        >/dev/null 2>&1); then
      [ "$candidate" = "$version" ] ||
        echo "warning: $source $version is not served any more; building $candidate" >&2
      echo "$candidate" >"$work/$source.version"
      find "$dir" -mindepth 1 -maxdepth 1 -type d | head -1
      return 0
    fi
  done
  echo "apt-get source $source: no version of $(upstream_of "$version") can be had" >&2
  return 1
}

# emcmake would have node run the libraries' configure checks with a flag
# that a newer node refuses (and every type size would come out as node's exit
# code): emscripten's toolchain file is given straight to cmake instead.
toolchain=$(em-config EMSCRIPTEN_ROOT)/cmake/Modules/Platform/Emscripten.cmake
cmake_build() {
  local src=$1
  shift
  cmake -S "$src" -B "$src/build-web" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_CROSSCOMPILING_EMULATOR="$(command -v node)" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_FIND_ROOT_PATH="$prefix" -DCMAKE_POLICY_DEFAULT_CMP0074=NEW \
    -DCMAKE_C_FLAGS="-O2" "$@" >/dev/null
  cmake --build "$src/build-web" -j"$jobs" >/dev/null
  cmake --install "$src/build-web" >/dev/null
}

build() {
  local source=$1 src=$2
  case $source in
    zlib)
      # Its own configure: Debian's source leaves out the files its CMake
      # build needs for Windows.
      (cd "$src" && CFLAGS=-O2 emconfigure ./configure --static --prefix="$prefix" >/dev/null &&
        emmake make -j"$jobs" libz.a >/dev/null && emmake make install >/dev/null) ;;
    libpng1.6)
      cmake_build "$src" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
        -DPNG_HARDWARE_OPTIMIZATIONS=OFF -DZLIB_ROOT="$prefix" ;;
    libjpeg-turbo)
      # The 6b interface, as Debian's libjpeg62-turbo; no SIMD of x86's.
      # Its type sizes are found by running a test program, which fails under
      # node: they are given (WebAssembly's 32 bits).
      cmake_build "$src" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
        -DWITH_TURBOJPEG=OFF -DWITH_JAVA=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 \
        -DHAVE_UNSIGNED_LONG=TRUE -DUNSIGNED_LONG=4 ;;
    tiff)
      # The codecs the engine's pictures need from libtiff: zlib (Deflate)
      # and JPEG besides the built-in ones. size_t's size is given, as for
      # libjpeg-turbo.
      cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -Dtiff-tools=OFF -Dtiff-tests=OFF \
        -Dtiff-contrib=OFF -Dtiff-docs=OFF -Dcxx=OFF -Dzlib=ON -Djpeg=ON -Dold-jpeg=ON \
        -Djbig=OFF -Dlerc=OFF -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF -Dlibdeflate=OFF \
        -DHAVE_SIZEOF_SIZE_T=TRUE -DSIZEOF_SIZE_T=4 -DZLIB_ROOT="$prefix" \
        -DJPEG_INCLUDE_DIR="$prefix/include" -DJPEG_LIBRARY="$prefix/lib/libjpeg.a" ;;
    openjpeg2)
      # No threads: the page runs the engine on one.
      cmake_build "$src" -DBUILD_SHARED_LIBS=OFF -DBUILD_STATIC_LIBS=ON -DBUILD_CODEC=OFF \
        -DOPJ_USE_THREAD=OFF -DBUILD_TESTING=OFF ;;
    nettle)
      # Only the hashes: no assembler, no public-key code (which needs GMP).
      (cd "$src" && emconfigure ./configure --prefix="$prefix" --libdir="$prefix/lib" \
        --host=wasm32-unknown-emscripten --disable-shared --disable-assembler \
        --disable-public-key --disable-documentation --disable-openssl >/dev/null &&
        emmake make -j"$jobs" libnettle.a >/dev/null &&
        emmake make install-headers install-static install-pkgconfig >/dev/null) ;;
  esac
}

# What the libraries built so far have installed, for the cache's archive of
# the next one.
installed_files() {
  local d
  for d in include lib share; do
    if [ -d "$prefix/$d" ]; then (cd "$prefix" && find "$d" -type f); fi
  done | sort
}

# Each library's stamp, built/SOURCE_VERSION, says which version was built for
# the version asked for.
for entry in "${libraries[@]}"; do
  source=${entry%%:*}
  version=$(version_of "${entry#*:}")
  key=${source}_${version//:/_}
  stamp=built/$key
  [ -e "$prefix/$stamp" ] && continue
  if [ -n "$cache" ] && [ -e "$cache/$key.tar" ]; then
    tar -xf "$cache/$key.tar" -C "$prefix"
    continue
  fi
  echo "building $source $version with emscripten" >&2
  before=$(mktemp)
  installed_files >"$before"
  src=$(fetch "$source" "$version")
  build "$source" "$src"
  rm -rf "${work:?}/$source"
  mkdir -p "$prefix/built"
  echo "$source $(cat "$work/$source.version")" >"$prefix/$stamp"
  if [ -n "$cache" ]; then
    mkdir -p "$cache"
    (cd "$prefix" &&
      { comm -13 "$before" <(installed_files); echo "$stamp"; } |
      tar -cf "$cache/$key.tar.partial" -T - && mv "$cache/$key.tar.partial" "$cache/$key.tar")
  fi
  rm -f "$before"
done
# What was built, for the page's build to show and a reader to check.
cat "$prefix"/built/* >"$prefix/versions.txt"
