// SPDX-License-Identifier: Apache-2.0
// Makes chosen system calls of the file layer misbehave, for tests that need
// what a disk or a system rarely does on demand: an NFS write error that
// shows only at close, no /proc, a name taken at the last moment, a signal in
// the worst place. The test program is linked with --wrap for each call
// below, so every call the engine makes goes through a hook first; with no
// hook set it goes straight to the system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace varnoka::testing {

// Each hook sees the call's arguments and returns 0 to let the call through,
// or an errno value to fail it with. A hook may act first (create a file,
// raise a signal).
struct SystemFaults {
  std::function<int(int fd)> fdatasync;
  // The descriptor is closed either way, as Linux does.
  std::function<int(int fd)> close;
  std::function<int(const char* old_path, const char* new_name)> linkat;
  // renameat and renameat2.
  std::function<int(const char* old_name, const char* new_name)> rename;
  std::function<int(const char* path, int flags)> openat;
  std::function<int(const char* path)> faccessat;
  std::function<int(int fd, size_t size)> write;
  // Positioned reads and writes; a hook may also lower `size`, so that the
  // call moves fewer bytes than asked, as the system may.
  std::function<int(int fd, size_t& size, uint64_t offset)> pread;
  std::function<int(int fd, size_t& size, uint64_t offset)> pwrite;
};

// Sets the hooks for as long as it lives.
class ScopedSystemFaults {
 public:
  explicit ScopedSystemFaults(SystemFaults faults);
  ~ScopedSystemFaults();
  ScopedSystemFaults(const ScopedSystemFaults&) = delete;
  ScopedSystemFaults& operator=(const ScopedSystemFaults&) = delete;
};

// Whether a descriptor is a regular file open for writing: the file layer's
// outputs are, and nothing else a test holds open is.
bool IsOutputFile(int fd);

}  // namespace varnoka::testing
