// SPDX-License-Identifier: Apache-2.0
// varnoka-cli: encrypt and decrypt files with a picture as the key, from a
// terminal or a script.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cipher/file_io.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "varnoka_version.h"

namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli COMMAND [OPTIONS] ...\n"
    "\n"
    "Encrypts any file with a picture as the key. The same picture, and only it,\n"
    "turns the .ncr container back into the file.\n"
    "\n"
    "commands:\n"
    "  encrypt -k KEY_IMAGE [-o OUTPUT.ncr] FILE   encrypt FILE ('-' for standard input)\n"
    "  encrypt -k KEY_IMAGE [-o DIR] FILE...       encrypt several files\n"
    "  decrypt -k KEY_IMAGE [-o BASE] FILE.ncr     restore the file inside a container\n"
    "  decrypt -k KEY_IMAGE [-o DIR] FILE.ncr...   restore several files\n"
    "  key KEY_IMAGE                               tell whether a picture makes a good key\n"
    "  check -k KEY_IMAGE FILE.ncr                 tell whether a picture opens a container\n"
    "  find-key FILE.ncr PICTURE|FOLDER...         find the pictures that open a container\n"
    "\n"
    "Run 'varnoka-cli COMMAND --help' for a command's options.\n"
    "\n"
    "exit status: 0 success, 1 wrong key or damaged container, 2 usage error,\n"
    "3 key image unreadable or rejected, 4 file could not be read or written.\n";

int RunCommand(const std::string& command, const varnoka::cli::Arguments& args) {
  using namespace varnoka::cli;
  if (command == "encrypt") return RunEncrypt(args);
  if (command == "decrypt") return RunDecrypt(args);
  if (command == "key") return RunKey(args);
  if (command == "check") return RunCheck(args);
  if (command == "find-key") return RunFindKey(args);
  if (command == "-h" || command == "--help" || command == "help") {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version") {
    std::puts("varnoka-cli " VARNOKA_VERSION_SHOWN);
    return kExitOk;
  }
  return UsageError("", "unknown command '" + command + "'");
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnoka::cli;
  std::signal(SIGPIPE, SIG_IGN);  // a closed pipe shows up as a failed write
  // An interrupted run must not leave a partial output behind.
  varnoka::DiscardPendingOutputsOnSignals();

  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return kExitUsage;
  }
  const int status = RunCommand(argv[1], Arguments(argv + 2, argv + argc));
  // What the commands printed is still buffered: a full disk or a closed
  // pipe shows only now.
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    Complain(std::string("standard output: ") + std::strerror(errno));
    return status == kExitOk ? kExitIoFailure : status;
  }
  return status;
}
