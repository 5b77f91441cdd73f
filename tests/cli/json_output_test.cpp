// SPDX-License-Identifier: Apache-2.0
// The --json output of key and check, read back with a JSON parser as a
// script would read it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

using nlohmann::json;

// Every line of `out` parsed; a line that is not JSON fails the test.
std::vector<json> Lines(const std::string& out) {
  std::vector<json> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    EXPECT_TRUE(json::accept(line)) << line;
    if (json::accept(line)) lines.push_back(json::parse(line));
  }
  return lines;
}

class JsonOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(64, 48, 1));
    testing::WriteBmp24(dir.File("other.bmp"), testing::MakeNoisyPicture(64, 48, 2));
    testing::WriteBmp24(dir.File("black.bmp"),
                        testing::MakePicture(8, 8, [](uint32_t, uint32_t) { return RGBQUAD{}; }));
    testing::WriteFileBytes(dir.File("junk.jpg"), {1, 2, 3});
    testing::WriteFileBytes(dir.File("report.pdf"), testing::PatternBytes(3000, 3));
  }

  // Runs the command, which must exit with `status`, say nothing on
  // standard error and print one JSON line holding `expected`'s members.
  json OneLine(const std::string& args, int status, const json& expected) {
    const testing::CliResult run = testing::RunCli(dir.path(), args);
    EXPECT_EQ(run.status, status);
    EXPECT_EQ(run.err, "");
    const std::vector<json> lines = Lines(run.out);
    if (lines.size() != 1) {
      ADD_FAILURE() << "not one line: " << run.out;
      return json::object();
    }
    for (const auto& [name, value] : expected.items()) {
      EXPECT_EQ(lines[0].value(name, json()), value) << name;
    }
    return lines[0];
  }

  testing::TempDir dir;
};

TEST_F(JsonOutputTest, KeyReportsEveryOutcomeAsOneObject) {
  std::filesystem::copy_file(testing::TestDataPath("key/golden_key.bmp"), dir.File("golden.bmp"));
  // A name JSON must escape, and one that is not UTF-8.
  std::filesystem::copy_file(dir.File("key.bmp"), dir.File("a \"quoted\"\\name.bmp"));
  std::filesystem::copy_file(dir.File("key.bmp"), dir.File("latin\xE9.bmp"));
  struct Case {
    const char* args;
    int status;
    json expected;  // members the line must have, with these values
  };
  const Case cases[] = {
      {"golden.bmp",
       0,
       {{"image", "golden.bmp"},
        {"accepted", true},
        {"width", 96},
        {"height", 64},
        {"bits_per_pixel", 24},
        {"balance_offset", 128},
        {"key_tables_good", true},
        {"incomplete", false},
#if VARNOKA_FINGERPRINT
        {"fingerprint", "G6R3-SB2R-FAV8-NZ91"},
#endif
        {"exit", 0}}},
      {"black.bmp",
       3,
       {{"accepted", false},
        {"balance_offset", 15},
        {"key_tables_good", false},
        {"error", "poor-quality"},
        {"exit", 3}}},
      {"junk.jpg", 3, {{"accepted", false}, {"error", "cannot-load"}, {"exit", 3}}},
      {"absent.png",
       3,
       {{"error", "cannot-load"}, {"reason", "No such file or directory"}, {"exit", 3}}},
      {"'a \"quoted\"\\name.bmp'", 0, {{"image", "a \"quoted\"\\name.bmp"}, {"accepted", true}}},
      {"'latin\xE9.bmp'", 0, {{"image", "latin\xEF\xBF\xBD.bmp"}, {"accepted", true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const json line = OneLine(std::string("key --json ") + c.args, c.status, c.expected);
    EXPECT_EQ(line.contains("fingerprint"), VARNOKA_FINGERPRINT && c.status == 0);
  }
}

#if VARNOKA_FINGERPRINT
TEST_F(JsonOutputTest, TextAndJsonShowTheSameFingerprint) {
  const testing::CliResult text = testing::RunCli(dir.path(), "key key.bmp");
  const std::string fingerprint =
      OneLine("key --json key.bmp", 0, {{"accepted", true}}).value("fingerprint", "");
  EXPECT_EQ(fingerprint.size(), 19u);
  EXPECT_NE(text.out.find("\nfingerprint: " + fingerprint + "\n"), std::string::npos) << text.out;
}
#endif

TEST_F(JsonOutputTest, CheckReportsEveryOutcomeAsOneObject) {
  ASSERT_EQ(testing::RunCli(dir.path(), "encrypt -q -k key.bmp report.pdf").status, 0);
  testing::WriteFileBytes(dir.File("short.ncr"), {1, 2});
  struct Case {
    const char* args;
    int status;
    json expected;
  };
  const Case cases[] = {
      {"-k key.bmp report.ncr",
       0,
       {{"container", "report.ncr"}, {"key_image", "key.bmp"}, {"opens", true}, {"exit", 0}}},
      {"-k other.bmp report.ncr", 1, {{"opens", false}, {"error", "wrong-key"}, {"exit", 1}}},
      {"-k key.bmp short.ncr", 1, {{"opens", false}, {"error", "wrong-key"}}},
      {"-k key.bmp absent.ncr",
       4,
       {{"opens", false}, {"error", "unreadable"}, {"reason", "No such file or directory"}}},
      {"-k black.bmp report.ncr", 3, {{"opens", false}, {"error", "poor-quality"}}},
      {"-k absent.png report.ncr",
       3,
       {{"opens", false}, {"error", "cannot-load"}, {"reason", "No such file or directory"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    OneLine(std::string("check --json ") + c.args, c.status, c.expected);
  }
}

}  // namespace
}  // namespace varnoka
