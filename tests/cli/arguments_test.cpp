// SPDX-License-Identifier: Apache-2.0
// ParseArguments: the getopt-style reading of a command's arguments.
#include "cli/arguments.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace varnoka::cli {
namespace {

const std::vector<Option> kOptions = {Option::kKey, Option::kOutput, Option::kForce, Option::kQuiet,
                                      Option::kThreads};

TEST(ArgumentsTest, ReadsOptionsAndOperands) {
  using Values = std::map<Option, std::string>;
  using Operands = std::vector<std::string>;
  struct Case {
    std::vector<std::string> args;
    Values values;
    Operands operands;
  };
  const Case cases[] = {
      {{"-k", "key.png", "file"}, {{Option::kKey, "key.png"}}, {"file"}},
      {{"--key", "key.png", "file"}, {{Option::kKey, "key.png"}}, {"file"}},
      {{"--key=key.png", "file"}, {{Option::kKey, "key.png"}}, {"file"}},
      {{"-kkey.png", "file"}, {{Option::kKey, "key.png"}}, {"file"}},
      // A value may begin with "-" and contain "=".
      {{"-k", "-", "--output=a=b", "file"},
       {{Option::kKey, "-"}, {Option::kOutput, "a=b"}},
       {"file"}},
      {{"--key=", "file"}, {{Option::kKey, ""}}, {"file"}},
      {{"file", "-f", "--quiet"}, {{Option::kForce, ""}, {Option::kQuiet, ""}}, {"file"}},
      // "-" is standard input, an operand like any other.
      {{"-", "-q"}, {{Option::kQuiet, ""}}, {"-"}},
      // After "--" everything is an operand, "--" itself only once.
      {{"-f", "--", "-k", "--", "--quiet"}, {{Option::kForce, ""}}, {"-k", "--", "--quiet"}},
      // Short options bundle, as getopt's do.
      {{"-qf", "file"}, {{Option::kQuiet, ""}, {Option::kForce, ""}}, {"file"}},
      {{"-fk", "key.png", "file"}, {{Option::kForce, ""}, {Option::kKey, "key.png"}}, {"file"}},
      {{"-qfkkey.png"},
       {{Option::kQuiet, ""}, {Option::kForce, ""}, {Option::kKey, "key.png"}},
       {}},
      {{"-kq", "file"}, {{Option::kKey, "q"}}, {"file"}},
      // A flag given twice is still the flag.
      {{"-q", "--quiet"}, {{Option::kQuiet, ""}}, {}},
      {{"--threads", "3"}, {{Option::kThreads, "3"}}, {}},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const std::string& a : c.args) joined += "[" + a + "]";
    SCOPED_TRACE(joined);
    std::string error;
    const auto parsed = ParseArguments(c.args, kOptions, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->values, c.values);
    EXPECT_EQ(parsed->operands, c.operands);
  }
}

TEST(ArgumentsTest, RefusesWhatItCannotRead) {
  struct Case {
    std::vector<std::string> args;
    const char* error;
  };
  const Case cases[] = {
      {{"-x"}, "unknown option -x"},
      {{"--bogus"}, "unknown option --bogus"},
      {{"--bogus=1"}, "unknown option --bogus"},
      {{"-k"}, "option -k needs a value"},
      {{"file", "--key"}, "option --key needs a value"},
      {{"--force=yes"}, "option --force takes no value"},
      {{"-fx"}, "unknown option -x"},
      {{"-qk"}, "option -k needs a value"},
      // A value option twice is refused, whatever the spelling.
      {{"-k", "a", "--key", "b"}, "option --key is given more than once"},
      {{"-k", "a", "-k", "a"}, "option --key is given more than once"},
      {{"-fka", "--key=b"}, "option --key is given more than once"},
      // A long option is not found by its short letter, nor by a prefix.
      {{"--k", "x"}, "unknown option --k"},
      {{"--ke", "x"}, "unknown option --ke"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    std::string error;
    EXPECT_FALSE(ParseArguments(c.args, kOptions, error));
    EXPECT_EQ(error, c.error);
  }
}

TEST(ArgumentsTest, ThreadsTakesAWholeNumberInRange) {
  struct Case {
    const char* value;  // null: the option is not given
    bool ok;
    int threads;  // after the call; starts at 0
  };
  const Case cases[] = {
      {nullptr, true, 0}, {"1", true, 1},   {"64", true, 64},    {"007", true, 7},
      {"0", false, 0},    {"65", false, 0}, {"", false, 0},      {"-1", false, 0},
      {"2x", false, 0},   {"+3", false, 0}, {"99999", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "(none)");
    ParsedArguments parsed;
    if (c.value) parsed.values[Option::kThreads] = c.value;
    int threads = 0;
    EXPECT_EQ(ReadThreadsOption(parsed, 64, threads), c.ok);
    EXPECT_EQ(threads, c.threads);
  }
}

}  // namespace
}  // namespace varnoka::cli
