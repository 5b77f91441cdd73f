// SPDX-License-Identifier: Apache-2.0
#include "key/key_derivation.h"

#include <gtest/gtest.h>

#include "key/keystream.h"
#include "support/accepted_key.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

RGBQUAD Grey(uint8_t v) {
  return RGBQUAD{v, v, v, 0};
}

KeyState KeyFor(Picture picture) {
  KeyState key;
  key.keyImage = std::move(picture);
  return key;
}

// The product scan's outer counter is x but runs over the height: on a 3 x 2
// picture it reads (0,0), (0,1), (0,2), (1,0), (1,1), (1,2), where y = 2 lies
// outside and answers pixel (0, 0), and it never reads (2, 0) or (2, 1).
TEST(DeriveKeyTest, ProductScanOfANonSquarePicture) {
  KeyState key = KeyFor(testing::MakePicture(3, 2, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(1 + x + 3 * y), static_cast<uint8_t>(20 + x),
                   static_cast<uint8_t>(40 + y), 0};
  }));
  // (blue, green, red) of the six positions read, (0,2) and (1,2) as (0,0).
  struct Pixel {
    uint32_t b, g, r;
  };
  const Pixel read[] = {{1, 20, 40}, {4, 20, 41}, {1, 20, 40},
                        {2, 21, 40}, {5, 21, 41}, {1, 20, 40}};
  uint32_t rg = 0, bg = 0, sum = 0;
  for (const Pixel& p : read) {
    rg += p.r * p.g;
    bg += p.b * p.g;
    sum += p.r + p.g + p.b;
  }
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(key.width, 3u);
  EXPECT_EQ(key.height, 2u);
  EXPECT_EQ(key.sumRG, rg);
  EXPECT_EQ(key.sumBG, bg);
  EXPECT_EQ(key.seedSum, sum);

  // With a transparent colour, the two outside positions read it instead.
  const RGBQUAD clear{7, 8, 9, 0};
  key.keyImage.SetTransparentColor(clear);
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(key.sumRG, rg - 2 * (40 * 20) + 2 * (9 * 8));
  EXPECT_EQ(key.sumBG, bg - 2 * (1 * 20) + 2 * (7 * 8));
  EXPECT_EQ(key.seedSum, sum - 2 * 61 + 2 * 24);
}

// A tall picture: the scan reads x < 3 and y < 2, so x = 2 lies outside and
// the top row y = 2 is never read.
TEST(DeriveKeyTest, ProductScanOfATallPicture) {
  KeyState key = KeyFor(testing::MakePicture(2, 3, [](uint32_t x, uint32_t y) {
    return RGBQUAD{0, static_cast<uint8_t>(1 + x + 2 * y), 1, 0};  // red 1, green varies
  }));
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  // Greens read: (0,0) 1, (0,1) 3, (1,0) 2, (1,1) 4, (2,0) and (2,1) as (0,0): 1, 1.
  EXPECT_EQ(key.sumRG, 1u + 3 + 2 + 4 + 1 + 1);
  EXPECT_EQ(key.sumBG, 0u);
}

// Photographs are scanned in two halves at once; the halves must add up to
// what one plain pass over the picture gives. Written out here the slow way:
// the product scan as the algorithm states it, and the counts behind each
// table entry.
TEST(DeriveKeyTest, LargePicturesScannedInHalvesGiveThePlainResult) {
  KeyState key = KeyFor(testing::MakeNoisyPicture(1100, 1000, 21));
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);

  uint32_t rg = 0, bg = 0, sum = 0;
  for (uint32_t i = 0; i < 1000; ++i) {
    for (uint32_t j = 0; j < 1100; ++j) {
      const RGBQUAD c = key.keyImage.GetPixelColor(i, j);
      rg += uint32_t{c.rgbRed} * c.rgbGreen;
      bg += uint32_t{c.rgbBlue} * c.rgbGreen;
      sum += uint32_t{c.rgbRed} + c.rgbGreen + c.rgbBlue;
    }
  }
  EXPECT_EQ(key.sumRG, rg);
  EXPECT_EQ(key.sumBG, bg);
  EXPECT_EQ(key.seedSum, sum);

  std::array<uint32_t, 256> red_entry{};  // count + sum of x + y, wrapping
  for (uint32_t y = 0; y < 1000; ++y) {
    for (uint32_t x = 0; x < 1100; ++x)
      red_entry[key.keyImage.GetPixelColor(x, y).rgbRed] += 1 + x + y;
  }
  int checked = 0;
  for (int k = 0; k < 256; ++k) {
    if ((red_entry[k] & 0xFF) == 0) continue;  // replaced by a key byte
    EXPECT_EQ(key.tables.TableA[k], static_cast<int32_t>(red_entry[k] & 0xFF)) << k;
    ++checked;
  }
  EXPECT_GT(checked, 200);
}

