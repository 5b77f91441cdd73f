// SPDX-License-Identifier: Apache-2.0
// The machine's files, with faults on demand: a writer that fails after N
// bytes, a reader that errors after N bytes and a commit that fails, to reach
// the drivers' error paths without a full disk; and reads that come in short
// pieces from an input of unknown size, as from a pipe.
#pragma once

#include <cstdint>
#include <limits>

#include "files/file_io.h"

namespace varnoka::testing {

class FaultyFileSystem final : public FileSystem {
 public:
  uint64_t fail_writes_after = std::numeric_limits<uint64_t>::max();
  uint64_t fail_reads_after = std::numeric_limits<uint64_t>::max();
  bool fail_commit = false;
  // Like a pipe: no read returns more than this, and the size is unknown.
  size_t longest_read = std::numeric_limits<size_t>::max();
  bool hide_size = false;

  using FileSystem::OpenInput;
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override;
  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request, FileError& error) override;
  NameStatus Examine(const std::string& path) override { return RealFileSystem().Examine(path); }
};

}  // namespace varnoka::testing
