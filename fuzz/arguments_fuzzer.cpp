// Feeds arbitrary command lines to the option parser of varnoka-cli. The
// input is split at zero bytes into arguments and parsed against every option
// the commands know. A parse that succeeds must survive a round trip: its
// options written back as "--name=value" and its operands after "--" parse to
// the same result, and every operand is one of the arguments, in order.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/arguments.h"

namespace {

using varnoka::cli::OptionSpec;
using varnoka::cli::ParsedArguments;

// The union of the commands' options, short names included.
const std::vector<OptionSpec> kSpecs = {
    {'k', "key", true},    {'o', "output", true}, {0, "ext", true},
    {'f', "force", false}, {'q', "quiet", false}, {'h', "help", false},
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

bool TakesValue(const std::string& name) {
  for (const OptionSpec& s : kSpecs) {
    if (name == s.long_name) return s.takes_value;
  }
  std::abort();  // the parser made up an option
}

std::vector<std::string> Canonical(const ParsedArguments& parsed) {
  std::vector<std::string> args;
  for (const auto& [name, value] : parsed.values) {
    args.push_back(TakesValue(name) ? "--" + name + "=" + value : "--" + name);
  }
  args.push_back("--");
  args.insert(args.end(), parsed.operands.begin(), parsed.operands.end());
  return args;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitAtZeros(data, size);
  std::string error;
  const auto parsed = varnoka::cli::ParseArguments(args, kSpecs, error);
  if (!parsed) {
    if (error.empty()) std::abort();  // a refusal always says why
    return 0;
  }
  for (const auto& [name, value] : parsed->values) {
    if (!TakesValue(name) && !value.empty()) std::abort();  // a flag with a value
  }
  // Operands are arguments taken whole, in their order.
  size_t next = 0;
  for (const std::string& operand : parsed->operands) {
    while (next < args.size() && args[next] != operand) ++next;
    if (next == args.size()) std::abort();
    ++next;
  }

  std::string again_error;
  const auto again = varnoka::cli::ParseArguments(Canonical(*parsed), kSpecs, again_error);
  if (!again || again->values != parsed->values || again->operands != parsed->operands) {
    std::abort();
  }
  return 0;
}
