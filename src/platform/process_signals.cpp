// SPDX-License-Identifier: Apache-2.0
#include "platform/process_signals.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

#include "platform/test_hooks.h"

namespace varnoka::process_signals {

struct NameSlot {
  std::atomic<bool> taken{false};
  // Set once dir_fd and name are written, cleared before the slot is given
  // back: a handler reads the name only while this is set.
  std::atomic<bool> ready{false};
  int dir_fd = -1;
  char name[kPendingNameSize] = {};
};

struct WatchSlot {
  std::atomic<bool> taken{false};
  std::atomic<uintptr_t> begin{0};
  std::atomic<uintptr_t> end{0};
  std::atomic<bool> faulted{false};
};

namespace {

// Slots claimed by compare-and-swap, in blocks linked by atomic pointers: a
// handler walks them with loads alone, wherever it interrupts a claim. A block
// is never freed, so no handler can hold a pointer into freed memory.
template <typename Slot>
class Register {
 public:
  // A free slot, marked taken; null only when a new block cannot be
  // allocated.
  Slot* Claim() {
    Block* block = &first_;
    for (;;) {
      for (Slot& slot : block->slots) {
        bool expected = false;
        if (slot.taken.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) {
          return &slot;
        }
      }
      Block* next = block->next.load(std::memory_order_acquire);
      if (next == nullptr) {
        Block* added = new (std::nothrow) Block;
        if (added == nullptr) return nullptr;
        if (block->next.compare_exchange_strong(next, added, std::memory_order_acq_rel)) {
          blocks_.fetch_add(1, std::memory_order_relaxed);
          next = added;
        } else {
          delete added;  // another thread added one first; `next` holds it
        }
      }
      block = next;
    }
  }

  template <typename Visit>
  void ForEach(Visit visit) noexcept {
    for (Block* block = &first_; block != nullptr;
         block = block->next.load(std::memory_order_acquire)) {
      for (Slot& slot : block->slots) visit(slot);
    }
  }

  size_t Capacity() const { return blocks_.load(std::memory_order_relaxed) * kSlotsPerBlock; }

 private:
  struct Block {
    Slot slots[kSlotsPerBlock];
    std::atomic<Block*> next{nullptr};
  };
  Block first_;
  std::atomic<size_t> blocks_{1};
};

constinit Register<NameSlot> g_names;
constinit Register<WatchSlot> g_watches;
std::atomic<void (*)() noexcept> g_cleanup{nullptr};

// Ends the process by `signal` as its default action would, once the names
// are gone and the front end has tidied up. Runs inside a handler.
void EndBySignal(int signal) {
  DiscardPendingNames();
  if (auto cleanup = g_cleanup.load()) cleanup();
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigaction(signal, &fallback, nullptr);
  // Delivered with its default action once the handler returns (a fault
  // such as SIGBUS happens again at the same instruction instead).
  raise(signal);
}

void OnTerminatingSignal(int signal) {
  EndBySignal(signal);
}

// Written once, before the SIGBUS handler that reads them is installed.
struct sigaction g_bus_previous;
uintptr_t g_page_size = 4096;

// Everything here is async-signal-safe: atomics, mmap, sigaction, raise.
void OnBusError(int signal, siginfo_t* info, void* context) {
  const auto address = reinterpret_cast<uintptr_t>(info->si_addr);
  bool replaced = false;
  g_watches.ForEach([&](WatchSlot& slot) {
    if (replaced || address < slot.begin.load(std::memory_order_acquire) ||
        address >= slot.end.load(std::memory_order_acquire)) {
      return;
    }
    void* page = reinterpret_cast<void*>(address & ~(g_page_size - 1));
    if (mmap(page, g_page_size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) !=
        MAP_FAILED) {
      slot.faulted.store(true, std::memory_order_release);
      replaced = true;
    }
  });
  if (replaced) return;
  // Not a watched mapping: whoever handled SIGBUS before (a sanitizer's
  // runtime), or the end of the process.
  if ((g_bus_previous.sa_flags & SA_SIGINFO) != 0 && g_bus_previous.sa_sigaction != nullptr) {
    g_bus_previous.sa_sigaction(signal, info, context);
    return;
  }
  if ((g_bus_previous.sa_flags & SA_SIGINFO) == 0 && g_bus_previous.sa_handler != SIG_DFL &&
      g_bus_previous.sa_handler != SIG_IGN && g_bus_previous.sa_handler != nullptr) {
    g_bus_previous.sa_handler(signal);
    return;
  }
  EndBySignal(signal);
}

std::once_flag g_bus_installed;

void InstallBusHandler() {
  std::call_once(g_bus_installed, [] {
    g_page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // Other signals stay deliverable: the page is replaced in a moment, and
    // a terminating signal meanwhile removes the same names as ever.
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &g_bus_previous);
  });
}

// Every signal whose default action ends the process and that a handler may
// catch, other than the two with steps of their own: SIGXFSZ (ignored) and
// SIGBUS (its own handler, which ends here when the fault is not a watched
// mapping's).
constexpr int kTerminatingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT,   SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGVTALRM, SIGPROF, SIGIO,   SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
};

