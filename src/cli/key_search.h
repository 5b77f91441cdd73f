// SPDX-License-Identifier: Apache-2.0
// Which of many pictures opens a container: each is loaded as a key image
// would be and tried by the container's key check, on all processors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "files/file_io.h"
#include "image/decoder.h"

namespace varnoka::cli {

struct SearchTally {
  std::atomic<uint64_t> tried{0};         // loaded as a picture, good key or not
  std::atomic<uint64_t> not_pictures{0};  // no decoder recognised the file
  std::atomic<uint64_t> failed{0};        // recognised, but could not be loaded
  std::atomic<uint64_t> unreadable{0};    // the file would not open or read
  std::atomic<uint64_t> matches{0};

  uint64_t Done() const { return tried + not_pictures + failed + unreadable; }
};

struct SearchOptions {
  int threads = 0;     // 0: one for each processor
  bool first = false;  // stop at the first picture that opens the container
};

// Tries `files` against the container. `found` is called for each picture
// that opens it, on a worker thread, and `cannot_read` for each file that
// would not open or read, with the reason. `tick` is called on the calling thread
// about every `tick_interval_ms` while the search runs. No two of these calls
// overlap.
// Returns false when the container could not be read, with `error` saying
// why; the search stops then.
bool SearchKeyPictures(
    const std::string& container, const std::vector<std::string>& files,
    const SearchOptions& options, SearchTally& tally,
    const std::function<void(const std::string&)>& found,
    const std::function<void(const std::string&, const DecodeResult&)>& cannot_read,
    const std::function<void()>& tick, int tick_interval_ms, FileError& error);

}  // namespace varnoka::cli
