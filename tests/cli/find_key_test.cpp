// SPDX-License-Identifier: Apache-2.0
// find-key over a folder of the kinds of files a photo collection holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "cli/cli_runner.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// A binary PPM of the picture: the same pixels in another file format.
void WritePpm(const std::string& path, const Picture& picture) {
  const uint32_t w = picture.GetWidth(), h = picture.GetHeight();
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  std::vector<uint8_t> bytes(header.begin(), header.end());
  for (uint32_t row = 0; row < h; ++row) {
    for (uint32_t x = 0; x < w; ++x) {
      const RGBQUAD c = picture.GetPixelColor(x, h - 1 - row);  // PPM rows run top down
      bytes.insert(bytes.end(), {c.rgbRed, c.rgbGreen, c.rgbBlue});
    }
  }
  testing::WriteFileBytes(path, bytes);
}

std::vector<std::string> SortedLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  std::sort(lines.begin(), lines.end());
  return lines;
}

class FindKeyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const Picture key = testing::MakeNoisyPicture(64, 48, 11);
    testing::WriteBmp24(dir.File("key.bmp"), key);
    testing::WriteFileBytes(dir.File("letter.txt"), testing::PatternBytes(700, 5));
    ASSERT_EQ(testing::RunCli(dir.path(), "encrypt -q -k key.bmp letter.txt").status, 0);

    fs::create_directories(dir.path() / "photos/2019/summer");
    fs::create_directories(dir.path() / "elsewhere");
    fs::copy_file(dir.File("key.bmp"), dir.File("photos/2019/summer/beach.bmp"));
    // Saved again without loss: the same pixels, so the same key.
    WritePpm(dir.File("photos/beach-copy.ppm"), key);
    // Saved again with loss: one pixel off is another key.
    Picture edited = key;
    edited.Row(20)[30] ^= 4;
    WritePpm(dir.File("photos/beach-edited.ppm"), edited);
    testing::WriteBmp24(dir.File("photos/2019/other.bmp"), testing::MakeNoisyPicture(64, 48, 12));
    testing::WriteFileBytes(dir.File("photos/notes.txt"), testing::PatternBytes(100, 1));
    testing::WriteFileBytes(dir.File("photos/broken.bmp"),
                            {'B', 'M', 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF});
    // The right picture, but reachable only through links the walk must
    // not follow.
    fs::copy_file(dir.File("key.bmp"), dir.File("elsewhere/outside.bmp"));
    fs::create_symlink("../elsewhere/outside.bmp", dir.path() / "photos/link.bmp");
    fs::create_directory_symlink("../elsewhere", dir.path() / "photos/linked-folder");
    fs::create_directory_symlink("..", dir.path() / "photos/2019/loop");
  }

  testing::TempDir dir;
};

TEST_F(FindKeyTest, FindsThePictureAndItsLosslessCopiesOnly) {
  const testing::CliResult run = testing::RunCli(dir.path(), "find-key letter.ncr photos");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(SortedLines(run.out),
            (std::vector<std::string>{"photos/2019/summer/beach.bmp", "photos/beach-copy.ppm"}));
  EXPECT_EQ(run.err,
            "varnoka-cli: 2 pictures open letter.ncr (4 pictures tried, 1 file is not a "
            "picture, 1 picture could not be loaded)\n");
}

