# SPDX-License-Identifier: Apache-2.0
# IBM Z (64-bit, big-endian; plain char is unsigned there too).
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VARNOKA_TARGET_TRIPLE s390x-linux-gnu)
set(VARNOKA_DEBIAN_ARCHITECTURE s390x)
set(VARNOKA_QEMU qemu-s390x)
set(VARNOKA_TARGET_LOADER /lib/ld64.so.1)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
