// SPDX-License-Identifier: Apache-2.0
// The manual pages: complete against the program's own help, and clean for
// man to render.
#include <gtest/gtest.h>

#include <fstream>

#include "cli/cli_runner.h"
#include "cli/json_key.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// What `command` writes to standard error and output, run by the shell.
std::string Capture(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// The page as a reader sees it, without the overstrikes of bold type.
std::string Rendered(const std::string& page) {
  return Capture("MANWIDTH=80 man -l '" + page + "' 2>/dev/null | col -bx");
}

// The text of a subsection of the rendered page: from its title, indented by
// three blanks, to the next title or section.
std::string Subsection(const std::string& page, const std::string& title) {
  std::istringstream in(page);
  std::string text;
  bool inside = false;
  for (std::string line; std::getline(in, line);) {
    const bool heading = !line.empty() && (line[0] != ' ' || line.find_first_not_of(' ') == 3);
    if (heading && inside) break;
    if (heading && line == "   " + title) inside = true;
    if (inside) text += line + "\n";
  }
  return text;
}

TEST(ManPageTest, RendersWithoutWarnings) {
  for (const char* page : {"docs/man/varnoka-cli.1", "docs/man/varnoka.1"}) {
    SCOPED_TRACE(page);
    const std::string path = testing::SourceFile(page);
    EXPECT_EQ(Capture("MANWIDTH=80 man --warnings -l '" + path + "' 2>&1 >/dev/null"), "");
    EXPECT_NE(Rendered(path).find("SEE ALSO"), std::string::npos);
  }
}

TEST(ManPageTest, ListsEveryCommandAndOption) {
  testing::TempDir dir;
  const std::string page = Rendered(testing::SourceFile("docs/man/varnoka-cli.1"));
  ASSERT_FALSE(page.empty());
  const std::string common = Subsection(page, "Options of every command");
  for (const char* command : testing::kCliCommands) {
    EXPECT_NE(page.find(std::string("varnoka-cli ") + command + " "), std::string::npos) << command;
    // Each option is described where the command is, or among the common ones.
    const std::string described = Subsection(page, command) + common;
    const std::set<std::string> options = testing::HelpOptions(dir.path(), command);
    EXPECT_TRUE(options.count("--help")) << command;  // the help was read at all
    for (const std::string& option : options) {
      EXPECT_NE(described.find(option), std::string::npos) << command << " " << option;
    }
  }
  for (const char* status :
       {"EXIT STATUS", "NAMES", "EXAMPLES", "integrity check", "the whole secret", "JSON OUTPUT"}) {
    EXPECT_NE(page.find(status), std::string::npos) << status;
  }
}

// The page lists every load_status the program can print, and no other:
// the names in bold after "is one of:", read from the page's source.
TEST(ManPageTest, ListsTheLoadStatusValuesOfTheCode) {
  std::ifstream source(testing::SourceFile("docs/man/varnoka-cli.1"));
  std::vector<std::string> listed;
  bool inside = false;
  for (std::string line; std::getline(source, line);) {
    if (line == "says why a picture gave no key image, and is one of:") {
      inside = true;
    } else if (inside && line.rfind(".B ", 0) == 0) {
      std::string name = line.substr(3);
      for (size_t at; (at = name.find("\\-")) != std::string::npos;) name.replace(at, 2, "-");
      listed.push_back(name);
    } else if (inside && line.rfind(".", 0) == 0 && line != "or") {
      break;
    }
  }
  EXPECT_EQ(listed, cli::LoadStatusNames());
}

}  // namespace
}  // namespace varnoka
