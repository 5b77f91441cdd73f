// SPDX-License-Identifier: Apache-2.0
// Keys the tests can rely on: a picture derived into a key that both quality
// verdicts accept, the test failing where one does not.
#pragma once

#include <cstdint>
#include <string>

#include "image/picture.h"
#include "key/key_state.h"

namespace varnoka::testing {

// The key `picture` gives, as DeriveKey leaves it.
KeyState AcceptedKey(Picture picture);

// The key of a noisy width x height picture (MakeNoisyPicture's).
KeyState AcceptedNoisyKey(uint32_t width, uint32_t height, uint32_t seed);

// The key of a picture file under tests/data, loaded as the front ends load one.
KeyState AcceptedKeyFromFile(const std::string& relative);

}  // namespace varnoka::testing
