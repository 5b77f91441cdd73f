// SPDX-License-Identifier: Apache-2.0
// Prints the processor level the engine's kernels would run at, so that a
// test can start it under a GLIBC_TUNABLES setting and see what it chose.
#include <cstdio>

#include "platform/cpu_features.h"

int main() {
  std::puts(varnoka::CpuLevelName(varnoka::UsableCpuLevel()));
  return 0;
}
