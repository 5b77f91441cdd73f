// SPDX-License-Identifier: Apache-2.0
// varnoka-cli: encrypt and decrypt files with a picture as the key, from a
// terminal or a script.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "platform/process_signals.h"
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
    "Run 'varnoka-cli help COMMAND' or 'varnoka-cli COMMAND --help' for a\n"
    "command's options; 'varnoka-cli --version' (-V) prints the version.\n"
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
  if (command == "help" && args.size() == 1 && args[0] != "help") {
    return RunCommand(args[0], {"--help"});
  }
  if (command == "-h" || command == "--help" || (command == "help" && args.empty())) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (command == "--version" || command == "-V") {
    std::puts("varnoka-cli " VARNOKA_VERSION_FULL);
    return kExitOk;
  }
  return UsageError("", "unknown command '" + command + "'");
}

// A standard descriptor closed by the caller would go to the first file the
// program opens, and a write meant for standard output would land in it.
// Each gets /dev/null instead; standard output's is opened for reading only,
// so that writing to it still fails, as it would have.
void HoldClosedStandardDescriptors() {
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
    const int held = open("/dev/null", fd == STDERR_FILENO ? O_WRONLY : O_RDONLY);
    if (held >= 0 && held != fd) {
      dup2(held, fd);
      close(held);
    }
    if (fd == STDOUT_FILENO) varnoka::cli::NoteStandardOutputClosed();
  }
}

}  // namespace

int main(int argc, char** argv) {
  using namespace varnoka::cli;
  // An interrupted run must not leave a partial output behind. SIGPIPE keeps
  // its default action through this: a reader that went away ends the
  // program quietly, as it ends cat or gzip.
  varnoka::process_signals::Install();
  HoldClosedStandardDescriptors();
  WatchTerminalWidth();

  if (argc < 2) {
    std::fputs(kHelp, stderr);
    return kExitUsage;
  }
  const int status = RunCommand(argv[1], Arguments(argv + 2, argv + argc));
  // What the commands printed may still be buffered: a full disk shows only
  // now.
  FlushStandardOutput();
  if (const int error = StandardOutputError()) {
    Complain("standard output: " + DescribeStandardOutputError(error));
    return status == kExitOk ? kExitIoFailure : status;
  }
  return status;
}