TEST(DeriveKeyTest, SumsWrapAndBrightPicturesSeedNegatively) {
  // 256 x 256 white: 65536 * 255 * 255 wraps past 2^32.
  KeyState key =
      KeyFor(testing::MakePicture(256, 256, [](uint32_t, uint32_t) { return Grey(255); }));
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(key.sumRG, static_cast<uint32_t>(65536ull * 255 * 255));
  EXPECT_EQ(key.seedSum, static_cast<uint32_t>(65536ull * 765));
  // Seeded as a signed value, the product sum is negative.
  EXPECT_LT(static_cast<int32_t>(key.sumRG), 0);
}

TEST(DeriveKeyTest, VerdictsOnSimplePictures) {
  struct Case {
    const char* name;
    Picture picture;
    int32_t offset;
    int balanceOk, qualityOk;
  };
  Case cases[] = {
      // 128 + j first has four one-bits at j = 7 (135); one value a channel is poor.
      {"all 128", testing::MakePicture(4, 4, [](uint32_t, uint32_t) { return Grey(128); }), 7, 1,
       0},
      // E[j] = 12.5 * popcount(j): 15 is the first offset with four bits.
      {"black", testing::MakePicture(5, 5, [](uint32_t, uint32_t) { return Grey(0); }), 15, 1, 0},
      // Half 0, half 128: popcount(j) + popcount(j + 128) is always odd, so no
      // offset reaches 50 % and the best is 6.25 away.
      {"0 and 128",
       testing::MakePicture(4, 4, [](uint32_t x, uint32_t) { return Grey(x < 2 ? 0 : 128); }), -1,
       0, 0},
      {"noise", testing::MakeNoisyPicture(64, 64, 3), -2, 1, 1},
  };
  for (Case& c : cases) {
    KeyState key = KeyFor(std::move(c.picture));
    int balanceOk = -1, qualityOk = -1;
    DeriveKey(key, balanceOk, qualityOk);
    if (c.offset != -2) {
      EXPECT_EQ(key.BalanceOffset, c.offset) << c.name;
    }
    EXPECT_EQ(balanceOk, c.balanceOk) << c.name;
    EXPECT_EQ(qualityOk, c.qualityOk) << c.name;
  }
}

TEST(DeriveKeyTest, BlackPictureHasZeroSums) {
  KeyState key = KeyFor(testing::MakePicture(6, 6, [](uint32_t, uint32_t) { return Grey(0); }));
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(key.sumRG, 0u);
  EXPECT_EQ(key.sumBG, 0u);
  EXPECT_EQ(key.seedSum, 0u);
}

// Of 2000 pixels, a value in exactly one has a share of exactly 0.05 %, which
// does not count; 50 values that count in every channel pass.
TEST(BuildKeyTablesTest, QualityThresholdIsStrictAndFiftyValuesPass) {
  struct Case {
    int common_values;  // each in 39 or more pixels
    int single_values;  // each in exactly one pixel
    int expected;
  };
  for (Case c : {Case{50, 50, 1}, Case{49, 51, 0}, Case{49, 0, 0}}) {
    std::vector<uint8_t> values;
    for (int v = 0; v < c.single_values; ++v) values.push_back(static_cast<uint8_t>(200 - v));
    while (values.size() < 2000)
      values.push_back(static_cast<uint8_t>(values.size() % c.common_values));
    KeyState key = KeyFor(testing::MakePicture(
        40, 50, [&](uint32_t x, uint32_t y) { return Grey(values[y * 40 + x]); }));
    key.width = 40;
    key.height = 50;
    EXPECT_EQ(BuildKeyTables(key), c.expected)
        << c.common_values << " common, " << c.single_values << " single";
  }
}

