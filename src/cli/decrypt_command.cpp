// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cipher/driver_threads.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/default_names.h"
#include "cli/driver_outcome.h"
#include "cli/standard_streams.h"
#include "cli/terminal.h"

namespace varnoka::cli {
namespace {

const std::string kHelp =
    "usage: varnoka-cli decrypt -k KEY_IMAGE [-o BASE] [--force] [-q] [--threads N] FILE.ncr\n"
    "       varnoka-cli decrypt -k KEY_IMAGE [-o DIR] [--force] [-q] [--threads N] FILE.ncr...\n"
    "\n"
    "Restores the file inside a .ncr container. The output is named BASE, then\n"
    "'.', then the extension stored in the container (report.ncr holding a pdf\n"
    "becomes report.pdf); a container without an extension restores BASE alone.\n"
    "\n"
    "  -k, --key KEY_IMAGE   the picture the container was made with\n"
    "  -o, --output BASE     the output name without its extension (default: the\n"
    "                        container's path without .ncr); '-' writes the restored\n"
    "                        bytes to standard output; a BASE ending in '/' or\n"
    "                        naming a folder: restore into it\n"
    "  -f, --force           replace the output if it is an existing regular file\n"
    "  -q, --quiet           say nothing on success\n"
    "      --threads N       use N threads, 1 to " +
    std::to_string(kMaxDriverThreads) +
    " (default: one for each processor)\n"
    "  -h, --help            show this help\n"
    "\n"
    "FILE.ncr may be '-' for standard input, with -o. A wrong key image is found\n"
    "before anything is written (exit status 1).\n"
    "\n"
    "Several containers are restored side by side, each under its default BASE,\n"
    "or in DIR with -o; a failure stops only its own file, a summary line ends\n"
    "the run, and the exit status is the highest of the files'.\n";

}  // namespace

int RunDecrypt(const Arguments& args) {
  int exit_code = kExitOk;
  const auto parsed = ParseCommand(args,
                                   {"decrypt",
                                    kHelp.c_str(),
                                    {{'k', "key", true},
                                     {'o', "output", true},
                                     {'f', "force", false},
                                     {'q', "quiet", false},
                                     {0, "threads", true},
                                     {'h', "help", false}},
                                    true,
                                    "FILE.ncr",
                                    true},
                                   exit_code);
  if (!parsed) return exit_code;
  if (parsed->operands.size() > 1) return RunManyFiles(*parsed, BatchKind::kDecrypt);

  const std::string container = parsed->operands[0];
  const bool from_stdin = container == "-";
  std::string base;
  if (auto o = parsed->Get("output")) {
    base = *o;
    if (base != "-" && NamesAFolder(base)) {
      if (from_stdin) {
        return UsageError("decrypt", "reading standard input needs -o BASE, not a folder");
      }
      base = IntoFolder(base, DefaultBase(container));
    }
  } else if (from_stdin) {
    return UsageError("decrypt", "reading standard input needs -o BASE (or -o -)");
  } else {
    base = DefaultBase(container);
  }
  if (from_stdin && isatty(STDIN_FILENO)) {
    return UsageError("decrypt", "will not read a container from a terminal");
  }
  const bool to_stdout = base == "-";
  // As gzip: binary output to a terminal only when forced.
  if (to_stdout && isatty(STDOUT_FILENO) && !parsed->Has("force")) {
    return UsageError("decrypt", "will not write restored bytes to a terminal (--force to do so)");
  }
  DriverOptions options;
  if (!ReadThreadsOption(*parsed, kMaxDriverThreads, options.threads)) {
    return UsageError("decrypt",
                      "--threads takes a number from 1 to " + std::to_string(kMaxDriverThreads));
  }

  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, *parsed->Get("key"))) return code;

  TerminalServices services({.destination = base,
                             .from_stdin = from_stdin,
                             .to_stdout = to_stdout,
                             .force = parsed->Has("force"),
                             .quiet = parsed->Has("quiet") || to_stdout,
                             .no_progress = parsed->Has("quiet"),
                             .verb = "decrypting",
                             .key_path = *parsed->Get("key"),
                             .key_image = IdentityOfPath(*parsed->Get("key"))});
  const Operands operands({container});
  StandardStreamFileSystem files(from_stdin ? std::optional<std::string>(container) : std::nullopt,
                                 to_stdout, operands);
  return ExitCodeFor(DecryptFile(*key, services, container, files, options));
}

}  // namespace varnoka::cli
