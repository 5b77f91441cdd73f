#include "cipher/driver_messages.h"
#include "cli/commands.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"
#include "key/key_image.h"

namespace varnoka::cli {

int LoadKey(KeyState& key, const std::string& path) {
  TerminalDiagnostics diagnostics;
  if (!LoadKeyPicture(key.keyImage, path, &diagnostics)) {
    Complain(path + ": " + std::string(Trim(messages::kImageCannotBeLoaded)));
    return kExitKeyRejected;
  }
  switch (DeriveKeyVerdict(key)) {
    case KeyVerdict::kAccepted:
      return kExitOk;
    case KeyVerdict::kPoorBalance:
      Complain(path + ": " + std::string(Trim(messages::kNotGoodRandomNumbers)));
      return kExitKeyRejected;
    case KeyVerdict::kPoorQuality:
      Complain(path + ": " + std::string(Trim(messages::kPoorQualityKey)));
      return kExitKeyRejected;
  }
  return kExitKeyRejected;
}

int UsageError(const std::string& command, const std::string& problem) {
  Complain(command.empty() ? problem : command + ": " + problem);
  Complain("try '" + std::string(kProgramName) + (command.empty() ? "" : " " + command) +
           " --help'");
  return kExitUsage;
}

}  // namespace varnoka::cli
