// SPDX-License-Identifier: Apache-2.0
#include "support/system_faults.h"

#include <fcntl.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>

namespace varnoka::testing {
namespace {

SystemFaults g_faults;

// The errno a hook asks for, or 0.
template <typename Hook, typename... Args>
int Ask(const Hook& hook, Args... args) {
  return hook ? hook(args...) : 0;
}

}  // namespace

ScopedSystemFaults::ScopedSystemFaults(SystemFaults faults) {
  g_faults = std::move(faults);
}

ScopedSystemFaults::~ScopedSystemFaults() {
  g_faults = SystemFaults();
}

bool IsOutputFile(int fd) {
  struct stat st;
  const int flags = fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY && fstat(fd, &st) == 0 &&
         S_ISREG(st.st_mode);
}

}  // namespace varnoka::testing

using varnoka::testing::Ask;
using varnoka::testing::g_faults;

extern "C" {

int __real_fdatasync(int fd);
int __real_close(int fd);
int __real_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags);
int __real_renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath);
int __real_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                     unsigned flags);
int __real_openat(int dirfd, const char* path, int flags, ...);
int __real_faccessat(int dirfd, const char* path, int mode, int flags);
ssize_t __real_write(int fd, const void* data, size_t size);
ssize_t __real_pread(int fd, void* data, size_t size, off_t offset);
ssize_t __real_pwrite(int fd, const void* data, size_t size, off_t offset);

int __wrap_fdatasync(int fd) {
  if (const int error = Ask(g_faults.fdatasync, fd)) {
    errno = error;
    return -1;
  }
  return __real_fdatasync(fd);
}

int __wrap_close(int fd) {
  const int error = Ask(g_faults.close, fd);
  const int result = __real_close(fd);
  if (error) {
    errno = error;
    return -1;
  }
  return result;
}

int __wrap_linkat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath, int flags) {
  if (const int error = Ask(g_faults.linkat, oldpath, newpath)) {
    errno = error;
    return -1;
  }
  return __real_linkat(olddirfd, oldpath, newdirfd, newpath, flags);
}

int __wrap_renameat(int olddirfd, const char* oldpath, int newdirfd, const char* newpath) {
  if (const int error = Ask(g_faults.rename, oldpath, newpath)) {
    errno = error;
    return -1;
  }
  return __real_renameat(olddirfd, oldpath, newdirfd, newpath);
}

int __wrap_renameat2(int olddirfd, const char* oldpath, int newdirfd, const char* newpath,
                     unsigned flags) {
  if (const int error = Ask(g_faults.rename, oldpath, newpath)) {
    errno = error;
    return -1;
  }
  return __real_renameat2(olddirfd, oldpath, newdirfd, newpath, flags);
}

int __wrap_openat(int dirfd, const char* path, int flags, ...) {
  mode_t mode = 0;
  if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  if (const int error = Ask(g_faults.openat, path, flags)) {
    errno = error;
    return -1;
  }
  return __real_openat(dirfd, path, flags, mode);
}

int __wrap_faccessat(int dirfd, const char* path, int mode, int flags) {
  if (const int error = Ask(g_faults.faccessat, path)) {
    errno = error;
    return -1;
  }
  return __real_faccessat(dirfd, path, mode, flags);
}

ssize_t __wrap_write(int fd, const void* data, size_t size) {
  if (const int error = Ask(g_faults.write, fd, size)) {
    errno = error;
    return -1;
  }
  return __real_write(fd, data, size);
}

ssize_t __wrap_pread(int fd, void* data, size_t size, off_t offset) {
  if (const int error = Ask(g_faults.pread, fd, std::ref(size), static_cast<uint64_t>(offset))) {
    errno = error;
    return -1;
  }
  return __real_pread(fd, data, size, offset);
}

ssize_t __wrap_pwrite(int fd, const void* data, size_t size, off_t offset) {
  if (const int error = Ask(g_faults.pwrite, fd, std::ref(size), static_cast<uint64_t>(offset))) {
    errno = error;
    return -1;
  }
  return __real_pwrite(fd, data, size, offset);
}

}  // extern "C"
