# SPDX-License-Identifier: Apache-2.0
# arm64 (64-bit ARM, little-endian; plain char is unsigned there).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VARNOKA_TARGET_TRIPLE aarch64-linux-gnu)
set(VARNOKA_DEBIAN_ARCHITECTURE arm64)
set(VARNOKA_QEMU qemu-aarch64)
set(VARNOKA_TARGET_LOADER /lib/ld-linux-aarch64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
