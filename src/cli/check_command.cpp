#include <cstdio>

#include "cipher/driver_messages.h"
#include "cipher/file_drivers.h"
#include "cli/arguments.h"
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
  std::string error;
  const auto parsed = ParseArguments(args, {{'k', "key", true}, {'h', "help", false}}, error);
  if (!parsed) return UsageError("check", error);
  if (parsed->Has("help")) {
    std::fputs(kHelp, stdout);
    return kExitOk;
  }
  if (!parsed->Has("key")) return UsageError("check", "a key image is needed (-k KEY_IMAGE)");
  if (parsed->operands.size() != 1) return UsageError("check", "give exactly one FILE.ncr");
  const std::string& container = parsed->operands[0];

  KeyState key;
  if (int code = LoadKey(key, *parsed->Get("key"))) return code;
  FileError file_error;
  switch (CheckContainerKey(key, container, RealFileSystem(), &file_error)) {
    case KeyCheck::kOpens:
      std::printf("%s: the key image opens it\n", container.c_str());
      return kExitOk;
    case KeyCheck::kWrongKey:
      Complain(container + ": " + std::string(Trim(messages::kCorruptedOrInvalidKey)));
      return kExitWrongKey;
    case KeyCheck::kPoorKey:
      Complain(Trim(messages::kPoorQualityKey));
      return kExitKeyRejected;
    case KeyCheck::kUnreadable:
      Complain(container + ": " + std::string(Trim(messages::kProblemWithFileToDecrypt)));
      Complain(container + ": " + Describe(file_error));
      return kExitIoFailure;
  }
  return kExitIoFailure;
}

}  // namespace varnoka::cli
