// SPDX-License-Identifier: Apache-2.0
// What every command does with its command line before its own work: parse
// the options, answer --help, and refuse what it cannot run with a usage
// error.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace varnoka::cli {

struct CommandSpec {
  const char* name;  // as typed after the program's name
  const char* help;  // printed for --help; the options below include -h
  std::vector<OptionSpec> options;
  bool needs_key;        // -k KEY_IMAGE is required
  const char* operand;   // what the one operand is, e.g. "FILE.ncr"
  bool several = false;  // the operand may be given more than once
};

// The parsed arguments when the command is to run. Otherwise nullopt, with
// `exit_code` set: kExitOk after --help, kExitUsage after a usage error.
std::optional<ParsedArguments> ParseCommand(const std::vector<std::string>& args,
                                            const CommandSpec& command, int& exit_code);

// Prints "<command>: <problem>" and a hint at --help; returns kExitUsage. An
// empty command is the program itself.
int UsageError(const std::string& command, const std::string& problem);

}  // namespace varnoka::cli
