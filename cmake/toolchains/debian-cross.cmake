# SPDX-License-Identifier: Apache-2.0
# Debian's cross toolchain for VARNOKA_TARGET_TRIPLE, with the target's -dev
# packages installed beside this machine's own (multiarch: their libraries under
# /usr/lib/<triple>, their headers shared in /usr/include). Test programs run
# under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${VARNOKA_TARGET_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VARNOKA_TARGET_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${VARNOKA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH /usr/${VARNOKA_TARGET_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
# Where the target's C library is installed multiarch (its loader in /lib),
# programs run on that one alone: the cross toolchain's copy under
# /usr/<triple> is an older build, and its loader with the newer libc.so hangs
# at the first thread. Without it, the cross toolchain's runtime serves.
if(EXISTS ${VARNOKA_TARGET_LOADER})
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNOKA_QEMU} -L /)
else()
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VARNOKA_QEMU} -L /usr/${VARNOKA_TARGET_TRIPLE})
endif()
# pkg-config must see the target's .pc files and never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${VARNOKA_TARGET_TRIPLE}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
