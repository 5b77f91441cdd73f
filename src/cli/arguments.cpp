// SPDX-License-Identifier: Apache-2.0
#include "cli/arguments.h"

#include <cstdlib>

namespace varnoka::cli {
namespace {

constexpr OptionForm kOptions[] = {
    {Option::kKey, 'k', "key", true},      {Option::kOutput, 'o', "output", true},
    {Option::kExt, 0, "ext", true},        {Option::kForce, 'f', "force", false},
    {Option::kQuiet, 'q', "quiet", false}, {Option::kThreads, 0, "threads", true},
    {Option::kJson, 0, "json", false},     {Option::kFirst, 0, "first", false},
    {Option::kNull, '0', "null", false},   {Option::kHelp, 'h', "help", false},
};

// Reads one command line against the options of one command.
class Parser {
 public:
  Parser(const std::vector<std::string>& args, const std::vector<Option>& options,
         std::string& error)
      : args_(args), options_(options), error_(error) {}

  std::optional<ParsedArguments> Parse() {
    bool options_ended = false;
    for (next_ = 0; next_ < args_.size();) {
      const std::string& arg = args_[next_++];
      if (options_ended || arg == "-" || arg.size() < 2 || arg[0] != '-') {
        parsed_.operands.push_back(arg);
      } else if (arg == "--") {
        options_ended = true;
      } else if (!(arg[1] == '-' ? LongOption(arg.substr(2)) : ShortOptions(arg))) {
        return std::nullopt;
      }
    }
    return std::move(parsed_);
  }

 private:
  const OptionForm* Find(auto matches) const {
    for (const Option option : options_) {
      if (matches(FormOf(option))) return &FormOf(option);
    }
    return nullptr;
  }

  bool Fail(std::string error) {
    error_ = std::move(error);
    return false;
  }

  // The argument after the option, as its value.
  bool TakeNext(const std::string& shown, std::string& value) {
    if (next_ >= args_.size()) return Fail("option " + shown + " needs a value");
    value = args_[next_++];
    return true;
  }

  // Records an option's value. A value option given twice is refused rather
  // than the last one taken: "-k a.bmp -k b.bmp" is more likely a mistake
  // than a change of mind, and the wrong key image would fail late and
  // quietly.
  bool Store(const OptionForm& option, std::string value) {
    if (option.takes_value && parsed_.Has(option.option)) {
      return Fail(std::string("option --") + option.long_name + " is given more than once");
    }
    parsed_.values[option.option] = std::move(value);
    return true;
  }

  // Short options bundle as getopt's do: "-qf" is "-q -f", and a letter that
  // takes a value takes the rest of the word ("-fkKEY") or the next one
  // ("-fk KEY").
  bool ShortOptions(const std::string& arg) {
    for (size_t at = 1; at < arg.size(); ++at) {
      const std::string shown = std::string("-") + arg[at];
      const OptionForm* option =
          Find([&](const OptionForm& s) { return s.short_name != 0 && s.short_name == arg[at]; });
      if (!option) return Fail("unknown option " + shown);
      if (!option->takes_value) {
        if (!Store(*option, "")) return false;
        continue;
      }
      std::string value = arg.substr(at + 1);
      if (value.empty() && !TakeNext(shown, value)) return false;
      return Store(*option, std::move(value));
    }
    return true;
  }

  // "--name", "--name=value" or "--name value".
  bool LongOption(std::string name) {
    std::optional<std::string> value;
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      value = name.substr(eq + 1);
      name.resize(eq);
    }
    const std::string shown = "--" + name;
    const OptionForm* option = Find([&](const OptionForm& s) { return name == s.long_name; });
    if (!option) return Fail("unknown option " + shown);
    if (!option->takes_value) {
      if (value) return Fail("option " + shown + " takes no value");
      return Store(*option, "");
    }
    if (!value && !TakeNext(shown, value.emplace())) return false;
    return Store(*option, std::move(*value));
  }

  const std::vector<std::string>& args_;
  const std::vector<Option>& options_;
  std::string& error_;
  size_t next_ = 0;
  ParsedArguments parsed_;
};

}  // namespace

const OptionForm& FormOf(Option option) {
  for (const OptionForm& form : kOptions) {
    if (form.option == option) return form;
  }
  std::abort();  // every Option has its line in kOptions
}

std::optional<ParsedArguments> ParseArguments(const std::vector<std::string>& args,
                                              const std::vector<Option>& options,
                                              std::string& error) {
  return Parser(args, options, error).Parse();
}

bool ReadThreadsOption(const ParsedArguments& parsed, int most, int& threads) {
  const std::optional<std::string> text = parsed.Get(Option::kThreads);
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
