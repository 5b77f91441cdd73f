// SPDX-License-Identifier: Apache-2.0
// Bash completion of varnoka-cli, run by bash the way it completes a line.
#include <gtest/gtest.h>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"holiday.jpg", "scan.PNG", "report.ncr", "old.NCR", "notes.txt"}) {
      testing::WriteFileBytes(dir.File(name), {1});
    }
    std::filesystem::create_directory(dir.path() / "photos");
  }

  // The completions bash offers for `line`, the cursor at its end, sorted.
  std::set<std::string> Complete(const std::string& line) {
    const std::string script = dir.File(".complete.sh");
    std::ofstream(script) << "source '" << testing::SourceFile("completion/varnoka-cli") << "'\n"
                          << "COMP_LINE='" << line << "'\n"
                          << "read -ra COMP_WORDS <<<\"$COMP_LINE\"\n"
                          << "[[ $COMP_LINE == *' ' ]] && COMP_WORDS+=('')\n"
                          << "COMP_CWORD=$((${#COMP_WORDS[@]} - 1))\n"
                          << "_varnoka_cli\n"
                          << "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    const std::string out = dir.File(".completions");
    const std::string command =
        "cd '" + dir.path().string() + "' && bash '" + script + "' >'" + out + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::set<std::string> words;
    std::ifstream in(out);
    for (std::string word; std::getline(in, word);) {
      if (!word.empty()) words.insert(word);
    }
    return words;
  }

  testing::TempDir dir;
};

TEST_F(CompletionTest, CommandsOptionsAndFilesByKind) {
  using Words = std::set<std::string>;
  struct Case {
    const char* line;
    Words expected;
  };
  const Case cases[] = {
      {"varnoka-cli ",
       {"encrypt", "decrypt", "key", "check", "find-key", "help", "--help", "--version"}},
      {"varnoka-cli help f", {"find-key"}},
      {"varnoka-cli help key ", {}},
      {"varnoka-cli de", {"decrypt"}},
      {"varnoka-cli encrypt -k ", {"holiday.jpg", "scan.PNG", "photos"}},
      {"varnoka-cli decrypt --key h", {"holiday.jpg"}},
      {"varnoka-cli decrypt -k holiday.jpg ", {"report.ncr", "old.NCR", "photos"}},
      {"varnoka-cli check -k holiday.jpg r", {"report.ncr"}},
      {"varnoka-cli encrypt -k holiday.jpg n", {"notes.txt"}},
      {"varnoka-cli key ", {"holiday.jpg", "scan.PNG", "photos"}},
      {"varnoka-cli find-key --first ", {"report.ncr", "old.NCR", "photos"}},
      {"varnoka-cli find-key report.ncr ", {"holiday.jpg", "scan.PNG", "photos"}},
      {"varnoka-cli check --j", {"--json"}},
      {"varnoka-cli nonsense ", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Complete(c.line), c.expected) << c.line;
  }
}

// Each option a command's --help lists is offered (short ones by their long
// name).
TEST_F(CompletionTest, OffersEveryLongOptionOfTheHelp) {
  for (const char* command : testing::kCliCommands) {
    const std::set<std::string> offered = Complete(std::string("varnoka-cli ") + command + " --");
    for (const std::string& option : testing::HelpOptions(dir.path(), command)) {
      if (!option.starts_with("--")) continue;
      EXPECT_TRUE(offered.count(option)) << command << " " << option;
    }
  }
}

}  // namespace
}  // namespace varnoka
