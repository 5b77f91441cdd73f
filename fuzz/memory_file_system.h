// SPDX-License-Identifier: Apache-2.0
// Files held in memory, for running the container drivers over fuzzed input
// without touching the disk. Names hold regular files (bytes) or something
// else; an output becomes a file only when committed, under the same rules
// as the machine's file layer.
#pragma once

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/file_io.h"

namespace varnoka::fuzzing {

class MemoryFileSystem final : public FileSystem {
 public:
  std::map<std::string, std::vector<uint8_t>> files;
  std::set<std::string> others;  // names holding a folder, device, FIFO...
  int outputs_created = 0;

  using FileSystem::OpenInput;
  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override {
    const auto it = files.find(path);
    if (it == files.end()) {
      error = FileError::System(others.count(path) ? EISDIR : ENOENT);
      return nullptr;
    }
    return std::make_unique<Input>(it->second);
  }

  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request, FileError&) override {
    ++outputs_created;
    return std::make_unique<Output>(*this, request.path);
  }

  NameStatus Examine(const std::string& path) override {
    if (files.count(path)) return {NameStatus::Kind::kRegularFile, {}};
    if (others.count(path)) return {NameStatus::Kind::kOther, {}};
    return {};
  }

 private:
  class Input final : public InputFile {
   public:
    explicit Input(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}
    long Read(uint8_t* buffer, size_t capacity) override {
      // Short reads on purpose: the drivers must not depend on how reads
      // split the stream.
      const size_t n = std::min({capacity, bytes_.size() - at_, size_t{97}});
      std::copy_n(bytes_.data() + at_, n, buffer);
      at_ += n;
      return static_cast<long>(n);
    }
    std::optional<uint64_t> Size() const override { return bytes_.size(); }

   private:
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
  };

  class Output final : public OutputFile {
   public:
    Output(MemoryFileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
    bool Write(const uint8_t* data, size_t size) override {
      bytes_.insert(bytes_.end(), data, data + size);
      return true;
    }
    bool Commit(bool replace) override {
      if (fs_.others.count(path_)) return Fail(FileError::Kind::kNotRegularFile);
      if (fs_.files.count(path_) && !replace) return Fail(FileError::Kind::kExists);
      fs_.files[path_] = bytes_;
      return true;
    }
    FileError Error() const override { return error_; }

   private:
    bool Fail(FileError::Kind kind) {
      error_ = FileError::Refusal(kind);
      return false;
    }
    MemoryFileSystem& fs_;
    std::string path_;
    std::vector<uint8_t> bytes_;
    FileError error_;
  };
};

}  // namespace varnoka::fuzzing
