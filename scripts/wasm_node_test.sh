#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The tests of the key stream and the block transform, built as WebAssembly
# in the web edition's tree and run under node: the engine's kernels for
# WebAssembly against the plain statement of the algorithm, as the page runs
# them. WEB_BUILD_DIR is a tree scripts/build_web.sh has configured.
# usage: wasm_node_test.sh WEB_BUILD_DIR [GoogleTest options...]
set -euo pipefail
dir=$1
shift
# As in build_web.sh: Debian's emscripten finds its modules through NODE_PATH.
export NODE_PATH=/usr/share/nodejs${NODE_PATH:+:$NODE_PATH}
cmake --build "$dir" -j"${VARNOKA_WEB_JOBS:-2}" --target varnoka_wasm_kernel_tests
# Emscripten 3.1.6 would fetch() the module in a node that has fetch.
exec node --no-experimental-fetch "$dir/varnoka_wasm_kernel_tests.js" "$@"
