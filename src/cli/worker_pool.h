// SPDX-License-Identifier: Apache-2.0
// The threads of a command that does many things at once (the files of a
// batch, the pictures of a search): each takes the next item as it finishes
// one, while the calling thread keeps the progress line up to date.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace varnoka::cli {

class WorkerPool {
 public:
  // What Stop does about items already being worked on.
  enum class Busy {
    kWaitFor,  // Run returns once they are done
    kLeave,    // Run returns at once; they finish, or not, on their own
  };

  // Hands out the items 0 to `items` - 1, in order.
  explicit WorkerPool(size_t items) : items_(items) {}
  // Waits for every thread, left ones included.
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs `worker` on `threads` threads; each takes items by Next() until it
  // has none. Meanwhile calls `tick` on this thread about ten times a second.
  // Returns when every thread has returned (true), or at once after
  // Stop(Busy::kLeave) (false while threads are still at work).
  bool Run(int threads, std::function<void()> worker, const std::function<void()>& tick);

  // The next item no thread has taken; nothing when all are taken or the
  // pool was stopped.
  std::optional<size_t> Next();

  // Hands out no more items.
  void Stop(Busy busy);

 private:
  size_t items_;
  std::function<void()> worker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  size_t next_ = 0;       // guarded by mutex_
  int running_ = 0;       // guarded by mutex_
  bool stopped_ = false;  // guarded by mutex_
  bool left_ = false;     // guarded by mutex_
  std::vector<std::thread> threads_;
};

}  // namespace varnoka::cli
