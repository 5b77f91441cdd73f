// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cipher/container_format.h"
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
    "usage: varnoka-cli encrypt -k KEY_IMAGE [-o OUTPUT.ncr] [--ext EXT] [--force] [-q] [--threads "
    "N] FILE\n"
    "       varnoka-cli encrypt -k KEY_IMAGE [-o DIR] [--force] [-q] [--threads N] FILE...\n"
    "\n"
    "Encrypts FILE into a .ncr container that only KEY_IMAGE opens. Several\n"
    "files are encrypted side by side, each into its default name, or into DIR\n"
    "with -o; a failure stops only its own file, and a summary line ends the run.\n"
    "\n"
    "  -k, --key KEY_IMAGE   the picture that is the key\n"
    "  -o, --output PATH     the container to write (default: FILE with its\n"
    "                        extension replaced by .ncr); '-' writes to standard output;\n"
    "                        a PATH ending in '/' or naming a folder: write into it\n"
    "      --ext EXT         the extension to store when FILE is '-' (standard input);\n"
    "                        only its first three characters are kept\n"
    "  -f, --force           replace OUTPUT if it is an existing regular file\n"
    "  -q, --quiet           say nothing on success\n"
    "      --threads N       use N threads, 1 to " +
    std::to_string(kMaxDriverThreads) +
    " (default: one for each processor)\n"
    "  -h, --help            show this help\n"
    "\n"
    "The container stores FILE's extension (the text after the last '.' of its\n"
    "name; a name starting with '.' and having no other has none), up to three\n"
    "bytes, which decryption puts back.\n";

}  // namespace

int RunEncrypt(const Arguments& args) {
  int exit_code = kExitOk;
  const std::optional<FileCommand> command =
      ReadFileCommand(args,
                      {.name = "encrypt",
                       .help = kHelp.c_str(),
                       .options = {Option::kKey, Option::kOutput, Option::kExt, Option::kForce,
                                   Option::kQuiet, Option::kThreads, Option::kHelp},
                       .key_image = KeyImageOption::kRequired,
                       .operand = "FILE",
                       .operands = OperandCount::kOneOrMore},
                      BatchKind::kEncrypt, exit_code);
  if (!command) return exit_code;
  if (command->inputs.size() > 1) return RunManyFiles(*command);

  const std::string& file = command->inputs[0];
  const bool from_stdin = file == "-";
  if (!from_stdin && command->extension) {
    return UsageError("encrypt", "--ext is only for standard input");
  }
  const std::optional<std::string> output = OneFileDestination(*command, exit_code);
  if (!output) return exit_code;
  const bool to_stdout = *output == "-";
  // As gzip: binary output to a terminal only when forced.
  if (to_stdout && isatty(STDOUT_FILENO) && !command->force) {
    return UsageError("encrypt", "will not write a container to a terminal (--force to do so)");
  }
  const Operands operands({file});
  if (!to_stdout) {
    if (const auto operand = operands.Holding(*output)) {
      ComplainAbout(from_stdin ? "standard input" : file, OutputIsAnOperand(*output, *operand));
      return kExitIoFailure;
    }
  }
  return RunOneFile(*command, *output, operands);
}

}  // namespace varnoka::cli
