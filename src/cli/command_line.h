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

enum class KeyImageOption { kNotTaken, kRequired };  // -k KEY_IMAGE
enum class OperandCount { kOne, kOneOrMore };

struct CommandForm {
  const char* name;             // as typed after the program's name
  const char* help;             // printed for --help
  std::vector<Option> options;  // --help, which every command takes, included
  KeyImageOption key_image = KeyImageOption::kNotTaken;
  const char* operand = "";  // what an operand is, e.g. "FILE.ncr"
  OperandCount operands = OperandCount::kOne;
};

// A command line that passed ParseCommand's checks.
struct CommandLine {
  ParsedArguments parsed;
  int threads = 0;        // --threads; 0 when not given
  std::string key_image;  // -k; empty when the command takes none

  bool Has(Option option) const { return parsed.Has(option); }
  std::optional<std::string> Get(Option option) const { return parsed.Get(option); }
  const std::vector<std::string>& operands() const { return parsed.operands; }
};

// The command line when the command is to run. Otherwise nullopt, with
// `exit_code` set: kExitOk after --help, kExitUsage after a usage error.
std::optional<CommandLine> ParseCommand(const std::vector<std::string>& args,
                                        const CommandForm& command, int& exit_code);

// Prints "<command>: <problem>" and a hint at --help; returns kExitUsage. An
// empty command is the program itself.
int UsageError(const std::string& command, const std::string& problem);

}  // namespace varnoka::cli
