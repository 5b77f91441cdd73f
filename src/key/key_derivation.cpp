// SPDX-License-Identifier: Apache-2.0
#include "key/key_derivation.h"

#include <array>
#include <bit>
#include <cmath>
#include <memory>
#include <thread>

#include "key/keystream.h"

namespace varnoka {
namespace {

// What the row-by-row scans learn from the picture: for each channel (red,
// green, blue) and value v, how many pixels have it and the sum of their x + y.
struct PixelCounts {
  std::array<std::array<int32_t, 256>, 3> count{};
  std::array<std::array<uint32_t, 256>, 3> position{};  // wraps at 32 bits
};

// The scan keeps a value's count and position sum in one 64-bit word, so that
// a pixel costs one add a channel instead of two: the count in the low half,
// the sum of x + y in the high half, where it wraps at 32 bits as the format
// has it. The low half never carries into the high one, since no picture has
// 2^32 pixels (a key image has at most kKeyPixelLimit).
constexpr uint64_t kOnePixel = 1;
constexpr uint64_t kOneStep = uint64_t{1} << 32;  // x + y one further

// One pass over the picture: the counts, and the product sums of the pixels
// inside the product scan's m x m corner.
struct ScanTotals {
  std::array<std::array<uint64_t, 256>, 3> packed{};
  uint32_t sumRG = 0;
  uint32_t sumBG = 0;
  uint32_t seedSum = 0;

  void AddProducts(uint32_t times, RGBQUAD c) {
    sumRG += times * (uint32_t{c.rgbRed} * c.rgbGreen);
    sumBG += times * (uint32_t{c.rgbBlue} * c.rgbGreen);
    seedSum += times * (uint32_t{c.rgbRed} + c.rgbGreen + c.rgbBlue);
  }

  // Every total is a count or a sum that wraps, so halves add up exactly.
  void Add(const ScanTotals& other) {
    for (int ch = 0; ch < 3; ++ch) {
      for (int v = 0; v < 256; ++v) packed[ch][v] += other.packed[ch][v];
    }
    sumRG += other.sumRG;
    sumBG += other.sumBG;
    seedSum += other.seedSum;
  }

  PixelCounts Counts() const {
    PixelCounts c;
    for (int ch = 0; ch < 3; ++ch) {
      for (int v = 0; v < 256; ++v) {
        c.count[ch][v] = static_cast<int32_t>(packed[ch][v] & 0xFFFFFFFF);
        c.position[ch][v] = static_cast<uint32_t>(packed[ch][v] >> 32);
      }
    }
    return c;
  }
};

// Row y, its pixels read by colour_at(x); the first `corner` of them lie in
// the product scan's corner.
template <typename ColourAt>
void ScanRow(uint32_t y, uint32_t width, uint32_t corner, ColourAt colour_at, ScanTotals& t) {
  uint64_t step = (uint64_t{y} << 32) | kOnePixel;  // x = 0
  auto count = [&](RGBQUAD c) {
    t.packed[0][c.rgbRed] += step;
    t.packed[1][c.rgbGreen] += step;
    t.packed[2][c.rgbBlue] += step;
    step += kOneStep;
  };
  uint32_t x = 0;
  for (; x < corner; ++x) {
    const RGBQUAD c = colour_at(x);
    t.AddProducts(1, c);
    count(c);
  }
  for (; x < width; ++x) count(colour_at(x));
}

// Rows first_row <= y < end_row of a picture held as 24 bits or as 8-bit
// indices into its palette (the grey ramp).
void ScanRows(const Picture& image, uint32_t first_row, uint32_t end_row, ScanTotals& t) {
  const uint32_t width = image.GetWidth();
  const uint32_t m = std::min(width, image.GetHeight());
  const RGBQUAD* palette = image.Palette().data();
  for (uint32_t y = first_row; y < end_row; ++y) {
    const uint8_t* row = image.Row(y);
    const uint32_t corner = y < m ? m : 0;
    if (image.GetBpp() == 24) {
      ScanRow(
          y, width, corner,
          [row](uint32_t x) {
            const uint8_t* p = row + 3 * size_t{x};
            return RGBQUAD{p[0], p[1], p[2], 0};
          },
          t);
    } else {
      ScanRow(
          y, width, corner, [row, palette](uint32_t x) { return palette[row[x]]; }, t);
    }
  }
}

// Pictures from this size on are scanned in two halves at once; the pass is
// the larger part of loading a photograph as a key.
constexpr uint64_t kTwoThreadPixels = uint64_t{1} << 20;

// The one pass over the picture that everything DeriveKey stores comes from.
ScanTotals Scan(const DerivedKey& key) {
  ScanTotals totals;
  const Picture& image = key.keyImage;
  if (uint64_t{key.width} * key.height < kTwoThreadPixels) {
    ScanRows(image, 0, key.height, totals);
    return totals;
  }
  const uint32_t middle = key.height / 2;
  ScanTotals upper;
  std::thread helper([&] { ScanRows(image, middle, key.height, upper); });
  ScanRows(image, 0, middle, totals);
  helper.join();
  totals.Add(upper);
  return totals;
}

// The key rules; docs/format.md, sections 2.2 and 2.3, states them.
// Percent of the component bits that are ones, aimed at by the balance offset.
constexpr double kBalanceTarget = 50.0;
// How far from the target, in percent, the best offset may still lie.
constexpr double kBalanceTolerance = 1.0;
// Offsets 0..kLastBalanceOffset are tried.
constexpr int kLastBalanceOffset = 254;
// Percent of the pixels a colour value must exceed to count as common...
constexpr double kCommonValueShare = 0.05;
// ...and common values each channel needs for a good key.
constexpr int kCommonValuesNeeded = 50;

// FindBalanceOffset, from the counts. Several offsets of an ordinary picture
// lie within 1e-13 of the best, so every step is rounded where it stands:
// percentages first, then a sum from zero in increasing v. Any rearrangement
// picks other offsets.
int32_t FindBalanceOffset(const DerivedKey& key, const PixelCounts& c) {
  // Counting every component value once is the histogram; its entries are
  // whole numbers far below 2^53, so adding them as integers first is exact.
  std::array<double, 256> histogram{};
  for (int v = 0; v < 256; ++v) {
    histogram[v] = static_cast<double>(int64_t{c.count[0][v]} + c.count[1][v] + c.count[2][v]);
  }
  const uint32_t n = 3u * key.width * key.height;
  std::array<double, 256> percent{};
  for (int v = 0; v < 256; ++v) percent[v] = (histogram[v] / n) * 100;

  static const std::array<double, 256> kOneBits = [] {
    std::array<double, 256> t{};
    for (int v = 0; v < 256; ++v) t[v] = std::popcount(static_cast<uint8_t>(v));
    return t;
  }();
  auto one_bit_share = [&](int j) {
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
      const double bits = kOneBits[(v + j) & 0xFF];
      const double term = bits * percent[v];
      sum = sum + term;
    }
    return 0.125 * sum;
  };

