// SPDX-License-Identifier: Apache-2.0
#include "cli/key_search.h"

#include <algorithm>

#include "cipher/driver_threads.h"
#include "cipher/file_drivers.h"
#include "key/key_derivation.h"
#include "key/key_image.h"

namespace varnoka::cli {

KeySearch::KeySearch(std::string container, std::vector<std::string> files, SearchOptions options,
                     SearchTally& tally, SearchReports reports)
    : container_(std::move(container)),
      files_(std::move(files)),
      options_(options),
      tally_(tally),
      reports_(std::move(reports)),
      pool_(files_.size()) {}

bool KeySearch::Run(FileError& error) {
  const int threads = std::min(DriverThreads(options_.threads),
                               static_cast<int>(std::max<size_t>(files_.size(), 1)));
  const bool all_done = pool_.Run(
      threads,
      [this] {
        while (const std::optional<size_t> i = pool_.Next()) Try(files_[*i]);
      },
      [this] {
        std::lock_guard lock(mutex_);
        reports_.tick();
      });
  std::lock_guard lock(mutex_);
  still_decoding_ = !all_done;
  if (unreadable_) error = error_;
  return !unreadable_;
}

void KeySearch::Try(const std::string& path) {
  Picture picture;
  const DecodeResult loaded = LoadKeyPicture(picture, path);
  if (loaded.status == DecodeStatus::kUnreadable) {
    std::lock_guard lock(mutex_);
    ++tally_.unreadable;
    if (!answered_) reports_.cannot_read(path, loaded);
    return;
  }
  if (!loaded.ok()) {
    ++(loaded.status == DecodeStatus::kNotThisFormat ? tally_.not_pictures : tally_.failed);
    return;
  }
  // A rejected picture cannot have made a container.
  const std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(picture));
  const bool usable = key->Verdict() == KeyVerdict::kAccepted;
  FileError check_error;
  const KeyCheck check = usable
                             ? CheckContainerKey(*key, container_, RealFileSystem(), &check_error)
                             : KeyCheck::kPoorKey;
  ++tally_.tried;
  std::lock_guard lock(mutex_);
  if (check == KeyCheck::kUnreadable) {
    if (!unreadable_) error_ = check_error;
    unreadable_ = true;
    pool_.Stop(WorkerPool::Busy::kWaitFor);
  } else if (check == KeyCheck::kOpens && !answered_) {
    ++tally_.matches;
    reports_.found(path);
    // The answer is in; the pictures other threads are decoding would only
    // delay it, and nothing they find is said.
    if (options_.first) {
      answered_ = true;
      pool_.Stop(WorkerPool::Busy::kLeave);
    }
  }
}

}  // namespace varnoka::cli
