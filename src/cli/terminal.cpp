// SPDX-License-Identifier: Apache-2.0
#include "cli/terminal.h"

#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "cli/exit_codes.h"
#include "platform/process_signals.h"

namespace varnoka::cli {
namespace {

// Runs shorter than this never show a progress line.
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr auto kProgressInterval = std::chrono::milliseconds(100);
constexpr size_t kColumnsUnknown = 80;

std::mutex progress_line_mutex;
// Guarded by progress_line_mutex for writing; atomic for the signal handler
// that clears the line when the program is interrupted.
std::atomic<bool> progress_line_shown{false};
// Set by SIGWINCH; true at first, so that the first line asks.
std::atomic<bool> width_changed{true};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
size_t terminal_columns = kColumnsUnknown;  // guarded by progress_line_mutex

void ClearProgressLineLocked() {
  if (!progress_line_shown) return;
  std::fputs("\r\033[K", stderr);
  progress_line_shown = false;
}

// The terminal's width, asked again only after a SIGWINCH said it changed.
size_t TerminalColumnsLocked() {
  if (width_changed.exchange(false)) {
    winsize size{};
    const bool known = ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
    terminal_columns = known ? size.ws_col : kColumnsUnknown;
  }
  return terminal_columns;
}

// SIGWINCH's handler: a lock-free store, all a signal handler may do here.
void NoteTerminalResized(int) {
  width_changed.store(true);
}

// Ctrl-C, or any signal that ends the program, leaves no half line behind.
void ClearProgressOnSignal() noexcept {
  if (progress_line_shown.load()) (void)!write(STDERR_FILENO, "\r\033[K", 4);
}

// What a run's end is said as, after "<file>: ". Empty for a success, which
// the caller words by the direction of the run.
std::string ReasonFor(const DriverReport& report) {
  switch (report.outcome) {
    case DriverOutcome::kSucceeded:
      break;
    case DriverOutcome::kPoorKey:
      return std::string(reasons::kPoorQualityKey);
    case DriverOutcome::kCancelled:
      return "cancelled";
    case DriverOutcome::kReplaceDeclined:
      return "file exists (use --force to replace it)";
    case DriverOutcome::kWrongKey:
      return std::string(report.empty ? reasons::kEmpty : reasons::kWrongKey);
    case DriverOutcome::kDamaged:
      return std::string(reasons::kDamaged);
    case DriverOutcome::kSourceUnopenable:
    case DriverOutcome::kReadFailed:
      return "cannot read: " + Describe(report.error);
    case DriverOutcome::kTargetUnopenable:
    case DriverOutcome::kWriteFailed:
      return "cannot write: " + Describe(report.error);
  }
  return {};
}

}  // namespace

std::string Describe(const FileError& error) {
  switch (error.kind) {
    case FileError::Kind::kSystem:
      return DescribeStandardOutputError(error.system_error);
    case FileError::Kind::kNotRegularFile:
      return "not a regular file (only regular files are ever replaced)";
    case FileError::Kind::kIsTheInput:
      return "input file is output file";
    case FileError::Kind::kIsProtected:
      return "is the key image in use, which is never replaced or written to";
    case FileError::Kind::kExists:
      return "file exists";
    case FileError::Kind::kChanged:
      return "changed while being read";
    case FileError::Kind::kIsAnOperand:
      return "is also an operand of this command, and no output ever replaces one";
    case FileError::Kind::kNone:
      break;
  }
  return "failed";
}

std::optional<std::string> WhyNotOpened(const FileError& failure) {
  switch (failure.kind) {
    case FileError::Kind::kNotRegularFile:
      return "not a regular file";
    case FileError::Kind::kSystem:
      return Describe(failure);
    default:
      return std::nullopt;
  }
}

namespace {
std::atomic<int> stdout_error{0};
std::atomic<bool> stdout_closed{false};
}  // namespace

void StandardOutputFailed(int error) {
  if (error == EPIPE) {
    // Nobody reads any more: what is left to say has no reader either.
    DiscardPendingOutputs();
    std::_Exit(kExitIoFailure);
  }
  int none = 0;
  stdout_error.compare_exchange_strong(none, error != 0 ? error : EIO);
}

void WriteStandardOutput(std::string_view text) {
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    StandardOutputFailed(errno);
  }
  FlushStandardOutput();
}

void FlushStandardOutput() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    StandardOutputFailed(errno);
    std::clearerr(stdout);
  }
}

int StandardOutputError() {
  return stdout_error;
}

void NoteStandardOutputClosed() {
  stdout_closed = true;
}

bool StandardOutputClosed() {
  return stdout_closed;
}

