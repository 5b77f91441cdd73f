// SPDX-License-Identifier: Apache-2.0
#include "files/file_io.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <utility>

#include "files/write_behind.h"
#include "platform/process_signals.h"

namespace varnoka {
namespace {

// How often Commit looks again when the final name changes between its look
// and the link or rename. Each change needs another process racing this one
// for the same name; a name that keeps changing after this many looks is
// reported as busy (EAGAIN) rather than fought over without end.
constexpr int kPublishAttempts = 8;

// While an output has a name that is not yet its final one (a temporary file
// on a file system without anonymous files, or the side name a replacing
// output is linked under before the rename), the name is recorded with the
// signal handlers, which remove it if a signal ends the process first.
class TempName {
 public:
  TempName() = default;
  TempName(TempName&& other) noexcept
      : name_(std::exchange(other.name_, {})), pending_(std::move(other.pending_)) {}
  TempName& operator=(TempName&&) = delete;
  ~TempName() { Forget(); }

  // Picks a fresh random name in the folder and records it; false, with no
  // name chosen, when it cannot be recorded (errno ENOMEM): a file under it
  // could then outlive the process.
  bool Choose(int dir_fd) {
    Forget();
    static thread_local std::mt19937_64 gen{std::random_device{}()};
    static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Short, so that any final name that fits the folder leaves room for it.
    std::string name = ".varnoka-";
    for (int i = 0; i < 12; ++i) name += kDigits[gen() % 36];
    name += ".tmp";
    static_assert(sizeof ".varnoka-123456789012.tmp" <= process_signals::kPendingNameSize);
    if (!pending_.Record(dir_fd, name.c_str())) {
      errno = ENOMEM;
      return false;
    }
    name_ = std::move(name);
    return true;
  }

  // The name no longer exists (renamed or removed).
  void Forget() {
    pending_.Forget();
    name_.clear();
  }

  const std::string& name() const { return name_; }
  bool empty() const { return name_.empty(); }

 private:
  std::string name_;
  process_signals::PendingName pending_;
};

// --- Paths -------------------------------------------------------------------

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ProcPathOf(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// The permission bits a new file gets from the umask, read without changing
// it (another thread may be creating files). Nothing when the system does not
// say; the output then stays private to its owner.
std::optional<uint32_t> UmaskPermissions() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) != 0) continue;
    const uint32_t mask = static_cast<uint32_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0666u & ~mask;
  }
  return std::nullopt;
}

// Creates a fresh private temporary file in the folder, recorded in `temp`.
int CreateNamedTemp(int dir_fd, TempName& temp) {
  for (;;) {
    if (!temp.Choose(dir_fd)) return -1;
    const int fd = openat(dir_fd, temp.name().c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) {
      if (fd < 0) temp.Forget();
      return fd;
    }
  }
}

class PosixInputFile final : public InputFile {
 public:
  PosixInputFile(int fd, const struct stat& st) : fd_(fd), st_(st) {}
  ~PosixInputFile() override { close(fd_); }

