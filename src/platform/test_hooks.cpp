// SPDX-License-Identifier: Apache-2.0
#include "platform/test_hooks.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <set>
#include <string>

namespace varnoka {

void TellTestReady([[maybe_unused]] const char* variable) {
#if VARNOKA_TEST_HOOKS
  static std::mutex mutex;
  static std::set<std::string> told;
  std::lock_guard lock(mutex);
  const char* fd = std::getenv(variable);
  if (fd == nullptr || !told.insert(variable).second) return;
  const int number = std::atoi(fd);
  (void)!write(number, "r", 1);
  close(number);
#endif
}

}  // namespace varnoka
