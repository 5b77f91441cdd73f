// SPDX-License-Identifier: Apache-2.0
#include "cli/arguments.h"

namespace varnoka::cli {
namespace {

// Records an option's value. A value option given twice is refused rather
// than the last one taken: "-k a.bmp -k b.bmp" is more likely a mistake
// than a change of mind, and the wrong key image would fail late and
// quietly.
bool Store(ParsedArguments& parsed, const OptionSpec& option, std::string value,
           std::string& error) {
  if (option.takes_value && parsed.Has(option.long_name)) {
    error = std::string("option --") + option.long_name + " is given more than once";
    return false;
  }
  parsed.values[option.long_name] = std::move(value);
  return true;
}

}  // namespace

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
    if (arg[1] != '-') {
      // Short options bundle as getopt's do: "-qf" is "-q -f", and a letter
      // that takes a value takes the rest of the word ("-fkKEY") or the next
      // one ("-fk KEY").
      for (size_t at = 1; at < arg.size(); ++at) {
        const std::string shown = std::string("-") + arg[at];
        const OptionSpec* option = nullptr;
        for (const OptionSpec& s : specs) {
          if (s.short_name != 0 && arg[at] == s.short_name) option = &s;
        }
        if (!option) {
          error = "unknown option " + shown;
          return std::nullopt;
        }
        if (!option->takes_value) {
          if (!Store(parsed, *option, "", error)) return std::nullopt;
          continue;
        }
        std::string value;
        if (at + 1 < arg.size()) {
          value = arg.substr(at + 1);
        } else if (i + 1 < args.size()) {
          value = args[++i];
        } else {
          error = "option " + shown + " needs a value";
          return std::nullopt;
        }
        if (!Store(parsed, *option, std::move(value), error)) return std::nullopt;
        break;
      }
      continue;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inline_value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inline_value = name.substr(eq + 1);
      name.resize(eq);
    }
    const std::string shown = "--" + name;
    const OptionSpec* option = nullptr;
    for (const OptionSpec& s : specs) {
      if (name == s.long_name) option = &s;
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
      if (!Store(parsed, *option, "", error)) return std::nullopt;
      continue;
    }
    if (!inline_value) {
      if (i + 1 >= args.size()) {
        error = "option " + shown + " needs a value";
        return std::nullopt;
      }
      inline_value = args[++i];
    }
    if (!Store(parsed, *option, *inline_value, error)) return std::nullopt;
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
