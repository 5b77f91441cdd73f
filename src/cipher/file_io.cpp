#include "cipher/file_io.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <random>

namespace varnoka {
namespace {

// The temporary name of the one output that may be pending when a signal
// arrives (only the mkstemp fallback has a name to remove; an O_TMPFILE
// output vanishes by itself with the process).
char g_pending_name[4096];
std::atomic<bool> g_pending{false};

mode_t DefaultFileMode() {
  static const mode_t mode = [] {
    const mode_t mask = umask(0);
    umask(mask);
    return static_cast<mode_t>(0666 & ~mask);
  }();
  return mode;
}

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

std::string RandomSuffix() {
  static thread_local std::mt19937_64 gen{std::random_device{}()};
  static const char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::string s(10, '0');
  for (char& c : s) c = kDigits[gen() % 36];
  return s;
}

class PosixInputFile final : public InputFile {
 public:
  explicit PosixInputFile(int fd) : fd_(fd) {}
  ~PosixInputFile() override { close(fd_); }

  long Read(uint8_t* buffer, size_t capacity) override {
    for (;;) {
      const ssize_t n = read(fd_, buffer, capacity);
      if (n >= 0) return static_cast<long>(n);
      if (errno != EINTR) return -1;
    }
  }

  std::optional<uint64_t> Size() const override {
    struct stat st;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<uint64_t>(st.st_size);
  }

 private:
  int fd_;
};

class PosixOutputFile final : public OutputFile {
 public:
  PosixOutputFile(int fd, std::string target, std::string temp_name, bool replace)
      : fd_(fd), target_(std::move(target)), temp_name_(std::move(temp_name)), replace_(replace) {}

  ~PosixOutputFile() override {
    if (fd_ >= 0) close(fd_);
    if (!committed_ && !temp_name_.empty()) {
      unlink(temp_name_.c_str());
      g_pending.store(false);
    }
  }

  bool Write(const uint8_t* data, size_t size) override { return WriteAll(fd_, data, size); }

  bool Commit() override {
    if (committed_) return true;
    if (temp_name_.empty()) {
      // Anonymous file: give it a name. linkat refuses an existing name, which
      // is exactly the no-replace rule; to replace, link beside it and rename.
      const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
      if (!replace_) {
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW) != 0) {
          return false;
        }
      } else {
        const std::string side =
            DirectoryOf(target_) + "/." + BaseNameOf(target_) + "." + RandomSuffix() + ".tmp";
        if (linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, side.c_str(), AT_SYMLINK_FOLLOW) != 0) {
          return false;
        }
        if (rename(side.c_str(), target_.c_str()) != 0) {
          unlink(side.c_str());
          return false;
        }
      }
    } else {
      const unsigned flags = replace_ ? 0 : RENAME_NOREPLACE;
      if (renameat2(AT_FDCWD, temp_name_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
        return false;
      }
      g_pending.store(false);
    }
    if (close(fd_) != 0) {
      fd_ = -1;
      committed_ = true;  // the name is in place; a late close error is still a failure
      return false;
    }
    fd_ = -1;
    committed_ = true;
    return true;
  }

 private:
  int fd_;
  std::string target_;
  std::string temp_name_;  // empty for an anonymous O_TMPFILE output
  bool replace_;
  bool committed_ = false;
};

class PosixFileSystem final : public FileSystem {
 public:
  std::unique_ptr<InputFile> OpenInput(const std::string& path) override {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      close(fd);
      return nullptr;
    }
    return std::make_unique<PosixInputFile>(fd);
  }

  std::unique_ptr<OutputFile> CreateOutput(const std::string& path, bool replace) override {
    if (path.empty() || path.back() == '/') return nullptr;
    const std::string dir = DirectoryOf(path);
    int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, DefaultFileMode());
    if (fd >= 0) return std::make_unique<PosixOutputFile>(fd, path, std::string(), replace);
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return nullptr;

    // The folder's file system has no anonymous files: use a hidden name.
    std::string temp = dir + "/." + BaseNameOf(path) + ".XXXXXX";
    fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    fchmod(fd, DefaultFileMode());
    if (temp.size() < sizeof g_pending_name) {
      std::memcpy(g_pending_name, temp.c_str(), temp.size() + 1);
      g_pending.store(true);
    }
    return std::make_unique<PosixOutputFile>(fd, path, temp, replace);
  }

  bool Exists(const std::string& path) override {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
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

FileSystem& RealFileSystem() {
  static PosixFileSystem fs;
  return fs;
}

void DiscardPendingOutputs() noexcept {
  if (g_pending.exchange(false)) unlink(g_pending_name);
}

}  // namespace varnoka
