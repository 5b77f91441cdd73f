#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Installs the Debian 12 packages Varnoka builds and tests with. Quick when
# everything is there already: apt is only called for what is missing, and it
# never removes a package to make room (--no-remove).
# usage: install-deps.sh [--cross] [--web]
#   --cross  also the arm64 and s390x cross toolchains, qemu-user and the arm64
#            -dev packages that scripts/test.sh builds and tests with
#   --web    also emscripten, which builds the web edition, and the headless
#            Chromium, its driver and Selenium that its tests run in
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git ccache
  qt6-base-dev
  libjpeg62-turbo-dev libpng-dev zlib1g-dev libtiff-dev libopenjp2-7-dev libwmf-dev
  libseccomp-dev nettle-dev nlohmann-json3-dev
  fonts-liberation fonts-urw-base35
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xauth xdotool x11-utils python3
  # The Debian package and its check (scripts/package_check.sh): the build
  # tools, lintian, hardening-check (devscripts), the desktop entry's and
  # AppStream file's validators, and xdg-mime and mailcap to see what an
  # installed package claims.
  debhelper dpkg-dev fakeroot libjpeg-dev lintian devscripts file
  desktop-file-utils appstream xdg-utils mailcap
)

cross=false
web=false
for option in "$@"; do
  case $option in
    --cross) cross=true ;;
    --web) web=true ;;
    *) echo "unknown option: $option" >&2; exit 1 ;;
  esac
done
if $web; then
  # dpkg-dev unpacks the picture libraries' source packages that the web
  # edition compiles.
  packages+=(emscripten chromium chromium-driver python3-selenium dpkg-dev)
fi
if $cross; then
  # The arm64 build links the same picture libraries, installed multiarch
  # beside this machine's own. libwmf-dev is left out: it is not multi-arch,
  # and its arm64 form would replace the amd64 one. The s390x build uses no
  # library of the target's but the C++ runtime its toolchain brings, and builds
  # GoogleTest from the source libgtest-dev ships.
  packages+=(
    g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user dpkg-dev
    libgtest-dev:arm64 libjpeg62-turbo-dev:arm64 libpng-dev:arm64 zlib1g-dev:arm64
    libtiff-dev:arm64 libopenjp2-7-dev:arm64 nettle-dev:arm64
  )
fi

# A name without an architecture means this machine's own package (or an
# architecture-independent one), even where another architecture's is installed
# beside it.
native=$(dpkg --print-architecture)
installed() {
  case $1 in
    *:*) [ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" = installed ] ;;
    *) grep -qE "^($native|all)=installed$" \
      <<<"$(dpkg-query -W -f='${Architecture}=${db:Status-Status}\n' "$1" 2>/dev/null)" ;;
  esac
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
if [ "$(id -u)" -ne 0 ]; then
  echo "run as root (or with sudo) to install the packages above" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
if $cross && ! dpkg --print-foreign-architectures | grep -qx arm64; then
  dpkg --add-architecture arm64
fi
apt-get update -qq
apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}" >/dev/null
