// Runs the real varnoka-cli binary, as a script would.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>

#include "support/test_support.h"

namespace varnoka {
namespace {

struct CliRun {
  int status;
  std::string out;
  std::string err;
};

std::string Slurp(const std::string& path) {
  const auto bytes = testing::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(64, 48, 1));
    testing::WriteBmp24(dir.File("other.bmp"), testing::MakeNoisyPicture(64, 48, 2));
    testing::WriteFileBytes(dir.File("report.pdf"), testing::PatternBytes(5000, 3));
  }

  // Runs the command line in the temporary folder, from a shell.
  // Standard input and output may be redirected to files in the folder.
  CliRun Cli(const std::string& args, const std::string& in = "/dev/null",
             const std::string& to = ".out") {
    const std::string out = dir.File(to), err = dir.File(".err");
    const std::string command = "cd '" + dir.path().string() + "' && " VARNOKA_CLI_COMMAND " " +
                                args + " <'" + in + "' >'" + out + "' 2>'" + err + "'";
    const int raw = std::system(command.c_str());
    CliRun run{WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, to == ".out" ? Slurp(out) : "", Slurp(err)};
    if (to == ".out") std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
  }

  std::vector<std::string> Files() {
    std::vector<std::string> names;
    for (const auto& name : dir.Entries()) {
      if (name[0] != '.') names.push_back(name);
    }
    return names;
  }

  testing::TempDir dir;
};

TEST_F(CliTest, EncryptThenDecryptWithDefaultNames) {
  CliRun enc = Cli("encrypt -k key.bmp report.pdf");
  ASSERT_EQ(enc.status, 0) << enc.err;
  EXPECT_EQ(enc.err, "varnoka-cli: The Encrypted File Successfully Saved As : report.ncr\n");
  EXPECT_EQ(std::filesystem::file_size(dir.File("report.ncr")), 5009u);

  std::filesystem::rename(dir.File("report.pdf"), dir.File("original.pdf"));
  CliRun dec = Cli("decrypt -q -k key.bmp report.ncr");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(dec.err, "");
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")),
            testing::ReadFileBytes(dir.File("original.pdf")));
}

TEST_F(CliTest, NeverReplacesWithoutForce) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp report.pdf").status, 0);
  testing::WriteFileBytes(dir.File("report.ncr"), {1});
  CliRun again = Cli("encrypt -k key.bmp report.pdf");
  EXPECT_EQ(again.status, 4);
  EXPECT_EQ(again.err, "varnoka-cli: report.ncr: file exists (use --force to replace it)\n");
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.ncr")), std::vector<uint8_t>{1});
  EXPECT_EQ(Cli("encrypt -q --force -k key.bmp report.pdf").status, 0);

  CliRun dec = Cli("decrypt -k key.bmp report.ncr");  // report.pdf exists
  EXPECT_EQ(dec.status, 4);
  EXPECT_EQ(Cli("decrypt -q -f -k key.bmp report.ncr").status, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("report.pdf")), testing::PatternBytes(5000, 3));
}

TEST_F(CliTest, WrongKeyIsFoundBeforeAnythingIsWritten) {
  ASSERT_EQ(Cli("encrypt -q -k key.bmp -o sealed.ncr report.pdf").status, 0);
  CliRun dec = Cli("decrypt -k other.bmp -o restored sealed.ncr");
  EXPECT_EQ(dec.status, 1);
  EXPECT_EQ(dec.err, "varnoka-cli: Either The File is Corrupted Or Invalid Key\n");
  EXPECT_EQ(Files(),
            (std::vector<std::string>{"key.bmp", "other.bmp", "report.pdf", "sealed.ncr"}));

  EXPECT_EQ(Cli("check -k key.bmp sealed.ncr").status, 0);
  CliRun check = Cli("check -k other.bmp sealed.ncr");
  EXPECT_EQ(check.status, 1);
  EXPECT_EQ(check.err, "varnoka-cli: sealed.ncr: Either The File is Corrupted Or Invalid Key\n");
}

