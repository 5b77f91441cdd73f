// SPDX-License-Identifier: Apache-2.0
// Every signal handler of the process, in one place.
//
// Two things must hold whatever signal arrives: a name the file layer has
// given an output that is not yet published (a temporary, a side name) is
// removed before a signal ends the process, and a read from a mapped file
// that another program cut short (SIGBUS) lets the read go on and makes the
// load fail instead of ending the process. Both keep what they protect in
// registers here, which the handlers read with nothing but atomics.
//
// The registers grow: a record that finds every slot taken adds a block of
// slots, which the handlers reach through an atomic pointer and which is never
// freed. A record fails only when that block cannot be allocated, and then
// the caller must not go on unprotected.
#pragma once

#include <cstddef>

namespace varnoka::process_signals {

struct NameSlot;
struct WatchSlot;

// Installs the handlers, in this order:
//  1. SIGXFSZ is ignored, so a write past the file-size limit fails with
//     EFBIG like a full disk instead of killing the process.
//  2. SIGBUS: a fault inside a watched mapping gets a page of zeros and is
//     noted; any other SIGBUS goes to the handler installed before this
//     module's, or else on as in 3.
//  3. Every other signal whose default action ends the process (SIGKILL and
//     SIGSTOP cannot be caught): the pending names are removed, the front
//     end's cleanup runs, and the signal then ends the process as it would
//     have.
// A signal the process ignores, or that has another handler, when this runs
// keeps it (a nohup'ed program stays immune to SIGHUP). SIGPIPE keeps its
// default action through this: a reader that went away ends the program
// quietly, with its names removed. For front ends, first thing in main,
// before any thread starts; calling it again changes nothing.
//
// SIGBUS (step 2) is also installed on its own by the first mapping watch, so
// that a program or test that never calls this still has its mappings
// guarded; which of the two comes first makes no difference.
//
// A test waits for the handlers on VARNOKA_TEST_HANDLERS_FD (test_hooks.h).
void Install();

// Also runs `cleanup` (which must be async-signal-safe) when a signal ends the
// process: a front end's way to tidy the terminal. One at a time; null
// removes it.
void SetCleanup(void (*cleanup)() noexcept);

// --- Names a signal must remove ----------------------------------------------

// The longest name (with its terminating zero) a pending name may have.
inline constexpr size_t kPendingNameSize = 32;

// One name, in the folder open as `dir_fd`, that exists only while an output
// is being written. Record it before creating the name and Forget it once the
// name is gone or has become the output's final one; a handler that finds the
// name already gone does no harm.
class PendingName {
 public:
  PendingName() = default;
  PendingName(PendingName&& other) noexcept;
  PendingName& operator=(PendingName&&) = delete;
  ~PendingName() { Forget(); }

  // False, with nothing recorded, when `name` does not fit or no slot can be
  // had; the name must then not be created.
  [[nodiscard]] bool Record(int dir_fd, const char* name);
  void Forget();

 private:
  NameSlot* slot_ = nullptr;
};

// Removes every recorded name. Async-signal-safe.
void DiscardPendingNames() noexcept;

// --- Mappings guarded against files cut short ----------------------------------

// Watches [begin, begin + length), whole pages, while it lives.
class MappingWatch {
 public:
  MappingWatch() = default;
  MappingWatch(const MappingWatch&) = delete;
  MappingWatch& operator=(const MappingWatch&) = delete;
  ~MappingWatch() { Stop(); }

  // False when no slot can be had; the mapping is then unguarded and must
  // not be read.
  [[nodiscard]] bool Start(const void* begin, size_t length);
  // Before the range is unmapped: anyone may map it again afterwards.
  void Stop();
  // True once a read fell past the end of the file in the range.
  bool Faulted() const;

 private:
  WatchSlot* slot_ = nullptr;
};

// How many slots each register holds now: they start with one block and grow
// by a block whenever every slot is taken.
size_t PendingNameCapacity();
size_t MappingWatchCapacity();
inline constexpr size_t kSlotsPerBlock = 16;

}  // namespace varnoka::process_signals
