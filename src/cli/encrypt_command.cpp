#include <unistd.h>

#include <cstdio>

#include "cli/arguments.h"
#include "cli/commands.h"
#include "cli/driver_outcome.h"
#include "cli/standard_streams.h"
#include "image/image_format_code.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli encrypt -k KEY_IMAGE [-o OUTPUT.ncr] [--ext EXT] [--force] [-q] [--threads "
    "N] FILE\n"
    "\n"
    "Encrypts FILE into a .ncr container that only KEY_IMAGE opens.\n"
    "\n"
    "  -k, --key KEY_IMAGE   the picture that is the key\n"
    "  -o, --output PATH     the container to write (default: FILE with its\n"
    "                        extension replaced by .ncr); '-' writes to standard output\n"
    "      --ext EXT         the extension to store when FILE is '-' (standard input);\n"
    "                        only its first three characters are kept\n"
    "  -f, --force           replace OUTPUT if it exists\n"
    "  -q, --quiet           say nothing on success\n"
    "      --threads N       use N threads, 1 to 64 (default: one for each processor)\n"
    "  -h, --help            show this help\n"
    "\n"
    "The container stores the first three characters of FILE's extension, which\n"
    "decryption puts back.\n";

std::string ReplaceExtension(const std::string& path, const std::string& replacement) {
  const std::string ext = FileExtension(path);
  if (ext.empty() && (path.empty() || path.back() != '.')) return path + "." + replacement;
  return path.substr(0, path.size() - ext.size()) + replacement;
}

}  // namespace

int RunEncrypt(const Arguments& args) {
  std::string error;
  const auto parsed = ParseArguments(args,
                                     {{'k', "key", true},
                                      {'o', "output", true},
                                      {0, "ext", true},
                                      {'f', "force", false},
                                      {'q', "quiet", false},
                                      {0, "threads", true},
                                      {'h', "help", false}},
                                     error);
  if (!parsed) return UsageError("encrypt", error);
  if (parsed->Has("help")) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed->Has("key")) return UsageError("encrypt", "a key image is needed (-k KEY_IMAGE)");
  if (parsed->operands.size() != 1) return UsageError("encrypt", "give exactly one FILE");

  const std::string file = parsed->operands[0];
  const bool from_stdin = file == "-";
  std::string extension;
  if (from_stdin) {
    extension = parsed->Get("ext").value_or("");
  } else {
    if (parsed->Has("ext")) return UsageError("encrypt", "--ext is only for standard input");
    extension = FileExtension(file);
  }
  std::string output;
  if (auto o = parsed->Get("output")) {
    output = *o;
  } else if (from_stdin) {
    return UsageError("encrypt", "reading standard input needs -o OUTPUT (or -o -)");
  } else {
    output = ReplaceExtension(file, "ncr");
  }
  const bool to_stdout = output == "-";
  if (to_stdout && isatty(STDOUT_FILENO)) {
    return UsageError("encrypt", "will not write a container to a terminal");
  }

  DriverOptions options;
  if (!ReadThreadsOption(*parsed, kMaxDriverThreads, options.threads)) {
    return UsageError("encrypt", "--threads takes a number from 1 to 64");
  }

  KeyState key;
  if (int code = LoadKey(key, *parsed->Get("key"))) return code;

  TerminalServices services({.destination = output,
                             .force = parsed->Has("force"),
                             .quiet = parsed->Has("quiet") || to_stdout,
                             .verb = "encrypting"});
  StandardStreamFileSystem files(from_stdin ? std::optional<std::string>(file) : std::nullopt,
                                 to_stdout);
  return ExitCodeFor(EncryptFile(key, services, file, extension, files, options));
}

}  // namespace varnoka::cli
