// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "cipher/container_format.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_line.h"
#include "cli/key_search.h"
#include "cli/picture_walk.h"
#include "cli/terminal.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli find-key [--first] [-0] [--json] [--threads N] FILE.ncr "
    "PICTURE|FOLDER...\n"
    "\n"
    "Finds which pictures open the container: tries each PICTURE and every file\n"
    "under each FOLDER (recursively, never following a symbolic link inside\n"
    "one) that a decoder recognises, and prints the path of each picture that\n"
    "opens it, as it is found. Files that are not pictures or fail to load are\n"
    "passed over and counted; a file or folder that cannot be read is named\n"
    "with the reason. Exit status 0 when a picture opens it, 1 when none does,\n"
    "4 when none does and something could not be read.\n"
    "\n"
    "      --first           stop at the first picture that opens it\n"
    "  -0, --null            end each path printed with a NUL byte instead of a\n"
    "                        newline, and print it as it is, for xargs -0\n"
    "      --json            JSON objects on standard output instead of text\n"
    "                        (see varnoka-cli(1) for their members)\n"
    "      --threads N       load N pictures at once, 1 to 64 (default: one for\n"
    "                        each processor)\n"
    "  -h, --help            show this help\n";

constexpr int kTickMs = 100;
constexpr auto kProgressDelay = std::chrono::milliseconds(500);
constexpr double kEstimateAfterSeconds = 3;

// "tried 120 of 4000 pictures, 35 a second, 1 min 50 s left" on standard
// error, rewritten in place, when it is a terminal.
class SearchProgress {
 public:
  SearchProgress(const SearchTally& tally, size_t total)
      : tally_(tally), total_(total), enabled_(isatty(STDERR_FILENO) == 1) {}
  ~SearchProgress() { Clear(); }

  void Show() {
    if (!enabled_) return;
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    if (seconds * 1000 < kProgressDelay.count()) return;
    const uint64_t done = tally_.Done();
    const double rate = static_cast<double>(done) / seconds;
    char line[160];
    int n = std::snprintf(line, sizeof line, "tried %llu of %zu files, %.1f a second",
                          static_cast<unsigned long long>(done), total_, rate);
    // Pictures differ a hundredfold in the time they take, and the first
    // ones tried say little: no estimate until a tenth of the files and a
    // few seconds are behind.
    const bool meaningful = seconds >= kEstimateAfterSeconds && done * 10 >= total_;
    if (meaningful && rate > 0 && n > 0 && static_cast<size_t>(n) < sizeof line) {
      const auto left = static_cast<unsigned long long>(static_cast<double>(total_ - done) / rate);
      std::snprintf(line + n, sizeof line - n, ", %llu min %02llu s left", left / 60, left % 60);
    }
    ShowProgressLine(line);
  }

  void Clear() { ClearProgressLine(); }

