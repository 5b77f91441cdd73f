// SPDX-License-Identifier: Apache-2.0
#include "cli/standard_streams.h"

#include "cli/terminal.h"

#include <unistd.h>

#include <cerrno>

namespace varnoka::cli {
namespace {

class StdinFile final : public InputFile {
 public:
  long Read(uint8_t* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = read(STDIN_FILENO, buffer, capacity);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) {
        error_ = errno;
        return -1;
      }
    }
  }
  std::optional<FileIdentity> Identity() const override { return IdentityOf(STDIN_FILENO); }
  FileError Error() const override { return FileError::System(error_); }

 private:
  int error_ = EIO;
};

// Bytes already written to a pipe cannot be taken back, so a failed run may
// leave part of its output behind; the exit status tells the reader.
class StdoutFile final : public OutputFile {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    if (WriteAll(STDOUT_FILENO, data, size)) return true;
    error_ = errno;
    if (error_ == EPIPE) StandardOutputFailed(error_);  // ends the program quietly
    return false;
  }
  bool Commit(bool) override { return true; }
  FileError Error() const override { return FileError::System(error_); }

 private:
  int error_ = EIO;
};

}  // namespace

std::unique_ptr<InputFile> StandardStreamFileSystem::OpenInput(const std::string& path,
                                                               FileError& error) {
  if (stdin_path_ && path == *stdin_path_) return std::make_unique<StdinFile>();
  return RealFileSystem().OpenInput(path, error);
}

std::unique_ptr<OutputFile> StandardStreamFileSystem::CreateOutput(const OutputRequest& request,
                                                                   FileError& error) {
  if (!to_stdout_) {
    if (operands_.Refuse(request.path, error)) return nullptr;
    return RealFileSystem().CreateOutput(request, error);
  }
  // Only a regular file can be both: a terminal or /dev/null read and written
  // at once is no harm.
  if (IsRegularFile(STDOUT_FILENO)) {
    const std::optional<FileIdentity> out = IdentityOf(STDOUT_FILENO);
    if (out && out == request.reading) {
      error = FileError::Refusal(FileError::Kind::kIsTheInput);
      return nullptr;
    }
    if (out && out == request.protected_file) {
      error = FileError::Refusal(FileError::Kind::kIsProtected);
      return nullptr;
    }
  }
  return std::make_unique<StdoutFile>();
}

NameStatus StandardStreamFileSystem::Examine(const std::string& path) {
  if (to_stdout_) return {};
  return RealFileSystem().Examine(path);
}

}  // namespace varnoka::cli
