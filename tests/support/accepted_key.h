// SPDX-License-Identifier: Apache-2.0
// Keys the tests can rely on: a picture derived into a key that both quality
// verdicts accept, the test failing where one does not.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "image/picture.h"
#include "key/key_state.h"

namespace varnoka::testing {

// The key `picture` gives, as DeriveKey makes it.
std::shared_ptr<const DerivedKey> AcceptedKey(Picture picture);

// The key of a noisy width x height picture (MakeNoisyPicture's).
std::shared_ptr<const DerivedKey> AcceptedNoisyKey(uint32_t width, uint32_t height, uint32_t seed);

// The key of a picture file under tests/data, loaded as the front ends load one.
std::shared_ptr<const DerivedKey> AcceptedKeyFromFile(const std::string& relative);

// Keeps `key` until the test program ends and returns it, for helpers that
// hand out run states: a KeyState points at the key it was made from.
const DerivedKey& KeepForTheProgram(std::shared_ptr<const DerivedKey> key);

}  // namespace varnoka::testing