void CatchIfDefault(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0) return;
  // A signal ignored since the process started (nohup) stays ignored, and a
  // handler someone else installed stays theirs.
  if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) return;
  struct sigaction catching {};
  catching.sa_handler = OnTerminatingSignal;
  // No second signal interrupts the removal halfway.
  sigfillset(&catching.sa_mask);
  sigaction(signal, &catching, nullptr);
}

}  // namespace

void Install() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, nullptr);
    InstallBusHandler();
    for (const int signal : kTerminatingSignals) CatchIfDefault(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) CatchIfDefault(signal);
    TellTestReady("VARNOKA_TEST_HANDLERS_FD");
  });
}

void SetCleanup(void (*cleanup)() noexcept) {
  g_cleanup.store(cleanup);
}

PendingName::PendingName(PendingName&& other) noexcept : slot_(other.slot_) {
  other.slot_ = nullptr;
}

bool PendingName::Record(int dir_fd, const char* name) {
  Forget();
  const size_t length = std::strlen(name);
  if (length >= kPendingNameSize) return false;
  NameSlot* slot = g_names.Claim();
  if (slot == nullptr) return false;
  slot->dir_fd = dir_fd;
  std::memcpy(slot->name, name, length + 1);
  slot->ready.store(true, std::memory_order_release);
  slot_ = slot;
  return true;
}

void PendingName::Forget() {
  if (slot_ == nullptr) return;
  slot_->ready.store(false, std::memory_order_release);
  slot_->taken.store(false, std::memory_order_release);
  slot_ = nullptr;
}

void DiscardPendingNames() noexcept {
  g_names.ForEach([](NameSlot& slot) {
    if (slot.ready.load(std::memory_order_acquire)) unlinkat(slot.dir_fd, slot.name, 0);
  });
}

bool MappingWatch::Start(const void* begin, size_t length) {
  Stop();
  InstallBusHandler();
  WatchSlot* slot = g_watches.Claim();
  if (slot == nullptr) return false;
  const auto start = reinterpret_cast<uintptr_t>(begin);
  slot->faulted.store(false, std::memory_order_relaxed);
  slot->begin.store(start, std::memory_order_release);
  slot->end.store(start + length, std::memory_order_release);
  slot_ = slot;
  return true;
}

void MappingWatch::Stop() {
  if (slot_ == nullptr) return;
  slot_->end.store(0, std::memory_order_release);
  slot_->begin.store(0, std::memory_order_release);
  slot_->taken.store(false, std::memory_order_release);
  slot_ = nullptr;
}

bool MappingWatch::Faulted() const {
  return slot_ != nullptr && slot_->faulted.load(std::memory_order_acquire);
}

size_t PendingNameCapacity() {
  return g_names.Capacity();
}

size_t MappingWatchCapacity() {
  return g_watches.Capacity();
}

}  // namespace varnoka::process_signals
