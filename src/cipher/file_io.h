// The file layer under the container drivers. Reads and writes go in large
// chunks; output lands in a temporary file in the destination's folder and
// takes the destination's name only when Commit succeeds, so a failed,
// cancelled or interrupted run never leaves a partial file or empties an
// existing one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnoka {

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to `capacity` bytes in file order: the count read, 0 at the end of the
  // file, or -1 when the read failed.
  virtual long Read(uint8_t* buffer, size_t capacity) = 0;
  // The size when the input is a regular file; used only for progress.
  virtual std::optional<uint64_t> Size() const { return std::nullopt; }
};

class OutputFile {
 public:
  // Discards everything written unless Commit succeeded.
  virtual ~OutputFile() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Makes the output appear under its final name. Replaces an existing file
  // only when the output was created with `replace`.
  virtual bool Commit() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  virtual std::unique_ptr<InputFile> OpenInput(const std::string& path) = 0;
  // Null when the destination's folder cannot take a new file.
  virtual std::unique_ptr<OutputFile> CreateOutput(const std::string& path, bool replace) = 0;
  virtual bool Exists(const std::string& path) = 0;
};

// The machine's files.
FileSystem& RealFileSystem();

// Writes all of `data` to a file descriptor, through interruptions and short
// writes; false when a write fails.
bool WriteAll(int fd, const uint8_t* data, size_t size);

// Removes the temporary file of any output still being written. Safe to call
// from a signal handler; the command-line front end calls it on SIGINT and
// SIGTERM.
void DiscardPendingOutputs() noexcept;

}  // namespace varnoka
