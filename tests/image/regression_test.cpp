// SPDX-License-Identifier: Apache-2.0
// Inputs on which the load fuzzer found a fault, kept under
// tests/data/regressions in the fuzzer's own form (the first byte picks the
// format code, the rest is the file) and named after the fault. Each must
// decode or fail without crashing, both with its own code and by content; the
// sanitizer build of this test is what catches a read out of bounds or a leak
// coming back, and the fuzzing smoke run, which starts from these inputs,
// what catches an allocation past its memory limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "image/picture.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

// Every pixel read once: a short buffer or an index past the palette shows up
// under the sanitizers.
void ReadEveryPixel(const Picture& p) {
  uint32_t sum = 0;
  for (uint32_t y = 0; y < p.GetHeight(); ++y) {
    for (uint32_t x = 0; x < p.GetWidth(); ++x) sum += p.GetPixelColor(x, y).rgbRed;
  }
  volatile uint32_t sink = sum;  // keeps the reads
  (void)sink;
}

TEST(RegressionTest, FuzzerFindingsAreHandled) {
  const std::filesystem::path dir = testing::TestDataPath("regressions");
  size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::vector<uint8_t> bytes = testing::ReadFileBytes(entry.path().string());
    if (bytes.empty()) continue;
    SCOPED_TRACE(entry.path().filename().string());
    for (const ImageFormatCode code :
         {static_cast<ImageFormatCode>(bytes[0] % 16), ImageFormatCode::kByContent}) {
      Picture p;
      if (p.Decode(bytes.data() + 1, bytes.size() - 1, code).ok()) {
        ASSERT_TRUE(p.IsValid());
        ReadEveryPixel(p);
      } else {
        EXPECT_FALSE(p.IsValid());
      }
    }
    ++count;
  }
  EXPECT_GT(count, 0u) << "no regression inputs in " << dir;
}

}  // namespace
}  // namespace varnoka
