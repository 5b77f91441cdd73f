// SPDX-License-Identifier: Apache-2.0
#include "cli/command_line.h"

#include <cstdio>

#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace varnoka::cli {

std::optional<ParsedArguments> ParseCommand(const std::vector<std::string>& args,
                                            const CommandSpec& command, int& exit_code) {
  std::string error;
  std::optional<ParsedArguments> parsed = ParseArguments(args, command.options, error);
  if (!parsed) {
    exit_code = UsageError(command.name, error);
    return std::nullopt;
  }
  if (parsed->Has("help")) {
    std::fputs(command.help, stdout);
    exit_code = kExitOk;
    return std::nullopt;
  }
  if (command.needs_key && !parsed->Has("key")) {
    exit_code = UsageError(command.name, "a key image is needed (-k KEY_IMAGE)");
    return std::nullopt;
  }
  if (command.several ? parsed->operands.empty() : parsed->operands.size() != 1) {
    exit_code = UsageError(
        command.name, std::string(command.several ? "give at least one " : "give exactly one ") +
                          command.operand);
    return std::nullopt;
  }
  return parsed;
}

int UsageError(const std::string& command, const std::string& problem) {
  Complain(command.empty() ? problem : command + ": " + problem);
  Complain("try '" + std::string(kProgramName) + (command.empty() ? "" : " " + command) +
           " --help'");
  return kExitUsage;
}

}  // namespace varnoka::cli
