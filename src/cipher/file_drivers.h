// SPDX-License-Identifier: Apache-2.0
// The two drivers that write and read ".ncr" containers. Both take the
// front end's services as an interface, so the desktop dialog and the
// command line run the same steps in the same order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "cipher/driver_threads.h"
#include "files/file_io.h"
#include "key/key_state.h"

namespace varnoka {

// Which of a run's two files a report is about.
enum class FileRole { kSource, kOutput };

enum class DestinationKind {
  kContainer,     // where EncryptFile writes the container
  kRestoredFile,  // the base name DecryptFile adds "." and the stored extension to
};

// The steps of a run a front end is told about as they begin.
enum class DriverPhase {
  kChoosingDestination,  // AskDestination comes next
  kTransforming,         // the output exists and the data loop begins; Progress follows
};

enum class DriverOutcome {
  kSucceeded,
  kPoorKey,          // the key's tables are poor (it was never accepted); no file was opened
  kCancelled,        // a destination was not chosen, or the run was cancelled
  kReplaceDeclined,  // the output exists and may not be replaced
  kSourceUnopenable,
  kTargetUnopenable,  // also: the name holds something other than a regular file, or the key image
  kWrongKey,          // the marker did not decrypt: wrong key image or damaged file
  kDamaged,           // the container ends inside its extension block
  kReadFailed,
  kWriteFailed,
};

// Which file an outcome is about: the output for a success and for the
// output's failures, the source otherwise.
FileRole SubjectOf(DriverOutcome outcome);

// How a run ended, as values; the front ends put it into words.
struct DriverReport {
  DriverOutcome outcome = DriverOutcome::kSucceeded;
  std::string source;  // the file read
  std::string output;  // the output's final name; empty until it is known
  // Why the file SubjectOf names failed, for kSourceUnopenable,
  // kTargetUnopenable, kReadFailed and kWriteFailed.
  FileError error;
  // With kWrongKey: the container holds no byte at all (an empty file, or
  // standard input ended at once), which no key could have opened.
  bool empty = false;

  const std::string& Subject() const {
    return SubjectOf(outcome) == FileRole::kOutput ? output : source;
  }
};

// What a driver needs from the front end that runs it: answers to its
// questions, and a place to tell what happens. Nothing here is worded; the
// drivers say what happened and the front end chooses what to show.
class DriverServices {
 public:
  virtual ~DriverServices() = default;
  virtual void PhaseStarted(DriverPhase /*phase*/) {}
  // A full path, or nullopt when the user cancels.
  virtual std::optional<std::string> AskDestination(DestinationKind kind) = 0;
  // The output's final name already exists: may it be replaced?
  virtual bool MayReplace(const std::string& /*path*/) { return false; }
  // Bytes of the source handled so far; total is 0 when unknown.
  virtual void Progress(uint64_t /*done*/, uint64_t /*total*/) {}
  // Polled between chunks; true ends the run and discards the output.
  virtual bool CancelRequested() { return false; }
  // A file no output may replace or be written into: the key image in use.
  virtual std::optional<FileIdentity> ProtectedFile() { return std::nullopt; }
  // Once at the end of every run, whatever its outcome, before the driver
  // returns it.
  virtual void Finished(const DriverReport& report) = 0;
};

// How a run uses the machine. The container and the restored bytes are the
// same whatever the choice.
struct DriverOptions {
  // 0: one thread for each processor the process may use; 1: everything on
  // the calling thread. At most kMaxDriverThreads are used (DriverThreads).
  int threads = 0;
};

// Each run starts from ResetKey of `key`, which it only reads: any number of
// runs may share one key, on any threads.
DriverOutcome EncryptFile(const DerivedKey& key, DriverServices& services,
                          const std::string& plain_path, const std::string& plain_extension,
                          FileSystem& files = RealFileSystem(), const DriverOptions& options = {});

DriverOutcome DecryptFile(const DerivedKey& key, DriverServices& services,
                          const std::string& container_path, FileSystem& files = RealFileSystem(),
                          const DriverOptions& options = {});

enum class KeyCheck {
  kOpens,
  kWrongKey,
  kPoorKey,
  kUnreadable,
  kEmpty,    // the container holds no byte
  kDamaged,  // the key opens the marker, but the container ends inside its header
};

// Whether the key opens the container, judged as decryption would judge it
// before writing: the marker, then the whole header. Writes nothing. For
// kUnreadable, `error` (when given) says why.
KeyCheck CheckContainerKey(const DerivedKey& key, const std::string& container_path,
                           FileSystem& files = RealFileSystem(), FileError* error = nullptr);

}  // namespace varnoka
