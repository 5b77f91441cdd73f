// SPDX-License-Identifier: Apache-2.0
#include "files/write_behind.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace varnoka {

int WriteBehind::Wrote(uint64_t size) {
  std::unique_lock lock(mutex_);
  written_ += size;
  if (error_ != 0 || stopping_ || written_ - flushed_ < kStep) return error_;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
      // No thread to spare: the last flush does it all, as it would for a
      // small file.
      stopping_ = true;
      return 0;
    }
  }
  wake_.notify_one();
  caught_up_.wait(lock,
                  [&] { return written_ - flushed_ <= kMostBehind || error_ != 0 || stopping_; });
  return error_;
}

int WriteBehind::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  caught_up_.notify_all();
  if (thread_.joinable()) thread_.join();
  std::lock_guard lock(mutex_);
  return error_;
}

void WriteBehind::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || written_ - flushed_ >= kStep; });
    if (stopping_) return;
    const uint64_t starting = written_;
    lock.unlock();
    const int result = fdatasync(fd_);
    const int error = errno;
    lock.lock();
    if (result != 0) {
      error_ = error;
      caught_up_.notify_all();
      return;
    }
    flushed_ = starting;
    caught_up_.notify_all();
  }
}

}  // namespace varnoka
