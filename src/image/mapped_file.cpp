// SPDX-License-Identifier: Apache-2.0
#include "image/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace varnoka {
namespace {

// What an empty file's data points at.
constexpr uint8_t kNoBytes[1] = {0};
// Pages go back in steps of this size: one system call for every 32 MB read.
constexpr size_t kReleaseStep = size_t{32} << 20;

size_t PageSize() {
  static const size_t size = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  return size;
}

}  // namespace

MappedFile::MappedFile(const std::string& path) : data_(kNoBytes) {
  // Non-blocking, so that naming a FIFO does not wait for a writer; only a
  // regular file is read.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    failure_ = FileError::System(errno);
    return;
  }
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    failure_ = FileError::System(errno);
    close(fd);
    return;
  }
  if (!S_ISREG(st.st_mode) || st.st_size < 0) {
    failure_ = FileError::Refusal(FileError::Kind::kNotRegularFile);
    close(fd);
    return;
  }
  const auto size = static_cast<size_t>(st.st_size);
  if (size > 0) {
    void* p = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      failure_ = FileError::System(errno);
      close(fd);
      return;
    }
    const size_t mapped = (size + PageSize() - 1) / PageSize() * PageSize();
    if (!guard_.Start(p, mapped)) {
      failure_.system_error = ENOMEM;
      munmap(p, mapped);
      close(fd);
      return;
    }
    data_ = static_cast<const uint8_t*>(p);
    size_ = size;
    mapped_ = mapped;
  }
  close(fd);
  open_ = true;
}

MappedFile::~MappedFile() {
  if (mapped_ == 0) return;
  // Unwatched first: the range may be mapped again by anyone once it is
  // unmapped.
  guard_.Stop();
  munmap(const_cast<uint8_t*>(data_), mapped_);
}

bool MappedFile::Changed() const {
  return guard_.Faulted();
}

void MappedFile::DoneBefore(const uint8_t* position) {
  if (position < data_ || position > data_ + size_) return;
  const size_t done = static_cast<size_t>(position - data_) / PageSize() * PageSize();
  if (done < released_ + kReleaseStep) return;
  madvise(const_cast<uint8_t*>(data_) + released_, done - released_, MADV_DONTNEED);
  released_ = done;
}

}  // namespace varnoka
