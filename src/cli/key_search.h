// SPDX-License-Identifier: Apache-2.0
// Which of many pictures opens a container: each is loaded as a key image
// would be and tried by the container's key check, on all processors.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "cli/worker_pool.h"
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

// What the search tells as it goes. Called on the search's threads, never
// two at once.
struct SearchReports {
  // A picture that opens the container.
  std::function<void(const std::string& picture)> found;
  // A file that would not open or read.
  std::function<void(const std::string& path, const DecodeResult& result)> cannot_read;
  // About ten times a second while the search runs.
  std::function<void()> tick;
};

class KeySearch {
 public:
  KeySearch(std::string container, std::vector<std::string> files, SearchOptions options,
            SearchTally& tally, SearchReports reports);

  // Tries the pictures until all are tried, the container turns out
  // unreadable (false, with `error` saying why) or, with `first`, one opens
  // it. Pictures other threads were decoding then may still be at it (see
  // StillDecoding).
  bool Run(FileError& error);

  // After a search stopped by its first match: pictures are still being
  // decoded, and the KeySearch waits for them as it ends. A picture cannot
  // be stopped halfway, and one can take seconds or more.
  bool StillDecoding() const { return still_decoding_; }

 private:
  void Try(const std::string& path);

  const std::string container_;
  const std::vector<std::string> files_;
  const SearchOptions options_;
  SearchTally& tally_;
  const SearchReports reports_;
  std::mutex mutex_;  // guards the reports and the fields below
  bool unreadable_ = false;
  FileError error_;
  bool answered_ = false;  // --first has its picture
  bool still_decoding_ = false;
  WorkerPool pool_;  // last: its end waits for the threads that use the rest
};

}  // namespace varnoka::cli
