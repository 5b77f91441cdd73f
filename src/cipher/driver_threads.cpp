// SPDX-License-Identifier: Apache-2.0
#include "cipher/driver_threads.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace varnoka {

int UsableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) return std::max(1, CPU_COUNT(&set));
#endif
  return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

int DriverThreads(int requested) {
  return std::clamp(requested > 0 ? requested : UsableProcessors(), 1, kMaxDriverThreads);
}

}  // namespace varnoka
