// SPDX-License-Identifier: Apache-2.0
// Feeds arbitrary command lines to the option parser of varnoka-cli. The
// input is split at zero bytes into arguments and parsed against every option
// the commands know. A parse that succeeds must account for every argument
// (no option dropped, no flag given a value, the operands exactly the
// arguments that are neither options nor their values) and survive a round
// trip: its options written back as "--name=value" and its operands after
// "--" parse to the same result.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using varnoka::cli::FormOf;
using varnoka::cli::Option;
using varnoka::cli::OptionForm;
using varnoka::cli::ParsedArguments;

// Every option of the commands.
const std::vector<Option> kOptions = {
    Option::kKey,     Option::kOutput, Option::kExt,   Option::kForce, Option::kQuiet,
    Option::kThreads, Option::kJson,   Option::kFirst, Option::kNull,  Option::kHelp,
};

std::vector<std::string> SplitAtZeros(const uint8_t* data, size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.push_back(current);
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  if (size > 0) args.push_back(current);
  return args;
}

bool TakesValue(Option option) {
  return FormOf(option).takes_value;
}

const OptionForm* Find(const std::string& arg) {
  for (const Option option : kOptions) {
    const OptionForm& s = FormOf(option);
    if (arg[1] == '-' ? arg.substr(2, arg.find('=') - 2) == s.long_name
                      : s.short_name != 0 && arg[1] == s.short_name) {
      return &s;
    }
  }
  return nullptr;
}

const OptionForm* FindShort(char name) {
  for (const Option option : kOptions) {
    const OptionForm& s = FormOf(option);
    if (s.short_name != 0 && s.short_name == name) return &s;
  }
  return nullptr;
}

// Walks the arguments as a reader of the usage text would: every option
// given must be in the result, a long flag takes no "=value", the letters of
// a short bundle are flags up to the first that takes a value (the rest of
// the bundle, or else the next argument, is its value), and an option's
// separate value is not an operand.
bool EveryArgumentCounts(const std::vector<std::string>& args, const ParsedArguments& parsed) {
  std::vector<std::string> operands;
  bool options_ended = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
      operands.push_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
      continue;
    }
    if (arg[1] == '-') {
      const OptionForm* option = Find(arg);
      if (!option || !parsed.Has(option->option)) return false;
      const bool inline_value = arg.find('=') != std::string::npos;
      if (inline_value && !option->takes_value) return false;
      if (option->takes_value && !inline_value) ++i;
      continue;
    }
    for (size_t c = 1; c < arg.size(); ++c) {
      const OptionForm* option = FindShort(arg[c]);
      if (!option || !parsed.Has(option->option)) return false;
      if (option->takes_value) {
        if (c + 1 == arg.size()) ++i;
        break;
      }
    }
  }
  return operands == parsed.operands;
}

std::vector<std::string> Canonical(const ParsedArguments& parsed) {
  std::vector<std::string> args;
  for (const auto& [option, value] : parsed.values) {
    const std::string name = FormOf(option).long_name;
    args.push_back(TakesValue(option) ? "--" + name + "=" + value : "--" + name);
  }
  args.push_back("--");
  args.insert(args.end(), parsed.operands.begin(), parsed.operands.end());
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitAtZeros(data, size);
  std::string error;
  const auto parsed = varnoka::cli::ParseArguments(args, kOptions, error);
  if (!parsed) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const auto& [option, value] : parsed->values) {
    if (!TakesValue(option) && !value.empty()) std::abort();  // a flag with a value
  }
  if (!EveryArgumentCounts(args, *parsed)) std::abort();

  std::string again_error;
  const auto again = varnoka::cli::ParseArguments(Canonical(*parsed), kOptions, again_error);
  if (!again || again->values != parsed->values || again->operands != parsed->operands) {
    std::abort();
  }
  return 0;
}