// Entries are the low 8 bits of (sum of x + y) + count; a zero entry takes the
// next key byte in the order A, B, C and index k before k + 1, and a drawn 0
// stays.
TEST(BuildKeyTablesTest, ZeroEntriesTakeKeyBytesInOrder) {
  KeyState key = KeyFor(testing::MakePicture(1, 1, [](uint32_t, uint32_t) {
    return RGBQUAD{2, 1, 0, 0};  // red 0, green 1, blue 2
  }));
  key.width = key.height = 1;
  key.sumRG = 17;
  key.seedSum = 4;
  StartKeystream(key);
  KeyState stream = key;
  BuildKeyTables(key);

  EXPECT_EQ(key.tables.TableA[0], 1);  // count 1, position 0
  EXPECT_EQ(key.tables.TableB[1], 1);
  EXPECT_EQ(key.tables.TableC[2], 1);
  for (int k = 0; k < 256; ++k) {
    if (k != 0) {
      EXPECT_EQ(key.tables.TableA[k], NextKeyByte(stream)) << "A " << k;
    }
    if (k != 1) {
      EXPECT_EQ(key.tables.TableB[k], NextKeyByte(stream)) << "B " << k;
    }
    if (k != 2) {
      EXPECT_EQ(key.tables.TableC[k], NextKeyByte(stream)) << "C " << k;
    }
  }
  EXPECT_EQ(key.readPos, stream.readPos);
}

TEST(BuildKeyTablesTest, PositionSumsWrapToTheirLowEightBits) {
  // One value everywhere on a 300 x 300 picture: the position sum of every
  // channel is 300 * 300 * 299 = 26910000, plus 90000 pixels.
  KeyState key = KeyFor(testing::MakePicture(300, 300, [](uint32_t, uint32_t) { return Grey(9); }));
  key.width = key.height = 300;
  StartKeystream(key);
  BuildKeyTables(key);
  EXPECT_EQ(key.tables.TableA[9], (26910000 + 90000) % 256);
}

TEST(ResetKeyTest, RestoresTheSameStateEveryTime) {
  KeyState key = testing::AcceptedNoisyKey(50, 40, 11);
  int balanceOk, qualityOk;
  ResetKey(key, qualityOk);
  const KeyTables tables = key.tables;
  std::vector<int> stream;
  for (int i = 0; i < 3000; ++i) stream.push_back(NextKeyByte(key));
  key.tables.TableA[5] ^= 0xFF;  // as a block transform would
  ResetKey(key, qualityOk);
  EXPECT_EQ(qualityOk, 1);
  EXPECT_EQ(key.tables, tables);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(NextKeyByte(key), stream[i]) << i;

  // Deriving again from the same picture stores the same values.
  KeyState again = KeyFor(testing::MakeNoisyPicture(50, 40, 11));
  DeriveKey(again, balanceOk, qualityOk);
  EXPECT_EQ(again.sumRG, key.sumRG);
  EXPECT_EQ(again.sumBG, key.sumBG);
  EXPECT_EQ(again.seedSum, key.seedSum);
  EXPECT_EQ(again.BalanceOffset, key.BalanceOffset);
}

TEST(DeriveKeyTest, ARejectedPictureLeavesItsOffsetStored) {
  KeyState key = KeyFor(testing::MakeNoisyPicture(30, 30, 4));
  int balanceOk, qualityOk;
  DeriveKey(key, balanceOk, qualityOk);
  ASSERT_EQ(balanceOk, 1);
  key.keyImage =
      testing::MakePicture(4, 4, [](uint32_t x, uint32_t) { return Grey(x < 2 ? 0 : 128); });
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(key.BalanceOffset, -1);
  EXPECT_EQ(key.width, 4u);
}

}  // namespace
}  // namespace varnoka