TEST_F(FindKeyTest, OutcomesAndExitStatus) {
  struct Case {
    const char* args;
    int status;
    size_t matches;
  };
  const Case cases[] = {
      {"--first letter.ncr photos", 0, 1},
      {"--threads 1 letter.ncr photos", 0, 2},
      {"letter.ncr photos/beach-edited.ppm photos/notes.txt", 1, 0},
      // A link named on the command line is the user's choice: followed.
      {"letter.ncr photos/link.bmp", 0, 1},
      {"letter.ncr photos/2019/other.bmp absent-folder", 4, 0},
      {"absent.ncr photos", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing::CliResult run = testing::RunCli(dir.path(), std::string("find-key ") + c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_EQ(SortedLines(run.out).size(), c.matches) << run.out;
  }
  EXPECT_EQ(testing::RunCli(dir.path(), "find-key letter.ncr").status, 2);
}

// The last object of a --json run: the summary.
json Summary(const std::string& out) {
  std::istringstream in(out);
  json last;
  for (std::string line; std::getline(in, line);) last = json::parse(line);
  return last;
}

// --first ends the search at its match: the pictures after it are never
// tried, and one still being decoded on another thread is not waited for.
TEST_F(FindKeyTest, FirstEndsTheSearchAtItsMatch) {
  fs::create_directory(dir.path() / "first");
  fs::copy_file(dir.File("key.bmp"), dir.File("first/a-key.bmp"));
  for (int i = 0; i < 20; ++i) {
    testing::WriteBmp24(dir.File("first/c-" + std::to_string(10 + i) + ".bmp"),
                        testing::MakeNoisyPicture(64, 48, 100 + i));
  }
  struct Case {
    const char* args;
    int tried;
  };
  const Case cases[] = {
      {"find-key --json --threads 1 letter.ncr first", 21},
      {"find-key --json --first --threads 1 letter.ncr first", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing::CliResult run = testing::RunCli(dir.path(), c.args);
    EXPECT_EQ(run.status, 0) << run.err;
    const json summary = Summary(run.out);
    EXPECT_EQ(summary["pictures_tried"], c.tried) << run.out;
    EXPECT_EQ(summary["matches"], 1) << run.out;
  }
#if VARNOKA_WMF
  // One thread takes a metafile whose renderer never answers (it would be
  // killed at its time limit, and counted as failed to load), the other the
  // key: the answer and the summary come without waiting for the first.
  fs::create_directory(dir.path() / "slow");
  fs::copy_file(testing::TestDataPath("wmf/two_rectangles.wmf"), dir.File("slow/a-slow.wmf"));
  fs::copy_file(dir.File("key.bmp"), dir.File("slow/b-key.bmp"));
  fs::copy_file(dir.File("first/c-10.bmp"), dir.File("slow/c-10.bmp"));
  const testing::CliResult run = testing::RunCli(
      dir.path(), "find-key --json --first --threads 2 letter.ncr slow",
      "VARNOKA_WMF_RENDERER='" VARNOKA_FAULTY_WMF_RENDERER "' VARNOKA_RENDERER_FAULT=hang ");
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Summary(run.out), (json{{"container", "letter.ncr"},
                                    {"pictures_tried", 1},
                                    {"not_pictures", 0},
                                    {"failed_to_load", 0},
                                    {"unreadable", 0},
                                    {"matches", 1},
                                    {"exit", 0}}))
      << run.out;
#endif
}

// -q leaves out the summary when a picture opens the container, as the
// other commands say nothing on success; a search that finds none still
// says so.
TEST_F(FindKeyTest, QuietSaysNothingOnSuccess) {
  struct Case {
    const char* args;
    int status;
    const char* err;
  };
  const Case cases[] = {
      {"find-key -q letter.ncr photos", 0, ""},
      {"find-key --quiet letter.ncr photos/beach-edited.ppm", 1,
       "varnoka-cli: no picture opens letter.ncr (1 picture tried)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing::CliResult run = testing::RunCli(dir.path(), c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_EQ(SortedLines(testing::RunCli(dir.path(), "find-key -q letter.ncr photos").out).size(),
            2u);
}

TEST_F(FindKeyTest, JsonLines) {
  const testing::CliResult run =
      testing::RunCli(dir.path(), "find-key --json letter.ncr photos absent-folder");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  std::vector<json> matches, errors, summaries;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    ASSERT_TRUE(json::accept(line)) << line;
    const json object = json::parse(line);
    if (object.contains("picture")) matches.push_back(object);
    if (object.contains("error")) errors.push_back(object);
    if (object.contains("matches")) summaries.push_back(object);
  }
  ASSERT_EQ(matches.size(), 2u);
  for (const json& m : matches) EXPECT_EQ(m["container"], "letter.ncr");
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0]["path"], "absent-folder");
  EXPECT_EQ(errors[0]["reason"], "No such file or directory");
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0], (json{{"container", "letter.ncr"},
                                {"pictures_tried", 4},
                                {"not_pictures", 1},
                                {"failed_to_load", 1},
                                {"unreadable", 1},
                                {"matches", 2},
                                {"exit", 0}}));
}

