// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cipher/driver_threads.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/default_names.h"
#include "cli/exit_codes.h"
#include "cli/operands.h"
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
  const std::optional<FileCommand> command =
      ReadFileCommand(args,
                      {.name = "decrypt",
                       .help = kHelp.c_str(),
                       .options = {Option::kKey, Option::kOutput, Option::kForce, Option::kQuiet,
                                   Option::kThreads, Option::kHelp},
                       .key_image = KeyImageOption::kRequired,
                       .operand = "FILE.ncr",
                       .operands = OperandCount::kOneOrMore},
                      BatchKind::kDecrypt, exit_code);
  if (!command) return exit_code;
  if (command->inputs.size() > 1) return RunManyFiles(*command);

  const std::string& container = command->inputs[0];
  const std::optional<std::string> base = OneFileDestination(*command, exit_code);
  if (!base) return exit_code;
  if (container == "-" && isatty(STDIN_FILENO)) {
    return UsageError("decrypt", "will not read a container from a terminal");
  }
  // As gzip: binary output to a terminal only when forced.
  if (*base == "-" && isatty(STDOUT_FILENO) && !command->force) {
    return UsageError("decrypt", "will not write restored bytes to a terminal (--force to do so)");
  }
  return RunOneFile(*command, *base, Operands({container}));
}

}  // namespace varnoka::cli
