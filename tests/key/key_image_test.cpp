// SPDX-License-Identifier: Apache-2.0
// LoadKeyPicture: the picture a key is made from, or the decoder's reason
// why there is none.
#include "key/key_image.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "image/pixel_requests.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// A BMP with the given size and bit depth; the pixels after the headers are
// left to `pixel_bytes` (a sparse hole when the file is extended).
std::vector<uint8_t> BmpHeaders(uint32_t width, uint32_t height, uint16_t bits) {
  std::vector<uint8_t> b = testing::BmpHeaders(width, height, bits);
  const size_t palette = b.size() - 54;
  // A palette of reds: not a grey ramp, so the picture is widened.
  for (uint32_t i = 0; i < palette / 4; ++i) b[54 + 4 * i + 2] = static_cast<uint8_t>(i);
  return b;
}

TEST(KeyImageTest, GivesThePictureOrTheDecodersReason) {
  testing::TempDir dir;
  testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(16, 8, 1));
  std::vector<uint8_t> paletted = BmpHeaders(4, 2, 8);
  paletted.resize(paletted.size() + 8, 7);
  testing::WriteFileBytes(dir.File("paletted.bmp"), paletted);
  testing::WriteFileBytes(dir.File("zero_width.bmp"), BmpHeaders(0, 2, 24));
  testing::WriteFileBytes(dir.File("noise.bin"), testing::PatternBytes(300, 9));
  // One bit a pixel, the pixels a sparse hole: a file that holds all the
  // 256.5 megapixels it declares, one more row than a key image may have.
  const std::string huge = dir.File("huge.bmp");
  testing::WriteFileBytes(huge, BmpHeaders(16032, 16001, 1));
  ASSERT_EQ(truncate(huge.c_str(), static_cast<off_t>(std::filesystem::file_size(huge) +
                                                      uint64_t{16032 / 8} * 16001)),
            0);
  struct Case {
    const char* file;
    DecodeStatus status;
    uint32_t bpp;  // of the loaded picture
  };
  const Case cases[] = {
      {"key.bmp", DecodeStatus::kOk, 24},
      {"paletted.bmp", DecodeStatus::kOk, 24},
      {"zero_width.bmp", DecodeStatus::kBadSize, 0},
      {"noise.bin", DecodeStatus::kNotThisFormat, 0},
      {"absent.bmp", DecodeStatus::kUnreadable, 0},
      {"huge.bmp", DecodeStatus::kTooLarge, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    Picture picture = testing::MakeNoisyPicture(2, 2, 3);
    const uint64_t requested = PixelBytesRequested();
    const DecodeResult result = LoadKeyPicture(picture, dir.File(c.file));
    EXPECT_EQ(result.status, c.status) << result.detail;
    if (c.status == DecodeStatus::kTooLarge) {
      EXPECT_EQ(result.excess.pixels, uint64_t{16032} * 16001);
      EXPECT_EQ(result.excess.limit, kKeyPixelLimit);
      EXPECT_EQ(PixelBytesRequested(), requested);  // refused before asking
    }
    EXPECT_FALSE(result.incomplete);
    if (c.status == DecodeStatus::kOk) {
      EXPECT_EQ(picture.GetBpp(), c.bpp);
    } else {
      EXPECT_EQ(picture.GetWidth(), 2u);  // untouched
    }
    if (c.status == DecodeStatus::kUnreadable) {
      EXPECT_EQ(result.file_error.kind, FileError::Kind::kSystem);
      EXPECT_EQ(result.file_error.system_error, ENOENT);
    }
  }
}

// A front end that holds the bytes (the web page) gets what one holding the
// path gets: the name's extension chooses the decoder as the path's does,
// and the widening and the verdict on an ended file are the same.
TEST(KeyImageTest, BytesInMemoryLoadAsTheFileDoes) {
  testing::TempDir dir;
  testing::WriteBmp24(dir.File("key.bmp"), testing::MakeNoisyPicture(16, 8, 1));
  std::vector<uint8_t> paletted = BmpHeaders(4, 2, 8);
  paletted.resize(paletted.size() + 8, 7);
  testing::WriteFileBytes(dir.File("paletted.bmp"), paletted);
  // Cut inside its pixels: loads, as incomplete.
  std::vector<uint8_t> cut = BmpHeaders(8, 8, 24);
  cut.resize(cut.size() + 40, 5);
  testing::WriteFileBytes(dir.File("cut.bmp"), cut);
  testing::WriteFileBytes(dir.File("noise.bin"), testing::PatternBytes(300, 9));
  for (const char* file : {"key.bmp", "paletted.bmp", "cut.bmp", "noise.bin"}) {
    SCOPED_TRACE(file);
    const std::vector<uint8_t> bytes = testing::ReadFileBytes(dir.File(file));
    Picture from_file;
    Picture from_bytes;
    const DecodeResult by_path = LoadKeyPicture(from_file, dir.File(file));
    const DecodeResult by_bytes = LoadKeyPicture(from_bytes, bytes.data(), bytes.size(), file);
    EXPECT_EQ(by_bytes.status, by_path.status);
    EXPECT_EQ(by_bytes.incomplete, by_path.incomplete);
    ASSERT_EQ(from_bytes.GetWidth(), from_file.GetWidth());
    ASSERT_EQ(from_bytes.GetHeight(), from_file.GetHeight());
    EXPECT_EQ(from_bytes.GetBpp(), from_file.GetBpp());
    for (uint32_t y = 0; y < from_file.GetHeight(); ++y) {
      for (uint32_t x = 0; x < from_file.GetWidth(); ++x) {
        ASSERT_EQ(from_bytes.PixelInside(x, y), from_file.PixelInside(x, y));
      }
    }
  }
}

uint64_t DataSize() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmData:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// An 8-bit picture that loads but whose 24-bit copy cannot have its memory is
// a failed load with the figures, never an exception on the loading thread.
// The process's data limit stands for a small machine: the 244 MiB of 8-bit
// pixels fit under it, the 732 MiB of the widened copy do not. Under
// qemu-user the limit also counts the emulator's own reservations.
// ctest label: host_kernel
TEST(KeyImageDeathTest, APictureThatCannotBeWidenedFailsToLoad) {
  testing::TempDir dir;
  const std::string path = dir.File("wide.bmp");
  const uint32_t side = 16000;  // as many pixels as a key image may have
  testing::WriteFileBytes(path, BmpHeaders(side, side, 8));
  const off_t size = static_cast<off_t>(std::filesystem::file_size(path) + uint64_t{side} * side);
  ASSERT_EQ(truncate(path.c_str(), size), 0);
  const auto run = [&] {
    const rlim_t limit = DataSize() + (rlim_t{384} << 20);
    const rlimit data{limit, limit};
    setrlimit(RLIMIT_DATA, &data);
    Picture picture;
    const DecodeResult result = LoadKeyPicture(picture, path);
    // The status by name: a number in the message would say nothing.
    const bool out_of_memory = result.status == DecodeStatus::kOutOfMemory;
    std::fprintf(stderr, "%s (%d) needed %llu valid %d\n",
                 out_of_memory ? "out of memory" : "another status",
                 static_cast<int>(result.status),
                 static_cast<unsigned long long>(result.shortfall.needed), picture.IsValid());
    const bool told =
        out_of_memory && result.shortfall.needed == uint64_t{768'000'000} && !picture.IsValid();
    _exit(told ? 0 : 1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "out of memory \\([0-9]+\\) needed 768000000");
}

}  // namespace
}  // namespace varnoka
