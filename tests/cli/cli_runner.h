// SPDX-License-Identifier: Apache-2.0
// Runs the real varnoka-cli in a folder, as a script would, for the test
// files of the commands added beside the first four.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace varnoka::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// `args` is shell text: quote what needs it. Standard input is /dev/null.
// `environment`, when given, is "NAME=value " assignments for the program.
inline CliResult RunCli(const std::filesystem::path& dir, const std::string& args,
                        const std::string& environment = "") {
  const std::filesystem::path out = dir / ".out", err = dir / ".err";
  const std::string command = "cd '" + dir.string() + "' && " + environment +
                              VARNOKA_CLI_EMULATOR " '" VARNOKA_CLI_PATH "' " + args +
                              " </dev/null >'" + out.string() + "' 2>'" + err.string() + "'";
  const int raw = std::system(command.c_str());
  auto slurp = [](const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  };
  CliResult result{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, slurp(out), slurp(err)};
  std::filesystem::remove(out);
  std::filesystem::remove(err);
  return result;
}

// The commands, and the options each one's --help lists ("--key", "-k"),
// read from the program itself so that nothing here can fall behind it.
inline const char* const kCliCommands[] = {"encrypt", "decrypt", "key", "check", "find-key"};

inline std::set<std::string> HelpOptions(const std::filesystem::path& dir,
                                         const std::string& command) {
  const std::string help = RunCli(dir, command + " --help").out;
  std::set<std::string> options;
  static const std::regex kOption(R"((^|[\s\[,])(--[a-z][a-z-]*|-[a-zA-Z])\b)");
  for (auto it = std::sregex_iterator(help.begin(), help.end(), kOption);
       it != std::sregex_iterator(); ++it) {
    options.insert((*it)[2].str());
  }
  return options;
}

// A file of the source tree, from the test data folder.
inline std::string SourceFile(const std::string& relative) {
  return TestDataPath("../../" + relative);
}

}  // namespace varnoka::testing
