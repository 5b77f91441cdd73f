// SPDX-License-Identifier: Apache-2.0
#include <gtest/gtest.h>

#include <filesystem>

#include "decoder_fixture.h"
#include "image/decoders.h"

namespace varnoka {
namespace {

using testing::Fixture;

// Made by scripts/fixtures/own.sh: pattern.wbmp by ImageMagick from a black
// and white pattern, which it reads back the same; wide.wbmp byte by byte,
// 130 pixels wide so that the width takes two bytes (ImageMagick agrees).
// clang-format off
const Fixture kFixtures[] = {
    {"wbmp/pattern.wbmp", 7, 5, 1, false,
     {{0, 0, {255, 255, 255}}, {2, 0, {0, 0, 0}}, {6, 0, {255, 255, 255}},
      {3, 2, {255, 255, 255}}, {4, 2, {0, 0, 0}}, {0, 4, {0, 0, 0}}, {6, 4, {0, 0, 0}}}},
    {"wbmp/wide.wbmp", 130, 3, 1, false,
     {{0, 0, {0, 0, 0}}, {128, 0, {0, 0, 0}}, {129, 0, {255, 255, 255}}, {64, 1, {0, 0, 0}},
      {65, 1, {0, 0, 0}}, {0, 2, {0, 0, 0}}, {1, 2, {255, 255, 255}}, {129, 2, {255, 255, 255}}}},
};
// clang-format on

TEST(WbmpDecoderTest, KnownAnswers) {
  for (const Fixture& f : kFixtures) testing::ExpectFixtureDecodes(f, &DecodeWbmp);
}

TEST(WbmpDecoderTest, CutShortFilesAreRefused) {
  for (const Fixture& f : kFixtures) {
    testing::ExpectPrefixesHandled(f, &DecodeWbmp, testing::FixtureBytes(f.file).size());
  }
}

TEST(WbmpDecoderTest, DamagedBytesAreHandled) {
  for (const Fixture& f : kFixtures) testing::ExpectByteDamageHandled(f, &DecodeWbmp);
}

// Almost nothing marks a file as WBMP, so every field and the length must fit.
TEST(WbmpDecoderTest, OnlyExactType0FilesAreTaken) {
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool ok;
  };
  const Case cases[] = {
      {"2 x 2", {0, 0, 2, 2, 0x40, 0x80}, true},
      {"width in two bytes with a leading zero group", {0, 0, 0x80, 2, 2, 0x40, 0x80}, true},
      {"type 1", {1, 0, 2, 2, 0x40, 0x80}, false},
      {"type 0 spelt in two bytes, then junk", {0x80, 0, 0, 2, 2, 0x40}, false},
      {"extension headers", {0, 0x80, 2, 2, 0x40, 0x80}, false},
      {"a byte too many", {0, 0, 2, 2, 0x40, 0x80, 0}, false},
      {"a byte too few", {0, 0, 2, 2, 0x40}, false},
      {"width 0", {0, 0, 0, 2}, false},
      {"height 0", {0, 0, 2, 0}, false},
      {"width field that never ends", {0, 0, 0x81, 0x80, 0x80, 0x80, 0x01, 2, 0}, false},
      {"width past 65535", {0, 0, 0x84, 0x80, 0x00, 1, 0}, false},
      {"nothing", {}, false},
  };
  for (const Case& c : cases) {
    Picture p;
    const DecodeResult r = DecodeWbmp(DecodeInput{c.bytes.data(), c.bytes.size(), nullptr}, p);
    EXPECT_EQ(r.ok(), c.ok) << c.what << ": " << r.detail;
  }
}

// Recognition by content offers WBMP every file that TGA and PCX turned down.
TEST(WbmpDecoderTest, OtherFormatsAreNotTaken) {
  size_t tried = 0;
  for (const char* folder : {"bmp", "ico", "gif", "tga", "pcx", "wmf", "jp2", "jpc", "pgx", "pnm",
                             "ras", "png", "jpeg", "tiff"}) {
    const std::filesystem::path dir = testing::TestDataPath(folder);
    if (!std::filesystem::is_directory(dir)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
      const std::vector<uint8_t> bytes = testing::ReadFileBytes(entry.path().string());
      Picture p;
      EXPECT_FALSE(DecodeWbmp(DecodeInput{bytes.data(), bytes.size(), nullptr}, p).ok())
          << entry.path();
      ++tried;
    }
  }
  EXPECT_GT(tried, 20u);
}

}  // namespace
}  // namespace varnoka
