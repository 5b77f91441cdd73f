// SPDX-License-Identifier: Apache-2.0
#include <unistd.h>

#include <cstdio>
#include <string>

#include "cipher/container_format.h"
#include "cipher/driver_threads.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/default_names.h"
#include "cli/driver_outcome.h"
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
  const auto parsed = ParseCommand(args,
                                   {"encrypt",
                                    kHelp.c_str(),
                                    {{'k', "key", true},
                                     {'o', "output", true},
                                     {0, "ext", true},
                                     {'f', "force", false},
                                     {'q', "quiet", false},
                                     {0, "threads", true},
                                     {'h', "help", false}},
                                    true,
                                    "FILE",
                                    true},
                                   exit_code);
  if (!parsed) return exit_code;
  if (parsed->operands.size() > 1) return RunManyFiles(*parsed, BatchKind::kEncrypt);

  const std::string file = parsed->operands[0];
  const bool from_stdin = file == "-";
  std::string extension;
  if (from_stdin) {
    extension = parsed->Get("ext").value_or("");
  } else {
    if (parsed->Has("ext")) return UsageError("encrypt", "--ext is only for standard input");
    extension = ExtensionOfName(file);
  }
  std::string output;
  if (auto o = parsed->Get("output")) {
    output = *o;
    if (output != "-" && NamesAFolder(output)) {
      if (from_stdin) {
        return UsageError("encrypt", "reading standard input needs -o OUTPUT, not a folder");
      }
      output = IntoFolder(output, ContainerNameFor(file));
    }
  } else if (from_stdin) {
    return UsageError("encrypt", "reading standard input needs -o OUTPUT (or -o -)");
  } else {
    output = ContainerNameFor(file);
  }
  const bool to_stdout = output == "-";
  // As gzip: binary output to a terminal only when forced.
  if (to_stdout && isatty(STDOUT_FILENO) && !parsed->Has("force")) {
    return UsageError("encrypt", "will not write a container to a terminal (--force to do so)");
  }

  const Operands operands({file});
  if (!to_stdout) {
    if (const auto operand = operands.Holding(output)) {
      ComplainAbout(from_stdin ? "standard input" : file, OutputIsAnOperand(output, *operand));
      return kExitIoFailure;
    }
  }

  DriverOptions options;
  if (!ReadThreadsOption(*parsed, kMaxDriverThreads, options.threads)) {
    return UsageError("encrypt",
                      "--threads takes a number from 1 to " + std::to_string(kMaxDriverThreads));
  }

  std::shared_ptr<const DerivedKey> key;
  if (int code = LoadKey(key, *parsed->Get("key"))) return code;

  TerminalServices services({.destination = output,
                             .from_stdin = from_stdin,
                             .to_stdout = to_stdout,
                             .force = parsed->Has("force"),
                             .quiet = parsed->Has("quiet") || to_stdout,
                             .no_progress = parsed->Has("quiet"),
                             .verb = "encrypting",
                             .key_path = *parsed->Get("key"),
                             .key_image = IdentityOfPath(*parsed->Get("key"))});
  StandardStreamFileSystem files(from_stdin ? std::optional<std::string>(file) : std::nullopt,
                                 to_stdout, operands);
  return ExitCodeFor(EncryptFile(*key, services, file, extension, files, options));
}

}  // namespace varnoka::cli
