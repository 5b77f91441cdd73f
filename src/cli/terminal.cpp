#include "cli/terminal.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "cipher/driver_messages.h"

namespace varnoka::cli {
namespace {

// Runs shorter than this never show a progress line.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

std::mutex progress_line_mutex;
bool progress_line_shown = false;  // guarded by progress_line_mutex

void ClearProgressLineLocked() {
  if (!progress_line_shown) return;
  std::fputs("\r\033[K", stderr);
  progress_line_shown = false;
}

}  // namespace

std::string_view Trim(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

std::string Describe(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::kSystem:
      return std::strerror(error.system_error);
    case FileError::Kind::kNotRegularFile:
      return "not a regular file (only regular files are ever replaced)";
    case FileError::Kind::kIsTheInput:
      return "input file is output file";
    case FileError::Kind::kIsProtected:
      return "is the key image in use, which is never replaced or written to";
    case FileError::Kind::kExists:
      return "file exists";
    case FileError::Kind::kNone:
      break;
  }
  return "failed";
}

void Complain(std::string_view text) {
  std::string line(kProgramName);
  line += ": ";
  line += text;
  line += '\n';
  std::lock_guard lock(progress_line_mutex);
  ClearProgressLineLocked();
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

void ShowProgressLine(std::string_view text) {
  const std::string line = "\r" + std::string(kProgramName) + ": " + std::string(text) + "\033[K";
  std::lock_guard lock(progress_line_mutex);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  progress_line_shown = true;
}

void ClearProgressLine() {
  std::lock_guard lock(progress_line_mutex);
  ClearProgressLineLocked();
  std::fflush(stderr);
}

void TerminalDiagnostics::Warning(std::string_view module, std::string_view message) {
  Complain(std::string(module) + " Warning: " + std::string(message));
}

void TerminalDiagnostics::Error(std::string_view module, std::string_view message) {
  Complain(std::string(module) + " Error: " + std::string(message));
}

TerminalServices::TerminalServices(RunOptions options)
    : options_(std::move(options)),
      progress_enabled_(isatty(STDERR_FILENO) == 1),
      started_(std::chrono::steady_clock::now()) {}

TerminalServices::~TerminalServices() {
  ClearProgress();
}

void TerminalServices::ShowMessage(std::string_view text) {
  ClearProgress();
  // Success reports go the way of every other message unless asked to keep
  // quiet; the path they name follows the product's text directly.
  const bool success =
      StartsWith(text, messages::kEncryptedFileSaved) || StartsWith(text, messages::kFileExtracted);
  if (success && options_.quiet) return;
  const std::string label = options_.label.empty() ? "" : options_.label + ": ";
  if (success) {
    const std::string_view head = StartsWith(text, messages::kEncryptedFileSaved)
                                      ? messages::kEncryptedFileSaved
                                      : messages::kFileExtracted;
    Complain(label + std::string(Trim(head)) + " " + std::string(text.substr(head.size())));
    return;
  }
  Complain(label + std::string(Trim(text)));
}

std::optional<std::string> TerminalServices::AskDestination(DestinationKind) {
  return options_.destination;
}

bool TerminalServices::MayReplace(const std::string& path) {
  if (options_.force) return true;
  ClearProgress();
  Complain(path + ": file exists (use --force to replace it)");
  return false;
}

void TerminalServices::ReportFileError(FileRole role, const std::string& path,
                                       const FileError& error) {
  ClearProgress();
  std::string name = path;
  if (role == FileRole::kSource && options_.from_stdin) name = "standard input";
  if (role == FileRole::kOutput && options_.to_stdout) name = "standard output";
  Complain(name + ": " + Describe(error));
}

void TerminalServices::Progress(uint64_t done, uint64_t total) {
  if (options_.progress) {
    options_.progress(done, total);
    return;
  }
  if (!progress_enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kProgressDelay || now - last_shown_ < kProgressInterval) return;
  last_shown_ = now;
  constexpr double kMiB = 1024.0 * 1024.0;
  char line[160];
  if (total > 0) {
    std::snprintf(line, sizeof line, "\r%s: %s %3d%% (%.0f of %.0f MiB)", kProgramName.data(),
                  options_.verb, static_cast<int>(done * 100 / total), done / kMiB, total / kMiB);
  } else {
    std::snprintf(line, sizeof line, "\r%s: %s %.0f MiB", kProgramName.data(), options_.verb,
                  done / kMiB);
  }
  std::fputs(line, stderr);
  std::fflush(stderr);
  progress_shown_ = true;
}

void TerminalServices::ClearProgress() {
  if (!progress_shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  progress_shown_ = false;
}

}  // namespace varnoka::cli
