// SPDX-License-Identifier: Apache-2.0
#include "support/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace varnoka::testing {
namespace {

class FaultyInput final : public InputFile {
 public:
  FaultyInput(std::unique_ptr<InputFile> inner, uint64_t budget, size_t longest_read,
              bool hide_size)
      : inner_(std::move(inner)),
        budget_(budget),
        longest_read_(longest_read),
        hide_size_(hide_size) {}
  long Read(uint8_t* buffer, size_t capacity) override {
    if (budget_ == 0) return -1;
    const uint64_t asked = std::min<uint64_t>({capacity, budget_, longest_read_});
    const long n = inner_->Read(buffer, static_cast<size_t>(asked));
    if (n > 0) budget_ -= static_cast<uint64_t>(n);
    return n;
  }
  std::optional<uint64_t> Size() const override {
    return hide_size_ ? std::nullopt : inner_->Size();
  }
  std::optional<FileIdentity> Identity() const override { return inner_->Identity(); }
  std::optional<uint32_t> Permissions() const override { return inner_->Permissions(); }
  FileError Error() const override {
    return budget_ == 0 ? FileError::System(EIO) : inner_->Error();
  }

 private:
  std::unique_ptr<InputFile> inner_;
  uint64_t budget_;
  size_t longest_read_;
  bool hide_size_;
};

class FaultyOutput final : public OutputFile {
 public:
  FaultyOutput(std::unique_ptr<OutputFile> inner, uint64_t budget, bool fail_commit)
      : inner_(std::move(inner)), budget_(budget), fail_commit_(fail_commit) {}
  bool Write(const uint8_t* data, size_t size) override {
    if (size > budget_) {
      inner_->Write(data, static_cast<size_t>(budget_));  // a short write, then the failure
      budget_ = 0;
      error_ = FileError::System(ENOSPC);
      return false;
    }
    budget_ -= size;
    return inner_->Write(data, size);
  }
  bool Commit(bool replace) override {
    if (fail_commit_) {
      error_ = FileError::System(EIO);
      return false;
    }
    return inner_->Commit(replace);
  }
  FileError Error() const override { return error_ ? error_ : inner_->Error(); }

 private:
  std::unique_ptr<OutputFile> inner_;
  uint64_t budget_;
  bool fail_commit_;
  FileError error_;
};

}  // namespace

std::unique_ptr<InputFile> FaultyFileSystem::OpenInput(const std::string& path, FileError& error) {
  auto inner = RealFileSystem().OpenInput(path, error);
  if (!inner) return nullptr;
  return std::make_unique<FaultyInput>(std::move(inner), fail_reads_after, longest_read, hide_size);
}

std::unique_ptr<OutputFile> FaultyFileSystem::CreateOutput(const OutputRequest& request,
                                                           FileError& error) {
  auto inner = RealFileSystem().CreateOutput(request, error);
  if (!inner) return nullptr;
  return std::make_unique<FaultyOutput>(std::move(inner), fail_writes_after, fail_commit);
}

}  // namespace varnoka::testing
