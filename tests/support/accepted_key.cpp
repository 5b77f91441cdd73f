// SPDX-License-Identifier: Apache-2.0
#include "support/accepted_key.h"

#include <gtest/gtest.h>

#include <utility>

#include "key/key_derivation.h"
#include "key/key_image.h"
#include "support/test_support.h"

namespace varnoka::testing {

KeyState AcceptedKey(Picture picture) {
  KeyState key;
  key.keyImage = std::move(picture);
  int balanceOk = 0, qualityOk = 0;
  DeriveKey(key, balanceOk, qualityOk);
  EXPECT_EQ(VerdictFor(balanceOk, qualityOk), KeyVerdict::kAccepted)
      << "a " << key.width << " x " << key.height << " picture";
  return key;
}

KeyState AcceptedNoisyKey(uint32_t width, uint32_t height, uint32_t seed) {
  return AcceptedKey(MakeNoisyPicture(width, height, seed));
}

KeyState AcceptedKeyFromFile(const std::string& relative) {
  Picture picture;
  EXPECT_TRUE(LoadKeyPicture(picture, TestDataPath(relative)).ok()) << relative;
  SCOPED_TRACE(relative);
  return AcceptedKey(std::move(picture));
}

}  // namespace varnoka::testing