  long Read(uint8_t* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, capacity);
      if (n > 0) {
        read_ += static_cast<uint64_t>(n);
        if (KnownSize() && read_ > static_cast<uint64_t>(st_.st_size)) return Changed();
        return static_cast<long>(n);
      }
      if (n == 0) return S_ISREG(st_.st_mode) && !Unchanged(read_) ? Changed() : 0;
      if (errno != EINTR) {
        Fail(FileError::System(errno));
        return -1;
      }
    }
  }

  std::optional<uint64_t> Size() const override {
    if (!S_ISREG(st_.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st_.st_size);
  }
  std::optional<FileIdentity> Identity() const override { return IdentityOf(st_); }
  std::optional<uint32_t> Permissions() const override {
    if (!S_ISREG(st_.st_mode)) return std::nullopt;
    return static_cast<uint32_t>(st_.st_mode & 0777);
  }
  FileError Error() const override {
    std::lock_guard lock(error_mutex_);
    return error_;
  }

  std::optional<uint64_t> Remaining() const override {
    if (!KnownSize() || read_ > static_cast<uint64_t>(st_.st_size)) return std::nullopt;
    return static_cast<uint64_t>(st_.st_size) - read_;
  }

  bool ReadAt(uint8_t* buffer, size_t size, uint64_t offset) override {
    const uint64_t start = read_ + offset;
    size_t got = 0;
    while (got < size) {
      const ssize_t n = pread(fd_, buffer + got, size - got, static_cast<off_t>(start + got));
      if (n > 0) {
        got += static_cast<size_t>(n);
      } else if (n == 0) {
        return Fail(FileError::Refusal(FileError::Kind::kChanged));  // cut short
      } else if (errno != EINTR) {
        return Fail(FileError::System(errno));
      }
    }
    return true;
  }

  bool ReadAtEnded() override {
    return Unchanged(static_cast<uint64_t>(st_.st_size)) ||
           Fail(FileError::Refusal(FileError::Kind::kChanged));
  }

 private:
  // A regular file that says it is empty may still have content: the
  // kernel's pseudo-files (/proc/cpuinfo) report a size of 0 and make their
  // bytes as they are read. Such a file is read to its end; an empty file
  // that grows meanwhile is still caught at the end, by its size.
  bool KnownSize() const { return S_ISREG(st_.st_mode) && st_.st_size > 0; }

  // At the end of the file: as long as it was when opened, and not written
  // since (a rewrite of the same length changes the modification time).
  bool Unchanged(uint64_t read) const {
    struct stat now;
    if (KnownSize() && read != static_cast<uint64_t>(st_.st_size)) return false;
    if (fstat(fd_, &now) != 0) return true;  // nothing new to go by
    return now.st_size == st_.st_size && now.st_mtim.tv_sec == st_.st_mtim.tv_sec &&
           now.st_mtim.tv_nsec == st_.st_mtim.tv_nsec;
  }

  long Changed() {
    Fail(FileError::Refusal(FileError::Kind::kChanged));
    return -1;
  }

  // Positioned reads fail on several threads at once: the first reason is
  // the one reported.
  bool Fail(FileError error) {
    std::lock_guard lock(error_mutex_);
    if (!failed_) error_ = error;
    failed_ = true;
    return false;
  }

  int fd_;
  struct stat st_;
  uint64_t read_ = 0;  // by Read; positioned reads count from here
  mutable std::mutex error_mutex_;
  FileError error_ = FileError::System(EIO);
  bool failed_ = false;
};

// An output being written: an anonymous file (O_TMPFILE) where the folder's
// file system has them and /proc can name them, otherwise a hidden temporary
// file. Either way the final name appears only in Commit.
class PosixOutputFile final : public OutputFile {
 public:
  // Takes ownership of both descriptors; `temp` is the temporary's name, or
  // empty for an anonymous file.
  PosixOutputFile(int dir_fd, std::string name, int fd, TempName temp, const OutputRequest& request)
      : dir_fd_(dir_fd),
        name_(std::move(name)),
        fd_(fd),
        temp_(std::move(temp)),
        permissions_(request.permissions),
        protected_file_(request.protected_file) {}

  ~PosixOutputFile() override {
    write_behind_.Stop();
    if (fd_ >= 0) close(fd_);
    if (!temp_.empty()) unlinkat(dir_fd_, temp_.name().c_str(), 0);
    temp_.Forget();
    close(dir_fd_);
  }

  bool Write(const uint8_t* data, size_t size) override {
    if (!WriteAll(fd_, data, size)) return Fail(FileError::System(errno));
    by_write_ += size;
    return Handed(size);
  }

  bool WritesAnywhere() const override { return true; }

  bool WriteAt(const uint8_t* data, size_t size, uint64_t offset) override {
    const uint64_t start = by_write_ + offset;
    if (!WriteAllAt(fd_, data, size, start)) return Fail(FileError::System(errno));
    return Handed(size);
  }

