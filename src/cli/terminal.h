// How the command line talks: messages on standard error with the program's
// name in front, the product's texts trimmed of their framing blanks, and a
// progress line when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "cipher/file_drivers.h"
#include "image/decoder.h"

namespace varnoka::cli {

inline constexpr std::string_view kProgramName = "varnoka-cli";

// "varnoka-cli: <text>" on standard error, the progress line cleared first.
// Safe to call from several threads.
void Complain(std::string_view text);

// The progress line of a run of several files: "varnoka-cli: <text>" on
// standard error, rewritten in place, until a message or ClearProgressLine.
void ShowProgressLine(std::string_view text);
void ClearProgressLine();

std::string_view Trim(std::string_view text);

// Why a file failed, in a few words: the system's text for its error number,
// or what the file layer refused.
std::string Describe(const FileError& error);

// Prints the picture libraries' warnings and errors as they come.
class TerminalDiagnostics final : public LoadDiagnostics {
 public:
  void Warning(std::string_view module, std::string_view message) override;
  void Error(std::string_view module, std::string_view message) override;
};

struct RunOptions {
  std::string destination;  // what AskDestination answers
  bool from_stdin = false;  // the input is standard input
  bool to_stdout = false;   // the output goes to standard output
  bool force = false;
  bool quiet = false;
  const char* verb = "working";           // for the progress line
  // In a run of several files: the file, put in front of the messages that
  // do not name one, and where the progress goes instead of a line of this
  // run's own.
  std::string label{};
  std::function<void(uint64_t done, uint64_t total)> progress{};
  std::optional<FileIdentity> key_image;  // never replaced or written into
};

// The drivers' four services for a terminal: no questions are asked, the
// destination is already known from the command line.
class TerminalServices final : public DriverServices {
 public:
  explicit TerminalServices(RunOptions options);
  ~TerminalServices() override;

  void SetStatusText(std::string_view) override {}
  void ShowMessage(std::string_view text) override;
  std::optional<std::string> AskDestination(DestinationKind) override;
  void ShowResultPath(std::string_view) override {}
  bool MayReplace(const std::string& path) override;
  void Progress(uint64_t done, uint64_t total) override;
  // A second line under the product's message: the file and the reason.
  void ReportFileError(FileRole role, const std::string& path, const FileError& error) override;
  std::optional<FileIdentity> ProtectedFile() override { return options_.key_image; }

 private:
  void ClearProgress();

  RunOptions options_;
  bool progress_enabled_;
  bool progress_shown_ = false;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_shown_;
};

}  // namespace varnoka::cli