  int32_t best = 0;
  double deviation = std::fabs(kBalanceTarget - one_bit_share(0));
  for (int j = 1; j <= kLastBalanceOffset; ++j) {
    const double d = std::fabs(kBalanceTarget - one_bit_share(j));
    if (d < deviation) {  // a tie keeps the smaller offset
      best = j;
      deviation = d;
    }
  }
  return deviation <= kBalanceTolerance ? best : -1;
}

// The half of BuildKeyTables that needs only the counts: the entries before
// any key byte replaces a zero, and the quality verdict, which no key byte
// changes.
void CountedTables(DerivedKey& key, const PixelCounts& c) {
  std::array<int32_t, 256>* tables[3] = {&key.tables.TableA, &key.tables.TableB,
                                         &key.tables.TableC};
  const uint32_t pixels = key.width * key.height;
  std::array<int, 3> common_values{};
  for (int k = 0; k < 256; ++k) {
    for (int ch = 0; ch < 3; ++ch) {
      (*tables[ch])[k] = static_cast<int32_t>((c.position[ch][k] + c.count[ch][k]) & 0xFF);
      const double share = (static_cast<double>(c.count[ch][k]) / pixels) * 100;
      if (share > kCommonValueShare) ++common_values[ch];
    }
  }
  key.qualityOk = common_values[0] >= kCommonValuesNeeded &&
                  common_values[1] >= kCommonValuesNeeded &&
                  common_values[2] >= kCommonValuesNeeded;
}

}  // namespace

std::shared_ptr<const DerivedKey> DeriveKey(Picture keyImage) {
  auto key = std::make_shared<DerivedKey>();
  key->keyImage = std::move(keyImage);
  const Picture& image = key->keyImage;
  key->width = image.GetWidth();
  key->height = image.GetHeight();

  // The product scan's outer counter runs over the height and is the x
  // coordinate: it reads (x, y) for x < height and y < width. Inside the
  // picture that is the m x m corner, m the shorter side; every other position
  // answers the out-of-range colour. The sums wrap, so the order of adding
  // does not matter: the corner as the counting pass meets it, then the
  // outside colour as often as it was read.
  ScanTotals scan = Scan(*key);
  const uint32_t m = std::min(key->width, key->height);
  const uint64_t outside = uint64_t{key->width} * key->height - uint64_t{m} * m;
  if (outside > 0) {
    scan.AddProducts(static_cast<uint32_t>(outside), image.GetPixelColor(-1, -1));
  }
  key->sumRG = scan.sumRG;
  key->sumBG = scan.sumBG;
  key->seedSum = scan.seedSum;

  // The design starts the keystream here with the offset stored before and
  // builds the tables from it; nothing reads either before the ResetKey that
  // every run begins with, which starts and builds them afresh. A derived key
  // keeps only what that ResetKey needs, so no earlier picture leaves a trace.
  const PixelCounts counts = scan.Counts();
  key->BalanceOffset = FindBalanceOffset(*key, counts);
  key->balanceOk = key->BalanceOffset >= 0;
  CountedTables(*key, counts);
  return key;
}

KeyState ResetKey(const DerivedKey& key) {
  KeyState run(key);
  StartKeystream(run);
  BuildKeyTables(run);
  return run;
}

void BuildKeyTables(KeyState& run) {
  const KeyTables& counted = run.key().tables;
  run.tables = counted;
  std::array<int32_t, 256>* tables[3] = {&run.tables.TableA, &run.tables.TableB,
                                         &run.tables.TableC};
  // A zero entry takes a key byte, in the order A, B, C and k before k + 1;
  // a drawn 0 stays.
  for (int k = 0; k < 256; ++k) {
    for (int ch = 0; ch < 3; ++ch) {
      if ((*tables[ch])[k] == 0) (*tables[ch])[k] = NextKeyByte(run);
    }
  }
}

}  // namespace varnoka
