// SPDX-License-Identifier: Apache-2.0
#include "image/cut_file_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace varnoka::cut_file_guard {
namespace {

// Loads at once: the dialog's worker and the command line load one key at a
// time, the tests a few.
constexpr int kWatches = 64;

struct Slot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

Slot g_slots[kWatches];
struct sigaction g_previous;
uintptr_t g_page_size = 4096;
std::once_flag g_installed;

// Everything here is async-signal-safe: atomics, mmap, sigaction, raise.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (Slot& slot : g_slots) {
    if (address >= slot.begin.load(std::memory_order_acquire) &&
        address < slot.end.load(std::memory_order_acquire)) {
      void* page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
      if (mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
          MAP_FAILED) {
        slot.faulted.store(true, std::memory_order_release);
        return;
      }
    }
  }
  // Not ours: whoever handled SIGBUS before, or the default action, which
  // ends the process once this handler returns.
  if ((g_previous.sa_flags & SA_SIGINFO) != 0 && g_previous.sa_sigaction != nullptr) {
    g_previous.sa_sigaction(signal, info, context);
    return;
  }
  if (g_previous.sa_handler != SIG_DFL && g_previous.sa_handler != SIG_IGN &&
      g_previous.sa_handler != nullptr) {
    g_previous.sa_handler(signal);
    return;
  }
  sigaction(SIGBUS, &g_previous, nullptr);
  raise(SIGBUS);
}

void Install() {
  g_page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  struct sigaction action {};
  action.sa_sigaction = OnBusError;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  sigaction(SIGBUS, &action, &g_previous);
}

}  // namespace

int Watch(const void* begin, size_t length) {
  std::call_once(g_installed, Install);
  for (int i = 0; i < kWatches; ++i) {
    bool expected = false;
    if (g_slots[i].taken.compare_exchange_strong(expected, true)) {
      const auto start = reinterpret_cast<uintptr_t>(begin);
      g_slots[i].faulted.store(false);
      g_slots[i].begin.store(start, std::memory_order_release);
      g_slots[i].end.store(start + length, std::memory_order_release);
      return i;
    }
  }
  return -1;
}

void Unwatch(int watch) {
  if (watch < 0 || watch >= kWatches) return;
  g_slots[watch].end.store(0, std::memory_order_release);
  g_slots[watch].begin.store(0, std::memory_order_release);
  g_slots[watch].taken.store(false, std::memory_order_release);
}

bool Faulted(int watch) {
  return watch >= 0 && watch < kWatches && g_slots[watch].faulted.load(std::memory_order_acquire);
}

}  // namespace varnoka::cut_file_guard