  bool Commit(bool replace) override {
    if (published_) return true;
    if (broken_) return false;
    // Whether the name is taken is judged now, not when the run started:
    // another run may have created or replaced it meanwhile. A name that
    // changes between the look and the link is looked at again.
    for (int attempt = 0; attempt < kPublishAttempts; ++attempt) {
      struct stat st;
      const bool taken = fstatat(dir_fd_, name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
      if (!taken && errno != ENOENT) return Fail(FileError::System(errno));
      if (taken) {
        if (!S_ISREG(st.st_mode)) return Fail(FileError::Refusal(FileError::Kind::kNotRegularFile));
        if (protected_file_ == IdentityOf(st)) {
          return Fail(FileError::Refusal(FileError::Kind::kIsProtected));
        }
        if (!replace) return Fail(FileError::Refusal(FileError::Kind::kExists));
      }
      SetPermissions();
      if (!Flush()) return false;
      const Published result = taken ? Replace() : Link();
      if (result == Published::kFailed) return false;
      if (result == Published::kDone) {
        published_ = true;
        SyncFolder();
        return true;
      }
    }
    return Fail(FileError::System(EAGAIN));
  }

  FileError Error() const override {
    std::lock_guard lock(error_mutex_);
    return error_;
  }

 private:
  enum class Published { kDone, kNameChanged, kFailed };

  bool Fail(FileError error) {
    std::lock_guard lock(error_mutex_);
    error_ = error;
    return false;
  }

  // `size` more bytes are in the file. A flush behind the writing that
  // failed fails the output here already, not only at Commit.
  bool Handed(size_t size) {
    const int error = write_behind_.Wrote(size);
    return error == 0 || Fail(FileError::System(error));
  }

  // The output is a new file, whatever it replaces: owned by whoever runs
  // the program (the temporary already is), with the input's permission
  // bits, or what the umask allows when there is no input file. A replaced
  // file's owner and mode are never taken over: a file another user left
  // world-readable under the name would otherwise hand them the plaintext.
  // setuid, setgid and sticky are dropped. A failure leaves the temporary
  // private (0600).
  void SetPermissions() {
    uint32_t permissions = 0600;
    if (permissions_) {
      permissions = *permissions_ & 0777;
    } else if (auto from_umask = UmaskPermissions()) {
      permissions = *from_umask;
    }
    fchmod(fd_, permissions);
  }

  // Everything written reaches the disk, and every error the file system
  // keeps for close (NFS, quotas) is heard, before the output has a name.
  // close() reports those errors on every descriptor of the file, so closing
  // a duplicate hears them while the original stays open for the link.
  bool Flush() {
    if (flushed_) return true;
    if (const int error = write_behind_.Stop()) {
      broken_ = true;
      return Fail(FileError::System(error));
    }
    if (fdatasync(fd_) != 0) {
      broken_ = true;  // the failed pages are lost; a retry cannot succeed
      return Fail(FileError::System(errno));
    }
    const int duplicate = dup(fd_);
    if (duplicate < 0) return Fail(FileError::System(errno));
    if (close(duplicate) != 0) {
      broken_ = true;
      return Fail(FileError::System(errno));
    }
    flushed_ = true;
    return true;
  }

  // Gives the output a name where none is, never replacing anything.
  Published Link() {
    if (temp_.empty()) {
      if (linkat(AT_FDCWD, ProcPathOf(fd_).c_str(), dir_fd_, name_.c_str(), AT_SYMLINK_FOLLOW) ==
          0) {
        return Published::kDone;
      }
      if (errno == EEXIST) return Published::kNameChanged;
      if (errno != ENOENT) return Failed(errno);
      if (!CopyToNamedTemp()) return Published::kFailed;
    }
    if (renameat2(dir_fd_, temp_.name().c_str(), dir_fd_, name_.c_str(), RENAME_NOREPLACE) == 0) {
      temp_.Forget();
      return Published::kDone;
    }
    if (errno == EEXIST) return Published::kNameChanged;
    if (errno != EINVAL && errno != ENOSYS) return Failed(errno);
    // A file system without RENAME_NOREPLACE: a hard link is just as atomic.
    if (linkat(dir_fd_, temp_.name().c_str(), dir_fd_, name_.c_str(), 0) != 0) {
      return errno == EEXIST ? Published::kNameChanged : Failed(errno);
    }
    unlinkat(dir_fd_, temp_.name().c_str(), 0);
    temp_.Forget();
    return Published::kDone;
  }

  // Puts the output in place of the regular file under the name. An
  // anonymous file first gets a short side name beside it, since only a
  // rename replaces a name in one step.
  Published Replace() {
    if (temp_.empty() && !NameAnonymousFile()) return Published::kFailed;
    if (renameat(dir_fd_, temp_.name().c_str(), dir_fd_, name_.c_str()) != 0) {
      return Failed(errno);
    }
    temp_.Forget();
    return Published::kDone;
  }

  Published Failed(int error) {
    Fail(FileError::System(error));
    return Published::kFailed;
  }

  bool NameAnonymousFile() {
    for (;;) {
      if (!temp_.Choose(dir_fd_)) return Fail(FileError::System(errno));
      if (linkat(AT_FDCWD, ProcPathOf(fd_).c_str(), dir_fd_, temp_.name().c_str(),
                 AT_SYMLINK_FOLLOW) == 0) {
        return true;
      }
      const int error = errno;
      temp_.Forget();
      if (error == ENOENT) return CopyToNamedTemp();
      if (error != EEXIST) return Fail(FileError::System(error));
    }
  }

  // Without /proc an anonymous file cannot be linked: its bytes move into a
  // named temporary file instead, which is then flushed like the first.
  bool CopyToNamedTemp() {
    struct stat st;
    if (fstat(fd_, &st) != 0) return Fail(FileError::System(errno));
    const int copy = CreateNamedTemp(dir_fd_, temp_);
    if (copy < 0) return Fail(FileError::System(errno));
    constexpr size_t kBuffer = size_t{1} << 20;
    const std::unique_ptr<uint8_t[]> buffer(new uint8_t[kBuffer]);
    off_t offset = 0;
    for (;;) {
      const ssize_t n = pread(fd_, buffer.get(), kBuffer, offset);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 || (n > 0 && !WriteAll(copy, buffer.get(), static_cast<size_t>(n)))) {
        const int error = errno;
        close(copy);
        unlinkat(dir_fd_, temp_.name().c_str(), 0);
        temp_.Forget();
        return Fail(FileError::System(error));
      }
      if (n == 0) break;
      offset += n;
    }
    fchmod(copy, st.st_mode & 0777);
    close(fd_);
    fd_ = copy;
    flushed_ = false;
    return Flush();
  }

