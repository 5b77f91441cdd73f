// SPDX-License-Identifier: Apache-2.0
#include "cli/arguments.h"

namespace varnoka::cli {

std::optional<ParsedArguments> ParseArguments(const std::vector<std::string>& args,
                                              const std::vector<OptionSpec>& specs,
                                              std::string& error) {
  ParsedArguments parsed;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      parsed.operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    const OptionSpec* option = nullptr;
    std::optional<std::string> inline_value;
    std::string shown;
    if (arg[1] == '-') {
      std::string name = arg.substr(2);
      if (const size_t eq = name.find('='); eq != std::string::npos) {
        inline_value = name.substr(eq + 1);
        name.resize(eq);
      }
      shown = "--" + name;
      for (const OptionSpec& s : specs) {
        if (name == s.long_name) option = &s;
      }
    } else {
      shown = arg.substr(0, 2);
      for (const OptionSpec& s : specs) {
        if (s.short_name != 0 && arg[1] == s.short_name) option = &s;
      }
      if (option && arg.size() > 2) {
        if (!option->takes_value) {
          error = "option " + shown + " takes no value (write flags separately)";
          return std::nullopt;
        }
        inline_value = arg.substr(2);
      }
    }
    if (!option) {
      error = "unknown option " + shown;
      return std::nullopt;
    }
    if (!option->takes_value) {
      if (inline_value) {
        error = "option " + shown + " takes no value";
        return std::nullopt;
      }
      parsed.values[option->long_name] = "";
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        error = "option " + shown + " needs a value";
        return std::nullopt;
      }
      inline_value = args[++i];
    }
    parsed.values[option->long_name] = *inline_value;
  }
  return parsed;
}

bool ReadThreadsOption(const ParsedArguments& parsed, int most, int& threads) {
  const std::optional<std::string> text = parsed.Get("threads");
  if (!text) return true;
  if (text->empty() || text->size() > 4) return false;
  int value = 0;
  for (char c : *text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > most) return false;
  threads = value;
  return true;
}

}  // namespace varnoka::cli