// Run as another user, who may read some of the folder and not the rest:
// each picture or folder that cannot be read is named with the reason, and
// makes the exit status 4 unless a picture opens the container.
TEST_F(FindKeyTest, WhatCannotBeReadIsNamed) {
  const std::optional<testing::OtherUser> other = testing::SecondUser();
  if (!other) GTEST_SKIP() << testing::kNeedsRoot;
  fs::create_directories(dir.path() / "fk/closed");
  fs::copy_file(dir.File("key.bmp"), dir.File("fk/closed/inside.bmp"));
  fs::copy_file(dir.File("key.bmp"), dir.File("fk/locked.bmp"));
  testing::WriteBmp24(dir.File("fk/other.bmp"), testing::MakeNoisyPicture(64, 48, 13));
  ASSERT_EQ(chmod(dir.File("fk/closed").c_str(), 0700), 0);
  ASSERT_EQ(chmod(dir.File("fk/locked.bmp").c_str(), 0600), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  const std::string as_other = "setpriv --reuid=" + std::to_string(other->uid) +
                               " --regid=" + std::to_string(other->gid) + " --clear-groups ";
  // The shell opens the output files as root, then the program runs as the
  // other user.
  auto run_as_other = [&](const std::string& args) {
    testing::CliResult result{};
    const std::string out = dir.File(".out"), err = dir.File(".err");
    const int raw = std::system(("cd '" + dir.path().string() + "' && " + as_other +
                                 VARNOKA_CLI_EMULATOR " '" VARNOKA_CLI_PATH "' " + args +
                                 " </dev/null >'" + out + "' 2>'" + err + "'")
                                    .c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    const auto o = testing::ReadFileBytes(out), e = testing::ReadFileBytes(err);
    result.out.assign(o.begin(), o.end());
    result.err.assign(e.begin(), e.end());
    return result;
  };
  struct Case {
    const char* args;
    int status;
    std::vector<std::string> said;
  };
  const Case cases[] = {
      {"find-key letter.ncr fk",
       4,
       {"varnoka-cli: fk/closed: Permission denied\n",
        "varnoka-cli: fk/locked.bmp: Permission denied\n",
        "varnoka-cli: no picture opens letter.ncr (1 picture tried, 2 files or folders could not "
        "be read)\n"}},
      {"find-key letter.ncr fk key.bmp",
       0,
       {"varnoka-cli: fk/closed: Permission denied\n",
        "varnoka-cli: fk/locked.bmp: Permission denied\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const testing::CliResult run = run_as_other(c.args);
    EXPECT_EQ(run.status, c.status) << run.err;
    for (const std::string& line : c.said) {
      EXPECT_NE(run.err.find(line), std::string::npos) << line << "in:\n" << run.err;
    }
  }
  const testing::CliResult json_run = run_as_other("find-key --json letter.ncr fk");
  EXPECT_EQ(json_run.status, 4);
  size_t errors = 0;
  std::istringstream in(json_run.out);
  for (std::string line; std::getline(in, line);) {
    const json object = json::parse(line);
    if (object.contains("error")) {
      ++errors;
      EXPECT_EQ(object["reason"], "Permission denied") << line;
    }
    if (object.contains("matches")) {
      EXPECT_EQ(object["unreadable"], 2) << line;
    }
  }
  EXPECT_EQ(errors, 2u);
}

// A tree deeper than a path can name: the walk names the folder whose path
// is too long and goes on; it neither fails nor loops.
TEST_F(FindKeyTest, AFolderTooDeepToNameIsReported) {
  const int top = open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(top, 0);
  ASSERT_EQ(mkdirat(top, "deep", 0755), 0);
  int fd = openat(top, "deep", O_RDONLY | O_DIRECTORY);
  const std::string name(200, 'd');  // 21 of them pass the 4096 bytes of a path
  for (int level = 0; level < 21 && fd >= 0; ++level) {
    ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
    const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
    close(fd);
    fd = next;
  }
  ASSERT_GE(fd, 0);
  close(fd);
  close(top);
  const testing::CliResult run = testing::RunCli(dir.path(), "find-key letter.ncr deep");
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find(": File name too long\n"), std::string::npos) << run.err.substr(0, 300);
  // Removed here: a tree this deep is more than the folder's own clean-up
  // can name.
  EXPECT_EQ(std::system(("rm -rf '" + dir.File("deep") + "'").c_str()), 0);
}

}  // namespace
}  // namespace varnoka
