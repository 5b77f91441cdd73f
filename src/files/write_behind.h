// SPDX-License-Identifier: Apache-2.0
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace varnoka {

// Flushes a file being written while it grows, on a thread of its own, so
// that the flush that makes it durable at the end (still the caller's, and
// still the one that decides) finds little left: on a disk whose host caches
// writes, a flush waits for everything written since the last one, however
// long ago it was handed over.
//
// The file's writers are held back while too much waits for the disk, so a
// slow disk slows the run instead of piling up for the end, where nothing
// would show progress.
//
// A flush that fails here is not left for the last one to find: Linux reports
// a write error to a descriptor once, so the caller asks Stop() for it.
class WriteBehind {
 public:
  // Flushes `fd` once each step more is written. Files smaller than one
  // step never start the thread.
  explicit WriteBehind(int fd) : fd_(fd) {}
  ~WriteBehind() { Stop(); }
  WriteBehind(const WriteBehind&) = delete;
  WriteBehind& operator=(const WriteBehind&) = delete;

  // `size` more bytes are in the file. Returns at once unless the disk is
  // behind: 0, or once a flush here has failed, its errno.
  int Wrote(uint64_t size);

  // Ends the flushing, after the one under way if any, once the writers are
  // done. Returns the errno of the flush that failed, 0 if none did; the
  // file is used no more here after it.
  int Stop();

 private:
  void Run();

  // Small enough that the last flush finds little; large enough that the
  // flushes, each a wait for the disk's cache, are few.
  static constexpr uint64_t kStep = uint64_t{4} << 20;
  // Writers wait while this much is not yet flushed.
  static constexpr uint64_t kMostBehind = uint64_t{16} << 20;

  const int fd_;
  std::mutex mutex_;
  std::condition_variable wake_;       // the thread: a step more, or stop
  std::condition_variable caught_up_;  // writers held back: a flush done
  uint64_t written_ = 0;
  uint64_t flushed_ = 0;  // written before the last flush here began
  int error_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace varnoka
