#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Builds the web edition (with the picture libraries, compiled once and kept
# in the tree), runs the engine's key stream and block transform tests as
# WebAssembly under node, then the page's tests in headless Chromium against
# the native varnoka-cli of NATIVE_BUILD_DIR. Prints "N passed, N failed".
# usage: web_test.sh NATIVE_BUILD_DIR [WEB_BUILD_DIR] [-k NAME]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
native=$(cd "$1" && pwd)
shift
web=$native/web
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  web=$1
  shift
fi
"$root/scripts/install-deps.sh" --web
"$root/scripts/build_web.sh" "$web"
# The engine's kernels for WebAssembly against the plain algorithm, under
# node, before the page runs them.
"$root/scripts/wasm_node_test.sh" "$web" --gtest_brief=1
# Debian's python3, which has python3-selenium (another python may come first
# on the PATH).
exec /usr/bin/python3 "$root/tests/web/page_test.py" --page "$web/varnoka.html" \
  --cli "$native/src/varnoka-cli" --data "$root/tests/data" "$@"
