// SPDX-License-Identifier: Apache-2.0
#include "cli/key_search.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cipher/driver_threads.h"
#include "cipher/file_drivers.h"
#include "key/key_derivation.h"
#include "key/key_image.h"

namespace varnoka::cli {

bool SearchKeyPictures(
    const std::string& container, const std::vector<std::string>& files,
    const SearchOptions& options, SearchTally& tally,
    const std::function<void(const std::string&)>& found,
    const std::function<void(const std::string&, const DecodeResult&)>& cannot_read,
    const std::function<void()>& tick, int tick_interval_ms, FileError& error) {
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex mutex;  // guards `found`, `tick`, `error`, `running`
  std::condition_variable finished;
  bool unreadable = false;

  auto work = [&] {
    for (size_t i; !stop && (i = next++) < files.size();) {
      const std::string& path = files[i];
      Picture picture;
      const DecodeResult loaded = LoadKeyPicture(picture, path);
      if (loaded.status == DecodeStatus::kUnreadable) {
        std::lock_guard lock(mutex);
        ++tally.unreadable;
        cannot_read(path, loaded);
        continue;
      }
      if (!loaded.ok()) {
        ++(loaded.status == DecodeStatus::kNotThisFormat ? tally.not_pictures : tally.failed);
        continue;
      }
      // A rejected picture cannot have made a container.
      const std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(picture));
      const bool usable = key->Verdict() == KeyVerdict::kAccepted;
      FileError check_error;
      const KeyCheck check =
          usable ? CheckContainerKey(*key, container, RealFileSystem(), &check_error)
                 : KeyCheck::kPoorKey;
      ++tally.tried;
      if (check == KeyCheck::kUnreadable) {
        std::lock_guard lock(mutex);
        if (!unreadable) error = check_error;
        unreadable = true;
        stop = true;
      } else if (check == KeyCheck::kOpens) {
        std::lock_guard lock(mutex);
        if (options.first && tally.matches > 0) continue;
        ++tally.matches;
        found(path);
        if (options.first) stop = true;
      }
    }
  };

  const int threads =
      std::min(DriverThreads(options.threads), static_cast<int>(std::max<size_t>(files.size(), 1)));
  int running = threads;
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      work();
      std::lock_guard lock(mutex);
      --running;
      finished.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    while (!finished.wait_for(lock, std::chrono::milliseconds(tick_interval_ms),
                              [&] { return running == 0; })) {
      tick();
    }
  }
  for (std::thread& w : workers) w.join();
  return !unreadable;
}

}  // namespace varnoka::cli
