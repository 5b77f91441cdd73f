// SPDX-License-Identifier: Apache-2.0
// How the command line talks: messages on standard error with the program's
// name in front, each about one file ("varnoka-cli: FILE: reason"), and a
// progress line when standard error is a terminal.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "cipher/file_drivers.h"
#include "image/decoder.h"

namespace varnoka::cli {

inline constexpr std::string_view kProgramName = "varnoka-cli";

// Standard output, written through the C library. A reader that closed its
// end of the pipe ends the program quietly (SIGPIPE keeps its default
// action; where it is ignored, the failed write ends it); any other failure
// is remembered, with its reason, for the end of the run.
void WriteStandardOutput(std::string_view text);
void FlushStandardOutput();
// A write to standard output failed with `error`.
void StandardOutputFailed(int error);
// The first error standard output met, or 0.
int StandardOutputError();
// Standard output was closed when the program started (">&-"): its number is
// held by /dev/null opened for reading, so that no file the program opens
// is mistaken for it, and every write to it fails.
void NoteStandardOutputClosed();
bool StandardOutputClosed();
// The failed write's reason, "closed" for a closed standard output.
std::string DescribeStandardOutputError(int error);

// "varnoka-cli: <text>" on standard error, the progress line cleared first.
// Safe to call from several threads.
void Complain(std::string_view text);

// A run's progress line: "varnoka-cli: <text>" on standard error, rewritten
// in place and cut to the terminal's width, when standard error is a
// terminal and -q was not given. Nothing is drawn in a run's first half
// second, so that short runs show none, and then at most ten times a second.
// A message clears the line, and so do Clear and the end of the ProgressLine.
class ProgressLine {
 public:
  explicit ProgressLine(bool hidden);
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // Draws the line `make_text` words, given the seconds since the run began,
  // when a redraw is due.
  void Update(const std::function<std::string(double seconds)>& make_text);
  void Clear();

 private:
  bool enabled_;
  std::chrono::steady_clock::time_point started_;
  std::chrono::steady_clock::time_point last_drawn_;
};

// ", 1 min 50 s left": the end of a progress line that can tell.
std::string TimeLeft(double seconds);

// Follows the terminal's width for the progress line: SIGWINCH marks it
// changed, and the next redraw asks the terminal. For the front end to call
// once at start-up.
void WatchTerminalWidth();

// "varnoka-cli: <file>: <reason>" on standard error: how every line about a
// file reads. The file's name is shown as Printable makes it.
void ComplainAbout(std::string_view file, std::string_view reason);

// A file's name as it may reach a terminal: control characters (C0, DEL,
// and C1 as UTF-8 writes them), which a hostile name could use to move the
// cursor, retitle the window or split a line, become "\xHH" escapes.
// Everything else, non-ASCII text included, is left as it is.
std::string Printable(std::string_view name);

// Why a file failed, in a few words: the system's text for its error number,
// or what the file layer refused.
std::string Describe(const FileError& error);

// Why a picture file did not open, as Describe words it; nothing when the
// file did open (it changed while read) or the load did not say.
std::optional<std::string> WhyNotOpened(const FileError& failure);

// The command line's words for what the engine reports, after "<file>: ".
namespace reasons {
inline constexpr std::string_view kWrongKey =
    "the key image does not open it, or the file is damaged";
inline constexpr std::string_view kDamaged = "damaged: it ends inside its header";
inline constexpr std::string_view kEmpty = "empty";
inline constexpr std::string_view kPoorQualityKey =
    "very poor quality key generated; select some other picture";
inline constexpr std::string_view kPoorBalance =
    "the picture does not produce good random numbers; select some other picture";
}  // namespace reasons

// Prints the picture libraries' warnings and errors as they come, each
// about the file being loaded: "varnoka-cli: FILE: TIFFReadDirectory warning:
// ...".
class TerminalDiagnostics final : public LoadDiagnostics {
 public:
  explicit TerminalDiagnostics(std::string path) : path_(std::move(path)) {}
  void Warning(std::string_view module, std::string_view message) override;
  void Error(std::string_view module, std::string_view message) override;

 private:
  std::string path_;
};

struct RunOptions {
  std::string destination;  // what AskDestination answers
  bool from_stdin = false;  // the input is standard input
  bool to_stdout = false;   // the output goes to standard output
  bool force = false;
  bool quiet = false;
  bool no_progress = false;      // -q: no progress line either
  const char* verb = "working";  // for the progress line
  std::string key_path;          // named when the key turns out poor
  // In a run of several files: where the progress goes instead of a line of
  // this run's own.
  std::function<void(uint64_t done, uint64_t total)> progress{};
  std::optional<FileIdentity> key_image;  // never replaced or written into
};

// The drivers' services for a terminal: no questions are asked, the
// destination is already known from the command line, and how the run ended
// is one line about the file concerned.
class TerminalServices final : public DriverServices {
 public:
  explicit TerminalServices(RunOptions options);

  std::optional<std::string> AskDestination(DestinationKind kind) override;
  bool MayReplace(const std::string& path) override;
  void Progress(uint64_t done, uint64_t total) override;
  std::optional<FileIdentity> ProtectedFile() override { return options_.key_image; }
  void Finished(const DriverReport& report) override;

 private:
  // The file's path, or what stands in for it.
  std::string NameOf(FileRole role, const DriverReport& report) const;

  RunOptions options_;
  DestinationKind kind_ = DestinationKind::kContainer;
  // This run's own line; a run of several files shows theirs instead.
  ProgressLine progress_line_;
};

}  // namespace varnoka::cli
