#include "cli/standard_streams.h"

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
      if (errno != EINTR) return -1;
    }
  }
};

// Bytes already written to a pipe cannot be taken back, so a failed run may
// leave part of its output behind; the exit status tells the reader.
class StdoutFile final : public OutputFile {
 public:
  bool Write(const uint8_t* data, size_t size) override {
    return WriteAll(STDOUT_FILENO, data, size);
  }
  bool Commit() override { return true; }
};

}  // namespace

std::unique_ptr<InputFile> StandardStreamFileSystem::OpenInput(const std::string& path) {
  if (stdin_path_ && path == *stdin_path_) return std::make_unique<StdinFile>();
  return RealFileSystem().OpenInput(path);
}

std::unique_ptr<OutputFile> StandardStreamFileSystem::CreateOutput(const std::string& path,
                                                                   bool replace) {
  if (to_stdout_) return std::make_unique<StdoutFile>();
  return RealFileSystem().CreateOutput(path, replace);
}

bool StandardStreamFileSystem::Exists(const std::string& path) {
  return !to_stdout_ && RealFileSystem().Exists(path);
}

}  // namespace varnoka::cli