std::string DescribeStandardOutputError(int error) {
  if (error == EBADF && stdout_closed) return "closed";
  return std::strerror(error);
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

namespace {

void ShowProgressLine(std::string_view text) {
  static const bool hooked = (process_signals::SetCleanup(ClearProgressOnSignal), true);
  (void)hooked;
  std::string shown = std::string(kProgramName) + ": " + std::string(text);
  std::lock_guard lock(progress_line_mutex);
  // One column short of the width: a line that reaches the last column
  // wraps on some terminals, and "\r" then rewrites only its second half.
  const size_t columns = TerminalColumnsLocked();
  if (shown.size() >= columns) shown.resize(columns > 1 ? columns - 1 : 0);
  const std::string line = "\r" + shown + "\033[K";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
  progress_line_shown = true;
}

void ClearProgressLine() {
  std::lock_guard lock(progress_line_mutex);
  ClearProgressLineLocked();
  std::fflush(stderr);
}

}  // namespace

void WatchTerminalWidth() {
  struct sigaction action {};
  action.sa_handler = NoteTerminalResized;
  sigemptyset(&action.sa_mask);
  // A resize in the middle of a read or write must not fail it.
  action.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &action, nullptr);
}

ProgressLine::ProgressLine(bool hidden)
    : enabled_(!hidden && isatty(STDERR_FILENO) == 1), started_(std::chrono::steady_clock::now()) {}

void ProgressLine::Update(const std::function<std::string(double seconds)>& make_text) {
  if (!enabled_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now - started_ < kProgressDelay || now - last_drawn_ < kProgressInterval) return;
  last_drawn_ = now;
  ShowProgressLine(make_text(std::chrono::duration<double>(now - started_).count()));
}

void ProgressLine::Clear() {
  if (enabled_) ClearProgressLine();
}

std::string TimeLeft(double seconds) {
  const auto left = static_cast<unsigned long long>(seconds);
  char text[64];
  std::snprintf(text, sizeof text, ", %llu min %02llu s left", left / 60, left % 60);
  return text;
}

void ComplainAbout(std::string_view file, std::string_view reason) {
  Complain(Printable(file) + ": " + std::string(reason));
}

std::string Printable(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  auto escape = [&](unsigned char byte) {
    static const char kHex[] = "0123456789abcdef";
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 15];
  };
  for (size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    if (byte < 0x20 || byte == 0x7f) {
      escape(byte);
    } else if (byte == 0xc2 && i + 1 < name.size() &&
               static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9f) {
      escape(byte);
      escape(static_cast<unsigned char>(name[++i]));
    } else {
      shown += name[i];
    }
  }
  return shown;
}

void TerminalDiagnostics::Warning(std::string_view module, std::string_view message) {
  ComplainAbout(path_, std::string(module) + " warning: " + std::string(message));
}

void TerminalDiagnostics::Error(std::string_view module, std::string_view message) {
  ComplainAbout(path_, std::string(module) + " error: " + std::string(message));
}

TerminalServices::TerminalServices(RunOptions options)
    : options_(std::move(options)),
      progress_line_(options_.no_progress || options_.progress != nullptr) {}

std::optional<std::string> TerminalServices::AskDestination(DestinationKind kind) {
  kind_ = kind;
  return options_.destination;
}

bool TerminalServices::MayReplace(const std::string&) {
  return options_.force;
}

std::string TerminalServices::NameOf(FileRole role, const DriverReport& report) const {
  if (role == FileRole::kSource) return options_.from_stdin ? "standard input" : report.source;
  return options_.to_stdout ? "standard output" : report.output;
}

void TerminalServices::Finished(const DriverReport& report) {
  progress_line_.Clear();
  switch (report.outcome) {
    case DriverOutcome::kSucceeded:
      if (!options_.quiet) {
        ComplainAbout(report.output, kind_ == DestinationKind::kContainer ? "encrypted file saved"
                                                                          : "file extracted");
      }
      return;
    case DriverOutcome::kPoorKey:
      ComplainAbout(options_.key_path, ReasonFor(report));
      return;
    default:
      ComplainAbout(NameOf(SubjectOf(report.outcome), report), ReasonFor(report));
      return;
  }
}

void TerminalServices::Progress(uint64_t done, uint64_t total) {
  if (options_.progress) {
    options_.progress(done, total);
    return;
  }
  progress_line_.Update([&](double) {
    // Whole mebibytes: a double holds every count shown exactly enough.
    auto mebibytes = [](uint64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); };
    char line[160];
    if (total > 0) {
      std::snprintf(line, sizeof line, "%s %3d%% (%.0f of %.0f MiB)", options_.verb,
                    static_cast<int>(done * 100 / total), mebibytes(done), mebibytes(total));
    } else {
      std::snprintf(line, sizeof line, "%s %.0f MiB", options_.verb, mebibytes(done));
    }
    return std::string(line);
  });
}

}  // namespace varnoka::cli
