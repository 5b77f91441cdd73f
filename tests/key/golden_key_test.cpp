// SPDX-License-Identifier: Apache-2.0
// What the committed golden key image must give. The numbers come from the
// plain reference implementation (scripts/reference/key_reference.py
// tests/data/key/golden_key.bmp), which reads the picture with its own BMP
// reader; a change in any of them means keys, and so containers, changed.
#include <gtest/gtest.h>

#include "key/key_derivation.h"
#include "key/key_image.h"
#include "key/keystream.h"
#include "support/test_support.h"

namespace varnoka {
namespace {

TEST(GoldenKeyTest, StoredValuesTablesAndFirstKeyBytes) {
  Picture picture;
  ASSERT_TRUE(LoadKeyPicture(picture, testing::TestDataPath("key/golden_key.bmp")).ok());
  const auto derived = DeriveKey(std::move(picture));
  EXPECT_EQ(derived->width, 96u);
  EXPECT_EQ(derived->height, 64u);
  EXPECT_EQ(derived->sumRG, 67292966u);
  EXPECT_EQ(derived->sumBG, 76696767u);
  EXPECT_EQ(derived->seedSum, 2120257u);
  EXPECT_EQ(derived->BalanceOffset, 128);
  EXPECT_TRUE(derived->balanceOk);
  EXPECT_TRUE(derived->qualityOk);

  KeyState key = ResetKey(*derived);
  const std::vector<int> table_a_head = {61, 221, 42, 115, 146, 44, 74, 168};
  EXPECT_EQ(std::vector<int>(key.tables.TableA.begin(), key.tables.TableA.begin() + 8),
            table_a_head);
  const std::vector<int> first = {153, 188, 169, 185, 212, 128, 91, 245,
                                  95,  11,  216, 130, 151, 113, 31, 167};
  std::vector<int> drawn;
  for (size_t i = 0; i < first.size(); ++i) drawn.push_back(NextKeyByte(key));
  EXPECT_EQ(drawn, first);
}

}  // namespace
}  // namespace varnoka
