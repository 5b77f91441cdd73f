// SPDX-License-Identifier: Apache-2.0
#include "wmf_render/faults.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "image/render_protocol.h"

namespace varnoka {
namespace {

// Far past any limit the loading process sets; reaching it means the limit
// did not hold.
constexpr size_t kMemoryCeiling = size_t{4} << 30;
constexpr size_t kChunk = size_t{64} << 20;
constexpr int kEscaped = 99;

[[noreturn]] void ExhaustMemory() {
  std::vector<void*> chunks;
  for (size_t total = 0; total < kMemoryCeiling; total += kChunk) {
    void* p = std::malloc(kChunk);
    if (p == nullptr) _exit(render_protocol::kOutOfMemory);
    std::memset(p, 1, kChunk);
    chunks.push_back(p);
  }
  _exit(kEscaped);
}

[[noreturn]] void TryToEscape() {
  // Opening a file fails; making a socket ends the process.
  if (open("/etc/hostname", O_RDONLY) >= 0) _exit(kEscaped);
  socket(AF_INET, SOCK_STREAM, 0);
  _exit(kEscaped);
}

}  // namespace

void MisbehaveIfAsked() {
  const char* fault = std::getenv("VARNOKA_RENDERER_FAULT");
  if (fault == nullptr) return;
  if (std::strcmp(fault, "crash") == 0) {
    *static_cast<volatile int*>(nullptr) = 1;
  } else if (std::strcmp(fault, "hang") == 0) {
    // Waits for bytes the loading process never sends.
    char byte;
    while (true) read(STDIN_FILENO, &byte, 1);
  } else if (std::strcmp(fault, "spin") == 0) {
    volatile uint64_t n = 0;
    while (true) n = n + 1;
  } else if (std::strcmp(fault, "memory") == 0) {
    ExhaustMemory();
  } else if (std::strcmp(fault, "escape") == 0) {
    TryToEscape();
  } else if (std::strcmp(fault, "flood") == 0) {
    static const char kBytes[65536] = {};
    while (write(STDOUT_FILENO, kBytes, sizeof kBytes) > 0) {
    }
    _exit(0);
  }
}

}  // namespace varnoka
