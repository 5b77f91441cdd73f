// Runs the real varnoka-cli in a folder, as a script would, for the test
// files of the commands added beside the first four.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace varnoka::testing {

struct CliResult {
  int status;
  std::string out;
  std::string err;
};

// `args` is shell text: quote what needs it. Standard input is /dev/null.
inline CliResult RunCli(const std::filesystem::path& dir, const std::string& args) {
  const std::filesystem::path out = dir / ".out", err = dir / ".err";
  const std::string command = "cd '" + dir.string() +
                              "' && " VARNOKA_CLI_EMULATOR " '" VARNOKA_CLI_PATH "' " + args +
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

}  // namespace varnoka::testing
