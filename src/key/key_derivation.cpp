#include "key/key_derivation.h"

#include <array>
#include <bit>
#include <cmath>

#include "key/keystream.h"

namespace varnoka {
namespace {

// The row and column scans use the stored size; should the picture ever differ
// from the one analysed, the out-of-range rule answers instead of a stray read.
RGBQUAD PixelAt(const Picture& picture, uint32_t x, uint32_t y) {
  return picture.GetPixelColor(x, y, false);
}

}  // namespace

void DeriveKey(KeyState& key, int& balanceOk, int& qualityOk) {
  const Picture& image = key.keyImage;
  key.width = image.GetWidth();
  key.height = image.GetHeight();
  key.sumRG = 0;
  key.sumBG = 0;
  key.seedSum = 0;

  // The outer counter runs over the height and is the x coordinate: a square
  // picture is visited once; any other shape reads positions outside it
  // (answered by the out-of-range colour) and skips some inside.
  for (uint32_t i = 0; i < key.height; ++i) {
    for (uint32_t j = 0; j < key.width; ++j) {
      const RGBQUAD c = image.GetPixelColor(i, j, false);
      key.sumRG += uint32_t{c.rgbRed} * c.rgbGreen;
      key.sumBG += uint32_t{c.rgbBlue} * c.rgbGreen;
      key.seedSum += uint32_t{c.rgbRed} + c.rgbGreen + c.rgbBlue;
    }
  }

  // This first fill still adds the offset stored before: the previous
  // picture's, or 0. Nothing reads it, but the format keeps the order.
  StartKeystream(key);
  key.BalanceOffset = FindBalanceOffset(key);
  balanceOk = key.BalanceOffset >= 0 ? 1 : 0;
  qualityOk = BuildKeyTables(key);
}

void ResetKey(KeyState& key, int& qualityOk) {
  StartKeystream(key);
  qualityOk = BuildKeyTables(key);
}

int32_t FindBalanceOffset(const KeyState& key) {
  std::array<double, 256> histogram{};
  for (uint32_t y = 0; y < key.height; ++y) {
    for (uint32_t x = 0; x < key.width; ++x) {
      const RGBQUAD c = PixelAt(key.keyImage, x, y);
      histogram[c.rgbRed] += 1;
      histogram[c.rgbGreen] += 1;
      histogram[c.rgbBlue] += 1;
    }
  }

  // Several offsets of an ordinary picture lie within 1e-13 of the best, so
  // every step below is rounded where it stands: percentages first, then a
  // sum from zero in increasing v. Any rearrangement picks other offsets.
  const uint32_t n = 3u * key.width * key.height;
  std::array<double, 256> percent{};
  for (int v = 0; v < 256; ++v) percent[v] = (histogram[v] / n) * 100;

  auto one_bit_share = [&](int j) {
    double sum = 0;
    for (int v = 0; v < 256; ++v) {
      const double bits = std::popcount(static_cast<uint8_t>(v + j));
      const double term = bits * percent[v];
      sum = sum + term;
    }
    return 0.125 * sum;
  };

  int32_t best = 0;
  double deviation = std::fabs(50.0 - one_bit_share(0));
  for (int j = 1; j <= 254; ++j) {
    const double d = std::fabs(50.0 - one_bit_share(j));
    if (d < deviation) {  // a tie keeps the smaller offset
      best = j;
      deviation = d;
    }
  }
  return deviation <= 1.0 ? best : -1;
}

int BuildKeyTables(KeyState& key) {
  std::array<std::array<int32_t, 256>, 3> count{};      // red, green, blue
  std::array<std::array<uint32_t, 256>, 3> position{};  // sums of x + y; wrap
  for (uint32_t y = 0; y < key.height; ++y) {
    for (uint32_t x = 0; x < key.width; ++x) {
      const RGBQUAD c = PixelAt(key.keyImage, x, y);
      const uint32_t pos = x + y;
      count[0][c.rgbRed] += 1;
      position[0][c.rgbRed] += pos;
      count[1][c.rgbGreen] += 1;
      position[1][c.rgbGreen] += pos;
      count[2][c.rgbBlue] += 1;
      position[2][c.rgbBlue] += pos;
    }
  }

  std::array<int32_t, 256>* tables[3] = {&key.tables.TableA, &key.tables.TableB,
                                         &key.tables.TableC};
  const uint32_t pixels = key.width * key.height;
  std::array<int, 3> common_values{};
  for (int k = 0; k < 256; ++k) {
    for (int c = 0; c < 3; ++c) {
      (*tables[c])[k] = static_cast<int32_t>((position[c][k] + count[c][k]) & 0xFF);
    }
    // A zero entry takes a key byte, in the order A, B, C and k before k + 1;
    // a drawn 0 stays.
    for (int c = 0; c < 3; ++c) {
      if ((*tables[c])[k] == 0) (*tables[c])[k] = NextKeyByte(key);
    }
    for (int c = 0; c < 3; ++c) {
      const double share = (static_cast<double>(count[c][k]) / pixels) * 100;
      if (share > 0.05) ++common_values[c];
    }
  }
  return common_values[0] >= 50 && common_values[1] >= 50 && common_values[2] >= 50 ? 1 : 0;
}

}  // namespace varnoka
