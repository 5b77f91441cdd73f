// SPDX-License-Identifier: Apache-2.0
#include "cli/command_line.h"

#include <cstdio>

#include "cipher/file_drivers.h"
#include "cli/exit_codes.h"
#include "cli/terminal.h"

namespace varnoka::cli {
namespace {

// The commands' help and the manual page write the range out.
static_assert(kMaxDriverThreads == 64, "--threads is documented as taking 1 to 64");

// Why the command line cannot run, or nothing.
std::optional<std::string> Problem(const CommandForm& command, const CommandLine& line) {
  if (command.key_image == KeyImageOption::kRequired && !line.Has(Option::kKey)) {
    return "a key image is needed (-k KEY_IMAGE)";
  }
  const size_t given = line.operands().size();
  if (command.operands == OperandCount::kOneOrMore && given == 0) {
    return std::string("give at least one ") + command.operand;
  }
  if (command.operands == OperandCount::kOne && given != 1) {
    return std::string("give exactly one ") + command.operand;
  }
  return std::nullopt;
}

}  // namespace

std::optional<CommandLine> ParseCommand(const std::vector<std::string>& args,
                                        const CommandForm& command, int& exit_code) {
  std::string error;
  std::optional<ParsedArguments> parsed = ParseArguments(args, command.options, error);
  if (!parsed) {
    exit_code = UsageError(command.name, error);
    return std::nullopt;
  }
  CommandLine line{.parsed = std::move(*parsed), .threads = 0, .key_image = {}};
  if (line.Has(Option::kHelp)) {
    std::fputs(command.help, stdout);
    exit_code = kExitOk;
    return std::nullopt;
  }
  if (const std::optional<std::string> problem = Problem(command, line)) {
    exit_code = UsageError(command.name, *problem);
    return std::nullopt;
  }
  if (!ReadThreadsOption(line.parsed, kMaxDriverThreads, line.threads)) {
    exit_code = UsageError(
        command.name, "--threads takes a number from 1 to " + std::to_string(kMaxDriverThreads));
    return std::nullopt;
  }
  line.key_image = line.Get(Option::kKey).value_or("");
  return line;
}

int UsageError(const std::string& command, const std::string& problem) {
  Complain(command.empty() ? problem : command + ": " + problem);
  Complain("try '" + std::string(kProgramName) + (command.empty() ? "" : " " + command) +
           " --help'");
  return kExitUsage;
}

}  // namespace varnoka::cli
