// SPDX-License-Identifier: Apache-2.0
#include "support/accepted_key.h"

#include <gtest/gtest.h>

#include <mutex>
#include <utility>
#include <vector>

#include "key/key_derivation.h"
#include "key/key_image.h"
#include "support/test_support.h"

namespace varnoka::testing {

std::shared_ptr<const DerivedKey> AcceptedKey(Picture picture) {
  std::shared_ptr<const DerivedKey> key = DeriveKey(std::move(picture));
  EXPECT_EQ(key->Verdict(), KeyVerdict::kAccepted)
      << "a " << key->width << " x " << key->height << " picture";
  return key;
}

std::shared_ptr<const DerivedKey> AcceptedNoisyKey(uint32_t width, uint32_t height, uint32_t seed) {
  return AcceptedKey(MakeNoisyPicture(width, height, seed));
}

std::shared_ptr<const DerivedKey> AcceptedKeyFromFile(const std::string& relative) {
  Picture picture;
  EXPECT_TRUE(LoadKeyPicture(picture, TestDataPath(relative)).ok()) << relative;
  SCOPED_TRACE(relative);
  return AcceptedKey(std::move(picture));
}

const DerivedKey& KeepForTheProgram(std::shared_ptr<const DerivedKey> key) {
  static std::mutex mutex;
  static std::vector<std::shared_ptr<const DerivedKey>> kept;
  std::lock_guard lock(mutex);
  kept.push_back(std::move(key));
  return *kept.back();
}

}  // namespace varnoka::testing