 private:
  const SearchTally& tally_;
  size_t total_;
  bool enabled_;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

int RunFindKey(const Arguments& args) {
  int exit_code = kExitOk;
  const auto parsed = ParseCommand(args,
                                   {"find-key",
                                    kHelp,
                                    {{0, "first", false},
                                     {0, "json", false},
                                     {'0', "null", false},
                                     {0, "threads", true},
                                     {'h', "help", false}},
                                    false,
                                    "FILE.ncr and PICTURE or FOLDER",
                                    true},
                                   exit_code);
  if (!parsed) return exit_code;
  if (parsed->operands.size() < 2) {
    return UsageError("find-key", "give FILE.ncr and at least one PICTURE or FOLDER");
  }
  SearchOptions options;
  options.first = parsed->Has("first");
  if (!ReadThreadsOption(*parsed, kMaxDriverThreads, options.threads)) {
    return UsageError("find-key", "--threads takes a number from 1 to 64");
  }
  const bool json = parsed->Has("json");
  const bool null_ended = parsed->Has("null");
  if (json && null_ended) return UsageError("find-key", "--json and --null do not go together");
  const std::string container = parsed->operands[0];

  auto report_problem = [&](const std::string& path, const std::string& reason) {
    if (json) {
      JsonLine()
          .String("error", "unreadable")
          .String("path", path)
          .String("reason", reason)
          .Print();
    } else {
      ComplainAbout(path, reason);
    }
  };

  // A container no picture could open is said so before any is loaded.
  FileError open_error;
  std::unique_ptr<InputFile> head = RealFileSystem().OpenInput(container, open_error);
  if (!head) {
    report_problem(container, Describe(open_error));
    return kExitIoFailure;
  }
  uint8_t header[kContainerHeaderSize];
  size_t got = 0;
  for (long n; got < sizeof header && (n = head->Read(header + got, sizeof header - got)) != 0;) {
    if (n < 0) {
      report_problem(container, Describe(head->Error()));
      return kExitIoFailure;
    }
    got += static_cast<size_t>(n);
  }
  head.reset();
  if (got < sizeof header) {
    const bool empty = got == 0;
    if (json) {
      JsonLine()
          .String("container", container)
          .String("error", empty ? "empty" : "damaged")
          .Number("exit", kExitWrongKey)
          .Print();
    } else {
      ComplainAbout(container, empty ? reasons::kEmpty : reasons::kDamaged);
    }
    return kExitWrongKey;
  }
  std::vector<WalkProblem> problems;
  const std::vector<std::string> files = CollectFiles(
      std::vector<std::string>(parsed->operands.begin() + 1, parsed->operands.end()), problems);
  for (const WalkProblem& p : problems) report_problem(p.path, p.error.message());

  SearchTally tally;
  SearchProgress progress(tally, files.size());
  bool readable = true;

  // The last line, and the exit status.
  auto finish = [&]() {
    int code = kExitOk;
    if (!readable || (tally.matches == 0 && (!problems.empty() || tally.unreadable > 0))) {
      code = kExitIoFailure;
    } else if (tally.matches == 0) {
      code = kExitWrongKey;
    }
    if (json) {
      JsonLine()
          .String("container", container)
          .Number("pictures_tried", static_cast<int64_t>(tally.tried.load()))
          .Number("not_pictures", static_cast<int64_t>(tally.not_pictures.load()))
          .Number("failed_to_load", static_cast<int64_t>(tally.failed.load()))
          .Number("unreadable", static_cast<int64_t>(problems.size() + tally.unreadable))
          .Number("matches", static_cast<int64_t>(tally.matches.load()))
          .Number("exit", code)
          .Print();
      return code;
    }
    const std::string shown = Printable(container);
    std::string summary = tally.matches == 0
                              ? "no picture opens " + shown
                              : Count(tally.matches, "picture opens ", "pictures open ") + shown;
    summary += " (" + Count(tally.tried, "picture", "pictures") + " tried";
    if (tally.not_pictures > 0)
      summary +=
          ", " + Count(tally.not_pictures, "file is not a picture", "files are not pictures");
    if (tally.failed > 0)
      summary += ", " + Count(tally.failed, "picture", "pictures") + " could not be loaded";
    if (const uint64_t unread = problems.size() + tally.unreadable; unread > 0)
      summary += ", " + Count(unread, "file or folder", "files or folders") + " could not be read";
    summary += ")";
    Complain(summary);
    return code;
  };

  FileError search_error;
  readable = SearchKeyPictures(
      container, files, options, tally,
      [&](const std::string& picture) {
        progress.Clear();
        if (json) {
          JsonLine().String("picture", picture).String("container", container).Print();
        } else if (null_ended) {
          WriteStandardOutput(picture + '\0');
        } else {
          WriteStandardOutput(Printable(picture) + "\n");
        }
        if (options.first) {
          // The answer is in. The pictures other threads are still decoding
          // could take seconds more, a huge one much longer, and nothing is
          // written that needs tidying: the program ends here.
          int code = finish();
          FlushStandardOutput();
          if (const int error = StandardOutputError()) {
            Complain("standard output: " + DescribeStandardOutputError(error));
            code = kExitIoFailure;
          }
          std::fflush(stderr);
          std::_Exit(code);
        }
      },
      [&](const std::string& path, const DecodeResult& result) {
        progress.Clear();
        report_problem(
            path,
            WhyNotOpened(result.file_error)
                .value_or(std::string(Describe(FileError::Refusal(FileError::Kind::kChanged)))));
      },
      [&] { progress.Show(); }, kTickMs, search_error);
  progress.Clear();
  if (!readable) report_problem(container, Describe(search_error));
  return finish();
}

}  // namespace varnoka::cli
