// The two drivers that write and read ".ncr" containers. Both take the
// front end's services as an interface, so the desktop dialog and the
// command line run the same steps in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/file_io.h"
#include "key/key_state.h"

namespace varnoka {

// Which of a run's two files a report is about.
enum class FileRole { kSource, kOutput };

enum class DestinationKind {
  kContainer,     // where EncryptFile writes the container
  kRestoredFile,  // the base name DecryptFile adds "." and the stored extension to
};

class DriverServices {
 public:
  virtual ~DriverServices() = default;
  virtual void SetStatusText(std::string_view text) = 0;
  virtual void ShowMessage(std::string_view text) = 0;
  // A full path, or nullopt when the user cancels.
  virtual std::optional<std::string> AskDestination(DestinationKind kind) = 0;
  virtual void ShowResultPath(std::string_view path) = 0;

  // The output's final name already exists: may it be replaced? A front end
  // that declines says why itself.
  virtual bool MayReplace(const std::string& /*path*/) { return false; }
  // Bytes of the source handled so far; total is 0 when unknown.
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
  // Polled between chunks; true ends the run and discards the output.
  virtual bool CancelRequested() { return false; }
  // Why a file could not be opened, read, written or given its name, right
  // after the message that says so. The product's messages name neither the
  // file nor the reason; a front end may add them.
  virtual void ReportFileError(FileRole /*role*/, const std::string& /*path*/,
                               const FileError& /*error*/) {}
  // A file no output may replace or be written into: the key image in use.
  virtual std::optional<FileIdentity> ProtectedFile() { return std::nullopt; }
};

enum class DriverOutcome {
  kSucceeded,
  kPoorKey,          // ResetKey found the key tables poor; the caller says so
  kCancelled,        // a destination was not chosen, or the run was cancelled
  kReplaceDeclined,  // the output exists and may not be replaced
  kSourceUnopenable,
  kTargetUnopenable,  // also: the name holds something other than a regular file, or the key image
  kWrongKey,          // the marker did not decrypt: wrong key image or damaged file
  kDamaged,           // the container ends inside its extension block
  kReadFailed,
  kWriteFailed,
};

// How a run uses the machine. The container and the restored bytes are the
// same whatever the choice.
struct DriverOptions {
  // 0: one thread for each processor the process may use; 1: everything on
  // the calling thread. At most kMaxDriverThreads are used.
  int threads = 0;
};
inline constexpr int kMaxDriverThreads = 64;

DriverOutcome EncryptFile(KeyState& key, DriverServices& services, const std::string& PlainPath,
                          const std::string& PlainExtension, FileSystem& files = RealFileSystem(),
                          const DriverOptions& options = {});

DriverOutcome DecryptFile(KeyState& key, DriverServices& services, const std::string& ContainerPath,
                          FileSystem& files = RealFileSystem(), const DriverOptions& options = {});

enum class KeyCheck { kOpens, kWrongKey, kPoorKey, kUnreadable };

// Whether the key opens the container: the marker check alone, writing
// nothing. For kUnreadable, `error` (when given) says why.
KeyCheck CheckContainerKey(KeyState& key, const std::string& ContainerPath,
                           FileSystem& files = RealFileSystem(), FileError* error = nullptr);

}  // namespace varnoka
