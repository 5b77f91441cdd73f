#include <unistd.h>

#include <cstdio>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/driver_outcome.h"
#include "cli/standard_streams.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli decrypt -k KEY_IMAGE [-o BASE] [--force] [-q] [--threads N] FILE.ncr\n"
    "\n"
    "Restores the file inside a .ncr container. The output is named BASE, then\n"
    "'.', then the extension stored in the container (report.ncr holding a pdf\n"
    "becomes report.pdf).\n"
    "\n"
    "  -k, --key KEY_IMAGE   the picture the container was made with\n"
    "  -o, --output BASE     the output name without its extension (default: the\n"
    "                        container's path without .ncr); '-' writes the restored\n"
    "                        bytes to standard output\n"
    "  -f, --force           replace the output if it exists\n"
    "  -q, --quiet           say nothing on success\n"
    "      --threads N       use N threads, 1 to 64 (default: one for each processor)\n"
    "  -h, --help            show this help\n"
    "\n"
    "A wrong key image is found before anything is written (exit status 1).\n";

}  // namespace

int RunDecrypt(const Arguments& args) {
  std::string error;
  const auto parsed = ParseArguments(args,
                                     {{'k', "key", true},
                                      {'o', "output", true},
                                      {'f', "force", false},
                                      {'q', "quiet", false},
                                      {0, "threads", true},
                                      {'h', "help", false}},
                                     error);
  if (!parsed) return UsageError("decrypt", error);
  if (parsed->Has("help")) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed->Has("key")) return UsageError("decrypt", "a key image is needed (-k KEY_IMAGE)");
  if (parsed->operands.size() != 1) return UsageError("decrypt", "give exactly one FILE.ncr");

  const std::string container = parsed->operands[0];
  std::string base;
  if (auto o = parsed->Get("output")) {
    base = *o;
  } else {
    constexpr std::string_view kSuffix = ".ncr";
    base = container;
    if (base.size() > kSuffix.size() && base.ends_with(kSuffix)) base.resize(base.size() - 4);
  }
  const bool to_stdout = base == "-";
  DriverOptions options;
  if (!ReadThreadsOption(*parsed, kMaxDriverThreads, options.threads)) {
    return UsageError("decrypt", "--threads takes a number from 1 to 64");
  }

  KeyState key;
  if (int code = LoadKey(key, *parsed->Get("key"))) return code;

  TerminalServices services({.destination = base,
                             .force = parsed->Has("force"),
                             .quiet = parsed->Has("quiet") || to_stdout,
                             .verb = "decrypting"});
  StandardStreamFileSystem files(std::nullopt, to_stdout);
  return ExitCodeFor(DecryptFile(key, services, container, files, options));
}

}  // namespace varnoka::cli