TEST_F(CliTest, StandardInputAndOutput) {
  CliRun enc = Cli("encrypt -k key.bmp --ext pdf -o - -", "report.pdf", "piped.ncr");
  ASSERT_EQ(enc.status, 0) << enc.err;
  CliRun file_enc = Cli("encrypt -q -k key.bmp -o file.ncr report.pdf");
  ASSERT_EQ(file_enc.status, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir.File("piped.ncr")),
            testing::ReadFileBytes(dir.File("file.ncr")));
  CliRun dec = Cli("decrypt -k key.bmp -o - piped.ncr", "/dev/null", "restored");
  ASSERT_EQ(dec.status, 0) << dec.err;
  EXPECT_EQ(testing::ReadFileBytes(dir.File("restored")), testing::PatternBytes(5000, 3));
}

TEST_F(CliTest, KeyCommandReportsTheVerdicts) {
  testing::WriteBmp24(dir.File("black.bmp"),
                      testing::MakePicture(8, 8, [](uint32_t, uint32_t) { return RGBQUAD{}; }));
  testing::WriteBmp24(dir.File("halves.bmp"), testing::MakePicture(4, 4, [](uint32_t x, uint32_t) {
                        const uint8_t v = x < 2 ? 0 : 128;
                        return RGBQUAD{v, v, v, 0};
                      }));
  testing::WriteFileBytes(dir.File("junk.jpg"), {1, 2, 3});
  struct Case {
    const char* image;
    int status;
    const char* out_has;
    const char* err;
  };
  const Case cases[] = {
      {"key.bmp", 0, "accepted", ""},
      {"black.bmp", 3, "balance offset: 15 (good)",
       "varnoka-cli: black.bmp: Very poor quality key generated Select some other Image\n"},
      {"halves.bmp", 3, "balance offset: none",
       "varnoka-cli: halves.bmp: The Image is NOT producing Good Random Numbers\n"},
      {"junk.jpg", 3, "", "varnoka-cli: junk.jpg: The image can not be loaded\n"},
      {"absent.png", 3, "", "varnoka-cli: absent.png: The image can not be loaded\n"},
  };
  for (const Case& c : cases) {
    CliRun run = Cli(std::string("key ") + c.image);
    EXPECT_EQ(run.status, c.status) << c.image;
    EXPECT_NE(run.out.find(c.out_has), std::string::npos) << c.image << ": " << run.out;
    // Picture libraries may speak first (libtiff tries every unknown file).
    EXPECT_TRUE(*c.err ? run.err.ends_with(c.err) : run.err.empty()) << c.image << ": " << run.err;
  }
  CliRun ok = Cli("key key.bmp");
  EXPECT_NE(ok.out.find("size: 64 x 48"), std::string::npos) << ok.out;
  EXPECT_NE(ok.out.find("key tables: good"), std::string::npos) << ok.out;
}

TEST_F(CliTest, UsageErrorsAndHelp) {
  struct Case {
    const char* args;
    int status;
  };
  const Case cases[] = {
      {"", 2},
      {"frobnicate", 2},
      {"encrypt report.pdf", 2},      // no key
      {"encrypt -k key.bmp", 2},      // no file
      {"encrypt -k key.bmp a b", 2},  // two files
      {"encrypt -k key.bmp --bogus report.pdf", 2},
      {"encrypt -k key.bmp -", 2},                     // standard input needs -o
      {"encrypt -k key.bmp --ext txt report.pdf", 2},  // --ext is for standard input
      {"decrypt -k", 2},
      {"check report.ncr", 2},
      {"key", 2},
      {"--help", 0},
      {"encrypt --help", 0},
      {"decrypt -h", 0},
      {"key --help", 0},
      {"check --help", 0},
  };
  for (const Case& c : cases) {
    CliRun run = Cli(c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    if (c.status == 2) {
      EXPECT_NE(run.err.find("varnoka-cli"), std::string::npos) << c.args << ": " << run.err;
    } else {
      EXPECT_NE(run.out.find("usage: varnoka-cli"), std::string::npos) << c.args;
    }
  }
  EXPECT_EQ(Files(), (std::vector<std::string>{"key.bmp", "other.bmp", "report.pdf"}));
}

TEST_F(CliTest, UnreadableInputIsAnIoFailure) {
  CliRun enc = Cli("encrypt -k key.bmp missing.txt");
  EXPECT_EQ(enc.status, 4);
  EXPECT_EQ(enc.err, "varnoka-cli: Problem With The File To Encrypt\n");
  CliRun dec = Cli("decrypt -k key.bmp missing.ncr");
  EXPECT_EQ(dec.status, 4);
  EXPECT_EQ(dec.err, "varnoka-cli: Problem With The File To Decrypt\n");
}

}  // namespace
}  // namespace varnoka
