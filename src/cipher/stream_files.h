// SPDX-License-Identifier: Apache-2.0
// Files as byte streams, for front ends whose files are no paths on this
// machine: a browser hands over the files the user chose and takes an output
// through its save picker or as a download. The drivers run over it exactly
// as over the machine's files; the names are the front end's own keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "files/file_io.h"

namespace varnoka {

// One file being read, front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // As InputFile::Read: the count read, 0 at the end, -1 when the read failed.
  virtual long Read(uint8_t* buffer, size_t capacity) = 0;
  virtual std::optional<uint64_t> Size() const { return std::nullopt; }
};

// One output being made. Nothing of it counts as saved until Finish: a run
// that ends any other way calls Abandon, and the front end then keeps nothing
// of what was written.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual bool Write(const uint8_t* data, size_t size) = 0;
  // Everything is written: the output may now be handed to the user.
  virtual bool Finish() = 0;
  virtual void Abandon() = 0;
};

// A FileSystem whose files the front end supplies by name. There is no
// folder to look into: every output name counts as free, and whether an
// existing file may be replaced is for the front end's own save dialog.
class StreamFileSystem : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenInput(const std::string& name, FileError& error) override;
  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request, FileError& error) override;
  NameStatus Examine(const std::string& name) override;
  using FileSystem::OpenInput;

 protected:
  // Null when there is no such file (the run then reports it as unopenable).
  virtual std::unique_ptr<ByteSource> OpenSource(const std::string& name) = 0;
  // Null when the output cannot be made.
  virtual std::unique_ptr<ByteSink> OpenSink(const std::string& name) = 0;
};

}  // namespace varnoka
