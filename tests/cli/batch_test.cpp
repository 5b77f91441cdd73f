// SPDX-License-Identifier: Apache-2.0
// encrypt and decrypt with several files in one command.
#include <gtest/gtest.h>

#include <map>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

namespace fs = std::filesystem;

class BatchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(64, 48, 1));
    testing::WriteBmp24(dir.File("other.bmp"), testing::MakeNoisyPicture(64, 48, 2));
    fs::create_directory(dir.path() / "sub");
    fs::create_directory(dir.path() / "out");
    fs::create_directory(dir.path() / "sub2");
    for (const auto& [name, seed] :
         std::map<std::string, uint32_t>{{"a.txt", 1}, {"b.pdf", 2}, {"sub/a.txt", 3}}) {
      testing::WriteFileBytes(dir.File(name), testing::PatternBytes(70000 + seed, seed));
    }
    // Containers of a.txt and b.pdf under the key, and of b.pdf under another.
    Run("encrypt -q -k key.bmp -o good.ncr a.txt");
    Run("encrypt -q -k key.bmp -o sub/good.ncr b.pdf");
    Run("encrypt -q -k other.bmp -o wrong.ncr b.pdf");
    // Two containers called a.ncr, both storing "txt", of different files.
    Run("encrypt -q -k key.bmp -o sub2/a.ncr a.txt");
    Run("encrypt -q -k key.bmp sub/a.txt");
  }

  testing::CliResult Run(const std::string& args) { return testing::RunCli(dir.path(), args); }
  std::vector<uint8_t> Bytes(const std::string& name) {
    return testing::ReadFileBytes(dir.File(name));
  }

  testing::TempDir dir;
};

