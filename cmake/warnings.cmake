# SPDX-License-Identifier: Apache-2.0
# The warnings a target is held to once it is clean of them. They are given
# target by target, so that a target not yet clean can be left out for now
# rather than hold the option back for all; with VARNOKA_WERROR they fail the
# build.
#
# Held to them: the engine (varnoka_engine), the test support library, the
# image, key and cipher test programs, the benchmarks, the fuzzers, and the
# CLI, the desktop program and their tests.
function(varnoka_strict_warnings)
  foreach(target IN LISTS ARGN)
    target_compile_options(${target} PRIVATE -Wshadow -Wconversion)
    # GCC's -Wconversion leaves out, in C++, the conversions between signed
    # and unsigned of the same width that clang's takes in: both compilers are
    # held to the same set.
    if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      target_compile_options(${target} PRIVATE -Wno-sign-conversion)
    endif()
    if(VARNOKA_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
  endforeach()
endfunction()
