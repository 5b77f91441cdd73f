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

// The product scan's outer counter is x but runs over the height: on a 3 x 2
// picture it reads (0,0), (0,1), (0,2), (1,0), (1,1), (1,2), where y = 2 lies
// outside and answers pixel (0, 0), and it never reads (2, 0) or (2, 1).
TEST(DeriveKeyTest, ProductScanOfANonSquarePicture) {
  Picture picture = testing::MakePicture(3, 2, [](uint32_t x, uint32_t y) {
    return RGBQUAD{static_cast<uint8_t>(1 + x + 3 * y), static_cast<uint8_t>(20 + x),
                   static_cast<uint8_t>(40 + y), 0};
  });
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
  const auto key = DeriveKey(picture);
  EXPECT_EQ(key->width, 3u);
  EXPECT_EQ(key->height, 2u);
  EXPECT_EQ(key->sumRG, rg);
  EXPECT_EQ(key->sumBG, bg);
  EXPECT_EQ(key->seedSum, sum);

  // With a transparent colour, the two outside positions read it instead.
  const RGBQUAD clear{7, 8, 9, 0};
  picture.SetTransparentColor(clear);
  const auto transparent = DeriveKey(std::move(picture));
  EXPECT_EQ(transparent->sumRG, rg - 2 * (40 * 20) + 2 * (9 * 8));
  EXPECT_EQ(transparent->sumBG, bg - 2 * (1 * 20) + 2 * (7 * 8));
  EXPECT_EQ(transparent->seedSum, sum - 2 * 61 + 2 * 24);
}

// A tall picture: the scan reads x < 3 and y < 2, so x = 2 lies outside and
// the top row y = 2 is never read.
TEST(DeriveKeyTest, ProductScanOfATallPicture) {
  const auto key = DeriveKey(testing::MakePicture(2, 3, [](uint32_t x, uint32_t y) {
    return RGBQUAD{0, static_cast<uint8_t>(1 + x + 2 * y), 1, 0};  // red 1, green varies
  }));
  // Greens read: (0,0) 1, (0,1) 3, (1,0) 2, (1,1) 4, (2,0) and (2,1) as (0,0): 1, 1.
  EXPECT_EQ(key->sumRG, 1u + 3 + 2 + 4 + 1 + 1);
  EXPECT_EQ(key->sumBG, 0u);
}

// Photographs are scanned in two halves at once; the halves must add up to
// what one plain pass over the picture gives. Written out here the slow way:
// the product scan as the algorithm states it, and the counts behind each
// table entry.
TEST(DeriveKeyTest, LargePicturesScannedInHalvesGiveThePlainResult) {
  const auto derived = DeriveKey(testing::MakeNoisyPicture(1100, 1000, 21));
  const DerivedKey& key = *derived;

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
  for (int k = 0; k < 256; ++k) {
    EXPECT_EQ(key.tables.TableA[k], static_cast<int32_t>(red_entry[k] & 0xFF)) << k;
  }
}

TEST(DeriveKeyTest, SumsWrapAndBrightPicturesSeedNegatively) {
  // 256 x 256 white: 65536 * 255 * 255 wraps past 2^32.
  const auto key =
      DeriveKey(testing::MakePicture(256, 256, [](uint32_t, uint32_t) { return Grey(255); }));
  EXPECT_EQ(key->sumRG, static_cast<uint32_t>(65536ull * 255 * 255));
  EXPECT_EQ(key->seedSum, static_cast<uint32_t>(65536ull * 765));
  // Seeded as a signed value, the product sum is negative.
  EXPECT_LT(static_cast<int32_t>(key->sumRG), 0);
}

TEST(DeriveKeyTest, VerdictsOnSimplePictures) {
  struct Case {
    const char* name;
    Picture picture;
    int32_t offset;
    bool balanceOk, qualityOk;
  };
  Case cases[] = {
      // 128 + j first has four one-bits at j = 7 (135); one value a channel is poor.
      {"all 128", testing::MakePicture(4, 4, [](uint32_t, uint32_t) { return Grey(128); }), 7, true,
       false},
      // E[j] = 12.5 * popcount(j): 15 is the first offset with four bits.
      {"black", testing::MakePicture(5, 5, [](uint32_t, uint32_t) { return Grey(0); }), 15, true,
       false},
      // Half 0, half 128: popcount(j) + popcount(j + 128) is always odd, so no
      // offset reaches 50 % and the best is 6.25 away.
      {"0 and 128",
       testing::MakePicture(4, 4, [](uint32_t x, uint32_t) { return Grey(x < 2 ? 0 : 128); }), -1,
       false, false},
      {"noise", testing::MakeNoisyPicture(64, 64, 3), -2, true, true},
  };
  for (Case& c : cases) {
    const auto key = DeriveKey(std::move(c.picture));
    if (c.offset != -2) {
      EXPECT_EQ(key->BalanceOffset, c.offset) << c.name;
    }
    EXPECT_EQ(key->balanceOk, c.balanceOk) << c.name;
    EXPECT_EQ(key->qualityOk, c.qualityOk) << c.name;
  }
}

