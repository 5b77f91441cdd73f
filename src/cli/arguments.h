// SPDX-License-Identifier: Apache-2.0
// A small getopt-style parser: short and long options, "--opt=value",
// bundled short options and values ("-qf", "-fkkey.png", "-fk key.png"),
// "--" to end the options, and "-" as an ordinary operand. A value option
// may be given once. (getopt_long was weighed: its global state, its
// reordering of argv and its own messages would take as much code around it
// as this parser is.)
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varnoka::cli {

// Every option of every command; each command lists those it takes.
enum class Option { kKey, kOutput, kExt, kForce, kQuiet, kThreads, kJson, kFirst, kNull, kHelp };

struct OptionForm {
  Option option;
  char short_name;  // 0 when there is none
  const char* long_name;
  bool takes_value;
};

// How an option is spelt and whether it takes a value: the same for every
// command that takes it.
const OptionForm& FormOf(Option option);

struct ParsedArguments {
  std::map<Option, std::string> values;  // flags map to ""
  std::vector<std::string> operands;

  bool Has(Option option) const { return values.count(option) != 0; }
  std::optional<std::string> Get(Option option) const {
    auto it = values.find(option);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// On error returns nullopt and sets `error` to a one-line explanation.
std::optional<ParsedArguments> ParseArguments(const std::vector<std::string>& args,
                                              const std::vector<Option>& options,
                                              std::string& error);

// Reads the value of --threads, when given, into `threads`: a whole number
// from 1 to `most`. False when the value is anything else.
bool ReadThreadsOption(const ParsedArguments& parsed, int most, int& threads);

}  // namespace varnoka::cli
