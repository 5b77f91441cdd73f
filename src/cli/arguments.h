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

struct OptionSpec {
  char short_name;  // 0 when there is none
  const char* long_name;
  bool takes_value;
};

struct ParsedArguments {
  std::map<std::string, std::string> values;  // by long name; flags map to ""
  std::vector<std::string> operands;

  bool Has(const std::string& name) const { return values.count(name) != 0; }
  std::optional<std::string> Get(const std::string& name) const {
    auto it = values.find(name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
};

// On error returns nullopt and sets `error` to a one-line explanation.
std::optional<ParsedArguments> ParseArguments(const std::vector<std::string>& args,
                                              const std::vector<OptionSpec>& specs,
                                              std::string& error);

// Reads the value of --threads, when given, into `threads`: a whole number
// from 1 to `most`. False when the value is anything else.
bool ReadThreadsOption(const ParsedArguments& parsed, int most, int& threads);

}  // namespace varnoka::cli
