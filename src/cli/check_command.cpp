#include <cstdio>

#include "cipher/file_drivers.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace varnoka::cli {
namespace {

constexpr const char* kHelp =
    "usage: varnoka-cli check -k KEY_IMAGE FILE.ncr\n"
    "\n"
    "Tells whether KEY_IMAGE opens the container, by its key check alone; writes\n"
    "nothing. Exit status 0 when it opens, 1 when it does not.\n";

}  // namespace

int RunCheck(const Arguments& args) {
  int exit_code = kExitOk;
  const auto parsed = ParseCommand(
      args, {"check", kHelp, {{'k', "key", true}, {'h', "help", false}}, true, "FILE.ncr"},
      exit_code);
  if (!parsed) return exit_code;
  const std::string& container = parsed->operands[0];
  const std::string key_path = *parsed->Get("key");

  KeyState key;
  if (int code = LoadKey(key, key_path)) return code;
  FileError file_error;
  switch (CheckContainerKey(key, container, RealFileSystem(), &file_error)) {
    case KeyCheck::kOpens:
      std::printf("%s: the key image opens it\n", container.c_str());
      return kExitOk;
    case KeyCheck::kWrongKey:
      ComplainAbout(container, reasons::kWrongKey);
      return kExitWrongKey;
    case KeyCheck::kPoorKey:
      ComplainAbout(key_path, reasons::kPoorQualityKey);
      return kExitKeyRejected;
    case KeyCheck::kUnreadable:
      ComplainAbout(container, "cannot read: " + Describe(file_error));
      return kExitIoFailure;
  }
  return kExitIoFailure;
}

}  // namespace varnoka::cli
