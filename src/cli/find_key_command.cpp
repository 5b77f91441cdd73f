// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "cipher/container_format.h"
#include "cipher/driver_threads.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/json_line.h"
#include "cli/key_search.h"
#include "cli/picture_walk.h"
#include "cli/terminal.h"
#include "cli/worker_pool.h"

namespace varnoka::cli {
namespace {

const std::string kHelp =
    "usage: varnoka-cli find-key [--first] [-0] [-q] [--json] [--threads N] FILE.ncr "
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
    "  -q, --quiet           no progress line, and no summary when a picture\n"
    "                        opens it\n"
    "      --json            JSON objects on standard output instead of text\n"
    "                        (see varnoka-cli(1) for their members)\n"
    "      --threads N       load N pictures at once, 1 to " +
    std::to_string(kMaxDriverThreads) +
    " (default: one for\n"
    "                        each processor)\n"
    "  -h, --help            show this help\n";

// Pictures differ a hundredfold in the time they take, and the first ones
// tried say little: no estimate until a tenth of the files and a few seconds
// are behind.
constexpr double kEstimateAfterSeconds = 3;

// What find-key was asked to do.
struct FindKeyCommand {
  std::string container;
  std::vector<std::string> places;  // pictures and folders
  SearchOptions search;
  bool json = false;
  bool null_ended = false;  // -0
  bool quiet = false;
};

std::optional<FindKeyCommand> ReadCommand(const Arguments& args, int& exit_code) {
  const std::optional<CommandLine> line =
      ParseCommand(args,
                   {.name = "find-key",
                    .help = kHelp.c_str(),
                    .options = {Option::kFirst, Option::kJson, Option::kNull, Option::kQuiet,
                                Option::kThreads, Option::kHelp},
                    .operand = "FILE.ncr and PICTURE or FOLDER",
                    .operands = OperandCount::kOneOrMore},
                   exit_code);
  if (!line) return std::nullopt;
  const std::vector<std::string>& operands = line->operands();
  if (operands.size() < 2) {
    exit_code = UsageError("find-key", "give FILE.ncr and at least one PICTURE or FOLDER");
    return std::nullopt;
  }
  FindKeyCommand command{.container = operands[0],
                         .places = std::vector<std::string>(operands.begin() + 1, operands.end()),
                         .search = {.threads = line->threads, .first = line->Has(Option::kFirst)},
                         .json = line->Has(Option::kJson),
                         .null_ended = line->Has(Option::kNull),
                         .quiet = line->Has(Option::kQuiet)};
  if (command.json && command.null_ended) {
    exit_code = UsageError("find-key", "--json and --null do not go together");
    return std::nullopt;
  }
  return command;
}

std::string Count(uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Everything find-key says, as text or as JSON lines.
class FindKeyOutput {
 public:
  explicit FindKeyOutput(const FindKeyCommand& command) : command_(command) {}

  // A file or folder that cannot be read.
  void Problem(const std::string& path, const std::string& reason) const {
    if (!command_.json) return ComplainAbout(path, reason);
    JsonLine().String("error", "unreadable").String("path", path).String("reason", reason).Print();
  }

  // The container is empty or ends inside its header.
  void ShortContainer(bool empty) const {
    if (!command_.json)
      return ComplainAbout(command_.container, empty ? reasons::kEmpty : reasons::kDamaged);
    JsonLine()
        .String("container", command_.container)
        .String("error", empty ? "empty" : "damaged")
        .Number("exit", kExitWrongKey)
        .Print();
  }

  void Found(const std::string& picture) const {
    if (command_.json) {
      JsonLine().String("picture", picture).String("container", command_.container).Print();
    } else if (command_.null_ended) {
      WriteStandardOutput(picture + '\0');
    } else {
      WriteStandardOutput(Printable(picture) + "\n");
    }
  }

  // The last line.
  void Summary(const SearchTally& tally, uint64_t unreadable, int code) const {
    if (command_.json) {
      JsonLine()
          .String("container", command_.container)
          .Number("pictures_tried", static_cast<int64_t>(tally.tried.load()))
          .Number("not_pictures", static_cast<int64_t>(tally.not_pictures.load()))
          .Number("failed_to_load", static_cast<int64_t>(tally.failed.load()))
          .Number("unreadable", static_cast<int64_t>(unreadable))
          .Number("matches", static_cast<int64_t>(tally.matches.load()))
          .Number("exit", code)
          .Print();
      return;
    }
    // -q: a match says enough on standard output.
    if (command_.quiet && code == kExitOk) return;
    const std::string shown = Printable(command_.container);
    std::string summary = tally.matches == 0
                              ? "no picture opens " + shown
                              : Count(tally.matches, "picture opens ", "pictures open ") + shown;
    summary += " (" + Count(tally.tried, "picture", "pictures") + " tried";
    if (tally.not_pictures > 0)
      summary +=
          ", " + Count(tally.not_pictures, "file is not a picture", "files are not pictures");
    if (tally.failed > 0)
      summary += ", " + Count(tally.failed, "picture", "pictures") + " could not be loaded";
    if (unreadable > 0)
      summary +=
          ", " + Count(unreadable, "file or folder", "files or folders") + " could not be read";
    Complain(summary + ")");
  }

 private:
  const FindKeyCommand& command_;
};

// A container no picture could open is said so before any is loaded. The
// exit status when it is one, nothing when it holds a whole header.
std::optional<int> RefuseShortContainer(const std::string& container, const FindKeyOutput& output) {
  FileError open_error;
  std::unique_ptr<InputFile> head = RealFileSystem().OpenInput(container, open_error);
  if (!head) {
    output.Problem(container, Describe(open_error));
    return kExitIoFailure;
  }
  uint8_t header[kContainerHeaderSize];
  size_t got = 0;
  for (long n; got < sizeof header && (n = head->Read(header + got, sizeof header - got)) != 0;) {
    if (n < 0) {
      output.Problem(container, Describe(head->Error()));
      return kExitIoFailure;
    }
    got += static_cast<size_t>(n);
  }
  if (got == sizeof header) return std::nullopt;
  output.ShortContainer(got == 0);
  return kExitWrongKey;
}

// "tried 120 of 4000 files, 35.0 a second, 1 min 50 s left".
std::string SearchProgressText(const SearchTally& tally, size_t total, double seconds) {
  const uint64_t done = tally.Done();
  const double rate = static_cast<double>(done) / seconds;
  char line[160];
  std::snprintf(line, sizeof line, "tried %llu of %zu files, %.1f a second",
                static_cast<unsigned long long>(done), total, rate);
  std::string text = line;
  const bool meaningful = seconds >= kEstimateAfterSeconds && done * 10 >= total;
  if (meaningful && rate > 0) text += TimeLeft(static_cast<double>(total - done) / rate);
  return text;
}

// Ends the program without waiting for the pictures still being decoded:
// they cannot be stopped halfway, a huge one could take minutes, and nothing
// is being written that needs tidying.
[[noreturn]] void EndNow(int code) {
  FlushStandardOutput();
  if (const int error = StandardOutputError()) {
    Complain("standard output: " + DescribeStandardOutputError(error));
    code = kExitIoFailure;
  }
  std::fflush(stderr);
  std::_Exit(code);
}

}  // namespace

int RunFindKey(const Arguments& args) {
  int exit_code = kExitOk;
  const std::optional<FindKeyCommand> command = ReadCommand(args, exit_code);
  if (!command) return exit_code;
  const FindKeyOutput output(*command);
  if (const std::optional<int> code = RefuseShortContainer(command->container, output)) {
    return *code;
  }
  std::vector<WalkProblem> problems;
  std::vector<std::string> files = CollectFiles(command->places, problems);
  for (const WalkProblem& p : problems) output.Problem(p.path, p.error.message());

  SearchTally tally;
  ProgressLine progress(command->quiet);
  const size_t total = files.size();
  KeySearch search(
      command->container, std::move(files), command->search, tally,
      {.found =
           [&](const std::string& picture) {
             progress.Clear();
             output.Found(picture);
           },
       .cannot_read =
           [&](const std::string& path, const DecodeResult& result) {
             progress.Clear();
             output.Problem(path,
                            WhyNotOpened(result.file_error)
                                .value_or(Describe(FileError::Refusal(FileError::Kind::kChanged))));
           },
       .tick =
           [&] {
             progress.Update(
                 [&](double seconds) { return SearchProgressText(tally, total, seconds); });
           }});
  FileError search_error;
  const bool readable = search.Run(search_error);
  progress.Clear();
  if (!readable) output.Problem(command->container, Describe(search_error));

  const uint64_t unreadable = problems.size() + tally.unreadable;
  int code = kExitOk;
  if (!readable || (tally.matches == 0 && unreadable > 0)) {
    code = kExitIoFailure;
  } else if (tally.matches == 0) {
    code = kExitWrongKey;
  }
  output.Summary(tally, unreadable, code);
  if (search.StillDecoding()) EndNow(code);
  return code;
}

}  // namespace varnoka::cli
