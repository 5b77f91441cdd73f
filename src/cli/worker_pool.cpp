// SPDX-License-Identifier: Apache-2.0
#include "cli/worker_pool.h"

#include <chrono>

namespace varnoka::cli {
namespace {

// How often the calling thread redraws the progress while it waits.
constexpr auto kTickInterval = std::chrono::milliseconds(100);

}  // namespace

WorkerPool::~WorkerPool() {
  for (std::thread& thread : threads_) thread.join();
}

bool WorkerPool::Run(int threads, std::function<void()> worker, const std::function<void()>& tick) {
  // Kept by the pool: a thread left at work still runs it after Run returns.
  worker_ = std::move(worker);
  running_ = threads;
  for (int t = 0; t < threads; ++t) {
    threads_.emplace_back([this] {
      worker_();
      std::lock_guard lock(mutex_);
      --running_;
      changed_.notify_all();
    });
  }
  std::unique_lock lock(mutex_);
  while (!changed_.wait_for(lock, kTickInterval, [&] { return running_ == 0 || left_; })) {
    lock.unlock();
    tick();
    lock.lock();
  }
  return running_ == 0;
}

std::optional<size_t> WorkerPool::Next() {
  std::lock_guard lock(mutex_);
  if (stopped_ || next_ >= items_) return std::nullopt;
  return next_++;
}

void WorkerPool::Stop(Busy busy) {
  std::lock_guard lock(mutex_);
  stopped_ = true;
  left_ = left_ || busy == Busy::kLeave;
  changed_.notify_all();
}

}  // namespace varnoka::cli