  // The new name itself reaches the disk too; the output is in place either
  // way, so a failure here changes nothing.
  void SyncFolder() {
    const int folder = openat(dir_fd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    fsync(folder);
    close(folder);
  }

  int dir_fd_;        // the destination's folder (O_PATH)
  std::string name_;  // the final name within it
  int fd_;
  TempName temp_;  // empty while the output is anonymous
  std::optional<uint32_t> permissions_;
  std::optional<FileIdentity> protected_file_;
  mutable std::mutex error_mutex_;
  FileError error_;
  uint64_t by_write_ = 0;  // bytes written by Write; WriteAt's offsets count from here
  WriteBehind write_behind_{fd_};
  bool flushed_ = false;
  bool broken_ = false;
  bool published_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  using FileSystem::OpenInput;

  std::unique_ptr<InputFile> OpenInput(const std::string& path, FileError& error) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      error = FileError::System(errno);
      return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      error = FileError::System(S_ISDIR(st.st_mode) ? EISDIR : errno);
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd, st);
  }

  std::unique_ptr<OutputFile> CreateOutput(const OutputRequest& request,
                                           FileError& error) override {
    const std::string name = BaseNameOf(request.path);
    if (name.empty() || name == "." || name == "..") {
      error = FileError::System(request.path.empty() ? ENOENT : EISDIR);
      return nullptr;
    }
    if (name.size() > NAME_MAX) {
      // Found now rather than after the whole input was processed.
      error = FileError::System(ENAMETOOLONG);
      return nullptr;
    }
    const int dir_fd = open(DirectoryOf(request.path).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (dir_fd < 0) {
      error = FileError::System(errno);
      return nullptr;
    }
    // The output stays private (0600) until Commit gives it its permissions.
    // Readable too, so that its bytes can be copied should /proc vanish.
    int fd = openat(dir_fd, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      // Only /proc can give an anonymous file a name: without it, use a
      // named temporary from the start rather than copy at the end.
      if (faccessat(AT_FDCWD, ProcPathOf(fd).c_str(), F_OK, 0) == 0) {
        return std::make_unique<PosixOutputFile>(dir_fd, name, fd, TempName(), request);
      }
      close(fd);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
      error = FileError::System(errno);
      close(dir_fd);
      return nullptr;
    }
    TempName temp;
    fd = CreateNamedTemp(dir_fd, temp);
    if (fd < 0) {
      error = FileError::System(errno);
      close(dir_fd);
      return nullptr;
    }
    return std::make_unique<PosixOutputFile>(dir_fd, name, fd, std::move(temp), request);
  }

  NameStatus Examine(const std::string& path) override {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return {};
    return {S_ISREG(st.st_mode) ? NameStatus::Kind::kRegularFile : NameStatus::Kind::kOther,
            IdentityOf(st)};
  }
};

}  // namespace

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool WriteAllAt(int fd, const uint8_t* data, size_t size, uint64_t offset) {
  while (size > 0) {
    const ssize_t n = pwrite(fd, data, size, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    offset += static_cast<uint64_t>(n);
  }
  return true;
}

void StartReadingAhead(const std::string& path) {
  // About what a disk delivers while a photograph-sized key decodes; the
  // system's own read-ahead takes over behind it.
  constexpr off_t kAhead = off_t{32} << 20;
  // Only a regular file: opening a FIFO would wait for its writer, and a
  // device may act on being opened (a tape rewinds when closed).
  struct stat st;
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return;
  if (IsRegularFile(fd)) posix_fadvise(fd, 0, kAhead, POSIX_FADV_WILLNEED);
  close(fd);
}

std::optional<FileIdentity> IdentityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return std::nullopt;
  return IdentityOf(st);
}

bool IsRegularFile(int fd) {
  struct stat st;
  return fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

void DiscardPendingOutputs() noexcept {
  process_signals::DiscardPendingNames();
}

}  // namespace varnoka
