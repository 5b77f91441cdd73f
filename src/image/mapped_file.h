// SPDX-License-Identifier: Apache-2.0
// A picture file's bytes, mapped read-only instead of read whole: recognition
// touches only the pages of the headers it looks at, so a large file that is
// no picture costs nothing, and a decoder that reads front to back gives the
// pages behind it back as it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "image/decoder.h"
#include "image/load_report.h"
#include "platform/process_signals.h"

namespace varnoka {

class MappedFile final : public InputPages {
 public:
  // Maps a regular file. On failure IsOpen is false and Failure says why.
  explicit MappedFile(const std::string& path);
  ~MappedFile() override;
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  bool IsOpen() const { return open_; }
  // Why IsOpen is false.
  const FileError& Failure() const { return failure_; }
  // Never null, even for an empty file.
  const uint8_t* data() const { return data_; }
  size_t size() const { return size_; }

  // True once a read fell on a page the file no longer has: another program
  // cut the file short while it was being read. Such reads gave zeros, so a
  // picture decoded meanwhile is not the file's.
  bool Changed() const;

  // Gives back the pages wholly before `position`, in steps large enough to
  // be worth a system call. Reading them again reads the file again.
  void DoneBefore(const uint8_t* position) override;

 private:
  bool open_ = false;
  FileError failure_;
  const uint8_t* data_;
  size_t size_ = 0;
  size_t mapped_ = 0;    // bytes of the mapping, whole pages
  size_t released_ = 0;  // bytes from the start already given back
  // Turns a read past the end of a file cut short into zeros and a failure.
  process_signals::MappingWatch guard_;
};

}  // namespace varnoka