TEST_F(BatchTest, MixedOutcomes) {
  struct Case {
    const char* args;
    int status;
    // Each output written, with the file whose bytes it must hold.
    std::map<std::string, std::string> restored;
    std::vector<std::string> absent;
    std::vector<std::string> said;  // lines standard error must hold
  };
  const Case cases[] = {
      {"decrypt -k key.bmp -o out good.ncr sub/good.ncr",
       0,
       {{"out/good.txt", "a.txt"}, {"out/good.pdf", "b.pdf"}},
       {},
       {"varnoka-cli: 2 of 2 files decrypted"}},
      {"decrypt -q -k key.bmp -o out/ good.ncr wrong.ncr",
       1,
       {{"out/good.txt", "a.txt"}},
       {"out/wrong.pdf"},
       {"varnoka-cli: wrong.ncr: the key image does not open it, or the file is damaged",
        "varnoka-cli: 1 of 2 files decrypted; 1 failed", "varnoka-cli: failed: wrong.ncr"}},
      // The most serious status wins: a missing file over a wrong key.
      {"decrypt -q -k key.bmp -o out wrong.ncr missing.ncr good.ncr",
       4,
       {{"out/good.txt", "a.txt"}},
       {"out/wrong.pdf", "out/missing"},
       {"varnoka-cli: missing.ncr: cannot read: No such file or directory",
        "varnoka-cli: 1 of 3 files decrypted; 2 failed", "varnoka-cli: failed: wrong.ncr",
        "varnoka-cli: failed: missing.ncr"}},
      {"encrypt -k key.bmp a.txt missing.txt b.pdf",
       4,
       {},
       {"missing.ncr"},
       {"varnoka-cli: a.ncr: encrypted file saved", "varnoka-cli: b.ncr: encrypted file saved",
        "varnoka-cli: 2 of 3 files encrypted; 1 failed", "varnoka-cli: failed: missing.txt"}},
      // Two files bound for one name: the second is refused, even forced,
      // and the first is written whatever the timing.
      {"encrypt -f --threads 2 -k key.bmp -o out a.txt sub/a.txt b.pdf",
       4,
       {},
       {},
       {"varnoka-cli: sub/a.txt: not written: its output out/a.ncr is also that of a.txt in this "
        "command",
        "varnoka-cli: 2 of 3 files encrypted; 1 failed", "varnoka-cli: failed: sub/a.txt"}},
      {"decrypt -f -k key.bmp -o out sub2/a.ncr sub/a.ncr",
       4,
       {{"out/a.txt", "a.txt"}},
       {},
       {"varnoka-cli: out/a.txt: file extracted",
        "varnoka-cli: out/a.txt: also the output of sub2/a.ncr in this command",
        "varnoka-cli: 1 of 2 files decrypted; 1 failed", "varnoka-cli: failed: sub/a.ncr"}},
      {"decrypt -f -k key.bmp -o out good.ncr good.ncr",
       4,
       {{"out/good.txt", "a.txt"}},
       {},
       {"varnoka-cli: 1 of 2 files decrypted; 1 failed", "varnoka-cli: failed: good.ncr"}},
      // An output that exists is left alone without --force; the others go on.
      {"encrypt -q -k key.bmp -o sub a.txt b.pdf",
       4,
       {},
       {},
       {"varnoka-cli: sub/a.ncr: file exists (use --force to replace it)",
        "varnoka-cli: 1 of 2 files encrypted; 1 failed", "varnoka-cli: failed: a.txt"}},
      // A container is its own default output: never run, even forced.
      {"encrypt -q -f -k key.bmp good.ncr a.txt",
       4,
       {{"good.ncr", "good.ncr"}},
       {},
       {"varnoka-cli: good.ncr: not run: its output good.ncr is an operand of this command, and "
        "no output ever replaces one",
        "varnoka-cli: 1 of 2 files encrypted; 1 failed", "varnoka-cli: failed: good.ncr"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    testing::TempDir fresh;  // every case from the same files
    fs::copy(dir.path(), fresh.path(), fs::copy_options::recursive);
    const testing::CliResult run = testing::RunCli(fresh.path(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const auto& [output, source] : c.restored) {
      EXPECT_EQ(testing::ReadFileBytes(fresh.File(output)), Bytes(source)) << output;
    }
    for (const std::string& name : c.absent) EXPECT_FALSE(fs::exists(fresh.File(name))) << name;
    for (const std::string& line : c.said) {
      EXPECT_NE(run.err.find(line + "\n"), std::string::npos) << line << "\nin:\n" << run.err;
    }
  }
}

// Each file of a batch gets the container a run of its own writes, whatever
// the number of files side by side: their key states never mix.
TEST_F(BatchTest, EachContainerIsTheOneASingleRunWrites) {
  std::vector<std::string> names;
  for (int i = 0; i < 7; ++i) {
    names.push_back("f" + std::to_string(i) + ".bin");
    testing::WriteFileBytes(dir.File(names.back()), testing::PatternBytes(1000 + 50000 * i, i));
  }
  std::map<std::string, std::vector<uint8_t>> alone;
  for (const std::string& name : names) {
    ASSERT_EQ(Run("encrypt -q -k key.bmp -o single.ncr " + name).status, 0);
    alone[name] = Bytes("single.ncr");
    fs::remove(dir.File("single.ncr"));
  }
  std::string all;
  for (const std::string& name : names) all += " " + name;
  for (const char* threads : {"1", "2", "5", "64"}) {
    SCOPED_TRACE(threads);
    const testing::CliResult run =
        Run(std::string("encrypt -q -f --threads ") + threads + " -k key.bmp -o out" + all);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // -q: a batch that went well says nothing
    for (const std::string& name : names) {
      const std::string container = "out/" + name.substr(0, name.size() - 3) + "ncr";
      EXPECT_EQ(Bytes(container), alone[name]) << container;
    }
  }
}

// -o DIR/ (a trailing '/'), or -o naming an existing folder, writes into
// it whatever the number of files: one file too keeps its default name.
TEST_F(BatchTest, OneFileGoesIntoTheFolderToo) {
  struct Case {
    const char* args;
    int status;
    const char* written;  // empty when none
    const char* said;     // a line standard error must hold, or empty
  };
  const Case cases[] = {
      {"encrypt -q -k key.bmp -o out/ a.txt", 0, "out/a.ncr", ""},
      {"encrypt -q -k key.bmp -o out a.txt", 0, "out/a.ncr", ""},
      {"encrypt -q -k key.bmp -o out/ sub/a.txt", 0, "out/a.ncr", ""},
      {"decrypt -q -k key.bmp -o out/ good.ncr", 0, "out/good.txt", ""},
      {"decrypt -q -k key.bmp -o out sub/good.ncr", 0, "out/good.pdf", ""},
      {"encrypt -q -k key.bmp -o missing/ a.txt", 4, "",
       "varnoka-cli: missing/a.ncr: cannot write: No such file or directory"},
      {"encrypt -k key.bmp -o out/ - ", 2, "",
       "varnoka-cli: encrypt: reading standard input needs -o OUTPUT, not a folder"},
      {"decrypt -k key.bmp -o out - ", 2, "",
       "varnoka-cli: decrypt: reading standard input needs -o BASE, not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    testing::TempDir fresh;
    fs::copy(dir.path(), fresh.path(), fs::copy_options::recursive);
    const testing::CliResult run = testing::RunCli(fresh.path(), c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    if (*c.said) {
      EXPECT_NE(run.err.find(std::string(c.said) + "\n"), std::string::npos) << run.err;
    }
    std::vector<std::string> in_out;
    for (const auto& entry : fs::directory_iterator(fresh.path() / "out")) {
      in_out.push_back("out/" + entry.path().filename().string());
    }
    EXPECT_EQ(in_out,
              *c.written ? std::vector<std::string>{c.written} : std::vector<std::string>{});
  }
}

TEST_F(BatchTest, UsageErrors) {
  for (const char* args :
       {"encrypt -k key.bmp -o a.txt a.txt b.pdf",  // -o not a folder
        "encrypt -k key.bmp -o missing/ a.txt b.pdf", "encrypt -k key.bmp -o - a.txt b.pdf",
        "encrypt -k key.bmp a.txt -", "encrypt -k key.bmp --ext txt a.txt b.pdf",
        "decrypt -k key.bmp good.ncr wrong.ncr --threads 0"}) {
    const testing::CliResult run = Run(args);
    EXPECT_EQ(run.status, 2) << args;
    EXPECT_NE(run.err.find("try 'varnoka-cli "), std::string::npos) << args << ": " << run.err;
  }
}

}  // namespace
}  // namespace varnoka
