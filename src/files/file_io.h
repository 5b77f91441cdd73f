// SPDX-License-Identifier: Apache-2.0
// The file layer under the container drivers. Reads and writes go in large
// chunks; output lands in a temporary file in the destination's folder, is
// flushed to the disk, and takes the destination's name only when Commit
// succeeds, so a failed, cancelled or interrupted run never leaves a partial
// file or empties an existing one.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace varnoka {

// A file whatever name it goes by: two names with the same identity are the
// same file.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// Why a file could not be opened, read, written or given its name: the
// system's error number, or one of the layer's own refusals. The front ends
// put it into words.
struct FileError {
  enum class Kind {
    kNone,
    kSystem,          // `system_error` holds the errno value
    kNotRegularFile,  // the name holds a folder, device, FIFO, socket or link
    kIsTheInput,      // the output would be written into the file being read
    kIsProtected,     // the name holds the file no output may touch (the key image)
    kExists,          // the name is taken and the output was not to replace it
    kIsAnOperand,     // the name holds a file the same run reads (front ends' refusal)
    kChanged,         // the input grew, shrank or was rewritten while it was read
  };
  Kind kind = Kind::kNone;
  int system_error = 0;

  static FileError System(int error) { return {Kind::kSystem, error}; }
  static FileError Refusal(Kind kind) { return {kind, 0}; }
  explicit operator bool() const { return kind != Kind::kNone; }
};

class InputFile {
 public:
  virtual ~InputFile() = default;
  // Up to `capacity` bytes in file order: the count read, 0 at the end of the
  // file, or -1 when the read failed (Error() says why). A regular file that
  // grows, shrinks or is rewritten while it is read fails with kChanged,
  // at the latest where its end should be: what was read is not one
  // state of the file. One that reports a size of 0 (the kernel's
  // pseudo-files, such as /proc/cpuinfo) is read to its end, and fails only
  // if it no longer reports 0 there.
  virtual long Read(uint8_t* buffer, size_t capacity) = 0;
  // The size when the input is a regular file; used only for progress.
  virtual std::optional<uint64_t> Size() const { return std::nullopt; }
  // The file being read, when the system can name it.
  virtual std::optional<FileIdentity> Identity() const { return std::nullopt; }
  // The permission bits of a regular file, which its outputs take over.
  virtual std::optional<uint32_t> Permissions() const { return std::nullopt; }
  virtual FileError Error() const { return FileError::System(EIO); }

  // Positioned reading, for a regular file whose size is known: the bytes
  // from where Read stands to the end, which ReadAt may then fetch in any
  // order, from several threads at once. Nothing for a stream (a pipe, a
  // terminal, a pseudo-file that reports a size of 0), which only Read can
  // give, in order. Read is not called again once ReadAt has been.
  virtual std::optional<uint64_t> Remaining() const { return std::nullopt; }
  // Exactly `size` bytes from `offset` bytes past where Read stood; false
  // when the read failed or the file ended sooner (kChanged), with Error
  // saying why.
  virtual bool ReadAt(uint8_t* /*buffer*/, size_t /*size*/, uint64_t /*offset*/) { return false; }
  // After the last ReadAt: false, with kChanged, when the file grew or was
  // rewritten since it was opened. What was read is then not one state of it.
  virtual bool ReadAtEnded() { return true; }
};

class OutputFile {
 public:
  // Discards everything written unless Commit succeeded.
  virtual ~OutputFile() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Flushes the output to the disk, then gives it its final name. A regular
  // file already under that name is replaced only with `replace`; without it
  // Commit fails with kExists and may be called again. On any failure nothing
  // is published and a file under the name stays as it was.
  virtual bool Commit(bool replace) = 0;
  // Why the last Write, WriteAt or Commit failed.
  virtual FileError Error() const = 0;

  // Whether WriteAt may be used: the output can be written anywhere, unlike
  // a pipe or a terminal, which take bytes in order only.
  virtual bool WritesAnywhere() const { return false; }
  // Writes `size` bytes at `offset` bytes past the end of what Write wrote,
  // in any order and from several threads at once, ranges never
  // overlapping. Write is not called again once WriteAt has been.
  virtual bool WriteAt(const uint8_t* /*data*/, size_t /*size*/, uint64_t /*offset*/) {
    return false;
  }
};

// What an output needs to know besides its name.
struct OutputRequest {
  std::string path;
  // The input's permission bits, which the output takes (setuid, setgid and
  // sticky left out) whether or not it replaces a file; without them it gets
  // what the process's umask allows. The output is always a new file owned
  // by the process: a replaced file's owner and mode are never kept.
  std::optional<uint32_t> permissions;
  // The file being read: an output is never written into it (though it may
  // replace it by name, once complete).
  std::optional<FileIdentity> reading;
  // A file an output may neither be written into nor replace.
  std::optional<FileIdentity> protected_file;
};

// What a name holds, looked at without following a symbolic link.
struct NameStatus {
  enum class Kind { kAbsent, kRegularFile, kOther };
  Kind kind = Kind::kAbsent;
  FileIdentity identity;  // when the kind is not kAbsent
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null, with `error` set, when the file cannot be opened for reading.
  virtual std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) = 0;
  // Null, with `error` set, when the destination's folder cannot take a new
  // file.
  virtual std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request,
                                                   FileError& error) = 0;
  virtual NameStatus Examine(const std::string& path) = 0;

  std::unique_ptr<InputFile> OpenInput(const std::string& path) {
    FileError ignored;
    return OpenInput(path, ignored);
  }
};

// The machine's files.
FileSystem& RealFileSystem();

// Writes all of `data` to a file descriptor, through interruptions and short
// writes; false when a write fails, with errno set.
bool WriteAll(int fd, const uint8_t* data, size_t size);
// The same at `offset`, leaving the descriptor's position where it was.
bool WriteAllAt(int fd, const uint8_t* data, size_t size, uint64_t offset);

// What an open file descriptor is, for the layers that hold one themselves.
std::optional<FileIdentity> IdentityOf(int fd);
bool IsRegularFile(int fd);
// The file a path leads to, following symbolic links.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// Asks the system to start bringing the first part of a regular file into
// memory and returns at once, so that a file on a slow disk is being read
// while the program does other work first (decoding the key picture).
// Silent when the file cannot be opened or is no regular file: the run that
// reads it says so when it opens it.
void StartReadingAhead(const std::string& path);

// Removes the temporary names of every output still being written. Safe to
// call from a signal handler; process_signals::Install makes every signal
// that ends the process call it first.
void DiscardPendingOutputs() noexcept;

}  // namespace varnoka