TEST(DeriveKeyTest, BlackPictureHasZeroSums) {
  const auto key =
      DeriveKey(testing::MakePicture(6, 6, [](uint32_t, uint32_t) { return Grey(0); }));
  EXPECT_EQ(key->sumRG, 0u);
  EXPECT_EQ(key->sumBG, 0u);
  EXPECT_EQ(key->seedSum, 0u);
}

// Of 2000 pixels, a value in exactly one has a share of exactly 0.05 %, which
// does not count; 50 values that count in every channel pass.
TEST(DeriveKeyTest, QualityThresholdIsStrictAndFiftyValuesPass) {
  struct Case {
    int common_values;  // each in 39 or more pixels
    int single_values;  // each in exactly one pixel
    bool expected;
  };
  for (Case c : {Case{50, 50, true}, Case{49, 51, false}, Case{49, 0, false}}) {
    std::vector<uint8_t> values;
    for (int v = 0; v < c.single_values; ++v) values.push_back(static_cast<uint8_t>(200 - v));
    while (values.size() < 2000)
      values.push_back(static_cast<uint8_t>(values.size() % c.common_values));
    const auto key = DeriveKey(testing::MakePicture(
        40, 50, [&](uint32_t x, uint32_t y) { return Grey(values[y * 40 + x]); }));
    EXPECT_EQ(key->qualityOk, c.expected)
        << c.common_values << " common, " << c.single_values << " single";
  }
}

// Entries are the low 8 bits of (sum of x + y) + count; a zero entry takes the
// next key byte in the order A, B, C and index k before k + 1, and a drawn 0
// stays.
TEST(BuildKeyTablesTest, ZeroEntriesTakeKeyBytesInOrder) {
  const auto derived = DeriveKey(testing::MakePicture(1, 1, [](uint32_t, uint32_t) {
    return RGBQUAD{2, 1, 0, 0};  // red 0, green 1, blue 2
  }));
  KeyState stream(*derived);
  StartKeystream(stream);
  const KeyState key = ResetKey(*derived);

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
  const auto key =
      DeriveKey(testing::MakePicture(300, 300, [](uint32_t, uint32_t) { return Grey(9); }));
  EXPECT_EQ(key->tables.TableA[9], (26910000 + 90000) % 256);
  EXPECT_EQ(ResetKey(*key).tables.TableA[9], (26910000 + 90000) % 256);
}

// Every run state made from a key is the same, however far an earlier one
// was used; and deriving again from the same picture stores the same values.
TEST(ResetKeyTest, GivesTheSameStateEveryTime) {
  const auto key = testing::AcceptedNoisyKey(50, 40, 11);
  KeyState first = ResetKey(*key);
  const KeyTables tables = first.tables;
  std::vector<int> stream;
  for (int i = 0; i < 3000; ++i) stream.push_back(NextKeyByte(first));
  first.tables.TableA[5] ^= 0xFF;  // as a block transform would
  KeyState second = ResetKey(*key);
  EXPECT_EQ(second.tables, tables);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(NextKeyByte(second), stream[i]) << i;

  const auto again = DeriveKey(testing::MakeNoisyPicture(50, 40, 11));
  EXPECT_EQ(again->sumRG, key->sumRG);
  EXPECT_EQ(again->sumBG, key->sumBG);
  EXPECT_EQ(again->seedSum, key->seedSum);
  EXPECT_EQ(again->BalanceOffset, key->BalanceOffset);
  EXPECT_EQ(again->tables, key->tables);
  EXPECT_EQ(ResetKey(*again).tables, tables);
}

// A key never depends on the picture derived before it: the design's first
// keystream start with the previous offset leaves no trace, and a rejected
// picture keeps its offset of -1, which its keystream adds as 255.
TEST(DeriveKeyTest, NoKeyDependsOnThePictureBeforeIt) {
  const Picture noise = testing::MakeNoisyPicture(30, 30, 4);
  const auto fresh = DeriveKey(noise);
  const auto rejected = DeriveKey(
      testing::MakePicture(4, 4, [](uint32_t x, uint32_t) { return Grey(x < 2 ? 0 : 128); }));
  EXPECT_EQ(rejected->BalanceOffset, -1);
  EXPECT_FALSE(rejected->balanceOk);
  EXPECT_EQ(rejected->width, 4u);
  const auto after = DeriveKey(noise);
  ASSERT_TRUE(after->balanceOk);
  KeyState a = ResetKey(*fresh), b = ResetKey(*after);
  EXPECT_EQ(a.tables, b.tables);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(NextKeyByte(a), NextKeyByte(b)) << i;
}

}  // namespace
}  // namespace varnoka
