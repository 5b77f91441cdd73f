// SPDX-License-Identifier: Apache-2.0
// find-key over a folder of the kinds of files a photo collection holds.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace varnoka
